// Every pass that reads 12-bit or 14-bit PIC instructions answers for each one
// as its row of the instruction table says: whether it skips the next
// instruction, whether it names a register, what it does to that register and
// to W, and where the chip goes after it. Each row's instruction is put, on a
// chip of each core that has it, before the lines that show a pass's answer.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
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
#include "compiler/frontend/parser/fsr_use.h"
#include "compiler/targets/pic12/pic12_target.h"
#include "compiler/targets/pic12/reach_check.h"
#include "compiler/targets/pic14/pic_target.h"
#include "compiler/targets/pic14/post_pass.h"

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

// The instruction with its mnemonic in capitals, its operands as written.
std::string capital_mnemonic(const PicInstruction& row, const std::string& instruction) {
    return upper(row.mnemonic) + instruction.substr(std::strlen(row.mnemonic));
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

    // Whether the reach check of the 12-bit chips refuses the code, from
    // reset.
    bool out_of_reach(const Lines& code) {
        CAsmFileLines file;
        Lines lines = {"\tORG 0", "start"};
        lines.insert(lines.end(), code.begin(), code.end());
        fill(file, lines);
        clear_reports();
        check_call_reach(file);
        return !reports().empty();
    }

    // The lines the final pass makes of the line between two selections of
    // bank 1 (the labels its jumps and calls name, in either case, stand
    // after them).
    std::size_t final_lines(CAsmAnalyser& fixer, const std::string& line) {
        CAsmFileLines file;
        fill(file, {"\tbank 1", line, "\tbank 1", "start", "START"});
        clear_reports();
        post_proceed(file, m_options, fixer);
        return pagefix_test::texts(file).size();
    }
};

// Fills the code with nops up to the word.
void nops_to(Lines& lines, std::size_t word) {
    while (lines.size() < word) lines.push_back("\tnop");
}

TEST_F(PicInstructions, EveryPassAnswersAsTheTableDoes) {
    CPICTarget fourteen;
    CPIC5XTarget twelve;
    for (const Core& core : kCores) {
        use_chip(core.chip);
        function("g", false);  // a routine whose code is not known
        CPICTarget& target = core.core == PicCore::twelve_bit ? static_cast<CPICTarget&>(twelve) : fourteen;
        CPICPageFixer wide(8192);
        CPIC12PageFixer narrow(2048);
        CPICPageFixer& fixer = core.core == PicCore::twelve_bit ? narrow : wide;
        const std::size_t after_nop = final_lines(fixer, "\tnop");
        for (const PicInstruction& row : pic_instructions()) {
            if (!pic_core_has(row, core.core)) continue;
            SCOPED_TRACE(std::string(core.chip) + " " + row.mnemonic);
            EXPECT_EQ(target.is_skip_mnemonic(row.mnemonic) != 0, row.skips);
            for (const char* dest : {"F", "W"}) {
                const std::string text = sample(row, "PORTB", dest, "start");
                SCOPED_TRACE(text);
                for (const std::string& written : {text, upper(text)}) {
                    SCOPED_TRACE(written);
                    // The page fixers' skip and instruction tests, ...
                    CAsmFileLines one;
                    fill(one, {"\t" + written});
                    EXPECT_EQ(fixer.is_skip_instruction(next_node(&one)) != 0, row.skips);
                    EXPECT_NE(fixer.is_instruction(written.c_str()), 0);
                    const std::string names = sample(row, "FSR", dest, "FSR");
                    EXPECT_EQ(asm_text::names_fsr_or_indf((written == text ? names : upper(names)).c_str()),
                              row.names_register);
                    // ... the front end's tests of a function's last line, ...
                    EXPECT_EQ(target.is_jump_line(("\t" + written).c_str()) != 0, row.flow == PicFlow::jump);
                    EXPECT_EQ(target.is_return_line(("\t" + written).c_str()) != 0, row.flow == PicFlow::leave);
                    EXPECT_EQ(target.is_interrupt_return_line(("\t" + written).c_str()) != 0, row.interrupt_return);
                    // ... of code that may change FSR or the bank (a call of an
                    // unknown routine, a jump into one) ...
                    const std::string to_g = sample(row, "PORTB", dest, "_g");
                    CAsmLineList code;
                    fill(code, {"\t" + (written == text ? to_g : capital_mnemonic(row, to_g))});
                    EXPECT_EQ(lines_may_change_fsr(&code, nullptr),
                              row.flow == PicFlow::call || row.flow == PicFlow::jump);
                    CAsmLineList plain;
                    fill(plain, {"\t" + written});
                    EXPECT_EQ(lines_may_select_bank(&plain), row.flow == PicFlow::call);
                    // ... and the final pass, which selects the bank again
                    // only after a call.
                    EXPECT_EQ(final_lines(fixer, "\t" + written) > after_nop, row.flow == PicFlow::call);
                }
                if (core.core == PicCore::twelve_bit)
                    for (const bool capitals : {false, true}) {
                        const auto spelt = [&](const std::string& literal) {
                            const std::string instruction = sample(row, "PORTB", dest, literal);
                            return "\t" + (capitals ? capital_mnemonic(row, instruction) : instruction);
                        };
                        // The reach check: a call of a routine past the first
                        // half of its page is refused, ...
                        Lines far = {spelt("far")};
                        nops_to(far, 300);
                        far.insert(far.end(), {"far", "\tnop"});
                        EXPECT_EQ(out_of_reach(far), row.flow == PicFlow::call);
                        // ... and so is a constant table whose returns of a
                        // value run past it.
                        Lines table;
                        nops_to(table, 254);
                        table.insert(table.end(), {"\taddwf PCL, F", spelt("0"), "\tretlw 0"});
                        EXPECT_EQ(out_of_reach(table), row.flow == PicFlow::leave && row.w == PicW::load);
                    }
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

// The assembler's long call and jump are no rows of the table, but code that
// holds one may change FSR as a call or a jump into an unknown routine
// does, in any case and behind a label; a word that only holds their letters
// is no such instruction.
TEST_F(PicInstructions, TheLongCallAndJumpMayChangeFsr) {
    use_chip("PIC16F877");
    function("g", false);
    const struct {
        const char* line;
        bool may_change;
    } kLines[] = {
        {"\tlcall _g", true}, {"\tLGOTO _g", true},   {"there  LCall _g", true}, {"\tnop", false},
        {"lcall", false},     {"\tlcalls _g", false}, {"\tmovwf lcall", false},
    };
    for (const auto& l : kLines) {
        SCOPED_TRACE(l.line);
        CAsmLineList code;
        fill(code, {l.line});
        EXPECT_EQ(lines_may_change_fsr(&code, nullptr), l.may_change);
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

// The compiler's bank line, and one the user writes in capitals, may select
// a bank to the front end, as the SX table's bank row says on every chip; a
// word that only begins like it does not.
TEST(PicBankLines, MaySelectABankInEitherCase) {
    for (const char* line : {"\tbank 1", "\tBANK 1", "\tBank _x", "\tbanks 1"}) {
        SCOPED_TRACE(line);
        CAsmLineList code;
        fill(code, {line});
        EXPECT_EQ(lines_may_select_bank(&code), std::string(line) != "\tbanks 1");
    }
}

// The line reader that every PIC pass asks: each kind of line, the
// instruction's row and operands, in either case, with the blanks and the
// comment around them cut.
TEST(PicLineReader, TellsEachKindOfLineInEitherCase) {
    using K = PicLineKind;
    struct Case {
        const char* line;
        K kind;
        const char* row;  // the mnemonic of an instruction's row
        const char* word;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"", K::blank, nullptr, "", "", ""},
        {" \t\r\n", K::blank, nullptr, "", "", ""},
        {"; a comment", K::comment, nullptr, "", "", ""},
        {"\t; goto label_0001", K::comment, nullptr, "", "", ""},
        {"label_0001\r\n", K::label, nullptr, "label_0001", "", ""},
        {"arr1\taddwf PCL, F", K::label, nullptr, "arr1", "addwf PCL", "F"},
        {"\tgoto label_0001\r\n", K::instruction, "goto", "goto", "label_0001", ""},
        {"\tGOTO label_0001\r\n", K::instruction, "goto", "GOTO", "label_0001", ""},
        {"  Goto\t$+2 ; on", K::instruction, "goto", "Goto", "$+2", ""},
        {"\tmovf _x, W", K::instruction, "movf", "movf", "_x", "W"},
        {"\tMOVF _x,w\r\n", K::instruction, "movf", "MOVF", "_x", "w"},
        {"\tbtfsc STATUS, Z ; zero", K::instruction, "btfsc", "btfsc", "STATUS", "Z"},
        {"\tBSF STATUS , RP0", K::instruction, "bsf", "BSF", "STATUS", "RP0"},
        {"\taddlw LOW(arr1+8)", K::instruction, "addlw", "addlw", "LOW(arr1+8)", ""},
        {"\tRETFIE", K::instruction, "retfie", "RETFIE", "", ""},
        {"\tpage 2048", K::page, nullptr, "page", "2048", ""},
        {"\tpage\t2048\r\n", K::page, nullptr, "page", "2048", ""},
        {"  PAGE 0 ", K::page, nullptr, "PAGE", "0", ""},
        {"\tbank _g+1", K::bank, nullptr, "bank", "_g+1", ""},
        {"\tBank 2", K::bank, nullptr, "Bank", "2", ""},
        {"\tbank", K::bank, nullptr, "bank", "", ""},
        {"\tbank; no operand", K::bank, nullptr, "bank", "", ""},
        {"bank 1", K::label, nullptr, "bank", "1", ""},
        // The listing directive of the assembler, without an operand, and
        // words that only begin like the compiler's lines.
        {"\tpage", K::directive, nullptr, "page", "", ""},
        {"\tpaged 1", K::directive, nullptr, "paged", "1", ""},
        {"\tbanksel _g", K::directive, nullptr, "banksel", "_g", ""},
        {"\tbanks 1", K::directive, nullptr, "banks", "1", ""},
        {"\tpage ; 2048", K::directive, nullptr, "page", "", ""},
        {"\tpag 2048", K::directive, nullptr, "pag", "2048", ""},
        {"\tORG 0", K::directive, nullptr, "ORG", "0", ""},
        {"\tirp _a", K::directive, nullptr, "irp", "_a", ""},
        {"\tjmp label_0001", K::directive, nullptr, "jmp", "label_0001", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const PicParsedLine line = read_pic_line(c.line);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.row ? line.row->mnemonic : nullptr, c.row ? pic_instruction(c.row)->mnemonic : nullptr);
        EXPECT_EQ(line.word, c.word);
        EXPECT_EQ(line.first, c.first);
        EXPECT_EQ(line.second, c.second);
        EXPECT_EQ(is_pic_page_line(c.line), c.kind == K::page);
        EXPECT_EQ(is_pic_bank_line(c.line), c.kind == K::bank);
        EXPECT_EQ(pic_line_kind(c.line), c.kind);
        EXPECT_EQ(pic_line_row(c.line), line.row);
        EXPECT_EQ(pic_page_line_address(c.line).has_value(), c.kind == K::page);
        const char* text = c.line;
        while (*text == ' ' || *text == '\t') ++text;
        EXPECT_EQ(is_pic_page_text(text), pic_indented_kind(text) == K::page);
    }
    // Each row's name is its place in the table, so that the name a pass asks
    // for is the row of that mnemonic.
    for (std::size_t i = 0; i < pic_instructions().size(); ++i)
        EXPECT_EQ(static_cast<std::size_t>(pic_instructions()[i].op), i) << pic_instructions()[i].mnemonic;
    // Every row, in either case, reads as itself and no other.
    for (const PicInstruction& row : pic_instructions())
        for (const std::string& mnemonic : {std::string(row.mnemonic), upper(row.mnemonic)}) {
            const PicParsedLine line = read_pic_line(("\t" + mnemonic + " 5").c_str());
            ASSERT_EQ(line.row, &row) << mnemonic;
            EXPECT_TRUE(line.is(row.op));
            for (const PicInstruction& other : pic_instructions()) {
                if (&other == &row) continue;
                EXPECT_FALSE(line.is(other.op)) << mnemonic << " " << other.mnemonic;
            }
        }
    // The operand is compared as written; the destination W in either case.
    EXPECT_TRUE(read_pic_line("\tADDWF PCL, F").is(PicOp::addwf, "PCL"));
    EXPECT_FALSE(read_pic_line("\taddwf pcl, F").is(PicOp::addwf, "PCL"));
    EXPECT_TRUE(read_pic_line("\tmovf _x, w").to_w());
    EXPECT_TRUE(read_pic_line("\tmovf _x, 0").to_w());
    EXPECT_FALSE(read_pic_line("\tmovf _x, F").to_w());
}

// The page a page line selects, in either case; a number past every chip's
// memory stays past it.
TEST(PicLineReader, ReadsThePageOfAPageLine) {
    EXPECT_EQ(pic_page_line_address("\tpage 2048"), 2048);
    EXPECT_EQ(pic_page_line_address("\tPAGE\t6144 ; far"), 6144);
    EXPECT_EQ(pic_page_line_address("\tpage 0   \r\n"), 0);
    EXPECT_EQ(pic_page_line_address("\tpage x"), 0);
    EXPECT_GT(*pic_page_line_address("\tpage 67584"), 8192);
    EXPECT_GT(*pic_page_line_address("\tpage 99999999999999999999"), 8192);
    EXPECT_EQ(pic_page_line_address("\tgoto 2048"), std::nullopt);
    EXPECT_EQ(pic_page_line_address("page 2048"), std::nullopt);
}

// A write of a bank bit is read in every spelling the assembler takes: a
// name or a number of the register (in any bank) and of the bit, the
// mnemonic in either case, a write of the whole register. IRP selects only
// for INDF, and a result left in W writes nothing.
TEST(PicLineReader, ReadsAWriteOfABankBitInEverySpelling) {
    const struct {
        const char* line;
        bool fourteen_bit;  // a bank bit's write on the 14-bit core
        bool twelve_bit;    // on the 12-bit core
    } kLines[] = {
        {"\tbsf STATUS, RP0", true, false}, {"\tBSF STATUS,RP1", true, false},     {"\tbcf 3, 5", true, false},
        {"\tBCF 0x83, 6", true, false},     {"\tbsf STATUS, IRP", false, false},   {"\tbsf STATUS, 7", false, false},
        {"\tbcf STATUS, C", false, false},  {"\tmovwf STATUS", true, false},       {"\tclrf 3", true, false},
        {"\tiorwf STATUS, F", true, false}, {"\tiorwf STATUS, W", false, false},   {"\tmovf STATUS, F", false, false},
        {"\tmovwf FSR", false, true},       {"\tbsf FSR, 5", false, true},         {"\tBCF 4, 6", false, true},
        {"\tbsf FSR, 4", false, false},     {"\tbtfss STATUS, RP0", false, false}, {"\tmovwf _x", false, false},
    };
    for (const auto& l : kLines) {
        SCOPED_TRACE(l.line);
        const PicParsedLine line = read_pic_line(l.line);
        EXPECT_EQ(pic_line_writes_bank_bits(line, PicCore::fourteen_bit), l.fourteen_bit);
        EXPECT_EQ(pic_line_writes_bank_bits(line, PicCore::twelve_bit), l.twelve_bit);
    }
}

}  // namespace
