/*
 * Paints the switches one below the other, each with two leads, two contacts, a lever or push bar,
 * and its pin label. SimValue alone decides between open and closed, so a pressed switch shows
 * closed without a simulation running. Positions come from lead_x and lead_y, which keeps the
 * picture in line with switch_at.
 */
#include "components/common/drawing.h"
#include "components/switches/switch_bank.h"

#include <QPainter>

namespace tessarin {

void SwitchBank::GetExtent(std::int32_t* width, std::int32_t* height) const {
    if (width) *width = 96;
    // Two switches give 30 * 2 + 5 = 65 pixels.
    if (height) *height = 30 * switch_count() + 5;
}

void SwitchBank::Draw(QPainter& painter) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    GetExtent(&width, &height);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor background = colour_of(background_colour());
    painter.fillRect(QRect(0, 0, width, height), background);
    painter.setFont(label_font());
    const QFontMetricsF metrics(painter.font());
    const double X = lead_x();
    for (std::int32_t i = 0; i < switch_count(); ++i) {
        const KVPin& p = m_pins[static_cast<std::size_t>(i)];
        const double Y = lead_y(i);
        const bool closed = p.SimValue != 0;
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(QPointF(X, Y), QPointF(X + 20, Y));
        painter.drawLine(QPointF(X + 40, Y), QPointF(X + 60, Y));
        if (m_kind == Toggle) {
            painter.drawLine(QPointF(X + 20, Y), closed ? QPointF(X + 44, Y - 5) : QPointF(X + 38, Y - 18));
        } else {
            // The contacts have a radius of 4, so a closed bar at Y - 4 rests on them and an open
            // one at Y - 8 hangs clear.
            const double top = closed ? Y - 4 : Y - 8;
            painter.drawRect(QRectF(X + 25, top - 4, 10, 4));
            painter.drawLine(QPointF(X + 20, top), QPointF(X + 40, top));
        }
        // Drawn after the lines and filled with the background, so the contacts cover the line
        // ends beneath them.
        painter.setBrush(background);
        painter.drawEllipse(QPointF(X + 20, Y), 4, 4);
        painter.drawEllipse(QPointF(X + 40, Y), 4, 4);
        painter.drawText(QPointF(X + 64, Y - metrics.height() / 2 + metrics.ascent()),
                         QString::fromStdString(pin_label(p, "n/c")));
    }
    painter.restore();
}

}  // namespace tessarin
