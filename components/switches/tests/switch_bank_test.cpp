/*
 * Checks the switch bank through its public interface: the generated C, ReadState, keys and
 * pointer, resizing, storage and the painted picture. Key and pointer tests look at the pin
 * levels, where a closed switch is -1, while ReadState answers 1 for it. Several tests press
 * switches without starting a simulation, which the bank allows, and the steps within a test build
 * on one another.
 */
#include "components/common/tests/component_test_support.h"
#include "components/interface/memory_storage.h"
#include "components/switches/switch_bank.h"

#include <gtest/gtest.h>

namespace {

using namespace tessarin;
using namespace component_test;

TEST(SwitchBankCode, ReadStateWithTheBitsOfTheSwitches) {
    SwitchBank bank;
    bank.put_SwitchCount(3);
    connect_as_desired(bank);
    const std::string three =
        "if (WhichSwitch >= 0 && WhichSwitch < 3)\n{\n"
        "\tchar SwitchBits[3] = {1, 2, 4};\n"
        "\tset_bit(STATUS, RP0);\n"
        "\tTRISA = TRISA | SwitchBits[WhichSwitch];\n"
        "\tclear_bit(STATUS, RP0);\n"
        "\treturn (PORTA & SwitchBits[WhichSwitch] ==  SwitchBits[WhichSwitch]);\n"
        "}\nreturn 0;\n";
    EXPECT_EQ(macro_code(bank, 0), three);
    // A pin without a bit gets mask 0 and bit 7 gets 128. Moving pin 1 to another port does not
    // alter its mask.
    bank.put_Bit(2, -1);
    bank.put_Port(1, 1);
    bank.put_Bit(1, 7);
    EXPECT_NE(macro_code(bank, 0).find("\tchar SwitchBits[3] = {1, 128, 0};\n"), std::string::npos);
    EXPECT_EQ(macro_code(bank, 1), "");
    std::int32_t is_function = 0;
    bank.get_MacroIsFunction(0, &is_function);
    // ReadState returns a value, so it is marked as a function, with -1 for true.
    EXPECT_EQ(is_function, -1);
}

TEST(SwitchBankSimulation, ReadStateCountsAndAnswersOneForAClosedSwitch) {
    SwitchBank bank;
    bank.put_SwitchCount(3);
    bank.StartSimulation();
    // Switch 1 stays pressed for all the reads below, as no KeyUp follows.
    ASSERT_EQ(bank.KeyDown(1), S_OK);
    const struct {
        std::uint8_t which;
        std::int32_t cycles;
        std::uint8_t result;
    } cases[] = {{0, 2 * 3 + 52, 0}, {1, 2 * 3 + 52, 1}, {3, 2 * 3 + 27, 0}, {200, 2 * 3 + 27, 0}};
    // Numbers 0 and 1 are in range and take 58 cycles; 3 and 200 are not and take 33. Reading
    // changes no pin, so none is reported as affected.
    for (const auto& c : cases) {
        auto run = run_macro(bank, 0, {c.which});
        EXPECT_EQ(run.cycles, c.cycles) << int(c.which);
        EXPECT_EQ(run.returned, c.result) << int(c.which);
        EXPECT_TRUE(run.affected.empty());
    }
    EXPECT_EQ(pin_levels(bank), (std::vector<std::int32_t>{0, -1, 0}));
    EXPECT_EQ(bank.KeyDown(3), E_SUBSCRIPT_OUT_OF_RANGE);
    // A new start opens switch 1 although its key was never released.
    bank.StartSimulation();
    EXPECT_EQ(pin_levels(bank), (std::vector<std::int32_t>{0, 0, 0}));
}

TEST(SwitchBankSimulation, PushToMakeAndToggle) {
    SwitchBank bank;
    std::int32_t keys = 0;
    bank.get_SupportsKeys(&keys);
    // The bank asks for one key per switch.
    EXPECT_EQ(keys, 8);
    bank.KeyDown(2);
    EXPECT_EQ(pin_levels(bank)[2], -1);
    bank.KeyUp(2);
    EXPECT_EQ(pin_levels(bank)[2], 0);
    bank.put_SwitchType(SwitchBank::Toggle);
    const struct {
        bool down;
        std::int32_t level;
    } steps[] = {{true, -1}, {false, -1}, {true, -1}, {false, 0}, {true, -1}};
    // The first press closes the switch and its release leaves it so. The second press changes
    // nothing and its release opens it; the third press closes it again.
    for (const auto& s : steps) {
        s.down ? bank.KeyDown(4) : bank.KeyUp(4);
        EXPECT_EQ(pin_levels(bank)[4], s.level);
    }
    // 2 lies above Toggle, so the put is ignored.
    bank.put_SwitchType(2);
    EXPECT_EQ(bank.switch_type(), SwitchBank::Toggle);
}

TEST(SwitchBankPointer, PressesTheSwitchUnderThePointer) {
    SwitchBank bank;
    const struct {
        int x, y, hit;
    } points[] = {{30, 10, 0},  {54, 17, 0},  {27, -7, 0},  {30, 40, 1},  {26, 10, -1},
                  {55, 10, -1}, {54, 18, -1}, {40, 227, 7}, {40, 240, -1}};
    // The left edge is exclusive and the right one inclusive: x = 26 gives 390 twips and misses, x
    // = 54 gives 810 and hits. Below switch 0, y = 17 is 255 twips, within its limit of 262, but y
    // = 18 is 270.
    for (const auto& p : points) EXPECT_EQ(bank.switch_at(p.x, p.y), p.hit) << p.x << "," << p.y;
    bank.mouse_down(1, 30, 40);
    EXPECT_EQ(pin_levels(bank)[1], -1);
    // The release comes far from the switch and still opens it, because mouse_up goes by the
    // switch held and not by the position.
    bank.mouse_up(1, 0, 0);
    EXPECT_EQ(pin_levels(bank)[1], 0);
}

TEST(SwitchBankCount, ShrinksAndGrowsOnPinZerosPort) {
    SwitchBank bank;
    component_test::CountingSite site;
    bank.set_site(&site);
    connect_as_desired(bank);
    bank.put_Port(0, 2);
    // Pin 2 survives the shrink to three and keeps port 0; pins 3 and 4 are made anew with pin 0's
    // port 2, no bit and names by index.
    bank.put_SwitchCount(3);
    EXPECT_EQ(site.extent_changes, 1);
    bank.put_SwitchCount(5);
    ASSERT_EQ(bank.switch_count(), 5);
    EXPECT_EQ(bank.pins()[2].Port, 0);
    EXPECT_EQ(bank.pins()[2].Bit, 2);
    for (std::size_t i : {3u, 4u}) {
        EXPECT_EQ(bank.pins()[i].Port, 2) << i;
        EXPECT_EQ(bank.pins()[i].Bit, -1) << i;
        EXPECT_EQ(bank.pins()[i].PinName, "Switch " + std::to_string(i));
        EXPECT_EQ(bank.pins()[i].Direction, ioInput);
    }
    // Counts outside 1 to 8 leave the bank unchanged.
    for (int bad : {0, 9, -1}) {
        bank.put_SwitchCount(bad);
        EXPECT_EQ(bank.switch_count(), 5) << bad;
    }
    // An equal connection is stored and drawn again.
    site.invalidations = 0;
    // Pin 0 already has bit 0, yet the put redraws, because redraw_equal_connection answers true.
    bank.put_Bit(0, 0);
    EXPECT_EQ(site.invalidations, 1);
    bank.set_site(nullptr);
}

TEST(SwitchBankStorage, CountTypeAndPinsInTheBag) {
    SwitchBank bank;
    bank.put_SwitchCount(2);
    bank.put_SwitchType(SwitchBank::Toggle);
    bank.put_Port(0, 1);
    bank.put_Bit(0, 6);
    const std::string bag = saved_bag(bank);
    EXPECT_EQ(bag, "SwitchCount=2\nSwitchType=1\nPort0=1\nBit0=6\nPort1=-1\nBit1=-1\n");
    const struct {
        std::string bag;
        std::int32_t count, type, port;
    } cases[] = {{bag, 2, 1, 1}, {"", 1, 0, -1}, {"SwitchCount=12\nSwitchType=5\nPort0=2\n", 8, 5, 2}};
    // An empty bag loads one push-to-make switch. A stored count of 12 is cut to 8, while type 5
    // is kept as it is.
    for (const auto& c : cases) {
        SwitchBank loaded;
        ASSERT_EQ(load_bag(loaded, c.bag), S_OK) << c.bag;
        EXPECT_EQ(loaded.switch_count(), c.count) << c.bag;
        EXPECT_EQ(loaded.switch_type(), c.type) << c.bag;
        EXPECT_EQ(loaded.pins()[0].Port, c.port) << c.bag;
        EXPECT_EQ(loaded.pins()[0].Bit, c.count == 2 ? 6 : -1) << c.bag;
    }
}

TEST(SwitchBankPicture, LeversAndLabels) {
    SwitchBank bank;
    bank.put_SwitchCount(2);
    bank.put_Port(0, 0);
    bank.put_Bit(0, 3);
    bank.KeyDown(1);
    QImage image = component_test::picture(bank);
    component_test::keep_picture(image, "TSSwitches_push");
    EXPECT_EQ(image.size(), QSize(96, 65));
    // The contact bar: raised over the open switch 0, down on closed switch 1.
    EXPECT_TRUE(component_test::has_dark(image, QRect(31, 9, 3, 1)));
    EXPECT_FALSE(component_test::has_dark(image, QRect(31, 39, 3, 1)));
    // Labels start at 10 + 64 = 74; unconnected switch 1 has one too.
    EXPECT_TRUE(component_test::has_dark(image, QRect(74, 10, 20, 14)));
    EXPECT_TRUE(component_test::has_dark(image, QRect(74, 40, 20, 14)));

    // Opens switch 1 while the bank is still push to make, so it starts open as a toggle.
    bank.KeyUp(1);
    bank.put_SwitchType(SwitchBank::Toggle);
    bank.KeyDown(0);
    image = component_test::picture(bank);
    component_test::keep_picture(image, "TSSwitches_toggle");
    // Switch 0 on: the lever lies low; switch 1 off: it stands up.
    EXPECT_TRUE(component_test::has_dark(image, QRect(41, 13, 3, 4)));
    EXPECT_FALSE(component_test::has_dark(image, QRect(37, 7, 3, 3)));
    EXPECT_TRUE(component_test::has_dark(image, QRect(37, 37, 3, 3)));
    EXPECT_FALSE(component_test::has_dark(image, QRect(41, 43, 3, 4)));
}

}  // namespace
