#include "tessarin/app/help.h"

#include "platform/desktop.h"
#include "platform/paths.h"
#include "platform/ui.h"

#include <string>

namespace tessarin {

namespace {

HelpOpener& Opener() {
    static HelpOpener opener;
    return opener;
}

}  // namespace

void set_help_opener(HelpOpener opener) { Opener() = std::move(opener); }

void show_help(int context) {
    if (Opener()) {
        Opener()(context);
        return;
    }
    const std::string page = "file://" + platform::program_folder() + "/Tessarin Help.htm#" + std::to_string(context);
    std::string problem;
    if (!platform::open_with_desktop(page, problem)) {
        platform::message_box("Unable to show help topic " + std::to_string(context) + ": " + problem, "Tessarin",
                              platform::MessageIcon::Warning);
    }
}

}  // namespace tessarin
