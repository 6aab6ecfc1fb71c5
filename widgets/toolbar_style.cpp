/*
 * Draws a toolbar's frame by running the base style once per strip, with the painter clipped to
 * that strip; other elements, and calls without an option or painter, go straight to the base
 * style.
 */
#include "widgets/toolbar_style.h"

#include <QPainter>
#include <QStyleOption>

namespace widgets {

void ToolbarStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    if (element != CE_ToolBar || option == nullptr || painter == nullptr) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Strips across the longer side: the lines along it are the long runs.
    const QRect whole = option->rect;
    const bool across = whole.width() >= whole.height();
    const int length = across ? whole.width() : whole.height();
    // A length of 150 gives strips at 0, 64 and 128; an empty toolbar gives none.
    for (int start = 0; start < length; start += STRIP) {
        const QRect strip = across ? QRect(whole.left() + start, whole.top(), STRIP, whole.height())
                                   : QRect(whole.left(), whole.top() + start, whole.width(), STRIP);
        painter->save();
        // The option keeps the whole rectangle, so the passes join up without seams; intersecting
        // respects a clip already set.
        painter->setClipRect(strip, Qt::IntersectClip);
        QProxyStyle::drawControl(element, option, painter, widget);
        painter->restore();
    }
}

}  // namespace widgets
