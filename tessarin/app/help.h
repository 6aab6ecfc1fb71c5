// Tessarin's help: every topic is an anchor of the help page in the program
// folder, opened by the desktop. Tests install a recorder instead.
#pragma once

#include <functional>

namespace tessarin {

using HelpOpener = std::function<void(int context)>;
void set_help_opener(HelpOpener opener);
void show_help(int context);

}  // namespace tessarin
