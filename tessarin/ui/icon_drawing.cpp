/*
 * Draws flowchart icons at their placed positions, with the look found by class name supplying the
 * parts that differ by kind. DrawIcon() layers symbol, outgoing line, label, insertion mark and
 * highlight in that order. draw_flowline() places the icons and then hands over to
 * draw_placed_icons(), which only reads positions and so must follow a placement.
 */
#include "tessarin/ui/icon_drawing.h"

#include "tessarin/document/flowline.h"
#include "tessarin/ui/icon_look.h"
#include "tessarin/ui/icon_painting.h"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace {

void DrawInsertMark(QPainter& painter, const KVCommand& icon, double x, double y) {
    const KVPoint p = icon.GetInsertMarkPoint();
    const double scale = device_pixels_per_unit(painter);
    // Dividing by the scale keeps the arrow 11 by 7 device pixels at any zoom: at 0.5 pixels per
    // unit it is 22 by 14 units.
    const double w = 11 / scale;
    const double h = 7 / scale;
    const double half = std::floor(h / 2);
    const QPointF tip = At(x + p.x + w, y + p.y - half);
    Lines(painter, {At(x + p.x, y + p.y - half), tip});
    Lines(painter, {At(x + p.x + w - half, y + p.y), tip, At(x + p.x + w - half, y + p.y - h)});
}

void invert_rect(QPainter& painter, const QRectF& rect) {
    painter.save();
    if (painter.paintEngine() != nullptr && painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
        // White as the source flips every colour bit. Doing it twice restores the pixel, so boxes
        // of one icon that overlapped would cancel out there.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(rect, Qt::white);
    } else {
        // Devices without pixel operations (a printed page) get a grey veil.
        painter.fillRect(rect, QColor(0, 0, 0, 64));
    }
    painter.restore();
}

// The selection inverts every marked box grown by the margin, else the
// current icon's first box gets a red frame; a breakpoint is a red disc on
// each box's top-left corner.
void DrawHighlight(QPainter& painter, const KVCommand& icon, const std::vector<KVRect>& boxes) {
    const double m = KVCommand::HIGHLIGHT_MARGIN;
    const auto grown = [m](const KVRect& box) {
        return QRectF(At(box.left - m, box.bottom - m), At(box.right + m, box.top + m));
    };
    if (icon.IsSelected()) {
        for (const KVRect& box : boxes) invert_rect(painter, grown(box));
    } else if (icon.is_current()) {
        painter.setPen(symbol_pen(painter, QColor(255, 0, 0)));
        painter.setBrush(Qt::NoBrush);
        // front() needs at least one box, so a look's marked function must not return an empty
        // list.
        painter.drawRoundedRect(grown(boxes.front()), 5, 5);
    }
    // Drawn after the inversion, so that the disc stays red on a selected icon.
    if (icon.HasBreakpoint()) {
        const double r = KVCommand::BREAKPOINT_RADIUS;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 0, 0));
        for (const KVRect& box : boxes) painter.drawEllipse(At(box.left, box.top), r, r);
    }
}

}  // namespace

void DrawIcon(QPainter& painter, const KVCommand& icon) {
    const IconLook& look = icon_look(icon.get_class_name());
    const KVPoint at = icon.get_position();
    const double x = at.x;
    const double y = at.y;
    // symbol is called without a test, so a look must set it; the other parts may be null and fall
    // back to the common drawing or the icon's rectangle.
    look.symbol(painter, icon, x, y);
    (look.out_line != nullptr ? look.out_line : line_to_next)(painter, icon, x, y);
    if (!(icon.IsSelected() && icon.IsMarked())) {
        (look.label != nullptr ? look.label : label_and_text)(painter, icon, x, y);
    }
    if (icon.has_insert_mark()) {
        DrawInsertMark(painter, icon, x, y);
    }
    DrawHighlight(painter, icon,
                  look.marked != nullptr ? look.marked(icon, at.x, at.y) : std::vector{icon.GetIconRect()});
}

void draw_placed_icons(QPainter& painter, const KVFlowline& flowline) {
    // With a clip, icons whose cells lie wholly above or below it are left
    // out; the margin keeps the lines and texts that reach past a cell.
    constexpr double MARGIN = 200;
    const bool clipped = painter.hasClipping();
    const QRectF clip = clipped ? painter.clipBoundingRect() : QRectF();
    for (const auto& icon : flowline.icons()) {
        if (clipped) {
            // The flowchart's y shrinks downward, while QRectF's bottom() is the larger y. An icon
            // at y = -300 with a cell 150 high spans -100 to -650 with the margin; a clip from
            // -2000 to -700 has bottom() = -700, and -650 > -700 skips the icon as wholly above.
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
