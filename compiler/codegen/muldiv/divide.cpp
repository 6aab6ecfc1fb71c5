// The divide and remainder generator: a restoring shift-and-subtract division
// of unsigned values, 8 passes at 8 bits and 16 at 16 bits, inline or in the
// helper routines _div8, _divr8, _div16 and _divr16. The quotient and the
// remainder come out of the same loop; only the last lines pick one of them.
//
// Each pass moves the dividend's top bit into the remainder, subtracts the
// divisor from the remainder and, when that borrows, adds it back: the
// carry is then the quotient bit, which enters the dividend at the bottom.
// The remainder before each shift is below 2 to the power n-1, so no bit is
// lost. A divisor of 0 never borrows: the quotient is all ones and the
// remainder the dividend.
//
// T(k) below is the temporary k places above the count of live temporaries at
// which the division starts (temporaries.h).
#include <string>

#include "compiler/codegen/muldiv/helper_routines.h"
#include "compiler/codegen/muldiv/muldiv.h"
#include "compiler/codegen/muldiv/muldiv_operands.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/support/diagnostics.h"

namespace {

const char DIVIDEND_ERROR[] = "Code error #pic40";
const char DIVISOR_ERROR[] = "Code error #pic41";

const char* cell(int n) { return work_cell_asm_name(n); }

// The value of an 8-bit operand into W: a variable's, a constant's low byte
// (also when it is 0) or a computed one's lines. Another kind of operand is
// reported and gives no lines.
void operand8_to_w(CMulDivOperation& op, CExprOp& operand, const char* error) {
    CMulDivLines& out = op.out();
    switch (operand.opcode) {
    case OP_VAR: out.load_w(operand_name(operand)); break;
    case OP_CONST: out.load_const(low_byte_of(operand)); break;
    case OP_CODE: out.computed(operand); break;
    default: report_error(op.line(), error); break;
    }
}

// 8 bits, inline. T(0) the pass counter, T(1) the remainder, T(2) the dividend
// and then the quotient, T(3) a computed divisor (a variable or constant one is
// loaded anew in every pass).
void divide8_inline(CMulDivOperation& op, const std::string& loop, const std::string& kept, bool remainder) {
    CMulDivLines& out = op.out();
    CExprOp& divisor = op.right();

    out.load_const(8);
    out.store_w(TMP_NEW);  // T(0) := 8
    out.clear(TMP_NEW);    // T(1) := 0
    operand8_to_w(op, op.left(), DIVIDEND_ERROR);
    out.store_w(TMP_NEW);  // T(2)
    const bool computed_divisor = divisor.opcode == OP_CODE;
    if (computed_divisor) {
        out.computed(divisor);  // its temporaries lie above T(2)
        out.store_w(TMP_NEW);   // T(3)
        out.control(-1);
    }

    out.label(loop);
    out.clear_carry();
    out.carry_from_bit_set(TMP_RELEASE, 7);  // bit 7 of T(2)
    out.rotate_left(TMP_RELEASE);            // T(1)
    if (computed_divisor) {
        out.control(+2);
        out.load_w(TMP_NEW);  // T(3)
        out.control(-3);
    } else {
        operand8_to_w(op, divisor, DIVISOR_ERROR);
    }
    out.sub_w_from(TMP_NEW);  // T(1) -= W
    out.skip_if_carry_set();
    out.goto_label(kept);
    out.add_w_to(TMP_CURRENT);  // T(1) += W: restored
    out.clear_carry();
    out.label(kept);
    out.rotate_left(TMP_NEW);  // T(2)
    out.control(-2);
    out.dec_skip_zero(TMP_RELEASE);  // T(0)
    out.goto_label(loop);
    if (remainder) {
        out.control(+1);
        out.load_w(TMP_NEW);  // W := T(1)
        out.control(-2);
    } else {
        out.control(+2);
        out.load_w(TMP_NEW);  // W := T(2)
        out.control(-3);
    }
}

// 8 bits, calling _div8 or _divr8: the dividend in cell 2, the divisor in
// cell 3.
bool divide8_call(CMulDivOperation& op, const std::string& loop, const std::string& kept, bool remainder,
                  const CMulDivForm& form) {
    CMulDivLines& out = op.out();
    CExprOp& divisor = op.right();
    register_work_cells(3);

    operand8_to_w(op, op.left(), DIVIDEND_ERROR);
    // A computed divisor may call a routine itself: until its lines have run
    // the dividend waits in a temporary instead of its cell.
    const bool computed_divisor = divisor.opcode == OP_CODE;
    if (computed_divisor) {
        out.store_w(TMP_NEW);
    } else {
        out.bank(cell(2));
        out.store_w(cell(2));
    }
    operand8_to_w(op, divisor, DIVISOR_ERROR);
    out.bank(cell(3));
    out.store_w(cell(3));
    if (computed_divisor) {
        out.load_w(TMP_RELEASE);
        out.bank(cell(2));
        out.store_w(cell(2));
    }

    const CHelperRoutine& routine = remainder ? DIVR8_ROUTINE : DIV8_ROUTINE;
    emit_routine_call(out, routine, form.twelve_bit_core);

    const auto write_body = [&](CMulDivLines& body) {
        body.load_const(8);
        body.bank(cell(0));
        body.store_w(cell(0));
        body.bank(cell(1));
        body.clear(cell(1));
        body.label(loop);
        body.clear_carry();
        body.bank(cell(2));
        body.carry_from_bit_set(cell(2), 7);
        body.bank(cell(1));
        body.rotate_left(cell(1));
        body.bank(cell(3));
        body.load_w(cell(3));
        body.bank(cell(1));
        body.sub_w_from(cell(1));
        body.skip_if_carry_set();
        body.goto_label(kept);
        body.bank(cell(1));
        body.add_w_to(cell(1));
        body.clear_carry();
        body.label(kept);
        body.bank(cell(2));
        body.rotate_left(cell(2));
        body.bank(cell(0));
        body.dec_skip_zero(cell(0));
        body.goto_label(loop);
    };
    return provide_helper_routine(op.emitters(), op.control_flow(), op.layout(), routine, form.twelve_bit_core,
                                  write_body);
}

// 16 bits, inline. T(0) and T(1) the dividend's high and low byte and then
// the quotient's, T(2) and T(3) the divisor's high and low byte, T(4) the pass
// counter, T(5) and T(6) the remainder's high and low byte.
void divide16_inline(CMulDivOperation& op, const std::string& loop, const std::string& kept, bool remainder) {
    CMulDivLines& out = op.out();
    // Both operands, high byte first, into T(0) to T(3); the move checks
    // their kinds.
    op.operations().gen_move(&op.left(), &op.right(), &op.result(), &op.index(), op.line(), 1);
    out.load_const(16);
    out.store_w(TMP_NEW);  // T(4)
    out.clear(TMP_NEW);    // T(5) := 0
    out.clear(TMP_NEW);    // T(6) := 0

    out.label(loop);
    out.control(-7);
    out.rotate_left_to_w(TMP_NEW);  // the carry takes bit 7 of T(0); W is not used
    out.control(+6);
    out.rotate_left(TMP_RELEASE);  // T(6)
    out.rotate_left(TMP_RELEASE);  // T(5)
    out.control(-2);
    out.load_w(TMP_NEW);  // W := T(3)
    out.control(+2);
    out.sub_w_from(TMP_NEW);  // T(6) -= W
    out.control(-5);
    out.load_w(TMP_NEW);  // W := T(2)
    // T(5) -= T(2) with the borrow of the low bytes.
    out.sub_with_borrow(TMP_CURRENT, "+2", TMP_NEW);
    out.control(-3);
    out.skip_if_carry_set();
    out.goto_label(kept);
    out.load_w(TMP_NEW);  // W := T(3)
    out.control(+2);
    out.add_w_to(TMP_NEW);  // T(6) += W
    out.control(-5);
    out.load_w(TMP_NEW);  // W := T(2)
    // T(5) += T(2) with the carry of the low bytes.
    out.add_with_carry(TMP_CURRENT, "+2", TMP_NEW);
    out.control(-4);
    out.clear_carry();
    out.label(kept);
    out.rotate_left(TMP_RELEASE);  // T(1)
    out.rotate_left(TMP_RELEASE);  // T(0)
    out.control(+4);
    out.dec_skip_zero(TMP_NEW);  // T(4)
    out.goto_label(loop);
    if (remainder) {
        out.load_w(TMP_NEW);  // W := T(5)
        out.control(-6);
        out.store_w(TMP_NEW);  // T(0) := the remainder's high byte
        out.control(+5);
        out.load_w(TMP_NEW);  // W := T(6), the low byte
        out.control(-7);
    } else {
        out.control(-3);
        out.load_w(TMP_RELEASE);  // W := T(1), the low byte; the high byte stays in T(0)
        out.control(-1);
    }
}

// 16 bits, calling _div16 or _divr16: the dividend in cells 1 (low) and 0
// (high), the divisor in cells 3 (low) and 2 (high).
bool divide16_call(CMulDivOperation& op, const std::string& loop, const std::string& kept, bool remainder,
                   const CMulDivForm& form) {
    CMulDivLines& out = op.out();
    CExprOp& divisor = op.right();
    register_work_cells(6);

    move_operand_to_cells(out, op.left(), cell(1), cell(0), DIVIDEND_ERROR, op.line());
    if (divisor.opcode == OP_CODE) {
        // The divisor's lines may call a routine, which would overwrite the
        // dividend in its cells: it waits in two temporaries, high byte first.
        out.bank(cell(0));
        out.load_w(cell(0));
        out.store_w(TMP_NEW);
        out.bank(cell(1));
        out.load_w(cell(1));
        out.store_w(TMP_NEW);
        move_computed_to_cells(out, divisor, cell(3), cell(2));
        out.load_w(TMP_RELEASE);
        out.bank(cell(1));
        out.store_w(cell(1));
        out.load_w(TMP_RELEASE);
        out.bank(cell(0));
        out.store_w(cell(0));
    } else {
        move_operand_to_cells(out, divisor, cell(3), cell(2), DIVISOR_ERROR, op.line());
    }

    const CHelperRoutine& routine = remainder ? DIVR16_ROUTINE : DIV16_ROUTINE;
    emit_routine_call(out, routine, form.twelve_bit_core);

    const auto write_body = [&](CMulDivLines& body) {
        body.bank(cell(5));
        body.clear(cell(5));
        body.bank(cell(6));
        body.clear(cell(6));
        body.load_const(16);
        body.bank(cell(4));
        body.store_w(cell(4));
        body.label(loop);
        body.bank(cell(0));
        body.rotate_left_to_w(cell(0));  // the carry takes the dividend's top bit
        body.bank(cell(6));
        body.rotate_left(cell(6));
        body.bank(cell(5));
        body.rotate_left(cell(5));
        body.bank(cell(3));
        body.load_w(cell(3));
        body.bank(cell(6));
        body.sub_w_from(cell(6));
        body.bank(cell(2));
        body.load_w(cell(2));
        body.sub_with_borrow(cell(2), nullptr, cell(5));
        body.skip_if_carry_set();
        body.goto_label(kept);
        body.bank(cell(3));
        body.load_w(cell(3));
        body.bank(cell(6));
        body.add_w_to(cell(6));
        body.bank(cell(2));
        body.load_w(cell(2));
        body.add_with_carry(cell(2), nullptr, cell(5));
        body.clear_carry();
        body.label(kept);
        body.bank(cell(1));
        body.rotate_left(cell(1));
        body.bank(cell(0));
        body.rotate_left(cell(0));
        body.bank(cell(4));
        body.dec_skip_zero(cell(4));
        body.goto_label(loop);
    };
    return provide_helper_routine(op.emitters(), op.control_flow(), op.layout(), routine, form.twelve_bit_core,
                                  write_body);
}

}  // namespace

void generate_divide(CTargetOperations& operations, CTargetEmitters& emitters, CTargetControlFlow& control_flow,
                     CTargetLayout& layout, CExprOp* left, CExprOp* right, CExprOp* result, const CMulDivForm& form,
                     std::int32_t line, bool remainder) {
    if (!left || !right || !result) return;
    CMulDivOperation op(operations, emitters, control_flow, layout, *left, *right, *result, line);
    const std::string loop = target_new_label();
    const bool wide = left->width != 8 || right->width != 8;
    const std::string kept = target_new_label();

    bool made = true;
    if (form.inline_code) {
        if (wide)
            divide16_inline(op, loop, kept, remainder);
        else
            divide8_inline(op, loop, kept, remainder);
    } else {
        made = wide ? divide16_call(op, loop, kept, remainder, form) : divide8_call(op, loop, kept, remainder, form);
    }
    // Without its routine the division stops here, its operands unconsumed,
    // so that the expression code sees the failure.
    if (!made) return;
    // 8 bits wide when the dividend is, whatever the divisor.
    op.finish(wide && left->width != 8 ? 16 : 8);
}
