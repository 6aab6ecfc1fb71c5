#include "compiler/codegen/pagefix/asm_patterns.h"

#include <cstring>
#include <string_view>
#include <vector>

const CAsmPattern g_asm_patterns[ASM_PATTERN_COUNT] = {
    {"addwf *,f", 12},  {"addwf *,w", 13},  {"addlw *", 11},    {"comf *,f", 4},
    {"sublw *", 25},    {"clrw", 14},       {"bcf *,*", 26},    {"decfsz *,f", 18},
    {"decf *,f", 17},   {"movf *,f", 47},   {"incfsz *,f", 20}, {"incf *,f", 19},
    {"goto *", 49},     {"rlf *,f", 21},    {"rrf *,f", 22},    {"call *", 48},
    {"subwf *,f", 23},  {"nop", 50},        {"clrf *", 15},     {"bsf *,*", 27},
    {"sleep", 59},      {"btfss *,*", 28},  {"btfsc *,*", 29},  {"page *", 58},
    {"movlw *", 33},    {"comf *,w", 34},   {"decf *,w", 35},   {"incf *,w", 36},
    {"rlf *,w", 37},    {"rrf *,w", 38},    {"decfsz *,w", 41}, {"incfsz *,w", 42},
    {"subwf *,w", 32},  {"movwf *", 30},    {"movf *,w", 31},   {"andlw *", 3},
    {"andwf *,f", 1},   {"andwf *,w", 2},   {"iorlw *", 7},     {"iorwf *,w", 6},
    {"iorwf *,f", 5},   {"xorlw *", 10},    {"xorwf *,w", 9},   {"xorwf *,f", 8},
    {"return", 51},     {"retfie", 53},     {"retlw *", 55},    {"swapf *,w", 39},
    {"swapf *,f", 24},  {"clrwdt", 16},     {"tris *", 61},     {"option", 62},
};

namespace {

// The mnemonics by their first character and length: a look-up compares the
// word with the few mnemonics of the same first character and length only.
struct CMnemonicIndex {
    std::vector<std::string_view> by_first[128];

    CMnemonicIndex() {
        for (const CAsmPattern& pattern : g_asm_patterns) {
            const std::string_view mnemonic(pattern.text, std::strcspn(pattern.text, " "));
            std::vector<std::string_view>& bucket = by_first[static_cast<unsigned char>(mnemonic[0]) & 127];
            bool known = false;
            for (std::string_view m : bucket) known = known || m == mnemonic;
            if (!known) bucket.push_back(mnemonic);
        }
    }
};

}  // namespace

int is_pattern_mnemonic(const char* word, std::size_t length) {
    // Every line of a pass is tested, often more than once.
    static const CMnemonicIndex index;
    if (!word || length == 0) return 0;
    const unsigned char first = static_cast<unsigned char>(word[0]);
    if (first >= 128) return 0;
    for (std::string_view mnemonic : index.by_first[first])
        if (mnemonic.size() == length && std::memcmp(mnemonic.data(), word, length) == 0) return 1;
    return 0;
}
