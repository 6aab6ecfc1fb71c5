// Small readers of assembly line texts shared by the page fixers, the bank
// pass and the final pass. A "blank" is any character from code 1 to 32 (tab,
// blank, carriage return, line feed and the other control characters);
// characters are compared as unsigned bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/devices/sx_instructions.h"

namespace asm_text {

// The text of a line of an assembly list; "" for a node that holds none.
inline const char* text_of(const CListNode* node) {
    const char* text = CAsmLineList::line_text(node);
    return text ? text : "";
}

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

// As strncmp over the prefix's length, without the calls: the prefixes are
// short and every line of every pass is tested against several.
inline bool begins_with(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix) return false;
    return true;
}

// The text begins with the word: followed by a blank or the end. On a label
// line, the label is the word.
inline bool begins_with_word(const char* text, std::string_view word) {
    return text && std::strncmp(text, word.data(), word.size()) == 0 && is_blank_or_end(text[word.size()]);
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

// An instruction (its text from the mnemonic on) that names FSR or INDF as
// a register operand: by name in any case, or as register 4 or 0 (decimal,
// "0x" or "$" hexadecimal, or hexadecimal with a trailing 'h'). On the chips
// that keep their bank bits in FSR (the SX and the 12-bit PICs) such an
// instruction may change the bank: it writes FSR, or reaches through INDF a
// register that may be FSR. Literals ('#' on the SX, the PIC's "...lw"
// instructions) and the targets of jumps, calls, page and bank lines are no
// register operands.
inline bool names_fsr_or_indf(const char* instruction) {
    // SX instructions name a register on either side of the comma; the PIC's
    // name it first, before a bit number or a destination.
    static const char* const PIC_MNEMONICS[] = {"movwf", "movf", "clrf", "addwf",  "subwf",  "andwf", "iorwf",
                                                "xorwf", "incf", "decf", "incfsz", "decfsz", "rlf",   "rrf",
                                                "swapf", "comf", "bcf",  "bsf",    "btfsc",  "btfss"};
    const char* p = instruction;
    std::string mnemonic;
    for (; is_above_blank(*p) && *p != ';'; ++p) mnemonic.push_back(lower(*p));
    int operands = 0;  // how many operands may name a register
    if (const SxInstruction* row = sx_instruction(mnemonic); row && row->names_register) operands = 2;
    for (const char* m : PIC_MNEMONICS)
        if (mnemonic == m) operands = 1;
    for (int n = 0; n < operands && *p != '\0' && *p != ';' && *p != '\r' && *p != '\n'; ++n) {
        p = skip_spaces(p);
        std::string operand;
        for (; *p != '\0' && *p != ';' && *p != ',' && *p != '\r' && *p != '\n'; ++p)
            if (*p != ' ' && *p != '\t') operand.push_back(lower(*p));
        if (*p == ',') ++p;
        if (operand.empty() || operand[0] == '#') continue;
        // The SX forms that compute on the register's value on the way to W.
        for (const char* prefix : {"++", "--", "<<", ">>", "<>", "/"})
            if (operand.compare(0, std::strlen(prefix), prefix) == 0) {
                operand.erase(0, std::strlen(prefix));
                break;
            }
        operand = operand.substr(0, operand.find_first_of(".+-"));
        if (operand == "fsr" || operand == "indf") return true;
        long value = -1;
        if (operand.compare(0, 2, "0x") == 0 || operand.compare(0, 1, "$") == 0 ||
            (operand.size() > 1 && operand.back() == 'h')) {
            const std::string digits = operand.compare(0, 2, "0x") == 0 ? operand.substr(2)
                                       : operand[0] == '$'              ? operand.substr(1)
                                                                        : operand.substr(0, operand.size() - 1);
            if (!digits.empty() && digits.find_first_not_of("0123456789abcdef") == std::string::npos)
                value = std::strtol(digits.c_str(), nullptr, 16);
        } else if (operand.find_first_not_of("0123456789") == std::string::npos) {
            value = std::strtol(operand.c_str(), nullptr, 10);
        }
        if (value == 0 || value == 4) return true;
    }
    return false;
}

// The text without its line end (up to its first carriage return or line feed).
inline std::string without_line_end(const char* text) {
    std::size_t n = std::strcspn(text, "\r\n");
    return std::string(text, n);
}

}  // namespace asm_text
