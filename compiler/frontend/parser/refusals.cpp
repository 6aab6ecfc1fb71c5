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

const char* with(const char* text, const std::string& what) {
    return message_ring().put_text((std::string(text) + ": " + what).c_str());
}

// The character of an arithmetic operator's token, or 0.
char arithmetic_char(std::uint32_t kind) {
    switch (kind) {
    case TK_PLUS: return '+';
    case TK_MINUS: return '-';
    case TK_STAR: return '*';
    case TK_SLASH: return '/';
    case TK_PERCENT: return '%';
    default: return 0;
    }
}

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
        if (name.size() != n + 1 || name.compare(0, n, b.prefix) != 0) continue;
        const char letter = name[n];
        if (letter < 'd' || letter > 'z') return {};
        const char port = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        std::string hint = "the built-ins reach ports A, B and C only";
        const bool tris = std::strncmp(b.prefix, "set_tris_", 9) == 0;
        const std::string reg = replace_x(tris ? "TRISX" : "PORTX", port);
        const std::string declaration = register_declaration(reg.c_str());
        if (declaration.empty()) {
            const CDeviceInfo& chip = current_chip();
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

const CListNode* token_before(const CListNode* from, const CListNode* at) {
    const CListNode* last = nullptr;
    const CListNode* n = from;
    for (; n && n != at; n = n->next())
        if (!is_source_line(n)) last = n;
    return n == at ? last : nullptr;
}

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
    return token_kind(skip_source_lines(at->next())) == TK_ASSIGN ? 1 : 0;
}

const char* operand_refusal(const CListNode* at) {
    const std::uint32_t kind = token_kind(at);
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
    case TK_CHAR:
    case TK_INT:
    case TK_VOID:
    case TK_CONST:
        return with("General error",
                    "a cast is not part of the language; store the value into a variable of that type");
    case TK_STRING:
        return with("General error",
                    "a string stands only as the value of a const char * or as a const char* argument");
    case TK_SEMICOLON: return with("General error", "an operand is missing before ';'");
    case TK_RPAREN: return with("General error", "an operand is missing before ')'");
    case TK_COMMA: return with("General error", "an operand is missing before ','");
    case TK_RBRACKET: return with("General error", "an operand is missing before ']'");
    default: return "General error";
    }
}

const char* expression_end_refusal(const char* text, const CListNode* at, const CListNode* from) {
    switch (token_kind(at)) {
    case TK_ASSIGN:
        // Only a name before it is a variable assigned to.
        if (from && token_kind(token_before(from, at)) != TK_IDENT) return text;
        return with(text,
                    "an assignment inside an expression is not part of the language; write it as a statement of "
                    "its own (b = 3; a = b;)");
    case TK_COMMA:
        return with(text, "the comma operator is not part of the language; write one statement for each expression");
    case TK_SEMICOLON: return with(text, "')' is missing before ';'");
    case TK_INC:
    case TK_DEC:
        return with(text, "a postfix '++' or '--' stands only after a variable; for an array element write ++a[i];");
    default: return text;
    }
}

const char* missing_semicolon_refusal(const char* text) { return with(text, "';' is missing at the end of the line"); }

const char* undefined_identifier_refusal(const char* name) {
    const char* text = message_ring().format_str("Undefined identifier '%s'", name);
    const std::string hint = identifier_hint(name);
    return hint.empty() ? text : with(text, hint);
}

const char* unexpected_identifier_refusal(const char* name) {
    const char* text = message_ring().format_str("Unexpected identifier '%s'", name);
    const std::string hint = identifier_hint(name);
    return hint.empty() ? text : with(text, hint);
}

const char* register_refusal(const char* text, const char* name) {
    const std::string hint = register_hint(name);
    return hint.empty() ? text : with(text, hint);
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
