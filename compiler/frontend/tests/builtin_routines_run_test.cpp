// The generated routines run in gpsim: the instruction cycles that calls of
// delay_us, delay_ms and delay_s take against the time asked, on two chips at
// two clocks, and char_to_bcd and bcd_to_char over every value of two digits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/pic_harness.h"

namespace {

const char* const kStop = " asm: {\nend_of_test\n}\n asm goto end_of_test\n";

// One delay call of the measured program.
struct DelayCall {
    const char* routine;  // delay_us, delay_ms or delay_s
    unsigned n;
};

// What the routines promise at one clock, in instruction cycles (four clocks
// each).
//  - delay_us is the short form: one pass of its loop covers `pass_units`
//    microseconds, the argument counts whole passes, and the routine's own
//    overhead is taken off in whole passes. So a call of n (from the minimum
//    that the compile warns about up to 255) lasts n microseconds less the
//    part of n below a whole pass, give or take half a pass.
//  - delay_ms is the loop form: every millisecond takes one cycle more than
//    a millisecond (the padding of the inner loop leaves one over), and the
//    call's load, store, call and return add 6 cycles once.
//  - delay_s(n) is four calls of delay_ms(250) per second: n * 1000 such
//    milliseconds, the four calls' 6 cycles, 3 for its own loop per second,
//    and 5 for its own call (load, store, call, and the 2 of the last
//    decrement's skip against the 3 of a jump back, and the return).
// On a chip of more than one code page the routines count the page
// instructions around each of their calls too, so the same bounds hold
// there; delay_us takes the cycles of those instructions off in one more
// whole pass, which raises its smallest argument by one pass. delay_s is a
// plain routine, not counted to the cycle: there the page selection after
// its own call adds 2 cycles that it does not count.
struct ClockCase {
    const char* chip;
    std::uint32_t clock;
    unsigned us_cycles;     // cycles per microsecond
    unsigned pass_units;    // microseconds per pass of delay_us's loop
    unsigned us_minimum;    // the smallest argument delay_us takes
    unsigned s_call_extra;  // cycles that a call of delay_s adds on this chip
};

std::string program(const ClockCase& c, const std::vector<DelayCall>& calls) {
    std::string text = "#pragma CLOCK_FREQ " + std::to_string(c.clock) + "\nvoid main()\n{\n";
    for (std::size_t i = 0; i < calls.size(); ++i) {
        text += " asm: mark" + std::to_string(i) + "\n";
        text += " " + std::string(calls[i].routine) + "(" + std::to_string(calls[i].n) + ");\n";
    }
    // The last mark needs an instruction of its own before the stop label.
    text += " asm: mark" + std::to_string(calls.size()) + "\n asm nop\n";
    return text + kStop + "}\n";
}

class DelayTiming : public ::testing::TestWithParam<ClockCase> {};

TEST_P(DelayTiming, CallsTakeTheTimeAskedWithinTheRoutinesBounds) {
    ZEK_REQUIRE_GPUTILS();
    const ClockCase& c = GetParam();
    const unsigned m = c.us_minimum;
    const std::vector<DelayCall> calls = {
        {"delay_us", m},   {"delay_us", m + 1}, {"delay_us", m + 2}, {"delay_us", m + 3}, {"delay_us", 100},
        {"delay_us", 254}, {"delay_us", 255},   {"delay_ms", 1},     {"delay_ms", 2},     {"delay_ms", 10},
        {"delay_ms", 100}, {"delay_ms", 255},   {"delay_s", 1},
    };
    zek_test::RunOptions options;
    for (std::size_t i = 0; i <= calls.size(); ++i) options.cycle_marks.push_back("mark" + std::to_string(i));
    options.max_cycles = 20000000;
    const zek_test::RunResult r = zek_test::compile_and_run(c.chip, program(c, calls), {}, {}, options);
    ASSERT_TRUE(r.ok()) << r.error << "\n" << r.compiler_messages;
    ASSERT_EQ(r.sim.marks.size(), calls.size() + 1);
    // No call goes below the smallest argument: no warning names it.
    EXPECT_EQ(r.compiler_messages.find("Parameter value"), std::string::npos) << r.compiler_messages;

    const std::int64_t per_us = c.us_cycles;
    const std::int64_t per_ms = 1000 * per_us;
    const std::int64_t pass = c.pass_units * per_us;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const DelayCall& call = calls[i];
        const std::int64_t n = call.n;
        const std::string routine = call.routine;
        const std::int64_t took = static_cast<std::int64_t>(r.sim.marks[i + 1].cycles - r.sim.marks[i].cycles);
        const std::string what = routine + "(" + std::to_string(n) + ") at " + std::to_string(c.clock) + " Hz on " +
                                 c.chip + " took " + std::to_string(took) + " cycles";
        if (routine == "delay_us") {
            const std::int64_t error = took - n * per_us;
            EXPECT_LE(2 * error, pass) << what;
            EXPECT_GE(2 * (error + (n % c.pass_units) * per_us), -pass) << what;
        } else if (routine == "delay_ms") {
            const std::int64_t error = took - n * per_ms;
            EXPECT_GE(error, 0) << what;
            EXPECT_LE(error, n + 6) << what;
        } else {
            const std::int64_t error = took - n * 1000 * per_ms;
            EXPECT_GE(error, 0) << what;
            EXPECT_LE(error, n * (1000 + 4 * 6 + 3) + 5 + c.s_call_extra) << what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, DelayTiming,
    ::testing::Values(ClockCase{"PIC16F84", 4000000, 1, 4, 16, 0}, ClockCase{"PIC16F84", 20000000, 5, 1, 3, 0},
                      ClockCase{"PIC16F877", 4000000, 1, 4, 20, 2}, ClockCase{"PIC16F877", 20000000, 5, 1, 4, 2}),
    [](const auto& param_info) {
        return std::string(param_info.param.chip) + "_" + std::to_string(param_info.param.clock / 1000000) + "MHz";
    });

// Every value of two digits to packed BCD and back, against a table made
// here: the mismatches are counted, the first of each kept.
std::string bcd_program() {
    std::string table;
    for (unsigned v = 0; v < 100; ++v) table += (v ? ", " : "") + std::to_string((v / 10) * 16 + v % 10);
    return "const char expected[] = {" + table +
           "};\n"
           "char i;\nchar b;\nchar back;\nchar bad_bcd;\nchar bad_back;\nchar first_bcd;\nchar first_back;\n"
           "char last;\n"
           "void main()\n{\n"
           " first_bcd = 255;\n first_back = 255;\n"
           " for (i = 0; i < 100; i++)\n {\n"
           "  b = char_to_bcd(i);\n"
           "  if (b != expected[i])\n  {\n   if (bad_bcd == 0) first_bcd = i;\n   bad_bcd = bad_bcd + 1;\n  }\n"
           "  back = bcd_to_char(b);\n"
           "  if (back != i)\n  {\n   if (bad_back == 0) first_back = i;\n   bad_back = bad_back + 1;\n  }\n"
           "  last = i;\n"
           " }\n" +
           kStop + "}\n";
}

TEST(BcdRun, EveryTwoDigitValueToBcdAndBack) {
    ZEK_REQUIRE_GPUTILS();
    for (const char* chip : {"PIC16F84", "PIC16F877"}) {
        const zek_test::RunResult r = zek_test::compile_and_run(
            chip, bcd_program(), {}, {"_bad_bcd", "_bad_back", "_first_bcd", "_first_back", "_last"});
        ASSERT_TRUE(r.ok()) << chip << ": " << r.error << "\n" << r.compiler_messages;
        EXPECT_EQ(r["_last"], 99u) << chip;
        EXPECT_EQ(r["_bad_bcd"], 0u) << chip << ", first at " << r["_first_bcd"];
        EXPECT_EQ(r["_bad_back"], 0u) << chip << ", first at " << r["_first_back"];
    }
}

}  // namespace
