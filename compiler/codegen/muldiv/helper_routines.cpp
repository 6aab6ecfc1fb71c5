#include "compiler/codegen/muldiv/helper_routines.h"

#include <string>
#include <string_view>
#include <vector>

#include "compiler/passes/calltree/function_code.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/muldiv/muldiv_lines.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/parser/function_body.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"

namespace {

const char* const WORK_CELLS[WORK_CELL_COUNT] = {
    "_md__tmp0", "_md__tmp1", "_md__tmp2", "_md__tmp3", "_md__tmp4", "_md__tmp5", "_md__tmp6",
};
const char* const WORK_CELL_ASM_NAMES[WORK_CELL_COUNT] = {
    "__md__tmp0", "__md__tmp1", "__md__tmp2", "__md__tmp3",
    "__md__tmp4", "__md__tmp5", "__md__tmp6",
};

const char* const SAVE_CELLS[WORK_CELL_COUNT] = {
    "_md__isave0", "_md__isave1", "_md__isave2", "_md__isave3", "_md__isave4", "_md__isave5", "_md__isave6",
};
const char* const SAVE_CELL_ASM_NAMES[WORK_CELL_COUNT] = {
    "__md__isave0", "__md__isave1", "__md__isave2", "__md__isave3",
    "__md__isave4", "__md__isave5", "__md__isave6",
};

const CHelperRoutine* const ROUTINES[] = {
    &MUL8_ROUTINE, &MUL16_ROUTINE, &DIV8_ROUTINE, &DIVR8_ROUTINE, &DIV16_ROUTINE, &DIVR16_ROUTINE,
};

const char RESERVED_NAME[] = "The name '%s' is reserved. It can not be used as a function name";

// A global variable of the program: the compiler's own scope (the unit being
// compiled), then the variables of the units compiled before it.
CVariable* find_global_variable(CCompiler& compiler, const char* name) {
    if (CVariable* v = compiler.find_symbol(name, 0)) return v;
    return compiler.program_variables().find_variable(name, 0);
}

// Lines kept in order, each with its line end, for inserting into a list
// later.
class CCollectedLines : public CLineOut {
public:
    void put(std::string_view line) override {
        m_lines.emplace_back(line);
        m_lines.back() += "\r\n";
    }
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

// A line without its line end.
std::string_view without_line_end(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

// Whether the lines of the list from the node on begin with the sequence.
bool starts_sequence(const CListNode* node, const std::vector<std::string>& sequence) {
    for (const std::string& line : sequence) {
        const char* text = CAsmLineList::line_text(node);
        if (!text || without_line_end(text) != without_line_end(line)) return false;
        node = next_node(node);
    }
    return !sequence.empty();
}

// The last node of the sequence that begins at the node.
CListNode* sequence_end(CListNode* node, std::size_t length) {
    for (std::size_t i = 1; i < length && node; ++i) node = next_node(node);
    return node;
}

CListNode* insert_lines_after(CAsmLineList& list, const std::vector<std::string>& lines, CListNode* after) {
    for (const std::string& line : lines) after = list.insert_line_after(line, after);
    return after;
}

}  // namespace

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

const char* work_cell_save_name(int n) {
    return n >= 0 && n < WORK_CELL_COUNT ? SAVE_CELLS[n] : "";
}

const char* work_cell_save_asm_name(int n) {
    return n >= 0 && n < WORK_CELL_COUNT ? SAVE_CELL_ASM_NAMES[n] : "";
}

void register_work_cell(const char* name) {
    CCompiler* compiler = compiler_state().current_compiler;
    if (!compiler || !name) return;
    // A unit's globals move to the program's variables at the end of the unit,
    // so a cell made in an earlier unit is found there.
    if (find_global_variable(*compiler, name)) return;
    auto* cell = new CVariable(8, name, nullptr);
    if (compiler->add_variable(cell)) return;
    delete cell;
    // The compiler refuses a variable named like a function. Left so, the
    // routines' lines would name the function's label as their cell.
    if (compiler->find_function(name)) report_error(0, message_ring().format_str(RESERVED_NAME, name));
}

void register_work_cells(int last) {
    for (int n = 0; n <= last && n < WORK_CELL_COUNT; ++n) register_work_cell(WORK_CELLS[n]);
}

CNewHelperRoutine create_helper_routine(const char* name) {
    CNewHelperRoutine made;
    CCompiler* compiler = compiler_state().current_compiler;
    if (compiler && compiler->find_function(name)) return made;

    auto* function = new CFunction(name, 0, TYPE_VOID, nullptr);
    if (!compiler || !compiler->add_function(function)) {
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
    if (twelve_bit_core) {
        out.bank(first);
        out.load_w(first);
    }
    if (routine.low_result_cell < 0) return;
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
    if (!made.lines) return true;
    CListLineOut body(*made.lines);
    CMulDivLines out(target, body);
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

bool interrupt_reaches_helper_routine(const CFunctionCodeList& records) {
    for (const CHelperRoutine* routine : ROUTINES) {
        const CFunctionCode* record = records.find_function_code(routine->label);
        if (record && record->reached_from_interrupt()) return true;
    }
    return false;
}

void save_work_cells_in_interrupt(CCompiler& compiler, CAsmLineList& interrupt_code) {
    CTarget* target = compiler.target();
    if (!target) return;
    std::vector<std::string> save_context;
    std::vector<std::string> restore_context;
    if (CLineArrayPtr lines = target->emit_save_context()) save_context = lines->lines();
    if (CLineArrayPtr lines = target->emit_restore_context()) restore_context = lines->lines();
    if (save_context.empty() || restore_context.empty()) return;

    CListNode* saved = nullptr;
    for (CListNode* n = next_node(&interrupt_code); n && !saved; n = next_node(n))
        if (starts_sequence(n, save_context)) saved = sequence_end(n, save_context.size());
    if (!saved) return;

    std::vector<int> cells;
    for (int n = 0; n < WORK_CELL_COUNT; ++n)
        if (find_global_variable(compiler, work_cell_name(n))) cells.push_back(n);
    if (cells.empty()) return;
    for (int n : cells) register_work_cell(work_cell_save_name(n));

    CCollectedLines save_lines;
    CCollectedLines restore_lines;
    CMulDivLines save(*target, save_lines);
    CMulDivLines restore(*target, restore_lines);
    for (int n : cells) {
        save.bank(work_cell_asm_name(n));
        save.load_w(work_cell_asm_name(n));
        save.bank(work_cell_save_asm_name(n));
        save.store_w(work_cell_save_asm_name(n));
        restore.bank(work_cell_save_asm_name(n));
        restore.load_w(work_cell_save_asm_name(n));
        restore.bank(work_cell_asm_name(n));
        restore.store_w(work_cell_asm_name(n));
    }

    // Every restore after the save: the one of each return statement and the
    // one at the end of the function.
    CListNode* before = insert_lines_after(interrupt_code, save_lines.lines(), saved);
    for (CListNode* n = next_node(before); n; before = n, n = next_node(n))
        if (starts_sequence(n, restore_context)) {
            insert_lines_after(interrupt_code, restore_lines.lines(), before);
            n = sequence_end(n, restore_context.size());
        }
}
