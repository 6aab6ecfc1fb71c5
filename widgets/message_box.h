// The message box of every program with windows: a real dialog with the
// caption, text, icon and buttons it is given, wide enough for its caption.
#pragma once

#include "platform/ui.h"

#include <string>

class QMessageBox;

namespace widgets {

// Shows the box modally and returns the answer (platform::ANSWER_*); it has
// the form of platform::MessageBoxHandler, so a program installs it as is.
int show_message_box(const std::string& text, const std::string& caption, platform::MessageIcon icon,
                     platform::MessageButtons buttons);

// Widens a message box to its caption (title_frame_width): a message box sizes
// itself as it is shown, from its layout, so the width goes into the layout.
// Call it after the box's texts, icon and buttons are set.
void fit_message_box_to_title(QMessageBox& box);

}  // namespace widgets
