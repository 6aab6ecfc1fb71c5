// Every pass that reads 12-bit or 14-bit PIC instructions answers for each one
// as its row of the instruction table says: whether it skips the next
// instruction, whether it names a register, what it does to that register and
// to W, and where the chip goes after it. Each row's instruction is put, on a
// chip of each core that has it, before the lines that show a pass's answer.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "compiler/codegen/check/pic_state_check.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/asm_patterns.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/pagefix/bank_pass.h"
#include "compiler/codegen/pagefix/pic_page_fixer.h"
#include "compiler/codegen/tests/pagefix_test_support.h"
#include "compiler/devices/pic_instructions.h"
#include "compiler/targets/pic12/pic12_target.h"
#include "compiler/targets/pic14/pic_target.h"

namespace {

using pagefix_test::fill;
using pagefix_test::Lines;

// The row's instruction: a register operand is `reg`, a destination `dest`,
// a bit 0, a literal or address `literal`.
std::string sample(const PicInstruction& row, const std::string& reg, const std::string& dest,
                   const std::string& literal) {
    const std::string operands = row.operands;
    const std::string m = row.mnemonic;
    if (operands == "f,d") return m + " " + reg + ", " + dest;
    if (operands == "f,b") return m + " " + reg + ", 0";
    if (operands == "f") return m + " " + reg;
    if (operands == "k") return m + " " + literal;
    return m;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

struct Core {
    PicCore core;
    const char* chip;
    const char* page_register;  // where the page bits are
};

const Core kCores[] = {{PicCore::twelve_bit, "PIC16C57", "STATUS"}, {PicCore::fourteen_bit, "PIC16F877", "PCLATH"}};

class PicInstructions : public pagefix_test::CompilerTest {
protected:
    // Whether the page and bank check accepts the lines, from reset.
    bool checked(const CAsmAnalyser& fixer, const Lines& code) {
        CAsmFileLines file;
        Lines lines = {"\tORG 0", "start"};
        lines.insert(lines.end(), code.begin(), code.end());
        fill(file, lines);
        clear_reports();
        return check_pic_select_bits(file, fixer, current_chip_select_bits());
    }
};

TEST_F(PicInstructions, EveryPassAnswersAsTheTableDoes) {
    CPICTarget fourteen;
    CPIC5XTarget twelve;
    for (const Core& core : kCores) {
        use_chip(core.chip);
        CPICTarget& target = core.core == PicCore::twelve_bit ? static_cast<CPICTarget&>(twelve) : fourteen;
        const CPICPageFixer wide(8192);
        const CPIC12PageFixer narrow(2048);
        const CPICPageFixer& fixer = core.core == PicCore::twelve_bit ? narrow : wide;
        for (const PicInstruction& row : pic_instructions()) {
            if (!pic_core_has(row, core.core)) continue;
            SCOPED_TRACE(std::string(core.chip) + " " + row.mnemonic);
            EXPECT_EQ(target.is_skip_mnemonic(row.mnemonic) != 0, row.skips);
            for (const char* dest : {"F", "W"}) {
                const std::string text = sample(row, "PORTB", dest, "start");
                SCOPED_TRACE(text);
                // The page fixers' skip and instruction tests.
                for (const std::string& written : {text, upper(text)}) {
                    CAsmFileLines one;
                    fill(one, {"\t" + written});
                    EXPECT_EQ(fixer.is_skip_instruction(next_node(&one)) != 0, row.skips);
                    const std::string names = sample(row, "FSR", dest, "FSR");
                    EXPECT_EQ(asm_text::names_fsr_or_indf((written == text ? names : upper(names)).c_str()),
                              row.names_register);
                }
                EXPECT_NE(fixer.is_instruction(text.c_str()), 0);
                // The line reader of the bank pass and the checks.
                CParsedAsmLine parsed;
                parse_asm_line(parsed, text.c_str());
                EXPECT_EQ(pattern_instruction(parsed.m_opcode), &row);
                EXPECT_EQ(is_file_register_opcode(parsed.m_opcode) != 0, row.names_register);

                // The page check: where the chip goes after it, ...
                const std::string line = "\t" + text;
                const std::string page1 =
                    "\tbsf " + std::string(core.page_register) + ", " + (core.core == PicCore::twelve_bit ? "5" : "3");
                if (row.flow != PicFlow::next) {
                    // ... the line after it never runs from here, but after
                    // a call: a jump there to a page it does not select is
                    // found only then.
                    const bool found = !checked(fixer, {line, page1, "\tgoto start"});
                    EXPECT_EQ(found, row.flow == PicFlow::call);
                    continue;
                }
                // ... what it does to the register holding the page bits: the
                // page selected before it (0 from reset, or 1) is kept only
                // when it does not write that register whole, ...
                const std::string on_page_register = "\t" + sample(row, core.page_register, dest, "0");
                const bool keeps_page = checked(fixer, {on_page_register, "\tgoto start"}) &&
                                        !checked(fixer, {page1, on_page_register, "\tgoto start"});
                const std::string operands = row.operands;
                const bool to_register = operands == "f" || (operands == "f,d" && std::string(dest) == "F");
                EXPECT_EQ(keeps_page, !(row.writes_register && to_register));
                // ... and to W, which then selects the page.
                const bool w_from_register = row.w == PicW::destination && std::string(dest) == "W";
                const bool w_kept = row.w == PicW::keep || (row.w == PicW::destination && std::string(dest) == "F");
                if (w_kept || w_from_register) {
                    const Lines code = {"\tmovlw 0", "\t" + sample(row, "PORTB", dest, "0"),
                                        "\tmovwf " + std::string(core.page_register), "\tgoto start"};
                    EXPECT_EQ(checked(fixer, code), w_kept);
                }
            }
        }
    }
}

// The forms that the page fixers and the line reader know are the table's
// rows, and every row has a form.
TEST(PicInstructionForms, AreTheRowsOfTheTable) {
    std::set<std::string> patterns;
    for (const CAsmPattern& pattern : g_asm_patterns) {
        const std::string text = pattern.text;
        const std::string mnemonic = text.substr(0, text.find(' '));
        if (mnemonic == "page") continue;
        patterns.insert(mnemonic);
        EXPECT_NE(pattern_instruction(pattern.opcode), nullptr) << text;
    }
    std::set<std::string> rows;
    for (const PicInstruction& row : pic_instructions()) rows.insert(row.mnemonic);
    EXPECT_EQ(patterns, rows);
}

}  // namespace
