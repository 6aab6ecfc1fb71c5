#include "compiler/targets/sx/sx_page_check.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/codegen/check/select_check.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/devices/sx_instructions.h"
#include "compiler/targets/sx/sx_page_fixer.h"

using namespace asm_text;

namespace {

// The status bits PA0 to PA2.
constexpr int FIRST_PAGE_BIT = 5;

// The operands of an instruction text (from its mnemonic on), blanks left
// out: the first up to ',' (or '.' for a bit), the second after it.
void operands_of(const char* word, std::string& first, std::string& second) {
    first.clear();
    second.clear();
    const char* p = skip_word(word);
    std::string* out = &first;
    for (; *p && *p != ';' && *p != '\r' && *p != '\n'; ++p) {
        if (*p == ' ' || *p == '\t') continue;
        if ((*p == ',' || *p == '.') && out == &first) {
            out = &second;
            continue;
        }
        out->push_back(*p);
    }
}

// A jump or call target for the walk: a number or "$" with its steps (as
// the operand reader reads them) as the distance from the instruction, a
// label as it is.
std::string walk_target(const std::string& operand, std::int32_t address) {
    const SxOperand read = sx_read_operand(operand);
    long to = 0;
    if (read.form == SxOperandForm::number)
        to = read.number;
    else if (read.form == SxOperandForm::here)
        to = read.value_from(address);
    else
        return operand;
    const long distance = to - address;
    return distance < 0 ? "$-" + std::to_string(-distance) : "$+" + std::to_string(distance);
}

bool is_pc(const std::string& operand) { return operand == "PC" || operand == "pc" || operand == "2"; }

// What the instruction of the row does to the page bits and the flow, in the
// walk's terms.
void describe(CSelectInstruction& insn, const SxInstruction& row, const std::string& first, const std::string& second,
              int page_bits) {
    using Flow = CSelectInstruction::Flow;
    const auto page_mask = static_cast<std::uint8_t>(((1u << page_bits) - 1) << SELECT_PAGE0);
    insn.w = CSelectInstruction::W::unknown;
    insn.skip = row.skips;
    switch (row.flow) {
    case SxFlow::jump:
        if (is_pc(first.substr(0, first.find('+')))) {
            insn.computed = true;  // jmp PC+w
            insn.flow = Flow::leave;
        } else {
            insn.flow = Flow::jump;
            insn.target = walk_target(first, insn.address);
        }
        return;
    case SxFlow::call:
        insn.flow = Flow::call;
        insn.target = walk_target(first, insn.address);
        return;
    case SxFlow::leave:
        // "retp" returns with the caller's page selected.
        if (row.page == SxPageEffect::caller) insn.forget_mask = page_mask;
        insn.flow = Flow::leave;
        return;
    case SxFlow::next: break;
    }
    if (row.page == SxPageEffect::select) {
        const SxOperand read = sx_read_operand(first);
        if (read.form == SxOperandForm::number || read.form == SxOperandForm::here) {
            const long address = read.form == SxOperandForm::number ? read.number : read.value_from(insn.address);
            const auto page = static_cast<std::int32_t>(address / CSXPageFixer::PAGE_WORDS);
            insn.set_mask = page_mask;
            insn.set_value = static_cast<std::uint8_t>((page << SELECT_PAGE0) & page_mask);
        } else {
            insn.forget_mask = page_mask;
        }
        return;
    }
    if (!row.writes_register) return;
    if (std::string_view(row.operands) == "fr.bit") {
        // One bit: a page bit of STATUS takes the value written.
        const bool set = row.op == SxOp::setb;
        const int bit = read_decimal(second.c_str()) - FIRST_PAGE_BIT;
        if (sx_names_status(first) && bit >= 0 && bit < page_bits) {
            insn.set_mask = static_cast<std::uint8_t>(1u << (SELECT_PAGE0 + bit));
            if (set) insn.set_value = insn.set_mask;
        }
        return;
    }
    if (sx_writes_page_bits(row, first)) insn.forget_mask = page_mask;
    // A write to the program counter jumps into the table behind it.
    if (is_pc(first)) {
        insn.computed = true;
        insn.flow = Flow::leave;
    }
}

// A page line that names a label ("page skipit", "page _main__code")
// selects the page the label stands in, once every label's word is known.
void select_labelled_pages(CSelectProgram& program, const std::vector<int>& page_lines, int page_bits) {
    if (page_lines.empty()) return;
    std::unordered_map<std::string, std::int32_t> words;
    for (const auto& [name, index] : program.labels)
        words.emplace(name, program.code[static_cast<std::size_t>(index)].address);
    for (const auto& [name, address] : program.loose_labels) words.emplace(name, address);
    const auto page_mask = static_cast<std::uint8_t>(((1u << page_bits) - 1) << SELECT_PAGE0);
    std::string first;
    std::string second;
    for (const int index : page_lines) {
        CSelectInstruction& insn = program.code[static_cast<std::size_t>(index)];
        operands_of(skip_blanks(text_of(insn.node)), first, second);
        const SxOperand read = sx_read_operand(first);
        const auto found = words.find(read.name);
        if (found == words.end()) continue;
        const auto page = static_cast<std::int32_t>(read.value_from(found->second) / CSXPageFixer::PAGE_WORDS);
        insn.forget_mask = 0;
        insn.set_mask = page_mask;
        insn.set_value = static_cast<std::uint8_t>((page << SELECT_PAGE0) & page_mask);
    }
}

}  // namespace

bool check_sx_pages(const CAsmLineList& list, const CSXPageFixer& fixer, int pages) {
    CSelectSetup setup;
    setup.page_bits = pages > 4 ? 3 : pages > 2 ? 2 : pages > 1 ? 1 : 0;
    setup.page_words = CSXPageFixer::PAGE_WORDS;
    // A reset clears the page bits; the interrupt entry is word 0.
    setup.cleared_at_reset = static_cast<std::uint8_t>(((1u << setup.page_bits) - 1) << SELECT_PAGE0);
    // The interrupt runs from word 0 with page 0, as the page fixer takes it.
    setup.cleared_at_interrupt = setup.cleared_at_reset;
    CSelectProgram program;
    std::int32_t address = 0;
    int line = 0;
    bool in_code = false;
    std::string reset_label;
    std::vector<std::string> pending;
    std::string first;
    std::string second;
    bool at_org = false;
    std::vector<int> page_of_label;  // the page lines that name a label
    // Each instruction is a line of the file (see the PIC's reader).
    program.code.reserve(static_cast<std::size_t>(std::max(list.count(), 0)));
    for (const CListNode* node = next_node(&list); node; node = next_node(node)) {
        ++line;
        const char* text = text_of(node);
        const char* word = skip_blanks(text);
        if (is_blank(text[0]) && begins_with_nocase(word, "reset") && is_blank(word[5])) {
            operands_of(word, first, second);
            reset_label = first;
            continue;
        }
        if (is_blank(text[0]) && begins_with_nocase(word, "org") && is_blank(word[3])) {
            // As on a PIC: labels past the last instruction before an org
            // line are not the labels of the code the org places.
            for (std::string& name : pending) program.loose_labels.emplace_back(std::move(name), address);
            pending.clear();
            address = read_address(skip_blanks(word + 3));
            in_code = true;
            at_org = address == 0;
            continue;
        }
        if (!in_code) continue;
        if (is_above_blank(text[0]) && text[0] != ';') {
            pending.push_back(label_name_of(text));
            continue;
        }
        if (!is_blank(text[0]) || !fixer.is_instruction(word)) continue;
        CSelectInstruction insn;
        insn.node = node;
        insn.line = line;
        insn.address = address++;
        operands_of(word, first, second);
        const int index = static_cast<int>(program.code.size());
        if (const SxInstruction* row = sx_instruction_of_line(word)) {
            describe(insn, *row, first, second, setup.page_bits);
            if (row->page == SxPageEffect::select && sx_read_operand(first).form == SxOperandForm::name)
                page_of_label.push_back(index);
        }
        if (at_org) setup.interrupt = index;
        at_org = false;
        for (std::string& name : pending) {
            if (name == reset_label) setup.reset = index;
            program.labels.emplace_back(std::move(name), index);
        }
        pending.clear();
        program.code.push_back(std::move(insn));
    }
    for (std::string& name : pending) program.loose_labels.emplace_back(std::move(name), address);
    select_labelled_pages(program, page_of_label, setup.page_bits);
    return check_select_bits(program, setup);
}
