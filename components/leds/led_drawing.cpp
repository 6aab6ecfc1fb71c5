/*
 * Paints the bank as a row of round LEDs, one every 25 pixels, each with its pin label beneath.
 * Draw takes its size from GetExtent and its colours and levels from state that the property puts
 * and the simulation methods change; it alters none of that itself.
 */
#include "components/common/drawing.h"
#include "components/leds/led_bank.h"

#include <QPainter>

namespace tessarin {

namespace {

struct LedColours {
    QColor lit;
    QColor dim;
};

LedColours colours(std::int32_t colour) {
    switch (colour) {
    case LedBank::Green: return {QColor(0, 255, 0), QColor(0, 128, 0)};
    case LedBank::Yellow: return {QColor(255, 255, 0), QColor(128, 128, 0)};
    case LedBank::Blue: return {QColor(0, 0, 255), QColor(0, 0, 128)};
    // Also catches a stored colour outside the four, since loading keeps a value such as 7 that a
    // put would ignore.
    default: return {QColor(255, 0, 0), QColor(128, 0, 0)};
    }
}

}  // namespace

void LedBank::GetExtent(std::int32_t* width, std::int32_t* height) const {
    if (width) *width = 25 * led_count();
    if (height) *height = 40;
}

void LedBank::Draw(QPainter& painter) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    GetExtent(&width, &height);
    painter.save();
    painter.fillRect(QRect(0, 0, width, height), colour_of(background_colour()));
    painter.setFont(label_font());
    const QFontMetrics metrics(painter.font());
    const LedColours c = colours(m_kind);
    for (std::int32_t i = 0; i < led_count(); ++i) {
        const KVPin& p = m_pins[static_cast<std::size_t>(i)];
        const QPoint centre(10 + 25 * i, 15);
        // A high pin shows dim until the first StartSimulation, and still shows lit after
        // StopSimulation.
        const bool lit = p.SimValue != 0 && (m_simulating || m_has_simulated);
        painter.setPen(QPen(c.dim, 1));
        painter.setBrush(lit ? c.lit : c.dim);
        painter.drawEllipse(centre, 10, 10);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, 10, 10);
        const QString label = QString::fromStdString(pin_label(p, "n/c"));
        painter.drawText(centre.x() - metrics.horizontalAdvance(label) / 2, 25 + metrics.ascent(), label);
    }
    painter.restore();
}

}  // namespace tessarin
