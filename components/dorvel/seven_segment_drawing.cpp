/*
 * Measures and paints the display: a row of digits built from line strokes, with the connection
 * label below. GetExtent and Draw both take their text from label_lines, which builds it through
 * connection and ports_used, so the measured width fits what is painted. Draw gets the lit
 * segments from shown_segments and reads the simulation state without changing it.
 */
#include "components/common/drawing.h"
#include "components/common/text.h"
#include "components/dorvel/seven_segment.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace tessarin {

namespace {

constexpr int kDigitWidth = 48;
// The label starts at this height, directly below the digits.
constexpr int kDigitHeight = 72;

// The strokes of segments A to G and the decimal point, from a digit's top
// left corner.
struct Stroke {
    int x1, y1, x2, y2;
};
// The last stroke, the decimal point, has equal ends, which Draw takes as the sign to paint a dot.
constexpr Stroke kStrokes[8] = {{16, 4, 32, 4}, {40, 4, 38, 28}, {38, 40, 36, 64}, {12, 64, 28, 64},
                                {4, 64, 6, 40}, {6, 28, 8, 4},   {14, 34, 30, 34}, {44, 64, 44, 64}};

}  // namespace

// Either pointer may be null. The sample texts set a least width, so the control does not shrink
// while its pins are not connected.
void SevenSegmentDisplay::GetExtent(std::int32_t* width, std::int32_t* height) const {
    const QFont font = label_font();
    QSize text;
    int w = 0;
    int h = 0;
    if (m_digits == 1) {
        text = text_extent(font, QStringLiteral("Cathodes: PORTB"));
        w = std::max(kDigitWidth, text.width());
        // One digit has two label lines, four digits have one; this must agree with label_lines.
        h = kDigitHeight + 2 * text.height();
    } else {
        text = text_extent(font, QStringLiteral("Anodes: PORTA, Cathodes: PORTB"));
        w = std::max(200, text.width());
        h = kDigitHeight + text.height();
    }
    // Pins split over several ports make a longer label: it is shown whole.
    for (const std::string& line : label_lines())
        w = std::max(w, text_extent(font, QString::fromStdString(line)).width());
    if (width) *width = w;
    if (height) *height = h;
}

std::vector<std::int32_t> SevenSegmentDisplay::ports_used(std::size_t first, std::size_t count) const {
    std::vector<std::int32_t> ports;
    for (std::size_t i = first; i < first + count; ++i) {
        const Pin& p = m_pins[i];
        // Pins with only a port or only a bit are left out, and a port shared by several pins is
        // listed once.
        if (p.port != -1 && p.bit != -1 && std::find(ports.begin(), ports.end(), p.port) == ports.end())
            ports.push_back(p.port);
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}

std::string SevenSegmentDisplay::connection(std::int32_t title, std::size_t first, std::size_t count) const {
    const std::vector<std::int32_t> ports = ports_used(first, count);
    if (ports.empty()) return text(title) + " " + text(108);
    std::string line = text(title) + " ";
    // Ports 0 and 1 with title 109 give "Cathodes: PORTA/PORTB".
    for (std::size_t k = 0; k < ports.size(); ++k)
        line += (k == 0 ? "" : "/") + text(106) + static_cast<char>('A' + ports[k]);
    return line;
}

std::vector<std::string> SevenSegmentDisplay::label_lines() const {
    if (m_digits == 4) return {connection(107, 0, 4) + ", " + connection(109, first_segment(), 8)};
    // A single anode is named by port letter and bit, so port 0, bit 3 reads "A3".
    const std::string anode =
        m_pins[0].port == -1 || m_pins[0].bit == -1
            ? text(107) + " " + text(108)
            : format_text("%s %c%d", text(107).c_str(), static_cast<char>('A' + m_pins[0].port), m_pins[0].bit);
    return {anode, connection(109, first_segment(), 8)};
}

void SevenSegmentDisplay::Draw(QPainter& painter) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    GetExtent(&width, &height);
    painter.save();
    const std::uint32_t background = background_colour();
    painter.fillRect(QRect(0, 0, width, height), colour_of(background));
    // On a 0xC0C0C0 background the usual grey (192, 192, 192) would be invisible, so unlit
    // segments turn darker.
    const QColor unlit = background == 0xC0C0C0u ? QColor(128, 128, 128) : QColor(192, 192, 192);
    // Once a simulation has run, its last state stays visible after the stop.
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
    // drawText takes the baseline, hence the ascent on top of the digit height.
    int y = kDigitHeight + metrics.ascent();
    for (const std::string& line : label_lines()) {
        painter.drawText(0, y, QString::fromStdString(line));
        y += metrics.height();
    }
    painter.restore();
}

}  // namespace tessarin
