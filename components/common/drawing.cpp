/*
 * Supplies the label font and measures text, falling back to plain arithmetic while Qt cannot yet
 * measure fonts.
 */
#include "components/common/drawing.h"

#include <QFontMetrics>
#include <QGuiApplication>

namespace tessarin {

QFont label_font() {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

QSize text_extent(const QFont& font, const QString& text) {
    // QFontMetrics needs a QGuiApplication, so this test comes first; four characters then give 24
    // by 13.
    if (!QGuiApplication::instance()) return QSize(6 * static_cast<int>(text.size()), 13);
    const QFontMetrics metrics(font);
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

}  // namespace tessarin
