// The compiler object of one compile: the outermost scope, owner of the
// code-generator target, the function list, the program's variables, the
// define list and the counters that number labels and tables.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compiler/codegen/options/options.h"
#include "compiler/codegen/target/compile_services.h"
#include "compiler/frontend/parser/source_labels.h"
#include "compiler/frontend/symbols/block.h"
#include "compiler/frontend/symbols/named_list.h"

class CDefineTable;
class CFunction;
class CFunctionList;
struct CParamList;
class CTarget;

// The compiler object being run; set by its constructor, cleared by its
// destructor. Every other part of the compiler reaches the target and the
// counters through it.
class CCompiler;
struct CCompilerState {
    CCompiler* current_compiler = nullptr;
};

// The compiler state of the compile running on this thread.
CCompilerState& compiler_state();

// The compiler object of the compile running on this thread. A compile makes
// it before it reads any source; a part that asks while there is none was run
// outside the compile's lifetime, and stops with the reason rather than skip
// its work or answer "nothing".
CCompiler& current_compiler();

// The family of the current chip (1 PIC, 2 SX; see current_chip):
// which register names the chip has is a question of the chip, not of the
// code generator.
std::uint32_t current_device_family();
// 1 when the current chip is one of the 12-bit PICs (PIC16C5x or PIC12C5xx).
int is_twelve_bit_chip();

// A variable's name without its leading '_' (a register's name as it is):
// the name a function of the same name would have.
const char* plain_variable_name(const CVariable* variable);

// Names that user functions may not take: the compiler's own helper routines.
int is_helper_routine_name(const char* name);

class CCompiler : public CBlock, public CCompileServices {
public:
    // Takes the table (the first variable table of the outermost scope) and
    // the target, which every compile has (none stops it); the function list
    // and the define list stay null until define_predefined_macros. Becomes
    // compiler_state().current_compiler, and the compile that the code
    // generators ask (connect_compile).
    CCompiler(CNamedList* table, CTarget* target);
    // Deletes the function list, the target, the define list and the active
    // define table, clears compiler_state().current_compiler, deletes the RAM map, then the
    // program's variables and the block (its table and lines).
    ~CCompiler() override;

    // The top-level parse of one unit (declarations, prototypes, definitions,
    // asm blocks, echoed source lines): 1 when the unit was read to its end,
    // 0 when a definition or declaration stopped it (reported).
    int parse(CListNode** cursor, const CCompileOptions* options) override;
    // "label_%04d" with the label counter (which then grows by one), valid
    // until the next call.
    const char* new_label() override;
    // Refuses a variable whose name without its first character names a
    // function; otherwise the block decides.
    int add_variable(CVariable* variable) override;

    // Starts the define list (the predefined macros and those of [Defines]
    // in zekw.ini), the function list, the outermost table and the lines. 1.
    int define_predefined_macros();
    // Compiles one preprocessed unit: enters the chip's registers, runs the
    // top-level parse with the counters carried in and out, and merges the
    // unit's variables into the program's.
    void compile_unit(CListNode* first, CCompileOptions* options, CUnitCounters* counters);
    // The number of the source unit being compiled, or of the last one:
    // units are numbered from 1 in the order compiled; a unit of a library
    // takes no number (its lines are not the user's).
    int source_unit() const { return m_source_unit; }

    // Reads one function header from the cursor (on the token after the
    // name) and the prototype's ';' or the definition's body. 1 or 0.
    int define_function(CListNode** cursor, const char* name, const CCompileOptions* options, std::uint32_t result_type,
                        int extern_flag);

    // Appends the function to the function list, which owns it from then
    // on: 1, or 0 when no node could be made (the caller still owns it).
    int add_function(CFunction* function);
    // The function whose plain name equals the text, or null.
    CFunction* find_function(const char* name) const;
    // The compiler's own scope, the program's variables, then the body
    // scope of each function in list order; the first hit.
    CVariable* find_symbol_any_scope(const char* name, int flag) const;
    // 1 when the name is one of the registers a unit enters for the current
    // chip (exact comparison).
    int is_entered_register(const char* name) const;

    CDefineTable* define_list() const { return m_define_list; }
    CFunctionList* function_list() const { return m_functions; }
    CNamedList& program_variables() { return m_program_variables; }
    const CNamedList& program_variables() const { return m_program_variables; }
    CTarget* target() const { return m_target; }
    // The labels and gotos of the program's functions.
    CSourceLabels& source_labels() { return m_source_labels; }
    const CSourceLabels& source_labels() const { return m_source_labels; }

    // The counters of a compile, in the order of CUnitCounters.
    std::uint16_t label_counter() const { return m_counters[0]; }
    // The next number of a hidden string table; the counter then grows by one.
    std::uint16_t next_string_table_number() { return m_counters[4]++; }
    std::uint16_t string_table_counter() const { return m_counters[4]; }
    // The number of the hidden table last recorded for a string text, or -1:
    // an index over the string tables, so that finding the table of a string
    // does not walk every table made before it.
    int indexed_string_table(const char* text) const;
    void index_string_table(const char* text, int number);
    // The next number of a constant table; the counter then grows by one.
    std::uint16_t next_const_table_number() { return m_counters[5]++; }

    // The CLOCK_FREQ pragma's value of the first unit that gave one (empty:
    // none); the units' pragmas go with them, the back end still needs it.
    const std::string& clock_pragma() const { return m_clock_pragma; }

    // Instructions saved by optimisations.
    std::uint16_t instructions_saved() const { return m_instructions_saved; }
    void add_instructions_saved(int n) { m_instructions_saved = static_cast<std::uint16_t>(m_instructions_saved + n); }

    // The line of the last token the top-level parse read: where a fault at
    // the end of the tokens is reported.
    std::int32_t last_line() const { return m_last_line; }
    void set_last_line(std::int32_t line) { m_last_line = line; }

    // 1 when the text of an asm block of this unit or of one compiled before
    // it has the name as a whole word. Such a name may be an equate of the
    // user's own, which only the assembler can judge.
    int asm_text_mentions(const char* name) const;

    // The answers to the code generators (compile_services.h): the program's
    // variables and functions, the target, new_label's labels and
    // add_instructions_saved's count.
    CProgramVariable find_variable(const char* name, bool any_scope) const override;
    std::uint16_t variable_bit_width(const CVariable* variable) const override;
    const char* variable_table_name(const CVariable* variable) const override;
    std::vector<std::string> timing_critical_functions() const override;
    void ensure_global_byte(const char* name) override;
    CAddedFunction add_void_function(const char* name) override;
    CTarget* compile_target() override { return m_target; }
    std::string next_label() override { return new_label(); }
    void count_saved_instructions(int instructions) override { add_instructions_saved(instructions); }

    // An asm line of the program as it was written (its line end left out)
    // and its source line, so that a refusal of the assembler names it.
    void note_inline_line(const char* text, int line);
    // The source line of an assembly line that an asm block wrote, -1 for
    // any other (the first, when one text stands on several lines).
    int inline_line_of(const char* text) const;
    int inline_source_line(const char* text) const override { return inline_line_of(text); }

private:
    void enter_registers();
    // Keeps the text of the unit's asm blocks for asm_text_mentions.
    void note_asm_words(const CListNode* first);

    std::uint16_t m_instructions_saved = 0;
    CTarget* m_target;
    CFunctionList* m_functions = nullptr;
    CNamedList m_program_variables;
    char m_label_text[16] = {};
    // Label counter, three reserved counters, string-table counter,
    // constant-table counter.
    std::uint16_t m_counters[CUnitCounters::COUNT] = {};
    CDefineTable* m_define_list = nullptr;
    std::int32_t m_last_line = 0;
    std::string m_clock_pragma;
    int m_source_unit = 0;
    CSourceLabels m_source_labels;
    std::unordered_map<std::string, int> m_string_tables;
    // The asm text of the units so far, one line after another. Few programs
    // ask about it: its words are put into the set on the first question,
    // and the text noted since on later ones.
    std::string m_asm_text;
    std::vector<std::pair<std::string, int>> m_inline_lines;
    // The scopes of the functions' bodies, for find_symbol_any_scope.
    CNamedList::CChain m_function_scopes;
    mutable std::unordered_set<std::string> m_asm_words;
    mutable std::size_t m_asm_words_upto = 0;
};
