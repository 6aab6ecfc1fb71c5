// The multiply generator: shift-and-add loops, an 8 by 8 one of 9 passes and a
// 16 by 16 one of 16 passes that keeps the low 16 bits of the product, inline
// or in the helper routines _mul8 and _mul16. The product is always 16 bits
// wide.
//
// Temporaries are written as placeholders and control lines (temporaries.h);
// below, T(k) is the temporary k places above the count of live temporaries
// at which the multiplication starts.
#include <string>

#include "compiler/codegen/muldiv/helper_routines.h"
#include "compiler/codegen/muldiv/muldiv.h"
#include "compiler/codegen/muldiv/muldiv_operands.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/support/diagnostics.h"

namespace {

const char LEFT_ERROR[] = "Code error #pic40";
const char RIGHT_ERROR[] = "Code error #pic41";

const char* cell(int n) { return work_cell_asm_name(n); }

// 8 by 8, inline. T(0) the product's high byte, T(1) the multiplier and then
// the product's low byte, T(2) the pass counter; the right operand stays in W
// as the multiplicand.
void multiply8_inline(CMulDivOperation& op, const std::string& loop) {
    CMulDivLines& out = op.out();
    CExprOp& left = op.left();
    CExprOp& right = op.right();

    out.clear(TMP_NEW);  // T(0) := 0
    out.load_const(9);
    out.control(+1);
    out.store_w(TMP_NEW);  // T(2) := 9
    out.control(-2);

    // The multiplier into T(1); a computed one's own temporaries lie above T(2).
    switch (left.opcode) {
    case OP_VAR:
        out.load_w(operand_name(left));
        out.store_w(TMP_NEW);
        break;
    case OP_CONST:
        if (low_byte_of(left) != 0) {
            out.load_const(low_byte_of(left));
            out.store_w(TMP_NEW);
        } else {
            out.clear(TMP_NEW);
        }
        break;
    case OP_CODE:
        out.control(+2);
        out.computed(left);
        out.control(-2);
        out.store_w(TMP_NEW);
        break;
    default: report_error(op.line(), LEFT_ERROR); break;
    }

    // The multiplicand into W.
    switch (right.opcode) {
    case OP_VAR: out.load_w(operand_name(right)); break;
    case OP_CONST: out.load_const(low_byte_of(right)); break;
    case OP_CODE:
        out.control(+1);
        out.computed(right);
        out.control(-1);
        break;
    default: report_error(op.line(), RIGHT_ERROR); break;
    }

    out.clear_carry();
    out.label(loop);
    out.control(-2);
    out.rotate_right(TMP_NEW);  // T(0)
    out.rotate_right(TMP_NEW);  // T(1): the multiplier's lowest bit into the carry
    out.control(-2);
    out.add_if_carry(TMP_NEW);  // T(0) += W
    out.control(+1);
    out.dec_skip_zero(TMP_NEW);  // T(2)
    out.goto_label(loop);
    out.control(-2);
    out.load_w(TMP_NEW);  // W := T(1), the low byte
    out.control(-2);
}

// 8 by 8, calling _mul8: the left operand in cell 0, the right one in cell 1.
bool multiply8_call(CMulDivOperation& op, const std::string& loop, const CMulDivForm& form) {
    CMulDivLines& out = op.out();
    CExprOp& left = op.left();
    CExprOp& right = op.right();
    register_work_cells(2);

    // A computed right operand may call a routine itself: until its lines have
    // run the left operand waits in a temporary instead of its cell.
    const bool left_waits = right.opcode == OP_CODE;
    const char* destination = left_waits ? TMP_NEW : cell(0);
    auto bank_of_destination = [&] {
        if (!left_waits) out.bank(cell(0));
    };
    switch (left.opcode) {
    case OP_CONST:
        if (low_byte_of(left) != 0) {
            out.load_const(low_byte_of(left));
            bank_of_destination();
            out.store_w(destination);
        } else {
            bank_of_destination();
            out.clear(destination);
        }
        break;
    case OP_VAR:
        out.load_w(operand_name(left));
        bank_of_destination();
        out.store_w(destination);
        break;
    case OP_CODE:
        out.computed(left);
        bank_of_destination();
        out.store_w(destination);
        break;
    default: report_error(op.line(), LEFT_ERROR); break;
    }

    switch (right.opcode) {
    case OP_CONST:
        out.bank(cell(1));
        if (low_byte_of(right) != 0) {
            out.load_const(low_byte_of(right));
            out.store_w(cell(1));
        } else {
            out.clear(cell(1));
        }
        break;
    case OP_VAR:
        out.load_w(operand_name(right));
        out.bank(cell(1));
        out.store_w(cell(1));
        break;
    case OP_CODE:
        out.computed(right);
        out.bank(cell(1));
        out.store_w(cell(1));
        out.load_w(TMP_RELEASE);  // the left operand back from its temporary
        out.bank(cell(0));
        out.store_w(cell(0));
        break;
    default: report_error(op.line(), RIGHT_ERROR); break;
    }

    emit_routine_call(out, MUL8_ROUTINE, form.twelve_bit_core);

    const auto write_body = [&](CMulDivLines& body) {
        body.load_const(9);
        body.bank(cell(2));
        body.store_w(cell(2));
        body.bank(cell(0));
        body.load_w(cell(0));  // the left operand becomes the multiplicand in W
        body.clear(cell(0));
        body.clear_carry();
        body.label(loop);
        body.bank(cell(0));
        body.rotate_right(cell(0));
        body.bank(cell(1));
        body.rotate_right(cell(1));
        body.bank(cell(0));
        body.add_if_carry(cell(0));
        body.bank(cell(2));
        body.dec_skip_zero(cell(2));
        body.goto_label(loop);
    };
    return provide_helper_routine(op.emitters(), op.control_flow(), op.layout(), MUL8_ROUTINE, form.twelve_bit_core,
                                  write_body);
}

// 16 by 16, inline. T(0) and T(1) the product's high and low byte, T(2) and
// T(3) the multiplier's low and high byte, T(4) and T(5) the multiplicand's,
// T(6) the pass counter.
void multiply16_inline(CMulDivOperation& op, const std::string& loop, const std::string& no_add) {
    CMulDivLines& out = op.out();
    out.clear(TMP_NEW);  // T(0) := 0
    out.clear(TMP_NEW);  // T(1) := 0
    // Both operands, low byte first, into T(2) to T(5); the move checks
    // their kinds.
    op.operations().gen_move(&op.left(), &op.right(), &op.result(), &op.index(), op.line(), 0);
    out.load_const(16);
    out.store_w(TMP_NEW);  // T(6)

    out.label(loop);
    out.control(-3);
    // The multiplier's lowest bit into the carry. The carry is not cleared
    // first: what the shifts bring in at the top never reaches bit 0 within
    // the 16 passes.
    out.rotate_right(TMP_RELEASE);  // T(3)
    out.rotate_right(TMP_RELEASE);  // T(2)
    out.skip_if_carry_clear();
    out.goto_label(no_add);
    out.control(+3);
    out.load_w(TMP_NEW);  // W := T(5)
    out.control(-6);
    out.add_w_to(TMP_NEW);  // T(0) += W
    out.control(+3);
    out.load_w(TMP_NEW);  // W := T(4)
    out.control(-4);
    out.add_w_to(TMP_NEW);  // T(1) += W
    out.control(-1);
    out.inc_if_carry(TMP_RELEASE);  // the carry of the low byte into T(0)
    out.label(no_add);
    out.clear_carry();
    out.control(+4);
    out.rotate_left(TMP_NEW);    // T(4)
    out.rotate_left(TMP_NEW);    // T(5)
    out.dec_skip_zero(TMP_NEW);  // T(6)
    out.goto_label(loop);
    out.control(-5);
    out.load_w(TMP_RELEASE);  // W := T(1), the low byte
    out.control(-1);
}

// 16 by 16, calling _mul16: the left operand in cells 2 (low) and 3 (high),
// the right one in cells 4 and 5.
bool multiply16_call(CMulDivOperation& op, const std::string& loop, const std::string& no_add,
                     const CMulDivForm& form) {
    CMulDivLines& out = op.out();
    CExprOp& right = op.right();
    register_work_cells(6);

    move_operand_to_cells(out, op.left(), cell(2), cell(3), LEFT_ERROR, op.line());
    if (right.opcode == OP_CODE) {
        // The right operand's lines may call a routine, which would overwrite
        // the left operand in its cells: it waits in two temporaries.
        out.bank(cell(2));
        out.load_w(cell(2));
        out.store_w(TMP_NEW);
        out.bank(cell(3));
        out.load_w(cell(3));
        out.store_w(TMP_NEW);
        move_computed_to_cells(out, right, cell(4), cell(5));
        out.load_w(TMP_RELEASE);
        out.bank(cell(3));
        out.store_w(cell(3));
        out.load_w(TMP_RELEASE);
        out.bank(cell(2));
        out.store_w(cell(2));
    } else {
        move_operand_to_cells(out, right, cell(4), cell(5), RIGHT_ERROR, op.line());
    }

    emit_routine_call(out, MUL16_ROUTINE, form.twelve_bit_core);

    const auto write_body = [&](CMulDivLines& body) {
        body.bank(cell(1));
        body.clear(cell(1));
        body.bank(cell(0));
        body.clear(cell(0));
        body.load_const(16);
        body.bank(cell(6));
        body.store_w(cell(6));
        body.label(loop);
        body.bank(cell(3));
        body.rotate_right(cell(3));
        body.bank(cell(2));
        body.rotate_right(cell(2));
        body.skip_if_carry_clear();
        body.goto_label(no_add);
        body.bank(cell(5));
        body.load_w(cell(5));
        body.bank(cell(0));
        body.add_w_to(cell(0));
        body.bank(cell(4));
        body.load_w(cell(4));
        body.bank(cell(1));
        body.add_w_to(cell(1));
        body.bank(cell(0));
        body.inc_if_carry(cell(0));
        body.label(no_add);
        body.clear_carry();
        body.bank(cell(4));
        body.rotate_left(cell(4));
        body.bank(cell(5));
        body.rotate_left(cell(5));
        body.bank(cell(6));
        body.dec_skip_zero(cell(6));
        body.goto_label(loop);
    };
    return provide_helper_routine(op.emitters(), op.control_flow(), op.layout(), MUL16_ROUTINE, form.twelve_bit_core,
                                  write_body);
}

}  // namespace

void generate_multiply(CTargetOperations& operations, CTargetEmitters& emitters, CTargetControlFlow& control_flow,
                       CTargetLayout& layout, CExprOp* left, CExprOp* right, CExprOp* result, const CMulDivForm& form,
                       std::int32_t line) {
    if (!left || !right || !result) return;
    CMulDivOperation op(operations, emitters, control_flow, layout, *left, *right, *result, line);
    const std::string loop = target_new_label();
    const bool wide = left->width != 8 || right->width != 8;
    const std::string no_add = wide ? target_new_label() : std::string();

    bool made = true;
    if (form.inline_code) {
        if (wide)
            multiply16_inline(op, loop, no_add);
        else
            multiply8_inline(op, loop);
    } else {
        made = wide ? multiply16_call(op, loop, no_add, form) : multiply8_call(op, loop, form);
    }
    // Without its routine the multiplication stops here, its operands
    // unconsumed, so that the expression code sees the failure.
    if (!made) return;
    op.finish(16);
}
