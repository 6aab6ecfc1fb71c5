// The last pass's small rewrites read inline SX instructions as the
// assembler does, in any case: the mask before a zero test ("and w,#255"
// behind a "mov w,<variable>" and before "snb"/"sb 3.2") goes, and a skip
// over a jump around an add or sub of the divide's work byte folds, for
// lines written in capitals as for lower case, on every SX chip. The two
// compiles differ in the case of the letters only, and both run alike.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>

#include "compiler/devices/catalogue.h"
#include "pic_harness.h"
#include "sx_compiled_run.h"

namespace {

using zek_test::main_with;

// One inline line in lower case and in capitals (labels and the variables
// keep their case).
struct Spelling {
    const char* lower;
    const char* capitals;
};

// y is 0: the zero test jumps past the move of 1 to x, which gets bit 1
// only. The skip over the jump around the sub of the divide's work byte
// goes on with the sub.
const Spelling ZERO_TEST[] = {{"mov w, _y", "MOV W, _y"},       {"and w, #255", "AND W, #255"},
                              {"snb status.2", "SNB STATUS.2"}, {"jmp Zero", "JMP Zero"},
                              {"mov w, #1", "MOV W, #1"},       {"mov _x, w", "MOV _x, W"}};
const Spelling SKIP_AROUND_THE_SUB[] = {{"setb _x.1", "SETB _x.1"},
                                        {"mov w, #1", "MOV W, #1"},
                                        {"jmp $+2", "JMP $+2"},
                                        {"jmp Past", "JMP Past"},
                                        {"sub __md__tmp5, w", "SUB __md__tmp5, W"}};

template <std::size_t N>
std::string asm_block(const Spelling (&lines)[N], bool capitals) {
    std::string block = " asm {\n";
    for (const Spelling& line : lines) block += std::string("  ") + (capitals ? line.capitals : line.lower) + "\n";
    return block + " }\n";
}

// The divide of two variables, with the helper routines (-md), brings in
// the divide's work byte.
std::string program(bool capitals) {
    return "char x, y;\nint z, d;\nint divide(int a, int b)\n{\n return a / b;\n}\n" +
           main_with(" x = 0; y = 0; z = 7; d = 2;\n z = divide(z, d);\n" + asm_block(ZERO_TEST, capitals) +
                     " asm: Zero\n" + asm_block(SKIP_AROUND_THE_SUB, capitals) + " asm: Past\n");
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class SxInlinePeephole : public zek_test::SxCompiledRun {};

TEST_F(SxInlinePeephole, TheMaskAndTheFoldedSkipGoInCapitalsAsInLowerCaseOnEverySxChip) {
    ZEK_REQUIRE_GPUTILS();
    int chips = 0;
    for (const CDeviceInfo& chip : g_device_table) {
        if (chip.family != FAMILY_SX) continue;
        ++chips;
        std::string lower_case;
        for (const bool capitals : {false, true}) {
            SCOPED_TRACE(std::string(chip.name) + (capitals ? " in capitals" : " in lower case"));
            expect_sx(chip.name, "-O2 -md", program(capitals), {{"_x", false, 2}, {"_z", false, 3}});
            const std::string code = lower(m_scn);
            // The mask and the skip over the jump around the sub are gone.
            EXPECT_EQ(code.find("and w, #255"), std::string::npos) << m_scn;
            EXPECT_EQ(code.find("jmp $+2"), std::string::npos) << m_scn;
            EXPECT_EQ(code.find("jmp past"), std::string::npos) << m_scn;
            if (capitals)
                EXPECT_EQ(code, lower_case);
            else
                lower_case = code;
        }
    }
    EXPECT_GE(chips, 6);
}

}  // namespace
