// Drawing helpers of the components: fonts in pixels (so an image in a test
// and a window look alike) and text extents that work before the host has
// made its application object.
#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

#include <cstdint>

namespace tessarin {

// The labels' font: a plain sans-serif face 11 pixels high.
QFont label_font();
// The extent of text in font; without an application object (no font
// database) an estimate of 6 by 13 pixels a character.
QSize text_extent(const QFont& font, const QString& text);
// 0xRRGGBB as a colour.
inline QColor colour_of(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace tessarin
