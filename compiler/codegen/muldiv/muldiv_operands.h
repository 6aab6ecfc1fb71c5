// What the multiply and divide generators share: the frame of one operation
// (the record's lines, the pending increments, the operands' consumption) and
// the moves of operands into work cells.
#pragma once

#include <cstdint>

#include "compiler/codegen/muldiv/muldiv_lines.h"
#include "compiler/codegen/target/expr_op.h"

class CTargetControlFlow;
class CTargetEmitters;
class CTargetLayout;
class CTargetOperations;

// A constant operand's bytes.
inline std::uint16_t low_byte_of(const CExprOp& op) { return static_cast<std::uint16_t>(op.value & 0xFF); }
inline std::uint16_t high_byte_of(const CExprOp& op) { return static_cast<std::uint16_t>((op.value >> 8) & 0xFF); }
// A variable operand's assembler name.
const char* operand_name(CExprOp& op);

// One multiplication or division being written: the operands, the
// operator's record and its lines. The pending increments and the moves of
// operands come from the target's operations, the lines from its emitters,
// control flow and layout.
class CMulDivOperation {
public:
    // Writes the pending prefix increments of the left, then the right operand.
    CMulDivOperation(CTargetOperations& operations, CTargetEmitters& emitters, CTargetControlFlow& control_flow,
                     CTargetLayout& layout, CExprOp& left, CExprOp& right, CExprOp& result, std::int32_t line);

    CTargetOperations& operations() { return m_operations; }
    CTargetEmitters& emitters() { return m_lines.emitters(); }
    CTargetControlFlow& control_flow() { return m_lines.control_flow(); }
    CTargetLayout& layout() { return m_lines.layout(); }
    CExprOp& left() { return m_left; }
    CExprOp& right() { return m_right; }
    CExprOp& result() { return m_result; }
    std::int32_t line() const { return m_line; }
    CMulDivLines& out() { return m_lines; }
    // The running index into the result's lines (gen_move takes it by address).
    std::uint16_t& index() { return m_out.index(); }

    // The end of a successful operation: the result's width, the pending
    // postfix increments, the operands consumed and the result computed.
    // When the lines did not fit into the record, an internal error is
    // reported instead and nothing is consumed.
    void finish(std::uint16_t width);

private:
    CTargetOperations& m_operations;
    CExprOp& m_left;
    CExprOp& m_right;
    CExprOp& m_result;
    std::int32_t m_line;
    CResultLineOut m_out;
    CMulDivLines m_lines;
};

// The call forms' move of an operand into two work cells (assembler names):
// a constant byte by byte (a byte of 0 cleared), a variable from its bytes (an
// 8-bit one with a high byte of 0), a computed operand from W and, at 16 bits,
// from the first free temporary. Every store or clear of a cell comes after
// the cell's bank line. An operand of another kind is reported with the error
// text at the source line and gives no lines.
void move_operand_to_cells(CMulDivLines& out, CExprOp& op, const char* low_cell, const char* high_cell,
                           const char* error, std::int32_t line);
// A computed operand's lines and the move of its value into two cells, as above.
void move_computed_to_cells(CMulDivLines& out, CExprOp& op, const char* low_cell, const char* high_cell);
