// The layout writers of the back end: start-up code, constant tables and
// their dispatcher, entry stubs, main's and the other functions' code.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "compiler/passes/calltree/function_code.h"
#include "compiler/devices/catalogue.h"
#include "compiler/passes/writer/generate_asm.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/lines/sx_data_line.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/codegen/options/options.h"
#include "compiler/frontend/symbols/block.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"

namespace {

const char CRLF[] = "\r\n";
const char CONST_POINTER[] = "__const_ptr__param00";

bool is_blank_or_control(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool starts_with(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The line without its line end (cut at the first carriage return or line feed).
std::string without_line_end(const char* line) {
    std::string s(line ? line : "");
    std::size_t end = s.find_first_of("\r\n");
    if (end != std::string::npos) s.resize(end);
    return s;
}

// The program's outermost variables: the compiler object's own, then those
// not yet merged into its table.
std::vector<CVariable*> global_variables(CCompiler& compiler) {
    std::vector<CVariable*> out;
    for (const CList* table :
         {static_cast<const CList*>(compiler.table()), static_cast<const CList*>(&compiler.program_variables())})
        for (CListNode* n = next_node(table); n; n = next_node(n))
            if (CVariable* v = CNamedList::variable_at(n)) out.push_back(v);
    return out;
}

// The file is written in the syntax of the chip's family; the compile's
// target is the one of that family.
bool is_pic_chip() { return current_chip().family == FAMILY_PIC; }

void copy_lines(CAsmLineList& to, const CAsmLineList* from) {
    for (CListNode* n = next_node(from); n; n = next_node(n)) to.add_line(CAsmLineList::line_text(n));
}

void add_buffer_line(CAsmLineList& list, const std::string& line) { list.add_line(line + CRLF); }

}  // namespace

void write_global_init(CAsmLineList& list, CCompiler& compiler, const CCompileOptions&, int report_faults) {
    CTargetEmitters& emitters = *compiler.target();
    CTargetLayout& layout = *compiler.target();
    for (CVariable* v : global_variables(compiler)) {
        if (v->is_placeholder() || v->is_array() || v->is_extern()) continue;
        if (!v->is_initialised()) {
            const CBlock* code = v->owned_object();
            if (!code || !next_node(code->lines())) continue;
            copy_lines(list, code->lines());
            if (!v->store_flag()) continue;
            append_lines(list, emitters.emit_store_w(v->table_name(), 0), CRLF, 1);
            if (v->bit_width() == 16) {
                // The high byte waits in the temporary the initialiser gave back last.
                append_lines(list, emitters.emit_load_w(TMP_NEW, 0), CRLF, 1);
                append_lines(list, emitters.emit_store_w(v->table_name(), 1), CRLF, 1);
                list.add_line(tmp_control_line(-1) + CRLF);
            }
            continue;
        }
        const auto* init = dynamic_cast<const CInitVariable*>(v);
        if (!init) continue;
        const CStr* first_text = init->value_text(0);
        if (!is_pic_chip() && first_text && first_text->length() > 0) {
            CStr bank;
            layout.line_bank_for_var(v->table_name(), bank);
            if (bank.length() > 0) add_buffer_line(list, bank.c_str());
        }
        for (int i = 0; i < init->element_count(); ++i) {
            const CStr* first = init->value_text(2 * i);
            if (!first || first->length() == 0) continue;
            list.add_line(first->c_str());
            const CStr* second = init->value_text(2 * i + 1);
            if (!second || second->length() == 0) {
                if (report_faults) report_error(0, "Internal error #g3");
            } else {
                add_each_line(list, second->c_str());
            }
        }
    }
    copy_lines(list, compiler.lines());
    drop_temp_bank_lines(&list, current_chip().family);
}

void write_const_tables(CAsmLineList& list, CCompiler& compiler) {
    for (CVariable* v : global_variables(compiler)) {
        if (v->is_placeholder() || !v->is_array() || v->is_extern()) continue;
        const auto* table = dynamic_cast<const CArrayVariable*>(v);
        if (!table) continue;
        list.add_line(std::string(table->table_text().c_str()) + CRLF);
        if (!v->is_initialised()) continue;
        const auto* init = dynamic_cast<const CInitVariable*>(v);
        if (!init) continue;
        for (int i = 0; i < init->element_count(); ++i) {
            const CStr* text = init->value_text(i);
            if (!text || text->length() == 0) {
                report_error(0, "Internal error #g7.1");
                continue;
            }
            list.add_line(text->c_str());
        }
    }
}

namespace {

// The words of a table's data line: its values, or its string's characters
// (an escape is one) and the terminating 0.
int data_words(const CInitVariable& table) {
    if (table.value_count() > 0) return table.value_count();
    int words = 1;
    for (const char* p = table.string_text().c_str(); *p; ++p, ++words)
        if (*p == '\\' && !*++p) break;
    return words;
}

// The table's code adds an 8-bit index to the data's address: a longer table
// would read wrong values past its 256th word.
constexpr int NATIVE_TABLE_WORDS = 256;

// The data lines of one table, each no longer than the SX post pass takes
// one, neither as written here nor as the post pass rewrites it (numbers as
// they are, a string's escaped and control characters as their codes, all
// joined by commas): "arr000_         dw 1 ,2 ,3" and, where the words go on
// past that length, "arr000_1        dw 4 ,5", "arr000_2 ..." (a label on
// each, as every data line has one). A string's characters stand in quoted
// runs, which a line end closes and the next line opens again.
class CDataLines {
public:
    CDataLines(CAsmLineList& list, const char* table) : m_list(list), m_table(table) { start(); }

    void add_number(std::uint16_t value) {
        const std::string text = std::to_string(value);
        // A number is followed by a blank before its comma, a string only by the comma.
        const auto separator = [this] { return m_words == 0 ? "" : m_in_string ? "'," : " ,"; };
        if (!fits(std::strlen(separator()) + text.size(), rewritten_separator() + text.size())) break_line();
        m_line += separator();
        m_line += text;
        m_rewritten += rewritten_separator() + text.size();
        m_in_string = false;
        m_rewritten_run = false;
        ++m_words;
    }
    // One character of a string as the line writes it: itself, or a
    // backslash and the character it escapes.
    void add_character(const std::string& text) {
        const auto opening = [this] { return m_in_string ? "" : m_words == 0 ? "'" : " ,'"; };
        // Rewritten, an escaped or control character becomes its code; any
        // other stands in a quoted run.
        const bool code = text.size() > 1 || static_cast<unsigned char>(text[0]) < 32;
        const unsigned char value = static_cast<unsigned char>(text.back());
        const auto rewritten = [&] {
            if (code) return rewritten_separator() + std::to_string(value).size();
            return m_rewritten_run ? std::size_t{1} : rewritten_separator() + 3;
        };
        // Room for the closing quote too.
        if (!fits(std::strlen(opening()) + text.size() + 1, rewritten())) break_line();
        m_line += opening();
        m_line += text;
        m_rewritten += rewritten();
        m_rewritten_run = !code;
        m_in_string = true;
        ++m_words;
    }
    void finish() {
        if (m_in_string) m_line += '\'';
        m_list.add_line(m_line + CRLF);
    }

private:
    // The longest data line the SX post pass takes, its line end not counted.
    static constexpr std::size_t LONGEST_LINE = SX_DATA_LINE_MAX - 2;

    void start() {
        m_line = m_table + "_";
        if (m_count > 0) m_line += std::to_string(m_count);
        m_line += ' ';
        if (m_line.size() < 16) m_line.resize(16, ' ');
        m_line += "dw ";
        // The rewrite keeps the label and "dw", then a blank.
        m_rewritten = m_line.size();
        m_words = 0;
        m_in_string = false;
        m_rewritten_run = false;
    }
    // The comma before a rewritten item that opens (a quoted run or a code).
    std::size_t rewritten_separator() const { return m_words == 0 ? 0 : 1; }
    // A line takes at least one word, however long.
    bool fits(std::size_t more, std::size_t rewritten_more) const {
        return m_words == 0 || (m_line.size() + more <= LONGEST_LINE && m_rewritten + rewritten_more <= LONGEST_LINE);
    }
    void break_line() {
        finish();
        ++m_count;
        start();
    }

    CAsmLineList& m_list;
    std::string m_table;
    std::string m_line;
    std::size_t m_rewritten = 0;  // the length of the line as the post pass rewrites it
    int m_count = 0;
    int m_words = 0;
    bool m_in_string = false;
    bool m_rewritten_run = false;  // the rewritten line ends in an open quoted run
};

}  // namespace

void write_data_tables(CAsmLineList& list, CCompiler& compiler) {
    for (CVariable* v : global_variables(compiler)) {
        if (v->is_placeholder() || !v->is_array() || v->is_extern() || !v->is_initialised()) continue;
        const auto* init = dynamic_cast<const CInitVariable*>(v);
        if (!init) continue;
        if (const int words = data_words(*init); words > NATIVE_TABLE_WORDS) {
            char fault[160];
            std::snprintf(fault, sizeof fault,
                          "Too much const data: the constant table %s has %d words, more than the %d its native "
                          "look-up code can read",
                          init->table_text().c_str(), words, NATIVE_TABLE_WORDS);
            report_assembler_error(fault);
            continue;
        }
        CDataLines lines(list, init->table_text().c_str());
        if (init->value_count() > 0) {
            // A constant array: its values, one word each.
            for (int i = 0; i < init->value_count(); ++i) lines.add_number(init->value(i));
        } else {
            // A string and its terminating 0. A character the string escapes
            // stays escaped, a quote gets its backslash, and a backslash with
            // nothing behind it reads as nothing, as in the return tables.
            for (const char* p = init->string_text().c_str(); *p; ++p) {
                if (*p == '\\' && !p[1]) break;
                if (*p == '\\') {
                    ++p;
                    lines.add_character(std::string("\\") + *p);
                } else {
                    lines.add_character(*p == '\'' ? "\\'" : std::string(1, *p));
                }
            }
            lines.add_number(0);
        }
        lines.finish();
    }
}

CArrayVariable* find_const_table(CCompiler& compiler, int number) {
    for (CVariable* v : global_variables(compiler)) {
        if (v->is_placeholder() || !v->is_array() || v->is_extern() || !v->is_initialised()) continue;
        auto* table = dynamic_cast<CArrayVariable*>(v);
        if (table && table->pointer_number() == number) return table;
    }
    return nullptr;
}

int write_const_dispatcher(CAsmLineList& list, CCompiler& compiler) {
    CTargetLayout& layout = *compiler.target();
    CTargetEmitters& emitters = *compiler.target();
    CTargetControlFlow& control_flow = *compiler.target();
    if (!find_global_symbol(compiler, "_const_ptr__param00", 0)) return 0;
    const bool pic = is_pic_chip();
    list.add_line("const_param__code\r\n");
    if (pic && !has_twelve_bit_core(&current_chip())) list.add_line("\tclrf PCLATH\r\n");
    CStr bank;
    layout.line_bank_for_var(CONST_POINTER, bank);
    if (bank.length() > 0) add_buffer_line(list, bank.c_str());
    append_lines(list, emitters.emit_add_w_to_var(pic ? "PCL" : "PC"), CRLF, 1);
    for (int number = 0;; ++number) {
        const CArrayVariable* table = find_const_table(compiler, number);
        if (!table) break;
        const char* label = table->name()[0] ? table->name() + 1 : table->name();
        append_lines(list, emitters.emit_load_w(CONST_POINTER, 0), CRLF, 1);
        // A target that reads a table entry by a computed jump sets the jump's
        // page itself, and the read leaves W changed; any other entry jumps
        // from the first page.
        if (CLineArrayPtr read = pic ? control_flow.emit_const_table_read(label) : nullptr) {
            append_lines(list, std::move(read), nullptr, 1);
            append_lines(list, emitters.emit_load_w(CONST_POINTER, 0), CRLF, 1);
        } else {
            list.add_line("\tpage 0   \r\n");
        }
        std::string jump;
        control_flow.line_goto(label, jump);
        add_buffer_line(list, jump);
    }
    return 1;
}

namespace {

// A 14-bit PIC of several pages writes its cycle-counted routines into the
// first page, before everything else: a routine that straddled a page
// boundary, or was entered through a jump of its own, would run longer than
// its count.
bool writes_cycle_counted_first() {
    const CDeviceInfo* device = &current_chip();
    return is_pic_chip() && device->pages > 1 && !has_twelve_bit_core(device);
}

bool is_written_first(const CFunction* f) { return f->is_cycle_counted() && writes_cycle_counted_first(); }

}  // namespace

void write_cycle_counted_routines(CAsmLineList& list, CCompiler& compiler, const CCompileOptions& options) {
    if (!writes_cycle_counted_first()) return;
    for (CListNode* n = next_node(compiler.function_list()); n; n = next_node(n)) {
        const CFunction* f = CFunctionList::function_at(n);
        if (!f || !f->is_cycle_counted() || !f->body() || !f->body()->lines()) continue;
        if (is_dropped_by_smart_calls(f, &options)) continue;
        // The "__code" label as every function has it, then the entry label
        // itself: the routine is called where its code starts.
        list.add_line(f->decorated_name() + std::string("__code") + CRLF);
        for (CListNode* l = next_node(f->body()->lines()); l; l = next_node(l))
            list.add_line(CAsmLineList::line_text(l));
        release_function_code(f);
    }
}

void write_functions(CAsmLineList& list, CCompiler& compiler, const CCompileOptions& options, const char* suffix) {
    const bool pic = is_pic_chip();
    // Without entry stubs a function's code label is added here.
    const CDeviceInfo* chip = &current_chip();
    const bool one_page_pic = pic && chip->pages == 1 && !has_twelve_bit_core(chip);
    for (CListNode* n = next_node(compiler.function_list()); n; n = next_node(n)) {
        const CFunction* f = CFunctionList::function_at(n);
        if (!f || !f->body()) continue;
        if (std::strcmp(f->plain_name(), "main") == 0 || std::strcmp(f->plain_name(), "interrupt") == 0) continue;
        const CAsmLineList* code = f->body()->lines();
        if (!code) {
            report_error(0, "Internal error #g6");
            continue;
        }
        if (is_dropped_by_smart_calls(f, &options)) {
            report_warning(-1, message_ring().format_str("The function '%s' was not called. Code generation skipped",
                                                         f->plain_name()));
            continue;
        }
        if (is_written_first(f)) continue;
        if (f->fixed_address() != NO_FIXED_ADDRESS) {
            char org[32];
            std::snprintf(org, sizeof org, pic ? "\tORG 0x%X%s" : "\tORG %d%s",
                          static_cast<unsigned>(static_cast<std::uint16_t>(f->fixed_address())), CRLF);
            list.add_line(org);
        }
        const std::string name = f->decorated_name();
        bool renamed = false;
        for (CListNode* l = next_node(code); l; l = next_node(l)) {
            const char* line = CAsmLineList::line_text(l);
            if (suffix) {
                if (!renamed && starts_with(line, name.c_str())) {
                    list.add_line(without_line_end(line) + suffix + CRLF);
                    renamed = true;
                    continue;
                }
            } else if (one_page_pic && starts_with(line, name.c_str()) && is_blank_or_control(line[name.size()])) {
                list.add_line(without_line_end(line) + "__code" + CRLF);
            }
            list.add_line(line);
        }
        release_function_code(f);
    }
}

void write_entry_stubs(CAsmLineList& list, CCompiler& compiler, const CCompileOptions& options) {
    CTargetControlFlow& control_flow = *compiler.target();
    const bool pic = is_pic_chip();
    for (CListNode* n = next_node(compiler.function_list()); n; n = next_node(n)) {
        const CFunction* f = CFunctionList::function_at(n);
        if (!f || !f->body()) continue;
        const bool is_main = std::strcmp(f->plain_name(), "main") == 0;
        if (std::strcmp(f->plain_name(), "interrupt") == 0 || (pic && is_main)) continue;
        if (!f->body()->lines()) {
            report_error(0, "Internal error #g6");
            continue;
        }
        if (is_dropped_by_smart_calls(f, &options) || is_written_first(f)) continue;
        const std::string name = is_main ? "start" : f->decorated_name();
        list.add_line(name + CRLF);
        std::string jump;
        control_flow.line_goto((name + "__code").c_str(), jump);
        add_buffer_line(list, jump);
    }
}

void write_main_code(CAsmLineList& list, CCompiler& compiler) {
    const CFunction* main_function = compiler.find_function("main");
    if (!main_function || main_function->extern_flag()) return;
    if (!main_function->body()) {
        report_error(0, "Internal error #g11");
        return;
    }
    const CAsmLineList* code = main_function->body()->lines();
    if (!code) {
        report_error(0, "Internal error #g5");
        return;
    }
    for (CListNode* n = next_node(code); n; n = next_node(n)) {
        const char* line = CAsmLineList::line_text(n);
        if (starts_with(line, "_main") && is_blank_or_control(line[5]))
            list.add_line(std::string("_main__code") + (line + 5));
        else
            list.add_line(line);
    }
    release_function_code(main_function);
}
