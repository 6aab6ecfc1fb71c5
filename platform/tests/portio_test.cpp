// The port layer's back ends: the ppdev port's choice of device and its error
// texts, and the simulated chip's own view of the lines.
#include "platform/portio.h"

#include "platform/file.h"
#include "platform/simulated_pic.h"

#include <gtest/gtest.h>

namespace {

// A folder tree made for the test takes the place of /proc and /dev: two ports are described, and
// the device folder stays empty. Both cases must therefore end in the error state, one at the
// device file and one already at the search by address.
TEST(PpdevPort, ErrorStateNamesAddressDeviceAndReason) {
    const std::string root = platform::make_temporary_folder("portio");
    ASSERT_FALSE(root.empty());
    const std::string proc = root + "/proc", dev = root + "/dev";
    ASSERT_TRUE(platform::make_folders(proc + "/parport0"));
    ASSERT_TRUE(platform::make_folders(proc + "/parport1"));
    ASSERT_TRUE(platform::make_folders(dev));
    // The files give addresses in decimal: 632 is 0x278 and 888 is 0x378. A request for 0x378 must
    // therefore pass over parport0 and settle on parport1, whose name the error text has to
    // contain.
    ASSERT_TRUE(platform::write_whole_file(proc + "/parport0/base-addr", "632\t1656\n"));
    ASSERT_TRUE(platform::write_whole_file(proc + "/parport1/base-addr", "888\t1912\n"));
    struct Case {
        std::uint16_t base;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        // The second parport matches 0x378, but its device file is missing.
        {0x378, {"port 0x378", dev + "/parport1", "No such file or directory"}},
        {0x3BC, {"port 0x3BC", "no parallel port at this address"}},
    };
    // The text is searched for parts rather than compared whole, so the wording between address,
    // device and reason may change.
    for (const auto& c : cases) {
        auto port = platform::open_ppdev_port(c.base, proc, dev);
        std::string text;
        EXPECT_NE(port->error_state(text), 0);
        for (const auto& part : c.parts) EXPECT_NE(text.find(part), std::string::npos) << text;
        // A port in the error state touches nothing and reads 0.
        port->write(c.base, 0xFF);
        EXPECT_EQ(port->read(static_cast<std::uint16_t>(c.base + 1)), 0);
    }
    platform::remove_folder_tree(root);
}

TEST(SimulatedPic, StatusLinesFollowPowerAndProgramLine) {
    struct Case {
        const char* name;
        void (*fault)(platform::SimulatedPic&);
        std::uint8_t d4_low, d4_high;  // status bits 7-6
    };
    const Case cases[] = {
        {"powered", [](platform::SimulatedPic&) {}, 0x80, 0x00},
        {"no power", [](platform::SimulatedPic& p) { p.faults.no_power = true; }, 0x00, 0x00},
        {"contention", [](platform::SimulatedPic& p) { p.faults.contention = true; }, 0x80, 0x40},
    };
    for (const auto& c : cases) {
        platform::SimulatedPic pic(0x278);
        c.fault(pic);
        pic.write(0x278, 0x00);
        EXPECT_EQ(pic.read(0x279) & 0xC0, c.d4_low) << c.name;
        // 0x10 raises data bit 4 alone, and the mask 0xC0 keeps the two status bits under test.
        // With power, bit 7 goes from set to clear as D4 rises; under contention bit 6 is set as
        // well once D4 is high, which gives 0x40.
        pic.write(0x278, 0x10);
        EXPECT_EQ(pic.read(0x279) & 0xC0, c.d4_high) << c.name;
    }
}

TEST(SimulatedPic, SavedChipLoadsBack) {
    platform::SimulatedPic pic;
    pic.program()[5] = 0x1234;
    // Index 7 matters here: the copy is checked through config_word(), which must return this same
    // entry.
    pic.config()[7] = 0x3FF1;
    pic.faults.stuck_address = 9;
    pic.min_write_ns = 42;
    platform::SimulatedPic copy;
    ASSERT_TRUE(copy.load(pic.save()));
    EXPECT_EQ(copy.program()[5], 0x1234);
    EXPECT_EQ(copy.config_word(), 0x3FF1);
    EXPECT_EQ(copy.faults.stuck_address, 9);
    EXPECT_EQ(copy.min_write_ns, 42u);
    // The last word is not a number, so the text must be refused even though it begins like a
    // program line.
    EXPECT_FALSE(copy.load("program 1 2 x"));
}

}  // namespace
