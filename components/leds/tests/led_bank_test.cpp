/*
 * Checks the LED bank through its public interface: the generated C, the simulated macros and pin
 * writes, resizing, storage and the painted picture. Each test builds its own bank, mostly
 * starting from eight unconnected green LEDs, and changes it step by step, so later expectations
 * in a test rest on the calls before them. Pictures are checked by the pixel at an LED's centre,
 * 10 + 25 * i across and 15 down.
 */
#include "components/common/tests/component_test_support.h"
#include "components/interface/memory_storage.h"
#include "components/leds/led_bank.h"

#include <gtest/gtest.h>

namespace {

using namespace tessarin;
using namespace component_test;

TEST(LedBankCode, OnAndOffSwitchTheSelectedBit) {
    LedBank bank;
    connect_as_desired(bank);
    // Both macros share everything up to the PORT line; only the operation on the port differs.
    const std::string head =
        "if (WhichLED >= 0 && WhichLED < 8)\n{\n"
        "\tchar LEDBits[8] = {1, 2, 4, 8, 16, 32, 64, 128};\n"
        "\tset_bit(STATUS, RP0);\n"
        "\tTRISA = TRISA & ~LEDBits[WhichLED];\n"
        "\tclear_bit(STATUS, RP0);\n";
    EXPECT_EQ(macro_code(bank, LedBank::LEDOn), head + "\tPORTA = PORTA | LEDBits[WhichLED];\n}\n");
    EXPECT_EQ(macro_code(bank, LedBank::LEDOff), head + "\tPORTA = PORTA & ~LEDBits[WhichLED];\n}\n");
    EXPECT_EQ(macro_code(bank, 2), "");
    bank.put_LEDCount(2);
    bank.put_Port(0, 1);
    // Pin 1 loses its port, so its mask becomes 0 and selecting LED 1 changes no bit. The letter B
    // comes from pin 0.
    bank.put_Port(1, -1);
    EXPECT_EQ(macro_code(bank, LedBank::LEDOn),
              "if (WhichLED >= 0 && WhichLED < 2)\n{\n\tchar LEDBits[2] = {1, 0};\n\tset_bit(STATUS, RP0);\n"
              "\tTRISB = TRISB & ~LEDBits[WhichLED];\n\tclear_bit(STATUS, RP0);\n"
              "\tPORTB = PORTB | LEDBits[WhichLED];\n}\n");
}

TEST(LedBankSimulation, OnAndOffCountAndReportThePin) {
    LedBank bank;
    auto run = run_macro(bank, LedBank::LEDOn, {3});
    // LED 3 of eight is in range: 2 * 8 + 43 = 59 cycles.
    EXPECT_EQ(run.cycles, 59);
    EXPECT_EQ(run.affected.as_longs(), (std::vector<std::int32_t>{3}));
    // LEDOn writes no return value, so the byte still holds what it had before the call.
    EXPECT_EQ(run.returned, 0xAA);
    EXPECT_EQ(pin_levels(bank), (std::vector<std::int32_t>{0, 0, 0, -1, 0, 0, 0, 0}));
    // 8 is the first number out of range: the call costs 2 * 8 + 26 = 42 cycles and reports no
    // affected pin.
    run = run_macro(bank, LedBank::LEDOn, {8});
    EXPECT_EQ(run.cycles, 42);
    EXPECT_TRUE(run.affected.empty());
    run = run_macro(bank, LedBank::LEDOff, {3});
    EXPECT_EQ(run.cycles, 59);
    EXPECT_EQ(pin_levels(bank)[3], 0);
    // The cycle counts follow the current number of LEDs, and number 2 is now out of range.
    bank.put_LEDCount(2);
    EXPECT_EQ(run_macro(bank, LedBank::LEDOn, {1}).cycles, 2 * 2 + 43);
    EXPECT_EQ(run_macro(bank, LedBank::LEDOn, {2}).cycles, 2 * 2 + 26);
    // An unknown macro id returns before any output is written.
    EXPECT_TRUE(run_macro(bank, 2, {0}).affected.empty());
}

TEST(LedBankSimulation, FollowsThePinsWrittenAndRefusesAShortArray) {
    LedBank bank;
    component_test::CountingSite site;
    bank.set_site(&site);
    EXPECT_EQ(bank.SimWritePins(Variant::bools({1, 0, 1, 0, 0, 0, 0, 0})), S_OK);
    EXPECT_EQ(pin_levels(bank), (std::vector<std::int32_t>{-1, 0, -1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(site.invalidations, 1);
    // The same levels again cause no second redraw.
    bank.SimWritePins(Variant::bools({1, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(site.invalidations, 1);
    // Two levels are too few for eight LEDs. Pin 1 would have gone high, so its 0 shows that
    // nothing was written in part.
    EXPECT_EQ(bank.SimWritePins(Variant::bools({1, 1})), E_SUBSCRIPT_OUT_OF_RANGE);
    EXPECT_EQ(pin_levels(bank)[1], 0);
    // The site was declared after the bank and is destroyed first, so it is detached here.
    bank.set_site(nullptr);
}

TEST(LedBankCount, ShrinksAndGrowsOnPinZerosPort) {
    LedBank bank;
    connect_as_desired(bank);
    // Only pin 0 moves to port 1; pin 1 keeps port 0 through the shrink and the growth, while the
    // new pins 2 and 3 copy port 1 and get no bit.
    bank.put_Port(0, 1);
    bank.put_LEDCount(2);
    EXPECT_EQ(bank.led_count(), 2);
    bank.put_LEDCount(4);
    ASSERT_EQ(bank.led_count(), 4);
    EXPECT_EQ(bank.pins()[1].Port, 0);
    EXPECT_EQ(bank.pins()[1].Bit, 1);
    for (std::size_t i : {2u, 3u}) {
        EXPECT_EQ(bank.pins()[i].Port, 1) << i;
        EXPECT_EQ(bank.pins()[i].Bit, -1) << i;
    }
    // Values out of range are ignored: the count stays 4 and the colour stays the Green of a new
    // bank.
    bank.put_LEDCount(0);
    bank.put_LEDColour(4);
    EXPECT_EQ(bank.led_count(), 4);
    EXPECT_EQ(bank.led_colour(), LedBank::Green);
}

TEST(LedBankStorage, CountColourAndPinsInTheBag) {
    LedBank bank;
    bank.put_LEDCount(2);
    bank.put_LEDColour(LedBank::Blue);
    bank.put_Port(1, 0);
    bank.put_Bit(1, 5);
    const std::string bag = saved_bag(bank);
    EXPECT_EQ(bag, "LEDCount=2\nLEDColour=3\nPort0=-1\nBit0=-1\nPort1=0\nBit1=5\n");
    const struct {
        std::string bag;
        std::int32_t count, colour;
    } cases[] = {
        {bag, 2, 3}, {"LEDCount=4\n", 4, LedBank::Red}, {"", 1, LedBank::Red}, {"LEDCount=0\nLEDColour=9\n", 8, 9}};
    // A missing count loads as 1 and a missing colour as red. A stored count of 0 loads as 8,
    // though a put would ignore it, and colour 9 is kept as it is.
    for (const auto& c : cases) {
        LedBank loaded;
        ASSERT_EQ(load_bag(loaded, c.bag), S_OK) << c.bag;
        EXPECT_EQ(loaded.led_count(), c.count) << c.bag;
        EXPECT_EQ(loaded.led_colour(), c.colour) << c.bag;
        EXPECT_EQ(loaded.pins()[0].Port, -1) << c.bag;
        // Only the saved bag, with its two pins, gives the last pin a bit.
        EXPECT_EQ(loaded.pins().back().Bit, c.count == 2 ? 5 : -1) << c.bag;
    }
}

TEST(LedBankPicture, LitAndDimWithLabels) {
    LedBank bank;
    const QColor dim_green(0, 128, 0);
    const QColor lit_green(0, 255, 0);
    bank.SimWritePins(Variant::bools({1, 0, 0, 0, 0, 0, 0, 0}));
    QImage image = component_test::picture(bank);
    EXPECT_EQ(image.size(), QSize(200, 40));
    // Before the first simulation a high pin still shows dim.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(image.pixelColor(10 + 25 * i, 15), dim_green) << i;
    // The unconnected pin still has a label under its LED.
    EXPECT_TRUE(component_test::has_dark(image, QRect(0, 25, 20, 15)));

    connect_as_desired(bank);
    bank.put_Port(4, 1);
    bank.StartSimulation();
    run_macro(bank, LedBank::LEDOn, {3});
    image = component_test::picture(bank);
    component_test::keep_picture(image, "LEDs");
    // LED 0 is lit by the pin write made before the simulation, because StartSimulation does not
    // clear levels; LED 3 is lit by the macro.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(image.pixelColor(10 + 25 * i, 15), i == 0 || i == 3 ? lit_green : dim_green) << i;
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(component_test::has_dark(image, QRect(25 * i, 25, 20, 15))) << i;
    bank.StopSimulation();
    // x = 85 is the centre of LED 3, which stays lit after the stop.
    EXPECT_EQ(component_test::picture(bank).pixelColor(85, 15), lit_green);

    const struct {
        std::int32_t colour;
        QColor lit, dim;
    } colours[] = {{LedBank::Red, QColor(255, 0, 0), QColor(128, 0, 0)},
                   {LedBank::Yellow, QColor(255, 255, 0), QColor(128, 128, 0)},
                   {LedBank::Blue, QColor(0, 0, 255), QColor(0, 0, 128)}};
    // LED 3 (x = 85) is still high and LED 2 (x = 60) low, so one picture shows both shades.
    for (const auto& c : colours) {
        bank.put_LEDColour(c.colour);
        image = component_test::picture(bank);
        EXPECT_EQ(image.pixelColor(85, 15), c.lit) << c.colour;
        EXPECT_EQ(image.pixelColor(60, 15), c.dim) << c.colour;
    }
    // A stored colour outside the four draws red.
    LedBank odd;
    load_bag(odd, "LEDColour=7\n");
    EXPECT_EQ(component_test::picture(odd).pixelColor(10, 15), QColor(128, 0, 0));
}

}  // namespace
