// The toolbar pictures the programs draw in place of the style's standard
// ones: each drawn at both sizes, with something on it, and no other picture
// taken over.
#include "widgets/standard_pictures.h"

#include <gtest/gtest.h>

#include "widgets_test_support.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <cstdlib>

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

}  // namespace
