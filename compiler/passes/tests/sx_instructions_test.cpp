// Every pass that reads SX instructions answers for each one as its row of
// the instruction table says: whether it skips the next instruction, where
// the chip goes after it, and what it does to the selected bank and page.
// Each row's instruction is put before the lines that show a pass's answer
// (a skip before a bank line, a write to STATUS before a jump), in lower and
// in upper case.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/codegen/tests/pagefix_test_support.h"
#include "compiler/devices/sx_instructions.h"
#include "compiler/passes/writer/generate_asm.h"
#include "compiler/sxasm/encoding.h"
#include "compiler/targets/sx/sx_bank_check.h"
#include "compiler/targets/sx/sx_native_check.h"
#include "compiler/targets/sx/sx_page_check.h"
#include "compiler/targets/sx/sx_page_fixer.h"
#include "compiler/targets/sx/sx_post_pass.h"
#include "compiler/targets/sx/sx_target.h"
#include "compiler/targets/sx/tests/sx_test_support.h"

namespace {

using pagefix_test::fill;
using pagefix_test::Lines;

// The row's instruction in its first form: a register operand is `reg`, a
// bit 0, a literal 1, an address the label start.
std::string sample(const SxInstruction& row, const std::string& reg) {
    std::string form = row.operands;
    form = form.substr(0, form.find(" |"));
    for (const char* word : {"addr9", "addr8", "addr", "bit", "lit", "fr"}) {
        const std::string with = std::string(word) == "fr"    ? reg
                                 : std::string(word) == "bit" ? "0"
                                 : std::string(word) == "lit" ? "1"
                                                              : "start";
        for (std::size_t at = form.find(word); at != std::string::npos; at = form.find(word, at + with.size()))
            form.replace(at, std::string(word).size(), with);
    }
    return std::string(row.mnemonic) + (form.empty() ? "" : " " + form);
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

void fill_file(CAsmFileLines& file, const Lines& code) {
    fill(file, sx_test::join({sx_test::banked_variables(), {"\torg 0", "start"}, code}));
}

// The bank the bank proof finds at the access to _x: -1 unknown, -2 none
// found (the access never runs, or finds bank 1).
int bank_at_access(const Lines& code) {
    CAsmFileLines file;
    fill_file(file, code);
    const std::vector<CSXBankFault> faults = sx_bank_faults(file);
    return faults.empty() ? -2 : faults.front().selected;
}

// The page fixer's view of a line: whether its label scan counts a word for
// it, and whether it selects the page of its target (600, on page 1) before
// it, as for a jump or a call.
struct FixerView {
    bool counted = false;
    bool selects_target_page = false;
};

FixerView fixer_view(const std::string& text) {
    std::string line = "\t" + text;
    for (const char* name : {"start", "START"})
        if (const std::size_t at = line.find(name); at != std::string::npos) line.replace(at, 5, "far");
    CAsmFileLines file;
    fill_file(file, sx_test::join({{line, "after"}, sx_test::nops(598), {"far", "\tnop"}}));
    CSXPageFixer fixer(8192);
    FixerView view;
    CLabelTable labels;
    fixer.compute_label_addresses(labels, file);
    const CLabel* after = labels.find_label("after");
    view.counted = after && after->address() == 1;
    for (int pass = 0; pass < 8 && fixer.fix_pages(file, pass) != 0;) ++pass;
    const CListNode* before = nullptr;
    for (const CListNode* n = next_node(&file); n; before = n, n = next_node(n))
        if (CAsmLineList::line_text(n) == line + "\r\n" || CAsmLineList::line_text(n) == line) break;
    view.selects_target_page = before && std::string(CAsmLineList::line_text(before)).rfind("\tpage 512", 0) == 0;
    return view;
}

class SxInstructions : public pagefix_test::CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        use_chip("SX28AC");
    }
};

TEST_F(SxInstructions, EveryPassAnswersAsTheTableDoes) {
    CSXTarget target;
    CSXPageFixer fixer(8192);
    for (const SxInstruction& row : sx_instructions()) {
        for (const std::string& text : {sample(row, "_g"), upper(sample(row, "_g"))}) {
            SCOPED_TRACE(text);
            const std::string line = "\t" + text;
            // The skip tests of the front end, the back end's bank steps and
            // the page fixer.
            EXPECT_EQ(target.is_skip_mnemonic(row.mnemonic) != 0, row.skips);
            EXPECT_EQ(is_sx_skip(line.c_str()), row.skips);
            CAsmFileLines one;
            fill(one, {line});
            EXPECT_EQ(fixer.is_skip_instruction(next_node(&one)) != 0, row.skips);
            // The front end's tests of a function's last line.
            EXPECT_EQ(target.is_jump_line(line.c_str()) != 0, row.flow == SxFlow::jump);
            EXPECT_EQ(target.is_return_line(line.c_str()) != 0, row.flow == SxFlow::leave);
            EXPECT_EQ(target.is_interrupt_return_line(line.c_str()) != 0, row.interrupt_return);
            // The page fixer counts the word of every native instruction and
            // selects the page before every jump and call, in any case.
            EXPECT_EQ(sx_find_pattern(line.c_str()) != 0, row.native);
            if (row.native) {
                const FixerView view = fixer_view(text);
                EXPECT_TRUE(view.counted);
                EXPECT_EQ(view.selects_target_page, row.flow == SxFlow::jump || row.flow == SxFlow::call);
            }

            // The bank proof: where the chip goes after the instruction, and
            // whether it may pass over the line after it.
            const int after_skip = bank_at_access({"\tbank 030h", line, "\tbank 010h", "\tmov w, _x", "\tjmp start"});
            if (row.flow == SxFlow::jump || row.flow == SxFlow::leave) {
                EXPECT_EQ(after_skip, -2) << "the line after it runs";
            } else {
                EXPECT_EQ(after_skip, row.skips ? -1 : 0);
            }
            // Its bank effect, to the bank proof and to the removal of bank
            // lines that select the bank in force again.
            const int kept = bank_at_access({"\tbank 030h", line, "\tmov w, _x", "\tjmp start"});
            if (row.flow == SxFlow::next || row.flow == SxFlow::call) {
                EXPECT_EQ(kept, row.bank == SxBankEffect::keep ? -2 : -1);
            }
            CAsmFileLines again;
            fill(again, {"\tbank 030h", line, "\tbank 030h"});
            sx_remove_redundant_bank_lines(again);
            const std::string third = CAsmLineList::line_text(next_node(next_node(next_node(&again))));
            EXPECT_EQ(third.rfind("\tbank 030h", 0) == 0, row.bank != SxBankEffect::keep);
        }
        if (row.writes_register) {
            // A write to FSR leaves the bank unknown.
            const std::string line = "\t" + sample(row, "FSR");
            SCOPED_TRACE(line);
            EXPECT_EQ(bank_at_access({"\tbank 030h", line, "\tmov w, _x", "\tjmp start"}), -1);
        }
    }
}

TEST_F(SxInstructions, APageLeftUnknownIsFoundByTheCheckAndReselectedByTheFixer) {
    for (const SxInstruction& row : sx_instructions()) {
        if (row.flow != SxFlow::next) continue;
        for (const std::string& text :
             {sample(row, "3"), sample(row, "STATUS"), sample(row, "Status"), upper(sample(row, "3"))}) {
            SCOPED_TRACE(text);
            // A whole write to STATUS, or "page" with an operand the walk
            // cannot read, leaves the page unknown before the jump; "page"
            // with the label "start" selects that label's page.
            const bool names_label = text.find(" start") != std::string::npos;
            const bool unknown =
                sx_line_writes_page_bits(text.c_str()) || (row.page == SxPageEffect::select && !names_label);
            EXPECT_EQ(unknown, (row.writes_register && std::string(row.operands) != "fr.bit") ||
                                   (row.page == SxPageEffect::select && !names_label));
            {
                CAsmFileLines file;
                fill_file(file, {"\t" + text, "\tjmp start"});
                CSXPageFixer fixer(8192);
                clear_reports();
                EXPECT_EQ(check_sx_pages(file, fixer, 4), !unknown) << (reports().empty() ? "" : reports().front());
            }
            // A skip that writes STATUS itself leaves no place for a page
            // line between it and the jump it guards.
            if (row.page == SxPageEffect::select || (row.skips && unknown)) continue;
            // The fixer selects the page again before the jump; the check
            // then finds it.
            CAsmFileLines file;
            fill_file(file, {"\t" + text, "\tjmp start"});
            CSXPageFixer fixer(8192);
            int passes = 0;
            while (fixer.fix_pages(file, passes) != 0 && passes < 8) ++passes;
            EXPECT_EQ(passes > 0, unknown);
            clear_reports();
            EXPECT_TRUE(check_sx_pages(file, fixer, 4)) << (reports().empty() ? "" : reports().front());
        }
    }
}

// A line of every form of every row, its operands in range: "start" is a
// label at word 0.
std::string form_sample(const SxInstruction& row, const SxForm& form) {
    std::string operands = form.operands;
    for (int i = 0; i < form.operand_count; ++i) {
        static const char* const BY_KIND[] = {"8", "1", "1", "1", "b", "010h", "0", "start", "start"};
        operands.replace(operands.find('*'), 1, BY_KIND[static_cast<int>(form.fields[i].kind)]);
    }
    return std::string(row.mnemonic) + (operands.empty() ? "" : " " + operands);
}

// The forms are the table's own: every native row has forms and no other
// has; the native check, the page fixer and the internal assembler take a
// line of each form, in any case, as that form, and no other line of a
// native mnemonic. A form added to a row reaches them all; the message
// names the reader that does not take it.
TEST_F(SxInstructions, EveryReaderTakesEveryFormOfTheTable) {
    for (const SxInstruction& row : sx_instructions()) {
        EXPECT_EQ(row.native, row.form_count() > 0) << row.mnemonic;
        for (int i = 0; i < row.form_count(); ++i) {
            const std::string sample = form_sample(row, row.forms[i]);
            // The mnemonic and the fixed operand words in capitals; a label
            // keeps its case.
            std::string capitals = upper(sample);
            if (const std::size_t label = capitals.find("START"); label != std::string::npos)
                capitals.replace(label, 5, "start");
            for (const std::string& text : {sample, capitals}) {
                SCOPED_TRACE(text);
                const std::string line = "\t" + text;
                SxParsedLine parsed;
                EXPECT_TRUE(match_sx_line(line.c_str(), parsed)) << "the assembler's reader";
                EXPECT_EQ(parsed.form, &row.forms[i]) << "the assembler's reader";
                EXPECT_TRUE(is_native_sx_instruction(line.c_str())) << "the native check";
                EXPECT_NE(sx_find_pattern(line.c_str()), 0) << "the page fixer";
                const SxLine read = sx_read_line(line.c_str());
                EXPECT_EQ(read.kind, SxLineKind::instruction) << "the line reader";
                EXPECT_TRUE(read.is(row.op)) << "the line reader";
                EXPECT_EQ(read.form, &row.forms[i]) << "the line reader";
                EXPECT_EQ(sx_written_line_fault(line.c_str(), 2048), "") << "the check of written lines";
                CLabelTable labels;
                labels.add_label("start", 0);
                SxEncodeContext context;
                context.labels = &labels;
                context.memory_words = 2048;
                const std::uint16_t word = encode_sx_line(parsed, context);
                EXPECT_FALSE(context.failed) << "the assembler's encoding";
                EXPECT_EQ(word & ~0xFFFu, 0u) << "the assembler's encoding";
            }
        }
    }
}

// The one view of a line that every pass asks: what kind of line it is and,
// for an instruction, its row, its form and its operands, in any case. The
// bank and page lines are their rows' instructions, which select.
TEST(SxLineReader, TellsEveryKindOfLineInAnyCase) {
    using K = SxLineKind;
    struct Case {
        const char* text;
        K kind;
        const char* word;
        std::optional<SxOp> op;
        const char* form;  // nullptr: none
        const char* first;
        const char* second;
        bool selects;
    };
    const Case cases[] = {
        {"", K::empty, "", {}, nullptr, "", "", false},
        {" \t\r\n", K::empty, "", {}, nullptr, "", "", false},
        {"; a note", K::comment, "", {}, nullptr, "", "", false},
        {"\t;_remove_if_next_bank_", K::comment, "", {}, nullptr, "", "", false},
        {"label_0001\r\n", K::label, "label_0001", {}, nullptr, "", "", false},
        {"loop\tjmp loop", K::label, "loop", {}, nullptr, "", "", false},
        {"arr001_ dw 1,2", K::label, "arr001_", {}, nullptr, "", "", false},
        {"LIM\tequ\t5", K::label, "LIM", {}, nullptr, "", "", false},
        {"mov w, #5", K::label, "mov", {}, nullptr, "", "", false},
        {"\torg 0", K::directive, "org", {}, nullptr, "", "", false},
        {"\tRESET\tstart", K::directive, "RESET", {}, nullptr, "", "", false},
        {"\tdevice pins52", K::directive, "device", {}, nullptr, "", "", false},
        {"\twatch _x,8,udec", K::directive, "watch", {}, nullptr, "", "", false},
        {"\tdjnz _x, loop", K::directive, "djnz", {}, nullptr, "", "", false},
        {"\tmov w, #5", K::instruction, "mov", SxOp::mov, "w,#*", "5", "", false},
        {"  MOV  W , #5 ; five", K::instruction, "MOV", SxOp::mov, "w,#*", "5", "", false},
        {"\tMov W,_x\r\n", K::instruction, "Mov", SxOp::mov, "w,*", "_x", "", false},
        {"\tmov w, _x-w", K::instruction, "mov", SxOp::mov, "w,*-w", "_x", "", false},
        {"\tAND W,#255", K::instruction, "AND", SxOp::and_, "w,#*", "255", "", false},
        {"\tSUB __md__tmp5, W", K::instruction, "SUB", SxOp::sub, "*,w", "__md__tmp5", "", false},
        {"\tSETB STATUS.5", K::instruction, "SETB", SxOp::setb, "*.*", "STATUS", "5", false},
        {"\tsnb 3.2", K::instruction, "snb", SxOp::snb, "*.*", "3", "2", false},
        {"\tJMP $+2", K::instruction, "JMP", SxOp::jmp, "*", "$+2", "", false},
        {"\tjmp\tlabel_0002 ; on", K::instruction, "jmp", SxOp::jmp, "*", "label_0002", "", false},
        {"\tRETI", K::instruction, "RETI", SxOp::reti, "", "", "", false},
        {"\tretiw", K::instruction, "retiw", SxOp::retiw, "", "", "", false},
        {"\tbank 030h", K::instruction, "bank", SxOp::bank, "*", "030h", "", true},
        {"\tBANK 030H", K::instruction, "BANK", SxOp::bank, "*", "030H", "", true},
        {"\tPage 512", K::instruction, "Page", SxOp::page, "*", "512", "", true},
        // A mnemonic with operands of none of its forms, or of a row with
        // no forms: the row, and no form.
        {"\tjmp", K::instruction, "jmp", SxOp::jmp, nullptr, "", "", false},
        {"\tMOV _x", K::instruction, "MOV", SxOp::mov, nullptr, "", "", false},
        {"\tSKIP", K::instruction, "SKIP", SxOp::skip, nullptr, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SxLine line = sx_read_line(c.text);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.word, c.word);
        EXPECT_EQ(line.instruction ? std::optional<SxOp>(line.instruction->op) : std::nullopt, c.op);
        EXPECT_EQ(line.form ? std::string(line.form->operands) : "(none)", c.form ? c.form : "(none)");
        EXPECT_EQ(line.first, c.first);
        EXPECT_EQ(line.second, c.second);
        EXPECT_EQ(line.selects(), c.selects);
    }
}

// Each row is asked for by its own name, which is the row of its spelling.
TEST(SxLineReader, EveryRowIsTheRowOfItsMnemonic) {
    for (const SxInstruction& row : sx_instructions()) {
        SCOPED_TRACE(row.mnemonic);
        EXPECT_EQ(sx_instruction(row.mnemonic), &row);
        EXPECT_TRUE(sx_read_line(("\t" + upper(row.mnemonic)).c_str()).is(row.op));
    }
}

}  // namespace
