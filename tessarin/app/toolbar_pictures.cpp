/*
 * Paints the toolbar icons for cut, copy, paste and print from plain shapes. toolbar_picture picks
 * a painter function by command id and passes it to widgets::drawn_picture, which takes the
 * function rather than a finished image. The shapes' coordinates run from 0.5 to 15.5 on both
 * axes, and later shapes cover earlier ones, so the order of drawing matters.
 */
#include "tessarin/app/toolbar_pictures.h"

#include "tessarin/app/command_ids.h"
#include "widgets/standard_pictures.h"

#include <QPainter>
#include <QPixmap>


namespace tessarin {

namespace {

const QColor OUTLINE(40, 40, 40);
const QColor PAPER(255, 255, 255);

void page(QPainter& painter, const QRectF& sheet) { widgets::draw_page(painter, sheet); }

// Scissors: two round handles below, two blades crossing above them.
void scissors(QPainter& painter) {
    painter.setPen(QPen(QColor(90, 90, 100), 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(5.5, 10), QPointF(11.5, 1.5));
    painter.drawLine(QPointF(10.5, 10), QPointF(4.5, 1.5));
    painter.setPen(QPen(QColor(180, 30, 30), 1.6));
    // Without a brush the handles stay open rings; their tops, at 12.5 - 2.5 = 10, meet the height
    // where the blades end.
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(4.5, 12.5), 2.5, 2.5);
    painter.drawEllipse(QPointF(11.5, 12.5), 2.5, 2.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(OUTLINE);
    painter.drawEllipse(QPointF(8, 7.2), 0.9, 0.9);
}

// Two sheets, one lying over the other.
void two_pages(QPainter& painter) {
    page(painter, QRectF(1.5, 1.5, 8, 10));
    // Must come second to lie on top: the sheets overlap from 6.5 to 9.5 across.
    page(painter, QRectF(6.5, 4.5, 8, 10));
}

// A clipboard holding a sheet.
void clipboard(QPainter& painter) {
    painter.setPen(QPen(OUTLINE, 1));
    painter.setBrush(QColor(170, 120, 60));
    painter.drawRoundedRect(QRectF(1.5, 2.5, 10, 12.5), 1, 1);
    painter.setBrush(QColor(200, 200, 205));
    painter.drawRoundedRect(QRectF(4, 1, 5, 3), 1, 1);
    page(painter, QRectF(7.5, 6.5, 7, 8.5));
}

// A printer: the body with its paper coming out at the top and a light.
void printer(QPainter& painter) {
    // Goes first so that the body, starting at 6.5, hides the sheet's lower edge at 7.5.
    page(painter, QRectF(4.5, 0.5, 7, 7));
    painter.setPen(QPen(OUTLINE, 1));
    painter.setBrush(QColor(150, 150, 160));
    painter.drawRoundedRect(QRectF(0.5, 6.5, 15, 6.5), 1.5, 1.5);
    painter.setBrush(QColor(90, 90, 100));
    painter.drawRect(QRectF(3.5, 11, 9, 4));
    painter.setBrush(PAPER);
    painter.drawRect(QRectF(4.5, 12.5, 7, 3));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 200, 60));
    painter.drawEllipse(QPointF(13, 8.8), 1, 1);
}

}  // namespace

// A further picture needs a painter function above and a case here.
QIcon toolbar_picture(int command) {
    switch (command) {
    case ID_EDIT_CUT: return widgets::drawn_picture(scissors);
    case ID_EDIT_COPY: return widgets::drawn_picture(two_pages);
    case ID_EDIT_PASTE: return widgets::drawn_picture(clipboard);
    case ID_FILE_PRINT: return widgets::drawn_picture(printer);
    default: return {};
    }
}

}  // namespace tessarin
