/*
 * Builds the function records for a back-end run and merges into them what successive walks
 * report. Bases, levels and totals only rise and flags are only set, so the order of those updates
 * does not matter. A list node holds each record as a raw pointer, and a map finds it by name. Use
 * counts must be settled before the list is built from functions, since with smart calls on they
 * decide who gets a record.
 */
#include "compiler/passes/calltree/function_code.h"

#include <cstring>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/codegen/options/options.h"
#include "compiler/frontend/symbols/block.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/named_list.h"

namespace {

std::uint16_t clamp_u16(int value) {
    if (value < 0) return 0;
    if (value > 0xFFFF) return 0xFFFF;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

CFunctionCode::CFunctionCode(const char* name) : m_name(name) {}

void CFunctionCode::raise_base(int context, int value) {
    std::uint16_t& base = context == CALL_CONTEXT_INTERRUPT ? m_interrupt_base : m_main_base;
    // The comparison uses the unclamped int: 70000 is stored as 65535, and a negative value
    // changes nothing because the base starts at 0.
    if (value > base) base = clamp_u16(value);
}

void CFunctionCode::set_reached(int context) {
    if (context == CALL_CONTEXT_INTERRUPT)
        m_reached_from_interrupt = 1;
    else
        m_reached_from_main = 1;
}

void CFunctionCode::set_takes_temporaries(int context) {
    if (context == CALL_CONTEXT_INTERRUPT)
        m_temporaries_in_interrupt = 1;
    else
        m_temporaries_in_main = 1;
}

void CFunctionCode::raise_call_level(int level) {
    if (level > m_call_level) m_call_level = static_cast<std::int16_t>(level > 0x7FFF ? 0x7FFF : level);
}

CFunctionCodeList::CFunctionCodeList() : CList(kPointerPayload) {}

CFunctionCodeList::CFunctionCodeList(const CFunctionList* functions, const CCompileOptions* options)
    : CList(kPointerPayload) {
    for (CListNode* n = next_node(functions); n; n = next_node(n)) {
        const CFunction* f = CFunctionList::function_at(n);
        if (!f || is_dropped_by_smart_calls(f, options) || !function_code_lines(f)) continue;
        add_record(new CFunctionCode(f->decorated_name()));
    }
}

CFunctionCodeList::~CFunctionCodeList() {
    // The nodes hold bare pointers, so the records are deleted here, while the list can still be
    // walked.
    for (CListNode* n = next_node(this); n; n = next_node(n)) delete record_at(n);
}

void CFunctionCodeList::add_record(CFunctionCode* record) {
    if (!record) return;
    // The address of the pointer is passed, so the node's payload is the pointer itself, which
    // record_at copies back out.
    append_copy(&record);
    // The key views the record's own name, so the record must outlive its entry; emplace keeps the
    // earlier record on a duplicate name.
    m_by_name.emplace(record->function_code_name(), record);
}

CFunctionCode* CFunctionCodeList::record_at(const CListNode* node) {
    void* data = node_data(node);
    if (!data) return nullptr;
    CFunctionCode* record;
    std::memcpy(&record, data, sizeof record);
    return record;
}

CFunctionCode* CFunctionCodeList::find_function_code(const char* name) const {
    if (!name) return nullptr;
    const auto found = m_by_name.find(name);
    return found == m_by_name.end() ? nullptr : found->second;
}

void CFunctionCodeList::raise_temporaries(int context, int value) {
    std::uint16_t& total = context == CALL_CONTEXT_INTERRUPT ? m_interrupt_temporaries : m_main_temporaries;
    if (value > total) total = clamp_u16(value);
}

CAsmLineList* function_code_lines(const CFunction* function) {
    if (!function || !function->body()) return nullptr;
    return function->body()->lines();
}

void release_function_code(const CFunction* function) {
    // A function without a code list is left so, since an empty list would make it count as having
    // code.
    if (function_code_lines(function)) function->body()->replace_lines(new CAsmLineList);
}

int is_dropped_by_smart_calls(const CFunction* function, const CCompileOptions* options) {
    return function && function->use_count() == 0 && options && options->m_smart_calls ? 1 : 0;
}

CVariable* find_global_symbol(const CCompiler& compiler, const char* name, int flag) {
    if (CVariable* v = compiler.find_symbol(name, flag)) return v;
    return compiler.program_variables().find_variable(name, flag);
}
