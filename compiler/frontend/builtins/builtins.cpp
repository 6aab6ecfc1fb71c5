/*
 * Turns a call of a built-in name into target instructions: the name is looked up in one table,
 * the chip is checked for the port it needs, and a switch hands the call to the compiler of its
 * kind. A CBuiltinCall carries the shared state, namely the block that receives the lines, the
 * token cursor, the target's three interfaces and the line for fault reports. The kind's compiler
 * walks the cursor from the '(' past the ')' and appends what the target returns. A 0 travels
 * straight back up as failure, so each step must stop at the first 0. Values pass between steps in
 * W, so the code for an argument has to be appended before the instruction that uses it.
 */
#include "compiler/frontend/builtins/builtins.h"

#include <cstring>
#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/lines/target_calls.h"
#include "compiler/codegen/options/options.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/devices/catalogue.h"
#include "compiler/devices/include_names.h"
#include "compiler/devices/ports.h"
#include "compiler/frontend/builtins/builtin_call.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/expression_lines.h"
#include "compiler/frontend/parser/refusals.h"
#include "compiler/frontend/symbols/block.h"
#include "compiler/frontend/symbols/registers.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

namespace {

// One kind may serve several names. The port in the table row tells the port built-ins apart, and
// the delay and BCD kinds are told apart later by the call's name.
enum class CBuiltinKind {
    SET_TRIS,
    ENABLE_INTERRUPT,
    DISABLE_INTERRUPT,
    OUTPUT_PORT,
    OUTPUT_LOW,
    OUTPUT_HIGH,
    INPUT_PORT,
    INPUT_PIN,
    SET_BIT,
    CLEAR_BIT,
    SLEEP,
    NOP,
    CLEAR_WDT,
    SET_MODE,
    SET_OPTION,
    PUTCHAR,
    GETCHAR,
    DELAY,
    BCD,
};

// The result is also the answer to whether a name is a built-in at all, since builtin_result_type
// gives 0 for a name without a row. A row therefore needs a token kind other than 0 there.
struct CBuiltin {
    const char* name;
    std::uint32_t result;
    CBuiltinKind kind;
    char port;  // 'a' to 'c' for the built-ins of one port, else 0
};

using K = CBuiltinKind;

// The rows are searched from the top by exact name, so a name must appear once, while the order
// has no meaning. A row with a port letter is refused on a chip without that port before its
// arguments are read. A new row of an existing kind needs no other change here; a new kind also
// needs its case in compile_builtin_call.
const CBuiltin BUILTINS[] = {
    {"set_tris_a", TK_VOID, K::SET_TRIS, 'a'},
    {"set_tris_b", TK_VOID, K::SET_TRIS, 'b'},
    {"set_tris_c", TK_VOID, K::SET_TRIS, 'c'},
    {"enable_interrupt", TK_VOID, K::ENABLE_INTERRUPT, 0},
    {"disable_interrupt", TK_VOID, K::DISABLE_INTERRUPT, 0},
    {"output_port_a", TK_VOID, K::OUTPUT_PORT, 'a'},
    {"output_port_b", TK_VOID, K::OUTPUT_PORT, 'b'},
    {"output_port_c", TK_VOID, K::OUTPUT_PORT, 'c'},
    {"output_low_port_a", TK_VOID, K::OUTPUT_LOW, 'a'},
    {"output_low_port_b", TK_VOID, K::OUTPUT_LOW, 'b'},
    {"output_low_port_c", TK_VOID, K::OUTPUT_LOW, 'c'},
    {"output_high_port_a", TK_VOID, K::OUTPUT_HIGH, 'a'},
    {"output_high_port_b", TK_VOID, K::OUTPUT_HIGH, 'b'},
    {"output_high_port_c", TK_VOID, K::OUTPUT_HIGH, 'c'},
    {"input_port_a", TK_CHAR, K::INPUT_PORT, 'a'},
    {"input_port_b", TK_CHAR, K::INPUT_PORT, 'b'},
    {"input_port_c", TK_CHAR, K::INPUT_PORT, 'c'},
    {"input_pin_port_a", TK_CHAR, K::INPUT_PIN, 'a'},
    {"input_pin_port_b", TK_CHAR, K::INPUT_PIN, 'b'},
    {"input_pin_port_c", TK_CHAR, K::INPUT_PIN, 'c'},
    // Typed char although they leave nothing defined in W.
    {"set_bit", TK_CHAR, K::SET_BIT, 0},
    {"clear_bit", TK_CHAR, K::CLEAR_BIT, 0},
    {"sleep", TK_VOID, K::SLEEP, 0},
    {"nop", TK_VOID, K::NOP, 0},
    {"clear_wdt", TK_VOID, K::CLEAR_WDT, 0},
    {"set_mode", TK_VOID, K::SET_MODE, 0},
    {"set_option", TK_VOID, K::SET_OPTION, 0},
    {"putchar", TK_VOID, K::PUTCHAR, 0},
    {"getchar", TK_CHAR, K::GETCHAR, 0},
    {"delay_s", TK_VOID, K::DELAY, 0},
    {"delay_ms", TK_VOID, K::DELAY, 0},
    {"delay_us", TK_VOID, K::DELAY, 0},
    {"bcd_to_char", TK_CHAR, K::BCD, 0},
    {"char_to_bcd", TK_CHAR, K::BCD, 0},
};

// The result points into the constant table and stays valid for the whole run, which is why
// compile_builtin_call gives the row's own name to CBuiltinCall instead of the caller's pointer.
const CBuiltin* find_builtin(const char* name) {
    if (!name) return nullptr;
    for (const CBuiltin& b : BUILTINS)
        if (std::strcmp(b.name, name) == 0) return &b;
    return nullptr;
}

// The target cannot give the built-in: a warning, and no code.
int not_implemented(CBuiltinCall& call) {
    // The result is 1 because the compile goes on after the warning. The caller must already have
    // moved the cursor past the whole call, or the rest of the argument list would be read as the
    // next tokens of the program.
    report_warning(-1, message_ring().format_str("The function '%s' is not implemented for this target", call.name()));
    return 1;
}

// ------------------------------------------------------------ the built-ins

// A pin or bit written as a number (or a constant) is one of 0 to 7: an
// instruction keeps only the low three bits of a larger one and would reach
// another pin or bit. 1, or 0 after the refusal at the call's line, which
// names the number as written.
int check_bit_number(CBuiltinCall& call, std::uint16_t value, const char* written, const char* what) {
    // With value 9, binary 1001, the low three bits are 001, so the instruction would reach bit 1.
    // The written form is used in the message when there is one, so a number keeps the notation of
    // the source; without it the decimal value is shown.
    if (value <= 7) return 1;
    const std::string number = written && *written ? written : std::to_string(value);
    return call.fail(
        message_ring().put_text((std::string(what) + " number " + number + " out of range: " + call.name() +
                                 " takes a" + (what[0] == 'P' ? " pin" : " bit") + " from 0 to 7")
                                    .c_str()));
}


// Whether the assembler will know a name written as a bit operand: a name of
// the chip's include file, a name of an include file of the user's own
// (which cannot be read here), or a word of the program's asm text (perhaps
// an equate of its own). The assembler judges those. Without an include file
// a PIC program cannot be assembled at all, so the chip's file stands in; an
// SX assembler knows its status bits without one.
bool assembler_knows(CBuiltinCall& call, const char* name) {
    const CCompileOptions* options = call.options();
    const char* include = options ? options->m_include_file : "";
    const CDeviceInfo* chip = &current_chip();
    // With an include file other than the chip's own, every name is accepted here, so a misspelt
    // bit name then shows up only in the assembler.
    if (*include != '\0' && !is_chip_include_file(chip, include)) return true;
    if (chip_include_defines(chip, name) || sx_status_bit_name(chip, name)) return true;
    return current_compiler().asm_text_mentions(name);
}

// The bit operand's text for the instruction: a name the assembler knows as
// written, else the value of a constant of the program. Any other name would
// only fail in the assembler, so it is refused here. 1 or 0 (reported).
int bit_name_text(CBuiltinCall& call, const char* name, std::string& bit) {
    // The assembler's names come first: a program constant with the same name as a bit of the
    // include file does not replace it, and the name goes out as written, without a range check.
    if (assembler_knows(call, name)) {
        bit = name;
        return 1;
    }
    const CVariable* v = call.block()->find_symbol(name, 0);
    // A negative const_value marks a symbol that has no constant value to use, such as an ordinary
    // variable, and it ends in the refusal below. A constant of 3 passes the range check and is
    // written as the target's form of 3; a constant of 8 is refused.
    if (v && v->const_value() >= 0) {
        const auto value = static_cast<std::uint16_t>(v->const_value());
        if (!check_bit_number(call, value, nullptr, "Bit")) return 0;
        bit = call.number_text(value);
        return 1;
    }
    return call.fail(message_ring().format_str(
        "Unknown bit name '%s': neither the chip's include file nor the program defines it", name));
}

int compile_set_tris(CBuiltinCall& call, char port) {
    if (!call.expression_argument()) return 0;
    // The argument's code has just left the value in W, and this store takes it from there, so
    // nothing may be appended in between.
    call.append(call.builtins().emit_store_tris(port));
    return 1;
}

int compile_interrupt_switch(CBuiltinCall& call, bool enable) {
    if (!call.open()) return 0;
    std::string bit;
    const CToken* t = token_of(*call.cursor());
    // The name points into the token's text and is used again after close() has moved the cursor
    // on, so it depends on the token outliving that move. kind() is 0 at the end of the tokens,
    // which keeps t from being read when it is null.
    const char* name = call.kind() == TK_IDENT ? t->m_text.c_str() : nullptr;
    if (name)
        bit = name;
    else if (call.kind() == TK_NUMBER) {
        if (!check_bit_number(call, t->m_value, t->m_text.c_str(), "Bit")) return 0;
        bit = call.number_text(t->m_value);
    } else
        return call.fail("Unexpected token");
    // The call is read to its end before the target is asked for its register, because
    // not_implemented leaves the cursor where it is. For the same reason a bit name is checked
    // only afterwards: on a target without the register it does not matter whether the name is
    // known.
    if (!call.close()) return 0;
    const char* control = call.builtins().interrupt_control_register();
    if (!control) return not_implemented(call);
    if (name && !bit_name_text(call, name, bit)) return 0;
    call.append(enable ? call.emitters().emit_set_bit_named(control, bit.c_str())
                       : call.emitters().emit_clear_bit_named(control, bit.c_str()));
    return 1;
}

int compile_output_port(CBuiltinCall& call, char port) {
    CTargetEmitters& emitters = call.emitters();
    const char* reg = call.builtins().port_register_name(port);
    CListNode* value = peek_next_token(*call.cursor());
    const CToken* v = token_of(value);
    const int opt_level = call.options() ? call.options()->m_opt_level : 0;
    // The ')' must follow the 0 directly. output_port_b(0) becomes a clear, while output_port_b(0
    // + x) also begins with 0 but goes through the general path below. Only peeking has happened
    // so far, so the cursor still stands on the '(' for either path.
    if (opt_level != 0 && v && v->m_kind == TK_NUMBER && v->m_value == 0 &&
        token_kind(peek_next_token(value)) == TK_RPAREN) {
        // Writing 0 is one clear instead of a load and a store.
        current_compiler().add_instructions_saved(1);
        call.append(emitters.emit_clear_var(reg, 0));
        // Three tokens are passed: the '(', the 0 and the ')'.
        for (int i = 0; i < 3; ++i)
            if (!call.advance("Error in function definition")) return 0;
        return 1;
    }
    if (!call.expression_argument()) return 0;
    call.append(emitters.emit_store_w(reg, 0));
    return 1;
}

// The pin number in W picks one of eight bit instructions; a number above 7
// changes no pin.
void append_pin_chain(CBuiltinCall& call, const char* reg, bool high) {
    CTargetEmitters& emitters = call.emitters();
    CTargetControlFlow& control_flow = call.control_flow();
    CAsmLineList& out = *call.block()->ensure_lines();
    // The pin number is kept in a temporary because W is needed again by the comparisons. It is
    // reloaded at the start of each later link of the chain.
    emit_store_w(TMP_NEW, out, 0);
    const std::string end = call.block()->new_label();
    for (std::uint16_t i = 0; i < 8; ++i) {
        const std::string next = call.block()->new_label();
        // For a pin number of 2, the tests against 0 and 1 jump to their next labels, the test
        // against 2 falls through to the bit instruction for pin 2, and the jump after it leaves
        // the chain. The jump lines are appended without an added line end, unlike the bit
        // instruction's.
        append_lines(out, control_flow.emit_goto_if_not_const(next.c_str(), 0, i), nullptr, 1);
        append_lines(out, high ? emitters.emit_set_bit(reg, i) : emitters.emit_clear_bit(reg, i), "\r\n", 1);
        if (i < 7) {
            std::string jump;
            control_flow.line_goto(end.c_str(), jump);
            out.add_line(jump + "\r\n");
            out.add_line(next + "\r\n");
            emit_load_w(TMP_CURRENT, out, 0);
        } else {
            // The eighth link needs neither a jump nor a reload, since the end label follows at
            // once. A number above 7 has failed all eight tests by here and arrives without having
            // touched the port.
            out.add_line(next + "\r\n");
        }
    }
    out.add_line(end + "\r\n");
    // Every path meets at the end label, so one control line after it serves them all.
    out.add_line(tmp_control_line(-1) + "\r\n");
}

int compile_output_pin(CBuiltinCall& call, char port, bool high) {
    CTargetEmitters& emitters = call.emitters();
    const char* reg = call.builtins().port_register_name(port);
    if (!call.open()) return 0;
    // A literal pin is known now and costs one bit instruction. Anything else, a named constant
    // included, is compiled as an expression and tested at run time by the chain of eight.
    if (call.kind() == TK_NUMBER) {
        const CToken* number = token_of(*call.cursor());
        const std::uint16_t pin = number->m_value;
        if (!check_bit_number(call, pin, number->m_text.c_str(), "Pin")) return 0;
        if (!call.advance("Error in function definition")) return 0;
        // A number stands alone: it may not begin a longer expression.
        if (call.kind() != TK_RPAREN) return call.fail("Error in function call");
        if (!call.advance("Error in function definition")) return 0;
        // Code is appended only after the ')' has been passed, so a faulty call with a literal pin
        // adds no line.
        call.append(high ? emitters.emit_set_bit(reg, pin) : emitters.emit_clear_bit(reg, pin));
        return 1;
    }
    // The '(' is already passed, so expression_here is used; expression_argument would pass over
    // the first token of the expression as if it were the parenthesis. The cursor then stands on
    // the token after the expression, which the next step passes.
    if (!call.expression_here()) return 0;
    if (!call.advance("Error in function definition")) return 0;
    append_pin_chain(call, reg, high);
    return 1;
}

int compile_input_port(CBuiltinCall& call, char port) {
    std::string instruction;
    // The target gives the text without its tab; compile_builtin_no_args adds that once it has
    // read the empty argument list.
    call.builtins().instruction_read_port(port, instruction);
    return compile_builtin_no_args(call.block(), call.cursor(), instruction.c_str(), 1);
}

int compile_input_pin(CBuiltinCall& call, char port) {
    if (!call.open()) return 0;
    // The pin has to be a literal here, because the read is emitted for one fixed pin and there is
    // no chain of tests as there is for output.
    if (call.kind() != TK_NUMBER) return call.fail("Number expected");
    const CToken* number = token_of(*call.cursor());
    const std::uint16_t pin = number->m_value;
    if (!check_bit_number(call, pin, number->m_text.c_str(), "Pin")) return 0;
    if (!call.close()) return 0;
    call.append(call.builtins().emit_read_pin(port, pin));
    return 1;
}

int compile_bit_switch(CBuiltinCall& call, bool set) {
    if (!call.open()) return 0;
    std::string reg;
    const CToken* t = token_of(*call.cursor());
    if (call.kind() == TK_IDENT) {
        const char* name = t->m_text.c_str();
        const CVariable* v = call.block()->find_symbol(name, 0);
        // A parameter or local named like the mode register is a variable of
        // its own: its name is the program's form, with '_'.
        if (is_predefined_register(name) && !(v && v->name()[0] == '_')) {
            reg = name;
        } else {
            if (!v) return call.fail(register_refusal("Variable expected", name));
            // A variable goes out under its table name, the one the generated code uses, while a
            // predefined register above keeps the name written in the program.
            reg = v->table_name();
        }
    } else if (call.kind() == TK_NUMBER) {
        // A number names the register directly; the limit of 0 to 7 applies to the second argument
        // only.
        reg = call.number_text(t->m_value);
    } else {
        return call.fail("Variable or number expected");
    }
    // close() cannot be used for the first argument, since it insists on a ')' and here a comma
    // has to follow.
    if (!call.advance("Error in function definition")) return 0;
    if (call.kind() != TK_COMMA) return call.fail("Error in function call. Second parameter expected");
    if (!call.advance("Error in function definition")) return 0;
    std::string bit;
    t = token_of(*call.cursor());
    if (call.kind() == TK_IDENT) {
        if (!bit_name_text(call, t->m_text.c_str(), bit)) return 0;
    } else if (call.kind() == TK_NUMBER) {
        if (!check_bit_number(call, t->m_value, t->m_text.c_str(), "Bit")) return 0;
        bit = call.number_text(t->m_value);
    } else
        return call.fail("Number expected");
    if (!call.close()) return 0;
    call.append(set ? call.emitters().emit_set_bit_named(reg.c_str(), bit.c_str())
                    : call.emitters().emit_clear_bit_named(reg.c_str(), bit.c_str()));
    return 1;
}

// The instruction is passed as a pointer to a member of the target's interface, so the sleep, nop
// and watchdog built-ins share this reading of an empty argument list and differ only in the text.
int compile_instruction(CBuiltinCall& call, void (CTargetBuiltins::*instruction)(std::string&)) {
    std::string text;
    (call.builtins().*instruction)(text);
    return compile_builtin_no_args(call.block(), call.cursor(), text.c_str(), 1);
}

// Without a mode register the argument list is passed over whole, its
// nested parentheses with it.
int skip_arguments(CBuiltinCall& call) {
    if (call.kind() != TK_LPAREN) return call.fail("Unexpected token");
    int depth = 0;
    // The test stands at the end because the depth is 0 until the first '(' has been counted. For
    // ((1)) the depth runs 1, 2, 2, 1, 0, and the closing ')' has been passed when the loop ends.
    // A list that is never closed stops at the failed advance.
    do {
        if (call.kind() == TK_LPAREN) ++depth;
        if (call.kind() == TK_RPAREN) --depth;
        if (!call.advance("Error in function definition")) return 0;
    } while (depth > 0);
    return 1;
}

int compile_set_mode(CBuiltinCall& call) {
    const char* mode = call.builtins().mode_register_name();
    // The register is asked for first so that the argument is not compiled when the target has
    // none: only the warning results, and no code is left behind that loads W for nothing.
    if (!mode) {
        if (!skip_arguments(call)) return 0;
        return not_implemented(call);
    }
    if (!call.expression_argument()) return 0;
    call.append(call.emitters().emit_store_w(mode, 0));
    return 1;
}

int compile_set_option(CBuiltinCall& call) {
    if (!call.expression_argument()) return 0;
    call.append(call.builtins().emit_store_option());
    return 1;
}

// A port that the chip does not have: its register names another register
// or none, so the call is refused.
int chip_lacks_port(CBuiltinCall& call, char port) {
    // The result is the other way round from the neighbouring helpers: 1 means refused and already
    // reported, 0 means go on. Built-ins without a port have 0 in the table and pass at once. The
    // table's letter is lower case, so 'b' is turned into 'B' for the message.
    const CDeviceInfo* chip = &current_chip();
    if (!port || chip_has_port(chip, port)) return 0;
    std::string text = "The chip ";
    text += chip->name;
    text += " has no port ";
    text += static_cast<char>(port - 'a' + 'A');
    text += ": ";
    text += call.name();
    text += " cannot be compiled";
    report_error(call.line(), message_ring().put_text(text.c_str()));
    return 1;
}

}  // namespace

// ------------------------------------------------------------ the reading steps

CBuiltinCall::CBuiltinCall(CBlock* block, CListNode** cursor, const CCompileOptions* options, const char* name,
                           CTargetBuiltins& builtins, CTargetEmitters& emitters, CTargetControlFlow& control_flow)
    : m_block(block), m_cursor(cursor), m_options(options), m_name(name), m_builtins(builtins), m_emitters(emitters),
      m_control_flow(control_flow) {
    // The line is taken at once so that a fault found before the first advance, such as a missing
    // '(', is reported where the call stands.
    look_at_current();
}

// The old line is handed in as the fallback, so at the end of the tokens the last known line is
// kept for the report.
void CBuiltinCall::look_at_current() { m_line = token_line(*m_cursor, m_line); }

std::uint32_t CBuiltinCall::kind() const {
    const CToken* t = token_of(*m_cursor);
    return t ? t->m_kind : 0;
}

int CBuiltinCall::advance(const char* message) {
    // The line is taken before the move, because a failed move is reported at the token being
    // left, and again after it, so that a later fail() points at the new token.
    look_at_current();
    if (advance_token(m_block, m_cursor)) {
        look_at_current();
        return 1;
    }
    report_error(m_line, message);
    return 0;
}

// The result is 0 so that a caller can report and give up in one return statement.
int CBuiltinCall::fail(const char* message) {
    report_error(m_line, message);
    return 0;
}

void CBuiltinCall::append(CLineArrayPtr lines) { append_lines(*m_block->ensure_lines(), std::move(lines), "\r\n", 1); }

int CBuiltinCall::expression_argument() {
    std::uint16_t width = 8;
    // The 1 after the options is what sets this apart from expression_here, which passes 0: here
    // the current token is passed over before the expression begins. The width of 8 bits is a
    // local copy, so a change made to it does not reach the next argument.
    if (!compile_expression_lines(m_block, m_cursor, m_options, 1, 0, 0, &width, 0)) return 0;
    look_at_current();
    return advance("Error in function definition");
}

int CBuiltinCall::expression_here() {
    std::uint16_t width = 8;
    if (!compile_expression_lines(m_block, m_cursor, m_options, 0, 0, 0, &width, 0)) return 0;
    look_at_current();
    return 1;
}

int CBuiltinCall::open() {
    if (kind() != TK_LPAREN) return fail("Unexpected token");
    return advance("Unexpected end of file");
}

int CBuiltinCall::close() {
    // The cursor must stand on the last token of the argument, not on the ')'. Called with the
    // cursor already on the ')', this would step over it and then look for another.
    if (!advance("Error in function definition")) return 0;
    if (kind() != TK_RPAREN) return fail("Error in function call");
    return advance("Error in function definition");
}

std::string CBuiltinCall::number_text(std::uint16_t value) const {
    std::string text;
    m_builtins.number_operand(value, text);
    return text;
}

// ------------------------------------------------------------ the interface

std::uint32_t builtin_result_type(const char* name) {
    const CBuiltin* b = find_builtin(name);
    return b ? b->result : 0;
}

int compile_builtin_no_args(CBlock* block, CListNode** cursor, const char* instruction, int emit) {
    // The line is tracked in a local because this function is also open to callers that have no
    // CBuiltinCall.
    int line = token_line(*cursor, 0);
    if (!advance_token(block, cursor)) {
        report_error(line, "Error in function definition");
        return 0;
    }
    line = token_line(*cursor, line);
    if (token_of(*cursor)->m_kind != TK_RPAREN) {
        report_error(line, "Error in function call");
        return 0;
    }
    if (!advance_token(block, cursor)) {
        report_error(line, "Error in function definition");
        return 0;
    }
    // The line is added only when the whole list has been read, so a fault leaves no instruction
    // behind. With emit 0 the parentheses are consumed and nothing else happens.
    if (emit) block->add_code_line((std::string("\t") + instruction).c_str());
    return 1;
}

int compile_builtin_call(CBlock* block, CListNode** cursor, const CCompileOptions* options, const char* name) {
    const CBuiltin* b = find_builtin(name);
    if (!b) return 0;
    CTarget* target = current_target();
    if (!block || !cursor) return 0;
    // With no token at all after the name there is no line to take, so the report carries 0.
    if (!*cursor) {
        report_error(0, "Error in function definition");
        return 0;
    }
    // The call reaches the target through its built-ins, emitters and control
    // flow.
    CBuiltinCall call(block, cursor, options, b->name, *target, *target, *target);
    // This comes before the switch so that a refused call appends no code, not even that of its
    // argument.
    if (chip_lacks_port(call, b->port)) return 0;
    switch (b->kind) {
    case K::SET_TRIS: return compile_set_tris(call, b->port);
    case K::ENABLE_INTERRUPT: return compile_interrupt_switch(call, true);
    case K::DISABLE_INTERRUPT: return compile_interrupt_switch(call, false);
    case K::OUTPUT_PORT: return compile_output_port(call, b->port);
    case K::OUTPUT_LOW: return compile_output_pin(call, b->port, false);
    case K::OUTPUT_HIGH: return compile_output_pin(call, b->port, true);
    case K::INPUT_PORT: return compile_input_port(call, b->port);
    case K::INPUT_PIN: return compile_input_pin(call, b->port);
    case K::SET_BIT: return compile_bit_switch(call, true);
    case K::CLEAR_BIT: return compile_bit_switch(call, false);
    case K::SLEEP: return compile_instruction(call, &CTargetBuiltins::instruction_sleep);
    case K::NOP: return compile_instruction(call, &CTargetBuiltins::instruction_nop);
    case K::CLEAR_WDT: return compile_instruction(call, &CTargetBuiltins::instruction_clear_watchdog);
    case K::SET_MODE: return compile_set_mode(call);
    case K::SET_OPTION: return compile_set_option(call);
    // The built-ins that call a routine the compiler writes.
    case K::PUTCHAR: return compile_putchar_call(call);
    case K::GETCHAR: return compile_getchar_call(call);
    case K::DELAY: return compile_delay_call(call);
    case K::BCD: return compile_bcd_call(call);
    }
    // Each case above returns, so this is reached only by a kind that has been given no case, and
    // such a call fails without a report.
    return 0;
}

// ------------------------------------------------------------ the routine built-ins
// compile_putchar_call, compile_getchar_call: rs232.cpp; compile_delay_call: delay.cpp;
// compile_bcd_call: bcd.cpp.
