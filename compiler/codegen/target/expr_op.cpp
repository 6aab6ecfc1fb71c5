/*
 * Builds an operation record, deriving its starting width from opcode and value.
 */
#include "compiler/codegen/target/expr_op.h"

namespace {

std::uint16_t initial_width(std::int32_t opcode, std::int32_t value) {
    if (opcode == OP_CODE) return 8;
    // 255 gives 8; -1 masks to 0xFFFF and gives 16; 0x10005 masks to 5 and gives 8.
    if (opcode == OP_CONST) return (static_cast<std::uint32_t>(value) & 0xFFFFu) < 256 ? 8 : 16;
    return 0;
}

}  // namespace

CExprOp::CExprOp(std::int32_t opcode_, std::int32_t value_, std::int32_t uo_)
    : opcode(opcode_), value(value_), lines(), uo(uo_), width(initial_width(opcode_, value_)) {}
