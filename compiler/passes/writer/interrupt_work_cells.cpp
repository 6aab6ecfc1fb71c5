#include "compiler/passes/writer/interrupt_work_cells.h"

#include <string>
#include <string_view>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/muldiv/helper_routines.h"
#include "compiler/codegen/muldiv/muldiv_lines.h"
#include "compiler/codegen/target/target.h"
#include "compiler/devices/catalogue.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/passes/calltree/function_code.h"
#include "compiler/passes/writer/generate_asm.h"

namespace {

// The interrupt function's label line.
const char INTERRUPT_LABEL[] = "_interrupt";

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

bool interrupt_reaches_helper_routine(const CFunctionCodeList& records) {
    for (const CHelperRoutine* routine : helper_routines()) {
        const CFunctionCode* record = records.find_function_code(routine->label);
        if (record && record->reached_from_interrupt()) return true;
    }
    return false;
}

void save_work_cells_in_interrupt(CCompiler& compiler, CAsmLineList& interrupt_code) {
    // The context save's lines come from the target's emitters; the cells are
    // saved with the lines of the multiply and divide generators, which also
    // ask its control flow and its layout.
    CTargetEmitters& emitters = *compiler.target();
    CTargetControlFlow& control_flow = *compiler.target();
    CTargetLayout& layout = *compiler.target();
    std::vector<std::string> save_context;
    std::vector<std::string> restore_context;
    if (CLineArrayPtr lines = emitters.emit_save_context()) save_context = lines->lines();
    if (CLineArrayPtr lines = emitters.emit_restore_context()) restore_context = lines->lines();
    if (save_context.empty() || restore_context.empty()) {
        // The SX keeps W, STATUS and FSR itself when the interrupt comes, and
        // its return from the interrupt brings them back: the cells are kept
        // from the function's label on and come back before each return.
        if (current_chip().family != FAMILY_SX) return;
        std::string return_line;
        control_flow.line_return(return_line, 1);
        save_context = {std::string(INTERRUPT_LABEL)};
        restore_context = {return_line + "\r\n"};
    }

    CListNode* saved = nullptr;
    for (CListNode* n = next_node(&interrupt_code); n && !saved; n = next_node(n))
        if (starts_sequence(n, save_context)) saved = sequence_end(n, save_context.size());
    if (!saved) return;

    std::vector<int> cells;
    for (int n = 0; n < WORK_CELL_COUNT; ++n)
        if (find_global_symbol(compiler, work_cell_name(n), 0)) cells.push_back(n);
    if (cells.empty()) return;
    for (int n : cells) register_work_cell(work_cell_save_name(n));

    CCollectedLines save_lines;
    CCollectedLines restore_lines;
    CMulDivLines save(emitters, control_flow, layout, save_lines);
    CMulDivLines restore(emitters, control_flow, layout, restore_lines);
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
    // one at the end of the function. A return that a skip guards (the SX's
    // one-line "reti") jumps to a restore of its own behind the function's
    // code instead, as the skip passes over one instruction only.
    std::vector<std::string> guarded_restores;
    CListNode* before = insert_lines_after(interrupt_code, save_lines.lines(), saved);
    for (CListNode* n = next_node(before); n; before = n, n = next_node(n)) {
        if (!starts_sequence(n, restore_context)) continue;
        if (is_sx_skip(CAsmLineList::line_text(before))) {
            const std::string label = target_new_label();
            interrupt_code.set_line(n, "\tjmp " + label + "\r\n");
            guarded_restores.push_back(label + "\r\n");
            guarded_restores.insert(guarded_restores.end(), restore_lines.lines().begin(), restore_lines.lines().end());
            guarded_restores.insert(guarded_restores.end(), restore_context.begin(), restore_context.end());
            continue;
        }
        insert_lines_after(interrupt_code, restore_lines.lines(), before);
        n = sequence_end(n, restore_context.size());
    }
    if (guarded_restores.empty()) return;
    CListNode* last = next_node(&interrupt_code);
    while (next_node(last)) last = next_node(last);
    insert_lines_after(interrupt_code, guarded_restores, last);
}
