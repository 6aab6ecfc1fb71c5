/*
 * Paints the display as a grey panel of two rows of 16 cells above a strip that tells whether it
 * is connected. Draw takes its size from GetExtent, whose height depends on the measured font. It
 * reads m_memory and never changes it, so the simulation has to ask for a redraw when a cell
 * changes.
 */
#include "components/common/drawing.h"
#include "components/common/strings.h"
#include "components/lcd/lcd_display.h"

#include <QPainter>

namespace tessarin {

namespace {

// A margin of 2 pixels and 16 columns of 17 make 274.
constexpr int kWidth = 274;
// A margin of 2 pixels and two rows of 22 make 46.
constexpr int kStripTop = 46;

// The characters' font: a bold fixed-pitch face that fits a 15 x 20 cell.
QFont character_font() {
    QFont font(QStringLiteral("Monospace"));
    // Asks for another typewriter face where Monospace is not installed.
    font.setStyleHint(QFont::TypeWriter);
    font.setBold(true);
    font.setPixelSize(17);
    return font;
}

}  // namespace

void LcdDisplay::GetExtent(std::int32_t* width, std::int32_t* height) const {
    if (width) *width = kWidth;
    if (height) *height = text_extent(character_font(), QStringLiteral("W")).height() + kStripTop;
}

void LcdDisplay::Draw(QPainter& painter) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    GetExtent(&width, &height);
    // Paired with restore() below, so the caller gets its own pen and font back.
    painter.save();
    painter.fillRect(QRect(0, 0, width, height), QColor(0xC0, 0xC0, 0xC0));
    painter.setFont(character_font());
    painter.setPen(Qt::black);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < kShownColumns; ++column) {
            const QRect cell(2 + 17 * column, 2 + 22 * row, 15, 20);
            painter.fillRect(cell, QColor(0xC0, 0xC0, 0xC0));
            // A row takes 40 cells in memory though 16 are drawn: column 15 of row 1 is cell 55.
            const std::uint8_t character = m_memory[static_cast<std::size_t>(row * kRowLength + column)];
            if (character != 0)
                painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop, QString(QChar(static_cast<char16_t>(character))));
        }
    }
    painter.fillRect(QRect(0, kStripTop, kWidth, height - kStripTop), colour_of(background_colour()));
    std::int32_t connected = 0;
    get_ConnectedOK(&connected);
    // The status line is in the user's language, as the component's names are.
    const bool french = ui_language() == UiLanguage::French;
    const QString status =
        connected
            ? (french ? QStringLiteral("Composant connecté au PORT") : QStringLiteral("Component connected to PORT")) +
                  QChar(port_letter())
            : (french ? QStringLiteral("Composant non connecté") : QStringLiteral("Component not connected"));
    painter.setFont(label_font());
    painter.drawText(QRect(2, kStripTop, kWidth - 2, height - kStripTop), Qt::AlignLeft | Qt::AlignTop, status);
    painter.restore();
}

}  // namespace tessarin
