/*
 * Keeps the function symbols of a program and finds them by name. A function copies its name
 * behind a '_' into a fixed field; the entry test, the signature text and the look-ups work on the
 * part after it. The list stores pointers to functions as node payloads and deletes the functions
 * with itself. Its name index holds views into those name fields, so an entry is good only while
 * its function lives. The first find builds the index, appends extend it while it is current, and
 * a new head makes the next find build it again.
 */
#include "compiler/frontend/symbols/function.h"

#include <cstring>

#include "compiler/frontend/symbols/block.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/str.h"

namespace {

const char* type_word(std::uint32_t type) {
    switch (type) {
    case TYPE_VOID: return "void ";
    case TYPE_CHAR: return "char ";
    case TYPE_SHORT: return "short ";
    case TYPE_INT: return "int ";
    case TYPE_LONG: return "long ";
    default: return "";
    }
}

bool is_entry_name(const char* name) {
    auto same = [name](const char* word) {
        std::size_t n = std::strlen(word);
        // Equal lengths turn the prefix comparison into a whole-word one: "MAIN" matches, "mainly"
        // (6 characters against 4) does not.
        return std::strlen(name) == n && compare_prefix_nocase(name, word, static_cast<std::uint16_t>(n)) == 0;
    };
    return same("main") || same("interrupt");
}

}  // namespace

CFunction::CFunction(const char* name, std::int16_t param_count, std::uint32_t result_type, CBlock* body)
    : m_body(body), m_result_type(result_type), m_param_count(param_count < 1 ? 1 : param_count) {
    if (!name) name = "";
    m_name[0] = '_';
    std::size_t n = std::strlen(name);
    // At the limit n is 38: '_' fills index 0, the name 1 to 38 and the terminator index 39, the
    // last of the field.
    if (n > static_cast<std::size_t>(MAX_FUNCTION_NAME)) n = MAX_FUNCTION_NAME;
    std::memcpy(m_name + 1, name, n);
    m_name[n + 1] = '\0';
    m_params = new CParamRecord[static_cast<std::size_t>(m_param_count)];
    if (is_entry_name(plain_name())) m_use_count = 1;
}

CFunction::~CFunction() {
    delete m_body;
    delete[] m_params;
}

bool CFunction::has_entry_name() const { return is_entry_name(plain_name()); }

void CFunction::set_body(CBlock* body) {
    // Setting the body already held must not delete it.
    if (body == m_body) return;
    delete m_body;
    m_body = body;
    note_table_change();
}

int CFunction::set_param(int index, const CParamRecord& record) {
    if (index < 0 || index >= m_param_count) return 0;
    CParamRecord& r = m_params[index];
    r.type = record.type;
    r.pointer_depth = record.pointer_depth;
    r.const_flag = record.const_flag;
    return 1;
}

const CParamRecord* CFunction::param(int index) const {
    if (index < 0 || index >= m_param_count) return nullptr;
    return &m_params[index];
}

bool CFunction::has_params(const CParamRecord* records, int count) const {
    if (!records || count != m_param_count) return false;
    for (int i = 0; i < count; ++i) {
        const CParamRecord& a = m_params[i];
        const CParamRecord& b = records[i];
        // Const flags count only as zero or non-zero, so 1 and 2 agree.
        if (a.type != b.type || a.pointer_depth != b.pointer_depth || (a.const_flag != 0) != (b.const_flag != 0))
            return false;
    }
    return true;
}

void CFunction::signature_text(char* buffer, std::size_t size) const {
    if (!buffer || size == 0) return;
    CStr text(plain_name());
    text.append("(");
    for (int i = 0; i < m_param_count; ++i) {
        const CParamRecord& r = m_params[i];
        text.append(i == 0 ? " " : ", ");
        if (r.const_flag) text.append("const ");
        // The type words end in a space, which gives "h( const char *)" for a const char of
        // pointer depth 1.
        text.append(type_word(r.type));
        for (int level = 0; level < r.pointer_depth; ++level) text.append("*");
    }
    text.append(")");
    std::size_t n = static_cast<std::size_t>(text.length());
    // One byte is kept for the terminator: with size 8, "f( void )" becomes "f( void".
    if (n > size - 1) n = size - 1;
    std::memcpy(buffer, text.c_str(), n);
    buffer[n] = '\0';
}

CFunctionList::CFunctionList() : CList(kPointerPayload) {}

CFunctionList::~CFunctionList() {
    for (CListNode* n = next_node(this); n; n = next_node(n)) delete function_at(n);
}

bool CFunctionList::add_function(CFunction* function) {
    if (!function) return false;
    return append_copy(&function) != nullptr;
}

CFunction* CFunctionList::function_at(const CListNode* node) {
    void* data = node_data(node);
    if (!data) return nullptr;
    CFunction* f;
    std::memcpy(&f, data, sizeof f);
    return f;
}

void CFunctionList::index_node(CListNode* node) const {
    if (CFunction* f = function_at(node)) {
        const char* name = f->plain_name();
        m_index.emplace(name, f);  // the first stays
        m_initials.set(static_cast<unsigned char>(name[0]));
    }
    m_indexed_tail = node;
}

CListNode* CFunctionList::add_node(CListNode* node) {
    // Read before the append, which moves the tail and would make a current index look stale.
    const bool was_current = m_index_built && m_indexed_tail == tail();
    CListNode* added = CList::add_node(node);
    if (was_current && added) index_node(added);
    note_table_change();
    return added;
}

void CFunctionList::set_head(CListNode* node) {
    CList::set_head(node);
    // A changed head can leave the tail as it was, which the tail test in find would miss.
    m_index_built = false;
    note_table_change();
}

CFunction* CFunctionList::find(const char* plain_name) const {
    if (!plain_name) return nullptr;
    if (!m_index_built || m_indexed_tail != tail()) {
        m_index.clear();
        m_initials.reset();
        m_indexed_tail = nullptr;
        for (CListNode* n = next_node(this); n; n = next_node(n)) index_node(n);
        m_index_built = true;
    }
    // A clear bit proves that no indexed name starts with this character, so the hash look-up is
    // skipped.
    if (!m_initials.test(static_cast<unsigned char>(plain_name[0]))) return nullptr;
    auto it = m_index.find(plain_name);
    return it == m_index.end() ? nullptr : it->second;
}

CFunction* find_in_function_list(const CFunctionList* list, const char* plain_name) {
    return list ? list->find(plain_name) : nullptr;
}

void CFunction::note_call_line(const std::string& callee, int line, int unit) {
    if (line >= 0) m_call_lines.emplace(callee, std::make_pair(line, unit));
}

int CFunction::call_line(const std::string& callee, int unit) const {
    const auto found = m_call_lines.find(callee);
    return found != m_call_lines.end() && found->second.second == unit ? found->second.first : -1;
}
