// zekw's entry. A command line of switches and inputs is a compile without a
// window; an empty one, or the name of one existing source or project file,
// opens the development environment, whose windows are loaded only then.
#include <cstdio>
#include <string>
#include <vector>

#include "compiler/driver/driver.h"
#include "compiler/ide/settings/ide_start.h"
#include "platform/file.h"

namespace {

std::string join_arguments(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    // A file size limit makes a write fail with a message, not kill the compile.
    platform::fail_writes_past_size_limit();
    CStartChoice choice = choose_start(join_arguments(argc, argv));
    if (!choice.opens_environment) {
        // Each argument is one word, so a path with a blank in it stays one name.
        const std::vector<std::string> words(argv + 1, argv + argc);
        if (const std::string refusal = project_input_refusal(words); !refusal.empty()) {
            std::fprintf(stderr, "%s\n", refusal.c_str());
            return 1;
        }
        return compile_command_words_then_end(words);
    }
    if (!display_available()) {
        std::fprintf(stderr, "%s\n", no_display_message().c_str());
        return 1;
    }
    return open_development_environment(argc, argv, choice.start_file);
}
