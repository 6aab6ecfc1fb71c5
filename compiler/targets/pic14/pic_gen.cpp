#include "compiler/targets/pic14/pic_gen.h"

#include "compiler/targets/pic14/pic_lines.h"

namespace pic_gen {

std::string literal(const char* mnemonic, unsigned value) { return pic_lines::format("\t%s D'%u'", mnemonic, value); }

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
