// The body of a function: the block that owns the function's locals and
// generated lines, and lays them out when its statements (statements.h) have
// been compiled.
//
// A body is laid out as: the entry label (added by the definition parser),
// the interrupt entry with its context save, the initialisation of the
// body's variables, the statements' code.
#pragma once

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

protected:
    // line: where the body's statements begin, for the reports of the
    // interrupt entry.
    void lay_out_lines(const CCompileOptions* options, int line);

private:
    void add_interrupt_entry(const CCompileOptions* options, CAsmLineList& out, int line);
    void add_variable_initialisation(CAsmLineList& out);

    CValueStack m_break_labels;
    CValueStack m_continue_labels;
    CFunction* m_function;
    bool m_outermost;
    CNamedList* m_nested_locals = nullptr;
};

// A block inside a function body (`{ ... }` as a statement, the braced body of
// an `if`, `else` or loop): its own table for the variables it declares,
// which it sets at its start each time it is entered, and the labels of the
// loops around it.
class CNestedBody : public CFunctionBody {
public:
    explicit CNestedBody(CFunctionBody* enclosing);
    // After the block's statements were compiled on their own (not through
    // compile()): lays out its lines, its variables' initialisation first.
    void lay_out(const CCompileOptions* options, int line) { lay_out_lines(options, line); }
    // Appends the laid-out lines to the enclosing block's and hands the
    // block's variables to the function's body, which gives them RAM.
    void end();

protected:
    CFunctionBody* enclosing() const { return m_enclosing; }

private:
    CFunctionBody* m_enclosing;
};
