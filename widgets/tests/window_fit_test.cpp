// Windows as wide as their titles, centred windows and the message box, on the
// offscreen platform.
#include "widgets/message_box.h"
#include "widgets/window_checks.h"
#include "widgets/window_fit.h"

#include <gtest/gtest.h>

#include "widgets_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

using widgets_test::ensure_application;

// Writes the framed picture as a PNG into widget_pictures beside ZEK_BIN_DIR. framed_picture shows
// the window and runs its pending events first, so a check made after save sees the window laid
// out, with the fit at show time applied where one is installed. A picture that cannot be written
// fails the test without ending it.
void save(QWidget& window, const char* name) {
    const QString folder = QString(ZEK_BIN_DIR) + "/../widget_pictures";
    QDir().mkpath(folder);
    EXPECT_TRUE(widgets::framed_picture(window).save(folder + "/" + name + ".png")) << name;
}

const char* const LONG_TITLE = "A title much longer than the few words this dialog holds";

TEST(TitleFit, FixedAndLaidOutWindowsShowTheirWholeTitle) {
    ensure_application();
    struct Case {
        const char* what;
        const char* title;
        bool fixed;
    };
    const Case cases[] = {
        {"fixed_short", "About", true},
        {"fixed_long", LONG_TITLE, true},
        {"laid_out_short", "OK", false},
        {"laid_out_long", LONG_TITLE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDialog dialog;
        dialog.setWindowTitle(c.title);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel("Some text", &dialog));
        layout->addWidget(new QPushButton("OK", &dialog));
        // A fixed size counts as the dialog's own choice: the fit may enlarge it, but does not go
        // below 300 by 80.
        if (c.fixed) dialog.setFixedSize(300, 80);
        const int before = dialog.width();
        widgets::fit_to_title(dialog);
        save(dialog, c.what);
        EXPECT_TRUE(widgets::title_fits_frame(dialog)) << dialog.width();
        EXPECT_TRUE(widgets::clipped_widgets(dialog).empty());
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "a dialog keeps its size: no resize handle";
        // Compared as text, since equal literals need not share an address. The short title needs
        // less than the 300 pixels set above, so the width must not move.
        if (c.fixed && std::string(c.title) == "About") {
            EXPECT_EQ(dialog.width(), before) << "a title that fits changes nothing";
        }
        // The fit lasts: a longer title later widens the window again.
        dialog.setWindowTitle(QString(LONG_TITLE) + " and then some more words");
        // The new title has already reached the filter that fit_to_title installed, without a
        // second call. What is still pending runs here, so that the width is settled before it is
        // measured.
        QApplication::processEvents();
        EXPECT_TRUE(widgets::title_fits_frame(dialog)) << dialog.width();
    }
}

// A dialog laid out by its layout keeps its size, so that no window manager
// draws a resize handle (an empty band) under it: the layout's size, or a
// larger one the dialog chose. The toolkit's file dialog and windows that
// are no dialogs stay resizable.
TEST(TitleFit, DialogsKeepTheirSizeAndOtherWindowsStayResizable) {
    ensure_application();
    // Hands the layout back so that a caller can ask it for the size it wants; the window owns it.
    auto laid_out = [](QWidget& window) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel("Some text", &window));
        layout->addWidget(new QPushButton("OK", &window));
        return layout;
    };
    {
        QDialog dialog;
        dialog.setWindowTitle("OK");
        // Asked for before the fit, so that the expected size comes from the layout alone. The
        // height must match it exactly, while the width may be larger where the title bar needs
        // more.
        const QSize hint = laid_out(dialog)->totalSizeHint();
        widgets::fit_to_title(dialog);
        dialog.show();
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
        EXPECT_EQ(dialog.height(), hint.height()) << "no band under the dialog's buttons";
        EXPECT_GE(dialog.width(), hint.width());
    }
    {
        QDialog dialog;
        dialog.setWindowTitle("OK");
        laid_out(dialog);
        // resize sets Qt::WA_Resized, by which the fit tells a chosen size from a default one.
        // Without that mark the dialog would get its layout's smaller size.
        dialog.resize(500, 300);
        widgets::fit_to_title(dialog);
        dialog.show();
        EXPECT_EQ(dialog.size(), QSize(500, 300));
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    }
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    // This window has a layout but not QDialog's own meta-object, so the fit raises its minimum
    // size and leaves the maximum alone.
    QWidget window;
    laid_out(window);
    // The cast gives the braced list a single element type; with QFileDialog* beside QWidget* none
    // could be deduced.
    for (QWidget* resizable : {static_cast<QWidget*>(&files), &window}) {
        SCOPED_TRACE(resizable->metaObject()->className());
        widgets::fit_to_title(*resizable);
        resizable->show();
        EXPECT_NE(resizable->minimumSize(), resizable->maximumSize());
        resizable->hide();
    }
}

// The counterpart of the tests above: fit_to_title is not called, so the window stays too narrow
// for its title and its label. Checks that passed whatever they were given would be caught here.
TEST(TitleFit, TheChecksSeeACutTitleAndACutChild) {
    ensure_application();
    QDialog dialog;
    dialog.setWindowTitle(LONG_TITLE);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("A label that does not fit into so small a window", &dialog));
    dialog.setFixedSize(120, 60);
    // Besides keeping the picture, this shows the window and so makes the layout place the label;
    // its geometry means nothing before that.
    save(dialog, "cut");
    EXPECT_FALSE(widgets::title_fits_frame(dialog));
    const std::vector<std::string> clipped = widgets::clipped_widgets(dialog);
    // Ends the test if the list is empty, because the next line reads its first entry.
    ASSERT_EQ(clipped.size(), 1u);
    // Only the start of the entry is compared: it ends in the label's size, which depends on the
    // fonts.
    EXPECT_NE(clipped[0].find("QLabel \"A label that"), std::string::npos) << clipped[0];
}

TEST(TitleFit, MessageBoxesAreAsWideAsTheirCaption) {
    ensure_application();
    for (const char* caption : {"Programming error", LONG_TITLE}) {
        SCOPED_TRACE(caption);
        QMessageBox box(QMessageBox::Critical, caption, "Busy", QMessageBox::Ok);
        widgets::fit_message_box_to_title(box);
        // Both captions write the same file, so the picture left behind is the one with the long
        // title.
        save(box, "message_box");
        EXPECT_TRUE(widgets::title_fits_frame(box)) << box.width();
        EXPECT_TRUE(widgets::clipped_widgets(box).empty());
    }
}

TEST(TitleFit, TheSharedMessageBoxAnswers) {
    ensure_application();
    struct Case {
        platform::MessageButtons buttons;
        QMessageBox::StandardButton pressed;
        int answer;
    };
    const Case cases[] = {
        {platform::MessageButtons::Ok, QMessageBox::Ok, platform::ANSWER_OK},
        {platform::MessageButtons::YesNo, QMessageBox::No, platform::ANSWER_NO},
        {platform::MessageButtons::YesNo, QMessageBox::Yes, platform::ANSWER_YES},
        {platform::MessageButtons::OkCancel, QMessageBox::Cancel, platform::ANSWER_CANCEL},
    };
    for (const Case& c : cases) {
        bool fitted = false;
        // Queued before the call below blocks, this runs in the message box's own event loop,
        // while the box is the active modal widget. It may capture by reference because that call
        // keeps the loop body's variables alive.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            fitted = widgets::title_fits_frame(*box) && box->windowTitle() == "Programming error";
            // The click ends the box and lets the blocked call return, so the result has to be
            // stored before it.
            box->button(c.pressed)->click();
        });
        EXPECT_EQ(widgets::show_message_box("Chip connection failed", "Programming error", platform::MessageIcon::Stop,
                                            c.buttons),
                  c.answer);
        // Still false if the queued function never ran, so this also proves that the box was
        // really examined.
        EXPECT_TRUE(fitted);
    }
}

TEST(CentreOnScreen, PutsTheWindowInTheMiddleOfTheScreen) {
    ensure_application();
    QDialog dialog;
    dialog.setFixedSize(374, 121);
    dialog.move(0, 0);
    // Called before the first show, so that the frame is still unknown and a title bar's height is
    // added in its place.
    widgets::centre_on_screen(dialog);
    dialog.show();
    QApplication::processEvents();
    const QPoint middle = dialog.screen()->availableGeometry().center();
    // Placed before its frame was known, with a title bar of the style's
    // height standing for it: off by at most half of either.
    const int slack = std::max(dialog.frameGeometry().height() - dialog.height(),
                               dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight)) /
                          2 +
                      2;
    // The extra 2 covers centres rounded to whole pixels. With a title bar of 24 pixels and a
    // frame that adds no more than that, slack is 24 / 2 + 2 = 14.
    EXPECT_LE(std::abs(dialog.frameGeometry().center().x() - middle.x()), slack);
    EXPECT_LE(std::abs(dialog.frameGeometry().center().y() - middle.y()), slack);
}

}  // namespace
