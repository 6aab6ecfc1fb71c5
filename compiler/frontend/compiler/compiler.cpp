/*
 * Holds what a program gathers while its source units are compiled one after another, and answers
 * the parser's and code generators' questions about it. define_predefined_macros must run before
 * the first compile_unit, since it makes the define list and symbol table that a unit starts from.
 * compile_unit then sets up the unit's own define table, enters the chip's registers, parses, and
 * merges the unit's globals into m_program_variables. Functions, counters, the clock setting and
 * the words of asm blocks stay in the object between units. The lookups further down search this
 * state, from the current table outwards.
 */
#include "compiler/frontend/compiler/compiler.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/muldiv/helper_routines.h"
#include "compiler/codegen/target/compile_services.h"
#include "compiler/codegen/target/target.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/function_body.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/registers.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/programming_error.h"
#include "platform/profile.h"

CCompilerState& compiler_state() { return CCurrentState<CCompilerState>::get(); }

CCompiler& current_compiler() {
    return required(compiler_state().current_compiler, "the compiler object was asked for with none current");
}

namespace {

const char SETTINGS_FILE[] = "zekw.ini";
// The longest [Defines] entry: its buffer holds 127 characters.
constexpr std::size_t DEFINE_ENTRY_BUFFER = 128;

const char RESERVED_NAME[] = "The name '%s' is reserved. It can not be used as a function name";

}  // namespace

// Drops one underscore at most: "_count" gives "count", "__x" gives "_x". The result points into
// the string that name() returned, so it is not to be freed.
const char* plain_variable_name(const CVariable* variable) {
    const char* name = variable->name();
    return name[0] == '_' ? name + 1 : name;
}

std::uint32_t current_device_family() { return current_chip().family; }

int is_twelve_bit_chip() { return has_twelve_bit_core(&current_chip()) ? 1 : 0; }

int is_helper_routine_name(const char* name) {
    if (!name) return 0;
    for (const CHelperRoutine* routine : helper_routines())
        if (std::strcmp(routine->name, name) == 0) return 1;
    return 0;
}

// Takes ownership of the target, which the destructor deletes. The object becomes the current
// compiler at once, replacing any other; the define and function lists are left to
// define_predefined_macros.
CCompiler::CCompiler(CNamedList* table, CTarget* target)
    : CBlock(table, nullptr), m_target(target), m_program_variables("") {
    if (!target) programming_error("a compiler object was made without a target");
    compiler_state().current_compiler = this;
    connect_compile(this);
}

CCompiler::~CCompiler() {
    delete m_functions;
    m_functions = nullptr;
    delete m_target;
    m_target = nullptr;
    delete m_define_list;
    m_define_list = nullptr;
    delete define_state().define_table;
    define_state().define_table = nullptr;
    // Both links are cleared only while they still point here, so destroying an older compiler
    // does not disconnect one made after it.
    if (codegen_state().compile == this) connect_compile(nullptr);
    if (compiler_state().current_compiler == this) compiler_state().current_compiler = nullptr;
    delete device_state().ram_map;
    device_state().ram_map = nullptr;
    // The program's variables and then the block's table and lines go with
    // the members and the base.
}

// The text lives in one buffer of the object and the next call overwrites it, so a caller that
// needs two labels must copy the first.
const char* CCompiler::new_label() {
    // "label_%04d", written without the C library's formatter: every jump of
    // the code asks for a label. The counter is 16 bits, so at most five digits.
    static_assert(sizeof m_label_text >= sizeof "label_65535");
    static_assert(sizeof m_counters[0] == 2);
    char digits[5];
    int count = 0;
    // Collects digits from the lowest up, and goes on to four even when the value runs out: 7
    // gives '7','0','0','0', which the loop below reverses into label_0007. A value of 12345 gives
    // five digits and no padding.
    for (unsigned value = m_counters[0]; value || count < 4; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    std::memcpy(m_label_text, "label_", 6);
    for (int i = 0; i < count; ++i) m_label_text[6 + i] = digits[count - 1 - i];
    m_label_text[6 + count] = '\0';
    ++m_counters[0];
    return m_label_text;
}

int CCompiler::indexed_string_table(const char* text) const {
    auto it = m_string_tables.find(text ? text : "");
    return it == m_string_tables.end() ? -1 : it->second;
}

void CCompiler::index_string_table(const char* text, int number) { m_string_tables[text ? text : ""] = number; }

// On 0 the variable still belongs to the caller, who must delete it. The function check uses the
// name without its leading underscore, so a variable _foo is refused when a function foo exists.
int CCompiler::add_variable(CVariable* variable) {
    if (!variable) return 0;
    if (find_function(plain_variable_name(variable))) return 0;
    return CBlock::add_variable(variable);
}

// Starts the program afresh: the function list, symbol table and lines are replaced, so nothing
// held by them may be used after this call. The define list comes first because the steps below
// write to it.
int CCompiler::define_predefined_macros() {
    replace_define_table(&m_define_list, nullptr);
    m_define_list->define_macro("_ZEK_", "");
    m_define_list->define_macro("_EXT_VERSION_", "");

    delete m_functions;
    m_functions = new CFunctionList;
    replace_table(new CNamedList(""));

    m_define_list->define_macro(m_target->family_macro(), "");
    // The 8-pin 12-bit chips call register 6 GPIO; a program written for
    // PORTB reaches it under the name the chip's include file knows.
    if (is_pic12c5xx_device(&current_chip())) m_define_list->define_macro("PORTB", "GPIO");

    replace_lines(new CAsmLineList);
    m_instructions_saved = 0;

    const int number = platform::get_profile_int("Defines", "Number", 0, SETTINGS_FILE);
    // Entries count from zero: with Number=2 the keys DEF_0 and DEF_1 are read. The whole entry is
    // taken as the macro's name and its value is empty.
    for (int n = 0; n < number; ++n) {
        char key[32];
        std::snprintf(key, sizeof key, "DEF_%d", n);
        std::string name = platform::get_profile_string("Defines", key, "", SETTINGS_FILE, DEFINE_ENTRY_BUFFER);
        m_define_list->define_macro(name.c_str(), "");
    }
    return 1;
}

void CCompiler::enter_registers() {
    int count = 0;
    const CRegisterEntry* r = entered_registers(current_device_family(), &current_chip(), &count);
    for (int i = 0; i < count; ++i) {
        auto* v = new CVariable(8, r[i].name, nullptr);
        // A refused register, for instance one whose name is already a function's, is deleted here
        // and skipped; the others are still entered.
        if (!add_variable(v)) {
            delete v;
            continue;
        }
        // A negative address in the table means none is given, and the variable's address is then
        // left as it was made.
        if (r[i].address >= 0) v->set_address(static_cast<std::uint16_t>(r[i].address));
    }
}

void CCompiler::compile_unit(CListNode* first, CCompileOptions* options, CUnitCounters* counters) {
    replace_define_table(&define_state().define_table, m_define_list);
    if (!table()) replace_table(new CNamedList(""));
    enter_registers();
    // Changes the caller's options object, so the setting stays cleared after this call.
    if (options && is_twelve_bit_chip()) options->m_default_interrupt = 0;

    // The counters are loaded here and stored back after the parse. Passing the same object for
    // each unit makes labels run on: if one unit ends with label_0041, the next begins with
    // label_0042. With null, the counters of this object simply continue.
    if (counters) std::memcpy(m_counters, counters->m_values, sizeof m_counters);
    if (!report_state().in_library) ++m_source_unit;
    // Done before the parse, so that asm_text_mentions already knows the unit's later asm blocks
    // while earlier code is being handled.
    note_asm_words(first);
    CListNode* cursor = first;
    parse(&cursor, options);
    // The unit's tokens go with it.
    set_pending_source_line(nullptr);
    if (counters) std::memcpy(counters->m_values, m_counters, sizeof m_counters);

    if (m_target->ignores_turbo_mode() && find_pragma(define_state().define_table, TK_PRAGMA_TURBO_MODE))
        report_warning(-1, "#pragma TURBO_MODE ignored for the PIC target");
    if (const char* clock = find_pragma(define_state().define_table, TK_PRAGMA_CLOCK_FREQ);
        clock && m_clock_pragma.empty())
        m_clock_pragma = clock;

    delete define_state().define_table;
    define_state().define_table = nullptr;

    m_program_variables.merge_variables(table());
}

namespace {

// The text of an assembly line between its leading blanks and its line end.
std::string trimmed_line(const char* text) {
    // Null counts as an empty line. The cast to unsigned char keeps bytes above 127 from comparing
    // as negative and being cut off as blanks. "\tmovlw 5\r\n" becomes "movlw 5".
    std::string line = text ? text : "";
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.pop_back();
    std::size_t from = 0;
    while (from < line.size() && (line[from] == ' ' || line[from] == '\t')) ++from;
    return line.substr(from);
}

}  // namespace

void CCompiler::note_inline_line(const char* text, int line) { m_inline_lines.emplace_back(trimmed_line(text), line); }

// Both sides are trimmed, so indentation does not matter. When the same text was noted several
// times the earliest entry wins; -1 means it was not noted.
int CCompiler::inline_line_of(const char* text) const {
    const std::string line = trimmed_line(text);
    for (const auto& [written, at] : m_inline_lines)
        if (written == line) return at;
    return -1;
}

void CCompiler::note_asm_words(const CListNode* first) {
    for (const CListNode* n = first; n; n = next_node(n)) {
        const CToken* t = token_of(n);
        if (!t || t->m_kind != TK_ASM) continue;
        const auto* block = static_cast<const CAsmToken*>(t);
        for (const CListNode* l = next_node(&block->lines()); l; l = next_node(l)) {
            if (const char* text = CAsmToken::line_at(l)) m_asm_text.append(text);
            // The line end keeps the last word of one line from joining the first of the next.
            m_asm_text.push_back('\n');
        }
    }
}

// Matches whole words, case included: "movwf _count+1" yields movwf, _count and 1, so a query for
// count finds nothing. Text is split only when asked about, and each call resumes at
// m_asm_words_upto.
int CCompiler::asm_text_mentions(const char* name) const {
    if (!name) return 0;
    const auto word_char = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    };
    const char* p = m_asm_text.data() + m_asm_words_upto;
    const char* end = m_asm_text.data() + m_asm_text.size();
    std::string word;
    while (p < end) {
        const char* start = p;
        while (p < end && word_char(*p)) ++p;
        if (p == start) {
            ++p;
            continue;
        }
        word.assign(start, p);
        if (!m_asm_words.count(word)) m_asm_words.insert(word);
    }
    // Stopping at the end cannot split a word, because note_asm_words closes every line it appends
    // with a line end.
    m_asm_words_upto = m_asm_text.size();
    return m_asm_words.count(name) ? 1 : 0;
}

// On 0 the function was not taken and the caller must delete it.
int CCompiler::add_function(CFunction* function) {
    if (!function) return 0;
    if (!m_functions) m_functions = new CFunctionList;
    return m_functions->add_function(function) ? 1 : 0;
}

CFunction* CCompiler::find_function(const char* name) const { return find_in_function_list(m_functions, name); }

// Goes from the current table to the program's variables and then to the functions' scopes, so a
// global is found before a local of the same name.
CVariable* CCompiler::find_symbol_any_scope(const char* name, int flag) const {
    if (CVariable* v = find_symbol(name, flag)) return v;
    if (!name) return nullptr;
    const bool is_register = is_predefined_register(name) != 0;
    if (CVariable* v = m_program_variables.find_variable(name, flag, is_register)) return v;
    // The scope of each function's body in the order of the list, all in one
    // index: the back end asks for every name of its lines.
    return m_function_scopes.find(name, flag, is_register, [this](std::vector<const CNamedList*>& tables) {
        for (CListNode* n = next_node(m_functions); n; n = next_node(n)) {
            const CFunction* f = CFunctionList::function_at(n);
            if (f && f->body() && f->body()->table()) tables.push_back(f->body()->table());
        }
    });
}

int CCompiler::is_entered_register(const char* name) const { return is_entered_register_name(name); }

// The program's answers to the code generators (compile_services.h).

CProgramVariable CCompiler::find_variable(const char* name, bool any_scope) const {
    // Three answers are possible: not found, found without an address, and found with one. The
    // address may be used only when the second member is true.
    if (!name) return {};
    const CVariable* v = any_scope ? find_symbol_any_scope(name, 1) : find_symbol(name, 1);
    if (!v) return {};
    return {true, v->address() != ADDRESS_NOT_SET, v->address()};
}

std::uint16_t CCompiler::variable_bit_width(const CVariable* variable) const {
    return variable ? variable->bit_width() : std::uint16_t{0};
}

const char* CCompiler::variable_table_name(const CVariable* variable) const {
    return variable ? variable->table_name() : "";
}

std::vector<std::string> CCompiler::timing_critical_functions() const {
    std::vector<std::string> names;
    for (CListNode* f = next_node(m_functions); f; f = next_node(f)) {
        const CFunction* function = CFunctionList::function_at(f);
        if (function && function->is_timing_critical()) names.push_back(function->decorated_name());
    }
    return names;
}

// Can be called repeatedly for the same name; only the first call makes the variable.
void CCompiler::ensure_global_byte(const char* name) {
    if (!name) return;
    // A unit's globals move to the program's variables at the end of the unit,
    // so a variable made in an earlier unit is found there.
    if (find_symbol(name, 0) || m_program_variables.find_variable(name, 0)) return;
    auto* cell = new CVariable(8, name, nullptr);
    if (add_variable(cell)) return;
    delete cell;
    // The compiler refuses a variable named like a function. Left so, the
    // generator's lines would name the function's label as their variable.
    if (find_function(name)) report_error(0, message_ring().format_str(RESERVED_NAME, name));
}

// Gives the lines of a new, empty routine for the caller to fill. A name already in the function
// list gives an empty result without the failure flag, so the caller can tell "already made" from
// a null name or a refused function, which set it.
CAddedFunction CCompiler::add_void_function(const char* name) {
    if (!name) return {nullptr, true};
    if (find_function(name)) return {};
    auto* function = new CFunction(name, 0, TYPE_VOID, nullptr);
    // Added before the body is made, so a refusal leaves only the function itself to delete.
    if (!add_function(function)) {
        delete function;
        return {nullptr, true};
    }
    auto* body = new CFunctionBody(new CNamedList(""), nullptr, function);
    function->set_body(body);
    return {body->ensure_lines(), false};
}
