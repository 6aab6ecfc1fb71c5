/*
 * Turns a command setting into an argument vector and works out two paths. The command is split
 * before the name goes in, so blanks or quotes in the name cannot change the number of words.
 */
#include "compiler/ide/settings/tool_commands.h"

#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
#include "platform/process.h"

std::string title_without_extension(const std::string& title) {
    CStr path(title.c_str());
    strip_extension(path);
    return path.c_str();
}

std::optional<std::vector<std::string>> simulator_words(const std::string& command, const std::string* name,
                                                        std::string& problem) {
    auto words = platform::split_command_line(command, &problem);
    if (!words) return std::nullopt;
    for (std::size_t i = 0; i < words->size(); ++i) {
        std::string& word = (*words)[i];
        const std::size_t at = word.find(NAME_PLACEHOLDER);
        if (at == std::string::npos) continue;
        if (name) {
            word.replace(at, std::char_traits<char>::length(NAME_PLACEHOLDER), *name);
        } else {
            word.resize(at);
            // For "gpsim -s %name%.cod" the word at i = 2 is now empty, so two words remain.
            words->resize(word.empty() ? i : i + 1);
        }
        // Stopping here leaves later placeholders as they are, even one inside the name just
        // inserted.
        break;
    }
    if (words->empty()) {
        problem = "the command is empty";
        return std::nullopt;
    }
    return words;
}

std::string help_page_path(const std::string& zek_directory, const std::string& program_folder) {
    std::string folder = zek_directory.empty() ? program_folder : zek_directory;
    // An empty folder gets no slash, which would make the path start at the root.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder + "zek.htm";
}
