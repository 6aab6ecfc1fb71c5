/*
 * Decides whether a start belongs to the development environment or to the command-line compiler,
 * and starts the environment from a library loaded at run time. The checks on the command line,
 * its words and the display only return an answer or a message for the caller to act on. The last
 * function alone loads the library, reports a failure on stderr and hands over control.
 */
#include "compiler/ide/settings/ide_start.h"

#include <cstdio>
#include <cstdlib>

#include "platform/file.h"
#include "platform/plugin.h"
#include "platform/ui.h"

namespace {

// The longest command line taken as a path.
constexpr std::size_t MAX_START_PATH = 511;

// A variable that exists but is empty counts as unset, just like null.
bool set(const char* value) { return value && *value; }

}  // namespace

// At least one character must precede the extension: "a.zek" passes, a bare ".zek" does not.
bool has_project_extension(const std::string& path) {
    if (path.size() <= 4) return false;
    std::string ext = path.substr(path.size() - 4);
    return ext == ".zek" || ext == ".ZEK" || ext == ".Zek" || ext == ".zeK";
}

CStartChoice choose_start(const std::string& command_line) {
    CStartChoice choice;
    if (command_line.empty()) {
        choice.opens_environment = true;
        return choice;
    }
    // A longer line is no path of ours: it goes to the compiler whole.
    if (command_line.size() > MAX_START_PATH) return choice;
    std::string path = command_line;
    // Strips the quotes put round a path with spaces. A lone quote becomes an empty path, which
    // the test below turns away.
    if (path.front() == '"') path = path.size() >= 2 ? path.substr(1, path.size() - 2) : std::string();
    // A project file opens as the environment's project.
    if (!path.empty() && platform::file_exists(path)) {
        choice.opens_environment = true;
        choice.start_file = path;
    }
    return choice;
}

// Words starting with '-' are passed over as switches. The first project found gives the message;
// an empty result means there is nothing to refuse.
std::string project_input_refusal(const std::vector<std::string>& words) {
    for (const std::string& word : words)
        if (!word.empty() && word.front() != '-' && has_project_extension(word))
            return "zekw: '" + word + "' is a project: open it in the development environment";
    return {};
}

bool display_available(const char* display, const char* wayland_display, const char* qpa_platform) {
    return set(display) || set(wayland_display) || set(qpa_platform);
}

bool display_available() { return platform::can_open_windows(); }

std::string no_display_message() {
    return platform::no_display_message("zekw", "the development environment") +
           "; \"zekw -?\" lists the command-line compiler's switches";
}

int open_development_environment(int& argc, char** argv, const std::string& start_file) {
    // The toolkit's threads and exit handlers outlive the entry's return.
    static platform::PluginLibrary library;
    // Stays null both when the library does not open and when it lacks the entry, so one test
    // covers both; is_open() then picks the reason to print.
    EnvironmentEntry entry = nullptr;
    if (library.open(ENVIRONMENT_LIBRARY, std::string(), platform::PluginLibrary::Unload::AtExit))
        entry = reinterpret_cast<EnvironmentEntry>(library.symbol(ENVIRONMENT_ENTRY));
    if (entry == nullptr) {
        const std::string why =
            library.is_open() ? std::string("it has no entry ") + ENVIRONMENT_ENTRY : library.problem();
        std::fprintf(stderr, "zekw: the development environment cannot be started: %s (%s)\n", ENVIRONMENT_LIBRARY,
                     why.c_str());
        return 1;
    }
    return entry(&argc, argv, start_file.c_str());
}
