#include "launcher/product_launcher.h"

#include "launcher/message_boxes.h"
#include "platform/paths.h"
#include "platform/ui.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    if (!platform::can_open_windows()) {
        std::fprintf(stderr, "%s\n", platform::no_display_message("launcher", "the launcher's window").c_str());
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Halvor Product Launcher");
    launcher::install_message_boxes();
    std::string name = argc > 0 ? argv[0] : "launcher";
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    launcher::LauncherForm form(launcher::read_launcher_settings(platform::program_folder(), name),
                                launcher::desktop_services());
    form.show();
    return app.exec();
}
