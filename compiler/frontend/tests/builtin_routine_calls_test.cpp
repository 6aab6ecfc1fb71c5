// Calls of delay_s, delay_ms, delay_us, char_to_bcd and bcd_to_char in C
// programs: the routine made on the first call only, delay_s bringing
// delay_ms, and the reports of clocks that cannot be used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routine_test_support.h"

namespace {

using zek_test::RoutineFixture;

class RoutineCalls : public RoutineFixture {
protected:
    void SetUp() override {
        RoutineFixture::SetUp();
        m_options.m_opt_level = 2;
    }
    // The names of the program's functions, in the order they were made.
    std::vector<std::string> function_names() {
        std::vector<std::string> names;
        for (CListNode* n = next_node(compiler().function_list()); n; n = next_node(n))
            names.push_back(CFunctionList::function_at(n)->plain_name());
        return names;
    }
};

TEST_F(RoutineCalls, DelaySMakesDelaySAndDelayMsOnceAndLaterCallsOnlyCall) {
    compile("void main()\n{\n delay_s(2);\n delay_ms(5);\n delay_s(3);\n}\n");
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(function_names(), (std::vector<std::string>{"main", "delay_s", "delay_ms"}));
    EXPECT_EQ(body("main"), with_ends({"_main", "\tmovlw D'2'", "\tmovwf param00_delay_s", "\tcall _delay_s",
                                       "\tmovlw D'5'", "\tmovwf param00_delay_ms", "\tcall _delay_ms", "\tmovlw D'3'",
                                       "\tmovwf param00_delay_s", "\tcall _delay_s"}));
    const std::vector<std::string> quarter = {"\tmovlw D'250'", "\tmovwf param00_delay_ms", "\tcall _delay_ms"};
    std::vector<std::string> expected = {"_delay_s", "label_0000"};
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), quarter.begin(), quarter.end());
    expected.insert(expected.end(), {"\tdecfsz param00_delay_s, 1", "\tgoto label_0000", "\treturn"});
    EXPECT_EQ(body("delay_s"), with_ends(expected));
    EXPECT_EQ(function("delay_s")->is_timing_critical(), 0u);
    // delay_ms at the default 4 MHz, after delay_s's label.
    EXPECT_EQ(body("delay_ms")[1], "label_0001\r\n");
    EXPECT_EQ(body("delay_ms")[2], "\tmovlw D'142'\r\n");
}

TEST_F(RoutineCalls, ASecondDelayOrBcdCallAddsOnlyTheCallLines) {
    compile(
        "char x;\nvoid main()\n{\n delay_us(100);\n x = char_to_bcd(x);\n delay_us(x);\n"
        " x = char_to_bcd(7);\n x = bcd_to_char(x);\n}\n");
    // 100 is above delay_us's smallest argument, 16; of x nothing is known.
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(function_names(), (std::vector<std::string>{"main", "delay_us", "_zek_char_to_bcd", "_zek_bcd_to_char"}));
    EXPECT_EQ(body("main"),
              with_ends({"_main", "\tmovlw D'100'", "\tmovwf param00_delay_us", "\tcall _delay_us", "\tmovf _x, W",
                         "\tmovwf param00__zek_char_to_bcd", "\tcall __zek_char_to_bcd", "\tmovwf _x", "\tmovf _x, W",
                         "\tmovwf param00_delay_us", "\tcall _delay_us", "\tmovlw D'7'",
                         "\tmovwf param00__zek_char_to_bcd", "\tcall __zek_char_to_bcd", "\tmovwf _x", "\tmovf _x, W",
                         "\tmovwf param00__zek_bcd_to_char", "\tcall __zek_bcd_to_char", "\tmovwf _x"}));
}

// The clock is read at the first delay call, which is where an unusable one
// is reported.
TEST_F(RoutineCalls, UnusableClocksAreReportedAtTheFirstDelayCall) {
    struct Case {
        const char* clock;
        const char* call;
        const char* report;
    } cases[] = {
        {"4000000x", "delay_ms(5)", "line    5: Invalid clock value"},
        {"0", "delay_us(20)", "line    5: Invalid clock value"},
        {"4294967296", "delay_s(1)", "line    5: Invalid clock value"},
        {"99999999999999999999", "delay_ms(5)", "line    5: Invalid clock value"},
        {"500000", "delay_us(20)", "line    5: Can't generate function 'delay_us' with current hw parameters"},
        {"999", "delay_s(1)", "line    5: Can't generate function 'delay_ms' with current hw parameters"},
    };
    for (const Case& c : cases) {
        use_chip("PIC16F84");
        compile(std::string("#pragma CLOCK_FREQ ") + c.clock + "\nvoid main()\n{\n char x;\n " + c.call + ";\n}\n");
        // A value that is no clock is refused at the pragma's line too.
        std::vector<std::string> expected{c.report};
        if (std::string(c.report).find("Invalid clock value") != std::string::npos)
            expected.insert(expected.begin(), std::string("line    1: Invalid #pragma CLOCK_FREQ value '") + c.clock +
                                                  "': the clock is a whole number of Hz, in decimal (#pragma "
                                                  "CLOCK_FREQ 20000000)");
        EXPECT_EQ(reports(), expected) << c.clock;
        EXPECT_NE(report_state().had_errors, 0) << c.clock;
        std::remove("test.err");
        report_state().had_errors = 0;
    }
}

}  // namespace
