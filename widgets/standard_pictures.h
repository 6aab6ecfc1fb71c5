// The pictures that the programs' toolbars take from the style's standard set
// (New, Open, Save, the run controls, help), drawn by the program itself: the
// style would search the desktop's icon theme and decode image files for
// them, which costs a window about a third of its start-up.
#pragma once

#include <QIcon>
#include <QStyle>

#include <functional>

class QPainter;

namespace widgets {

// The drawn picture for the style's standard picture, at 16 and 32 pixels;
// the style's own for a picture not drawn here.
QIcon standard_picture(QStyle::StandardPixmap which, const QStyle& style);

// Whether standard_picture draws this one itself.
bool draws_standard_picture(QStyle::StandardPixmap which);

// A toolbar picture drawn on a 16 x 16 grid, at one and at two pixels a unit.
// Each size is drawn when first shown: a window's toolbar costs its start-up
// only the pictures it shows.
QIcon drawn_picture(const std::function<void(QPainter&)>& drawing);
// The icon at 16 and 32 pixels with a plainly greyed form for a disabled
// button (pale grey and half transparent, whatever the style would make of
// it), each picture made when first shown. A null icon stays null.
QIcon greyed_when_disabled(const QIcon& icon);
// A sheet of paper with lines of text, its top right corner folded (as far
// as fold), for the pictures of pages.
void draw_page(QPainter& painter, const QRectF& sheet, double fold = 3);

}  // namespace widgets
