#include "tessarin/document/component_prefix.h"

#include <cctype>

namespace {

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string ComponentMacroRecord::PrefixComponentIdentifiers(const ComponentRecord& component) {
    for (const ComponentMacroRecord& macro : component.macros) {
        const std::string& word = macro.name;
        // An empty name would be found everywhere and never move the search on.
        if (word.empty()) continue;
        const std::string prefixed = "TSD_" + component.instance_name + "_" + word;
        for (std::size_t i = code.find(word); i != std::string::npos; i = code.find(word, i + word.size())) {
            const std::size_t after = i + word.size();
            const bool starts = i == 0 || is_space(code[i - 1]);
            const bool ends = after == code.size() || is_space(code[after]) || code[after] == '(';
            // The search goes on inside the inserted name, whose copy of the
            // plain name follows "_" and so never counts.
            if (starts && ends) code.replace(i, word.size(), prefixed);
        }
    }
    return code;
}
