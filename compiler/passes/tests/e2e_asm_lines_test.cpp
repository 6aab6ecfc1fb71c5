// Inline assembly as programs write it, compiled by zekw, assembled by gpasm
// and run in gpsim on chips of several code pages: instructions indented in
// the `asm:` form, labels written with a colon in both forms, a jump over a
// page boundary to such a label and a loop back to it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/program_memory.h"
#include "testsupport/pic_harness.h"
#include "compiler/passes/tests/e2e_support.h"

namespace {

struct Chip {
    const char* name;
    int nops;  // pushes the code after them onto the next code page
};

// far() jumps over its nops to a label on the next page, loops there five
// times, and main jumps over a store with an indented instruction of the
// `asm:` form. r ends as 5 and s as 1.
std::string program(const Chip& chip) {
    std::string s = "char r, s;\nvoid far(void)\n{\n    asm {\n        goto ahead\n    }\n    asm {\n";
    for (int i = 0; i < chip.nops; ++i) s += "        nop\n";
    s += "    }\n"
         "    asm: {\n"
         "ahead:\n"
         "    }\n"
         "    r = r + 1;\n"
         "    if (r != 5) asm goto ahead\n"
         "}\n"
         "void main(void)\n"
         "{\n"
         "    r = 0;\n"
         "    s = 0;\n"
         "    far();\n"
         "    asm: {\n"
         "        goto over\n"
         "    }\n"
         "    s = 7;\n"
         "    asm {\n"
         "over:  nop\n"
         "    }\n"
         "    s = s + 1;\n"
         "    asm: {\n"
         "end_of_test:\n"
         "        goto end_of_test\n"
         "    }\n"
         "}\n";
    return s;
}

// Every PIC chip of the catalogue with more than one code page; the jump to
// `ahead` crosses from the first page to the second (2048 words a page on the
// 14-bit chips, 512 on the 12-bit ones). Where the simulator runs the chip,
// the program runs; elsewhere it must compile and assemble. gpsim's PIC16C56
// leaves the page bits out of a goto, so that chip is only assembled.
TEST(AsmLines, IndentedInstructionsAndColonLabelsRunOnEveryMultiPagePicChip) {
    ZEK_REQUIRE_GPUTILS();
    const std::set<std::string> simulated = e2e::gpsim_processors();
    int ran = 0;
    for (const CDeviceInfo& device : g_device_table) {
        const int page = e2e::is_fourteen_bit(device) ? 2048 : 512;
        if (device.family != FAMILY_PIC || device.pages < 2 ||
            program_memory_words(&device) < static_cast<std::uint32_t>(2 * page))
            continue;
        SCOPED_TRACE(device.name);
        const Chip chip{device.name, page + 40};
        if (!simulated.count(zek_test::chip_gpasm_name(device.name)) || std::string(device.name) == "PIC16C56") {
            const e2e::Compile compiled = e2e::compile_only(device.name, program(chip));
            EXPECT_EQ(compiled.exit_code, 0) << compiled.err;
            EXPECT_TRUE(compiled.assembly.ok) << compiled.assembly.error;
            continue;
        }
        const zek_test::RunResult run = zek_test::compile_and_run(chip.name, program(chip), {}, {"_r", "_s"});
        ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages;
        EXPECT_EQ(run["_r"], 5u);
        EXPECT_EQ(run["_s"], 1u);
        ++ran;
    }
    EXPECT_GT(ran, 0);
}

}  // namespace
