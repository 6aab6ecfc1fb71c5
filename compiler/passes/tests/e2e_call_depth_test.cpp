// Call depth and recursion: every local lives at a fixed address and every
// call takes one of the chip's eight hardware return-stack levels, so a
// recursive call, or a chain of calls that together with an interrupt needs
// more levels than the chip has, is refused with the cycle or the chain named
// (exit code 1, the reason in the error file, no assembly left). A chain that
// uses exactly the eight levels, with and without an interrupt on top of it,
// compiles and runs right in gpsim.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/passes/tests/e2e_support.h"
#include "testsupport/pic_harness.h"
#include "testsupport/test_support.h"

namespace {

const char* const kRecursionWhy =
    ". A function's variables have fixed addresses, so no function may call itself, directly or through other "
    "functions";

// f1 to fn, each calling the next; fn runs leaf_body. Declared deepest first,
// so that every callee is known at its call.
std::string chain(int n, const std::string& leaf_body) {
    std::string s;
    for (int i = n; i >= 1; --i) {
        s += "void f" + std::to_string(i) + "(void)\n{\n";
        s += i == n ? leaf_body : " f" + std::to_string(i + 1) + "();\n";
        s += "}\n";
    }
    return s;
}

std::string chain_names(int n) {
    std::string s = "main";
    for (int i = 1; i <= n; ++i) s += " -> f" + std::to_string(i);
    return s;
}

// Counts one step per call of f1 in main's loop, as a program that checks
// its call chain would.
std::string counting_main(const char* rounds) {
    return std::string("void main(void)\n{\n char i;\n i = ") + rounds +
           ";\n while (i)\n {\n  f1();\n  i = i - 1;\n }\n}\n";
}

const char* const kCounterInterrupt = "void interrupt(void)\n{\n asm bcf INTCON, T0IF\n ticks = ticks + 1;\n}\n";

struct Refused {
    const char* what;
    std::string source;
    std::string message;  // the whole report line in the error file
};

std::vector<Refused> refused_programs() {
    const std::string globals = "char count;\nchar ticks;\nchar k;\nconst char t[4] = {3, 5, 7, 9};\n";
    const std::string count_up = " count = count + 1;\n";
    // Each report stands at the call that goes too deep (that closes the
    // circle).
    auto depth = [](int line) {
        const std::string number = std::to_string(line);
        return "line " + std::string(4 - number.size(), ' ') + number + ": Calls nest ";
    };
    const std::string stack = " levels deep, more than the 8-level hardware stack of the PIC16F877: ";
    const std::string entry = ", and an interrupt on top of it takes 1 level for its entry";
    return {
        {"factorial",
         "int fact(char n)\n{\n if (n == 0) return 1;\n return n * fact(n - 1);\n}\n"
         "int r;\nvoid main(void)\n{\n r = fact(5);\n}\n",
         std::string("line    4: Recursive call: fact -> fact") + kRecursionWhy},
        {"main calls itself", "char n;\nvoid main(void)\n{\n n = n + 1;\n main();\n}\n",
         std::string("line    5: Recursive call: main -> main") + kRecursionWhy},
        {"through another function",
         "char n;\nvoid pong(void);\nvoid ping(void)\n{\n n = n + 1;\n if (n < 10) pong();\n}\n"
         "void pong(void)\n{\n ping();\n}\nvoid main(void)\n{\n ping();\n}\n",
         std::string("line   10: Recursive call: ping -> pong -> ping") + kRecursionWhy},
        {"in interrupt code",
         "char n;\nvoid again(void)\n{\n n = n - 1;\n if (n) again();\n}\n"
         "void interrupt(void)\n{\n again();\n}\nvoid main(void)\n{\n}\n",
         std::string("line    5: Recursive call: again -> again") + kRecursionWhy},
        {"eight nested calls and an interrupt", globals + chain(8, count_up) + kCounterInterrupt + counting_main("200"),
         depth(11) + "9" + stack + chain_names(8) + " (8 levels)" + entry},
        {"nine nested calls", globals + chain(9, count_up) + counting_main("200"),
         depth(11) + "9" + stack + chain_names(9)},
        {"ten nested calls", globals + chain(10, count_up) + counting_main("200"),
         depth(15) + "10" + stack + chain_names(10)},
        {"seven nested calls and an interrupt that calls",
         globals + chain(7, count_up) + "void isr_work(void)\n{\n ticks = ticks + 1;\n}\n" +
             "void interrupt(void)\n{\n asm bcf INTCON, T0IF\n isr_work();\n}\n" + counting_main("200"),
         depth(11) + "9" + stack + chain_names(7) +
             " (7 levels), and an interrupt on top of it takes 2 levels for its entry and interrupt -> isr_work"},
        {"a constant table read at the eighth level and an interrupt",
         globals + chain(7, " count = count + t[k];\n") + kCounterInterrupt + counting_main("200"),
         depth(7) + "9" + stack + chain_names(7) + " -> arr000 (constant table read) (8 levels)" + entry},
        {"a constant pointer read at the eighth level and an interrupt",
         globals + "void take(const char* p)\n{\n count = count + p[1];\n}\n" + chain(6, " take(\"AB\");\n") +
             kCounterInterrupt + counting_main("200"),
         depth(7) + "9" + stack + chain_names(6) + " -> take -> const_param__code (constant pointer read) (8 levels)" +
             entry},
    };
}

// Whether the error file holds the line as one whole report line.
bool has_report_line(const std::string& err, const std::string& line) {
    for (std::size_t at = err.find("\n" + line); at != std::string::npos; at = err.find("\n" + line, at + 1)) {
        const std::size_t end = at + 1 + line.size();
        if (end == err.size() || err[end] == '\n') return true;
    }
    return false;
}

TEST(CallDepth, RefusedProgramsNameTheCycleOrTheChain) {
    for (const Refused& r : refused_programs()) {
        SCOPED_TRACE(r.what);
        const e2e::Compile c = e2e::compile_only("PIC16F877", r.source);
        EXPECT_EQ(c.exit_code, 1) << c.err;
        EXPECT_TRUE(has_report_line(c.err, r.message)) << "expected: " << r.message << "\nerror file:\n" << c.err;
        EXPECT_EQ(c.asm_path, "") << "assembly left behind";
        // No function of a refused chain is dropped as never called.
        EXPECT_EQ(c.err.find("was not called"), std::string::npos) << c.err;
        EXPECT_EQ(c.err.find("Too many nested calls"), std::string::npos) << c.err;
    }
}

// The lines of a report are those of the last file compiled: when the call
// that goes too deep is in an earlier file, the report stands at the call of
// the chain nearest to it in the last file (main's call of f1 in test.c),
// never at a line that would point into the wrong file.
TEST(CallDepth, AChainInAnEarlierFileIsReportedAtItsCallInTheLastOne) {
    const e2e::Compile c = e2e::compile_only(
        "PIC16F877", "extern char count;\n" + counting_main("200"), {"chain.c"}, [](const std::string& folder) {
            zek_test::write_file(folder + "/chain.c", "char count;\n" + chain(9, " count = count + 1;\n"));
        });
    EXPECT_EQ(c.exit_code, 1) << c.err;
    EXPECT_TRUE(has_report_line(c.err,
                                "line    8: Calls nest 9 levels deep, more than the 8-level hardware stack "
                                "of the PIC16F877: " +
                                    chain_names(9)))
        << c.err;
    EXPECT_EQ(c.asm_path, "");
}

// ---------------------------------------------------------------------------
// Exactly at the limit

constexpr unsigned ROUNDS = 200;
constexpr unsigned TABLE[4] = {3, 5, 7, 9};

// Runs the timer from the instruction clock without prescaler (an interrupt
// every 256 cycles) and turns its interrupt on; the chip's bank selection is
// the compiler's.
const char* const kTimerOn = " asm {\n movlw 0x88\n movwf OPTION_REG\n clrf TMR0\n movlw 0xA0\n movwf INTCON\n }\n";

// main calls f1 ROUNDS times with k = round & 3; the deepest function adds
// TABLE[k] read from a constant table, whose call is the chain's last level:
// with an interrupt, f1 to f6 and the table read (seven levels) and the
// interrupt's entry (one); without, f1 to f7 and the table read.
std::string at_limit_program(bool with_interrupt) {
    const int depth = with_interrupt ? 6 : 7;
    std::string s = "char count;\nchar ticks;\nchar k;\nconst char t[4] = {3, 5, 7, 9};\n";
    s += chain(depth, " count = count + t[k];\n");
    if (with_interrupt) s += kCounterInterrupt;
    s += "void main(void)\n{\n char i;\n";
    if (with_interrupt) s += kTimerOn;
    s += " i = " + std::to_string(ROUNDS) + ";\n while (i)\n {\n  k = i & 3;\n  f1();\n  i = i - 1;\n }\n";
    if (with_interrupt) s += " asm bcf INTCON, GIE\n";
    s += e2e::stop_loop() + "}\n";
    return s;
}

TEST(CallDepth, AChainThatUsesTheWholeStackRunsRight) {
    ZEK_REQUIRE_GPUTILS();
    unsigned expected = 0;
    for (unsigned i = ROUNDS; i >= 1; --i) expected += TABLE[i & 3];
    for (bool with_interrupt : {false, true}) {
        SCOPED_TRACE(with_interrupt ? "with an interrupt" : "without an interrupt");
        const std::string source = at_limit_program(with_interrupt);
        zek_test::RunOptions options;
        options.stop = e2e::kStop;
        options.max_cycles = 200000;
        const zek_test::RunResult r =
            zek_test::compile_and_run("PIC16F877", source, {}, {"_count", "_ticks", "_i_main"}, options);
        ASSERT_TRUE(r.ok()) << e2e::why(r) << "\n" << source;
        EXPECT_EQ(r["_count"], expected & 0xFF);
        EXPECT_EQ(r["_i_main"], 0u);
        if (with_interrupt) {
            // Many interrupts came while the chain ran.
            EXPECT_GE(r["_ticks"], 20u);
        } else {
            EXPECT_EQ(r["_ticks"], 0u);
        }
    }
}

}  // namespace
