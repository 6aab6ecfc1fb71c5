// F1 in the environment's dialogs: the help page opens at the entry of the
// focused control when it has one, else at the section of its dialog. Every
// dialog names its section; a control with an entry of its own names it.
#pragma once

#include <functional>
#include <string>

class QObject;
class QWidget;

// Gives a control its entry on the help page (the anchor "topic<N>").
void set_help_topic(QWidget& control, int topic);
// Gives a dialog its section on the help page (its anchor, "target-dialog").
void set_help_section(QWidget& dialog, const char* anchor);

// The help page's address at an anchor: our zek.htm, as the Help command
// finds it ([Zek] Directory, else the program folder).
std::string help_address(const std::string& anchor, const std::string& program_folder);

// From now on F1 in any window of the application with a section (a dialog)
// opens the help page there, or at the entry of the focused control; the
// page is looked for where program_folder() says at that time. The watch
// lives as long as owner.
void help_in_dialogs(QObject* owner, std::function<std::string()> program_folder);
