/*
 * Spells instructions with a decimal literal and maps bitwise operation codes to instruction
 * stems.
 */
#include "compiler/targets/pic14/pic_gen.h"

#include <cstring>

#include "compiler/targets/pic14/pic_lines.h"

namespace pic_gen {

std::string literal(const char* mnemonic, unsigned value) {
    // Written here rather than formatted: the generators make one for nearly
    // every constant operand.
    char line[48];
    const std::size_t length = mnemonic ? std::strlen(mnemonic) : 0;
    // Up to 32 characters fit: with the tab, " D'", ten digits and the closing quote they take 47
    // of 48 bytes.
    if (!mnemonic || length > sizeof line - 16) return pic_lines::format("\t%s D'%u'", mnemonic, value);
    char* end = line + sizeof line;
    *--end = '\'';
    // The test comes last so that 0 still yields one digit.
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    const char* const digits = end;
    char* p = line;
    *p++ = '\t';
    std::memcpy(p, mnemonic, length);
    p += length;
    *p++ = ' ';
    *p++ = 'D';
    *p++ = '\'';
    // Source and destination can overlap for long mnemonics, hence memmove.
    std::memmove(p, digits, static_cast<std::size_t>(line + sizeof line - digits));
    p += line + sizeof line - digits;
    return std::string(line, static_cast<std::size_t>(p - line));
}

const char* bitwise_word(std::int32_t op) {
    switch (op) {
    case OP_AND:
    case OP_AND_ASSIGN: return "and";
    case OP_OR:
    case OP_OR_ASSIGN: return "ior";
    case OP_XOR:
    case OP_XOR_ASSIGN: return "xor";
    default: return nullptr;
    }
}

}  // namespace pic_gen
