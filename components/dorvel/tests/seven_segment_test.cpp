/*
 * Checks a seven segment display component, with one digit or four, through the code it generates,
 * its label, its simulation, its stored state and its picture. Pins count the digit anodes first,
 * then segments A to G and the point, so segment j is pin 1 + j on one digit and pin 4 + j on
 * four. A test wires these pins by port and bit number, then either reads the text built from that
 * wiring or runs macro 0, which turns its byte parameters into pin levels that the picture
 * follows. An anode is active high and a segment active low, in the generated code and in the
 * simulated levels alike. Each test builds its own displays, so the tests share no state and can
 * run in any order.
 */
#include "components/common/drawing.h"
#include "components/common/tests/component_test_support.h"
#include "components/dorvel/seven_segment.h"
#include "components/interface/memory_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

using namespace tessarin;
using namespace component_test;

// The expected text is compared whole, so a change in spacing, statement order or number format
// fails here. Zero is written as 00, not 0x00, in masks and tables alike.
TEST(SevenSegmentCode, FourDigitsOnTheWiringTheyAskFor) {
    SevenSegmentDisplay display(4);
    // Before any pin is connected the macro still yields text, made of C comments only, so the
    // generated program has nothing to run for it.
    EXPECT_EQ(macro_code(display, 0),
              "//7 Segment Display Device not properly connected.\n//Show Digit code unavailable\n");
    connect_as_desired(display);
    // The masks follow from the wiring: anodes on A3 down to A0 give 0x08 to 0x01 and the keep
    // mask 0xf0, while segments A to the point on B0 to B7 take the whole port, so its keep mask
    // is 00. In the cathode table a 0 bit lights a segment: 1 lights B and C, bits 1 and 2, so
    // 0xff loses 0x06 and gives 0xf9.
    EXPECT_EQ(macro_code(display, 0),
              "if (Digit >= 0 && Digit <= 3)\n{\n"
              "\tchar cAnode[4]={0x08, 0x04, 0x02, 0x01};\n"
              "\tchar cCathode[10]={0xc0, 0xf9, 0xa4, 0xb0, 0x99, 0x92, 0x82, 0xf8, 0x80, 0x98};\n"
              "\tset_bit(STATUS, RP0);\n"
              "\tTRISA = TRISA & 0xf0;\n"
              "\tTRISB = TRISB & 00;\n"
              "\tclear_bit(STATUS, RP0);\n"
              "\tPORTA = PORTA & 0xf0;\n"
              "\tchar cCatValue = cCathode[Value % 10];\n"
              "\tif (DecimalPoint) cCatValue &= 0x7f;\n"
              "\tPORTB = PORTB & 00 | cCatValue;\n"
              "\tPORTA = PORTA & 0xf0 | cAnode[Digit];\n"
              "}\n");
}

// Shows that the tables are computed from the connected bits rather than fixed.
TEST(SevenSegmentCode, FourDigitsRemappedToOtherBits) {
    SevenSegmentDisplay display(4);
    for (int k = 0; k < 4; ++k) {
        display.put_Port(k, 2);
        display.put_Bit(k, 4 + k);
    }
    // Segment j goes to bit 7 - j, which mirrors the table bytes: 1 was 0xf9 with B and C on bits
    // 1 and 2, and becomes 0x9f with them on bits 6 and 5. The point moves to bit 0, hence its
    // mask 0xfe.
    for (int j = 0; j < 8; ++j) {
        display.put_Port(4 + j, 1);
        display.put_Bit(4 + j, 7 - j);
    }
    const std::string code = macro_code(display, 0);
    EXPECT_NE(code.find("\tchar cAnode[4]={0x10, 0x20, 0x40, 0x80};\n"), std::string::npos) << code;
    EXPECT_NE(code.find("{0x03, 0x9f, 0x25, 0x0d, 0x99, 0x49, 0x41, 0x1f, 0x01, 0x19};\n"), std::string::npos) << code;
    EXPECT_NE(code.find("\tTRISC = TRISC & 0x0f;\n"), std::string::npos) << code;
    EXPECT_NE(code.find("\tif (DecimalPoint) cCatValue &= 0xfe;\n"), std::string::npos) << code;
    EXPECT_NE(code.find("\tPORTC = PORTC & 0x0f | cAnode[Digit];\n"), std::string::npos) << code;
}

TEST(SevenSegmentCode, OneDigit) {
    SevenSegmentDisplay display(1);
    EXPECT_EQ(macro_code(display, 0),
              "//7 Segment Display Device (1 Digit) not properly connected.\n//Show Digit code unavailable\n");
    connect_as_desired(display);
    // With a single digit there is no Digit parameter, so the range check and the anode table
    // disappear and the anode is the constant 0x08 of A3. Its keep mask is 0xf7, which leaves the
    // other pins of port A alone.
    EXPECT_EQ(macro_code(display, 0),
              "\tchar cCathode[10]={0xc0, 0xf9, 0xa4, 0xb0, 0x99, 0x92, 0x82, 0xf8, 0x80, 0x98};\n"
              "\tset_bit(STATUS, RP0);\n"
              "\tTRISA = TRISA & 0xf7;\n"
              "\tTRISB = TRISB & 00;\n"
              "\tclear_bit(STATUS, RP0);\n"
              "\tPORTA = PORTA & 0xf7;\n"
              "\tchar cCatValue = cCathode[Value % 10];\n"
              "\tif (DecimalPoint) cCatValue &= 0x7f;\n"
              "\tPORTB = PORTB & 00 | cCatValue;\n"
              "\tPORTA = PORTA & 0xf7 | 0x08;\n");
    std::string description;
    display.get_Description(&description);
    EXPECT_EQ(description, "Halvor 1 digit 7 segment display unit. Common anode.");
    Variant parameters;
    display.get_MacroParameters(0, &parameters);
    EXPECT_EQ(parameters.as_strings(), (std::vector<std::string>{"Value", "DecimalPoint"}));
}

// One digit wired as a 16F84 leaves it when port B is short of a pin: the
// anode on A3, segment E and the point on port A, the other segments on port
// B. Each port gets its own pattern and its own writes; the anode's port,
// which carries segments too, gets their pattern again with the anode.
TEST(SevenSegmentCode, SegmentsSplitOverTwoPortsDriveEveryPort) {
    SevenSegmentDisplay display(1);
    connect_as_desired(display);
    // Changing the port keeps the bit, so E stays on bit 4. The point needs its bit changed as
    // well, since it was on bit 7.
    display.put_Port(5, 0);  // E on A4
    display.put_Port(8, 0);  // DP on A2
    display.put_Bit(8, 2);
    // Port B keeps segments on 0x6f, so its keep mask is 0x90 and 0 becomes 0xc0 & 0x6f = 0x40.
    // Port A carries E and the point on 0x14, giving the keep mask 0xeb; 0 lights E and leaves
    // 0x04, while 1 leaves both high, 0x14. The last write adds the anode to the mask, 0x14 | 0x08
    // = 0x1c, hence 0xe3, and repeats the segment pattern because that mask clears those bits too.
    EXPECT_EQ(macro_code(display, 0),
              "\tchar cCathode[10]={0x40, 0x69, 0x24, 0x20, 0x09, 0x02, 0x02, 0x68, 00, 0x08};\n"
              "\tchar cCathodeA[10]={0x04, 0x14, 0x04, 0x14, 0x14, 0x14, 0x04, 0x14, 0x04, 0x14};\n"
              "\tset_bit(STATUS, RP0);\n"
              "\tTRISA = TRISA & 0xf7;\n"
              "\tTRISB = TRISB & 0x90;\n"
              "\tTRISA = TRISA & 0xeb;\n"
              "\tclear_bit(STATUS, RP0);\n"
              "\tPORTA = PORTA & 0xf7;\n"
              "\tchar cCatValue = cCathode[Value % 10];\n"
              "\tchar cCatValueA = cCathodeA[Value % 10];\n"
              "\tif (DecimalPoint) cCatValueA &= 0xfb;\n"
              "\tPORTB = PORTB & 0x90 | cCatValue;\n"
              "\tPORTA = PORTA & 0xeb | cCatValueA;\n"
              "\tPORTA = PORTA & 0xe3 | cCatValueA | 0x08;\n");

    // Four digits with anodes on ports A and C and segments on B and D.
    SevenSegmentDisplay four(4);
    connect_as_desired(four);
    four.put_Port(1, 2);   // Anode 2 on C2
    four.put_Port(10, 3);  // G on D6
    const std::string code = macro_code(four, 0);
    // Each port's table has an entry for every digit or value, with 00 where that port has nothing
    // to raise. G alone on D6 therefore reads 0x40 for 0, 1 and 7, the values that leave G dark.
    for (const char* line : {"\tchar cAnode[4]={0x08, 00, 0x02, 0x01};\n", "\tchar cAnodeC[4]={00, 0x04, 00, 00};\n",
                             "\tchar cCathodeD[10]={0x40, 0x40, 00, 00, 00, 00, 00, 0x40, 00, 00};\n",
                             "\tTRISC = TRISC & 0xfb;\n", "\tTRISD = TRISD & 0xbf;\n",
                             "\tPORTD = PORTD & 0xbf | cCatValueD;\n", "\tPORTC = PORTC & 0xfb | cAnodeC[Digit];\n"})
        EXPECT_NE(code.find(line), std::string::npos) << line << code;
}

// The line under the digits names each port the connected pins use, and n/c
// only when none of them is connected.
TEST(SevenSegmentLabel, NamesEveryPortThePinsUse) {
    struct Case {
        const char* name;
        int digits;
        std::vector<std::array<std::int32_t, 3>> rewired;  // pin, port, bit
        std::vector<std::string> lines;
    };
    // Builds the rewiring for the eight segment pins from the given first pin. Port -1 means not
    // connected and takes bit -1 with it; otherwise segment j goes to bit j.
    const auto all_segments = [](int first, std::int32_t port) {
        std::vector<std::array<std::int32_t, 3>> pins;
        for (int j = 0; j < 8; ++j) pins.push_back({first + j, port, port == -1 ? -1 : j});
        return pins;
    };
    // One digit has two label lines and names the anode's exact pin, while four digits share one
    // line that names ports only. Ports are listed once each, in letter order.
    const Case cases[] = {
        {"one port", 1, {}, {"Anode: A3", "Cathodes: PORTB"}},
        {"E on RA4", 1, {{5, 0, 4}}, {"Anode: A3", "Cathodes: PORTA/PORTB"}},
        {"point not connected", 1, {{8, -1, -1}}, {"Anode: A3", "Cathodes: PORTB"}},
        {"no segment connected", 1, all_segments(1, -1), {"Anode: A3", "Cathodes: n/c"}},
        {"anode and segment A not connected", 1, {{0, -1, -1}, {1, -1, -1}}, {"Anode: n/c", "Cathodes: PORTB"}},
        {"four, one port each", 4, {}, {"Anodes: PORTA, Cathodes: PORTB"}},
        {"four, split", 4, {{1, 2, 2}, {10, 3, 6}, {11, -1, -1}}, {"Anodes: PORTA/PORTC, Cathodes: PORTB/PORTD"}},
        {"four, segments off", 4, all_segments(4, -1), {"Anodes: PORTA, Cathodes: n/c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SevenSegmentDisplay display(c.digits);
        connect_as_desired(display);
        // The changes are applied on top of the desired wiring, so a case lists only the pins that
        // differ from it.
        for (const auto& [pin, port, bit] : c.rewired) {
            display.put_Port(pin, port);
            display.put_Bit(pin, bit);
        }
        EXPECT_EQ(display.label_lines(), c.lines);
        // Every line stands whole in the control.
        std::int32_t width = 0;
        // Only the width matters here, so the height pointer is null. The width starts at 0, so
        // the comparison below would fail if it were not written.
        display.GetExtent(&width, nullptr);
        for (const std::string& line : c.lines)
            EXPECT_LE(text_extent(label_font(), QString::fromStdString(line)).width(), width) << line;
        std::string file = std::string("Dorvel_label_") + c.name;
        // The case name becomes part of a picture name, so spaces and commas turn into
        // underscores.
        std::replace_if(
            file.begin(), file.end(), [](char ch) { return ch == ' ' || ch == ','; }, '_');
        component_test::keep_picture(component_test::picture(display), file);
    }
}

TEST(SevenSegmentSimulation, CyclesAndPinsOfShowDigit) {
    SevenSegmentDisplay display(4);
    display.StartSimulation();
    // The parameters are digit, value and point. Without connections the call still succeeds, at 2
    // cycles and with no pin changed, matching the comment-only code.
    auto run = run_macro(display, 0, {0, 8, 1});
    EXPECT_EQ(run.result, S_OK);
    EXPECT_EQ(run.cycles, 2);
    EXPECT_TRUE(run.affected.empty());
    connect_as_desired(display);
    // Digit 4 is past the last digit, 3. The call succeeds but skips the writes, as the range
    // check in the generated code does, so it costs 80 cycles rather than 112 and leaves the pins
    // alone.
    run = run_macro(display, 0, {4, 8, 1});
    EXPECT_EQ(run.cycles, 80);
    EXPECT_TRUE(run.affected.empty());
    EXPECT_EQ(pin_levels(display), std::vector<std::int32_t>(12, 0));
    run = run_macro(display, 0, {0, 8, 1});
    EXPECT_EQ(run.cycles, 112);
    EXPECT_EQ(run.returned, 0xAA);
    // The reported pins are the whole set of twelve, including those whose level did not change.
    EXPECT_EQ(run.affected.as_longs(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    // Digit 0 raises pin 0, the anode bit the generated code drives; 8 with
    // the point lights every segment (all cathodes low).
    EXPECT_EQ(pin_levels(display), (std::vector<std::int32_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The value is taken modulo 10, as in the generated code, so 17 shows 7. Digit 3 raises pin 3,
    // and the anode of digit 0 drops again.
    run_macro(display, 0, {3, 17, 0});
    // 7 = 0xF8: segments A, B, C low; the point high.
    EXPECT_EQ(pin_levels(display), (std::vector<std::int32_t>{0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1}));

    SevenSegmentDisplay one(1);
    connect_as_desired(one);
    // One digit takes two parameters, value and point, and 13 shows 3. The simulation was not
    // started for this display, yet the call runs and sets the pins.
    run = run_macro(one, 0, {13, 0});
    EXPECT_EQ(run.cycles, 112);
    // 3 = 0xB0: A, B, C, D and G low.
    EXPECT_EQ(pin_levels(one), (std::vector<std::int32_t>{1, 0, 0, 0, 0, 1, 1, 0, 1}));
}

TEST(SevenSegmentSimulation, RefusesBadCallsAndChangesNothing) {
    SevenSegmentDisplay display(4);
    connect_as_desired(display);
    std::uint8_t ret = 0;
    Variant affected;
    // The odd starting value is a marker: finding 7 after each refused call shows that the cycle
    // count was not written.
    std::int32_t cycles = 7;
    // In turn: one byte too few, one too many, the right count but VT_I4 instead of bytes, a macro
    // id past the end, a negative id, and an empty variant.
    const struct {
        std::int32_t id;
        Variant params;
    } cases[] = {{0, Variant::bytes({0, 1})},    {0, Variant::bytes({0, 1, 0, 0})}, {0, Variant::longs({0, 1, 0})},
                 {1, Variant::bytes({0, 1, 0})}, {-1, Variant::bytes({0, 1, 0})},   {0, Variant()}};
    for (const auto& c : cases) {
        EXPECT_EQ(display.SimMacroCall(c.id, c.params, &ret, &affected, &cycles), E_INVALIDARG) << c.id;
        EXPECT_EQ(cycles, 7);
    }
    // The parameters are valid here, so the null result pointer is what causes the refusal, with
    // E_POINTER rather than E_INVALIDARG.
    EXPECT_EQ(display.SimMacroCall(0, Variant::bytes({0, 1, 0}), &ret, nullptr, &cycles), E_POINTER);
    // This array is wrong in both type and length: VT_I4 instead of VT_BOOL, and one element for
    // twelve pins.
    EXPECT_EQ(display.SimWritePins(Variant::longs({1})), E_INVALIDARG);
}

TEST(SevenSegmentSimulation, RedrawsOnlyOnChangeAndKeepsTheLastPictureAfterTheEnd) {
    SevenSegmentDisplay display(4);
    component_test::CountingSite site;
    display.set_site(&site);
    display.StartSimulation();
    // Attaching the site and starting may already have asked for a redraw, so counting begins
    // here.
    site.invalidations = 0;
    // The levels are already all 0 after the start, so writing the same ones must not ask for a
    // redraw.
    EXPECT_EQ(display.SimWritePins(Variant::bools(std::vector<std::int32_t>(12, 0))), S_OK);
    EXPECT_EQ(site.invalidations, 0);
    std::vector<std::int32_t> levels(12, 0);
    levels[2] = 1;
    display.SimWritePins(Variant::bools(levels));
    EXPECT_EQ(site.invalidations, 1);
    // Stopping keeps the levels, so the last picture stays visible; it is the next start that
    // clears them.
    display.StopSimulation();
    EXPECT_EQ(pin_levels(display)[2], 1);
    display.StartSimulation();
    EXPECT_EQ(pin_levels(display)[2], 0);
    // The site is declared after the display and so is destroyed first. Detaching it keeps the
    // display from holding a pointer to a dead object.
    display.set_site(nullptr);
}

TEST(SevenSegmentConnections, RangesOfPortAndBitPuts) {
    SevenSegmentDisplay display(4);
    // A bit runs from 0 to 7, with -1 for not connected, so 8 and -2 fall just outside. Port -2 is
    // refused likewise, and pin 12 is one past the last pin of four digits.
    EXPECT_EQ(display.put_Bit(0, 8), E_INVALIDARG);
    EXPECT_EQ(display.put_Bit(0, -2), E_INVALIDARG);
    EXPECT_EQ(display.put_Port(0, -2), E_INVALIDARG);
    EXPECT_EQ(display.put_Port(12, 0), E_INVALIDARG);
    EXPECT_EQ(display.put_Port(0, 5), S_OK);
    EXPECT_EQ(display.put_Bit(0, 7), S_OK);
    std::int32_t value = 0;
    display.get_Port(0, &value);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(display.IsDirty(), S_OK);
}

// Lays out 32-bit values as little-endian bytes, the form of the stored stream: 0x301 becomes 01
// 03 00 00.
std::vector<std::uint8_t> words(const std::vector<std::uint32_t>& values) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t v : values)
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    return bytes;
}

TEST(SevenSegmentStorage, ContentsStreamLayout) {
    component_test::ensure_application();
    SevenSegmentDisplay display(1);
    connect_as_desired(display);
    // Disconnecting the port leaves the point's bit at 7, so the stream must hold the pair -1 and
    // 7.
    display.put_Port(8, -1);
    MemoryStorage storage;
    ASSERT_EQ(display.Save(&storage), S_OK);
    EXPECT_EQ(display.IsDirty(), S_FALSE);
    std::int32_t width = 0;
    std::int32_t height = 0;
    display.GetExtent(&width, &height);
    // The stream is 21 words: the version 0x300, width, height, then port and bit for each of the
    // nine pins in pin order. The sizes are scaled by 2540 / 96 in integer arithmetic, so 100
    // pixels are stored as 2645. Changing this order or these widths makes existing documents
    // unreadable.
    const std::vector<std::uint8_t> expected = words({0x300,
                                                      static_cast<std::uint32_t>(width * 2540 / 96),
                                                      static_cast<std::uint32_t>(height * 2540 / 96),
                                                      0,
                                                      3,
                                                      1,
                                                      0,
                                                      1,
                                                      1,
                                                      1,
                                                      2,
                                                      1,
                                                      3,
                                                      1,
                                                      4,
                                                      1,
                                                      5,
                                                      1,
                                                      6,
                                                      0xFFFFFFFFu,
                                                      7});
    EXPECT_EQ(storage.streams.at("Contents"), expected);

    SevenSegmentDisplay loaded(1);
    ASSERT_EQ(loaded.Load(&storage), S_OK);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(loaded.pins()[i].port, display.pins()[i].port) << i;
        EXPECT_EQ(loaded.pins()[i].bit, display.pins()[i].bit) << i;
    }
    // A refused write must reach the caller as a failure, since the host would otherwise take the
    // document as saved.
    storage.refuse_writes = true;
    EXPECT_EQ(display.Save(&storage), E_UNEXPECTED);
}

TEST(SevenSegmentStorage, RefusesNewerAndShortStreams) {
    SevenSegmentDisplay display(4);
    MemoryStorage storage;
    // The version is one above the supported 0x300. The stream offers port 2 for pin 0, and
    // finding -1 afterwards shows that loading stopped before any connection was taken.
    storage.streams["Contents"] = words({0x301, 0, 0, 2, 3});
    EXPECT_NE(display.Load(&storage), S_OK);
    EXPECT_EQ(display.pins()[0].port, -1);
    // Pin 0 whole and pin 1's port, then the stream ends in pin 1's bit.
    storage.streams["Contents"] = words({0x300, 100, 100, 2, 3, 1});
    // One byte of the four that the bit needs, so the read runs out in the middle of a value.
    storage.streams["Contents"].push_back(5);
    EXPECT_EQ(display.Load(&storage), E_UNEXPECTED);
    // A short stream is not rolled back: values read whole before the end stay in place, and the
    // incomplete bit keeps its previous -1.
    EXPECT_EQ(display.pins()[0].port, 2);
    EXPECT_EQ(display.pins()[0].bit, 3);
    EXPECT_EQ(display.pins()[1].port, 1);
    EXPECT_EQ(display.pins()[1].bit, -1);
    // With no stream of the expected name, loading fails the same way as with a short one.
    storage.streams.clear();
    EXPECT_EQ(display.Load(&storage), E_UNEXPECTED);
}

// A stored connection no chip can have (a damaged or foreign file) reads as
// not connected, so no port letter past Z reaches the generated code.
TEST(SevenSegmentStorage, ImpossibleConnectionsReadAsNotConnected) {
    SevenSegmentDisplay display(1);
    MemoryStorage storage;
    std::vector<std::uint32_t> stream = {0x300, 100, 100};
    // Port and bit are judged separately, so a bad port does not discard a good bit. The limits
    // are tried on both sides: port 25, letter Z, is kept and 26 is not; bit 7 is kept and 8 is
    // not. 0xFFFFFFFE and 0x80000000 read as negative numbers and become -1.
    const std::uint32_t connections[9][2] = {{0x7FFFFFFFu, 0}, {25, 8}, {0, 7},           {26, 1}, {1, 0xFFFFFFFEu},
                                             {2, 2},           {3, 3},  {0x80000000u, 4}, {4, 5}};
    for (const auto& c : connections) stream.insert(stream.end(), {c[0], c[1]});
    storage.streams["Contents"] = words(stream);
    ASSERT_EQ(display.Load(&storage), S_OK);
    const std::int32_t ports[9] = {-1, 25, 0, -1, 1, 2, 3, -1, 4};
    const std::int32_t bits[9] = {0, -1, 7, 1, -1, 2, 3, 4, 5};
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(display.pins()[i].port, ports[i]) << i;
        EXPECT_EQ(display.pins()[i].bit, bits[i]) << i;
    }
    // Starts at 1 so that the 0 below must come from the call.
    std::int32_t connected = 1;
    ASSERT_EQ(display.get_ConnectedOK(&connected), S_OK);
    EXPECT_EQ(connected, 0);
}

// The centre of segment j's stroke in the digit at x.
QPoint segment_point(int x, int j) {
    // Stroke ends in pixels within one digit, segments A to G and then the point, whose two ends
    // coincide. Sampling the middle stays clear of the stroke ends: A runs from (16, 4) to (32, 4)
    // and is read at (24, 4). These follow the control's drawing, so moving a segment there means
    // changing them here.
    const QPoint from[8] = {{16, 4}, {40, 4}, {38, 40}, {12, 64}, {4, 64}, {6, 28}, {14, 34}, {44, 64}};
    const QPoint to[8] = {{32, 4}, {38, 28}, {36, 64}, {28, 64}, {6, 40}, {8, 4}, {30, 34}, {44, 64}};
    return QPoint(x + (from[j].x() + to[j].x()) / 2, (from[j].y() + to[j].y()) / 2);
}

TEST(SevenSegmentPicture, LightsTheSegmentsOfTheDigitShown) {
    SevenSegmentDisplay display(4);
    connect_as_desired(display);
    const QColor red(255, 0, 0);
    const QColor grey(192, 192, 192);
    QImage image = component_test::picture(display);
    // Before the simulation the levels are all 0. Low cathodes alone would mean lit segments, but
    // with no anode high the digit must stay grey.
    for (int j = 0; j < 8; ++j) EXPECT_EQ(image.pixelColor(segment_point(0, j)), grey) << j;
    display.StartSimulation();
    run_macro(display, 0, {1, 4, 1});
    image = component_test::picture(display);
    component_test::keep_picture(image, "Dorvel4");
    // 4 = 0x99: B, C, F, G lit, and the point; on the second digit from the left.
    const bool lit[8] = {false, true, true, false, false, true, true, true};
    // Digits are 48 pixels apart, so this also proves that the other three digits stay dark.
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(image.pixelColor(segment_point(48 * k, j)), k == 1 && lit[j] ? red : grey) << k << " " << j;
    // Dark pixels below the digits show that the label was drawn there.
    EXPECT_TRUE(component_test::has_dark(image, QRect(0, 72, 100, image.height() - 72)));

    SevenSegmentDisplay one(1);
    connect_as_desired(one);
    one.StartSimulation();
    run_macro(one, 0, {1, 0});
    image = component_test::picture(one);
    component_test::keep_picture(image, "Dorvel1");
    // A single digit stands at the right edge of the control, so its origin is measured from
    // there. The value 1 lights B and C, which are j 1 and 2.
    const int x = image.width() - 48;
    for (int j = 0; j < 8; ++j) EXPECT_EQ(image.pixelColor(segment_point(x, j)), j == 1 || j == 2 ? red : grey) << j;
}

// A multiplexing loop lights one digit at a time: each digit keeps showing
// what it was last lit with until its own next refresh, so the whole number
// is seen, as on the chip.
TEST(SevenSegmentPicture, MultiplexedDigitsStayLitUntilTheirNextRefresh) {
    SevenSegmentDisplay display(4);
    connect_as_desired(display);
    display.StartSimulation();
    const QColor red(255, 0, 0);
    // Counts the red segments of digit k. The loop stops at 7 to leave out the point, which these
    // calls keep off.
    const auto lit_segments = [&](const QImage& image, int k) {
        int count = 0;
        for (int j = 0; j < 7; ++j) count += image.pixelColor(segment_point(48 * k, j)) == red;
        return count;
    };
    // 1 lights two segments, 7 three, 4 four, 8 seven.
    for (const auto& [digit, value] : {std::pair{0, 1}, std::pair{1, 7}, std::pair{2, 4}, std::pair{3, 8}})
        run_macro(display, 0, {static_cast<std::uint8_t>(digit), static_cast<std::uint8_t>(value), 0});
    QImage image = component_test::picture(display);
    component_test::keep_picture(image, "Dorvel4_multiplexed");
    EXPECT_EQ(lit_segments(image, 0), 2);
    EXPECT_EQ(lit_segments(image, 1), 3);
    EXPECT_EQ(lit_segments(image, 2), 4);
    EXPECT_EQ(lit_segments(image, 3), 7);
    // Digit 0 goes from 1 to 8, so its count rises from 2 to 7, while digit 1 keeps its 7 even
    // though its anode is low now.
    run_macro(display, 0, {0, 8, 0});
    image = component_test::picture(display);
    EXPECT_EQ(lit_segments(image, 0), 7) << "refreshed";
    EXPECT_EQ(lit_segments(image, 1), 3) << "kept";
    // A new simulation starts dark.
    display.StopSimulation();
    // The start is what clears the kept segments, in step with the pin levels.
    display.StartSimulation();
    image = component_test::picture(display);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(lit_segments(image, k), 0) << k;
}

TEST(SevenSegmentPicture, UnlitSegmentsShowOnALightGreyBackground) {
    SevenSegmentDisplay display(4);
    component_test::CountingSite site;
    // This background is (192, 192, 192), the very grey that unlit segments have elsewhere, so
    // they would vanish into it. The control must switch to the darker 128 grey.
    site.colour = 0xC0C0C0;
    display.set_site(&site);
    const QImage image = component_test::picture(display);
    EXPECT_EQ(image.pixelColor(segment_point(0, 0)), QColor(128, 128, 128));
    // A corner pixel away from the strokes shows that the background itself comes from the site.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(192, 192, 192));
    display.set_site(nullptr);
}

}  // namespace
