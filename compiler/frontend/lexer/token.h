// Tokens: the kinds the lexer makes, the token classes, the token list that
// the preprocessor fills and the parsers walk, and its serialised form, which
// library files store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "compiler/support/list.h"
#include "compiler/support/str.h"

// Token kinds. The numbers are part of the library file format.
inline constexpr std::uint32_t TK_IDENT = 1;
inline constexpr std::uint32_t TK_NUMBER = 2;
inline constexpr std::uint32_t TK_COMMA = 3;
inline constexpr std::uint32_t TK_SEMICOLON = 4;
inline constexpr std::uint32_t TK_ASSIGN = 5;
inline constexpr std::uint32_t TK_LPAREN = 6;
inline constexpr std::uint32_t TK_RPAREN = 7;
inline constexpr std::uint32_t TK_LBRACE = 8;
inline constexpr std::uint32_t TK_RBRACE = 9;
inline constexpr std::uint32_t TK_LBRACKET = 10;
inline constexpr std::uint32_t TK_RBRACKET = 11;
inline constexpr std::uint32_t TK_CHAR = 12;
inline constexpr std::uint32_t TK_VOID = 13;
inline constexpr std::uint32_t TK_INT = 14;  // short, int and long
inline constexpr std::uint32_t TK_CONST = 17;
inline constexpr std::uint32_t TK_RETURN = 18;
inline constexpr std::uint32_t TK_IF = 19;
inline constexpr std::uint32_t TK_ELSE = 20;
inline constexpr std::uint32_t TK_WHILE = 21;
inline constexpr std::uint32_t TK_BREAK = 22;
inline constexpr std::uint32_t TK_CONTINUE = 23;
inline constexpr std::uint32_t TK_FOR = 24;
inline constexpr std::uint32_t TK_PLUS = 26;
inline constexpr std::uint32_t TK_MINUS = 27;
inline constexpr std::uint32_t TK_STAR = 28;
inline constexpr std::uint32_t TK_SLASH = 29;
inline constexpr std::uint32_t TK_PERCENT = 30;
inline constexpr std::uint32_t TK_TILDE = 31;
inline constexpr std::uint32_t TK_INC = 32;
inline constexpr std::uint32_t TK_DEC = 33;
inline constexpr std::uint32_t TK_AMP = 34;
inline constexpr std::uint32_t TK_PIPE = 35;
inline constexpr std::uint32_t TK_CARET = 36;
inline constexpr std::uint32_t TK_AND_AND = 37;
inline constexpr std::uint32_t TK_OR_OR = 38;
inline constexpr std::uint32_t TK_GE = 39;
inline constexpr std::uint32_t TK_LE = 40;
inline constexpr std::uint32_t TK_LT = 41;
inline constexpr std::uint32_t TK_GT = 42;
inline constexpr std::uint32_t TK_EQ = 43;
inline constexpr std::uint32_t TK_NE = 44;
inline constexpr std::uint32_t TK_ASM = 45;
inline constexpr std::uint32_t TK_EXTERN = 46;
inline constexpr std::uint32_t TK_STRING = 47;
inline constexpr std::uint32_t TK_LABEL = 48;
inline constexpr std::uint32_t TK_GOTO = 49;
inline constexpr std::uint32_t TK_INCLUDE = 50;
// The value of an #include token whose name stands in double quotes (0: in <>).
inline constexpr std::uint16_t INCLUDE_QUOTED = 1;
inline constexpr std::uint32_t TK_DEFINE = 51;
inline constexpr std::uint32_t TK_UNDEF = 52;
inline constexpr std::uint32_t TK_IFDEF = 53;
inline constexpr std::uint32_t TK_IFNDEF = 54;
inline constexpr std::uint32_t TK_PP_ELSE = 55;
inline constexpr std::uint32_t TK_ENDIF = 56;
inline constexpr std::uint32_t TK_SOURCE_LINE = 57;
inline constexpr std::uint32_t TK_NOT = 58;
inline constexpr std::uint32_t TK_SHL = 59;
inline constexpr std::uint32_t TK_SHR = 60;
inline constexpr std::uint32_t TK_SHL_ASSIGN = 61;
inline constexpr std::uint32_t TK_SHR_ASSIGN = 62;
inline constexpr std::uint32_t TK_SWITCH = 63;
inline constexpr std::uint32_t TK_CASE = 64;
inline constexpr std::uint32_t TK_DEFAULT = 65;
inline constexpr std::uint32_t TK_COLON = 66;
// Only ever a previous kind handed to the lexer, never the kind of a token.
inline constexpr std::uint32_t TK_STATIC = 67;
inline constexpr std::uint32_t TK_UNSIGNED = 68;
inline constexpr std::uint32_t TK_AND_ASSIGN = 75;
inline constexpr std::uint32_t TK_OR_ASSIGN = 76;
inline constexpr std::uint32_t TK_XOR_ASSIGN = 77;
inline constexpr std::uint32_t TK_AT = 83;
// #pragma lines; the same numbers are the kinds of the pragma entries of the
// define table.
inline constexpr std::uint32_t TK_PRAGMA_RS232_TXPORT = 87;
inline constexpr std::uint32_t TK_PRAGMA_RS232_RXPORT = 88;
inline constexpr std::uint32_t TK_PRAGMA_RS232_TXPIN = 89;
inline constexpr std::uint32_t TK_PRAGMA_RS232_RXPIN = 90;
inline constexpr std::uint32_t TK_PRAGMA_TRUE_RS232 = 91;
inline constexpr std::uint32_t TK_PRAGMA_RS232_BAUD = 92;
inline constexpr std::uint32_t TK_PRAGMA_CLOCK_FREQ = 93;
inline constexpr std::uint32_t TK_PRAGMA_TURBO_MODE = 94;
inline constexpr std::uint32_t TK_PRAGMA_UNKNOWN = 95;

inline constexpr bool is_pragma_kind(std::uint32_t kind) {
    return kind >= TK_PRAGMA_RS232_TXPORT && kind <= TK_PRAGMA_UNKNOWN;
}

// The name of a kind ("TK_IDENT"), or null for a number that names no kind.
const char* token_kind_name(std::uint32_t kind);

// The longest line an asm token holds: with its line end and terminator it
// fills a 256-byte line buffer.
inline constexpr int MAX_ASM_LINE_LENGTH = 255;

// The text of a token. A compile holds every token of its unit at once, and
// most have no text or a short name: so a text is not kept in a buffer of
// each token but in the store of the thread's token texts, a run of large
// blocks that texts are cut from in turn. Each text there is preceded by its
// length. A text given a new one that is no longer is overwritten in place;
// a longer one takes new room, and the room of the old one stays unused until
// the thread holds no token text any more, when the store starts again from
// its first block. Texts are made and dropped on the same thread, as tokens
// are.
class CTokenText {
public:
    CTokenText() = default;
    ~CTokenText() {
        if (m_text != empty_text()) drop();
    }
    CTokenText(const CTokenText&) = delete;
    CTokenText& operator=(const CTokenText&) = delete;

    const char* c_str() const { return m_text; }
    std::int32_t length() const {
        std::uint32_t n;
        std::memcpy(&n, m_text - sizeof n, sizeof n);
        return static_cast<std::int32_t>(n);
    }

    // A null text counts as an empty one.
    CTokenText& assign(const char* text) { return assign_view(text ? std::string_view(text) : std::string_view()); }
    // The characters of the view (which need not end in a NUL).
    CTokenText& assign_view(std::string_view text);

private:
    // The empty text of every token without one: a length of 0, then the NUL.
    static constexpr char EMPTY[sizeof(std::uint32_t) + 1] = {};
    static constexpr const char* empty_text() { return EMPTY + sizeof(std::uint32_t); }
    // Gives the text's room up (the text is not the empty one).
    void drop();

    const char* m_text = empty_text();
};

// One token. The lexer sets kind, value, text and line; a token belongs to
// the list that holds it.
class CToken {
public:
    CToken() = default;
    virtual ~CToken() = default;
    CToken(const CToken&) = delete;
    CToken& operator=(const CToken&) = delete;

    // A compile makes a token for nearly every word of its sources, so plain
    // tokens (and echoed source lines, which have the same size) come from a
    // pool of blocks rather than one heap block each; the other classes use
    // the heap. The pool belongs to the thread: a token is deleted on the
    // thread that made it, as every compile runs on one thread from start
    // to end.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    // The serialised image of the token. *size always receives the image's
    // size; with write 0 the result is null, with 1 a new image of that size
    // (null when memory is short).
    virtual std::unique_ptr<std::uint8_t[]> serialise(std::size_t* size, int write) const;
    // Reads the token from an image of at most `available` bytes; the number
    // of bytes used, or 0 when the image is damaged or runs past `available`.
    // Texts must end with their NUL inside the image.
    //
    // A plain token refuses the kinds whose images carry more than it holds
    // (TK_ASM, TK_DEFINE and the pragma kinds); when it has such a kind
    // itself, it writes them with empty fields.
    virtual std::size_t deserialise(const std::uint8_t* image, std::size_t available);

    std::uint32_t m_kind = 0;
    std::uint16_t m_value = 0;
    CTokenText m_text;
    std::int32_t m_line = 0;
};

// An asm statement or block: its lines, each ending in "\r\n".
class CAsmToken : public CToken {
public:
    CAsmToken();

    // Appends a copy of the line, written on the source line given (0 when
    // unknown, as for a block read back from a library).
    void add_line(const char* line, int source_line = 0);
    const CPointerList& lines() const { return m_lines; }
    // The source line of the index-th line; the block's own line when unknown.
    int source_line(std::size_t index) const;
    // The text of a node of lines().
    static const char* line_at(const CListNode* node);

    std::unique_ptr<std::uint8_t[]> serialise(std::size_t* size, int write) const override;
    // Lines longer than MAX_ASM_LINE_LENGTH are refused.
    std::size_t deserialise(const std::uint8_t* image, std::size_t available) override;

private:
    CPointerList m_lines;  // heap texts, owned
    std::vector<int> m_source_lines;
};

// A #define (name in m_text, value in m_value_text) or a #pragma (key and
// value) token.
class CDefineToken : public CToken {
public:
    CDefineToken();                                    // TK_DEFINE
    explicit CDefineToken(std::uint32_t pragma_kind);  // 87 to 95

    std::unique_ptr<std::uint8_t[]> serialise(std::size_t* size, int write) const override;
    std::size_t deserialise(const std::uint8_t* image, std::size_t available) override;

    CStr m_value_text;
};

// One echoed C source line ("\t;;;;;;;;" + the line + "\r\n"); line 0.
class CSourceLineToken : public CToken {
public:
    explicit CSourceLineToken(const char* text);
};

// A list of token pointers that owns its tokens.
class CTokenList final : public CList {
public:
    CTokenList();
    ~CTokenList() override;

    // Appends the token; the list takes it over.
    CListNode* append_token(CToken* token);
    // The token of a node of a token list (null for a null node or a cleared
    // payload). Inline: the parsers ask it of every token several times.
    static CToken* token_at(const CListNode* node) {
        CToken* token = nullptr;
        if (node && node->size() >= sizeof token) std::memcpy(&token, node->data(), sizeof token);
        return token;
    }
    // Clears the node's payload without deleting the token (whoever took the
    // token owns it now).
    static void clear_token(CListNode* node);

    // Deletes every token the list holds; the nodes stay, emptied.
    void delete_tokens();

    // The image of the whole list: a 32-bit count, then each token's image.
    // *size is always set; with write 1 the result is the image, or null when
    // any token gives none.
    std::unique_ptr<std::uint8_t[]> serialise(std::size_t* size, int write) const;
    // Reads a list image of `size` bytes into this list, which must be empty.
    // The bytes used, or 0 (the list is then left empty) when the list was not
    // empty, a token is damaged or a token runs past `size`.
    std::size_t deserialise(const std::uint8_t* buffer, std::size_t size);

private:
    // Deletes every token and node: the list is empty afterwards.
    void discard_all();
    // Once no token or token node of the thread is in use, the pool of
    // tokens and nodes gives back what a large list took.
    static void trim_pools();
};

// The next node after `node` whose token is not an echoed source line; null
// at the end.
CListNode* peek_next_token(CListNode* node);
