/*
 * Builds the wording of the error messages for source that uses C constructs the language lacks. A
 * function takes a token, a name or a written word, tests it case by case for a known construct,
 * and joins a base text to a hint through with, which puts the result in the message ring. Names
 * go through identifier_hint, which tries C words first, then port built-ins, then the registers
 * of the current chip. Nothing here reports an error: the text goes back to the caller, and where
 * no hint fits, the base text alone or null does.
 */
#include "compiler/frontend/parser/refusals.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/include_names.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/support/str.h"

namespace {

// Returns the ring's pointer because the joined std::string is gone when the function ends. The
// text is copied into that string before the ring is asked for room, so it may itself be a message
// from the ring.
const char* with(const char* text, const std::string& what) {
    return message_ring().put_text((std::string(text) + ": " + what).c_str());
}

// The character of an arithmetic operator's token, or 0.
char arithmetic_char(std::uint32_t kind) {
    // The 0 doubles as false for is_compound_assignment, so an operator added here is at once
    // taken for the start of a compound assignment.
    switch (kind) {
    case TK_PLUS: return '+';
    case TK_MINUS: return '-';
    case TK_STAR: return '*';
    case TK_SLASH: return '/';
    case TK_PERCENT: return '%';
    default: return 0;
    }
}

// Pads to two digits: 8 gives 0x08, 261 gives 0x105. The cast expects a nonnegative address, which
// register_declaration checks first.
std::string hex_address(int address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(address));
    return text;
}

// The declaration that reaches the chip's register name, or empty when the
// chip's assembler names have no such register.
std::string register_declaration(const char* name) {
    const int address = chip_include_register_address(&current_chip(), name);
    if (address < 0) return {};
    return std::string("char ") + name + " @ " + hex_address(address) + ";";
}

// What a word of C that the language does not have is, or empty.
std::string missing_c_word(const std::string& word) {
    if (word == "sizeof") return "sizeof is not part of the language; write the size as a number";
    if (word == "do") return "do ... while is not part of the language; write while (1) { ...; if (!(c)) break; }";
    if (word == "struct" || word == "union")
        return "'" + word + "' is not part of the language; write a variable for each member";
    if (word == "enum") return "'enum' is not part of the language; write #define NAME 3 for each name";
    if (word == "typedef")
        return "'typedef' is not part of the language; write #define for a type name (#define u8 char)";
    if (word == "float" || word == "double")
        return "'" + word + "' is not part of the language; its numbers are char (8 bits) and int (16 bits), unsigned";
    if (word == "signed") return "'signed' is not part of the language; char and int are unsigned";
    if (word == "volatile" || word == "register" || word == "auto" || word == "inline")
        return "'" + word + "' is not part of the language; leave it out";
    return {};
}

// The built-ins that name a port by its letter, and how a program writes
// what they do for a port they do not reach (X: the port's letter).
struct PortBuiltin {
    const char* prefix;
    const char* written_as;
};
// The capital X is the placeholder that replace_x fills; a lower-case x is a variable of the
// example and stays. A new entry may use a capital X for the port's letter only.
const PortBuiltin PORT_BUILTINS[] = {
    {"set_tris_", "TRISX = e;"},
    {"output_port_", "PORTX = e;"},
    {"output_low_port_", "clear_bit(PORTX, n);"},
    {"output_high_port_", "set_bit(PORTX, n);"},
    {"input_port_", "x = PORTX;"},
    {"input_pin_port_", "x = (PORTX >> n) & 1;"},
};

std::string replace_x(std::string text, char port) {
    for (char& c : text)
        if (c == 'X') c = port;
    return text;
}

// How a port built-in for a port beyond A to C is written, or empty when the
// name is no such built-in.
std::string port_builtin_hint(const std::string& name) {
    for (const PortBuiltin& b : PORT_BUILTINS) {
        const std::size_t n = std::strlen(b.prefix);
        // The name must be exactly one character longer than the prefix: output_port_d has 13
        // characters against 12, so the letter is d. With PORTD at address 8 the hint says to
        // declare char PORTD @ 0x08; and to write PORTD = e;.
        if (name.size() != n + 1 || name.compare(0, n, b.prefix) != 0) continue;
        const char letter = name[n];
        // Ports a to c are within the built-ins' reach, so they get no hint here and
        // identifier_hint goes on to the register names.
        if (letter < 'd' || letter > 'z') return {};
        const char port = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        std::string hint = "the built-ins reach ports A, B and C only";
        const bool tris = std::strncmp(b.prefix, "set_tris_", 9) == 0;
        const std::string reg = replace_x(tris ? "TRISX" : "PORTX", port);
        const std::string declaration = register_declaration(reg.c_str());
        if (declaration.empty()) {
            const CDeviceInfo& chip = current_chip();
            // The chip is said to lack the port only when it is a PIC whose register names are
            // listed; otherwise a name not found proves nothing.
            if (chip.family == FAMILY_PIC && chip_include_names_listed(&chip))
                return hint + ", and the " + chip.name + " has no port " + port;
            return hint;
        }
        return hint + "; declare the register (" + declaration + ") and write " + replace_x(b.written_as, port);
    }
    return {};
}

// How the chip's register name is reached, or empty.
std::string register_hint(const char* name) {
    const std::string declaration = register_declaration(name);
    if (declaration.empty()) return {};
    return std::string(name) + " is not predefined; declare it at the " + current_chip().name +
           "'s address: " + declaration;
}

// What is known of an identifier that names nothing, or empty.
std::string identifier_hint(const char* name) {
    const std::string word = name;
    if (std::string hint = missing_c_word(word); !hint.empty()) return hint;
    if (std::string hint = port_builtin_hint(word); !hint.empty()) return hint;
    return register_hint(name);
}

}  // namespace

const char* malformed_number_refusal(std::string_view written) {
    // The order of the tests counts: a well-formed number leaves with null as soon as its form is
    // known, and the rest meets the narrow refusals before the general one at the end. The size of
    // an accepted number is not judged, so 99999 gives null too.
    const char* text = "Unexpected type";
    const std::string w(written);
    if (w == "''")
        return with(text, "'' holds no character; a character constant is one character between quotes ('A')");
    // The range includes from and excludes to. An empty range counts as true, so callers that need
    // at least one character check the length themselves.
    const auto all = [&](std::size_t from, std::size_t to, auto is) {
        for (std::size_t i = from; i < to; ++i)
            if (!is(w[i])) return false;
        return true;
    };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    const auto binary = [](char c) { return c == '0' || c == '1'; };
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    const auto suffix = [](char c) { return c == 'u' || c == 'U' || c == 'l' || c == 'L'; };
    std::size_t digits = 0;
    while (digits < w.size() && digit(w[digits])) ++digits;
    // The split falls at the first character that is no decimal digit: 19b becomes 19 and b, 0x1F
    // becomes 0 and x1F.
    const std::string number = w.substr(0, digits);
    const std::string rest = w.substr(digits);
    if (w[0] != '0' && rest.empty()) return nullptr;
    if (w[0] == '0' && rest.empty() && all(0, w.size(), octal)) return nullptr;
    // Every path in this block returns, so the tests below see no text that begins with 0x.
    if (w.size() >= 2 && w[0] == '0' && w[1] == 'x') {
        if (w.size() > 2 && all(2, w.size(), hex)) return nullptr;
        if (w.size() == 2)
            return with(text, "0x is not a number: a hexadecimal number has at least one digit after the 0x (0x1F)");
        return with(text, w + " is not a number: a hexadecimal number has the digits 0 to 9 and a to f (or A to F) "
                              "after the 0x (0x1F)");
    }
    // 0X1F splits into 0 and X1F, and the advice drops the X to show 0x1F. A bare 0X has no digits
    // to show and falls through to the last message.
    if (digits == 1 && w[0] == '0' && rest.size() > 1 && rest[0] == 'X')
        return with(text, w + " is the number 0 and then the name " + rest +
                              ": a hexadecimal number begins with 0x, the x in lower case (0x" + rest.substr(1) + ")");
    if (digits > 0 && (rest == "b" || rest == "B")) {
        if (all(0, digits, binary)) return nullptr;
        return with(text, w + " is not a number: a binary number, ended by b, has the digits 0 and 1 only (101b)");
    }
    if (digits > 0 && !rest.empty() && all(digits, w.size(), suffix)) {
        // The length is tested first so that stoul gets at most five digits and cannot throw for a
        // value out of range. 70000u gets the range remark, 10u does not.
        const bool past = number.size() > 5 || std::stoul(number) > 65535;
        return with(text, "a number takes no suffix ('" + rest + "' after the number " + number +
                              " is a name of its own" +
                              (past ? "; and " + number + " is out of range: the numbers go from 0 to 65535" : "") +
                              "); write the number alone");
    }
    if (rest.empty()) {
        // A leading 0 and a digit past 7: the octal digits, then a number.
        std::size_t o = 1;
        while (o < w.size() && octal(w[o])) ++o;
        // Only decimal digits with a leading 0 come this far, which is why o could start at 1:
        // 0179 is shown as 017 and then 9, 09 as 0 and then 9.
        return with(text,
                    "two numbers stand side by side (a number that begins with 0 is octal, with the digits 0 "
                    "to 7: " +
                        w + " is " + w.substr(0, o) + " and then " + w.substr(o) +
                        "); write one number, without a leading 0");
    }
    return with(text, w + " is not a number: a number is decimal (200), hexadecimal (0x1F), octal (017) or binary "
                          "(101b), and a name begins with a letter or '_'; write the number alone");
}

// Nodes are compared by address, and a node that is never reached gives null. A null at matches
// the end of the list, though, and yields the list's last token, so line_of_missing_semicolon
// tests at for itself.
const CListNode* token_before(const CListNode* from, const CListNode* at) {
    const CListNode* last = nullptr;
    const CListNode* n = from;
    for (; n && n != at; n = n->next())
        if (!is_source_line(n)) last = n;
    return n == at ? last : nullptr;
}

// Expects one of the kinds arithmetic_char knows; another kind would put a zero character after
// the opening quote and end the message there.
const char* compound_assignment_refusal(std::uint32_t op) {
    const char c = arithmetic_char(op);
    std::string what = "'";
    what += c;
    what += "=' is not an operator; write x = x ";
    what += c;
    what += " ...";
    return with("General error", what);
}

int is_compound_assignment(const CListNode* at) {
    if (!at || !arithmetic_char(token_kind(at))) return 0;
    // Echoed source lines between the two tokens are skipped, so an operator at the end of one
    // line and '=' on the next still match.
    return token_kind(skip_source_lines(at->next())) == TK_ASSIGN ? 1 : 0;
}

const char* operand_refusal(const CListNode* at) {
    const std::uint32_t kind = token_kind(at);
    // This must come before the switch, where the '-' of '-=' would be taken for a unary minus.
    if (is_compound_assignment(at)) return compound_assignment_refusal(kind);
    switch (kind) {
    case TK_MINUS: return with("General error", "unary minus is not part of the language; write 0 - x");
    case TK_PLUS: return with("General error", "unary plus is not part of the language; write the operand alone");
    case TK_STAR:
        return with("General error",
                    "a pointer is read with '*' only at the start of a condition or statement, as in "
                    "if (*p == 3); *p is the cell p itself: write p");
    case TK_AMP:
        return with("General error",
                    "'&' (the address of a variable) is not part of the language; give the variable a fixed "
                    "address with @ (char x @ 0x20;)");
    // A type word where an operand should begin is taken as the start of a cast, as in (int)x.
    case TK_CHAR:
    case TK_INT:
    case TK_VOID:
    case TK_CONST:
        return with("General error",
                    "a cast is not part of the language; store the value into a variable of that type");
    case TK_STRING:
        return with("General error",
                    "a string stands only as the value of a const char * or as a const char* argument");
    case TK_TILDE:
    case TK_NOT:
    case TK_INC:
    case TK_DEC:
        return with("General error",
                    "an operand takes one prefix operator at most; put the inner one in parentheses: ~(~a)");
    case TK_SEMICOLON: return with("General error", "an operand is missing before ';'");
    case TK_RPAREN: return with("General error", "an operand is missing before ')'");
    case TK_COMMA: return with("General error", "an operand is missing before ','");
    case TK_RBRACKET: return with("General error", "an operand is missing before ']'");
    default: return "General error";
    }
}

const char* expression_end_refusal(const char* text, const CListNode* at, const CListNode* from) {
    switch (token_kind(at)) {
    // When from is given, the token before '=' decides: a = 3 gets the hint, while a[0] = 3 keeps
    // the plain text because ']' stands there. When from is null, the hint is given without that
    // check.
    case TK_ASSIGN:
        // Only a name before it is a variable assigned to.
        if (from && token_kind(token_before(from, at)) != TK_IDENT) return text;
        return with(text,
                    "an assignment inside an expression is not part of the language; write it as a statement of "
                    "its own (b = 3; a = b;)");
    case TK_COMMA:
        return with(text, "the comma operator is not part of the language; write one statement for each expression");
    case TK_SEMICOLON: return with(text, "')' is missing before ';'");
    case TK_LBRACE: return with(text, "')' is missing before '{'");
    case TK_RBRACE: return with(text, "')' is missing before '}'");
    case TK_LBRACKET:
        return with(text,
                    "an array has one index; write one array of all its elements and index it once "
                    "(char m[4]; m[2 * i + j])");
    case TK_AT: return at_sign_refusal(text);
    case TK_INC:
    case TK_DEC:
        return with(text, "a postfix '++' or '--' stands only after a variable; for an array element write ++a[i];");
    default: return text;
    }
}

const char* unary_refusal(const char* prefix, const CListNode* operand) {
    const std::string p = prefix;
    const bool step = p == "++" || p == "--";
    const CToken* t = token_of(operand);
    const std::uint32_t kind = token_kind(operand);
    const char* text = "Unexpected unar operation";
    // Tested before the prefix is looked at, so ++ and ~ get the same answer when the operand is
    // itself a '++' or '--'.
    if (kind == TK_INC || kind == TK_DEC)
        return with(text,
                    "a variable takes one operator, before or after it; write its '++' or '--' as a "
                    "statement of its own (v++;)");
    // The steps leave here for all remaining operands, because the parentheses advised below would
    // not help them: ++ needs a variable.
    if (step) return with(text, "'" + p + "' stands only before a variable (++v)");
    // The number is printed from its value in decimal, so ~0x0F is answered with ~(15).
    if (kind == TK_NUMBER && t)
        return with(text, "'" + p + "' before a number needs a parenthesis: write " + p + "(" +
                              std::to_string(t->m_value) + ")");
    if (kind == TK_IDENT && t)
        return with(text, "a call inside an expression takes no prefix operator; write " + p + "(" + t->m_text.c_str() +
                              "(...))");
    return text;
}

const char* member_refusal() {
    return with("General error",
                "'->' (a member of a struct) is not part of the language; write a variable for each member");
}

const char* declaration_end_refusal(const char* text, const CListNode* at) {
    if (token_kind(at) != TK_LBRACKET) return text;
    return with(text, "an array has one index; write one array of all its elements (char m[4];)");
}

const char* missing_semicolon_refusal(const char* text) { return with(text, "';' is missing at the end of the line"); }

const char* undefined_identifier_refusal(const char* name) {
    // The name must not be null, since identifier_hint builds a std::string from it.
    const char* text = message_ring().format_str("Undefined identifier '%s'", name);
    const std::string hint = identifier_hint(name);
    return hint.empty() ? text : with(text, hint);
}

const char* at_sign_refusal(const char* text) {
    return with(text,
                "'@' stands only in a declaration, where it places a variable or a function at an address "
                "(char x @ 0x20;)");
}

const char* missing_word_refusal(const char* name) {
    // A null name is looked up as an empty word, which has no hint, so the result is null.
    const std::string hint = missing_c_word(name ? name : "");
    return hint.empty() ? nullptr : with(message_ring().format_str("Undefined identifier '%s'", name), hint);
}

const char* toplevel_token_refusal(const CListNode* at) {
    if (token_kind(at) == TK_RBRACE)
        return with("General error", "this '}' closes no block (one '}' too many, or a '{' missing before it)");
    return with("General error",
                "a global declaration or a function definition begins here (char x; or void f(void) { ... })");
}

const char* unexpected_identifier_refusal(const char* name) {
    const char* text = message_ring().format_str("Unexpected identifier '%s'", name);
    const std::string hint = identifier_hint(name);
    return hint.empty() ? text : with(text, hint);
}

// Asks for chip registers only; C words and port built-ins are not looked up here.
const char* register_refusal(const char* text, const char* name) {
    const std::string hint = register_hint(name);
    return hint.empty() ? text : with(text, hint);
}

const char* for_condition_refusal() {
    return with("General error",
                "a parenthesis or a call in the condition of a for loop is not part of the language; write the loop "
                "with while (init; while (c) { ...; step; })");
}

const char* shift_count_refusal() {
    return with("General error",
                "a shift by a variable is not part of the language; shift by 1 in a loop (x = x << 1;)");
}

int line_of_missing_semicolon(const CListNode* from, const CListNode* at) {
    const CListNode* last = token_before(from, at);
    if (!at || !last) return -1;
    const int last_line = token_line(last, -1);
    return last_line >= 0 && last_line < token_line(at, -1) ? last_line : -1;
}
