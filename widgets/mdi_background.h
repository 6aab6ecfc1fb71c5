// The background of a main window's area of document windows, filled once.
// The area paints its own background over every part it shows; left as it
// is, the space under it is first filled with the palette's base colour as
// well, which across a maximised window is a large part of its first
// picture.
#pragma once

class QMdiArea;

namespace widgets {

// The area's own painting covers it: nothing is filled under it first.
void fill_background_once(QMdiArea& area);

}  // namespace widgets
