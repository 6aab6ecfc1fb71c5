// Checks of a window as a user sees it, which the tests of every program's
// windows share: its title in the frame, no child widget cut off.
#pragma once

#include <QImage>
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace widgets {

// Whether a title bar as wide as the window's frame, with the window menu and
// the three buttons, leaves room for the whole title in the bold title font.
bool title_fits_frame(const QWidget& window);

// What the window looks like in a frame: the title bar as the style draws it
// (a title that does not fit comes out cut in the middle, as window managers
// show it) over the window's own picture. The window is shown first.
QImage framed_picture(QWidget& window);

// The visible widgets of the window that are cut off, by their class and
// object name or text: narrower or lower than their smallest size (a widget
// whose height depends on its width: lower than that height), or reaching out
// of their parent.
std::vector<std::string> clipped_widgets(const QWidget& window);

}  // namespace widgets
