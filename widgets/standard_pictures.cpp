/*
 * Makes toolbar icons whose pixmaps come into being only when a size is asked for. A lookup turns
 * a standard picture into a drawing function, which is wrapped in an icon engine; a picture
 * without a drawing goes to the style instead. The engine asks its source for 16 or 32 pixels,
 * keeps the result in an ordinary QIcon for that size, and lets that icon answer Qt's requests.
 * The drawings work in units of a 16 x 16 grid and rely on the painter being scaled beforehand.
 */
#include "widgets/standard_pictures.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <memory>

namespace widgets {

namespace {

using Drawing = std::function<void(QPainter&)>;

// The normal picture greyed: what a disabled button shows.
QPixmap greyed(const QPixmap& normal) {
    // This format has 32 bits a pixel, so a scan line can be read as QRgb, and its colours are not
    // multiplied by alpha, so grey and alpha can be changed separately.
    QImage image = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Squeezes the greys into the pale half: black gives 128 and white 128 + 127 = 255.
            // Alpha falls to two fifths, so an opaque 255 becomes 102 and a transparent pixel
            // stays transparent.
            const int grey = 128 + qGray(line[x]) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 2 / 5);
        }
    }
    return QPixmap::fromImage(image);
}

// An icon of pictures at 16 and 32 pixels (and, greyed, their disabled
// looks), each made the first time it is asked for. It answers every request
// as an icon holding all of them would: the size is chosen as such an icon
// chooses (the smaller one whose area covers the request, else the larger),
// and the answer is that icon's for the one size.
class PictureOnNeed : public QIconEngine {
public:
    // The source function is held through a shared pointer, so copies of the engine share one
    // function instead of copying what it captured.
    PictureOnNeed(std::function<QPixmap(int size)> normal, bool greyed)
        : m_normal(std::make_shared<const std::function<QPixmap(int)>>(std::move(normal))), m_greyed(greyed) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon_for(size, mode).pixmap(size, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon_for(rect.size(), mode).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon_for(size, mode).actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(16, 16), QSize(32, 32)}; }
    // The copy takes along the pictures made so far, so it doesn't make those again; later ones
    // are made separately in each engine.
    QIconEngine* clone() const override { return new PictureOnNeed(*this); }
    QString key() const override { return QStringLiteral("PictureOnNeed"); }

private:
    // One size's pictures, as far as they were asked for.
    struct Made {
        // Set even when the source gave a null pixmap, so a size that failed is not asked for
        // again.
        bool tried = false;
        // Whether the disabled look has already been added to the icon, which keeps it from being
        // added twice.
        bool greyed = false;
        QPixmap normal;
        QIcon icon;
    };

    // Index 0 is the 16 pixel picture and index 1 the 32 pixel one. The source is called at most
    // once for each in this engine.
    Made& made(int index) {
        Made& size = m_made[index];
        if (!size.tried) {
            size.tried = true;
            size.normal = (*m_normal)(index == 0 ? 16 : 32);
            if (!size.normal.isNull()) size.icon.addPixmap(size.normal, QIcon::Normal);
        }
        return size;
    }

    const QIcon& icon_for(const QSize& size, QIcon::Mode mode) {
        // Areas are compared, not sides: 16 x 16 is 256 and takes the small picture, while 40 x 10
        // is 400 and takes the large one although it is lower.
        const int wanted = size.width() * size.height() <= 16 * 16 ? 0 : 1;
        // A size without a picture leaves the other one.
        Made* chosen = &made(wanted);
        if (chosen->normal.isNull()) chosen = &made(1 - wanted);
        // The greyed form is made from the chosen normal picture at the first disabled request.
        // With m_greyed off nothing is added, and the inner icon derives its own disabled look.
        if (m_greyed && mode == QIcon::Disabled && !chosen->greyed && !chosen->normal.isNull()) {
            chosen->greyed = true;
            chosen->icon.addPixmap(greyed(chosen->normal), QIcon::Disabled);
        }
        return chosen->icon;
    }

    std::shared_ptr<const std::function<QPixmap(int)>> m_normal;
    bool m_greyed;
    Made m_made[2];
};

const QColor OUTLINE(40, 40, 40);
const QColor PAPER(255, 255, 255);
const QColor TEXT_LINES(120, 120, 140);

// A new sheet: its folded corner stands out.
void new_page(QPainter& painter) {
    // Edges at half units let a pen one unit wide cover whole pixels at size 16 instead of
    // smearing over two.
    const QRectF sheet(2.5, 0.5, 11, 15);
    const double fold = 4;
    draw_page(painter, sheet, fold);
    const QPointF corner[] = {{sheet.right() - fold, sheet.top()},
                              {sheet.right() - fold, sheet.top() + fold},
                              {sheet.right(), sheet.top() + fold}};
    painter.setPen(QPen(OUTLINE, 1));
    painter.setBrush(QColor(220, 220, 225));
    painter.drawPolygon(corner, 3);
}

// A folder, its front flap open.
void open_folder(QPainter& painter) {
    painter.setPen(QPen(QColor(120, 90, 20), 1));
    painter.setBrush(QColor(230, 185, 70));
    const QPointF back[] = {{0.5, 3.5}, {5.5, 3.5}, {7, 5}, {13.5, 5}, {13.5, 13.5}, {0.5, 13.5}};
    painter.drawPolygon(back, 6);
    painter.setBrush(QColor(250, 215, 110));
    const QPointF flap[] = {{3, 7.5}, {15.5, 7.5}, {13.5, 13.5}, {0.5, 13.5}};
    painter.drawPolygon(flap, 4);
}

// A diskette: its body, the label and the shutter.
void save_disk(QPainter& painter) {
    painter.setPen(QPen(QColor(20, 40, 90), 1));
    painter.setBrush(QColor(60, 100, 180));
    const QPointF body[] = {{1.5, 1.5}, {12.5, 1.5}, {14.5, 3.5}, {14.5, 14.5}, {1.5, 14.5}};
    painter.drawPolygon(body, 5);
    painter.setBrush(PAPER);
    painter.drawRect(QRectF(4, 1.5, 8, 5));
    painter.setBrush(QColor(200, 200, 210));
    painter.drawRect(QRectF(4, 9.5, 8, 5));
    // The slot in the shutter has no outline and takes the body's blue, so it looks like an
    // opening in the white.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 100, 180));
    painter.drawRect(QRectF(9.5, 2.5, 1.5, 3));
}

void play(QPainter& painter) {
    painter.setPen(QPen(QColor(0, 100, 0), 1));
    painter.setBrush(QColor(40, 160, 60));
    const QPointF arrow[] = {{3.5, 1.5}, {14, 8}, {3.5, 14.5}};
    painter.drawPolygon(arrow, 3);
}

void pause(QPainter& painter) {
    painter.setPen(QPen(QColor(20, 40, 90), 1));
    painter.setBrush(QColor(60, 100, 180));
    painter.drawRect(QRectF(3.5, 2.5, 3, 11));
    painter.drawRect(QRectF(9.5, 2.5, 3, 11));
}

void stop(QPainter& painter) {
    painter.setPen(QPen(QColor(100, 10, 10), 1));
    painter.setBrush(QColor(200, 40, 40));
    painter.drawRect(QRectF(2.5, 2.5, 11, 11));
}

// An arrow along a line, as a shaft and a head.
void arrow(QPainter& painter, bool down) {
    painter.setPen(QPen(QColor(20, 40, 90), 1));
    painter.setBrush(QColor(60, 100, 180));
    const QPointF shape[] = {{6, 1.5}, {10, 1.5}, {10, 8.5}, {14, 8.5}, {8, 14.5}, {2, 8.5}, {6, 8.5}};
    QTransform turn;
    if (!down) {
        // The same arrow pointing right: turned a quarter about the middle.
        turn.translate(8, 8);
        // Transforms added last act first: the arrow's middle moves to the origin, turns, and
        // moves back. The tip at (8, 14.5) ends at (14.5, 8).
        turn.rotate(-90);
        turn.translate(-8, -8);
    }
    // Combining with the current transform keeps the caller's scale; replacing it would draw the
    // arrow at half size in the 32 pixel picture.
    painter.setTransform(turn, true);
    painter.drawPolygon(shape, 7);
}

// A question mark in a round blue sign, drawn as strokes (no font is needed).
void question(QPainter& painter) {
    painter.setPen(QPen(QColor(20, 40, 120), 1));
    painter.setBrush(QColor(60, 110, 200));
    painter.drawEllipse(QPointF(8, 8), 7, 7);
    painter.setPen(QPen(PAPER, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this the open hook would be filled with the sign's blue.
    painter.setBrush(Qt::NoBrush);
    QPainterPath hook;
    hook.moveTo(5.5, 6);
    // Starts at the left of the circle and runs clockwise over the top and right to its bottom at
    // (8, 8), from where the stem goes straight down.
    hook.arcTo(QRectF(5.5, 3, 5, 5), 180, -270);
    hook.lineTo(8, 9.5);
    painter.drawPath(hook);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PAPER);
    painter.drawEllipse(QPointF(8, 12.2), 1.2, 1.2);
}

// An empty function means that no drawing exists; both callers below test for it.
Drawing drawing_of(QStyle::StandardPixmap which) {
    switch (which) {
    case QStyle::SP_FileIcon: return new_page;
    case QStyle::SP_DialogOpenButton: return open_folder;
    case QStyle::SP_DialogSaveButton: return save_disk;
    case QStyle::SP_MediaPlay: return play;
    case QStyle::SP_MediaPause: return pause;
    case QStyle::SP_MediaStop: return stop;
    case QStyle::SP_ArrowDown: return [](QPainter& painter) { arrow(painter, true); };
    case QStyle::SP_ArrowRight: return [](QPainter& painter) { arrow(painter, false); };
    case QStyle::SP_MessageBoxQuestion: return question;
    default: return {};
    }
}

}  // namespace

void draw_page(QPainter& painter, const QRectF& sheet, double fold) {
    QPainterPath outline;
    outline.moveTo(sheet.topLeft());
    outline.lineTo(sheet.right() - fold, sheet.top());
    outline.lineTo(sheet.right(), sheet.top() + fold);
    outline.lineTo(sheet.bottomRight());
    outline.lineTo(sheet.bottomLeft());
    outline.closeSubpath();
    painter.setPen(QPen(OUTLINE, 1));
    painter.setBrush(PAPER);
    painter.drawPath(outline);
    painter.setPen(QPen(TEXT_LINES, 1));
    // The lines start below the fold: for new_page's sheet (top 0.5, bottom 15.5, fold 4) they lie
    // at 5.5, 8, 10.5 and 13.
    for (double y = sheet.top() + fold + 1; y < sheet.bottom() - 1; y += 2.5)
        painter.drawLine(QPointF(sheet.left() + 2, y), QPointF(sheet.right() - 2, y));
}

QIcon drawn_picture(const Drawing& drawing) {
    return QIcon(new PictureOnNeed(
        [drawing](int size) {
            // The engine asks for 16 or 32 only, so the scale is exactly 1 or 2.
            const int scale = size / 16;
            QPixmap pixmap(16 * scale, 16 * scale);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            drawing(painter);
            // Ends the painting while the pixmap still exists and before it is handed out.
            painter.end();
            return pixmap;
        },
        false));
}

QIcon greyed_when_disabled(const QIcon& icon) {
    // An icon built on the engine would not count as null, so a null one is returned before that.
    if (icon.isNull()) return {};
    return QIcon(new PictureOnNeed([icon](int size) { return icon.pixmap(QSize(size, size)); }, true));
}

bool draws_standard_picture(QStyle::StandardPixmap which) { return static_cast<bool>(drawing_of(which)); }

QIcon standard_picture(QStyle::StandardPixmap which, const QStyle& style) {
    const Drawing drawing = drawing_of(which);
    return drawing ? drawn_picture(drawing) : style.standardIcon(which);
}

}  // namespace widgets
