// The body of a function: the block that owns the function's locals and
// generated lines, the statement dispatcher and the `return` statement.
//
// A body is laid out as: the entry label (added by the definition parser),
// the interrupt entry with its context save, the initialisation of the
// body's variables, the statements' code. Statements: empty statements, local
// declarations, assignments (to scalars, array elements and through
// pointers), compound assignments, increments and decrements, expression
// statements, calls of the program's functions, `return`, nested blocks,
// labels and `goto`, `if`, `while`, `for`, `switch` (control_statements.h),
// `asm` statements, the preprocessor remnants and calls of the built-in
// functions (builtins/builtins.h).
#pragma once

#include <cstdint>

#include "compiler/frontend/symbols/block.h"
#include "compiler/support/list.h"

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
    // Takes the variables of a nested block that has ended (the table is left
    // empty); they join this body's table when it has been compiled, so that
    // they get RAM like its other locals.
    void keep_nested_locals(CNamedList* table);

private:
    // line: where the body's statements begin, for the reports of the
    // interrupt entry.
    void lay_out_lines(const CCompileOptions* options, int line);
    void add_interrupt_entry(const CCompileOptions* options, CAsmLineList& out, int line);
    void add_variable_initialisation(CAsmLineList& out);

    CValueStack m_break_labels;
    CValueStack m_continue_labels;
    CFunction* m_function;
    bool m_outermost;
    CNamedList* m_nested_locals = nullptr;
};

// Compiles one statement at the cursor into the block. width: null, or the
// width of an expression statement (in and out). terminator: the token kind
// that ends the statement (TK_SEMICOLON, or TK_RPAREN for the step of a
// `for`). 1 when handled, also after a fault that was reported and passed
// over; 0 after a fault that could not be passed over (at the end of the
// tokens, in the step of a `for`), and, without a report, at `break`,
// `continue`, `case` and `default`, which the caller takes or refuses.
int compile_statement(CFunctionBody* block, CListNode** cursor, const CCompileOptions* options, std::uint16_t* width,
                      std::uint32_t terminator);

// A `const char*` argument of a call: a string literal or the name of a
// constant array, passed as the number of its hidden table in the reading
// dispatcher and stored into the parameter cell. The cursor starts on the '('
// or ',' before the argument and ends after it. 1, or 0 after a fault
// (reported).
int pass_const_pointer(CBlock* block, CListNode** cursor, const CCompileOptions* options, const char* param_name,
                       int line);

// The token at the cursor cannot begin a statement where it stands (a number,
// an operator, a stray `else`, or a `case` outside its switch): reported as
// unexpected, naming the token, and the statement it begins is passed over,
// so that its other tokens give no further reports. 1, or 0 when the tokens
// ran out.
int refuse_statement(CFunctionBody* block, CListNode** cursor, std::uint32_t terminator);

// The `return` statement: the cursor starts on `return` and ends on the ';'.
// A value is computed in the function's result width; the high byte of a
// 16-bit result goes into __ret__hibyte.
int compile_return(CFunctionBody* body, CListNode** cursor, const CCompileOptions* options);

// A statement whose first identifier (after any '*', or after a prefix
// operator) is name: an assignment (`x = e;`, `a[i] = e;`, `*p = e;`, with a
// `++`/`--` before or after the target), or an expression evaluated for its
// effect (`x <<= 2;`, `x &= m;`, `~x;`). A '(' before any '=' makes it a
// call. width: null, or the width of the value (in and out). The cursor ends
// on the terminator, which is left for the caller. 1, or 0 after a fault
// (reported).
int compile_expression_statement(CBlock* block, CListNode** cursor, const CCompileOptions* options, const char* name,
                                 std::uint16_t* width, std::uint32_t terminator);
// `x++;` `x--;` (op 0), or, with op TK_INC or TK_DEC, the `x;` after that
// operator: the one increment or decrement, the cursor left on the ';'. 1
// when handled; 0 with *error 0 when the statement has another shape (the
// cursor has not moved); 0 with *error 1 for an unknown name (not reported)
// or 2 for a fault already reported.
int compile_increment_statement(CBlock* block, CListNode** cursor, std::uint32_t op, int* error);

// Moves the cursor past the statement that starts there: up to and past its
// ';' (parentheses and braced blocks passed over), or past the '}' of a
// braced block that ends it, with an `else` branch that follows. A '}' that
// closes the enclosing block is not passed. 1, or 0 when the tokens ran out.
// last_line (may be null) receives the line of the last token passed.
int skip_statement(CBlock* block, CListNode** cursor, int* last_line = nullptr);
