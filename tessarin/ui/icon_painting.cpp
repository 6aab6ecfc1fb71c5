/*
 * Draws the lines, curves and texts from which the icon kinds build their symbols, in logical
 * units with y growing upward. Lines and half_circle take their pen from symbol_pen, which looks
 * at the painter's current scale, so the painter's transform must be set before they are called.
 * Text turns the y axis over for the glyphs and restores the painter afterwards, while the line
 * functions leave their pen and brush set. The remaining functions place these pieces relative to
 * an icon's position (x, y), the top left of its body.
 */
#include "tessarin/ui/icon_painting.h"

#include "tessarin/ui/icon_drawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <numbers>

QFont flowchart_font() {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    // The pixel size counts logical units here: the painter's transform scales the glyphs with the
    // drawing, and metrics of this font give logical widths.
    font.setPixelSize(KVCommand::TEXT_HEIGHT);
    font.setWeight(QFont::Normal);
    return font;
}

double device_pixels_per_unit(const QPainter& painter) {
    const QTransform t = painter.combinedTransform();
    // The length of the transformed x unit vector, which a rotation or a flipped y axis leaves
    // unchanged. A degenerate transform gives 1 instead of 0.
    const double scale = std::hypot(t.m11(), t.m12());
    return scale > 0 ? scale : 1.0;
}

QPen symbol_pen(const QPainter& painter, const QColor& colour) {
    const double pixels = KVCommand::LINE_WIDTH * device_pixels_per_unit(painter);
    // With a width of 3 units, 0.2 pixels per unit would give 0.6 pixels, so a cosmetic one-pixel
    // pen is used; at 0.4 the line is 1.2 pixels wide and scales normally.
    if (pixels < 1.0) {
        QPen pen(colour, 1);
        pen.setCosmetic(true);
        return pen;
    }
    return QPen(colour, KVCommand::LINE_WIDTH);
}

void Lines(QPainter& painter, std::initializer_list<QPointF> points) {
    painter.setPen(symbol_pen(painter));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(points.begin(), static_cast<int>(points.size()));
}

void Text(QPainter& painter, const std::string& text, QPointF anchor, HAlign h, VAlign v) {
    if (text.empty()) {
        return;
    }
    const QString s = QString::fromStdString(text);
    const QFont font = flowchart_font();
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(s);
    const double left = h == HAlign::Left ? 0.0 : h == HAlign::Centre ? -width / 2 : -width;
    // The offset applies after the flip below, where y grows downward: Top puts the baseline one
    // ascent under the anchor, Bottom one descent above it.
    const double baseline = v == VAlign::Top ? metrics.ascent() : -metrics.descent();
    painter.save();
    painter.translate(anchor);
    painter.scale(1, -1);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(left, baseline), s);
    painter.restore();
}

QRectF text_box(const std::string& text, QPointF anchor, HAlign h, VAlign v) {
    const QFontMetricsF metrics(flowchart_font());
    const double width = metrics.horizontalAdvance(QString::fromStdString(text));
    const double height = metrics.ascent() + metrics.descent();
    const double left = h == HAlign::Left     ? anchor.x()
                        : h == HAlign::Centre ? anchor.x() - width / 2
                                              : anchor.x() - width;
    const double bottom = v == VAlign::Top ? anchor.y() - height : anchor.y();
    return {left, bottom, width, height};
}

void symbol_word(QPainter& painter, const std::string& word, double x, double y, double centre) {
    // The floor matters for the odd difference: (45 - 100) / 2 is -27.5 and becomes -28.
    Text(painter, word, At(x + centre, y + std::floor((KVCommand::TEXT_HEIGHT - KVCommand::BODY_HEIGHT) / 2.0)),
         HAlign::Centre, VAlign::Top);
}

void body_rectangle(QPainter& painter, double x, double y) {
    Lines(painter, {At(x, y - 100), At(x, y), At(x + 250, y), At(x + 250, y - 100), At(x, y - 100)});
}

void half_circle(QPainter& painter, QPointF centre, double radius, double a0, double a1, double end_dx) {
    constexpr int steps = 32;
    QPolygonF points;
    // 32 steps give 33 points, both ends included; the last is then shifted sideways so that the
    // curve can meet a neighbouring line.
    for (int i = 0; i <= steps; ++i) {
        const double a = (a0 + (a1 - a0) * i / steps) * std::numbers::pi / 180.0;
        points << centre + QPointF(radius * std::cos(a), radius * std::sin(a));
    }
    points.last() += QPointF(end_dx, 0);
    painter.setPen(symbol_pen(painter));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(points);
}

void line_to_next(QPainter& painter, const KVCommand& icon, double x, double y) {
    // The in point is relative to the icon, so x is added to it.
    const double in_x = x + icon.GetInPoint().x;
    Lines(painter, {At(in_x, y - 100), At(in_x, y - 150)});
}

void label_and_text(QPainter& painter, const KVCommand& icon, double x, double y) {
    const KVPoint offset = icon.GetLabelOffset();
    const QPointF anchor = At(x + offset.x, y + offset.y);
    Text(painter, KVCommand::cut_text(icon.GetLabel()), anchor, HAlign::Left, VAlign::Bottom);
    Text(painter, KVCommand::cut_text(icon.GetDisplayText()), anchor, HAlign::Left, VAlign::Top);
}
