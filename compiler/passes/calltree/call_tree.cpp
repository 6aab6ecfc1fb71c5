#include "compiler/passes/calltree/call_tree.h"

#include <algorithm>
#include <cstring>

#include "compiler/passes/calltree/function_code.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/devices/instruction_lines.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"

namespace {

// The constant-table dispatcher is called like a function but is none.
const char CONST_DISPATCHER[] = "const_param__code";

// Renames the first "code" + rest of the line into "intr" + rest; true when
// it did.
bool rename_to_interrupt(std::string& line, const char* rest) {
    const std::string code = std::string("code") + rest;
    std::size_t at = line.find(code);
    if (at == std::string::npos) return false;
    line.replace(at, 4, "intr");
    return true;
}

bool contains_either(const std::string& line, const char* ending) {
    return line.find(std::string("code") + ending) != std::string::npos ||
           line.find(std::string("intr") + ending) != std::string::npos;
}

}  // namespace

CCallTree::CCallTree(CCompiler& compiler, CFunctionCodeList* records, bool memoise)
    : m_compiler(compiler), m_records(records), m_memoise(memoise) {}

void CCallTree::count_calls(const CAsmLineList* list, int context, int depth) {
    if (depth > MAX_COUNT_DEPTH) return;
    const std::uint32_t family = current_device_family();
    for (CListNode* n = next_node(list); n; n = next_node(n)) {
        const std::string name = line_callee(CAsmLineList::line_text(n), family);
        if (name.empty()) continue;
        CFunction* f = m_compiler.find_function(name.c_str() + 1);
        if (f) {
            f->set_interrupt_reached(static_cast<std::uint32_t>(context));
            f->add_use();
            const CAsmLineList* code = function_code_lines(f);
            if (!code) continue;
            // A recursive call: the code is being scanned already.
            if (std::find(m_count_path.begin(), m_count_path.end(), f) != m_count_path.end()) continue;
            const int next_depth = depth + 1;
            if (m_memoise) {
                // A scan at this depth or deeper counts nothing that the
                // earlier, shallower one did not count.
                if (next_depth > MAX_COUNT_DEPTH) continue;
                auto key = std::make_pair(static_cast<const CFunction*>(f), context);
                auto it = m_counted.find(key);
                if (it != m_counted.end() && it->second <= next_depth) continue;
                m_counted[key] = next_depth;
            }
            m_count_path.push_back(f);
            count_calls(code, context, next_depth);
            m_count_path.pop_back();
            continue;
        }
        if (name[0] != '_') continue;
        // A constant's routine: a global's by its name, a function's local
        // constant (moved to the program's scope) by its assembly name.
        const CVariable* v = m_compiler.find_symbol_any_scope(name.c_str() + 1, 0);
        if (!v) v = find_global_symbol(m_compiler, name.c_str() + 1, 1);
        if (v && v->is_array()) continue;
        report_assembler_error(message_ring().format_str("Function code '%s' not found", name.c_str() + 1));
    }
}

namespace {

// A chain of names for a report, "a -> b -> c"; a long one keeps its ends.
std::string chain_text(const std::vector<std::string>& chain) {
    constexpr std::size_t kEnds = 5;
    std::string text;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (chain.size() > 2 * kEnds + 1 && i >= kEnds && i + kEnds < chain.size()) {
            if (i == kEnds) text += " -> ...";
            continue;
        }
        if (!text.empty()) text += " -> ";
        text += chain[i];
    }
    return text;
}

// An error at the source line when it is known (0 or more), else a plain
// line without one; either marks the compile failed.
void report_error_at(int line, const char* text) {
    report_state().had_errors = 1;
    report_error(line >= 0 ? line : -1, text);
}

}  // namespace

int CCallTree::walk_call_tree(int base, const char* name, int level, int context) {
    if (!name || m_recursion) return 0;
    const CVariable* table = find_global_symbol(m_compiler, name, 1);
    if (table && !table->is_placeholder() && table->is_array() && table->is_initialised()) return 0;

    const int new_level = level + 1;
    if (new_level > MAX_CALL_LEVEL) return 0;
    if (name[0] == '\0') return 1;
    CFunction* f = m_compiler.find_function(name + 1);
    if (!f) return 1;
    CAsmLineList* code = function_code_lines(f);
    if (code) {
        CFunctionCode* record = m_records ? m_records->find_function_code(name) : nullptr;
        if (!record) return 0;
        auto on_path =
            std::find_if(m_path.begin(), m_path.end(), [record](const PathEntry& e) { return e.record == record; });
        if (on_path != m_path.end()) {
            std::vector<std::string> cycle;
            for (auto it = on_path; it != m_path.end(); ++it) cycle.push_back(it->name);
            cycle.push_back(f->plain_name());
            // At the call that closes the circle.
            const CFunction* caller = m_compiler.find_function(m_path.back().name.c_str());
            report_error_at(caller ? caller->call_line(name, m_compiler.source_unit()) : -1,
                            (std::string("Recursive call: ") + chain_text(cycle) +
                             ". A function's variables have fixed addresses, so no function may call itself, "
                             "directly or through other functions")
                                .c_str());
            m_recursion = true;
            return 0;
        }
        if (!f->walked()) changed();
        f->set_walked(1);
        m_path.push_back({record, f->plain_name()});
        const int result = walk_function_code(base, code, record, new_level, context);
        m_path.pop_back();
        return result;
    }
    report_assembler_error(message_ring().format_str("Function code '%s' not found", name));
    return 0;
}

std::string CCallTree::callee_label(const std::string& callee) const {
    if (callee == CONST_DISPATCHER) return callee + " (constant pointer read)";
    const CVariable* table = find_global_symbol(m_compiler, callee.c_str(), 1);
    const std::string plain = callee[0] == '_' ? callee.substr(1) : callee;
    if (table && !table->is_placeholder() && table->is_array() && table->is_initialised())
        return plain + " (constant table read)";
    // The helper routines' names are the program's reserved names "_mul8"
    // and the like.
    if (!plain.empty() && plain[0] == '_' && m_compiler.find_function(plain.c_str()))
        return plain + " (arithmetic routine)";
    return plain;
}

const CCallTree::StackUse& CCallTree::deepest(int context) const {
    return m_deepest[context == CALL_CONTEXT_INTERRUPT ? 1 : 0];
}

void CCallTree::note_call(const std::string& callee, int context) {
    StackUse& use = m_deepest[context == CALL_CONTEXT_INTERRUPT ? 1 : 0];
    // Each function on the path has put one return address on the stack
    // (the root none), and the call puts one more.
    const int levels = static_cast<int>(m_path.size());
    if (levels <= use.levels) return;
    use.levels = levels;
    use.chain.clear();
    use.calls.clear();
    for (const PathEntry& e : m_path) use.chain.push_back(e.name);
    use.chain.push_back(callee_label(callee));
    for (std::size_t i = 1; i < m_path.size(); ++i) use.calls.emplace_back(m_path[i - 1].name, "_" + m_path[i].name);
    if (!m_path.empty()) use.calls.emplace_back(m_path.back().name, callee);
}

int CCallTree::line_of_call(const StackUse& use, int k) const {
    for (int i = std::min(k, static_cast<int>(use.calls.size())); i >= 1; --i) {
        const auto& [caller, callee] = use.calls[static_cast<std::size_t>(i - 1)];
        const CFunction* f = m_compiler.find_function(caller.c_str());
        const int line = f ? f->call_line(callee, m_compiler.source_unit()) : -1;
        if (line >= 0) return line;
    }
    return -1;
}

bool CCallTree::check_stack_depth(int stack_levels, const char* chip, bool with_interrupt) const {
    const StackUse& main_use = deepest(CALL_CONTEXT_MAIN);
    const StackUse& interrupt_use = deepest(CALL_CONTEXT_INTERRUPT);
    const int interrupt_levels = with_interrupt ? 1 + interrupt_use.levels : 0;
    const int total = main_use.levels + interrupt_levels;
    if (total <= stack_levels) return true;
    std::string text = "Calls nest " + std::to_string(total) + " levels deep, more than the " +
                       std::to_string(stack_levels) + "-level hardware stack of the " + (chip ? chip : "chip") + ": ";
    text += main_use.chain.empty() ? std::string("main") : chain_text(main_use.chain);
    if (with_interrupt) {
        text += " (" + std::to_string(main_use.levels) + (main_use.levels == 1 ? " level" : " levels") +
                "), and an interrupt on top of it takes " + std::to_string(interrupt_levels) +
                (interrupt_levels == 1 ? " level" : " levels") + " for its entry";
        if (!interrupt_use.chain.empty()) text += " and " + chain_text(interrupt_use.chain);
    }
    // The report stands at the call that goes too deep: in the interrupt's
    // chain when that alone, with its entry, is deeper than the stack (its
    // call number stack_levels is one too many), else in main's, at the call
    // that leaves the interrupt too little room.
    const int line = interrupt_levels > stack_levels
                         ? line_of_call(interrupt_use, std::max(1, stack_levels))
                         : line_of_call(main_use, std::max(1, stack_levels - interrupt_levels + 1));
    report_error_at(line, text.c_str());
    return false;
}

namespace {

// What a walk may change in a record and in the list.
struct WalkState {
    std::int16_t level;
    std::uint16_t main_base, interrupt_base;
    std::uint32_t flags;
    std::uint16_t main_total, interrupt_total;
    bool operator==(const WalkState&) const = default;
};

WalkState state_of(const CFunctionCode* record, const CFunctionCodeList* records) {
    WalkState s{};
    if (record) {
        s.level = record->call_level();
        s.main_base = record->main_base();
        s.interrupt_base = record->interrupt_base();
        s.flags = record->reached_from_main() | record->reached_from_interrupt() << 1 |
                  record->temporaries_in_main() << 2 | record->temporaries_in_interrupt() << 3;
    }
    if (records) {
        s.main_total = records->main_temporaries();
        s.interrupt_total = records->interrupt_temporaries();
    }
    return s;
}

}  // namespace

void CCallTree::raise_totals(CFunctionCode* record, int live, int context) {
    const WalkState before = state_of(record, m_records);
    if (context == CALL_CONTEXT_INTERRUPT) {
        if (record) record->set_takes_temporaries(context);
        if (m_records) m_records->raise_temporaries(context, live + (record ? record->interrupt_base() : 0));
    } else if (record) {
        record->set_takes_temporaries(context);
        if (m_records) m_records->raise_temporaries(context, live + record->main_base());
    }
    if (!(state_of(record, m_records) == before)) changed();
}

int CCallTree::walk_function_code(int base, CAsmLineList* code, CFunctionCode* record, int level, int context) {
    if (m_recursion) return 1;
    // Code walked without a record and without a caller is the start-up
    // code: the root of its calls.
    const bool start_up_root = !record && m_path.empty();
    if (start_up_root) m_path.push_back({nullptr, "start-up code"});
    const int result = walk_lines(base, code, record, level, context);
    if (start_up_root) m_path.pop_back();
    return result;
}

int CCallTree::walk_lines(int base, CAsmLineList* code, CFunctionCode* record, int level, int context) {
    const auto key = std::make_tuple(static_cast<const CFunctionCode*>(record), context, level, m_path.size());
    if (record) {
        const WalkState before = state_of(record, m_records);
        record->raise_call_level(level - 1);
        record->set_reached(context);
        record->raise_base(context, base);
        if (!(state_of(record, m_records) == before)) changed();
        // A walk is a function of what the walks changed so far and of its
        // record, context and level: run again where nothing has changed
        // since it last ran and changed nothing, it would change nothing.
        if (m_memoise) {
            auto it = m_idle_walks.find(key);
            if (it != m_idle_walks.end() && it->second == m_version) return 1;
        }
    }
    const unsigned long long start_version = m_version;
    const bool interrupt = context == CALL_CONTEXT_INTERRUPT;
    const std::size_t control_length = std::strlen(TMP_CONTROL);
    const std::uint32_t family = current_device_family();
    int live = 0;
    std::string line;
    for (CListNode* n = next_node(code); n; n = next_node(n)) {
        const char* text = CAsmLineList::line_text(n);
        if (!text) continue;

        if (std::strncmp(text, TMP_CONTROL, control_length) == 0 && text[control_length] != '\0') {
            const char sign = text[control_length];
            const char digit = text[control_length + 1];
            if (digit >= '0' && digit <= '9') {
                if (sign == '+') {
                    live += digit - '0';
                    raise_totals(record, live, context);
                } else if (sign == '-') {
                    live -= digit - '0';
                }
            }
        }
        // Every placeholder has "_tmp_T" in it: most lines have none, and
        // are read as they stand.
        if (std::strstr(text, "_tmp_T")) {
            line.assign(text);
            bool renamed = false;
            if (contains_either(line, "_tmp_T++++")) {
                ++live;
                raise_totals(record, live, context);
                if (interrupt) renamed |= rename_to_interrupt(line, "_tmp_T++++");
            }
            if (contains_either(line, "_tmp_T----")) {
                --live;
                if (interrupt) renamed |= rename_to_interrupt(line, "_tmp_T----");
            }
            if (interrupt) renamed |= rename_to_interrupt(line, "_tmp_T====");
            // The renamed text goes back before any call is followed, so that
            // a walk of the same code from inside the call sees it.
            if (renamed) {
                code->set_line(n, line);
                changed();
                text = CAsmLineList::line_text(n);
            }
        }

        const std::string callee = line_callee(text, family);
        if (!callee.empty()) {
            note_call(callee, context);
            if (callee != CONST_DISPATCHER) {
                const int b = record ? record->base(context) : 0;
                walk_call_tree(b + live, callee.c_str(), level, context);
                if (m_recursion) return 1;
            }
        }
    }
    if (record && m_memoise && m_version == start_version) m_idle_walks[key] = start_version;
    return 1;
}
