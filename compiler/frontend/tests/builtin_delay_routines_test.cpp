// The delay routines delay_us, delay_ms and delay_s: the bodies made from the
// clock, line for line, the choice of the inner loop, the clock lookup and
// what a clock that cannot be used gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/frontend/builtins/delay.h"
#include "compiler/frontend/symbols/variable.h"
#include "routine_test_support.h"

namespace {

using zek_test::RoutineFixture;

class DelayRoutines : public RoutineFixture {
protected:
    // The routine made as on its first call (line 4 for the reports).
    std::vector<std::string> make(const char* name) {
        EXPECT_EQ(create_delay_routine(name, 4), 1) << name;
        return body(name);
    }
    // The bit width of the routine's parameter variable; 0 when there is none.
    int parameter_width(const char* name) {
        CVariable* v = compiler().find_symbol((std::string("param00_") + name).c_str(), 0);
        if (!v) return 0;
        EXPECT_STREQ(v->table_name(), (std::string("param00_") + name).c_str());
        return v->bit_width();
    }
    // The routine's smallest argument, which the calls below it are warned
    // about at their lines; its making warns of nothing.
    unsigned minimum(const char* name) {
        EXPECT_TRUE(reports().empty());
        const auto* f = dynamic_cast<const CDelayFunction*>(function(name));
        return f ? f->minimum_argument() : 0;
    }
    static std::vector<std::string> nops(int n) {
        return std::vector<std::string>(static_cast<std::size_t>(n), "\tnop");
    }
    static std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return with_ends(all);
    }
};

// One cycle per microsecond: the short form with two shifts, a mask of 63,
// 3 passes of overhead subtracted and one nop in the loop.
TEST_F(DelayRoutines, DelayUsAtTheDefaultFourMegahertzIsTheShortForm) {
    start("PIC16F84", nullptr);
    EXPECT_EQ(make("delay_us"),
              join({{"_delay_us", "\trrf param00_delay_us, 1", "\trrf param00_delay_us, 1", "\tmovlw D'63'",
                     "\tandwf param00_delay_us, 1", "\tmovlw D'3'", "\tsubwf param00_delay_us, 1", "label_0000",
                     "\tnop", "\tdecfsz param00_delay_us, 1", "\tgoto label_0000", "\tnop", "\treturn"}}));
    EXPECT_EQ(minimum("delay_us"), 16u);
    EXPECT_EQ(parameter_width("delay_us"), 8);
    ASSERT_NE(function("delay_us"), nullptr);
    EXPECT_NE(function("delay_us")->is_timing_critical(), 0u);
}

// 1000 cycles per millisecond: T = 995, four nops counted 142 times, two
// nops of padding.
TEST_F(DelayRoutines, DelayMsAtFourMegahertzIsTheLoopForm) {
    start("PIC16F84", nullptr, {{"CLOCK_FREQ", "4000000"}});
    EXPECT_EQ(make("delay_ms"), join({{"_delay_ms", "label_0000", "\tmovlw D'142'", "\tmovwf param00_delay_ms+1"},
                                      nops(2),
                                      {"label_0001"},
                                      nops(4),
                                      {"\tdecfsz param00_delay_ms+1, 1", "\tgoto label_0001", "\tnop",
                                       "\tdecfsz param00_delay_ms, 1", "\tgoto label_0000", "\tnop", "\treturn"}}));
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(parameter_width("delay_ms"), 16);
    EXPECT_NE(function("delay_ms")->is_timing_critical(), 0u);
}

// Five cycles per microsecond: no shift, two passes of overhead, two nops.
TEST_F(DelayRoutines, AtTwentyMegahertzDelayUsHasFiveCyclesPerMicrosecond) {
    start("PIC16F84", nullptr, {{"CLOCK_FREQ", "20000000"}});
    EXPECT_EQ(make("delay_us"), join({{"_delay_us", "\tmovlw D'2'", "\tsubwf param00_delay_us, 1", "label_0000"},
                                      nops(2),
                                      {"\tdecfsz param00_delay_us, 1", "\tgoto label_0000", "\tnop", "\treturn"}}));
    // 2 - 2 passes would leave a count of 0, which runs 256 passes: 3 is the
    // smallest argument.
    EXPECT_EQ(minimum("delay_us"), 3u);
    auto* us = dynamic_cast<CDelayFunction*>(function("delay_us"));
    ASSERT_NE(us, nullptr);
    EXPECT_EQ(us->cycles_per_unit(), 5.0);

    // 5000 cycles per millisecond: T = 4995 = 27 * 185 exactly, n = 24.
    EXPECT_EQ(make("delay_ms"), join({{"_delay_ms", "label_0001", "\tmovlw D'185'", "\tmovwf param00_delay_ms+1"},
                                      nops(1),
                                      {"label_0002"},
                                      nops(24),
                                      {"\tdecfsz param00_delay_ms+1, 1", "\tgoto label_0002", "\tnop",
                                       "\tdecfsz param00_delay_ms, 1", "\tgoto label_0001", "\tnop", "\treturn"}}));
}

// On a chip of several code pages each call runs 4 cycles of page selection
// around it, which the bodies take off so that a call lasts as long as on a
// chip of one page. delay_us (5 cycles a pass at 20 MHz): one pass more taken
// off, one nop giving back the cycle it takes too many. delay_ms: the first
// millisecond is entered with one inner pass (27 cycles) fewer and 22 nops
// and jumps into the inner loop: 2 + 22 + 2 + 184 * 27 + 3 = 5001 - 4.
TEST_F(DelayRoutines, OnAPagedChipTheBodiesCountThePageSelectionAroundTheCall) {
    start("PIC16F877", nullptr, {{"CLOCK_FREQ", "20000000"}});
    EXPECT_EQ(make("delay_us"), join({{"_delay_us", "\tmovlw D'3'", "\tsubwf param00_delay_us, 1"},
                                      nops(1),
                                      {"label_0000"},
                                      nops(2),
                                      {"\tdecfsz param00_delay_us, 1", "\tgoto label_0000", "\tnop", "\treturn"}}));
    EXPECT_EQ(minimum("delay_us"), 4u);
    EXPECT_EQ(make("delay_ms"),
              join({{"_delay_ms", "\tmovlw D'184'", "\tmovwf param00_delay_ms+1"},
                    nops(22),
                    {"\tgoto label_0002", "label_0001", "\tmovlw D'185'", "\tmovwf param00_delay_ms+1"},
                    nops(1),
                    {"label_0002"},
                    nops(24),
                    {"\tdecfsz param00_delay_ms+1, 1", "\tgoto label_0002", "\tnop", "\tdecfsz param00_delay_ms, 1",
                     "\tgoto label_0001", "\tnop", "\treturn"}}));
}

// SX at 50 MHz in turbo mode: no loop of at most 32 nops fills 50000 cycles,
// so delay_ms calls delay_us(250) four times per millisecond, and delay_us
// is made first: T = 44 = 11 passes of 4 cycles, no nop.
TEST_F(DelayRoutines, SxDelayMsAtFiftyMegahertzIsBuiltOnDelayUs) {
    start("SX28AC", new zek_test::SXSyntaxTarget);
    EXPECT_EQ(make("delay_ms"),
              join({{"_delay_ms", "label_0002"},
                    {"\tmov w, #250", "\tbank param00_delay_us", "\tmov param00_delay_us, w", "\tcall _delay_us"},
                    {"\tmov w, #250", "\tbank param00_delay_us", "\tmov param00_delay_us, w", "\tcall _delay_us"},
                    {"\tmov w, #250", "\tbank param00_delay_us", "\tmov param00_delay_us, w", "\tcall _delay_us"},
                    {"\tmov w, #250", "\tbank param00_delay_us", "\tmov param00_delay_us, w", "\tcall _delay_us"},
                    {"\tbank param00_delay_ms", "\tdecsz param00_delay_ms", "\tjmp label_0002", "\tret"}}));
    EXPECT_EQ(body("delay_us"),
              join({{"_delay_us", "\tnop ;_remove_if_next_bank_", "\tbank param00_delay_us", "label_0000",
                     "\tmov w, #11", "\tmov param00_delay_us+1, w", "\tnop", "label_0001", "\tdecsz param00_delay_us+1",
                     "\tjmp label_0001", "\tnop", "\tdecsz param00_delay_us", "\tjmp label_0000", "\tnop", "\tret"}}));
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(parameter_width("delay_ms"), 8);
    EXPECT_EQ(parameter_width("delay_us"), 16);
    // delay_ms rests on delay_us's timing and may take page selections.
    EXPECT_EQ(function("delay_ms")->is_timing_critical(), 0u);
    EXPECT_NE(function("delay_us")->is_timing_critical(), 0u);
}

// SX without turbo at 4 MHz: one cycle per microsecond, the SX short form
// with the target's bank line counted in the overhead. The marker nop in
// front of it stays where the final pass drops the bank line (a parameter
// in general RAM), so that the count holds either way.
TEST_F(DelayRoutines, SxShortFormWithoutTurbo) {
    start("SX28AC", new zek_test::SXSyntaxTarget, {{"CLOCK_FREQ", "4000000"}, {"TURBO_MODE", "0"}});
    EXPECT_EQ(make("delay_us"),
              join({{"_delay_us", "\tnop ;_remove_if_next_bank_", "\tbank param00_delay_us", "\trr param00_delay_us",
                     "\trr param00_delay_us", "\tmov w, #63", "\tand param00_delay_us, w", "\tmov w, #4",
                     "\tsub param00_delay_us, w", "label_0000", "\tnop", "\tdecsz param00_delay_us", "\tjmp label_0000",
                     "\tnop", "\tret"}}));
    EXPECT_EQ(minimum("delay_us"), 20u);
}

TEST_F(DelayRoutines, TheClassesCarryTheirFamilysConstants) {
    start("PIC16F84", nullptr);
    struct Case {
        CDelayFunction* f;
        double cycles;
        int a, b, c;
    } cases[] = {
        {new CPICDelayFunction("delay_us", 4), 1.0, 6, 5, 3},
        {new CPICDelayFunction("delay_ms", 20000), 5000.0, 6, 5, 3},
        {new CPICDelayFunction("delay_us", 10), 2.5, 6, 5, 3},
        {new CSXDelayFunction("delay_us", 50, true), 50.0, 11, 6, 4},
        {new CSXDelayFunction("delay_us", 50, false), 12.5, 8, 5, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.f->cycles_per_unit(), c.cycles);
        EXPECT_EQ(c.f->call_overhead(), c.a);
        EXPECT_EQ(c.f->loop_overhead(), c.b);
        EXPECT_EQ(c.f->inner_loop_cost(), c.c);
        EXPECT_NE(c.f->is_timing_critical(), 0u);
        EXPECT_EQ(c.f->result_type(), TYPE_VOID);
        ASSERT_EQ(c.f->param_count(), 1);
        EXPECT_EQ(c.f->param(0)->type, TYPE_CHAR);
        delete c.f;
    }
}

TEST(DelayLoopChoice, FindsTheNearestLoopOfAtMost32NopsAndCountsBelow256) {
    struct Case {
        double T, c;
        int found, n, k;
    } cases[] = {
        {995, 3, 1, 4, 142},    // error 1; no exact pair from n = 3 on
        {4995, 3, 1, 24, 185},  // exact at n = 24, after n = 19 with error 1
        {44, 4, 1, 0, 11},      // exact at once
        {5, 3, 1, 2, 1},        // 5 = 1 * (2 + 3)
        {7, 3, 1, 4, 1},        // error 1 at n = 0 (2 passes of 3), then exact at n = 4
        {49994, 4, 0, 0, 0},    // would start at n = 195
        // A count of 0 would run 256 passes: such a loop is never chosen.
        {2, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int n = -1, k = -1;
        EXPECT_EQ(choose_delay_loop(c.T, c.c, &n, &k), c.found) << c.T;
        if (c.found) {
            EXPECT_EQ(n, c.n) << c.T;
            EXPECT_EQ(k, c.k) << c.T;
        }
    }
}

TEST(DelayClock, ParseDecimalReadsDigitsToTheEnd) {
    struct Case {
        const char* text;
        int result;
        std::uint32_t value;
    } cases[] = {
        {"", 1, 0},
        {"0", 1, 0},
        {"20000000", 1, 20000000},
        {"4294967295", 1, 4294967295u},
        {"4000000x", 0, 4000000},
        {"x", 0, 0},
        {"4294967296", 0, 429496729},
        {"123456789012345678901234567890", 0, 1234567890},
    };
    for (const Case& c : cases) {
        std::uint32_t v = 7;
        EXPECT_EQ(parse_decimal(c.text, &v), c.result) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST_F(DelayRoutines, TheClockComesFromThePragmaOrTheFamilysDefault) {
    struct Case {
        const char* chip;
        bool sx;
        const char* pragma;  // null: none
        int result;
        std::uint32_t freq;
    } cases[] = {
        {"PIC16F84", false, nullptr, 1, 4000000},
        {"SX28AC", true, nullptr, 1, 50000000},
        {"PIC16F877", false, "20000000", 1, 20000000},
        {"PIC16F84", false, "4294967295", 1, 4294967295u},
        {"PIC16F84", false, "4000000x", 0, 0},
        {"PIC16F84", false, "0", 0, 0},
        {"PIC16F84", false, "", 0, 0},
        {"PIC16F84", false, "4294967296", 0, 0},
    };
    for (const Case& c : cases) {
        CTarget* target = c.sx ? new zek_test::SXSyntaxTarget : nullptr;
        if (c.pragma) {
            start(c.chip, target, {{"CLOCK_FREQ", c.pragma}});
        } else {
            start(c.chip, target);
        }
        std::uint32_t freq = 0;
        EXPECT_EQ(get_clock_freq(&freq), c.result) << (c.pragma ? c.pragma : "no pragma");
        if (c.result) {
            EXPECT_EQ(freq, c.freq);
        }
    }
}

// A clock that no routine can be made for: the error at the call's line; a
// routine that was added before its body failed stays in the list.
TEST_F(DelayRoutines, UnusableClocksAreReported) {
    struct Case {
        const char* clock;
        const char* routine;
        const char* report;
        bool stays;
    } cases[] = {
        {"4000000x", "delay_us", "line    5: Invalid clock value", false},
        {"0", "delay_ms", "line    5: Invalid clock value", false},
        {"4294967296", "delay_ms", "line    5: Invalid clock value", false},
        {"500000", "delay_us", "line    5: Can't generate function 'delay_us' with current hw parameters", false},
        {"999", "delay_ms", "line    5: Can't generate function 'delay_ms' with current hw parameters", false},
        // A quarter cycle per microsecond: no shift up to 3 makes a pass.
        {"1000000", "delay_us", "line    5: Can't generate function 'delay_us' with current hw parameters", true},
    };
    for (const Case& c : cases) {
        start("PIC16F84", nullptr, {{"CLOCK_FREQ", c.clock}});
        EXPECT_EQ(create_delay_routine(c.routine, 4), 0) << c.clock;
        EXPECT_EQ(reports(), std::vector<std::string>{c.report}) << c.clock;
        EXPECT_EQ(function(c.routine) != nullptr, c.stays) << c.clock;
        std::remove("test.err");
    }
}

// Bodies that the constants rule out: a minimum argument above 255, a unit
// too long for any loop when the routine is not delay_ms.
TEST_F(DelayRoutines, GenerateDelayBodyRefusesWhatNoBodyCanDo) {
    start("PIC16F84", nullptr);
    CDelayFunction overhead("delay_us", 1.0, 2000, 5, 3);
    EXPECT_EQ(generate_delay_body(&overhead), 0);
    CPICDelayFunction long_unit("delay_us", 400000);
    EXPECT_EQ(generate_delay_body(&long_unit), 0);
    CPICDelayFunction fine("delay_us", 8);
    EXPECT_EQ(generate_delay_body(&fine), 1);
}

}  // namespace
