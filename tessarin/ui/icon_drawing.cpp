#include "tessarin/ui/icon_drawing.h"

#include "tessarin/document/calculation_cmd.h"
#include "tessarin/document/ccode_cmd.h"
#include "tessarin/document/conpt_cmd.h"
#include "tessarin/document/decision_cmd.h"
#include "tessarin/document/delay_cmd.h"
#include "tessarin/document/flowline.h"
#include "tessarin/document/interrupt_cmd.h"
#include "tessarin/document/io_cmd.h"
#include "tessarin/document/loop_cmd.h"
#include "tessarin/document/macro_call_cmd.h"
#include "tessarin/document/startstop_cmd.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace {

enum class HAlign { Left, Centre, Right };
enum class VAlign { Top, Bottom };

QPointF At(double x, double y) { return {x, y}; }

// The black pen of the symbols and lines: 3 logical units wide, but never
// thinner than one device pixel, so that small zooms still show every line.
QPen symbol_pen(const QPainter& painter, const QColor& colour = Qt::black) {
    const double pixels = KVCommand::LINE_WIDTH * device_pixels_per_unit(painter);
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

// Text whose anchor is given in logical units; the glyphs stand upright
// although the logical y axis grows upward.
void Text(QPainter& painter, const std::string& text, QPointF anchor, HAlign h, VAlign v) {
    if (text.empty()) {
        return;
    }
    const QString s = QString::fromStdString(text);
    const QFont font = flowchart_font();
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(s);
    const double left = h == HAlign::Left ? 0.0 : h == HAlign::Centre ? -width / 2 : -width;
    const double baseline = v == VAlign::Top ? metrics.ascent() : -metrics.descent();
    painter.save();
    painter.translate(anchor);
    painter.scale(1, -1);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(left, baseline), s);
    painter.restore();
}

// The word inside a 250-wide symbol: centred on its middle, top at y - 28.
void symbol_word(QPainter& painter, const std::string& word, double x, double y, double centre = 125) {
    Text(painter, word, At(x + centre, y + std::floor((KVCommand::TEXT_HEIGHT - KVCommand::BODY_HEIGHT) / 2.0)),
         HAlign::Centre, VAlign::Top);
}

void body_rectangle(QPainter& painter, double x, double y) {
    Lines(painter, {At(x, y - 100), At(x, y), At(x + 250, y), At(x + 250, y - 100), At(x, y - 100)});
}

// Half of a circle as a polyline, from angle a0 to a1 (degrees, counter-
// clockwise in the logical y-up sense), with the end point moved by dx.
void half_circle(QPainter& painter, QPointF centre, double radius, double a0, double a1, double end_dx) {
    constexpr int steps = 32;
    QPolygonF points;
    for (int i = 0; i <= steps; ++i) {
        const double a = (a0 + (a1 - a0) * i / steps) * std::numbers::pi / 180.0;
        points << centre + QPointF(radius * std::cos(a), radius * std::sin(a));
    }
    points.last() += QPointF(end_dx, 0);
    painter.setPen(symbol_pen(painter));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(points);
}

void draw_terminal(QPainter& painter, const KVStartStopCmd& terminal, double x, double y) {
    if (terminal.IsNested()) {
        Lines(painter, {At(x + 125, y), At(x + 125, y - 100)});
        return;
    }
    const double pixel = 1.0 / device_pixels_per_unit(painter);
    half_circle(painter, At(x + 50, y - 50), 50, 90, 270, pixel);
    half_circle(painter, At(x + 200, y - 50), 50, -90, 90, -2 * pixel);
    Lines(painter, {At(x + 50, y), At(x + 200, y)});
    Lines(painter, {At(x + 50, y - 100), At(x + 200, y - 100)});
}

std::string letter_name(const KVConPtCmd& point) { return std::string(1, static_cast<char>('A' + point.get_letter())); }

void draw_connection_point(QPainter& painter, const KVConPtCmd& point, double x, double y) {
    const double left = point.IsDefinition() ? x : x + 150;
    painter.setPen(symbol_pen(painter));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(At(left, y - 100), At(left + 100, y)));
    const std::string name = point.IsDefinition() ? letter_name(point) + ":" : letter_name(point);
    symbol_word(painter, name, left, y, 50);
}

// Where a decision's four texts stand, clear of its lines, of its selection
// box and of each other (anchors as for Text):
// - the word of the lower branch below the selection box, left of the
//   lower branch's line (right-aligned, top);
// - the word of the right branch right of the selection box, above the
//   line to the right branch (left, bottom);
// - the label on the same row after that word, at the label offset when it
//   is clear of the word (left, bottom): below the row of texts of the icon
//   above;
// - the condition below the line to the right branch (left, top), starting
//   under the label, or beyond the right branch's line when it would cross it.
struct DecisionTexts {
    std::string lower_word;
    std::string right_word;
    QPointF lower_at;
    QPointF right_at;
    QPointF label_at;
    QPointF condition_at;
};

constexpr double DECISION_TEXT_GAP = 12;

DecisionTexts decision_texts(const KVDecisionCmd& decision, double x, double y) {
    const QFontMetricsF metrics(flowchart_font());
    const double gap = DECISION_TEXT_GAP;
    const double margin = KVCommand::HIGHLIGHT_MARGIN;
    DecisionTexts texts;
    texts.lower_word = decision.is_swapped() ? "Yes" : "No";
    texts.right_word = decision.is_swapped() ? "No" : "Yes";
    texts.lower_at = At(x + 100 - gap, y - 100 - margin - gap / 2);
    const double word_left = 200 + margin + gap;
    texts.right_at = At(x + word_left, y - 50 + gap);
    const double word_right = word_left + metrics.horizontalAdvance(QString::fromStdString(texts.right_word));
    const double label_x = std::max<double>(decision.GetLabelOffset().x, word_right + 2 * gap);
    texts.label_at = At(x + label_x, y - 50 + gap);
    const double line_x = decision.Branch(KVDecisionCmd::LOWER).GetExtent().width() + 200;
    const double condition_width =
        metrics.horizontalAdvance(QString::fromStdString(KVCommand::cut_text(decision.GetDisplayText())));
    double condition_x = label_x;
    if (condition_x < line_x + gap && condition_x + condition_width + gap > line_x) condition_x = line_x + 2 * gap;
    texts.condition_at = At(x + condition_x, y - 50 - gap);
    return texts;
}

void draw_decision(QPainter& painter, const KVDecisionCmd& decision, double x, double y) {
    Lines(painter, {At(x, y - 50), At(x + 100, y), At(x + 200, y - 50), At(x + 100, y - 100), At(x, y - 50)});
    symbol_word(painter, "?", x, y, 100);
    const DecisionTexts texts = decision_texts(decision, x, y);
    Text(painter, texts.lower_word, texts.lower_at, HAlign::Right, VAlign::Top);
    Text(painter, texts.right_word, texts.right_at, HAlign::Left, VAlign::Bottom);
    draw_placed_icons(painter, decision.Branch(KVDecisionCmd::LOWER));
    draw_placed_icons(painter, decision.Branch(KVDecisionCmd::RIGHT));
}

double loop_end_offset(const KVLoopCmd& loop) { return -(loop.Branch(0).GetExtent().height() + 100.0); }

void draw_loop(QPainter& painter, const KVLoopCmd& loop, double x, double y) {
    const double d = loop_end_offset(loop);
    Lines(painter, {At(x, y - 50), At(x + 25, y), At(x + 225, y), At(x + 250, y - 50), At(x + 250, y - 100),
                    At(x, y - 100), At(x, y - 50)});
    Lines(painter, {At(x, y + d - 50), At(x, y + d), At(x + 250, y + d), At(x + 250, y + d - 50),
                    At(x + 225, y + d - 100), At(x + 25, y + d - 100), At(x, y + d - 50)});
    // The label alone stands at the shape where the condition is not tested.
    const double second_y = loop.tests_at_start() ? y + d - 50 : y - 50;
    Text(painter, KVCommand::cut_text(loop.GetLabel()), At(x + 300, second_y), HAlign::Left, VAlign::Bottom);
    draw_placed_icons(painter, loop.Branch(0));
}

void DrawSymbol(QPainter& painter, const KVCommand& icon, double x, double y) {
    if (const auto* terminal = dynamic_cast<const KVStartStopCmd*>(&icon)) {
        draw_terminal(painter, *terminal, x, y);
    } else if (const auto* decision = dynamic_cast<const KVDecisionCmd*>(&icon)) {
        draw_decision(painter, *decision, x, y);
    } else if (const auto* loop = dynamic_cast<const KVLoopCmd*>(&icon)) {
        draw_loop(painter, *loop, x, y);
    } else if (const auto* point = dynamic_cast<const KVConPtCmd*>(&icon)) {
        draw_connection_point(painter, *point, x, y);
    } else if (dynamic_cast<const KVPortCmd*>(&icon) != nullptr) {
        Lines(painter, {At(x, y - 100), At(x + 50, y), At(x + 250, y), At(x + 200, y - 100), At(x, y - 100)});
        symbol_word(painter, dynamic_cast<const KVInputCmd*>(&icon) != nullptr ? "INPUT" : "OUTPUT", x, y);
    } else if (dynamic_cast<const KVInterruptCmd*>(&icon) != nullptr) {
        Lines(painter, {At(x + 25, y), At(x + 225, y), At(x + 250, y - 50), At(x + 225, y - 100), At(x + 25, y - 100),
                        At(x, y - 50), At(x + 25, y)});
        symbol_word(painter, "INT", x, y);
    } else {
        body_rectangle(painter, x, y);
        if (dynamic_cast<const KVMacroCallCmd*>(&icon) != nullptr) {
            Lines(painter, {At(x + 25, y), At(x + 25, y - 100)});
            Lines(painter, {At(x + 225, y), At(x + 225, y - 100)});
        } else if (dynamic_cast<const KVCalculationCmd*>(&icon) != nullptr) {
            symbol_word(painter, "=", x, y);
        } else if (dynamic_cast<const KVCCodeCmd*>(&icon) != nullptr) {
            symbol_word(painter, "C CODE", x, y);
        } else if (dynamic_cast<const KVDelayCmd*>(&icon) != nullptr) {
            symbol_word(painter, "DELAY", x, y);
        }
    }
}

void draw_decision_links(QPainter& painter, const KVDecisionCmd& decision, double x, double y) {
    const KVRect lower = decision.Branch(KVDecisionCmd::LOWER).GetExtent();
    const KVRect right = decision.Branch(KVDecisionCmd::RIGHT).GetExtent();
    const double h = std::max(lower.height(), right.height());
    const double xr = x + lower.width() + 200;
    Lines(painter, {At(x + 200, y - 50), At(xr, y - 50), At(xr, y - 100)});
    Lines(painter, {At(xr, y - right.height() - 100), At(xr, y - h - 100), At(x + 100, y - h - 100)});
    Lines(painter, {At(x + 112, y - h - 88), At(x + 100, y - h - 100), At(x + 112, y - h - 112)});
    Lines(painter, {At(x + 100, y - lower.height() - 100), At(x + 100, y - h - 150)});
}

void DrawOutLine(QPainter& painter, const KVCommand& icon, double x, double y) {
    if (const auto* terminal = dynamic_cast<const KVStartStopCmd*>(&icon)) {
        if (!terminal->IsBegin() && !terminal->IsNested()) {
            return;  // a macro's flowchart ends at its END shape
        }
    } else if (const auto* decision = dynamic_cast<const KVDecisionCmd*>(&icon)) {
        draw_decision_links(painter, *decision, x, y);
        return;
    } else if (const auto* loop = dynamic_cast<const KVLoopCmd*>(&icon)) {
        const double body = loop->Branch(0).GetExtent().height();
        Lines(painter, {At(x + 125, y - (body + 200)), At(x + 125, y - (body + 250))});
        return;
    } else if (const auto* point = dynamic_cast<const KVConPtCmd*>(&icon)) {
        // A definition lets the flow pass beside its circle; a jump ends it.
        const bool definition = point->IsDefinition();
        Lines(painter, {At(x + 125, y), At(x + 125, y - (definition ? 150 : 50))});
        Lines(painter, {At(x + (definition ? 100 : 150), y - 50), At(x + 125, y - 50)});
        return;
    }
    const double in_x = x + icon.GetInPoint().x;
    Lines(painter, {At(in_x, y - 100), At(in_x, y - 150)});
}

void DrawLabel(QPainter& painter, const KVCommand& icon, double x, double y) {
    if (const auto* terminal = dynamic_cast<const KVStartStopCmd*>(&icon)) {
        symbol_word(painter, terminal->get_symbol_text(), x, y);
        return;
    }
    if (const auto* decision = dynamic_cast<const KVDecisionCmd*>(&icon)) {
        const DecisionTexts texts = decision_texts(*decision, x, y);
        Text(painter, KVCommand::cut_text(icon.GetLabel()), texts.label_at, HAlign::Left, VAlign::Bottom);
        Text(painter, KVCommand::cut_text(icon.GetDisplayText()), texts.condition_at, HAlign::Left, VAlign::Top);
        return;
    }
    const KVPoint offset = icon.GetLabelOffset();
    const QPointF anchor = At(x + offset.x, y + offset.y);
    Text(painter, KVCommand::cut_text(icon.GetLabel()), anchor, HAlign::Left, VAlign::Bottom);
    Text(painter, KVCommand::cut_text(icon.GetDisplayText()), anchor, HAlign::Left, VAlign::Top);
}

void DrawInsertMark(QPainter& painter, const KVCommand& icon, double x, double y) {
    const KVPoint p = icon.GetInsertMarkPoint();
    const double scale = device_pixels_per_unit(painter);
    const double w = 11 / scale;
    const double h = 7 / scale;
    const double half = std::floor(h / 2);
    const QPointF tip = At(x + p.x + w, y + p.y - half);
    Lines(painter, {At(x + p.x, y + p.y - half), tip});
    Lines(painter, {At(x + p.x + w - half, y + p.y), tip, At(x + p.x + w - half, y + p.y - h)});
}

// The body rectangles the highlight marks: the decision's diamond box, the
// loop's two shapes, or the body.
std::vector<QRectF> highlight_rects(const KVCommand& icon, double x, double y) {
    const double m = KVCommand::HIGHLIGHT_MARGIN;
    auto grown = [m](double left, double top, double right, double bottom) {
        return QRectF(At(left - m, bottom - m), At(right + m, top + m));
    };
    if (dynamic_cast<const KVDecisionCmd*>(&icon) != nullptr) {
        return {grown(x, y, x + 200, y - 100)};
    }
    if (const auto* loop = dynamic_cast<const KVLoopCmd*>(&icon)) {
        const double d = loop_end_offset(*loop);
        return {grown(x, y, x + 250, y - 100), grown(x, y + d, x + 250, y + d - 100)};
    }
    return {grown(x, y, x + 250, y - 100)};
}

void invert_rect(QPainter& painter, const QRectF& rect) {
    painter.save();
    if (painter.paintEngine() != nullptr && painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(rect, Qt::white);
    } else {
        // Devices without pixel operations (a printed page) get a grey veil.
        painter.fillRect(rect, QColor(0, 0, 0, 64));
    }
    painter.restore();
}

void DrawHighlight(QPainter& painter, const KVCommand& icon, double x, double y) {
    const std::vector<QRectF> rects = highlight_rects(icon, x, y);
    if (icon.IsSelected()) {
        for (const QRectF& rect : rects) {
            invert_rect(painter, rect);
        }
    } else if (icon.is_current()) {
        painter.setPen(symbol_pen(painter, QColor(255, 0, 0)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rects.front(), 5, 5);
    }
    if (icon.HasBreakpoint()) {
        const double r = KVCommand::BREAKPOINT_RADIUS;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 0, 0));
        painter.drawEllipse(At(x, y), r, r);
        if (const auto* loop = dynamic_cast<const KVLoopCmd*>(&icon)) {
            painter.drawEllipse(At(x, y + loop_end_offset(*loop)), r, r);
        }
    }
}

}  // namespace

namespace {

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

}  // namespace

DecisionTextBoxes decision_text_boxes(const KVDecisionCmd& decision) {
    const KVPoint at = decision.get_position();
    const DecisionTexts texts = decision_texts(decision, at.x, at.y);
    return {text_box(texts.lower_word, texts.lower_at, HAlign::Right, VAlign::Top),
            text_box(texts.right_word, texts.right_at, HAlign::Left, VAlign::Bottom),
            text_box(KVCommand::cut_text(decision.GetLabel()), texts.label_at, HAlign::Left, VAlign::Bottom),
            text_box(KVCommand::cut_text(decision.GetDisplayText()), texts.condition_at, HAlign::Left, VAlign::Top)};
}

QFont flowchart_font() {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(KVCommand::TEXT_HEIGHT);
    font.setWeight(QFont::Normal);
    return font;
}

double device_pixels_per_unit(const QPainter& painter) {
    const QTransform t = painter.combinedTransform();
    const double scale = std::hypot(t.m11(), t.m12());
    return scale > 0 ? scale : 1.0;
}

void DrawIcon(QPainter& painter, const KVCommand& icon) {
    const KVPoint at = icon.get_position();
    const double x = at.x;
    const double y = at.y;
    DrawSymbol(painter, icon, x, y);
    DrawOutLine(painter, icon, x, y);
    if (!(icon.IsSelected() && icon.IsMarked())) {
        DrawLabel(painter, icon, x, y);
    }
    if (icon.has_insert_mark()) {
        DrawInsertMark(painter, icon, x, y);
    }
    DrawHighlight(painter, icon, x, y);
}

void draw_placed_icons(QPainter& painter, const KVFlowline& flowline) {
    // With a clip, icons whose cells lie wholly above or below it are left
    // out; the margin keeps the lines and texts that reach past a cell.
    constexpr double MARGIN = 200;
    const bool clipped = painter.hasClipping();
    const QRectF clip = clipped ? painter.clipBoundingRect() : QRectF();
    for (const auto& icon : flowline.icons()) {
        if (clipped) {
            const double top = icon->get_position().y + MARGIN;
            const double bottom = icon->get_position().y - icon->GetCellRect().height() - MARGIN;
            if (bottom > clip.bottom() || top < clip.top()) continue;
        }
        DrawIcon(painter, *icon);
    }
}

void draw_flowline(QPainter& painter, KVFlowline& flowline, KVPoint origin) {
    flowline.place(origin.x, origin.y);
    draw_placed_icons(painter, flowline);
}

void draw_description(QPainter& painter, const std::string& text, KVPoint bottom_left) {
    Text(painter, text, At(bottom_left.x, bottom_left.y), HAlign::Left, VAlign::Bottom);
}
