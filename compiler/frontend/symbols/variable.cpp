/*
 * Builds the variable symbols and keeps the rules their names and value texts depend on. A
 * constructor settles the stored name first, with '_' in front unless the current chip has a
 * register so named, and each derived constructor then adjusts the flags its bases have set. Value
 * texts are only added at the end of the list, so an index stays good. Renaming the table of an
 * indexed variable counts in the shared symbol state, which is how the name indexes learn of it.
 */
#include "compiler/frontend/symbols/variable.h"

#include <cstdio>
#include <cstring>

#include "compiler/frontend/symbols/block.h"
#include "compiler/frontend/symbols/registers.h"
#include "compiler/support/diagnostics.h"

namespace {

// Copies at most size - 1 characters of text and terminates.
void copy_field(char* field, std::size_t size, const char* text) {
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1) n = size - 1;
    if (n) std::memcpy(field, text, n);
    field[n] = '\0';
}

}  // namespace

int is_declarable_name(const char* name) {
    return name && std::strlen(name) <= static_cast<std::size_t>(MAX_DECLARED_NAME) ? 1 : 0;
}

CVariable::CVariable(std::uint16_t bit_width, const char* declared_name, CBlock* owned)
    : m_owned(owned), m_bit_width(bit_width) {
    if (is_predefined_register(declared_name)) {
        copy_field(m_name, sizeof m_name, declared_name);
    } else {
        m_name[0] = '_';
        copy_field(m_name + 1, sizeof m_name - 1, declared_name);
    }
}

void CVariable::take_program_name() {
    // A leading '_' means the form is already right, so a second call adds no other.
    if (m_name[0] == '_') return;
    // The text moves up one place inside its own field, and memcpy must not overlap, so it goes
    // through a copy.
    char declared[sizeof m_name];
    copy_field(declared, sizeof declared, m_name);
    m_name[0] = '_';
    copy_field(m_name + 1, sizeof m_name - 1, declared);
}

CVariable::CVariable() : m_is_placeholder(1), m_bit_width(0) { copy_field(m_name, sizeof m_name, PLACEHOLDER_NAME); }

CVariable::~CVariable() { delete m_owned; }

void CVariable::set_table_name(const char* text) {
    std::size_t n = 0;
    // The unsigned comparison keeps characters from 128 up, which a signed char would make
    // negative and take for the end.
    if (text)
        while (static_cast<unsigned char>(text[n]) > ' ' && n < sizeof m_table_name - 1) ++n;
    if (n) std::memcpy(m_table_name, text, n);
    m_table_name[n] = '\0';
    if (m_indexed) ++symbol_state().index_changes;
}

void CVariable::set_owned_object(CBlock* owned) {
    // Handing over the object already held must do nothing: it would be deleted and then kept.
    if (owned == m_owned) return;
    delete m_owned;
    m_owned = owned;
}

CArrayVariable::CArrayVariable(std::uint16_t bit_width, const char* name) : CVariable(bit_width, name, nullptr) {
    set_is_array(1);
}

CInitVariable::CInitVariable(std::uint16_t bit_width, const char* name) : CArrayVariable(bit_width, name) {
    set_is_initialised(1);
}

void CInitVariable::add_value_text(const char* text) { m_value_texts.emplace_back(text); }

int CInitVariable::set_value_text(const char* text, int index) {
    if (index < 0 || index > value_text_count()) {
        report_error(0, "Internal error #v1");
        return 0;
    }
    if (index == value_text_count())
        add_value_text(text);
    else
        m_value_texts[static_cast<std::size_t>(index)].assign(text);
    return 1;
}

int CInitVariable::append_value_text(const char* text, int index) {
    if (index < 0 || index >= value_text_count()) {
        report_error(0, "Internal error #v2");
        return 0;
    }
    m_value_texts[static_cast<std::size_t>(index)].append(text);
    return 1;
}

const CStr* CInitVariable::value_text(int index) const {
    if (index < 0 || index >= value_text_count()) return nullptr;
    return &m_value_texts[static_cast<std::size_t>(index)];
}

void CInitVariable::add_empty_value_texts(int up_to_count) {
    while (value_text_count() < up_to_count) add_value_text("");
}

CInitScalarVariable::CInitScalarVariable(std::uint16_t bit_width, const char* name) : CInitVariable(bit_width, name) {
    set_is_array(0);
}

int CInitScalarVariable::resize_elements(int n) {
    if (element_count() >= n) return 0;
    // Two texts make an element: from one element to n = 3 the list grows from 2 texts to 6, the
    // first 2 untouched.
    add_empty_value_texts(2 * n);
    return 1;
}

CConstVariable::CConstVariable(const char* name, std::uint16_t pointer_level)
    : CInitVariable(8, name), m_pointer_level(pointer_level) {
    set_is_const(1);
    set_is_array(0);
    set_is_initialised(0);
}

CConstArray::CConstArray(const char* name, std::uint16_t index_levels)
    : CArrayVariable(8, name), m_index_levels(index_levels) {
    set_is_const(1);
}

const char* hidden_table_name(int number, char* buffer, std::size_t size) {
    // Three digits are the least width, not the most: 7 gives arr007 and 1234 gives arr1234.
    std::snprintf(buffer, size, "arr%03d", number);
    return buffer;
}
