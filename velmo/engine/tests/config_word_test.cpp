// The configuration dialog's model on the built-in device list.
#include "velmo/engine/config_word.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The word goes in before the device because apply_device works on the word it finds: it lifts
// code protection and forces the bits the device fixes. What word() gives afterwards may therefore
// differ from the argument, as with 0x3FFF on the 12C508 below.
velmo::ConfigWordModel model_for(const std::string& device, unsigned word) {
    velmo::ConfigWordModel m;
    m.set_word(word);
    m.apply_device(velmo::builtin_device_list(), device);
    return m;
}

TEST(ConfigWordModel, CodeProtectionOn16F84ClearsAllTenBits) {
    // 16371 is 0x3FF3: bits 4 to 13 are ones and bits 2 and 3 zeros. Protection is on when the ten
    // upper bits are 0, so the click leaves only the two oscillator bits, which is 3.
    auto m = model_for("[16F84]", 16371);
    EXPECT_FALSE(m.code_protect.checked);
    EXPECT_TRUE(m.code_protect.enabled);
    m.code_protect_click(true);
    EXPECT_EQ(m.word(), 3u);
    EXPECT_TRUE(m.code_protect.checked);
    // Every showing of the dialog clears code protection again.
    m.apply_device(velmo::builtin_device_list(), "[16f84]");
    EXPECT_EQ(m.word(), 16371u);
}

TEST(ConfigWordModel, PowerUpTimerPolarityFollowsTheDevice) {
    struct Case {
        const char* device;
        unsigned bit3_when_checked;
    };
    // Both devices start with bit 3 at 0. Ticking the same box must raise it on the 16C84 and
    // leave it at 0 on the 16F84, so the polarity has to come from the device's block.
    for (const auto& c : {Case{"[16C84]", 1}, Case{"[16F84]", 0}}) {
        auto m = model_for(c.device, 0x3FF3);
        m.powerup_click(true);
        EXPECT_EQ((m.word() >> 3) & 1, c.bit3_when_checked) << c.device;
        EXPECT_TRUE(m.powerup.checked) << c.device;
    }
    EXPECT_EQ(model_for("[16C84]", 0).slot_lines[3], "cfg3=PWRTE*");
}

TEST(ConfigWordModel, DeviceRolesAndFixedBits) {
    // With a third oscillator bit at position 4 the two-bit oscillator choice is disabled, and
    // bits 0 and 1 change only through bit_click. They start as ones, so one click each brings
    // them to 0.
    auto pic627 = model_for("[16F627]", 0x3FFF);
    EXPECT_FALSE(pic627.oscillator_enabled);
    EXPECT_EQ(pic627.bit_tags[4], velmo::TAG_FOSC2);
    EXPECT_TRUE(pic627.brown_out.enabled);
    EXPECT_EQ(pic627.bits[6], '0');  // BODEN starts off
    pic627.bit_click(0);
    pic627.bit_click(1);
    EXPECT_EQ(pic627.word() & 3, 0u);

    auto pic508 = model_for("[12C508]", 0x3FFF);
    EXPECT_TRUE(pic508.oscillator_enabled);
    EXPECT_EQ(pic508.word() >> 4, 1u);  // bit 4 fixed 1, bits 5-13 fixed 0

    // A name without a block does not fail: the model still gets a full set of lines and a memory
    // of 1024 words. Callers that must refuse an unknown chip have to ask device_listed first.
    auto fallback = model_for("[nothing]", 0x3FF3);
    EXPECT_EQ(fallback.slot_lines[2], "cfg2=WDTE");
    EXPECT_EQ(fallback.memory_size, 1024);
}

TEST(ConfigWordModel, OscillatorAndWatchdogDriveTheirBits) {
    // The low two bits of 0x3FF3 are 3, so choice 1 must clear bit 1 as well as keep bit 0. Bit 2
    // starts at 0 and the watchdog's tick sets it.
    auto m = model_for("[16F84]", 0x3FF3);
    m.oscillator_click(1);
    EXPECT_EQ(m.word() & 3, 1u);
    m.watchdog_click(true);
    EXPECT_EQ((m.word() >> 2) & 1, 1u);
    EXPECT_TRUE(m.watchdog.checked);
}

// Every chip the built-in list offers is named by a header of its own and
// gets a role or a fixed value for each of the 14 bits of its configuration
// word; a name the list does not hold is told apart from them.
TEST(DeviceList, EveryOfferedChipHasItsConfigurationBits) {
    const auto lines = velmo::builtin_device_list();
    const auto names = velmo::device_names(lines);
    // The list begins with "[default]", so more than one name is needed for the loop to test a
    // real chip.
    ASSERT_GT(names.size(), 1u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(velmo::device_listed(lines, name));
        velmo::ConfigWordModel m;
        m.apply_device(lines, name);
        for (int k = 0; k < 14; ++k)
            EXPECT_EQ(m.slot_lines[static_cast<std::size_t>(k)].rfind("cfg" + std::to_string(k) + "=", 0), 0u) << k;
    }
    EXPECT_TRUE(velmo::device_listed(lines, "[16f84]"));
    EXPECT_FALSE(velmo::device_listed(lines, "[16F999]"));
    EXPECT_FALSE(velmo::device_listed(lines, "16F84"));
}

TEST(DeviceList, ListsThatCannotServeAreRefused) {
    auto good = velmo::builtin_device_list();
    EXPECT_EQ(velmo::check_device_list(good), "");
    const auto names = velmo::device_names(good);
    EXPECT_EQ(names.front(), "[default]");
    EXPECT_EQ(std::count(names.begin(), names.end(), "[16F84]"), 1);

    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* why;
    };
    auto short_default = good;
    short_default.erase(short_default.begin() + 5);
    short_default.erase(short_default.begin() + 5);
    short_default.erase(short_default.begin() + 5);
    short_default.erase(short_default.begin() + 5);
    short_default.erase(short_default.begin() + 5);
    // The configuration word has bits 0 to 13, which makes cfg14 the first number past its end.
    auto bad_bit = good;
    bad_bit.push_back("[16X99]");
    bad_bit.push_back("");
    bad_bit.push_back("cfg14=CP");
    // A memory size the run would take as the chip's is 1 to 8192 words.
    auto memory = [&](const char* line) {
        auto lines = good;
        lines.insert(lines.end(), {"[16X98]", "", line});
        return lines;
    };
    // The wrapping size is 2^32 + 1024: cut to 32 bits it would pass as a plausible 1024, so the
    // range must be checked before any narrowing.
    const Case cases[] = {
        {"no default", {"[16F84]", "", "cfg0=FOSC0"}, "no [default]"},
        {"short default", short_default, "not the 17"},
        {"bit 14", bad_bit, "'cfg14=CP'"},
        {"no memory", memory("MEMSIZE=0"), "'MEMSIZE=0' gives no memory size from 1 to 8192 (0x2000) words"},
        {"more memory than a chip has", memory("MEMSIZE=8193"), "'MEMSIZE=8193' gives no memory size"},
        {"a memory size that wraps", memory("MEMSIZE=4294968320"), "'MEMSIZE=4294968320' gives no memory size"},
        {"no number", memory("MEMSIZE=1k"), "'MEMSIZE=1k' gives no memory size"},
    };
    for (const auto& c : cases) EXPECT_NE(velmo::check_device_list(c.lines).find(c.why), std::string::npos) << c.name;
    for (const char* line : {"MEMSIZE=1", "MEMSIZE=8192"})
        EXPECT_EQ(velmo::check_device_list(memory(line)), "") << line;
}

TEST(PortText, HexadecimalAfterLowerCaseX) {
    // A result of 0 means no valid port. 0x10378 and 0x1000000000378 would both become 0x378 if
    // their upper digits were dropped, so they must be refused and not shortened.
    const std::pair<const char*, unsigned> cases[] = {
        {"0x378", 888}, {"0X378", 0},       {"378", 0},    {"0x", 0},      {"0x37G", 0},
        {"0x3bc", 956}, {"0xFFFE", 0xFFFE}, {"0xFFFF", 0}, {"0x10378", 0}, {"0x1000000000378", 0}};
    for (const auto& [text, value] : cases) EXPECT_EQ(velmo::getPortVal(text), value) << text;
}

}  // namespace
