// Tessarin's help: every topic is an anchor of the help page in the program
// folder, opened by the desktop. Tests install a recorder instead.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace tessarin {

using HelpOpener = std::function<void(int context)>;
void set_help_opener(HelpOpener opener);
void show_help(int context);
// The folder (ending in '/') whose "Tessarin Help.htm" show_help opens: the
// program's folder as the application has it.
void set_help_folder(const std::string& folder);

// F1 pressed in the widget: on a highlighted menu entry it shows the entry's
// command topic (and closes the menus), in a dialog with a "?" button that
// dialog's topic. False when the widget is in neither: the key goes on.
// Without act it only tells whether it would show one.
bool show_context_help(QWidget* widget, bool act);

}  // namespace tessarin
