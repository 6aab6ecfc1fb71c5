#include "compiler/codegen/pagefix/asm_patterns.h"

#include <array>
#include <cstring>
#include <cstdint>
#include <string_view>

#include "compiler/devices/pic_instructions.h"

const CAsmPattern g_asm_patterns[ASM_PATTERN_COUNT] = {
    {"addwf *,f", 12},  {"addwf *,w", 13},  {"addlw *", 11},   {"comf *,f", 4},   {"sublw *", 25},    {"clrw", 14},
    {"bcf *,*", 26},    {"decfsz *,f", 18}, {"decf *,f", 17},  {"movf *,f", 47},  {"incfsz *,f", 20}, {"incf *,f", 19},
    {"goto *", 49},     {"rlf *,f", 21},    {"rrf *,f", 22},   {"call *", 48},    {"subwf *,f", 23},  {"nop", 50},
    {"clrf *", 15},     {"bsf *,*", 27},    {"sleep", 59},     {"btfss *,*", 28}, {"btfsc *,*", 29},  {"page *", 58},
    {"movlw *", 33},    {"comf *,w", 34},   {"decf *,w", 35},  {"incf *,w", 36},  {"rlf *,w", 37},    {"rrf *,w", 38},
    {"decfsz *,w", 41}, {"incfsz *,w", 42}, {"subwf *,w", 32}, {"movwf *", 30},   {"movf *,w", 31},   {"andlw *", 3},
    {"andwf *,f", 1},   {"andwf *,w", 2},   {"iorlw *", 7},    {"iorwf *,w", 6},  {"iorwf *,f", 5},   {"xorlw *", 10},
    {"xorwf *,w", 9},   {"xorwf *,f", 8},   {"return", 51},    {"retfie", 53},    {"retlw *", 55},    {"swapf *,w", 39},
    {"swapf *,f", 24},  {"clrwdt", 16},     {"tris *", 61},    {"option", 62},
};

namespace {

// A mnemonic of up to eight characters as one number.
constexpr std::size_t MAX_KEY_LENGTH = 8;

// The characters a byte each, the first in the highest.
std::uint64_t mnemonic_key(const char* word, std::size_t length) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < length; ++i) key = key << 8 | static_cast<unsigned char>(word[i]);
    return key;
}

// Each character as a key holds it: A to Z as a to z, 0 for a character that
// ends the word (code 32 or below, ';'), any other as it is.
constexpr std::array<unsigned char, 256> KEY_CHARS = [] {
    std::array<unsigned char, 256> chars{};
    for (unsigned c = 0; c < 256; ++c)
        chars[c] = c <= 32 || c == ';' ? 0 : static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return chars;
}();

// The mnemonics as numbers in an open-addressed table: a look-up is a few
// instructions, for every line of every pass tests its word.
struct CMnemonicSet {
    static constexpr std::size_t SIZE = 256;  // well above twice the mnemonics
    std::uint64_t slots[SIZE] = {};

    static std::size_t home(std::uint64_t key) {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 56) & (SIZE - 1);
    }
    CMnemonicSet() {
        for (const CAsmPattern& pattern : g_asm_patterns) {
            const std::size_t length = std::strcspn(pattern.text, " ");
            const std::uint64_t key = mnemonic_key(pattern.text, length);
            std::size_t i = home(key);
            while (slots[i] && slots[i] != key) i = (i + 1) & (SIZE - 1);
            slots[i] = key;
        }
    }
    bool contains(std::uint64_t key) const {
        for (std::size_t i = home(key); slots[i]; i = (i + 1) & (SIZE - 1))
            if (slots[i] == key) return true;
        return false;
    }
};

// Built when the program starts (no pass runs before): a look-up then needs
// no check that it was built, and every line of every pass tests its word.
const CMnemonicSet g_mnemonics;

}  // namespace

int is_pattern_mnemonic_word(const char* text) {
    if (!text) return 0;
    std::uint64_t key = 0;
    std::size_t length = 0;
    bool upper = false;
    for (;; ++length) {
        const unsigned char c = static_cast<unsigned char>(text[length]);
        const unsigned char k = KEY_CHARS[c];
        if (!k) break;
        if (length == MAX_KEY_LENGTH) return 0;
        upper |= k != c;
        key = key << 8 | k;
    }
    if (!length || !g_mnemonics.contains(key)) return 0;
    // An instruction or the compiler's own page line, in any case, as the
    // instruction table's line reader reads them.
    if (!upper) return 1;
    const PicLineKind kind = pic_indented_kind(text);
    return kind == PicLineKind::instruction || kind == PicLineKind::page ? 1 : 0;
}

namespace {

// Each opcode's row and destination ('f', 'w' or 0), looked up once: the bank
// pass asks for every line.
struct COpcodeForms {
    static constexpr std::uint32_t SIZE = 64;  // above every opcode
    const PicInstruction* row[SIZE] = {};
    char destination[SIZE] = {};

    COpcodeForms() {
        for (const CAsmPattern& pattern : g_asm_patterns) {
            if (pattern.opcode >= SIZE) continue;
            const std::string_view text(pattern.text);
            row[pattern.opcode] = pic_instruction(text.substr(0, text.find(' ')));
            if (text.size() > 2 && text[text.size() - 2] == ',') destination[pattern.opcode] = text.back();
        }
    }
};

const COpcodeForms g_forms;

}  // namespace

const PicInstruction* pattern_instruction(std::uint32_t opcode) {
    return opcode < COpcodeForms::SIZE ? g_forms.row[opcode] : nullptr;
}

bool pattern_writes_register(std::uint32_t opcode) {
    const PicInstruction* row = pattern_instruction(opcode);
    if (!row || !row->writes_register || std::string_view(row->operands) == "f,b") return false;
    return g_forms.destination[opcode] != 'w';
}

bool pattern_keeps_w(std::uint32_t opcode) {
    const PicInstruction* row = pattern_instruction(opcode);
    if (!row) return false;
    return row->w == PicW::keep || (row->w == PicW::destination && g_forms.destination[opcode] == 'f');
}
