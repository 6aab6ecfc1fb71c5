// The installation step of Tessarin's tool defaults: writes the machine-wide
// defaults naming the zekw, assembler adapter and velmo that lie beside this
// program (or in the folder given as the one argument).
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/switches.h"
#include "tessarin/document/tool_settings.h"

#include <cstdio>
#include <string>

namespace {

const char USAGE[] = "usage: tessarin_setup [program folder]";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (platform::is_help_switch(argv[i])) return platform::print_usage(USAGE);
    // An option word is no folder: "-x" would otherwise become the tools' folder.
    if (argc == 2 && argv[1][0] == '-')
        return platform::refuse_command_line("tessarin_setup", platform::unknown_switch(argv[1]), USAGE);
    if (argc > 2) return platform::refuse_command_line("tessarin_setup", "more than one folder is named", USAGE);
    const std::string folder = argc == 2 ? argv[1] : platform::program_folder();
    if (!platform::folder_exists(folder)) {
        std::fprintf(stderr, "tessarin_setup: the folder \"%s\" does not exist; nothing was changed\n", folder.c_str());
        return 1;
    }
    // Defaults that name tools which are not there would make every compile fail.
    for (const char* tool : {"zekw", "mpasmwin", "velmo"}) {
        if (platform::find_program(folder + "/" + tool, "").empty()) {
            std::fprintf(stderr, "tessarin_setup: the folder \"%s\" holds no %s; nothing was changed\n", folder.c_str(),
                         tool);
            return 1;
        }
    }
    // The settings must name the folder's programs once read back.
    if (const std::string why = tessarin::installed_tool_defaults_problem(folder); !why.empty()) {
        std::fprintf(stderr,
                     "tessarin_setup: the folder \"%s\" cannot be written into the tool settings: %s; nothing "
                     "was changed\n",
                     folder.c_str(), why.c_str());
        return 1;
    }
    std::string problem;
    if (!tessarin::write_tool_defaults(tessarin::installed_tool_defaults(folder), problem)) {
        std::fprintf(stderr, "tessarin_setup: the tool defaults were not written: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}
