// delay_us and delay_ms on chips with several code pages and RAM banks, run
// in gpsim: every call takes exactly the instruction cycles that the same
// call takes on a chip of one page, although the calls stand in code on
// pages 1 to 3 and the program's globals fill the shared RAM and the first
// RAM bank (so that the routines' parameters would otherwise go to bank 1).
// The page and bank instructions that the final pass adds around and inside
// the routines are what would make the difference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/pic_harness.h"

namespace {

const char* const kStop = " asm: {\nend_of_test\n}\n asm goto end_of_test\n";

struct DelayCall {
    const char* routine;
    unsigned n;
};

// The calls, from the smallest argument that delay_us takes on a paged chip
// at the clock (one pass more than on a chip of one page) to the largest.
std::vector<DelayCall> delay_calls(unsigned us_minimum) {
    return {{"delay_us", us_minimum},
            {"delay_us", us_minimum + 1},
            {"delay_us", us_minimum + 2},
            {"delay_us", us_minimum + 3},
            {"delay_us", 100},
            {"delay_us", 255},
            {"delay_ms", 1},
            {"delay_ms", 2},
            {"delay_ms", 255}};
}

// One call between the marks before_<i> and after_<i>.
std::string marked_call(std::size_t i, const DelayCall& call) {
    return " asm: before_" + std::to_string(i) + "\n " + call.routine + "(" + std::to_string(call.n) +
           ");\n asm: after_" + std::to_string(i) + "\n asm nop\n";
}

// All calls in main: the program for the chip of one page.
std::string one_page_program(std::uint32_t clock, const std::vector<DelayCall>& calls) {
    std::string text = "#pragma CLOCK_FREQ " + std::to_string(clock) + "\nvoid main()\n{\n";
    for (std::size_t i = 0; i < calls.size(); ++i) text += marked_call(i, calls[i]);
    return text + kStop + "}\n";
}

// An initialised table, placed before the other variables, fills bank 0 and
// the shared RAM but two cells (which the saves of W and STATUS keep), so
// that the routines' parameters would go to bank 1; a hundred globals fill
// bank 1 further. The calls go, one after the other, to functions on the
// pages 1 to `pages` - 1: each function begins with enough nops to start
// its calls in the next page.
std::string paged_program(std::uint32_t clock, const std::vector<DelayCall>& calls, int pages) {
    std::string text = "#pragma CLOCK_FREQ " + std::to_string(clock) + "\nchar table[94] = {1";
    for (int i = 1; i < 94; ++i) text += ", 1";
    text += "};\n";
    for (int i = 0; i < 100; ++i) text += "char filler" + std::to_string(i) + ";\n";
    std::vector<std::string> bodies(static_cast<std::size_t>(pages - 1));
    for (std::size_t i = 0; i < calls.size(); ++i) bodies[i % bodies.size()] += marked_call(i, calls[i]);
    for (std::size_t p = 0; p < bodies.size(); ++p) {
        text += "void on_page" + std::to_string(p + 1) + "(void)\n{\n filler0 = 1;\n filler99 = 1;\n asm {\n";
        for (int i = 0; i < 2100; ++i) text += "nop\n";
        text += " }\n" + bodies[p] + "}\n";
    }
    text += "void main()\n{\n";
    for (std::size_t p = 0; p < bodies.size(); ++p) text += " on_page" + std::to_string(p + 1) + "();\n";
    return text + kStop + "}\n";
}

// The cycles of every call, by its marks.
std::vector<std::uint64_t> call_cycles(const char* chip, const std::string& program, std::size_t calls,
                                       std::string* messages) {
    zek_test::RunOptions options;
    for (std::size_t i = 0; i < calls; ++i) {
        options.cycle_marks.push_back("before_" + std::to_string(i));
        options.cycle_marks.push_back("after_" + std::to_string(i));
    }
    options.max_cycles = 20000000;
    const zek_test::RunResult r = zek_test::compile_and_run(chip, program, {}, {}, options);
    EXPECT_TRUE(r.ok()) << chip << ": " << r.error << "\n" << r.compiler_messages;
    *messages = r.compiler_messages;
    std::vector<std::uint64_t> cycles;
    if (!r.ok()) return cycles;
    for (std::size_t i = 0; i < calls; ++i)
        cycles.push_back(r.sim.cycles_at("after_" + std::to_string(i)) -
                         r.sim.cycles_at("before_" + std::to_string(i)));
    return cycles;
}

struct PagedCase {
    const char* chip;
    int pages;
    std::uint32_t clock;
    unsigned us_minimum;  // delay_us's smallest argument on the paged chip
};

class PagedDelay : public ::testing::TestWithParam<PagedCase> {};

TEST_P(PagedDelay, CallsFromEveryPageTakeTheCyclesOfAOnePageChip) {
    ZEK_REQUIRE_GPUTILS();
    const PagedCase& c = GetParam();
    const std::vector<DelayCall> calls = delay_calls(c.us_minimum);
    std::string one_page_messages;
    std::string paged_messages;
    const std::vector<std::uint64_t> expected =
        call_cycles("PIC16F84", one_page_program(c.clock, calls), calls.size(), &one_page_messages);
    const std::vector<std::uint64_t> got =
        call_cycles(c.chip, paged_program(c.clock, calls, c.pages), calls.size(), &paged_messages);
    ASSERT_EQ(expected.size(), calls.size());
    ASSERT_EQ(got.size(), calls.size());
    // Page instructions inside a timing-critical routine are warned about;
    // no call goes below the smallest argument, so that is not.
    EXPECT_EQ(paged_messages.find("Timing in"), std::string::npos) << paged_messages;
    EXPECT_EQ(paged_messages.find("Parameter value"), std::string::npos) << paged_messages;
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << calls[i].routine << "(" << calls[i].n << ") at " << c.clock << " Hz on "
                                       << c.chip << ", called from page " << i % (c.pages - 1) + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Chips, PagedDelay,
    ::testing::Values(PagedCase{"PIC16F877", 4, 4000000, 20}, PagedCase{"PIC16F877", 4, 20000000, 4},
                      PagedCase{"PIC16F876", 4, 4000000, 20}, PagedCase{"PIC16F876", 4, 20000000, 4}),
    [](const auto& param_info) {
        return std::string(param_info.param.chip) + "_" + std::to_string(param_info.param.clock / 1000000) + "MHz";
    });

// ---------------------------------------------------------------------------
// Arguments below the smallest one

struct SmallCase {
    const char* chip;
    std::uint32_t clock;
    unsigned us_minimum;  // delay_us's smallest argument at the clock on the chip
};

class SmallDelay : public ::testing::TestWithParam<SmallCase> {};

// A number below delay_us's smallest argument (0 too) would wrap into a
// delay of about 256 passes of its loop; it takes the shortest delay, the
// one of the smallest argument, and is warned about at its own line. The
// first call of the program makes the routine; a later one calls it.
TEST_P(SmallDelay, ANumberBelowTheSmallestArgumentTakesTheShortestDelayAndIsWarnedAbout) {
    ZEK_REQUIRE_GPUTILS();
    const SmallCase& c = GetParam();
    const unsigned m = c.us_minimum;
    const std::vector<DelayCall> calls = {{"delay_us", m - 1}, {"delay_us", m}, {"delay_us", m + 1},
                                          {"delay_us", 1},     {"delay_us", 0}, {"delay_us", m + 4},
                                          {"delay_ms", 0},     {"delay_ms", 1}};
    const std::string program = one_page_program(c.clock, calls);
    std::string messages;
    const std::vector<std::uint64_t> took = call_cycles(c.chip, program, calls.size(), &messages);
    ASSERT_EQ(took.size(), calls.size());

    const std::string what = std::string(c.chip) + " at " + std::to_string(c.clock) + " Hz";
    for (std::size_t i : {0u, 3u, 4u}) EXPECT_EQ(took[i], took[1]) << what << ": delay_us(" << calls[i].n << ")";
    EXPECT_EQ(took[6], took[7]) << what << ": delay_ms(0)";
    // The smallest argument and those above it take the time asked, within
    // a pass of the loop (four microseconds at 4 MHz, one at 20 MHz).
    const double per_us = c.clock / 4000000.0;
    const double pass = c.clock < 16000000 ? 4 * per_us : per_us;
    for (std::size_t i : {1u, 2u, 5u})
        EXPECT_LE(std::abs(static_cast<double>(took[i]) - calls[i].n * per_us), pass)
            << what << ": delay_us(" << calls[i].n << ") took " << took[i];

    // The warnings name the lines of the calls below the minimum, and only those.
    std::vector<std::string> warnings;
    int line = 1;
    for (std::size_t at = 0, i = 0; i < calls.size(); ++i) {
        const std::string call = std::string(calls[i].routine) + "(" + std::to_string(calls[i].n) + ");";
        const std::size_t found = program.find(call, at);
        for (std::size_t k = at; k < found; ++k) line += program[k] == '\n';
        at = found;
        const unsigned minimum = std::string(calls[i].routine) == "delay_us" ? m : 1;
        if (calls[i].n < minimum)
            warnings.push_back("Warning in line " + std::to_string(line) + ": Parameter value of " + calls[i].routine +
                               " must be between " + std::to_string(minimum) + " and 255");
    }
    std::vector<std::string> got;
    for (std::size_t at = messages.find("Warning"); at != std::string::npos; at = messages.find("Warning", at + 1))
        got.push_back(messages.substr(at, messages.find('\n', at) - at));
    EXPECT_EQ(got, warnings) << messages;
}

INSTANTIATE_TEST_SUITE_P(Chips, SmallDelay,
                         ::testing::Values(SmallCase{"PIC16F877", 4000000, 20}, SmallCase{"PIC16F877", 20000000, 4},
                                           SmallCase{"PIC16F84", 4000000, 16}, SmallCase{"PIC16F84", 20000000, 3}),
                         [](const auto& param_info) {
                             return std::string(param_info.param.chip) + "_" +
                                    std::to_string(param_info.param.clock / 1000000) + "MHz";
                         });

}  // namespace
