// The area of document windows filled once: on the screen it looks as it did
// when the space under it was filled first, when shown and after one of its
// windows moved away from where it was.
#include "widgets/mdi_background.h"

#include <gtest/gtest.h>

#include "widgets_test_support.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>

#include <memory>

namespace {

using widgets_test::ensure_application;

struct Frame {
    QMainWindow window;
    QMdiArea* area = new QMdiArea(&window);
    QMdiSubWindow* document = nullptr;

    explicit Frame(bool once) {
        window.setCentralWidget(area);
        if (once) widgets::fill_background_once(*area);
        window.statusBar()->showMessage("Ready");
        document = area->addSubWindow(new QLabel("A document"));
        document->setGeometry(20, 20, 240, 160);
        window.resize(800, 500);
        window.show();
        QCoreApplication::processEvents();
    }
    // What the window shows on the screen.
    QImage shown() {
        QCoreApplication::processEvents();
        return window.screen()->grabWindow(window.winId()).toImage();
    }
};

TEST(MdiBackground, TheAreaShowsWhatItShowedWhenFilledTwice) {
    ensure_application();
    Frame twice(false);
    Frame once(true);
    const QImage first = twice.shown();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first == once.shown());
    // The document window moves: the place it leaves is the area's again.
    for (Frame* frame : {&twice, &once}) frame->document->move(400, 250);
    const QImage moved = twice.shown();
    EXPECT_FALSE(moved == first);
    EXPECT_TRUE(moved == once.shown());
}

}  // namespace
