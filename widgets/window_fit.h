// Windows that show their whole title, and windows placed in the middle of
// the screen.
#pragma once

class QWidget;

namespace widgets {

// The width a window's frame needs to show its whole title: the title in the
// title-bar font (bold, as window managers draw it), the frame's decoration
// beside it (the window menu and the minimise, maximise and close buttons as
// the style draws them, the borders) and a margin on both sides of the text.
int title_frame_width(const QWidget& window);

// Keeps the window at least title_frame_width wide from now on: a fixed-size
// window is widened to it, any other gets it as its minimum width. A plain
// dialog laid out by a layout (not one of the toolkit's file, font, print or
// other dialogs of a class of their own) is fixed at its layout's size, so
// that no window manager gives it a resize handle. Applied again whenever the
// title, the font or the style changes and as the window is shown.
void fit_to_title(QWidget& window);

// Moves the window (its frame) to the middle of the available area of its
// screen.
void centre_on_screen(QWidget& window);

}  // namespace widgets
