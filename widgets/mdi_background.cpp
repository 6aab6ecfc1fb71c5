/*
 * Stops Qt filling the viewport before paint events, by palette or by erasing.
 */
#include "widgets/mdi_background.h"

#include <QMdiArea>

namespace widgets {

void fill_background_once(QMdiArea& area) {
    QWidget* inside = area.viewport();
    inside->setAutoFillBackground(false);
    inside->setAttribute(Qt::WA_OpaquePaintEvent);
}

}  // namespace widgets
