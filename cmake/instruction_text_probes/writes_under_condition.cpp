// A code emitter that writes lines under conditions compares numbers, not a
// line's text: the check lets it pass.
#include <string>
#include <vector>

std::vector<std::string> increment(int width, const std::string& name) {
    std::vector<std::string> lines;
    if (width != 16) lines.push_back("\tinc " + name);
    if (width == 16) lines.push_back(std::string("\tincsz ") + name);
    lines.push_back(width == 8 ? "\tnop" : "\tmov w, #1");
    return lines;
}
