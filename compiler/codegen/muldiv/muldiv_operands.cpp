/*
 * Frames one multiplication or division and moves its operands into work cells. Construction
 * writes the pending prefix steps, the generator then adds its own lines, and finish() appends the
 * postfix steps and marks the operands consumed. All of them advance one index into the result's
 * record, so their order is the order in which the code runs.
 */
#include "compiler/codegen/muldiv/muldiv_operands.h"

#include <string>

#include "compiler/codegen/target/target_operations.h"
#include "compiler/codegen/target/target_ops.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/support/diagnostics.h"

const char* operand_name(CExprOp& op) {
    const CStr* name = op.lines.at(0);
    return name ? name->c_str() : "";
}

CMulDivOperation::CMulDivOperation(CTargetOperations& operations, CTargetEmitters& emitters,
                                   CTargetControlFlow& control_flow, CTargetLayout& layout, CExprOp& left,
                                   CExprOp& right, CExprOp& result, std::int32_t line)
    : m_operations(operations), m_left(left), m_right(right), m_result(result), m_line(line), m_out(&result),
      m_lines(emitters, control_flow, layout, m_out) {
    index() = operations.append_increment(&left, &result, index());
    index() = operations.append_increment(&right, &result, index());
}

void CMulDivOperation::finish(std::uint16_t width) {
    m_result.width = width;
    index() = m_operations.append_decrement(&m_left, &m_result, index());
    index() = m_operations.append_decrement(&m_right, &m_result, index());
    // Checked before the opcodes change: operands that keep theirs tell the expression code that
    // the operation failed.
    if (m_out.overflowed()) {
        // The record cannot hold the lines: the code would be cut short.
        report_expression_too_long(m_line);
        return;
    }
    m_out.finish();
    m_left.opcode = OP_NONE;
    m_right.opcode = OP_NONE;
    m_result.opcode = OP_CODE;
}

namespace {

// A constant byte into a cell whose bank line has been written.
void byte_to_cell(CMulDivLines& out, std::uint16_t byte, const char* cell) {
    // A zero byte needs no load: the constant 0x0100 clears the low cell, then loads 1 and stores
    // it in the high cell.
    if (byte != 0) {
        out.load_const(byte);
        out.store_w(cell);
    } else {
        out.clear(cell);
    }
}

}  // namespace

void move_computed_to_cells(CMulDivLines& out, CExprOp& op, const char* low_cell, const char* high_cell) {
    out.computed(op);
    out.bank(low_cell);
    // The low byte arrives in W, so it must be stored before the high byte is loaded over it.
    out.store_w(low_cell);
    out.bank(high_cell);
    if (op.width == 8) {
        out.clear(high_cell);
    } else {
        out.load_w(TMP_NEW);
        out.store_w(high_cell);
        // Reading through TMP_NEW counted the temporary as live; this gives it back.
        out.control(-1);
    }
}

void move_operand_to_cells(CMulDivLines& out, CExprOp& op, const char* low_cell, const char* high_cell,
                           const char* error, std::int32_t line) {
    switch (op.opcode) {
    case OP_CONST:
        out.bank(low_cell);
        byte_to_cell(out, low_byte_of(op), low_cell);
        out.bank(high_cell);
        byte_to_cell(out, high_byte_of(op), high_cell);
        break;
    case OP_VAR: {
        const char* name = operand_name(op);
        out.load_w(name);
        out.bank(low_cell);
        out.store_w(low_cell);
        if (op.width == 8) {
            out.bank(high_cell);
            out.clear(high_cell);
        } else {
            // Offset 1 is the variable's high byte.
            out.load_w(name, 1);
            out.bank(high_cell);
            out.store_w(high_cell);
        }
        break;
    }
    case OP_CODE: move_computed_to_cells(out, op, low_cell, high_cell); break;
    default: report_error(line, error); break;
    }
}
