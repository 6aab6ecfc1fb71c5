/*
 * Connects a target's multiply and divide operations to the generators, taking the code shape from
 * the compile options and the current chip. The one target object is passed four times, once for
 * each role a generator uses: operations, emitters, control flow and layout.
 */
#include "compiler/codegen/muldiv/muldiv.h"

#include "compiler/devices/catalogue.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/target_ops.h"
#include "compiler/codegen/options/options.h"

namespace {

bool chip_has_twelve_bit_core() { return has_twelve_bit_core(&current_chip()); }

}  // namespace

CMulDivForm muldiv_form(const CCompileOptions& options) {
    CMulDivForm form;
    form.inline_code = options.m_inline_mul_div != 0;
    form.twelve_bit_core = chip_has_twelve_bit_core();
    return form;
}

bool muldiv_serves(const CTarget& target) { return target.family() == FAMILY_PIC || target.family() == FAMILY_SX; }

void muldiv_gen_multiply(CTarget& target, CExprOp* left, CExprOp* right, CExprOp* result,
                         const CCompileOptions& options, std::int32_t line) {
    // The check comes before any record is touched, so on a refused target both operands stay
    // unconsumed, which the expression code reads as failure.
    if (!muldiv_serves(target)) {
        report_missing_operation("CTarget", "gen_multiply", line);
        return;
    }
    generate_multiply(target, target, target, target, left, right, result, muldiv_form(options), line);
}

void muldiv_gen_divide(CTarget& target, CExprOp* left, CExprOp* right, CExprOp* result, const CCompileOptions& options,
                       std::int32_t line, std::int32_t remainder) {
    if (!muldiv_serves(target)) {
        report_missing_operation("CTarget", "gen_divide", line);
        return;
    }
    // Any non-zero value selects the remainder.
    generate_divide(target, target, target, target, left, right, result, muldiv_form(options), line, remainder != 0);
}
