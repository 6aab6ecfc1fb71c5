// Inline assembly whose labels hold the letters of "call" ("xcall",
// "CALLME", "Call_x", "recall:") in front of a call: the call tree reads
// the line as a label and the call after it, so the function called is
// compiled, its stack level counted, and the program runs to the values the
// C gives, on a 12-bit, two 14-bit and an SX chip; where the chain is deeper
// than the chip's stack, the compile is refused at the C line of the call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pic_harness.h"
#include "randprog_run.h"
#include "test_support.h"
#include "userprog.h"

namespace {

using zek_randprog::Verdict;

// g calls h and k from inline code behind labels that hold the letters,
// in every case, a comment after the last; h runs three times, k three.
const char* const kLabelledCalls =
    "char r;\n"
    "char s;\n"
    "// expect r = 3\n"
    "// expect s = 6\n"
    "void h(void)\n{\n    r = r + 1;\n}\n"
    "void k(void)\n{\n    s = s + 2;\n}\n"
    "void g(void)\n{\n"
    "    asm: { xcall  call _h }\n"
    "    asm: { CALLME CALL _k }\n"
    "    asm: { Call_x Call _h }\n"
    "    asm: { recall: call _k ; call _h }\n"
    "    asm: { calls  call _h }\n"
    "    asm: { _call_k  call _k }\n"
    "}\n"
    "@chain"
    "void main(void)\n{\n"
    "    r = 0;\n"
    "    s = 0;\n"
    "@call"
    "asm: end_of_test\n"
    "    while (1) ;\n}\n";

// The program with main calling g directly (two levels of stack) or
// through f (three).
std::string labelled_calls(bool through_f) {
    std::string source = kLabelledCalls;
    const std::string chain = through_f ? "void f(void)\n{\n    g();\n}\n" : "";
    const std::string call = through_f ? "    f();\n" : "    g();\n";
    source.replace(source.find("@chain"), 6, chain);
    source.replace(source.find("@call"), 5, call);
    return source;
}

TEST(InlineCallLabels, ALabelHoldingTheLettersKeepsTheCallBehindIt) {
    ZEK_REQUIRE_GPUTILS();
    struct Case {
        const char* chip;
        bool through_f;
        // Empty: the program runs right; else the report the compile is
        // refused with.
        const char* refusal;
    };
    const Case kCases[] = {
        {"PIC16C54", false, ""},
        {"PIC16F84", false, ""},
        {"PIC16F84", true, ""},
        {"PIC16F877", true, ""},
        {"SX28AC", false, ""},
        {"SX28AC", true, ""},
        // Two levels of stack: main -> f -> g -> h is one too many, at g's
        // first call (line 15).
        {"PIC16C54", true,
         "line   15: Calls nest 3 levels deep, more than the 2-level hardware stack of the PIC16C54: "
         "main -> f -> g -> h"},
    };
    for (const Case& c : kCases) {
        for (const char* options : {"-O2", "-O0"}) {
            SCOPED_TRACE(std::string(c.chip) + (c.through_f ? " through f " : " ") + options);
            zek_randprog::Program p;
            std::string error;
            ASSERT_TRUE(zek_randprog::program_from_source(labelled_calls(c.through_f), &p, &error)) << error;
            const zek_randprog::Chip* chip = zek_randprog::find_chip(c.chip);
            ASSERT_NE(chip, nullptr);
            const zek_randprog::Outcome outcome = zek_randprog::run(p, *chip, zek_randprog::split_switches(options));
            if (*c.refusal == '\0') {
                EXPECT_EQ(outcome.verdict, Verdict::Right) << outcome.detail;
            } else {
                EXPECT_EQ(outcome.verdict, Verdict::Refused) << outcome.detail;
                EXPECT_NE(outcome.detail.find(c.refusal), std::string::npos) << outcome.detail;
            }
        }
    }
}

}  // namespace
