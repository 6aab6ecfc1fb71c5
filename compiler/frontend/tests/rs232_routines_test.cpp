// The software serial routines, line for line: the transmit and receive
// routines, the counted bit-delay loops and the delay_us chains, for the PIC
// and SX families; the pragma settings with their defaults and warnings; the
// refused baud rates and clocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compile_test_support.h"
#include "compiler/frontend/builtins/rs232.h"

namespace {

using zek_test::CompilerFixture;
using Lines = std::vector<std::string>;

// The lines with their line ends.
Lines crlf(const Lines& lines) {
    Lines out;
    for (const std::string& l : lines) out.push_back(l + "\r\n");
    return out;
}

class Rs232Routines : public CompilerFixture {
protected:
    // Preprocesses the pragma lines into the define table of a unit in
    // progress, where a built-in call finds them.
    void pragmas(const std::string& text) {
        CCompiler& c = compiler();
        replace_define_table(&define_state().define_table, c.define_list());
        CConditionStack stack;
        CTokenList list;
        std::int32_t line = 0;
        ASSERT_EQ(preprocess(&list, text.c_str(), &line, 0, 1, 0, &stack), 1) << text;
    }
    // A new compiler object, no define table and an empty error file: the
    // next case of a table starts afresh.
    void fresh_case() {
        delete define_state().define_table;
        define_state().define_table = nullptr;
        std::remove("test.err");
        make_compiler();
    }
    void use_sx() {
        use_chip("SX28AC");
        make_compiler(new zek_test::SXFamilyTarget);
    }
    // A fresh case for the chip, with its family's target.
    void fresh_chip(const char* chip) {
        fresh_case();
        use_chip(chip);
        make_compiler(std::string(chip).rfind("SX", 0) == 0 ? new zek_test::SXFamilyTarget : nullptr);
    }

    // Makes the routine as the built-in does: made, added, generated.
    int make_putchar() {
        auto* f = new CPutcharFunction;
        compiler().add_function(f);
        return f->generate_body();
    }
    int make_getchar() {
        auto* f = new CGetcharFunction;
        compiler().add_function(f);
        return f->generate_body();
    }
};

// The routines at 4 MHz with every setting at its default: 9600 baud gives
// 104 instruction cycles a bit (104.17 exact). The transmit loop takes 11 of
// them (the pin's bank selection one), so that the delay lasts 93 with its
// call: call, nop, load and store, 29 passes of the three-cycle loop less the
// last skip's cycle, return. Both ways from the carry test to the pin take
// three cycles; the receive loop, three cycles shorter, waits three nops
// more. Half a bit for the receive routine's start: 52 less the bank
// selections' share, 51 cycles, 15 passes.
const Lines kDefaultPutchar = {
    "__zek_putchar",
    "\tmovwf _data__zek_putchar",
    "\tmovlw D'9'",
    "\tmovwf _counter__zek_putchar",
    "\tbcf PORTA, 2",
    "\tnop",
    "\tnop",
    "label_0000",
    "\tcall __zek_rs232_delay",
    "\tdecfsz _counter__zek_putchar, 1",
    "\tgoto label_0001",
    "\tnop",
    "\tnop",
    "\tnop",
    "\tnop",
    "\tnop",
    "\tbsf PORTA, 2",
    "\tcall __zek_rs232_delay",
    "\treturn",
    "label_0001",
    "\trrf _data__zek_putchar, F",
    "\tbtfss STATUS, C",
    "\tgoto label_0002",
    "\tnop",
    "\tbsf PORTA, 2",
    "\tgoto label_0000",
    "label_0002",
    "\tbcf PORTA, 2",
    "\tgoto label_0000",
};

const Lines kDefaultDelay = {
    "__zek_rs232_delay", "\tnop",
    "\tmovlw D'29'",     "\tmovwf _rs232_delay_counter",
    "label_0003",        "\tdecfsz _rs232_delay_counter, 1",
    "\tgoto label_0003", "\treturn",
};

const Lines kDefaultGetchar = {
    "__zek_getchar",
    "\tmovlw D'8'",
    "\tmovwf _counter__zek_getchar",
    "\tclrf _ret__zek_getchar",
    "label_0004",
    "\tbtfsc PORTA, 1",
    "\tgoto label_0004",
    "\tcall __zek_rs232_delay2",
    "\tbtfsc PORTA, 1",
    "\tgoto label_0004",
    "label_0006",
    "\tcall __zek_rs232_delay",
    "\tnop",
    "\tnop",
    "\tnop",
    "\trrf _ret__zek_getchar, F",
    "\tbcf _ret__zek_getchar, 7",
    "\tbtfsc PORTA, 1",
    "\tbsf _ret__zek_getchar, 7",
    "\tdecfsz _counter__zek_getchar, 1",
    "\tgoto label_0006",
    "\tcall __zek_rs232_delay",
    "\tnop",
    "\tnop",
    "\tnop",
    "\tmovf _ret__zek_getchar, W",
    "\treturn",
};

const Lines kDefaultHalfDelay = {
    "__zek_rs232_delay2", "\tnop",
    "\tmovlw D'15'",      "\tmovwf _rs232_delay_counter",
    "label_0005",         "\tdecfsz _rs232_delay_counter, 1",
    "\tgoto label_0005",  "\treturn",
};

TEST_F(Rs232Routines, PicDefaultsAtFourMegahertz) {
    pragmas("");
    ASSERT_EQ(make_putchar(), 1);
    ASSERT_EQ(make_getchar(), 1);
    EXPECT_EQ(body("_zek_putchar"), crlf(kDefaultPutchar));
    EXPECT_EQ(body("_zek_rs232_delay"), crlf(kDefaultDelay));
    EXPECT_EQ(body("_zek_getchar"), crlf(kDefaultGetchar));
    EXPECT_EQ(body("_zek_rs232_delay2"), crlf(kDefaultHalfDelay));
    EXPECT_TRUE(reports().empty());

    // putchar takes the byte in W and returns nothing; getchar the reverse.
    CFunction* put = function("_zek_putchar");
    ASSERT_EQ(put->param_count(), 1);
    EXPECT_EQ(put->param(0)->type, TYPE_CHAR);
    EXPECT_EQ(put->result_type(), TYPE_VOID);
    EXPECT_EQ(function("_zek_getchar")->result_type(), TYPE_CHAR);
    // Both loop routines count in one global cell.
    ASSERT_NE(global("rs232_delay_counter"), nullptr);
    EXPECT_EQ(global("rs232_delay_counter")->bit_width(), 8);
}

TEST_F(Rs232Routines, PutcharAloneMakesNoReceiveRoutineAndNoHalfBitDelay) {
    pragmas("");
    ASSERT_EQ(make_putchar(), 1);
    EXPECT_NE(function("_zek_rs232_delay"), nullptr);
    EXPECT_EQ(function("_zek_getchar"), nullptr);
    EXPECT_EQ(function("_zek_rs232_delay2"), nullptr);
    EXPECT_EQ(function("delay_us"), nullptr);
}

// TRUE_RS232 0 turns every pin instruction and both idle tests around; the
// pins and the transmit port come from their pragmas.
TEST_F(Rs232Routines, InvertedPolarityAndPinsFromPragmas) {
    pragmas(
        "#pragma TRUE_RS232 0\n#pragma RS232_TXPORT PORTB\n#pragma RS232_TXPIN 7\n"
        "#pragma RS232_RXPORT PORTB\n#pragma RS232_RXPIN 0\n");
    ASSERT_EQ(make_putchar(), 1);
    ASSERT_EQ(make_getchar(), 1);
    EXPECT_EQ(body("_zek_putchar"), crlf({
                                        "__zek_putchar",
                                        "\tmovwf _data__zek_putchar",
                                        "\tmovlw D'9'",
                                        "\tmovwf _counter__zek_putchar",
                                        "\tbsf PORTB, 7",
                                        "\tnop",
                                        "\tnop",
                                        "label_0000",
                                        "\tcall __zek_rs232_delay",
                                        "\tdecfsz _counter__zek_putchar, 1",
                                        "\tgoto label_0001",
                                        "\tnop",
                                        "\tnop",
                                        "\tnop",
                                        "\tnop",
                                        "\tnop",
                                        "\tbcf PORTB, 7",
                                        "\tcall __zek_rs232_delay",
                                        "\treturn",
                                        "label_0001",
                                        "\trrf _data__zek_putchar, F",
                                        "\tbtfss STATUS, C",
                                        "\tgoto label_0002",
                                        "\tnop",
                                        "\tbcf PORTB, 7",
                                        "\tgoto label_0000",
                                        "label_0002",
                                        "\tbsf PORTB, 7",
                                        "\tgoto label_0000",
                                    }));
    EXPECT_EQ(body("_zek_getchar"), crlf({
                                        "__zek_getchar",
                                        "\tmovlw D'8'",
                                        "\tmovwf _counter__zek_getchar",
                                        "\tclrf _ret__zek_getchar",
                                        "label_0004",
                                        "\tbtfss PORTB, 0",
                                        "\tgoto label_0004",
                                        "\tcall __zek_rs232_delay2",
                                        "\tbtfss PORTB, 0",
                                        "\tgoto label_0004",
                                        "label_0006",
                                        "\tcall __zek_rs232_delay",
                                        "\tnop",
                                        "\tnop",
                                        "\tnop",
                                        "\trrf _ret__zek_getchar, F",
                                        "\tbsf _ret__zek_getchar, 7",
                                        "\tbtfsc PORTB, 0",
                                        "\tbcf _ret__zek_getchar, 7",
                                        "\tdecfsz _counter__zek_getchar, 1",
                                        "\tgoto label_0006",
                                        "\tcall __zek_rs232_delay",
                                        "\tnop",
                                        "\tnop",
                                        "\tnop",
                                        "\tmovf _ret__zek_getchar, W",
                                        "\treturn",
                                    }));
    EXPECT_TRUE(reports().empty());
}

// 12 MHz at 2400 baud: 1250 cycles a bit leave the delay 1239, 1234 of
// them for its passes, more than 255 passes of the bare loop: each pass
// gets two nops (246 passes of 5 cycles) and four nops the rest. Half a bit,
// 624 cycles, fits 206 bare passes and a nop.
TEST_F(Rs232Routines, LongBitsPadEachLoopPassWithNops) {
    pragmas("#pragma CLOCK_FREQ 12000000\n#pragma RS232_BAUD 2400\n");
    ASSERT_EQ(make_getchar(), 1);
    EXPECT_EQ(body("_zek_rs232_delay"), crlf({
                                            "__zek_rs232_delay",
                                            "\tnop",
                                            "\tnop",
                                            "\tnop",
                                            "\tnop",
                                            "\tmovlw D'246'",
                                            "\tmovwf _rs232_delay_counter",
                                            "label_0003",
                                            "\tnop",
                                            "\tnop",
                                            "\tdecfsz _rs232_delay_counter, 1",
                                            "\tgoto label_0003",
                                            "\treturn",
                                        }));
    EXPECT_EQ(body("_zek_rs232_delay2"), crlf({
                                             "__zek_rs232_delay2",
                                             "\tnop",
                                             "\tmovlw D'206'",
                                             "\tmovwf _rs232_delay_counter",
                                             "label_0001",
                                             "\tdecfsz _rs232_delay_counter, 1",
                                             "\tgoto label_0001",
                                             "\treturn",
                                         }));
}

// 62500 baud at 4 MHz: 16 cycles a bit leave the delay 5 and half a bit 7,
// too few for one pass of the loop (a count of 0 would run 256): the call
// and the return, and nops for the rest.
TEST_F(Rs232Routines, ABudgetTooSmallForOnePassIsSpentInNops) {
    pragmas("#pragma RS232_BAUD 62500\n");
    ASSERT_EQ(make_getchar(), 1);
    EXPECT_EQ(body("_zek_rs232_delay2"), crlf({"__zek_rs232_delay2", "\tnop", "\tnop", "\tnop", "\treturn"}));
    EXPECT_EQ(body("_zek_rs232_delay"), crlf({"__zek_rs232_delay", "\tnop", "\treturn"}));
}

// From four instructions a microsecond on, a bit time is a chain of delay_us
// calls of at most 255 microseconds each, and nops; no loop routine is made,
// delay_us is. A call of delay_us(n) lasts 5n - 2 cycles at 20 MHz. 2400
// baud: 2083 cycles a bit, 2075 of them the receive loop's wait: 255 and 160
// microseconds and 4 nops; for the start, 1040: 208 microseconds and 2 nops.
TEST_F(Rs232Routines, FastClocksChainDelayUsCalls) {
    pragmas("#pragma CLOCK_FREQ 20000000\n#pragma RS232_BAUD 2400\n");
    ASSERT_EQ(make_getchar(), 1);
    const Lines bit = {"\tmovlw D'255'",
                       "\tmovwf param00_delay_us",
                       "\tcall _delay_us",
                       "\tmovlw D'160'",
                       "\tmovwf param00_delay_us",
                       "\tcall _delay_us",
                       "\tnop",
                       "\tnop",
                       "\tnop",
                       "\tnop"};
    Lines expected = {"__zek_getchar",
                      "\tmovlw D'8'",
                      "\tmovwf _counter__zek_getchar",
                      "\tclrf _ret__zek_getchar",
                      "label_0000",
                      "\tbtfsc PORTA, 1",
                      "\tgoto label_0000",
                      "\tmovlw D'208'",
                      "\tmovwf param00_delay_us",
                      "\tcall _delay_us",
                      "\tnop",
                      "\tnop",
                      "\tbtfsc PORTA, 1",
                      "\tgoto label_0000"};
    const std::size_t head = expected.size();
    expected.push_back("label_");  // the label after delay_us's own
    expected.insert(expected.end(), bit.begin(), bit.end());
    for (const char* line : {"\trrf _ret__zek_getchar, F", "\tbcf _ret__zek_getchar, 7", "\tbtfsc PORTA, 1",
                             "\tbsf _ret__zek_getchar, 7", "\tdecfsz _counter__zek_getchar, 1"})
        expected.push_back(line);
    expected.push_back("\tgoto ");
    expected.insert(expected.end(), bit.begin(), bit.end());
    expected.push_back("\tmovf _ret__zek_getchar, W");
    expected.push_back("\treturn");

    Lines got = body("_zek_getchar");
    ASSERT_EQ(got.size(), expected.size());
    // The bit loop's label is whatever delay_us left next; its goto names it.
    const std::string label = got[head].substr(0, got[head].size() - 2);
    expected[head] = label;
    expected[head + 1 + bit.size() + 5] = "\tgoto " + label;
    EXPECT_EQ(got, crlf(expected));
    EXPECT_EQ(function("_zek_rs232_delay"), nullptr);
    EXPECT_EQ(function("_zek_rs232_delay2"), nullptr);
    EXPECT_NE(function("delay_us"), nullptr);
    // delay_us is made as for a call of its own; every piece is above its
    // smallest argument.
    EXPECT_TRUE(reports().empty());
}

// 20 MHz at the default 9600 baud: 521 cycles a bit, 510 of them the delay:
// delay_us(102), 508 cycles, and two nops.
TEST_F(Rs232Routines, TwentyMegahertzSendsEachBitWithOneDelayUsCall) {
    pragmas("#pragma CLOCK_FREQ 20000000\n");
    ASSERT_EQ(make_putchar(), 1);
    Lines got = body("_zek_putchar");
    ASSERT_GE(got.size(), 14u);
    EXPECT_EQ(Lines(got.begin() + 7, got.begin() + 14),
              crlf({"label_0000", "\tmovlw D'102'", "\tmovwf param00_delay_us", "\tcall _delay_us", "\tnop", "\tnop",
                    "\tdecfsz _counter__zek_putchar, 1"}));
    EXPECT_EQ(function("_zek_rs232_delay"), nullptr);
}

// The SX forms: port ra by default, the receive pin sampled with snb, the
// SX cycle counts, and a marker nop where a bank line of the routines'
// variables may come, which the final pass drops when the bank line stays:
// every bank selection counts one cycle. Without turbo mode (4 clocks an
// instruction, two for a jump) at 4 MHz and 9600 baud a bit is 104 cycles;
// the transmit loop runs 12 of them besides its wait, so that the wait lasts
// 92 with its call: the call and return, the entry jump and the page line
// after the call (7), two padding nops, the load and the store with its bank
// slot, 27 passes of three cycles less the last skip's cycle. The receive
// loop runs 9 and waits 3 nops more; half a bit for its start: 53 cycles,
// 14 passes and two nops.
TEST_F(Rs232Routines, SxWithoutTurboCountsFourClocksAnInstruction) {
    use_sx();
    pragmas("#pragma CLOCK_FREQ 4000000\n#pragma TURBO_MODE 0\n");
    ASSERT_EQ(make_putchar(), 1);
    ASSERT_EQ(make_getchar(), 1);
    const std::string slot = "\tnop ;_remove_if_next_bank_";
    Lines putchar_lines = {"__zek_putchar",
                           "\tmovwf _data__zek_putchar",
                           "\tmovlw D'9'",
                           "\tmovwf _counter__zek_putchar",
                           "\tbcf ra, 2",
                           "\tnop",
                           "\tnop",
                           "label_0000",
                           "\tcall __zek_rs232_delay",
                           slot,
                           "\tdecfsz _counter__zek_putchar, 1",
                           "\tgoto label_0001"};
    // The stop bit: six nops in place of the way to a data bit's level, then
    // a whole bit up to the caller's next instruction.
    for (int i = 0; i < 6; ++i) putchar_lines.push_back("\tnop");
    putchar_lines.insert(putchar_lines.end(), {"\tbsf ra, 2", "\tcall __zek_rs232_delay"});
    for (int i = 0; i < 8; ++i) putchar_lines.push_back("\tnop");
    putchar_lines.insert(putchar_lines.end(), {"\treturn", "label_0001", slot, "\trrf _data__zek_putchar, F",
                                               "\tbtfss STATUS, C", "\tgoto label_0002", "\tnop", "\tbsf ra, 2",
                                               "\tgoto label_0000", "label_0002", "\tbcf ra, 2", "\tgoto label_0000"});
    EXPECT_EQ(body("_zek_putchar"), crlf(putchar_lines));
    EXPECT_EQ(body("_zek_getchar"), crlf({"__zek_getchar",
                                          "\tmovlw D'8'",
                                          "\tmovwf _counter__zek_getchar",
                                          "\tclrf _ret__zek_getchar",
                                          "label_0004",
                                          "\tbtfsc ra, 1",
                                          "\tgoto label_0004",
                                          "\tcall __zek_rs232_delay2",
                                          "\tbtfsc ra, 1",
                                          "\tgoto label_0004",
                                          "label_0006",
                                          "\tcall __zek_rs232_delay",
                                          "\tnop",
                                          "\tnop",
                                          "\tnop",
                                          slot,
                                          "\trrf _ret__zek_getchar, F",
                                          "\tbcf _ret__zek_getchar, 7",
                                          "\tsnb ra.1",
                                          "\tbsf _ret__zek_getchar, 7",
                                          slot,
                                          "\tdecfsz _counter__zek_getchar, 1",
                                          "\tgoto label_0006",
                                          "\tcall __zek_rs232_delay",
                                          "\tnop",
                                          "\tnop",
                                          "\tnop",
                                          "\tmovf _ret__zek_getchar, W",
                                          "\treturn"}));
    EXPECT_EQ(body("_zek_rs232_delay"),
              crlf({"__zek_rs232_delay", "\tnop", "\tnop", "\tmovlw D'27'", slot, "\tmovwf _rs232_delay_counter",
                    "label_0003", "\tdecfsz _rs232_delay_counter, 1", "\tgoto label_0003", "\treturn"}));
    const Lines half = body("_zek_rs232_delay2");
    ASSERT_GE(half.size(), 4u);
    EXPECT_EQ(Lines(half.begin() + 1, half.begin() + 4), crlf({"\tnop", "\tnop", "\tmovlw D'14'"}));
}

// In turbo mode an SX runs one instruction a clock, three for a jump: at
// 3 MHz (below four instructions a microsecond) a bit of 313 clocks leaves
// the counted loop 298 with its call: 71 passes of the four-cycle turbo loop
// and three nops; half a bit, 158 cycles, 36 passes and three nops.
TEST_F(Rs232Routines, SxTurboModeCountsOneClockAnInstruction) {
    use_sx();
    pragmas("#pragma CLOCK_FREQ 3000000\n");
    ASSERT_EQ(make_getchar(), 1);
    const Lines full = body("_zek_rs232_delay");
    const Lines half = body("_zek_rs232_delay2");
    ASSERT_GE(full.size(), 5u);
    ASSERT_GE(half.size(), 5u);
    EXPECT_EQ(Lines(full.begin() + 1, full.begin() + 5), crlf({"\tnop", "\tnop", "\tnop", "\tmovlw D'71'"}));
    EXPECT_EQ(Lines(half.begin() + 1, half.begin() + 5), crlf({"\tnop", "\tnop", "\tnop", "\tmovlw D'36'"}));
}

// At the SX's default 50 MHz in turbo mode a bit (5208 cycles at 9600 baud)
// is one delay_us call of 50 cycles a microsecond and 13 around it, and
// nops: 103 microseconds and 30 nops fill the 5193 cycles of the wait.
TEST_F(Rs232Routines, SxDefaultClockChainsDelayUs) {
    use_sx();
    pragmas("");
    ASSERT_EQ(make_putchar(), 1);
    Lines got = body("_zek_putchar");
    ASSERT_GE(got.size(), 45u);
    EXPECT_EQ(got[4], "\tbcf ra, 2\r\n");
    EXPECT_EQ(Lines(got.begin() + 8, got.begin() + 13),
              crlf({"label_0000", "\tmovlw D'103'", "\tnop ;_remove_if_next_bank_", "\tmovwf param00_delay_us",
                    "\tcall _delay_us"}));
    EXPECT_EQ(Lines(got.begin() + 13, got.begin() + 43), Lines(30, "\tnop\r\n"));
    EXPECT_EQ(Lines(got.begin() + 43, got.begin() + 45),
              crlf({"\tnop ;_remove_if_next_bank_", "\tdecfsz _counter__zek_putchar, 1"}));
    EXPECT_EQ(function("_zek_rs232_delay"), nullptr);
}

// The SX routines judge a baud rate by the cycles of its bit, not by whole
// microseconds: 115200 baud, 8.68 us a bit, is 434 cycles at 50 MHz
// (0.01 % off); at 2 MHz its 17.4 cycles would be 17, 2.2 % short.
TEST_F(Rs232Routines, SxJudgesABaudRateByTheCyclesOfItsBit) {
    use_sx();
    pragmas("#pragma RS232_BAUD 115200\n");
    EXPECT_EQ(make_putchar(), 1);
    EXPECT_TRUE(reports().empty());
    fresh_case();
    use_sx();
    pragmas("#pragma RS232_BAUD 115200\n#pragma CLOCK_FREQ 2000000\n");
    EXPECT_EQ(make_putchar(), 0);
    EXPECT_EQ(reports(), Lines{"line    1: Can't reach RS232 baudrate 115200 with a clock of 2000000 Hz"});
}

// The return instruction of a 12-bit PIC carries no W: both routines leave
// their W in the cell _C5X_tmp before returning.
TEST_F(Rs232Routines, TwelveBitPicsReturnThroughTheResultCell) {
    use_chip("PIC16C54");
    pragmas("");
    ASSERT_EQ(make_putchar(), 1);
    ASSERT_EQ(make_getchar(), 1);
    for (const char* routine : {"_zek_putchar", "_zek_getchar"}) {
        const Lines got = body(routine);
        const std::string end = routine[5] == 'p' ? "\tcall __zek_rs232_delay\r\n" : "\tmovf _ret__zek_getchar, W\r\n";
        auto ret = std::find(got.begin(), got.end(), "\treturn\r\n");
        ASSERT_NE(ret, got.end()) << routine;
        ASSERT_GE(ret - got.begin(), 2) << routine;
        EXPECT_EQ(Lines(ret - 2, ret + 1), crlf({end.substr(0, end.size() - 2), "\tmovwf _C5X_tmp", "\treturn"}))
            << routine;
    }
}

// ---------------------------------------------------------------------------
// Settings

struct SettingCase {
    const char* pragma;  // one pragma line, or ""
    unsigned true_level, tx_pin, rx_pin, baud;
    Lines warnings;
};

TEST_F(Rs232Routines, SettingsDefaultsAndInvalidValues) {
    const std::vector<SettingCase> cases = {
        {"", 1, 2, 1, 9600, {}},
        {"#pragma TRUE_RS232 0", 0, 2, 1, 9600, {}},
        {"#pragma TRUE_RS232 yes", 1, 2, 1, 9600, {"Warning: Invalid #pragma TRUE_RS232 value, default one set"}},
        {"#pragma RS232_TXPIN 5", 1, 5, 1, 9600, {}},
        {"#pragma RS232_TXPIN 2a", 1, 2, 1, 9600, {"Warning: Invalid #pragma RS232_TXPIN value, default one set"}},
        // A bit number outside the 8-bit port names no pin.
        {"#pragma RS232_TXPIN 8", 1, 2, 1, 9600, {"Warning: Invalid #pragma RS232_TXPIN value, default one set"}},
        {"#pragma RS232_RXPIN 0", 1, 2, 0, 9600, {}},
        {"#pragma RS232_RXPIN b1", 1, 2, 1, 9600, {"Warning: Invalid #pragma RS232_RXPIN value, default one set"}},
        {"#pragma RS232_BAUD 19200", 1, 2, 1, 19200, {}},
        {"#pragma RS232_BAUD 96OO", 1, 2, 1, 9600, {"Warning: Invalid #pragma RS232_BAUD value, default one set"}},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.pragma);
        fresh_case();
        pragmas(std::string(c.pragma) + "\n");
        EXPECT_EQ(read_true_rs232(), c.true_level);
        EXPECT_EQ(read_rs232_tx_pin(), c.tx_pin);
        EXPECT_EQ(read_rs232_rx_pin(), c.rx_pin);
        EXPECT_EQ(read_rs232_baud(), c.baud);
        EXPECT_STREQ(read_rs232_tx_port(), "PORTA");
        EXPECT_STREQ(read_rs232_rx_port(), "PORTA");
        EXPECT_EQ(reports(), c.warnings);
    }
}

TEST_F(Rs232Routines, PortsAreUsedAsWrittenAndDefaultToPortAOfTheFamily) {
    struct Case {
        const char* chip;
        const char* text;
        const char* tx;
        const char* rx;
    };
    const Case cases[] = {
        {"PIC16F84", "#pragma RS232_TXPORT PORTB\n#pragma RS232_RXPORT PORTA\n", "PORTB", "PORTA"},
        // An 8-pin PIC's one port, GPIO, stands where the others have port A.
        {"PIC12C508", "#pragma RS232_TXPORT GPIO\n", "GPIO", "GPIO"},
        {"PIC12C509", "", "GPIO", "GPIO"},
        {"PIC12C671", "#pragma RS232_RXPORT GPIO\n", "GPIO", "GPIO"},
        {"PIC16F84", "", "PORTA", "PORTA"},
        {"SX28AC", "#pragma RS232_TXPORT rb\n#pragma RS232_RXPORT RC\n", "rb", "RC"},
        {"SX28AC", "", "ra", "ra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fresh_chip(c.chip);
        pragmas(c.text);
        EXPECT_STREQ(read_rs232_tx_port(), c.tx);
        EXPECT_STREQ(read_rs232_rx_port(), c.rx);
        EXPECT_EQ(reports(), Lines{});
    }
}

// A port pragma that names no port of the chip (misspelt, empty, another
// family's name) is an error at its own line, as a built-in naming a port the
// chip lacks is.
TEST_F(Rs232Routines, APortPragmaNamingNoPortOfTheChipIsRefusedAtItsLine) {
    struct Case {
        const char* chip;
        std::string text;
        std::string report;
    };
    const Case cases[] = {
        {"PIC16F84", "\n#pragma RS232_RXPORT PoORTB\n",
         "line    2: #pragma RS232_RXPORT 'PoORTB' names no port of the chip PIC16F84"},
        {"PIC16F84", "#pragma RS232_TXPORT\n", "line    1: #pragma RS232_TXPORT '' names no port of the chip PIC16F84"},
        {"PIC16F84", "#pragma RS232_TXPORT PORTC\n",
         "line    1: #pragma RS232_TXPORT 'PORTC' names no port of the chip PIC16F84"},
        {"PIC16F84", "#pragma RS232_TXPORT portb\n",
         "line    1: #pragma RS232_TXPORT 'portb' names no port of the chip PIC16F84"},
        {"PIC16F84", "#pragma RS232_TXPORT GPIO\n",
         "line    1: #pragma RS232_TXPORT 'GPIO' names no port of the chip PIC16F84"},
        {"PIC16F84", "#pragma RS232_RXPORT _my_port\n",
         "line    1: #pragma RS232_RXPORT '_my_port' names no port of the chip PIC16F84"},
        {"PIC12C508", "#pragma RS232_TXPORT PORTA\n",
         "line    1: #pragma RS232_TXPORT 'PORTA' names no port of the chip PIC12C508"},
        {"SX28AC", "#pragma RS232_RXPORT PORTB\n",
         "line    1: #pragma RS232_RXPORT 'PORTB' names no port of the chip SX28AC"},
        {"SX18AC", "#pragma RS232_RXPORT rc\n",
         "line    1: #pragma RS232_RXPORT 'rc' names no port of the chip SX18AC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fresh_chip(c.chip);
        report_state().had_errors = 0;
        pragmas(c.text);
        EXPECT_EQ(reports(), Lines{c.report});
        EXPECT_TRUE(report_state().had_errors);
    }
}

// An invalid baud rate is read once for the bit time and again for each loop
// routine, each time with its warning, and 9600 holds.
TEST_F(Rs232Routines, AnInvalidBaudRateWarnsAtEachReading) {
    pragmas("#pragma RS232_BAUD fast\n");
    ASSERT_EQ(make_putchar(), 1);
    EXPECT_EQ(body("_zek_rs232_delay"), crlf(kDefaultDelay));
    EXPECT_EQ(reports(), Lines(2, "Warning: Invalid #pragma RS232_BAUD value, default one set"));
}

// ---------------------------------------------------------------------------
// Refusals

TEST_F(Rs232Routines, BitTimeInWholeMicrosecondsOrRefused) {
    struct Case {
        std::uint32_t baud;
        std::int32_t bit_time;
    };
    const std::vector<Case> cases = {
        {9600, 104},
        {2400, 417},
        {2001, 500},
        {19200, 52},
        {76800, 13},
        {1000000, 1},
        // 2000 or less: too slow; above 2000000: too fast; 115200 is 8.68 us,
        // 9 is 3.7 % off.
        {2000, -1},
        {1200, -1},
        {0, -1},
        {2000001, -1},
        {115200, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(rs232_bit_time_us(c.baud), c.bit_time) << c.baud;
}

struct RefusalCase {
    const char* pragmas;
    bool receive;
    const char* error;
};

TEST_F(Rs232Routines, RefusedSettingsGiveTheirErrorAtLineZero) {
    const std::vector<RefusalCase> cases = {
        {"#pragma RS232_BAUD 1200\n", false, "line    1: Too slow RS232 baudrate"},
        {"#pragma RS232_BAUD 2000\n", true, "line    1: Too slow RS232 baudrate"},
        {"#pragma RS232_BAUD\n", false, "line    1: Too slow RS232 baudrate"},
        {"#pragma RS232_BAUD 3000000\n", false, "line    1: Too fast RS232 baudrate"},
        // 8.68 us a bit: 9 cycles at 4 MHz, fewer than the bit loop's own 11.
        {"#pragma RS232_BAUD 115200\n", false,
         "line    1: Can't reach RS232 baudrate 115200 with a clock of 4000000 Hz"},
        {"#pragma RS232_BAUD 115200\n", true,
         "line    1: Can't reach RS232 baudrate 115200 with a clock of 4000000 Hz"},
        // 10 us a bit passes, but 10 cycles are fewer than the bit loop's own 11.
        {"#pragma RS232_BAUD 100000\n", false,
         "line    1: Can't reach RS232 baudrate 100000 with a clock of 4000000 Hz"},
        {"#pragma RS232_BAUD 100000\n", true,
         "line    1: Can't reach RS232 baudrate 100000 with a clock of 4000000 Hz"},
        // 3 clocks a microsecond are no whole instruction.
        {"#pragma CLOCK_FREQ 3686400\n", false, "line    1: Can't generate rs232 code with current parameters"},
        {"#pragma CLOCK_FREQ 999999\n", true, "line    1: Can't generate rs232 code with current parameters"},
        {"#pragma CLOCK_FREQ 4000000Hz\n", false, "line    1: Invalid clock value"},
        {"#pragma CLOCK_FREQ 20000000\n#pragma RS232_BAUD 1000000\n", true,
         "line    1: Too fast RS232 baudrate for 'getchar' function"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.pragmas);
        fresh_case();
        pragmas(c.pragmas);
        EXPECT_EQ(c.receive ? make_getchar() : make_putchar(), 0);
        // A clock that is no number is refused at its pragma's line first.
        Lines expected{c.error};
        if (std::string(c.error).find("Invalid clock value") != std::string::npos)
            expected.insert(expected.begin(),
                            "line    1: Invalid #pragma CLOCK_FREQ value '4000000Hz': the clock is a "
                            "whole number of Hz, in decimal (#pragma CLOCK_FREQ 20000000)");
        EXPECT_EQ(reports(), expected);
        // A loop routine that could not be made is not left behind.
        if (std::string(c.error).find("current parameters") != std::string::npos) {
            EXPECT_EQ(function("_zek_rs232_delay"), nullptr);
        }
    }
}

}  // namespace
