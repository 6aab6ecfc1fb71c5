// The installation step of Tessarin's tool defaults: writes the machine-wide
// defaults naming the zekw, assembler adapter and velmo that lie beside this
// program (or in the folder given as the one argument).
#include "platform/paths.h"
#include "tessarin/document/tool_settings.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: tessarin_setup [program folder]\n");
        return 1;
    }
    const std::string folder = argc == 2 ? argv[1] : platform::program_folder();
    std::string problem;
    if (!tessarin::write_tool_defaults(tessarin::installed_tool_defaults(folder), problem)) {
        std::fprintf(stderr, "tessarin_setup: the tool defaults were not written: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}
