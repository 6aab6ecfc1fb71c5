// The toolbar pictures the programs draw in place of the style's standard
// ones: each drawn at both sizes, with something on it, and no other picture
// taken over.
#include "widgets/standard_pictures.h"

#include <gtest/gtest.h>

#include "widgets_test_support.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

using widgets_test::ensure_application;

// The pixels of a picture that are not transparent.
int drawn_pixels(const QIcon& icon, int size) {
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return drawn;
}

TEST(StandardPictures, TheToolbarsPicturesAreDrawnAtBothSizes) {
    ensure_application();
    const QStyle& style = *QApplication::style();
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_FileIcon, QStyle::SP_DialogOpenButton, QStyle::SP_DialogSaveButton, QStyle::SP_MediaPlay,
          QStyle::SP_MediaPause, QStyle::SP_MediaStop, QStyle::SP_ArrowDown, QStyle::SP_ArrowRight,
          QStyle::SP_MessageBoxQuestion}) {
        SCOPED_TRACE(static_cast<int>(which));
        EXPECT_TRUE(widgets::draws_standard_picture(which));
        const QIcon icon = widgets::standard_picture(which, style);
        EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
        EXPECT_GT(drawn_pixels(icon, 16), 16 * 16 / 8);
        EXPECT_GT(drawn_pixels(icon, 32), 32 * 32 / 8);
    }
    // A picture not drawn here is the style's own.
    EXPECT_FALSE(widgets::draws_standard_picture(QStyle::SP_ComputerIcon));
    EXPECT_FALSE(widgets::standard_picture(QStyle::SP_ComputerIcon, style).isNull());
}

// A picture of a few colours and a transparent corner, drawn at a size.
QPixmap sample_picture(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < size; ++y)
        for (int x = y / 2; x < size; ++x) image.setPixel(x, y, qRgba(40 + 6 * x, 200 - 5 * y, (x * y) % 256, 255 - x));
    return QPixmap::fromImage(image);
}

// A drawing on the 16 x 16 grid, with curves the painter smooths.
void sample_drawing(QPainter& painter) {
    painter.setPen(QPen(QColor(20, 90, 160), 1.5));
    painter.setBrush(QColor(250, 200, 40, 200));
    painter.drawEllipse(QPointF(8, 8), 5.5, 4);
    painter.drawLine(QPointF(1, 15), QPointF(15, 1));
}

// The icon as it would be with every picture made at once: both sizes, and
// for the greyed one both disabled looks, greyed as the toolbars grey them.
QIcon made_at_once(const std::function<QPixmap(int size)>& normal, bool greyed) {
    QIcon icon;
    for (const int size : {16, 32}) {
        const QPixmap picture = normal(size);
        icon.addPixmap(picture, QIcon::Normal);
        if (!greyed) continue;
        QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                const int grey = 128 + qGray(pixel) / 2;
                image.setPixel(x, y, qRgba(grey, grey, grey, qAlpha(pixel) * 2 / 5));
            }
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Disabled);
    }
    return icon;
}

QPixmap drawn_at(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16, size / 16);
    sample_drawing(painter);
    return pixmap;
}

// Every size a button, menu or high-density screen asks for, in every mode,
// in two orders: the picture made on need is the one the icon
// with all its pictures made at once gives; and nothing is drawn before it is
// asked for.
TEST(StandardPictures, APictureMadeOnNeedIsTheOneMadeAtOnce) {
    ensure_application();
    const QList<QSize> sizes{QSize(16, 16), QSize(32, 32), QSize(8, 8),   QSize(12, 12), QSize(20, 20),
                             QSize(24, 24), QSize(48, 48), QSize(16, 32), QSize(40, 10)};
    const QList<QIcon::Mode> modes{QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected};
    QIcon both_sizes;
    for (const int size : {16, 32}) both_sizes.addPixmap(sample_picture(size));
    for (const bool greyed : {false, true}) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "greyed " << greyed << ", sizes reversed " << reversed);
            int drawn = 0;
            const QIcon on_need = greyed ? widgets::greyed_when_disabled(both_sizes)
                                         : widgets::drawn_picture([&drawn](QPainter& painter) {
                                               ++drawn;
                                               sample_drawing(painter);
                                           });
            const QIcon expected = greyed ? made_at_once(sample_picture, true) : made_at_once(drawn_at, false);
            EXPECT_EQ(drawn, 0);
            EXPECT_EQ(on_need.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
            QList<QSize> order = sizes;
            if (reversed) std::reverse(order.begin(), order.end());
            for (const QSize& size : order)
                for (const QIcon::Mode mode : modes) {
                    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " mode " << mode);
                    EXPECT_EQ(on_need.actualSize(size, mode), expected.actualSize(size, mode));
                    EXPECT_EQ(on_need.pixmap(size, mode).toImage(), expected.pixmap(size, mode).toImage());
                }
            if (!greyed) {
                EXPECT_EQ(drawn, 2);
            }
        }
    }
    EXPECT_TRUE(widgets::greyed_when_disabled(QIcon()).isNull());
}

// A toolbar shows the small pictures only: the large ones are never drawn.
TEST(StandardPictures, OnlyTheSizeShownIsDrawn) {
    ensure_application();
    int drawn = 0;
    const QIcon icon = widgets::drawn_picture([&drawn](QPainter& painter) {
        ++drawn;
        sample_drawing(painter);
    });
    EXPECT_FALSE(icon.pixmap(16, 16, QIcon::Normal).isNull());
    EXPECT_FALSE(icon.pixmap(16, 16, QIcon::Disabled).isNull());
    EXPECT_FALSE(icon.pixmap(16, 16, QIcon::Normal).isNull());
    EXPECT_EQ(drawn, 1);
}

}  // namespace
