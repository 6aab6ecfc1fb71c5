// Programs that write the registers holding the select bits themselves: STATUS
// (the page bits PA0-PA2) and FSR (the bank bits), whole or bit by bit, with a
// value known when compiled or not. The jumps, calls and accesses after such a
// write must still find their page and bank: each program is compiled on every
// SX chip at every option set and run on the SX model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pic_harness.h"
#include "sx_compiled_run.h"

namespace {

using zek_test::Expected;
using zek_test::main_with;

const char* const kSxChips[] = {"SX18AC", "SX28AC", "SX48BD", "SX52BD"};
const char* const kOptionSets[] = {"-O0", "-O1", "-O2", "-O2 -md"};

// Each chip is a case of its own, so that the chips' runs share the
// machine's cores.
class SelectWrites : public zek_test::SxCompiledRun, public ::testing::WithParamInterface<const char*> {};

// Before the write, v holds 0xE0: every page bit set, so a jump that trusts
// the bits left by the write lands in the last page.
std::string program(const std::string& write) {
    return "char x, y, v;\nchar far[4];\nvoid f(void) { y = y + 3; far[2] = y; }\n" +
           main_with(" v = 0xE0; y = 0;\n" + write + "\n x = 2;\n f();\n x = x + y;\n while (x < 9) x++;\n");
}

TEST_P(SelectWrites, CodeAfterAWriteToStatusOrFsrFindsItsPageAndBank) {
    ZEK_REQUIRE_GPUTILS();
    const std::vector<std::string> writes = {
        "STATUS = 1;",      // a literal through W
        "STATUS = v;",      // a value known only when run
        "STATUS |= 0xE0;",  // the page bits set by a computed write
        "STATUS &= 0x1F;",  // and cleared
        "STATUS++;",
        "asm setb 3.5\n asm setb 3.7\n",  // page bits set one by one
        "FSR = 0x30;",                    // another bank's bits
        "FSR = v;",
        "FSR = 0x30; STATUS = v;",
    };
    for (const std::string& write : writes)
        for (const char* options : kOptionSets) {
            SCOPED_TRACE(write);
            expect_sx(GetParam(), options, program(write), {{"_x", false, 9}, {"_y", false, 3}});
        }
}

INSTANTIATE_TEST_SUITE_P(Chips, SelectWrites, ::testing::ValuesIn(kSxChips),
                         [](const ::testing::TestParamInfo<const char*>& chip) { return std::string(chip.param); });

}  // namespace
