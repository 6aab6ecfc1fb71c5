// The reading of one built-in call's arguments, shared by the built-ins'
// compilers: each step moves the cursor and reports its own fault with the
// line of the last token it examined.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/codegen/target/line_array.h"
#include "compiler/support/list.h"

class CBlock;
class CTargetBuiltins;
class CTargetControlFlow;
class CTargetEmitters;
struct CCompileOptions;

class CBuiltinCall {
public:
    // The cursor stands on the token after the name. The target's built-ins
    // give the chip's own instructions and registers, its emitters the lines
    // that move and change data, its control flow the jumps and calls.
    CBuiltinCall(CBlock* block, CListNode** cursor, const CCompileOptions* options, const char* name,
                 CTargetBuiltins& builtins, CTargetEmitters& emitters, CTargetControlFlow& control_flow);

    CBlock* block() const { return m_block; }
    CListNode** cursor() const { return m_cursor; }
    const CCompileOptions* options() const { return m_options; }
    const char* name() const { return m_name; }
    CTargetBuiltins& builtins() const { return m_builtins; }
    CTargetEmitters& emitters() const { return m_emitters; }
    CTargetControlFlow& control_flow() const { return m_control_flow; }
    // The line of the last token examined (where a fault is reported).
    int line() const { return m_line; }
    // The kind of the current token (0 at the end of the tokens).
    std::uint32_t kind() const;

    // Moves to the next token; at the end of the tokens the message is
    // reported. 1 or 0.
    int advance(const char* message);
    // An error at the line of the last token examined; 0.
    int fail(const char* message);
    // The argument of an expression: the cursor passes over the '(' (or the
    // current token), the value is compiled as 8 bits into W and the token
    // after the expression (taken to be the ')') is passed. 1 or 0.
    int expression_argument();
    // The expression that begins at the current token, as 8 bits into W;
    // the cursor ends on the token after it. 1 or 0.
    int expression_here();
    // The current token must be '(' ("Unexpected token"); passed. 1 or 0.
    int open();
    // Passes the last argument token; the current token must then be ')'
    // ("Error in function call"); passed. 1 or 0.
    int close();
    // Appends a target operation's lines (bank lines kept) to the block's
    // lines, each with its line end.
    void append(CLineArrayPtr lines);
    // A number as the target writes it in an instruction.
    std::string number_text(std::uint16_t value) const;

private:
    void look_at_current();

    CBlock* m_block;
    CListNode** m_cursor;
    const CCompileOptions* m_options;
    const char* m_name;
    CTargetBuiltins& m_builtins;
    CTargetEmitters& m_emitters;
    CTargetControlFlow& m_control_flow;
    int m_line = 0;
};

// The built-ins whose routines are written by the compiler (the software
// serial port, the delays, BCD conversion): each compiles one call.
int compile_putchar_call(CBuiltinCall& call);
int compile_getchar_call(CBuiltinCall& call);
int compile_delay_call(CBuiltinCall& call);
int compile_bcd_call(CBuiltinCall& call);
