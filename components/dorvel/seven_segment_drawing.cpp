#include "components/common/drawing.h"
#include "components/common/text.h"
#include "components/dorvel/seven_segment.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace tessarin {

namespace {

constexpr int kDigitWidth = 48;
constexpr int kDigitHeight = 72;

// The strokes of segments A to G and the decimal point, from a digit's top
// left corner.
struct Stroke {
    int x1, y1, x2, y2;
};
constexpr Stroke kStrokes[8] = {{16, 4, 32, 4}, {40, 4, 38, 28}, {38, 40, 36, 64}, {12, 64, 28, 64},
                                {4, 64, 6, 40}, {6, 28, 8, 4},   {14, 34, 30, 34}, {44, 64, 44, 64}};

// "<title> <not connected>" or "<title> PORTx" for pins first to first + count - 1.
std::string connection(const std::string& title, const std::string& not_connected, const std::string& port,
                       const std::vector<SevenSegmentDisplay::Pin>& pins, std::size_t first, std::size_t count) {
    bool connected = true;
    for (std::size_t i = first; i < first + count; ++i)
        connected = connected && pins[i].port != -1 && pins[i].bit != -1;
    if (!connected) return title + " " + not_connected;
    return title + " " + port + static_cast<char>('A' + pins[first].port);
}

}  // namespace

void SevenSegmentDisplay::GetExtent(std::int32_t* width, std::int32_t* height) const {
    const QFont font = label_font();
    QSize text;
    int w = 0;
    int h = 0;
    if (m_digits == 1) {
        text = text_extent(font, QStringLiteral("Cathodes: PORTB"));
        w = std::max(kDigitWidth, text.width());
        h = kDigitHeight + 2 * text.height();
    } else {
        text = text_extent(font, QStringLiteral("Anodes: PORTA, Cathodes: PORTB"));
        w = std::max(200, text.width());
        h = kDigitHeight + text.height();
    }
    if (width) *width = w;
    if (height) *height = h;
}

std::string SevenSegmentDisplay::label() const {
    const std::string not_connected = text(108);
    if (m_digits == 4)
        return connection(text(107), not_connected, text(106), m_pins, 0, 4) + ", " +
               connection(text(109), not_connected, text(106), m_pins, 4, 8);
    if (m_pins[0].port == -1 || m_pins[0].bit == -1) return text(107) + " " + not_connected;
    return format_text("%s %c%d", text(107).c_str(), static_cast<char>('A' + m_pins[0].port), m_pins[0].bit);
}

void SevenSegmentDisplay::Draw(QPainter& painter) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    GetExtent(&width, &height);
    painter.save();
    const std::uint32_t background = background_colour();
    painter.fillRect(QRect(0, 0, width, height), colour_of(background));
    const QColor unlit = background == 0xC0C0C0u ? QColor(128, 128, 128) : QColor(192, 192, 192);
    const bool shown = m_simulating || m_has_simulated;
    for (int k = 0; k < m_digits; ++k) {
        // Position k shows anode pin k: the leftmost digit is pin 0.
        const int x = m_digits == 1 ? width - kDigitWidth : kDigitWidth * k;
        const std::uint8_t segments = shown ? shown_segments(k) : 0;
        for (std::size_t j = 0; j < 8; ++j) {
            const bool lit = ((segments >> j) & 1) != 0;
            painter.setPen(QPen(lit ? QColor(255, 0, 0) : unlit, 4, Qt::SolidLine, Qt::RoundCap));
            const Stroke& s = kStrokes[j];
            if (s.x1 == s.x2 && s.y1 == s.y2)
                painter.drawPoint(x + s.x1, s.y1);
            else
                painter.drawLine(x + s.x1, s.y1, x + s.x2, s.y2);
        }
    }
    painter.setFont(label_font());
    painter.setPen(Qt::black);
    const QFontMetrics metrics(painter.font());
    if (m_digits == 4) {
        painter.drawText(0, kDigitHeight + metrics.ascent(), QString::fromStdString(label()));
    } else {
        painter.drawText(0, kDigitHeight + metrics.ascent(), QString::fromStdString(label()));
        const std::string cathodes = connection(text(109), text(108), text(106), m_pins, 1, 8);
        painter.drawText(0, kDigitHeight + metrics.height() + metrics.ascent(), QString::fromStdString(cathodes));
    }
    painter.restore();
}

}  // namespace tessarin
