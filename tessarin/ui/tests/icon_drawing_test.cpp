// The icons' drawing on an image: each kind's outline where the model's
// geometry puts it, its texts, the marks (selection, current icon,
// breakpoint, insert mark), and a whole nested flowchart.
#include "tessarin/ui/icon_drawing.h"

#include "tessarin/document/terminal_cmd.h"
#include "tessarin/document/tests/icon_fixture.h"
#include "tessarin/ui/tests/ui_test_support.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace icon_fixture;

// 100% zoom: 0.4 pixels per unit, the icon's origin 20 pixels in from the
// top-left corner.
constexpr double kScale = 0.4;
// A logical point (x, y) lands on pixel (20 + 0.4x, 20 - 0.4y). The y factor is negative because
// the model's y grows upward and the image's downward: (125, -50) becomes (70, 40).
const QTransform kMapping(kScale, 0, 0, -kScale, 20, 20);

// Runs one paint function on a fresh white image under kMapping. The 300 by 260 pixels cover x
// from -50 to 700 and y from 50 down to -600; a test point must lie within that range to have a
// pixel.
QImage draw(const std::function<void(QPainter&)>& paint) {
    QImage image(300, 260, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setTransform(kMapping);
    paint(painter);
    painter.end();
    return image;
}

// Moves the caller's icon to the origin first, so that the points in the tables are both logical
// coordinates and offsets from the icon's own corner.
QImage draw_icon(KVCommand& icon) {
    icon.place_at(0, 0);
    return draw([&](QPainter& painter) { DrawIcon(painter, icon); });
}

// Rounds to the nearest pixel: (3, -3) maps to (21.2, 21.2) and gives (21, 21).
QPoint pixel(KVPoint logical) { return kMapping.map(QPointF(logical.x, logical.y)).toPoint(); }

// Whether a pixel within one of the point has the colour (dark: any colour
// clearly darker than white).
bool near(const QImage& image, KVPoint logical, const std::function<bool(QColor)>& test) {
    const QPoint at = pixel(logical);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            // The bounds test comes first because pixelColor is valid only for a position inside
            // the image.
            if (image.rect().contains(p) && test(image.pixelColor(p))) {
                return true;
            }
        }
    }
    return false;
}

// Pure red has an HSL lightness of about half, right at the limit, so the check of the red channel
// keeps the red marks from passing as dark lines.
bool dark(QColor c) { return c.lightness() < 128 && c.red() < 128; }
bool red(QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }
bool white(QColor c) { return c == QColor(Qt::white); }

// Both ends are inclusive, as QRect's right and bottom name the last column and row. An inverted
// rectangle yields no pixels and so false, which is why callers normalise theirs; parts outside
// the image are skipped.
bool ink_in(const QImage& image, QRect rect) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.rect().contains(x, y) && !white(image.pixelColor(x, y))) {
                return true;
            }
        }
    }
    return false;
}

// An outline point may be met one pixel off, while a blank point is checked on exactly one pixel.
struct KindCase {
    const char* name;
    std::function<std::unique_ptr<KVCommand>()> make;
    std::vector<KVPoint> outline;  // points on the symbol's lines
    std::vector<KVPoint> blank;    // points the symbol leaves empty
};

std::unique_ptr<KVCommand> terminal(bool begin, bool nested) {
    return std::make_unique<KVStartStopCmd>("Main", begin, nested);
}

// The points at (125, -130) lie below a body that ends at -100, so they check the line leading on
// to the next icon. The end terminal lists that point as blank.
TEST(IconDrawing, EachKindsOutlineLiesOnTheModelsGeometry) {
    ui_test::ensure_application();
    const std::vector<KindCase> cases = {
        {"calculation",
         [] { return calculation({"x = 1"}); },
         {{0, -50}, {250, -50}, {125, 0}, {125, -100}, {125, -130}},
         {{20, -20}}},
        {"macro call", [] { return macro_call("Blink"); }, {{25, -50}, {225, -50}, {125, 0}}, {{12, -20}}},
        {"input",
         [] { return input(1, WHOLE, "x"); },
         {{150, 0}, {100, -100}, {25, -50}, {125, -130}},
         {{5, -5}, {245, -95}}},
        {"output", [] { return output(1, WHOLE, "x"); }, {{150, 0}, {100, -100}, {225, -50}}, {{5, -5}}},
        {"interrupt",
         [] { return interrupt(true, 1); },
         {{0, -50}, {250, -50}, {125, 0}, {125, -100}},
         {{3, -5}, {247, -95}}},
        {"decision",
         [] { return decision("x"); },
         // diamond corners, the link to the right branch, the lower link to the cell's bottom
         {{0, -50}, {100, 0}, {200, -50}, {100, -100}, {400, -50}, {450, -75}, {300, -400}, {100, -430}},
         {{10, -10}, {190, -90}}},
        {"loop",
         [] { return loop("x"); },
         {{0, -75}, {125, 0}, {250, -75}, {0, -425}, {125, -300}, {125, -530}},
         {{5, -5}, {5, -395}}},
        {"definition",
         [] { return std::make_unique<KVConPtCmd>(true, 2); },
         {{0, -50}, {50, 0}, {125, -140}},
         {{200, -50}}},
        {"jump",
         [] { return std::make_unique<KVConPtCmd>(false, 2); },
         {{250, -50}, {200, 0}, {125, -30}},
         {{125, -90}, {50, -50}}},
        {"begin",
         [] { return terminal(true, false); },
         {{125, 0}, {125, -100}, {0, -50}, {250, -50}, {125, -130}},
         {{5, -5}}},
        {"end", [] { return terminal(false, false); }, {{125, 0}, {0, -50}}, {{125, -130}}},
        {"nested terminal",
         [] { return terminal(true, true); },
         {{125, -20}, {125, -80}, {125, -130}},
         {{0, -50}, {250, -50}}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<KVCommand> icon = c.make();
        const QImage image = draw_icon(*icon);
        ui_test::keep_picture(image, std::string("icon_") + c.name);
        for (const KVPoint& p : c.outline) {
            EXPECT_TRUE(near(image, p, dark)) << "no line at (" << p.x << ", " << p.y << ")";
        }
        // No tolerance here: the interrupt's (3, -5) falls on pixel (21, 22), right beside column
        // 20 where the body's x = 0 lies, and a search of the neighbours could hit the outline.
        for (const KVPoint& p : c.blank) {
            EXPECT_TRUE(white(image.pixelColor(pixel(p)))) << "ink at (" << p.x << ", " << p.y << ")";
        }
    }
}

TEST(IconDrawing, LabelAboveAndDetailBelowTheAnchorRightOfTheSymbol) {
    ui_test::ensure_application();
    auto icon = calculation({"x = y + 1"});
    const QImage with_texts = draw_icon(*icon);
    // The label stands above the anchor (300, -50), the display text below it.
    const QRect above(pixel({300, 0}), pixel({540, -50}));
    const QRect below(pixel({300, -50}), pixel({540, -100}));
    // Row 40 belongs to both rectangles, since y = -50 maps there. It is taken off the bottom of
    // one and the top of the other, so that ink on the anchor's own row proves neither text.
    EXPECT_TRUE(ink_in(with_texts, above.normalized().adjusted(0, 0, 0, -1)));
    EXPECT_TRUE(ink_in(with_texts, below.normalized().adjusted(0, 1, 0, 0)));

    // Selected and marked: no texts at all.
    icon->SetSelected(true);
    icon->SetMark(true);
    const QImage marked = draw_icon(*icon);
    EXPECT_FALSE(ink_in(marked, QRect(pixel({300, 0}), pixel({540, -100})).normalized()));
}

// The first three flags are set on the icon, the last three are what the image must show.
struct MarkCase {
    const char* name;
    bool selected;
    bool current;
    bool breakpoint;
    bool inverted;  // the body's inside turned black
    bool frame;     // the red frame around the body
    bool disc;      // the red disc on the top-left corner
};

TEST(IconDrawing, SelectionCurrentFrameAndBreakpointMarks) {
    ui_test::ensure_application();
    const MarkCase cases[] = {
        {"plain", false, false, false, false, false, false},
        {"selected", true, false, false, true, false, false},
        {"current", false, true, false, false, true, false},
        {"breakpoint", false, false, true, false, false, true},
        // selection wins over the current frame; the disc stays
        {"selected current breakpoint", true, true, true, true, false, true},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto icon = delay("5");
        icon->SetSelected(c.selected);
        icon->SetCurrent(c.current);
        icon->SetBreakpoint(c.breakpoint);
        const QImage image = draw_icon(*icon);
        // Comparing with the flag makes a mark fail also where none belongs. The frame is looked
        // for within one pixel of (124, 40); the inside and the disc are read on the single pixels
        // (32, 56) and (21, 21).
        EXPECT_EQ(dark(image.pixelColor(pixel({30, -90}))), c.inverted);
        EXPECT_EQ(near(image, {260, -50}, red), c.frame);
        EXPECT_EQ(red(image.pixelColor(pixel({3, -3}))), c.disc);
    }
}

TEST(IconDrawing, InsertMarkArrowKeepsItsPixelSizeAtEveryZoom) {
    ui_test::ensure_application();
    // An arrow drawn in logical units would halve its length from one scale to the next and miss
    // the limits below.
    for (const double scale : {0.4, 0.2, 0.1}) {
        SCOPED_TRACE(scale);
        auto icon = delay("5");
        icon->place_at(0, 0);
        icon->SetInsertMark(true);
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        const QTransform mapping(scale, 0, 0, -scale, 10, 10);
        painter.setTransform(mapping);
        DrawIcon(painter, *icon);
        painter.end();
        // The arrow starts at the insert-mark point (0, -125) and is 11
        // pixels long whatever the zoom.
        const QPoint start = mapping.map(QPointF(0, -125)).toPoint();
        // Counts the columns, out of 20 from the start point, in which at least one of seven rows
        // is dark. At scale 0.4 the start is pixel (10, 60), so columns 10 to 29 and rows 59 to 65
        // are looked at.
        int length = 0;
        for (int x = start.x(); x < start.x() + 20; ++x) {
            bool any = false;
            for (int y = start.y() - 1; y <= start.y() + 5; ++y) {
                any = any || dark(image.pixelColor(x, y));
            }
            length += any ? 1 : 0;
        }
        EXPECT_GE(length, 10);
        EXPECT_LE(length, 13);
    }
}

TEST(IconDrawing, NestedFlowchartDrawsEveryIconInsideItsRectangle) {
    ui_test::ensure_application();
    KVFlowline main;
    build_every_icon(main);
    QImage image(1200, 2000, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QTransform mapping(0.2, 0, 0, -0.2, 0, 0);
    painter.setTransform(mapping);
    draw_flowline(painter, main, KVFlowline::VIEW_ORIGIN);
    painter.end();
    ui_test::keep_picture(image, "every_icon_flowchart");
    // A std::function, since the lambda calls itself for the branches. It reads the rectangles
    // from the model, so it must run after draw_flowline has placed the icons.
    std::function<void(const KVFlowline&)> check = [&](const KVFlowline& flowline) {
        for (const auto& icon : flowline.icons()) {
            const KVRect r = icon->GetIconRect();
            // mapRect gives a rectangle of positive size although the mapping flips y; ink_in
            // would find nothing in an inverted one.
            const QRect on_image = mapping.mapRect(QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom))).toRect();
            EXPECT_TRUE(ink_in(image, on_image)) << icon->get_class_name() << " " << icon->GetLabel();
            if (const auto* owner = dynamic_cast<const KVBranchingCmd*>(icon.get())) {
                for (int i = 0; i < owner->BranchCount(); ++i) {
                    check(owner->Branch(i));
                }
            }
        }
    };
    check(main);
    // The drawing placed the icons where the flowline stacks them.
    EXPECT_EQ(main.icons().front()->get_position(),
              (KVPoint{KVFlowline::VIEW_ORIGIN.x - 125, KVFlowline::VIEW_ORIGIN.y}));
    EXPECT_EQ((*std::next(main.icons().begin()))->get_position(),
              (KVPoint{KVFlowline::VIEW_ORIGIN.x - 125, KVFlowline::VIEW_ORIGIN.y - 150}));
}

}  // namespace
