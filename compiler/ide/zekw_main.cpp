// zekw's program entry. A command line of switches and inputs is a compile
// without a window; an empty one, or the name of one existing source file,
// opens the development environment.
#include <cstdio>
#include <string>

#include "compiler/driver/driver.h"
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

// Project files go to the command-line compiler even though they exist.
bool is_project_file(const std::string& path) {
    if (path.size() <= 4) return false;
    std::string ext = path.substr(path.size() - 4);
    return ext == ".zek" || ext == ".ZEK" || ext == ".Zek" || ext == ".zeK";
}

}  // namespace

int main(int argc, char** argv) {
    std::string line = join_arguments(argc, argv);
    bool opens_environment = line.empty() || (platform::file_exists(line) && !is_project_file(line));
    if (!opens_environment) return compile_command_line(line.c_str());
    std::fprintf(stderr,
                 "zekw: the development environment is not part of this build; "
                 "\"zekw -?\" lists the command-line compiler's switches\n");
    return 1;
}
