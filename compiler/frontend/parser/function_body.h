// The body of a function: the block that owns the function's locals and
// generated lines, the statement dispatcher and the `return` statement.
//
// This build compiles the frame of a body: the entry label (added by the
// definition parser), the interrupt entry with its context save, the
// initialisation of the body's variables, empty statements, local scalar
// declarations, `return` without a value, `asm` statements and the
// preprocessor remnants. Every other statement is reported once as not
// available in this build and skipped.
#pragma once

#include <cstdint>

#include "compiler/frontend/symbols/block.h"
#include "compiler/frontend/util/list.h"

class CFunction;
class CNamedList;

class CFunctionBody : public CBlock {
public:
    // Takes the table; parent and function are not owned. An outermost body
    // is the function's own body (the interrupt entry belongs to it only).
    CFunctionBody(CNamedList* table, CBlock* parent, CFunction* function, bool outermost = true);
    // Deletes the label texts still on the break and continue stacks.
    ~CFunctionBody() override;

    // compile().
    int parse(CListNode** cursor, const CCompileOptions* options) override;
    // Compiles statements from the cursor up to the '}' that ends the body
    // (left for the caller) or the end of the tokens, then lays out the
    // body's lines: echoed source lines and the entry label, the interrupt
    // entry, the initialisation of the body's variables, the statements'
    // code. 1, or 0 after a fault at the end of the tokens (reported).
    int compile(CListNode** cursor, const CCompileOptions* options);
    // Refuses a variable named like a function of the compiler; otherwise
    // the block decides.
    int add_variable(CVariable* variable) override;

    CFunction* function() const { return m_function; }
    bool is_outermost() const { return m_outermost; }
    // Labels of the enclosing loops: pointers to heap CStr texts, the
    // innermost last.
    CValueStack& break_labels() { return m_break_labels; }
    CValueStack& continue_labels() { return m_continue_labels; }

private:
    void lay_out_lines(const CCompileOptions* options);
    void add_interrupt_entry(const CCompileOptions* options, CAsmLineList& out);
    void add_variable_initialisation(CAsmLineList& out);

    CValueStack m_break_labels;
    CValueStack m_continue_labels;
    CFunction* m_function;
    bool m_outermost;
};

// Compiles one statement at the cursor into the block. width: null, or the
// width of an expression statement (in and out). terminator: the token kind
// that ends the statement (TK_SEMICOLON, or TK_RPAREN for the step of a
// `for`). 1 when handled, 0 when it failed (the caller skips one token).
int compile_statement(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options,
                      std::uint16_t* width, std::uint32_t terminator);

// The `return` statement: the cursor starts on `return` and ends on the ';'.
int compile_return(CFunctionBody* body, CListNode** cursor, const CCompileOptions* options);

// Moves the cursor past the statement that starts there: up to and past its
// ';' (parentheses and braced blocks passed over), or past the '}' of a
// braced block that ends it, with an `else` branch that follows. A '}' that
// closes the enclosing block is not passed. 1, or 0 when the tokens ran out.
// last_line (may be null) receives the line of the last token passed.
int skip_statement(CBlock* block, CListNode** cursor, int* last_line = nullptr);
