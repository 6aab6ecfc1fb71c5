// Small readers of assembly line texts shared by the page fixers, the bank
// pass and the final pass. A "blank" is any character from code 1 to 32 (tab,
// blank, carriage return, line feed and the other control characters);
// characters are compared as unsigned bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace asm_text {

inline unsigned char code(char c) { return static_cast<unsigned char>(c); }

// Code 1 to 32.
inline bool is_blank(char c) { return code(c) >= 1 && code(c) <= 32; }
// Code 32 or below, the end of the text included.
inline bool is_blank_or_end(char c) { return code(c) <= 32; }
// Above code 32.
inline bool is_above_blank(char c) { return code(c) > 32; }

// Past every blank, never past the end.
inline const char* skip_blanks(const char* p) {
    while (is_blank(*p)) ++p;
    return p;
}
// Past blanks (code 32) and tabs only.
inline const char* skip_spaces(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}
// Past every character above code 32.
inline const char* skip_word(const char* p) {
    while (is_above_blank(*p)) ++p;
    return p;
}

inline bool begins_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compared with A-Z folded to a-z.
inline bool begins_with_nocase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (*text == '\0' || lower(*text) != lower(*prefix)) return false;
    return true;
}

// Decimal digits at p (none: 0); *end receives the position after them.
inline std::int32_t read_decimal(const char* p, const char** end = nullptr) {
    std::int32_t value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < 100000000) value = value * 10 + (*p - '0');
        ++p;
    }
    if (end) *end = p;
    return value;
}

// An address operand: hexadecimal after "0x" (any case), else decimal.
inline std::int32_t read_address(const char* p) {
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        std::int32_t value = 0;
        for (p += 2;; ++p) {
            int digit;
            if (*p >= '0' && *p <= '9')
                digit = *p - '0';
            else if (*p >= 'a' && *p <= 'f')
                digit = *p - 'a' + 10;
            else if (*p >= 'A' && *p <= 'F')
                digit = *p - 'A' + 10;
            else
                break;
            if (value < 0x1000000) value = value * 16 + digit;
        }
        return value;
    }
    return read_decimal(p);
}

// The line is the start label: "start" followed by '_' or a character below
// code 32 (the end included), as in "start" and "start__code".
inline bool is_start_line(const char* text) {
    if (!begins_with(text, "start")) return false;
    return text[5] == '_' || code(text[5]) < 32;
}

// The text without its line end (up to its first carriage return or line feed).
inline std::string without_line_end(const char* text) {
    std::size_t n = std::strcspn(text, "\r\n");
    return std::string(text, n);
}

}  // namespace asm_text
