/*
 * Keeps one program-wide table of labels and a list of pending `goto` statements. A `goto` may
 * jump forward, so add_goto only records it, and check_gotos must run once all labels of the
 * function have gone through define.
 */
#include "compiler/frontend/parser/source_labels.h"

#include "compiler/support/diagnostics.h"

namespace {

// The label as the user wrote it (the assembly name without its '_').
const char* plain(const std::string& name) { return name.c_str() + (name.empty() ? 0 : 1); }

}  // namespace

void CSourceLabels::define(const char* name, const char* function, int line) {
    const auto found = m_labels.find(name);
    if (found == m_labels.end()) {
        m_labels.emplace(name, Entry{name, function, line});
        return;
    }
    // The first definition stays in the table, so later duplicates are all reported against it.
    const Entry& first = found->second;
    std::string text = "The label '" + std::string(plain(first.name)) + "' is already defined";
    if (first.function == function)
        text += " in line " + std::to_string(line_in_file(first.line) + 1);
    else
        text += " in function '" + first.function + "' (assembly labels are global)";
    report_error(line, text.c_str());
}

void CSourceLabels::add_goto(const char* name, const char* function, int line) {
    m_gotos.push_back(Entry{name, function, line});
}

void CSourceLabels::check_gotos(const char* function) {
    for (const Entry& g : m_gotos) {
        // Those of a function whose definition stopped on a fault are dropped.
        if (g.function != function) continue;
        const auto found = m_labels.find(g.name);
        // A label of the same name in another function does not satisfy the `goto`, although the
        // table finds it.
        if (found != m_labels.end() && found->second.function == function) continue;
        std::string text =
            "The label '" + std::string(plain(g.name)) + "' of 'goto' is not defined in function '" + function + "'";
        report_error(g.line, text.c_str());
    }
    m_gotos.clear();
}
