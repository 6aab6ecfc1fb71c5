// A main window's toolbar drawn in strips: the same picture as the style
// draws it whole, across a maximised window, down a toolbar docked at the
// side, and on a toolbar narrower than one strip.
#include "widgets/toolbar_style.h"

#include <gtest/gtest.h>

#include "widgets_test_support.h"

#include <QAction>
#include <QImage>
#include <QMainWindow>
#include <QSet>
#include <QToolBar>

namespace {

using widgets_test::ensure_application;

// The picture of a toolbar in a main window of that size, the toolbar in
// that area and drawn with that style (null: the application's).
QImage toolbar_picture(QSize window_size, Qt::ToolBarArea area, QStyle* style) {
    QMainWindow window;
    auto* toolbar = new QToolBar("Toolbar", &window);
    for (const char* name : {"New", "Open", "Save"}) toolbar->addAction(name);
    window.addToolBar(area, toolbar);
    if (style != nullptr) toolbar->setStyle(style);
    window.resize(window_size);
    window.show();
    return toolbar->grab().toImage();
}

TEST(ToolbarStyle, DrawsTheSamePictureAsTheStyleWhole) {
    ensure_application();
    struct Case {
        const char* what;
        QSize window;
        Qt::ToolBarArea area;
    };
    const Case cases[] = {
        {"across a maximised window", {1600, 400}, Qt::TopToolBarArea},
        {"at the bottom", {1000, 300}, Qt::BottomToolBarArea},
        {"down the side", {400, 1000}, Qt::LeftToolBarArea},
        {"narrower than a strip", {widgets::ToolbarStyle::STRIP - 10, 200}, Qt::TopToolBarArea},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        widgets::ToolbarStyle strips;
        const QImage whole = toolbar_picture(c.window, c.area, nullptr);
        const QImage in_strips = toolbar_picture(c.window, c.area, &strips);
        ASSERT_FALSE(whole.isNull());
        EXPECT_EQ(whole.size(), in_strips.size());
        EXPECT_TRUE(whole == in_strips);
        // The style drew something of its own there (lines, shades), not
        // only an empty background that any drawing would match.
        QSet<QRgb> colours;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) colours.insert(whole.pixel(x, y));
        EXPECT_GT(colours.size(), 2);
    }
}

}  // namespace
