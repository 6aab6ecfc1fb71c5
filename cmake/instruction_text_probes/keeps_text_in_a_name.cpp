// A pass that keeps a jump's spelling in a name and compares lines through
// the name: the check refuses it as it refuses the spelling itself.
#include <string>

bool starts_with(const char* text, const char* prefix);

std::string plain_jump_target(const char* line, bool pic) {
    const std::string jump = pic ? "\tgoto " : "\tjmp ";
    if (!starts_with(line, jump.c_str())) return {};
    return line + jump.size();
}
