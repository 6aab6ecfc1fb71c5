// CTarget: what the routines that the compiler writes itself (the delays and
// the BCD conversions) need of the target, in the forms of the target
// families: the chips' clock and cycle, and the instructions those routines
// write in forms of their own.
#include <string>

#include "compiler/codegen/target/target.h"
#include "compiler/devices/catalogue.h"

namespace {

constexpr std::uint32_t PIC_DEFAULT_CLOCK = 4000000;
constexpr std::uint32_t SX_DEFAULT_CLOCK = 50000000;

bool is_sx(const CTarget& target) { return target.family() == FAMILY_SX; }

}  // namespace

// Drops the blank along with the mark but keeps what follows, so a line end survives: "\tnop
// ;_remove_if_next_bank_\r\n" becomes "\tnop\r\n".
std::string without_bank_slot_mark(std::string_view line) {
    // Ends up just behind the first word, 4 for "\tnop". The casts keep bytes above 127 from
    // comparing as negative, and so as blanks, where char is signed.
    std::size_t after = 0;
    while (after < line.size() && static_cast<unsigned char>(line[after]) <= ' ') ++after;
    while (after < line.size() && static_cast<unsigned char>(line[after]) > ' ' && line[after] != ';') ++after;
    const std::string_view mark = BANK_SLOT_MARK;
    // The order matters: substr throws when it starts beyond the end, and only a blank found at
    // after guarantees that after + 1 is still within the line.
    if (line.substr(after, 1) != " " || line.substr(after + 1, mark.size()) != mark) return {};
    return std::string(line.substr(0, after)) + std::string(line.substr(after + 1 + mark.size()));
}

std::uint32_t CTarget::default_clock_frequency() { return is_sx(*this) ? SX_DEFAULT_CLOCK : PIC_DEFAULT_CLOCK; }

std::int32_t CTarget::has_turbo_cycles() { return is_sx(*this) ? 1 : 0; }

// Replaces whatever buffer held; a null operand is written as empty text. With "10", LOAD_NUMBER
// gives "\tmovlw D'10'" or "\tmov w, #10".
void CTarget::routine_instruction(CRoutineInstruction which, const char* operand, std::string& buffer) {
    const std::string x = operand ? operand : "";
    const bool sx = is_sx(*this);
    switch (which) {
    case CRoutineInstruction::SHIFT_COUNT_RIGHT: buffer = sx ? "\trr " + x : "\trrf " + x + ", 1"; return;
    case CRoutineInstruction::LOAD_NUMBER: buffer = sx ? "\tmov w, #" + x : "\tmovlw D'" + x + "'"; return;
    case CRoutineInstruction::AND_W_INTO: buffer = sx ? "\tand " + x + ", w" : "\tandwf " + x + ", 1"; return;
    case CRoutineInstruction::SUBTRACT_W_FROM: buffer = sx ? "\tsub " + x + ", w" : "\tsubwf " + x + ", 1"; return;
    case CRoutineInstruction::ROTATE_RIGHT_TO_W: buffer = sx ? "\tmov w, >>" + x : "\trrf " + x + ", W"; return;
    case CRoutineInstruction::ROTATE_RIGHT: buffer = sx ? "\trr " + x : "\trrf " + x + ", F"; return;
    case CRoutineInstruction::ROTATE_LEFT_TO_W: buffer = sx ? "\tmov w, <<" + x : "\trlf " + x + ", W"; return;
    case CRoutineInstruction::ROTATE_LEFT: buffer = sx ? "\trl " + x : "\trlf " + x + ", F"; return;
    case CRoutineInstruction::SWAP_TO_W: buffer = sx ? "\tmov w, <>" + x : "\tswapf " + x + ", W"; return;
    // Both forms compute variable minus W, so the operands cannot be exchanged; the variable
    // itself keeps its value.
    case CRoutineInstruction::SUBTRACT_W_TO_W: buffer = sx ? "\tmov w, " + x + " - w" : "\tsubwf " + x + ", W"; return;
    case CRoutineInstruction::ADD_W_INTO: buffer = sx ? "\tadd " + x + ", w" : "\taddwf " + x + ", F"; return;
    // The same text for both families, the operand ignored. without_bank_slot_mark accepts exactly
    // one blank before the mark, so the two must change together.
    case CRoutineInstruction::BANK_SLOT: buffer = std::string("\tnop ") + BANK_SLOT_MARK; return;
    }
    // Reached only by a value that is none of the enumerators, since each case returns; the caller
    // then gets an empty line instead of its old text.
    buffer.clear();
}

// The family is tested first, so the chip is looked up only for targets outside the SX family.
const char* CTarget::routine_result_cell() {
    if (is_sx(*this)) return nullptr;
    const CDeviceInfo* chip = &current_chip();
    return has_twelve_bit_core(chip) ? "_C5X_tmp" : nullptr;
}
