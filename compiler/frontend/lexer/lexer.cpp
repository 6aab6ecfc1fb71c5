#include "compiler/frontend/lexer/lexer.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "compiler/frontend/parser/refusals.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/support/diagnostics.h"

CLexerState& lexer_state() { return CCurrentState<CLexerState>::get(); }

namespace {

// Characters are 8-bit signed values: 128 to 255 read as negative numbers and
// so count among the blanks (1 to 32).
inline int sval(char c) { return static_cast<signed char>(c); }

// The classes of the 256 character codes, looked up once per character.
enum : std::uint8_t { CC_BLANK = 1, CC_LETTER = 2, CC_DIGIT = 4 };
constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> classes{};
    for (int u = 0; u < 256; ++u) {
        const int v = u < 128 ? u : u - 256;  // the signed value
        std::uint8_t k = 0;
        if (u != 0 && v <= 32) k |= CC_BLANK;
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_') k |= CC_LETTER;
        if (u >= '0' && u <= '9') k |= CC_DIGIT;
        classes[static_cast<std::size_t>(u)] = k;
    }
    return classes;
}
constexpr std::array<std::uint8_t, 256> CHAR_CLASSES = make_classes();
inline std::uint8_t char_class(char c) { return CHAR_CLASSES[static_cast<unsigned char>(c)]; }

inline bool is_blank(char c) { return (char_class(c) & CC_BLANK) != 0; }
inline bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }
inline bool is_letter(char c) { return (char_class(c) & CC_LETTER) != 0; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_word_char(char c) { return (char_class(c) & (CC_LETTER | CC_DIGIT)) != 0; }
inline bool above_32(char c) { return sval(c) > 32; }

// How a read ended. A macro's value that holds no token but ends cleanly lets
// the text that used the macro go on; a stop ends every text.
enum LexResult { LEX_END = 0, LEX_TOKEN = 1, LEX_STOP = 2 };

const char* const ECHO_PREFIX = "\t;;;;;;;;";

// The macros being expanded around the current read, outermost first.
struct MacroChain {
    const char* names[MAX_MACRO_NESTING];
    int depth = 0;
};

class Lexer {
public:
    Lexer(std::unique_ptr<CToken>& slot, const char** cursor, std::int32_t* line, CTokenList* echo)
        : m_slot(slot), m_p(*cursor), m_cursor(cursor), m_line(line), m_echo(echo) {}
    ~Lexer() { *m_cursor = m_p; }
    Lexer(const Lexer&) = delete;
    Lexer& operator=(const Lexer&) = delete;

    LexResult run(std::uint32_t* previous_kind, MacroChain& chain);

private:
    // Steps over one character, counting it when it is a line end. Never
    // steps over the terminating NUL.
    void take_char() {
        if (*m_p == '\0') return;
        if (*m_p == '\n') count_line(m_line, m_echo);
        ++m_p;
    }
    void skip_spaces_tabs() {
        while (is_space_or_tab(*m_p)) ++m_p;
    }
    std::string take_run_above_32() {
        const char* start = m_p;
        while (above_32(*m_p)) ++m_p;
        return std::string(start, m_p);
    }
    void fill(std::uint32_t kind, std::uint16_t value, const char* text) {
        CToken& t = *m_slot;
        t.m_kind = kind;
        t.m_value = value;
        t.m_text.assign(text);
        t.m_line = *m_line;
    }
    // A token without text: a fresh token's text is empty already.
    void fill_empty(std::uint32_t kind, std::uint16_t value) {
        CToken& t = *m_slot;
        t.m_kind = kind;
        t.m_value = value;
        if (t.m_text.length() != 0) t.m_text.assign("");
        t.m_line = *m_line;
    }
    // A token whose text is a stretch of the source.
    void fill_text(std::uint32_t kind, std::string_view text) {
        CToken& t = *m_slot;
        t.m_kind = kind;
        t.m_value = 0;
        t.m_text.assign_view(text);
        t.m_line = *m_line;
    }
    LexResult simple(std::uint32_t kind) {
        fill_empty(kind, 0);
        return LEX_TOKEN;
    }
    LexResult with_char_value(std::uint32_t kind, char c) {
        fill_empty(kind, static_cast<std::uint16_t>(static_cast<unsigned char>(c)));
        return LEX_TOKEN;
    }
    // Two-character operator: `second` follows, or the one-character form.
    LexResult pair(char second, std::uint32_t both, std::uint32_t single, char c, bool single_has_value) {
        if (*m_p == second) {
            ++m_p;
            return simple(both);
        }
        return single_has_value ? with_char_value(single, c) : simple(single);
    }

    LexResult number(char c, const MacroChain& chain);
    LexResult char_constant(const MacroChain& chain);
    void refuse_number(std::string_view written, const MacroChain& chain);
    LexResult string_literal();
    LexResult word(std::uint32_t* previous_kind, MacroChain& chain, bool* restart);
    LexResult macro(const std::string& name, const char* value, std::uint32_t* previous_kind, MacroChain& chain,
                    bool* restart);
    LexResult directive();
    LexResult asm_block(bool with_tab);
    LexResult define_or_pragma(const std::string& word, std::int32_t token_line);
    LexResult include(std::int32_t token_line);

    std::unique_ptr<CToken>& m_slot;
    const char* m_p;
    const char** m_cursor;
    std::int32_t* m_line;
    CTokenList* m_echo;
};

LexResult Lexer::run(std::uint32_t* previous_kind, MacroChain& chain) {
    for (;;) {
        // Blanks, counting line ends so that reports name the right line;
        // runs of spaces (the indentation of most lines) in a loop of their
        // own.
        for (;;) {
            while (*m_p == ' ') ++m_p;
            if (!is_blank(*m_p)) break;
            if (*m_p == '\n') count_line(m_line, m_echo);
            ++m_p;
        }
        if (*m_p == '\0') return LEX_END;

        // The first character decides what kind of token follows.
        char c = *m_p++;

        // Comments are skipped here, so that no later stage sees them.
        if (c == '/' && *m_p == '/') {
            while (*m_p != '\0' && *m_p != '\n') ++m_p;
            if (*m_p == '\0') return LEX_END;
            take_char();
            continue;
        }
        if (c == '/' && *m_p == '*') {
            // The search starts at the opening star: slash, star, slash is a
            // whole comment.
            for (;;) {
                if (*m_p == '\0') {
                    report_error(*m_line, "Unexpected end of file");
                    return LEX_STOP;
                }
                if (*m_p == '*' && m_p[1] == '/') break;
                take_char();
            }
            m_p += 2;
            continue;
        }

        // Numbers and character constants.
        if (is_digit(c)) return number(c, chain);
        if (c == '\'') return char_constant(chain);

        // Words: keywords, names, and macros to expand.
        if (is_letter(c)) {
            bool restart = false;
            LexResult r = word(previous_kind, chain, &restart);
            if (restart) continue;
            return r;
        }

        // Directives.
        if (c == '#') return directive();

        // Operators and punctuation.
        switch (c) {
        case ',': return with_char_value(TK_COMMA, c);
        case ';': return with_char_value(TK_SEMICOLON, c);
        case '=': return pair('=', TK_EQ, TK_ASSIGN, c, true);
        case '(': return with_char_value(TK_LPAREN, c);
        case ')': return with_char_value(TK_RPAREN, c);
        case '{': return with_char_value(TK_LBRACE, c);
        case '}': return with_char_value(TK_RBRACE, c);
        case '[': return with_char_value(TK_LBRACKET, c);
        case ']': return with_char_value(TK_RBRACKET, c);
        case '+': return pair('+', TK_INC, TK_PLUS, c, true);
        case '-': return pair('-', TK_DEC, TK_MINUS, c, true);
        case '*': return with_char_value(TK_STAR, c);
        case '/': return with_char_value(TK_SLASH, c);
        case '%': return with_char_value(TK_PERCENT, c);
        case '~': return with_char_value(TK_TILDE, c);
        case '^': return pair('=', TK_XOR_ASSIGN, TK_CARET, c, true);
        case '!': return pair('=', TK_NE, TK_NOT, c, false);
        case ':': return simple(TK_COLON);
        case '@': return simple(TK_AT);
        case '&':
            if (*m_p == '&') {
                ++m_p;
                return simple(TK_AND_AND);
            }
            return pair('=', TK_AND_ASSIGN, TK_AMP, c, true);
        case '|':
            if (*m_p == '|') {
                ++m_p;
                return simple(TK_OR_OR);
            }
            return pair('=', TK_OR_ASSIGN, TK_PIPE, c, true);
        case '>':
            if (*m_p == '>') {
                ++m_p;
                return pair('=', TK_SHR_ASSIGN, TK_SHR, c, false);
            }
            return pair('=', TK_GE, TK_GT, c, false);
        case '<':
            if (*m_p == '<') {
                ++m_p;
                return pair('=', TK_SHL_ASSIGN, TK_SHL, c, false);
            }
            return pair('=', TK_LE, TK_LT, c, false);
        case '"': return string_literal();
        default: break;
        }
        if (c == '?')
            report_error(*m_line,
                         "Unknown symbol '?': the conditional operator ?: is not part of the language; "
                         "write if (c) x = a; else x = b;");
        else if (c == '.')
            report_error(*m_line,
                         "Unknown symbol '.': '.' is not part of the language, neither for a member of a "
                         "struct nor in a number; write a variable for each member, and whole numbers");
        else
            report_error(*m_line, message_ring().format_char("Unknown symbol '%c'", c));
        return LEX_STOP;
    }
}

// A number written wrongly is refused at its line, the written text named,
// and the compile goes on with the number read.
void Lexer::refuse_number(std::string_view written, const MacroChain& chain) {
    const char* text = malformed_number_refusal(written);
    if (!text) return;
    if (chain.depth > 0)
        text = message_ring().put_text(
            (std::string(text) + " (in the value of the macro " + chain.names[chain.depth - 1] + ")").c_str());
    report_error(*m_line, text);
}

LexResult Lexer::number(char c, const MacroChain& chain) {
    const char* start = m_p - 1;
    std::uint16_t value = 0;
    // A number past 16 bits wraps; its token keeps the text as written, so
    // that a refusal can name it.
    bool wrapped = false;
    const auto push = [&](unsigned base, int digit) {
        const std::uint32_t wide = std::uint32_t{value} * base + static_cast<std::uint32_t>(digit);
        wrapped = wrapped || wide > 0xFFFFu;
        value = static_cast<std::uint16_t>(wide);
    };
    if (c != '0') {
        value = static_cast<std::uint16_t>(c - '0');
        while (is_digit(*m_p)) push(10, *m_p++ - '0');
        if (*m_p == 'b' || *m_p == 'B') {
            ++m_p;
            // Binary after all: the first digit stands for 1, every later
            // digit other than 0 for 1.
            value = 1;
            for (const char* q = start + 1; is_digit(*q); ++q)
                value = static_cast<std::uint16_t>(value * 2 + (*q == '0' ? 0 : 1));
        }
    } else if (*m_p == 'x') {
        ++m_p;
        for (;;) {
            char h = *m_p;
            int d;
            if (is_digit(h))
                d = h - '0';
            else if (h >= 'a' && h <= 'f')
                d = h - 'a' + 10;
            else if (h >= 'A' && h <= 'F')
                d = h - 'A' + 10;
            else
                break;
            push(16, d);
            ++m_p;
        }
    } else {
        while (*m_p >= '0' && *m_p <= '7') push(8, *m_p++ - '0');
        if (*m_p == 'b' || *m_p == 'B') {
            ++m_p;
            value = 0;
            for (const char* q = start + 1; *q >= '0' && *q <= '7'; ++q)
                value = static_cast<std::uint16_t>(value * 2 + (*q == '0' ? 0 : 1));
        }
    }
    // The letters, digits and '_' that run on from the number belong to its
    // written text: a number of the language ends where they do.
    const char* end = m_p;
    while (is_word_char(*end)) ++end;
    if (end != m_p || !is_digit(m_p[-1]) || (*start == '0' && m_p - start > 1)) {
        refuse_number(std::string_view(start, static_cast<std::size_t>(end - start)), chain);
        m_p = end;
    }
    if (wrapped && *(end - 1) != 'b' && *(end - 1) != 'B')
        fill_text(TK_NUMBER, std::string_view(start, static_cast<std::size_t>(m_p - start)));
    else
        fill_empty(TK_NUMBER, value);
    m_slot->m_value = value;
    return LEX_TOKEN;
}

LexResult Lexer::char_constant(const MacroChain& chain) {
    std::uint16_t value = 0;
    if (*m_p == '\'') refuse_number("''", chain);
    for (;;) {
        char ch = *m_p;
        if (ch == '\0') break;
        take_char();
        if (ch == '\'') break;
        char d = ch;
        if (ch == '\\') {
            char e = *m_p;
            if (e == '\0') break;  // a backslash at the very end takes nothing
            take_char();
            d = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        }
        value = static_cast<std::uint16_t>(value * 256 + sval(d));
    }
    fill_empty(TK_NUMBER, value);
    return LEX_TOKEN;
}

LexResult Lexer::string_literal() {
    std::string text;
    bool ended = false;  // a character 0 ends the text; later ones are read, not kept
    for (;;) {
        char ch = *m_p;
        if (ch == '\0') break;
        ++m_p;
        if (ch == '"') break;
        char d = ch;
        if (ch == '\\') {
            char e = *m_p;
            if (e == '\0') break;
            if (is_digit(e)) {
                int n = 0;
                for (int i = 0; i < 3 && is_digit(*m_p); ++i) n = n * 10 + (*m_p++ - '0');
                d = static_cast<char>(n);
            } else {
                ++m_p;
                d = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
            }
        }
        if (d == '\0') ended = true;
        if (!ended) text.push_back(d);
    }
    fill(TK_STRING, 0, text.c_str());
    return LEX_TOKEN;
}

// The kind of a keyword taken before the label rule, or 0.
std::uint32_t first_keyword(std::string_view w) {
    switch (w.size()) {
    case 2: return w == "if" ? TK_IF : 0;
    case 3: return w == "for" ? TK_FOR : 0;
    case 4: return w == "char" ? TK_CHAR : w == "else" ? TK_ELSE : 0;
    case 5: return w == "while" ? TK_WHILE : w == "const" ? TK_CONST : 0;
    case 7: return w == "default" ? TK_DEFAULT : 0;
    default: return 0;
    }
}

// The kind of a keyword taken after it, or 0.
std::uint32_t later_keyword(std::string_view w) {
    switch (w.size()) {
    case 3: return w == "int" ? TK_INT : 0;
    case 4: return w == "void" ? TK_VOID : w == "long" ? TK_INT : w == "case" ? TK_CASE : 0;
    case 5: return w == "short" ? TK_INT : w == "break" ? TK_BREAK : 0;
    case 6: return w == "return" ? TK_RETURN : w == "switch" ? TK_SWITCH : w == "extern" ? TK_EXTERN : 0;
    case 8: return w == "continue" ? TK_CONTINUE : 0;
    default: return 0;
    }
}

LexResult Lexer::word(std::uint32_t* previous_kind, MacroChain& chain, bool* restart) {
    const char* start = m_p - 1;
    while (is_word_char(*m_p)) ++m_p;
    if (m_p - start == 3 && std::strncmp(start, "asm", 3) == 0 && *m_p == ':') ++m_p;
    const std::string_view w(start, static_cast<std::size_t>(m_p - start));

    if (std::uint32_t kind = first_keyword(w)) return simple(kind);

    if (*previous_kind != TK_CASE && *m_p == ':') {
        ++m_p;
        fill(TK_LABEL, 0, ("_" + std::string(w)).c_str());
        return LEX_TOKEN;
    }

    if (w == "unsigned" || w == "static") {
        *previous_kind = w == "unsigned" ? TK_UNSIGNED : TK_STATIC;
        *restart = true;
        return LEX_END;
    }

    if (std::uint32_t kind = later_keyword(w)) return simple(kind);

    if (w == "goto") {
        std::int32_t token_line = *m_line;
        if (*m_p == '\0') return LEX_STOP;
        take_char();
        skip_spaces_tabs();
        if (*m_p == '\0') return LEX_STOP;
        const char* target = m_p;
        take_char();
        while (is_word_char(*m_p)) ++m_p;
        fill(TK_GOTO, 0, ("_" + std::string(target, m_p)).c_str());
        m_slot->m_line = token_line;
        return LEX_TOKEN;
    }

    if (w == "asm" || w == "asm:") return asm_block(w == "asm");

    const CDefineEntry* macro_entry = unit_define_table().find_live_macro(w);
    if (!macro_entry) {
        fill_text(TK_IDENT, w);
        return LEX_TOKEN;
    }
    const char* value = macro_entry->m_value.c_str();
    if (*value == '\0') return simple(TK_IDENT);
    return macro(std::string(w), value, previous_kind, chain, restart);
}

LexResult Lexer::macro(const std::string& name, const char* value, std::uint32_t* previous_kind, MacroChain& chain,
                       bool* restart) {
    for (int i = 0; i < chain.depth; ++i) {
        if (name == chain.names[i]) {
            report_error(*m_line, message_ring().format_str("Recursive macro '%s'", name.c_str()));
            lexer_state().macro_refused = true;
            return LEX_STOP;
        }
    }
    if (chain.depth >= MAX_MACRO_NESTING) {
        // Named by the macro the line uses, with the limit it passed.
        const std::string format = "Macro '%s' nested too deeply: more than " + std::to_string(MAX_MACRO_NESTING) +
                                   " macros, each named in the value of the one before";
        report_error(*m_line, message_ring().format_str(format.c_str(), chain.names[0]));
        lexer_state().macro_refused = true;
        return LEX_STOP;
    }
    // The value is read as a text of its own; only its first token counts.
    std::string copy(value);
    const char* cursor = copy.c_str();
    chain.names[chain.depth++] = name.c_str();
    LexResult r;
    {
        Lexer inner(m_slot, &cursor, m_line, m_echo);
        r = inner.run(previous_kind, chain);
    }
    --chain.depth;
    // A value of nothing but dropped words (unsigned, static) lets the text go
    // on behind the macro's name.
    if (r == LEX_END) *restart = true;
    return r;
}

// The label an assembly line begins with when it is written with a colon
// ("here:" or "here: goto here"): its length, or 0 when the line begins with
// no name followed directly by a colon.
std::size_t colon_label_length(const char* from, const char* to) {
    if (from == to || !is_letter(*from)) return 0;
    const char* p = from;
    while (p != to && is_word_char(*p)) ++p;
    return p != to && *p == ':' ? static_cast<std::size_t>(p - from) : 0;
}

LexResult Lexer::asm_block(bool with_tab) {
    auto token = std::make_unique<CAsmToken>();
    token->m_line = *m_line;

    // One buffer for all the block's lines: a block of many lines would
    // otherwise make and drop a string or two for each.
    std::string line;
    auto store = [&]() {
        line.append("\r\n");
        if (line.size() > static_cast<std::size_t>(MAX_ASM_LINE_LENGTH)) {
            report_error(*m_line, "Assembly line too long");
            return false;
        }
        token->add_line(line.c_str(), *m_line);
        return true;
    };
    // Every line reaches the assembly as the back end and the assemblers read
    // a line: an instruction after a tab, a label alone in the first column.
    // An `asm` line is an instruction. An `asm:` line stands as written: in
    // the first column, or, indented, as an instruction. A name written with
    // a colon is a label in both forms: it stands alone in the first column
    // without the colon (the form every assembler of every family reads), and
    // what follows it on its line is the next line, an instruction.
    auto add = [&](const char* from, const char* to, bool indented) {
        if (const std::size_t label = colon_label_length(from, to)) {
            line.assign(from, label);
            if (!store()) return false;
            from += label + 1;
            while (from != to && is_space_or_tab(*from)) ++from;
            if (from == to) return true;
            indented = true;
        }
        line.assign(with_tab || indented ? "\t" : "").append(from, to);
        return store();
    };

    // The end of the text before the block is closed would drop the block
    // and end the text without a word: it is reported like an open comment.
    auto cut_off = [&]() {
        report_error(*m_line, "Unexpected end of file");
        return LEX_STOP;
    };

    while (is_blank(*m_p)) take_char();
    if (*m_p == '\0') return cut_off();
    if (*m_p != '{') {
        const char* from = m_p;
        while (*m_p != '\0' && *m_p != '\r' && *m_p != '\n') ++m_p;
        if (!add(from, m_p, false)) return LEX_STOP;
        m_slot = std::move(token);
        return LEX_TOKEN;
    }
    ++m_p;
    for (;;) {
        // A line of its own is indented when blanks stand between the start
        // of its source line and its text. Text on the line of the '{', like
        // the text of the one-line form, begins where the column begins.
        bool own_line = false;
        bool indented = false;
        while (is_blank(*m_p)) {
            if (*m_p == '\n') {
                own_line = true;
                indented = false;
            } else if (*m_p != '\r') {
                indented = own_line;
            }
            take_char();
        }
        if (*m_p == '\0') return cut_off();
        if (*m_p == '}') {
            ++m_p;
            break;
        }
        const char* from = m_p;
        while (*m_p != '\0' && *m_p != '\r' && *m_p != '\n' && *m_p != '}') ++m_p;
        if (!add(from, m_p, indented)) return LEX_STOP;
        if (*m_p == '}') {
            ++m_p;
            break;
        }
    }
    m_slot = std::move(token);
    return LEX_TOKEN;
}

// "Unknown preprocessor directive '#if'", with what the language has
// instead of the directive; `after` is the text behind the word.
const char* unknown_directive_refusal(const std::string& word, const char* after) {
    const std::string text = message_ring().format_str("Unknown preprocessor directive '%s'", word.c_str());
    std::string hint;
    const char* name = after;
    while (*name == ' ' || *name == '\t') ++name;
    const char* name_end = name;
    while (*name_end >= 'a' && *name_end <= 'z') ++name_end;
    if (word == "#" && name != after && name_end != name)
        hint = "the name of a directive follows the '#' with no blank between: write #" + std::string(name, name_end);
    else if (word == "#if" || word == "#elif")
        hint = "#if and #elif are not part of the language; write #ifdef NAME or #ifndef NAME";
    else if (word == "#error" || word == "#warning" || word == "#line")
        hint = "'" + word + "' is not part of the language; write a comment";
    else
        hint = "the directives are #include, #define, #undef, #ifdef, #ifndef, #else, #endif and #pragma";
    return message_ring().put_text((text + ": " + hint).c_str());
}

LexResult Lexer::directive() {
    std::int32_t token_line = *m_line;
    const char* start = m_p - 1;
    while (*m_p >= 'a' && *m_p <= 'z') ++m_p;
    std::string w(start, m_p);

    if (w == "#include") return include(token_line);
    if (w == "#define" || w == "#pragma") return define_or_pragma(w, token_line);
    if (w == "#undef" || w == "#ifdef" || w == "#ifndef") {
        if (*m_p == '\0') return LEX_STOP;
        take_char();
        skip_spaces_tabs();
        if (*m_p == '\0') return LEX_STOP;
        // The first character belongs to the name whatever it is.
        const char* from = m_p;
        take_char();
        while (above_32(*m_p)) ++m_p;
        std::uint32_t kind = w == "#undef" ? TK_UNDEF : w == "#ifdef" ? TK_IFDEF : TK_IFNDEF;
        fill(kind, 0, std::string(from, m_p).c_str());
        m_slot->m_line = token_line;
        return LEX_TOKEN;
    }
    if (w == "#else") return simple(TK_PP_ELSE);
    if (w == "#endif") return simple(TK_ENDIF);
    report_error(token_line, unknown_directive_refusal(w, m_p));
    return LEX_STOP;
}

LexResult Lexer::include(std::int32_t token_line) {
    auto bad = [&]() {
        report_error(token_line, "Invalid #include directive");
        return LEX_STOP;
    };
    if (*m_p == '\0') return bad();
    take_char();
    skip_spaces_tabs();
    if (*m_p != '"' && *m_p != '<') return bad();
    const bool quoted = *m_p == '"';
    ++m_p;
    skip_spaces_tabs();
    if (*m_p == '\0') return bad();
    // The first character, then everything up to a control character, '>' or
    // a double quote: blanks belong to the name.
    const char* from = m_p;
    take_char();
    while (sval(*m_p) >= 32 && *m_p != '>' && *m_p != '"') ++m_p;
    std::string name(from, m_p);
    skip_spaces_tabs();
    if (*m_p != '"' && *m_p != '>') return bad();
    ++m_p;
    fill(TK_INCLUDE, quoted ? INCLUDE_QUOTED : 0, name.c_str());
    m_slot->m_line = token_line;
    return LEX_TOKEN;
}

LexResult Lexer::define_or_pragma(const std::string& w, std::int32_t token_line) {
    if (*m_p == '\0') return LEX_STOP;
    take_char();
    skip_spaces_tabs();
    if (*m_p == '\0') return LEX_STOP;
    std::string name = take_run_above_32();

    std::unique_ptr<CDefineToken> token;
    if (w == "#define") {
        token = std::make_unique<CDefineToken>();
    } else {
        std::uint32_t kind = pragma_kind_for_key(name.c_str());
        if (kind == TK_PRAGMA_UNKNOWN) report_warning(token_line, ("Unknown #pragma " + name + " ignored").c_str());
        token = std::make_unique<CDefineToken>(kind);
    }
    token->m_text.assign(name.c_str());
    token->m_line = token_line;

    if (*m_p != '\n' && *m_p != '\r') {
        skip_spaces_tabs();
        if (*m_p == '\0') return LEX_STOP;
        const char* from = m_p;
        while (above_32(*m_p) && !(*m_p == '/' && (m_p[1] == '/' || m_p[1] == '*'))) ++m_p;
        token->m_value_text.assign(std::string(from, m_p).c_str());
    }
    m_slot = std::move(token);
    return LEX_TOKEN;
}

}  // namespace

void skip_blanks(const char** cursor) {
    while (is_space_or_tab(**cursor)) ++*cursor;
}

void skip_blanks(char** cursor) {
    while (is_space_or_tab(**cursor)) ++*cursor;
}

int next_token(std::unique_ptr<CToken>& slot, const char** cursor, std::int32_t* line, CTokenList* echo_list,
               std::uint32_t previous_kind) {
    if (!slot) slot = std::make_unique<CToken>();
    MacroChain chain;
    Lexer lexer(slot, cursor, line, echo_list);
    return lexer.run(&previous_kind, chain) == LEX_TOKEN ? 1 : 0;
}

void count_line(std::int32_t* line, CTokenList* echo_list) {
    ++*line;
    echo_source_line(echo_list);
}

void echo_source_line(CTokenList* echo_list) {
    CLexerState& state = lexer_state();
    if (!state.echo_source || !state.echo_position) return;
    const char* end = state.echo_position;
    while (*end != '\0' && *end != '\r' && *end != '\n') ++end;
    if (echo_list) {
        const std::size_t prefix = std::strlen(ECHO_PREFIX);
        const std::size_t length = static_cast<std::size_t>(end - state.echo_position);
        char buffer[256];
        std::string long_text;
        char* text = buffer;
        if (prefix + length + 3 > sizeof buffer) {
            long_text.resize(prefix + length + 3);
            text = long_text.data();
        }
        std::memcpy(text, ECHO_PREFIX, prefix);
        std::memcpy(text + prefix, state.echo_position, length);
        std::memcpy(text + prefix + length, "\r\n", 3);
        echo_list->append_token(new CSourceLineToken(text));
    }
    if (*end == '\r') ++end;
    if (*end == '\n') ++end;
    state.echo_position = end;
}
