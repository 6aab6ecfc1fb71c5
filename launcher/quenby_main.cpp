#include "launcher/document_launcher.h"

#include "launcher/message_boxes.h"
#include "platform/desktop.h"
#include "platform/switches.h"
#include "platform/ui.h"

#include <QApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string program = argc > 0 ? argv[0] : "_Quenby";
    // Answered before the toolkit starts: no box opens for them. (Only the
    // first word can be a switch: the words make up one path.)
    if (argc > 1 && platform::is_help_switch(argv[1]))
        return platform::print_usage(launcher::document_launcher_usage(program));
    if (argc > 1 && argv[1][0] == '-') {
        const std::size_t slash = program.find_last_of('/');
        return platform::refuse_command_line(program.substr(slash == std::string::npos ? 0 : slash + 1),
                                             platform::unknown_switch(argv[1]),
                                             launcher::document_launcher_usage(program));
    }
    if (!platform::can_open_windows()) {
        // Without a document there is nothing to open: how it is used.
        if (argc < 2) {
            std::fprintf(stderr, "%s\n", launcher::document_launcher_usage(argc > 0 ? argv[0] : "_Quenby").c_str());
            return 1;
        }
        // Its messages are boxes that wait for a click.
        std::fprintf(stderr, "%s\n", platform::no_display_message("_Quenby", "the document launcher").c_str());
        return 1;
    }
    QApplication app(argc, argv);
    launcher::install_message_boxes();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return launcher::document_launcher_main(argc > 0 ? argv[0] : "_Quenby", args,
                                            [](const std::vector<std::string>& command, std::string& problem) {
                                                return platform::start_detached(command, problem);
                                            });
}
