#include "compiler/codegen/check/pic_state_check.h"

#include "compiler/codegen/check/select_check.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/asm_analyser.h"
#include "compiler/codegen/pagefix/asm_patterns.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/pagefix/bank_pass.h"
#include "compiler/codegen/pagefix/computed_jumps.h"
#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/devices/catalogue.h"
#include "compiler/devices/pic_instructions.h"
#include "compiler/support/diagnostics.h"

using namespace asm_text;

namespace {

// Opcode numbers of the instruction patterns whose values the walk follows;
// the rest it reads from the instruction table.
enum : std::uint32_t {
    OP_ADDLW = 11,
    OP_CLRW = 14,
    OP_CLRF = 15,
    OP_BCF = 26,
    OP_BSF = 27,
    OP_MOVWF = 30,
    OP_MOVLW = 33,
};

constexpr std::uint8_t PCL = 2;
constexpr std::uint8_t STATUS = 3;
constexpr std::uint8_t FSR = 4;
constexpr std::uint8_t PCLATH = 10;

bool is_org_line(const char* text) {
    const char* p = skip_blanks(text);
    return is_blank(text[0]) && begins_with_nocase(p, "org") && is_blank(p[3]);
}

// A register operand as an address: STATUS, FSR, PCL and PCLATH by name or
// number, as the instruction table reads them; -1 for any other.
int register_address(const std::string& operand) {
    return pic_core_register(operand,
                             has_twelve_bit_core(&current_chip()) ? PicCore::twelve_bit : PicCore::fourteen_bit);
}

// A bit operand as a number, as the instruction table reads it.
int bit_number(const std::string& operand) { return pic_bit_number(operand); }

// "HIGH(" and a constant table's label, with or without "+1", and ")".
bool is_wide_table_high(const std::string& operand) {
    if (operand.compare(0, 5, "HIGH(") != 0 || operand.back() != ')') return false;
    const std::string inner = operand.substr(5, operand.size() - 6);
    return is_table_name(inner.substr(0, inner.find('+')));
}

// Reads the finished lines into the walk's terms.
class CPicReader {
public:
    CPicReader(const CAsmLineList& list, const CAsmAnalyser& analyser, const CPicSelectBits& bits)
        : m_list(list), m_analyser(analyser), m_bits(bits), m_banks(list, analyser) {}

    void read(CSelectProgram& program, CSelectSetup& setup);

private:
    void describe(CSelectInstruction& insn, std::uint32_t opcode, const std::string& operand1,
                  const std::string& operand2) const;

    const CAsmLineList& m_list;
    const CAsmAnalyser& m_analyser;
    const CPicSelectBits& m_bits;
    COperandBanks m_banks;
};

void CPicReader::describe(CSelectInstruction& insn, std::uint32_t opcode, const std::string& operand1,
                          const std::string& operand2) const {
    using Flow = CSelectInstruction::Flow;
    const PicInstruction* row = pattern_instruction(opcode);
    // A word address written as a number is walked as the distance to it.
    auto target = [&]() -> std::string {
        const std::optional<long> number = pic_number(operand1);
        if (!number) return operand1;
        const long distance = *number - insn.address;
        return distance < 0 ? "$-" + std::to_string(-distance) : "$+" + std::to_string(distance);
    };
    switch (row ? row->flow : PicFlow::next) {
    case PicFlow::jump:
        insn.flow = Flow::jump;
        insn.target = target();
        break;
    case PicFlow::call:
        insn.flow = Flow::call;
        insn.target = target();
        break;
    case PicFlow::leave: insn.flow = Flow::leave; break;
    case PicFlow::next: break;
    }
    // W.
    if (opcode == OP_MOVLW) {
        insn.w = CSelectInstruction::W::load;
        insn.literal = operand1;
    } else if (opcode == OP_CLRW) {
        insn.w = CSelectInstruction::W::load;
        insn.literal.assign(1, '0');
    } else if (opcode == OP_ADDLW && is_wide_table_high(operand1)) {
        // The read of a table of more than 256 entries adds the index's high
        // byte to the table's: the table lies within one code page (the
        // final pass refuses it otherwise), so the sum's page bits are the
        // table's whatever the index.
        insn.w = CSelectInstruction::W::load;
        insn.literal = operand1;
        insn.w_load_mask = static_cast<std::uint8_t>(1u << m_bits.page_bit[0] | 1u << m_bits.page_bit[1]);
    } else if (opcode == OP_ADDLW) {
        insn.w = CSelectInstruction::W::add;
        insn.literal = operand1;
    } else if (pattern_keeps_w(opcode)) {
        insn.w = CSelectInstruction::W::keep;
    }
    // The select bits written.
    const int reg = register_address(operand1);
    const bool single = opcode == OP_BCF || opcode == OP_BSF;
    if (reg >= 0 && (single || pattern_writes_register(opcode))) {
        const int bit = single ? bit_number(operand2) : -1;
        for (int i = 0; i < 2; ++i) {
            const struct {
                bool match;
                int select;
                std::uint8_t number;
            } places[2] = {
                {reg == m_bits.page_register && (!single || bit == m_bits.page_bit[i]), SELECT_PAGE0 + i,
                 m_bits.page_bit[i]},
                {reg == m_bits.bank_register && (!single || bit == m_bits.bank_bit[i]), SELECT_BANK0 + i,
                 m_bits.bank_bit[i]},
            };
            for (const auto& place : places) {
                if (!place.match) continue;
                const auto mask = static_cast<std::uint8_t>(1u << place.select);
                if (single || opcode == OP_CLRF) {
                    insn.set_mask |= mask;
                    if (opcode == OP_BSF) insn.set_value |= mask;
                } else if (opcode == OP_MOVWF) {
                    insn.from_w_mask |= mask;
                    insn.w_bit[place.select] = place.number;
                } else {
                    insn.forget_mask |= mask;
                }
            }
        }
    }
    if (reg == PCL && pattern_writes_register(opcode)) insn.computed = true;
    if (m_bits.bank_bits > 0 && is_file_register_opcode(opcode)) {
        insn.bank = m_banks.bank_needed(operand1);
        insn.operand = operand1;
    }
}

void CPicReader::read(CSelectProgram& program, CSelectSetup& setup) {
    std::int32_t address = 0;
    int line = 0;
    std::vector<std::string> pending;  // labels waiting for their instruction
    bool in_code = false;
    int vector = -1;  // the org address the next instruction stands at
    CAsmOperands operands;
    // Each instruction is a line of the file: room for them all at once
    // instead of a copy of every instruction read so far at each growth.
    program.code.reserve(static_cast<std::size_t>(std::max(m_list.count(), 0)));
    for (const CListNode* node = next_node(&m_list); node; node = next_node(node)) {
        ++line;
        const char* text = text_of(node);
        if (is_org_line(text)) {
            // Labels behind the last instruction before an org line stand
            // past the code there, where no instruction runs: a jump to one
            // is proved by no page (the code at the org's address is not
            // theirs).
            for (std::string& name : pending) program.loose_labels.emplace_back(std::move(name), address);
            pending.clear();
            address = read_address(skip_blanks(skip_blanks(text) + 3));
            if (address == 0) in_code = true;
            vector = address;
            continue;
        }
        if (!in_code) continue;
        if (is_above_blank(text[0]) && text[0] != ';') {
            pending.push_back(label_name_of(text));
            continue;
        }
        const char* word = skip_blanks(text);
        if (!is_blank(text[0]) || !m_analyser.is_instruction(word)) continue;
        CSelectInstruction insn;
        insn.node = node;
        insn.line = line;
        insn.address = address++;
        insn.skip = m_analyser.is_skip_instruction(node) != 0;
        const std::uint32_t opcode = parse_asm_operands(operands, word);
        describe(insn, opcode, operands.first, operands.second);
        const int index = static_cast<int>(program.code.size());
        if (vector == 0) setup.reset = index;
        if (vector == 4 && m_bits.interrupt_vector) setup.interrupt = index;
        vector = -1;
        for (std::string& name : pending) program.labels.emplace_back(std::move(name), index);
        pending.clear();
        program.code.push_back(std::move(insn));
    }
    for (std::string& name : pending) program.loose_labels.emplace_back(std::move(name), address);
}

int bits_for(std::uint32_t count) { return count > 2 ? 2 : count > 1 ? 1 : 0; }

}  // namespace

CPicSelectBits current_chip_select_bits() {
    const CDeviceInfo& chip = current_chip();
    const bool twelve_bit = has_twelve_bit_core(&chip);
    CPicSelectBits bits{};
    bits.page_bits = bits_for(chip.pages);
    // The banks of the chip's registers, not only of its RAM: a chip whose
    // RAM lies in bank 0 keeps TRISB and OPTION_REG in bank 1.
    bits.bank_bits = bits_for(static_cast<std::uint32_t>(register_bank_count(&chip)));
    if (twelve_bit) {
        bits.page_register = STATUS;
        bits.page_bit[0] = 5;
        bits.page_bit[1] = 6;
        bits.bank_register = FSR;
        bits.bank_bit[0] = 5;
        bits.bank_bit[1] = 6;
        bits.banks_cleared_at_reset = false;
        bits.interrupt_vector = false;
    } else {
        bits.page_register = PCLATH;
        bits.page_bit[0] = 3;
        bits.page_bit[1] = 4;
        bits.bank_register = STATUS;
        bits.bank_bit[0] = 5;
        bits.bank_bit[1] = 6;
        bits.banks_cleared_at_reset = true;
        bits.interrupt_vector = true;
    }
    return bits;
}

bool check_pic_select_bits(const CAsmLineList& list, const CAsmAnalyser& analyser, const CPicSelectBits& bits) {
    CSelectProgram program;
    CSelectSetup setup;
    setup.page_bits = bits.page_bits;
    setup.bank_bits = bits.bank_bits;
    setup.page_words = analyser.page_size();
    setup.cleared_at_reset =
        static_cast<std::uint8_t>(((1u << bits.page_bits) - 1) << SELECT_PAGE0 |
                                  (bits.banks_cleared_at_reset ? ((1u << bits.bank_bits) - 1) << SELECT_BANK0 : 0u));
    CPicReader reader(list, analyser, bits);
    reader.read(program, setup);
    return check_select_bits(program, setup);
}
