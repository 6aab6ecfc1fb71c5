// velmo's device list comes twice: the file beside the program
// (velmo_pic_config.ini) and the built-in copy used when the file is missing.
// Both must give every device the same bits, and together they must name
// every PIC of the compiler's catalogue that velmo programs, so that a
// program built for such a chip is not refused for want of its block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "velmo/engine/config_word.h"

namespace {

std::vector<std::string> file_list() {
    const velmo::DeviceListFile file = velmo::read_device_list_file(ZEK_SOURCE_DIR "/velmo/velmo_pic_config.ini");
    EXPECT_TRUE(file.found);
    EXPECT_EQ(file.problem, "");
    return file.lines;
}

// The PICs of the catalogue that velmo's list has no block for, though
// they are neither ROM parts nor 12-bit PIC16C5X chips: velmo refuses their
// programs by name. A chip added to the catalogue must be added to velmo's
// lists or here.
const char* const NOT_IN_VELMOS_LIST[] = {
    "PIC12C508A", "PIC12C509A", "PIC12CE518", "PIC12CE519", "PIC12CE673", "PIC12CE674", "PIC16C65B", "PIC16F84A",
    "PIC16C641",  "PIC16C642",  "PIC16C661",  "PIC16C662",  "PIC16C715",  "PIC16C923",  "PIC16C924",
};

// The PICs velmo cannot program: the ROM parts (masked at the factory) and
// the 12-bit PIC16C5X chips, which take a parallel programming sequence.
bool beyond_velmo(const CDeviceInfo& chip) {
    return std::strstr(chip.name, "CR") != nullptr || chip.core == CChipCore::PIC16C5X;
}

TEST(DeviceLists, TheFileAndTheBuiltInCopyGiveEveryDeviceTheSameBits) {
    const std::vector<std::string> file = file_list();
    const std::vector<std::string> builtin = velmo::builtin_device_list();
    const std::vector<std::string> names = velmo::device_names(file);
    EXPECT_EQ(names, velmo::device_names(builtin));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        velmo::ConfigWordModel from_file, from_builtin;
        from_file.apply_device(file, name);
        from_builtin.apply_device(builtin, name);
        // Slots 0-13 the bits, 14 the power-up timer's polarity; the memory
        // size and the end command are the file's alone.
        for (std::size_t slot = 0; slot <= 14; ++slot)
            EXPECT_EQ(from_file.slot_lines[slot], from_builtin.slot_lines[slot]) << "slot " << slot;
        EXPECT_EQ(from_file.bits, from_builtin.bits);
        EXPECT_EQ(from_file.bit_tags, from_builtin.bit_tags);
        EXPECT_EQ(from_file.oscillator_enabled, from_builtin.oscillator_enabled);
        EXPECT_EQ(from_file.word(), from_builtin.word());
    }
}

TEST(DeviceLists, BothNameEveryCataloguePicThatVelmoPrograms) {
    const std::vector<std::string> file = file_list();
    const std::vector<std::string> builtin = velmo::builtin_device_list();
    for (const CDeviceInfo& chip : g_device_table) {
        if (chip.family != FAMILY_PIC || beyond_velmo(chip)) continue;
        SCOPED_TRACE(chip.name);
        const bool excepted = std::any_of(std::begin(NOT_IN_VELMOS_LIST), std::end(NOT_IN_VELMOS_LIST),
                                          [&](const char* name) { return std::strcmp(name, chip.name) == 0; });
        const std::string header = velmo::device_header(chip.name);
        EXPECT_EQ(velmo::device_listed(file, header), !excepted);
        EXPECT_EQ(velmo::device_listed(builtin, header), !excepted);
    }
}

}  // namespace
