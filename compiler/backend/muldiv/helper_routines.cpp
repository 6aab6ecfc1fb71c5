/*
 * Gives generated code its multiply and divide subroutines: it adds each one once as a void
 * function of the program being compiled, declares the work cells it computes in, and writes the
 * calls to it. provide_helper_routine gets an empty body from create_helper_routine and lets a
 * callback fill it, while emit_routine_call writes the call and fetches the result. Both take
 * twelve_bit_core, which settles whether caller or routine loads the first result cell into W, so
 * the two must be given the same value.
 */
#include "compiler/backend/muldiv/helper_routines.h"

#include <string>

#include "compiler/backend/lines/asm_line_list.h"
#include "compiler/backend/muldiv/muldiv_lines.h"
#include "compiler/backend/target/temporaries.h"
#include "compiler/frontend/driver/compiler.h"
#include "compiler/frontend/parser/function_body.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/frontend/util/str.h"
#include "compiler/ide/diagnostics.h"

namespace {

// Names the compiler's symbols use; the same index in WORK_CELL_ASM_NAMES gives the spelling for
// generated lines, with one more leading underscore.
const char* const WORK_CELLS[WORK_CELL_COUNT] = {
    "_md__tmp0", "_md__tmp1", "_md__tmp2", "_md__tmp3", "_md__tmp4", "_md__tmp5", "_md__tmp6",
};
const char* const WORK_CELL_ASM_NAMES[WORK_CELL_COUNT] = {
    "__md__tmp0", "__md__tmp1", "__md__tmp2", "__md__tmp3",
    "__md__tmp4", "__md__tmp5", "__md__tmp6",
};

const char RESERVED_NAME[] = "The name '%s' is reserved. It can not be used as a function name";

// A global variable of the program: the compiler's own scope (the unit being
// compiled), then the variables of the units compiled before it.
CVariable* find_global_variable(CCompiler& compiler, const char* name) {
    // The current unit goes first, so its own variable wins over one of the same name from an
    // earlier unit.
    if (CVariable* v = compiler.find_symbol(name, 0)) return v;
    return compiler.program_variables().find_variable(name, 0);
}

}  // namespace

// The two numbers index the work cells that hold the result: the one loaded first, then the low
// one, or -1 when one cell is enough. DIVR16_ROUTINE delivers in __md__tmp5 and __md__tmp6,
// DIV8_ROUTINE in __md__tmp2 alone.
const CHelperRoutine MUL8_ROUTINE = {"_mul8", "__mul8", 0, 1};
const CHelperRoutine MUL16_ROUTINE = {"_mul16", "__mul16", 0, 1};
const CHelperRoutine DIV8_ROUTINE = {"_div8", "__div8", 2, -1};
const CHelperRoutine DIVR8_ROUTINE = {"_divr8", "__divr8", 1, -1};
const CHelperRoutine DIV16_ROUTINE = {"_div16", "__div16", 0, 1};
const CHelperRoutine DIVR16_ROUTINE = {"_divr16", "__divr16", 5, 6};

const char* work_cell_name(int n) {
    return n >= 0 && n < WORK_CELL_COUNT ? WORK_CELLS[n] : "";
}

const char* work_cell_asm_name(int n) {
    return n >= 0 && n < WORK_CELL_COUNT ? WORK_CELL_ASM_NAMES[n] : "";
}

void register_work_cell(const char* name) {
    CCompiler* compiler = g_current_compiler;
    if (!compiler || !name) return;
    // A unit's globals move to the program's variables at the end of the unit,
    // so a cell made in an earlier unit is found there.
    if (find_global_variable(*compiler, name)) return;
    auto* cell = new CVariable(8, name, nullptr);
    if (compiler->add_variable(cell)) return;
    delete cell;
    // The compiler refuses a variable named like a function. Left so, the
    // routines' lines would name the function's label as their cell.
    if (compiler->find_function(name)) report_error(0, g_message_ring.format_str(RESERVED_NAME, name));
}

void register_work_cells(int last) {
    // last is inclusive: 2 registers _md__tmp0 to _md__tmp2, and a negative value registers none.
    for (int n = 0; n <= last && n < WORK_CELL_COUNT; ++n) register_work_cell(WORK_CELLS[n]);
}

CNewHelperRoutine create_helper_routine(const char* name) {
    CNewHelperRoutine made;
    CCompiler* compiler = g_current_compiler;
    // The routine was made by an earlier request, so no lines are handed out and its body is not
    // written twice.
    if (compiler && compiler->find_function(name)) return made;

    auto* function = new CFunction(name, 0, TYPE_VOID, nullptr);
    if (!compiler || !compiler->add_function(function)) {
        // A refused function still belongs to this code; once add_function accepts it, it must not
        // be deleted here.
        delete function;
        report_error(0, "Internal error #pic42");
        made.failed = true;
        return made;
    }
    auto* body = new CFunctionBody(new CNamedList(""), nullptr, function);
    function->set_body(body);
    made.lines = body->ensure_lines();
    return made;
}

void emit_routine_call(CMulDivLines& out, const CHelperRoutine& routine, bool twelve_bit_core) {
    out.text(std::string("\tcall ") + routine.label);
    const char* first = work_cell_asm_name(routine.first_result_cell);
    // On this core a return instruction loads W with a constant, so the routine can't hand a
    // result back in W and the caller reads the cell after the call.
    if (twelve_bit_core) {
        out.bank(first);
        out.load_w(first);
    }
    if (routine.low_result_cell < 0) return;
    // W can hold one byte, so the first part moves to a new temporary before the low part replaces
    // it.
    out.store_w(TMP_NEW);
    out.control(-1);
    const char* low = work_cell_asm_name(routine.low_result_cell);
    out.bank(low);
    out.load_w(low);
}

bool provide_helper_routine(CTarget& target, const CHelperRoutine& routine, bool twelve_bit_core,
                            const std::function<void(CMulDivLines&)>& code) {
    const CNewHelperRoutine made = create_helper_routine(routine.name);
    if (made.failed) return false;
    // Already provided, which counts as success.
    if (!made.lines) return true;
    CListLineOut body(*made.lines);
    CMulDivLines out(target, body);
    out.text(routine.label);
    code(out);
    // Done once in the routine, this spares each call the load.
    if (!twelve_bit_core) {
        const char* first = work_cell_asm_name(routine.first_result_cell);
        out.bank(first);
        out.load_w(first);
    }
    out.return_line();
    return true;
}
