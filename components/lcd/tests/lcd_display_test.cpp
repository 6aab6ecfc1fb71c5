/*
 * Pins down the LCD display from outside: the exact C text of its macros, their simulated cycles
 * and effect on the cells, how its connections are saved, and its picture. Most tests make a fresh
 * LcdDisplay, connect it or start the simulation, and then go through the shared helpers. Where no
 * clock is set it is 0, so the delays cost nothing and only the fixed instruction counts remain.
 */
#include "components/common/tests/component_test_support.h"
#include "components/interface/memory_storage.h"
#include "components/lcd/lcd_display.h"

#include <gtest/gtest.h>

namespace {

using namespace tessarin;
using namespace component_test;

// The B in the expected text comes from the pins' desired port 1. The ids 7 and -1 lie just
// outside the seven macros and must give no text.
TEST(LcdCode, TheSevenMacrosOnPortB) {
    LcdDisplay lcd;
    connect_as_desired(lcd);
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {LcdDisplay::Start,
         "set_bit(STATUS, RP0);\nTRISB = TRISB & 0xC0;\nclear_bit(STATUS, RP0);\ndelay_ms(2);\nCommand(0x33);\n"
         "Command(0x32);\nCommand(0x2c);\nCommand(0x06);\nCommand(0x0c);\nClear();\n"},
        {LcdDisplay::Clear, "Command (0x01);\ndelay_ms(1);\nCommand (0x02);\ndelay_ms(1);\n"},
        {LcdDisplay::PrintASCII, "RawSend(Character, 0x10);\n"},
        {LcdDisplay::Command, "RawSend(in, 0);\n"},
        {LcdDisplay::RawSend,
         "unsigned char pt ;\npt = ((in >> 4) & 0x0f ) | mask ;\npt = pt | (PORTB & 0xc0) ;\n"
         "PORTB = pt ;delay_ms(1);\nset_bit (PORTB, 0x05 ) ;\ndelay_ms(1);\nclear_bit ( PORTB, 0x05 ) ;\n"
         "pt = (in & 0x0f ) | mask ;\npt = pt | (PORTB & 0xc0) ;\nPORTB = pt ;\ndelay_ms(1);\n"
         "set_bit (PORTB, 0x05 ) ;\ndelay_ms(1);\nclear_bit ( PORTB, 0x05 ) ;\ndelay_ms(1);\n"},
        {LcdDisplay::Cursor, "if (y==0)\n\ty=0x80;\nelse\n\ty=0xc0;\nCommand(y+x);\n"},
        {LcdDisplay::PrintNumber, "RawSend(0x30 + (Number % 10), 0x10);\n"},
        {7, ""},
        {-1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(macro_code(lcd, c.id), c.text) << c.id;
}

// A macro without parameters reports an empty array of variants, not of strings, so its upper
// bound is -1. Command and RawSend are the two private ones.
TEST(LcdCode, ParametersAndPrivacyOfTheMacros) {
    LcdDisplay lcd;
    const struct {
        int id;
        std::uint16_t type;
        std::vector<std::string> names;
        std::int32_t is_private;
    } cases[] = {{LcdDisplay::Start, VT_ARRAY | VT_VARIANT, {}, 0},
                 {LcdDisplay::Clear, VT_ARRAY | VT_VARIANT, {}, 0},
                 {LcdDisplay::PrintASCII, VT_ARRAY | VT_BSTR, {"Character"}, 0},
                 {LcdDisplay::Command, VT_ARRAY | VT_BSTR, {"in"}, -1},
                 {LcdDisplay::RawSend, VT_ARRAY | VT_BSTR, {"in", "mask"}, -1},
                 {LcdDisplay::Cursor, VT_ARRAY | VT_BSTR, {"x", "y"}, 0},
                 {LcdDisplay::PrintNumber, VT_ARRAY | VT_BSTR, {"Number"}, 0}};
    for (const auto& c : cases) {
        Variant parameters;
        ASSERT_EQ(lcd.get_MacroParameters(c.id, &parameters), S_OK);
        EXPECT_EQ(parameters.type(), c.type) << c.id;
        EXPECT_EQ(parameters.upper_bound(), static_cast<std::int32_t>(c.names.size()) - 1) << c.id;
        EXPECT_EQ(parameters.as_strings(), c.names) << c.id;
        // 99 is neither 0 nor -1, so a get_MacroIsPrivate that left the value alone would fail.
        std::int32_t value = 99;
        lcd.get_MacroIsPrivate(c.id, &value);
        EXPECT_EQ(value, c.is_private) << c.id;
        lcd.get_MacroIsFunction(c.id, &value);
        EXPECT_EQ(value, 0) << c.id;
    }
}

TEST(LcdCode, OnlyAnExplanationWhilePinZeroIsNotConnected) {
    LcdDisplay lcd;
    connect_as_desired(lcd);
    // Taking away the bit alone is enough to lose the code, though the port is still set.
    lcd.put_Bit(0, -1);
    EXPECT_EQ(macro_code(lcd, LcdDisplay::PrintASCII),
              "//LCD Display not properly connected.\n//PrintASCII code unavailable\n");
    lcd.put_Bit(0, 0);
    // With pin 0 back in place, a data pin without a port does not hold the code back.
    lcd.put_Port(3, -1);
    EXPECT_EQ(macro_code(lcd, LcdDisplay::Command), "RawSend(in, 0);\n");
}

TEST(LcdSimulation, CyclesOfEachMacroAtTheClock) {
    const struct {
        std::int32_t clock;
        int id;
        std::vector<std::uint8_t> params;
        std::int32_t cycles;
    } cases[] = {
        {4000000, LcdDisplay::RawSend, {0x41, 0x10}, 5052},
        {4000000, LcdDisplay::Command, {0x01}, 5059},
        {4000000, LcdDisplay::PrintASCII, {'A'}, 5060},
        {4000000, LcdDisplay::PrintNumber, {7}, 5060},
        {4000000, LcdDisplay::Clear, {}, 12136},
        {4000000, LcdDisplay::Start, {}, 39464},
        {4000000, LcdDisplay::Cursor, {3, 1}, 5083},
        {0, LcdDisplay::RawSend, {0x41, 0x10}, 52},
        {0, LcdDisplay::Start, {}, 464},
        {0, LcdDisplay::Clear, {}, 136},
        {0, LcdDisplay::Cursor, {0, 0}, 83},  // halves go to the even neighbour
        {400, LcdDisplay::RawSend, {0, 0}, 52},
        {1200, LcdDisplay::RawSend, {0, 0}, 54},
    };
    for (const auto& c : cases) {
        LcdDisplay lcd;
        lcd.put_ClockSpeed(c.clock);
        const auto run = run_macro(lcd, c.id, c.params);
        EXPECT_EQ(run.result, S_OK);
        EXPECT_EQ(run.cycles, c.cycles) << c.id << " at " << c.clock;
        EXPECT_EQ(run.returned, 0) << c.id;
        // Every macro reports all six pins as affected, whatever levels they end on.
        EXPECT_EQ(run.affected.as_longs(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5})) << c.id;
    }
    LcdDisplay lcd;
    // An id past the last macro succeeds but reports no pins.
    const auto run = run_macro(lcd, 7, {1});
    EXPECT_EQ(run.result, S_OK);
    EXPECT_TRUE(run.affected.empty());
}

TEST(LcdSimulation, TextGoesIntoTheCellsAtTheCursor) {
    LcdDisplay lcd;
    lcd.StartSimulation();
    run_macro(lcd, LcdDisplay::Start, {});
    run_macro(lcd, LcdDisplay::PrintASCII, {'H'});
    run_macro(lcd, LcdDisplay::PrintASCII, {'i'});
    EXPECT_EQ(lcd.memory()[0], 'H');
    EXPECT_EQ(lcd.memory()[1], 'i');
    // 0x69: the low nibble 1001 on the data lines, RS high, Enable low.
    EXPECT_EQ(pin_levels(lcd), (std::vector<std::int32_t>{-1, 0, 0, -1, -1, 0}));
    // Cursor takes x first, then y: 0 + 40 * 1 is the first cell of the second row.
    run_macro(lcd, LcdDisplay::Cursor, {0, 1});
    // Only the last digit is printed: 123 % 10 is 3, sent as 0x33.
    run_macro(lcd, LcdDisplay::PrintNumber, {123});
    EXPECT_EQ(lcd.memory()[40], '3');
    // Column 16 is the first one Draw leaves out, yet the character must still be stored.
    run_macro(lcd, LcdDisplay::Cursor, {16, 0});
    run_macro(lcd, LcdDisplay::PrintASCII, {'x'});
    EXPECT_EQ(lcd.memory()[16], 'x');
    run_macro(lcd, LcdDisplay::Clear, {});
    EXPECT_EQ(lcd.memory()[0], 0);
    EXPECT_EQ(lcd.cursor(), 0);
    // Clear left the cursor at 0, so 80 characters fill every cell and run from the first row into
    // the second. The last is 'a' + 1, as 79 % 26 is 1.
    for (int k = 0; k < 80; ++k) run_macro(lcd, LcdDisplay::PrintASCII, {static_cast<std::uint8_t>('a' + k % 26)});
    EXPECT_EQ(lcd.memory()[79], 'a' + 79 % 26);
    // With the cursor past the last cell the character is lost, but the macro still costs its 8 +
    // 52 cycles and the cursor stays at 80.
    const auto dropped = run_macro(lcd, LcdDisplay::PrintASCII, {'Z'});
    EXPECT_EQ(dropped.cycles, 60);
    EXPECT_EQ(lcd.cursor(), 80);
    lcd.StopSimulation();
    // Stopping keeps the text; it is the next start that empties the cells.
    EXPECT_EQ(lcd.memory()[0], 'a');
    lcd.StartSimulation();
    EXPECT_EQ(lcd.memory()[0], 0);
}

TEST(LcdConnections, AnEqualPutNeitherRedrawsNorMarksTheControl) {
    LcdDisplay lcd;
    component_test::CountingSite site;
    lcd.set_site(&site);
    // A new pin already has port -1, so this put changes nothing.
    lcd.put_Port(3, -1);
    EXPECT_EQ(site.invalidations, 0);
    EXPECT_EQ(lcd.IsDirty(), S_FALSE);
    lcd.put_Port(3, 1);
    EXPECT_EQ(site.invalidations, 1);
    EXPECT_EQ(lcd.IsDirty(), S_OK);
    // The site was declared after the display and is destroyed first, so it is detached here to
    // leave no pointer to a dead object.
    lcd.set_site(nullptr);
}

TEST(LcdStorage, PinKeysInTheBag) {
    LcdDisplay lcd;
    connect_as_desired(lcd);
    // Port and bit are saved separately: pin 5 keeps its port 1 beside a bit of -1.
    lcd.put_Bit(5, -1);
    const std::string bag = saved_bag(lcd);
    EXPECT_EQ(
        bag, "Port0=1\nBit0=0\nPort1=1\nBit1=1\nPort2=1\nBit2=2\nPort3=1\nBit3=3\nPort4=1\nBit4=4\nPort5=1\nBit5=-1\n");
    LcdDisplay loaded;
    ASSERT_EQ(load_bag(loaded, bag), S_OK);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(loaded.pins()[i].Port, lcd.pins()[i].Port);
        EXPECT_EQ(loaded.pins()[i].Bit, lcd.pins()[i].Bit);
    }
    // Keys missing: not connected. An unreadable bag changes nothing.
    ASSERT_EQ(load_bag(loaded, "port0=2\n"), S_OK);
    // The key was written in lower case, so this also shows that case does not matter. The other
    // pins lose the connections loaded before.
    EXPECT_EQ(loaded.pins()[0].Port, 2);
    EXPECT_EQ(loaded.pins()[0].Bit, -1);
    EXPECT_EQ(loaded.pins()[1].Port, -1);
    // In turn: a value that is not a number, no equals sign, no key, text after the number, and a
    // number too large for 32 bits. Port 2 from the load before must survive each of them.
    for (const char* bad : {"Port0=x\n", "Port0\n", "=3\n", "Port0=1 2\n", "Port0=99999999999\n"}) {
        EXPECT_EQ(load_bag(loaded, bad), E_UNEXPECTED) << bad;
        EXPECT_EQ(loaded.pins()[0].Port, 2) << bad;
    }
    // A storage that refuses the write has to surface as a failed Save, not as a silent loss.
    MemoryStorage full;
    full.refuse_writes = true;
    EXPECT_EQ(lcd.Save(&full), E_UNEXPECTED);
    // A storage with no streams is not an error: the load succeeds and resets the pins, so pin 0
    // goes from port 2 to -1.
    MemoryStorage none;
    EXPECT_EQ(loaded.Load(&none), S_OK);
    EXPECT_EQ(loaded.pins()[0].Port, -1);
}

// Command and RawSend (hidden from the macro dialog, kept in files) change
// the display as they change the chip's: an address instruction moves the
// cursor (0xC0: the second line), a byte sent with the register select bit is
// a character, clear and return home act too.
TEST(LcdSimulation, CommandAndRawSendChangeTheDisplayAsOnTheChip) {
    LcdDisplay lcd;
    lcd.StartSimulation();
    run_macro(lcd, LcdDisplay::Start, {});
    run_macro(lcd, LcdDisplay::PrintASCII, {'3'});
    run_macro(lcd, LcdDisplay::PrintASCII, {'7'});
    // 192 is 0xC0, address 0x40, which maps to cell 40.
    run_macro(lcd, LcdDisplay::Command, {192});
    EXPECT_EQ(lcd.cursor(), 40);
    run_macro(lcd, LcdDisplay::PrintASCII, {'Z'});
    EXPECT_EQ(lcd.memory()[40], 'Z');
    // The cell after \"37\" is still empty, so Z really went to the second line.
    EXPECT_EQ(lcd.memory()[2], 0);
    run_macro(lcd, LcdDisplay::Command, {0x80 + 5});
    run_macro(lcd, LcdDisplay::PrintASCII, {'B'});
    // 67 is 'C', and 16 is the register select bit that makes it a character. It follows B because
    // printing moved the cursor on to 6.
    run_macro(lcd, LcdDisplay::RawSend, {67, 16});
    EXPECT_EQ(lcd.memory()[5], 'B');
    EXPECT_EQ(lcd.memory()[6], 'C');
    // The same byte without the select bit is an instruction. Return home moves the cursor only,
    // so the '3' is still found below.
    run_macro(lcd, LcdDisplay::RawSend, {0x02, 0});
    EXPECT_EQ(lcd.cursor(), 0);
    run_macro(lcd, LcdDisplay::RawSend, {0x0C, 0});
    EXPECT_EQ(lcd.cursor(), 0) << "display control leaves the cursor";
    EXPECT_EQ(lcd.memory()[0], '3');
    run_macro(lcd, LcdDisplay::Command, {0x01});
    EXPECT_EQ(lcd.memory()[0], 0);
    EXPECT_EQ(lcd.memory()[40], 0);
    EXPECT_EQ(lcd.cursor(), 0);
}

TEST(LcdPicture, CharactersInTheirCellsAndTheStatusLine) {
    LcdDisplay lcd;
    connect_as_desired(lcd);
    lcd.StartSimulation();
    run_macro(lcd, LcdDisplay::PrintASCII, {'H'});
    run_macro(lcd, LcdDisplay::PrintASCII, {'i'});
    // Column 15 of row 1 is the last visible cell, which checks the far corner of the grid.
    run_macro(lcd, LcdDisplay::Cursor, {15, 1});
    run_macro(lcd, LcdDisplay::PrintASCII, {'W'});
    const QImage image = component_test::picture(lcd);
    component_test::keep_picture(image, "TSLCDDisplay");
    EXPECT_EQ(image.width(), 274);
    // Repeats the cell geometry of Draw, so the two must be changed together.
    auto cell = [](int column, int row) { return QRect(2 + 17 * column, 2 + 22 * row, 15, 20); };
    EXPECT_TRUE(component_test::has_dark(image, cell(0, 0)));
    EXPECT_TRUE(component_test::has_dark(image, cell(1, 0)));
    // These cells were never written, so dark pixels here would mean a character drawn in the
    // wrong place.
    EXPECT_FALSE(component_test::has_dark(image, cell(2, 0)));
    EXPECT_FALSE(component_test::has_dark(image, cell(0, 1)));
    EXPECT_TRUE(component_test::has_dark(image, cell(15, 1)));
    EXPECT_EQ(image.pixelColor(cell(5, 0).topLeft()), QColor(0xC0, 0xC0, 0xC0));
    // The strip starts at 46, below both rows, so dark pixels there can only be the status text.
    EXPECT_TRUE(component_test::has_dark(image, QRect(2, 46, 200, image.height() - 46)));
}

}  // namespace
