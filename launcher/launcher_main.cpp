/*
 * Starts the product launcher's window for the name under which the program was called. That name,
 * without its folder, selects the settings, so one program can serve several products. The command
 * line and the display are checked first, then the message box handler is installed and the form
 * runs in Qt's event loop.
 */
#include "launcher/product_launcher.h"

#include "launcher/message_boxes.h"
#include "platform/paths.h"
#include "platform/switches.h"
#include "platform/ui.h"

#include <QApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::string name = argc > 0 ? argv[0] : "launcher";
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // It reads no argument but the help switches; a switch it does not know
    // is refused before its window opens.
    const std::string usage = "usage: " + name +
                              "\n  shows whether the product is installed, and launches or installs it (its settings: "
                              "etc/" +
                              name + "/" + name + ".dat)";
    // Help has its own pass, so it wins even after an unknown switch.
    for (int i = 1; i < argc; ++i)
        if (platform::is_help_switch(argv[i])) return platform::print_usage(usage);
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-') return platform::refuse_command_line(name, platform::unknown_switch(argv[i]), usage);
    // This must precede QApplication, which ends the process itself when it cannot reach a
    // display.
    if (!platform::can_open_windows()) {
        std::fprintf(stderr, "%s\n", platform::no_display_message("launcher", "the launcher's window").c_str());
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Halvor Product Launcher");
    launcher::install_message_boxes();
    launcher::LauncherForm form(launcher::read_launcher_settings(platform::program_folder(), name),
                                launcher::desktop_services());
    form.show();
    return app.exec();
}
