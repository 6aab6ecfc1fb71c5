/*
 * Shows help topics by number. show_help gives the number to an installed opener, or else opens
 * the help page at that anchor and reports a problem in a message box. show_context_help finds
 * what F1 refers to: a menu entry's topic goes to show_help, while a dialog's own help button is
 * clicked.
 */
#include "tessarin/app/help.h"

#include "tessarin/app/command_ids.h"

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "widgets/page_opening.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QUrl>

#include <string>

namespace tessarin {

namespace {

// Empty until one is set, and calling an empty std::function throws, so show_help tests it first.
HelpOpener& Opener() {
    static HelpOpener opener;
    return opener;
}

std::string& HelpFolder() {
    static std::string folder = platform::program_folder() + "/";
    return folder;
}

}  // namespace

void set_help_opener(HelpOpener opener) { Opener() = std::move(opener); }

void set_help_folder(const std::string& folder) { HelpFolder() = folder; }

void show_help(int context) {
    if (Opener()) {
        Opener()(context);
        return;
    }
    const std::string file = HelpFolder() + "Tessarin Help.htm";
    // Topic 12 adds " (topic 12)" to the message; 0 adds nothing.
    const std::string topic = context != 0 ? " (topic " + std::to_string(context) + ")" : std::string();
    const auto unable = [file, topic](const std::string& problem) {
        platform::message_box("Unable to show the help page \"" + file + "\"" + topic + ": " + problem, "Tessarin",
                              platform::MessageIcon::Warning);
    };
    if (!platform::file_exists(file)) {
        unable("the file is missing");
        return;
    }
    // Told whichever window has gone by then.
    QUrl page = QUrl::fromLocalFile(QString::fromStdString(file));
    page.setFragment(QString::number(context));
    widgets::open_page(page.toString(QUrl::FullyEncoded).toStdString(), *QCoreApplication::instance(), unable);
}

bool show_context_help(QWidget* widget, bool act) {
    // A menu holds the keyboard while it is open, whichever widget the key
    // was meant for.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr && widget != nullptr) menu = qobject_cast<QMenu*>(widget->window());
    if (menu != nullptr) {
        const QAction* entry = menu->activeAction();
        // An entry that opens a submenu counts as 0, as does one whose data is no number, and the
        // key goes on.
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
    // The button is found by its object name, which is IDC_HELP_BUTTON written in decimal.
    auto* help = dialog->findChild<QAbstractButton*>(QString::number(IDC_HELP_BUTTON));
    if (help == nullptr || !help->isEnabled()) return false;
    if (act) help->click();
    return true;
}

}  // namespace tessarin
