// tessarin_register: enters component libraries of the program folder into
// the classes root of the registry (or, with -u, removes them), as the build
// and an installation do, so that Tessarin finds them in its toolbox.
//
//   tessarin_register [-u] LIBRARY...
//
// Each LIBRARY is the bare file name of a component library in the program
// folder (Dorvel4.so). The first library that cannot be loaded, has no
// registration functions or fails to register ends the run with a message
// naming it and exit code 1.
#include "components/interface/component.h"
#include "platform/file.h"
#include "platform/plugin.h"
#include "platform/registry.h"
#include "platform/switches.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char USAGE[] = "usage: tessarin_register [-u] LIBRARY...";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> libraries;
    bool remove = false;
    for (int i = 1; i < argc; ++i)
        if (platform::is_help_switch(argv[i])) return platform::print_usage(USAGE);
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "-u") {
            remove = true;
        } else if (!word.empty() && word[0] == '-') {
            return platform::refuse_command_line("tessarin_register", platform::unknown_switch(word), USAGE);
        } else {
            libraries.push_back(word);
        }
    }
    if (libraries.empty()) return platform::refuse_command_line("tessarin_register", "no library is named", USAGE);
    const char* const verb = remove ? "DllUnregisterServer" : "DllRegisterServer";
    for (const std::string& name : libraries) {
        platform::PluginLibrary library;
        if (!library.open(name)) {
            std::fprintf(stderr, "tessarin_register: cannot load \"%s\": %s\n", name.c_str(),
                         library.problem().c_str());
            return 1;
        }
        const auto function = reinterpret_cast<tessarin::DllRegisterServerFunction>(library.symbol(verb));
        if (!function) {
            std::fprintf(stderr, "tessarin_register: \"%s\" is no component library (it has no %s)\n", name.c_str(),
                         verb);
            return 1;
        }
        const tessarin::HRESULT result = function();
        if (result != tessarin::S_OK) {
            const std::string reason = platform::last_file_problem();
            std::fprintf(stderr, "tessarin_register: %s of \"%s\" failed with 0x%08X (registry file %s%s%s)\n", verb,
                         name.c_str(), static_cast<unsigned>(result),
                         platform::registry_file(platform::RegistryRoot::ClassesRoot).c_str(),
                         reason.empty() ? "" : ": ", reason.c_str());
            return 1;
        }
    }
    return 0;
}
