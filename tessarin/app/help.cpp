#include "tessarin/app/help.h"

#include "tessarin/app/command_ids.h"

#include "platform/desktop.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/ui.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>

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
    const std::string file = platform::program_folder() + "/Tessarin Help.htm";
    const std::string topic = context != 0 ? " (topic " + std::to_string(context) + ")" : std::string();
    std::string problem;
    if (!platform::file_exists(file))
        problem = "the file is missing";
    else if (platform::open_with_desktop("file://" + file + "#" + std::to_string(context), problem))
        return;
    platform::message_box("Unable to show the help page \"" + file + "\"" + topic + ": " + problem, "Tessarin",
                          platform::MessageIcon::Warning);
}

bool show_context_help(QWidget* widget, bool act) {
    // A menu holds the keyboard while it is open, whichever widget the key
    // was meant for.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr && widget != nullptr) menu = qobject_cast<QMenu*>(widget->window());
    if (menu != nullptr) {
        const QAction* entry = menu->activeAction();
        const int command = entry != nullptr && !entry->menu() ? entry->data().toInt() : 0;
        if (command <= 0) return false;
        if (!act) return true;
        // The menus close first, as choosing an entry closes them.
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        show_help(command_help_context(command));
        return true;
    }
    auto* dialog = widget != nullptr ? qobject_cast<QDialog*>(widget->window()) : nullptr;
    if (dialog == nullptr) return false;
    auto* help = dialog->findChild<QAbstractButton*>(QString::number(IDC_HELP_BUTTON));
    if (help == nullptr || !help->isEnabled()) return false;
    if (act) help->click();
    return true;
}

}  // namespace tessarin
