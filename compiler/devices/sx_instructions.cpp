#include "compiler/devices/sx_instructions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>

#include "compiler/support/str.h"

namespace {

using F = SxFlow;
using P = SxPageEffect;
using B = SxBankEffect;

// clang-format off
constexpr std::array<SxInstruction, 40> ROWS{{
    // mnemonic  operands                                      native skips  flow     page       bank        register writes interrupt
    {"mov",    "fr,w | w,fr | w,#lit | w,/fr | w,--fr | w,++fr | w,<<fr | w,>>fr | w,<>fr | w,m | m,w | m,#lit | !r,w | !option,w | w,fr-w",
                                                               true,  false, F::next,  P::keep,   B::keep,    true,  true, false},
    {"movsz",  "w,--fr | w,++fr",                              true,  true,  F::next,  P::keep,   B::keep,    true,  false, false},
    {"add",    "fr,w | w,fr",                                  true,  false, F::next,  P::keep,   B::keep,    true,  true, false},
    {"sub",    "fr,w",                                         true,  false, F::next,  P::keep,   B::keep,    true,  true, false},
    {"and",    "fr,w | w,fr | w,#lit",                         true,  false, F::next,  P::keep,   B::keep,    true,  true, false},
    {"or",     "fr,w | w,fr | w,#lit",                         true,  false, F::next,  P::keep,   B::keep,    true,  true, false},
    {"xor",    "fr,w | w,fr | w,#lit",                         true,  false, F::next,  P::keep,   B::keep,    true,  true, false},
    {"clr",    "fr | w | !wdt",                                true,  false, F::next,  P::keep,   B::keep,    true,  true, false},
    {"inc",    "fr",                                           true,  false, F::next,  P::keep,   B::keep,    true,  true, false},
    {"dec",    "fr",                                           true,  false, F::next,  P::keep,   B::keep,    true,  true, false},
    {"incsz",  "fr",                                           true,  true,  F::next,  P::keep,   B::keep,    true,  true, false},
    {"decsz",  "fr",                                           true,  true,  F::next,  P::keep,   B::keep,    true,  true, false},
    {"rl",     "fr",                                           true,  false, F::next,  P::keep,   B::keep,    true,  true, false},
    {"rr",     "fr",                                           true,  false, F::next,  P::keep,   B::keep,    true,  true, false},
    {"swap",   "fr",                                           true,  false, F::next,  P::keep,   B::keep,    true,  true, false},
    {"not",    "fr | w",                                       true,  false, F::next,  P::keep,   B::keep,    true,  true, false},
    {"setb",   "fr.bit",                                       true,  false, F::next,  P::keep,   B::keep,    true,  true, false},
    {"clrb",   "fr.bit",                                       true,  false, F::next,  P::keep,   B::keep,    true,  true, false},
    {"test",   "fr",                                           true,  false, F::next,  P::keep,   B::keep,    true,  false, false},
    {"sb",     "fr.bit",                                       true,  true,  F::next,  P::keep,   B::keep,    true,  false, false},
    {"snb",    "fr.bit",                                       true,  true,  F::next,  P::keep,   B::keep,    true,  false, false},
    {"jmp",    "addr9 | pc+w | w",                             true,  false, F::jump,  P::keep,   B::keep,    false, false, false},
    {"call",   "addr8",                                        true,  false, F::call,  P::keep,   B::unknown, false, false, false},
    {"ret",    "",                                             true,  false, F::leave, P::keep,   B::keep,    false, false, false},
    {"retp",   "",                                             true,  false, F::leave, P::caller, B::keep,    false, false, false},
    {"reti",   "",                                             true,  false, F::leave, P::keep,   B::keep,    false, false, true},
    {"retiw",  "",                                             true,  false, F::leave, P::keep,   B::keep,    false, false, true},
    {"retw",   "lit",                                          true,  false, F::leave, P::keep,   B::keep,    false, false, false},
    {"page",   "addr",                                         true,  false, F::next,  P::select, B::keep,    false, false, false},
    {"bank",   "fr",                                           true,  false, F::next,  P::keep,   B::select,  false, false, false},
    {"nop",    "",                                             true,  false, F::next,  P::keep,   B::keep,    false, false, false},
    {"sleep",  "",                                             true,  false, F::next,  P::keep,   B::keep,    false, false, false},
    {"iread",  "",                                             true,  false, F::next,  P::keep,   B::keep,    false, false, false},
    // The assembler's other single words, which the compiler never writes:
    // the carry and zero tests are "sb"/"snb" on 3.0 and 3.2, "skip" always
    // skips.
    {"sc",     "",                                             false, true,  F::next,  P::keep,   B::keep,    false, false, false},
    {"snc",    "",                                             false, true,  F::next,  P::keep,   B::keep,    false, false, false},
    {"sz",     "",                                             false, true,  F::next,  P::keep,   B::keep,    false, false, false},
    {"snz",    "",                                             false, true,  F::next,  P::keep,   B::keep,    false, false, false},
    {"skip",   "",                                             false, true,  F::next,  P::keep,   B::keep,    false, false, false},
    {"clrwdt", "",                                             false, false, F::next,  P::keep,   B::keep,    false, false, false},
    {"mode",   "lit",                                          false, false, F::next,  P::keep,   B::keep,    false, false, false},
}};
// clang-format on

bool ends_word(char c) { return static_cast<unsigned char>(c) <= ' ' || c == ';'; }

// The status bits PA0 to PA2.
constexpr long FIRST_PAGE_BIT = 5;

}  // namespace

std::span<const SxInstruction> sx_instructions() { return ROWS; }

std::optional<long> sx_number(std::string_view operand) {
    std::string digits(operand);
    for (char& c : digits) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int base = 10;
    if (digits.rfind("0x", 0) == 0) {
        digits.erase(0, 2);
        base = 16;
    } else if (!digits.empty() && digits[0] == '$') {
        digits.erase(0, 1);
        base = 16;
    } else if (digits.size() > 1 && digits.back() == 'h') {
        digits.pop_back();
        base = 16;
    }
    if (digits.empty()) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, base);
    if (*end != '\0') return std::nullopt;
    return value;
}

const SxInstruction* sx_instruction(std::string_view mnemonic) {
    for (const SxInstruction& row : ROWS)
        if (equal_nocase(row.mnemonic, mnemonic)) return &row;
    return nullptr;
}

const SxInstruction* sx_instruction_of_line(const char* line) {
    if (!line) return nullptr;
    while (*line == ' ' || *line == '\t') ++line;
    std::size_t n = 0;
    while (line[n] && !ends_word(line[n])) ++n;
    return sx_instruction(std::string_view(line, n));
}

bool sx_skips(std::string_view mnemonic) {
    const SxInstruction* row = sx_instruction(mnemonic);
    return row && row->skips;
}

const SxInstruction* sx_line_instruction(const char* line) {
    if (!line || (line[0] != '\t' && line[0] != ' ')) return nullptr;
    return sx_instruction_of_line(line);
}

bool sx_line_skips(const char* line) {
    const SxInstruction* row = sx_line_instruction(line);
    return row && row->skips;
}

bool sx_names_status(std::string_view operand) {
    std::string name(operand);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "status" || sx_number(name) == 3;
}

bool sx_writes_page_bits(const SxInstruction& row, std::string_view first_operand) {
    if (!row.writes_register) return false;
    const std::size_t dot = first_operand.find('.');
    if (!sx_names_status(first_operand.substr(0, dot))) return false;
    // A bit instruction writes a page bit only.
    if (dot == std::string_view::npos) return true;
    const std::optional<long> bit = sx_number(first_operand.substr(dot + 1));
    return bit && *bit >= FIRST_PAGE_BIT && *bit <= 7;
}

bool sx_line_writes_page_bits(const char* line) {
    const SxInstruction* row = sx_instruction_of_line(line);
    if (!row) return false;
    while (*line == ' ' || *line == '\t') ++line;
    while (*line && !ends_word(*line)) ++line;
    std::string first;
    for (; *line && *line != ',' && *line != ';' && *line != '\r' && *line != '\n'; ++line)
        if (*line != ' ' && *line != '\t') first.push_back(*line);
    return sx_writes_page_bits(*row, first);
}
