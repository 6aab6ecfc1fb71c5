/*
 * Supplies what multiply and divide code shares when it calls a routine instead of working inline:
 * the byte cells that carry operands and results, the table of routines, the call and the
 * routine's body. A generator registers the cells, fills them, emits the call and then has the
 * body provided. The call and the body must be given the same twelve_bit_core, since it decides
 * which of them loads the first result byte into W.
 */
#include "compiler/codegen/muldiv/helper_routines.h"

#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/muldiv/muldiv_lines.h"
#include "compiler/codegen/target/compile_services.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/support/diagnostics.h"

namespace {

// Indexed by cell number in step with WORK_CELL_ASM_NAMES: this form registers the variable, the
// one with the extra underscore stands in generated lines.
const char* const WORK_CELLS[WORK_CELL_COUNT] = {
    "_md__tmp0", "_md__tmp1", "_md__tmp2", "_md__tmp3", "_md__tmp4", "_md__tmp5", "_md__tmp6",
};
const char* const WORK_CELL_ASM_NAMES[WORK_CELL_COUNT] = {
    "__md__tmp0", "__md__tmp1", "__md__tmp2", "__md__tmp3", "__md__tmp4", "__md__tmp5", "__md__tmp6",
};

const char* const SAVE_CELLS[WORK_CELL_COUNT] = {
    "_md__isave0", "_md__isave1", "_md__isave2", "_md__isave3", "_md__isave4", "_md__isave5", "_md__isave6",
};
const char* const SAVE_CELL_ASM_NAMES[WORK_CELL_COUNT] = {
    "__md__isave0", "__md__isave1", "__md__isave2", "__md__isave3", "__md__isave4", "__md__isave5", "__md__isave6",
};

const CHelperRoutine* const ROUTINES[] = {
    &MUL8_ROUTINE, &MUL16_ROUTINE, &DIV8_ROUTINE, &DIVR8_ROUTINE, &DIV16_ROUTINE, &DIVR16_ROUTINE,
};

}  // namespace

// The numbers are the cells of the first and the low result byte; -1 means the result is one byte.
// _div8 and _divr8 run the same loop and differ only here: quotient in cell 2, remainder in cell
// 1.
const CHelperRoutine MUL8_ROUTINE = {"_mul8", "__mul8", 0, 1};
const CHelperRoutine MUL16_ROUTINE = {"_mul16", "__mul16", 0, 1};
const CHelperRoutine DIV8_ROUTINE = {"_div8", "__div8", 2, -1};
const CHelperRoutine DIVR8_ROUTINE = {"_divr8", "__divr8", 1, -1};
const CHelperRoutine DIV16_ROUTINE = {"_div16", "__div16", 0, 1};
const CHelperRoutine DIVR16_ROUTINE = {"_divr16", "__divr16", 5, 6};

const char* work_cell_name(int n) { return n >= 0 && n < WORK_CELL_COUNT ? WORK_CELLS[n] : ""; }

const char* work_cell_asm_name(int n) { return n >= 0 && n < WORK_CELL_COUNT ? WORK_CELL_ASM_NAMES[n] : ""; }

const char* work_cell_save_name(int n) { return n >= 0 && n < WORK_CELL_COUNT ? SAVE_CELLS[n] : ""; }

const char* work_cell_save_asm_name(int n) { return n >= 0 && n < WORK_CELL_COUNT ? SAVE_CELL_ASM_NAMES[n] : ""; }

void register_work_cell(const char* name) { current_compile().ensure_global_byte(name); }

// The last cell is included: 3 registers cells 0 to 3.
void register_work_cells(int last) {
    for (int n = 0; n <= last && n < WORK_CELL_COUNT; ++n) register_work_cell(WORK_CELLS[n]);
}

CNewHelperRoutine create_helper_routine(const char* name) {
    CNewHelperRoutine made;
    const CAddedFunction added = current_compile().add_void_function(name);
    if (added.refused) {
        report_error(0, "Internal error #pic42");
        made.failed = true;
        return made;
    }
    made.lines = added.lines;
    return made;
}

// A twelve-bit core returns with retlw, which overwrites W, so there the caller loads the first
// result byte after the call; otherwise it arrives in W.
void emit_routine_call(CMulDivLines& out, const CHelperRoutine& routine, bool twelve_bit_core) {
    out.text(std::string("\tcall ") + routine.label);
    const char* first = work_cell_asm_name(routine.first_result_cell);
    if (twelve_bit_core) {
        out.bank(first);
        out.load_w(first);
    }
    if (routine.low_result_cell < 0) return;
    // The high byte must leave W before the low one is loaded. For _divr16 cell 5 goes to the
    // temporary and cell 6 ends in W; the count is stepped back, as after an inline 16-bit
    // division.
    out.store_w(TMP_NEW);
    out.control(-1);
    const char* low = work_cell_asm_name(routine.low_result_cell);
    out.bank(low);
    out.load_w(low);
}

bool provide_helper_routine(CTargetEmitters& emitters, CTargetControlFlow& control_flow, CTargetLayout& layout,
                            const CHelperRoutine& routine, bool twelve_bit_core,
                            const std::function<void(CMulDivLines&)>& code) {
    const CNewHelperRoutine made = create_helper_routine(routine.name);
    if (made.failed) return false;
    // No list and no failure means there is no body to write, and the call already emitted stands.
    if (!made.lines) return true;
    CListLineOut body(*made.lines);
    CMulDivLines out(emitters, control_flow, layout, body);
    out.text(routine.label);
    code(out);
    if (!twelve_bit_core) {
        const char* first = work_cell_asm_name(routine.first_result_cell);
        out.bank(first);
        out.load_w(first);
    }
    out.return_line();
    return true;
}

std::span<const CHelperRoutine* const> helper_routines() { return ROUTINES; }
