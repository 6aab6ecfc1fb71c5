// velmo's windows as a user sees them: each in its frame with its whole title
// and no part cut off, the main window that cannot be maximised, and the
// program's icon in the about box. The pictures go to <build>/velmo_pictures.
#include "velmo/ui/forms.h"

#include "platform/simulated_pic.h"
#include "platform/ui.h"
#include "widgets/window_checks.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

// Drives the real windows of velmo on Qt's offscreen platform, with a simulated PIC in place of
// the chip. Each test builds its own main window from the fixture's settings and chip, then either
// photographs and measures windows through look_at or triggers menu actions and inspects the
// dialog that opens. Message boxes never appear: their texts collect in messages and are answered
// with OK.
class VelmoWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt allows one application object per process, so the first test creates it and later
        // tests reuse it. The platform variable must be set before the constructor, which reads
        // it. QApplication keeps references to argc and argv, hence the statics.
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "velmo_ui_tests";
            static char* argv[] = {name, nullptr};
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            new QApplication(argc, argv);
        }
        // The device list beside the program.
        settings.exeFolder = std::string(ZEK_BIN_DIR) + "/";
        platform::set_message_box_handler(
            [this](const std::string& text, const std::string&, platform::MessageIcon, platform::MessageButtons) {
                messages.push_back(text);
                return int(platform::ANSWER_OK);
            });
    }
    // The handler captures this fixture, which is destroyed after the test, so it must not stay
    // installed.
    void TearDown() override { platform::set_message_box_handler({}); }

    // Saves the window in its frame and checks its title and children.
    static void look_at(QWidget& window, const std::string& name) {
        SCOPED_TRACE(name);
        const QString folder = QString(ZEK_BIN_DIR) + "/../velmo_pictures";
        // Saving does not create folders; without this step the save below would return false and
        // fail the test.
        QDir().mkpath(folder);
        EXPECT_TRUE(widgets::framed_picture(window).save(folder + "/" + QString::fromStdString(name) + ".png"));
        EXPECT_TRUE(widgets::title_fits_frame(window))
            << window.windowTitle().toStdString() << " in " << window.width();
        // Comparing with an empty list, rather than testing for emptiness, makes a failure print
        // the entries found.
        EXPECT_EQ(widgets::clipped_widgets(window), std::vector<std::string>{});
    }

    velmo::Settings settings;
    platform::SimulatedPic chip{0x378};
    std::vector<std::string> messages;
};

TEST_F(VelmoWindows, EveryWindowShowsItsWholeTitleAndNothingCut) {
    velmo::ui::MainWindow window(settings, chip);
    look_at(window, "main_window");
    velmo::ui::AboutBox about(&window);
    look_at(about, "about");
    window.options().load_settings();
    window.options().prepare();
    look_at(window.options(), "configuration");
    window.options().hide();
    look_at(window.debug_form(), "debug");
    window.debug_form().hide();
    // The run's two captions: the dialog widens for the longer one.
    for (const char* caption : {"Sending to the PICmicro", "Reading from the PICmicro"}) {
        window.progress_show(caption, 100);
        look_at(window.progress(), caption[0] == 'S' ? "progress_sending" : "progress_reading");
        window.progress_hide();
    }
    // The streamed text is evaluated only when the expectation fails, so front() is never called
    // on an empty vector.
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(VelmoWindows, TheMainWindowHasAFixedSizeAndNoMaximiseButton) {
    velmo::ui::MainWindow window(settings, chip);
    window.show();
    QApplication::processEvents();
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    // Equal minimum and maximum sizes are what keep the user from resizing a Qt window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.statusBar()->isSizeGripEnabled());
}

TEST_F(VelmoWindows, FileOpenChoosesBothKindsOfProgramFile) {
    velmo::ui::MainWindow window(settings, chip);
    QAction* open = nullptr;
    for (QAction* menu : window.menuBar()->actions())
        if (menu->text() == "&File") open = menu->menu()->actions().value(0);
    // value(0) gives null for an empty menu, so a missing File menu and an empty one both stop
    // here.
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "&Open...");
    QString filter;
    // Queued before the trigger, because trigger() returns only once the modal dialog has closed.
    // The dialog's own event loop runs this lambda, which reads the filter and then rejects the
    // dialog to let trigger() return.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        filter = dialog->selectedNameFilter();
        dialog->reject();
    });
    open->trigger();
    EXPECT_EQ(filter, "Object code (*.obj *.hex)");
    // Cancelled: no file, nothing to send.
    EXPECT_EQ(window.file(), "");
    EXPECT_FALSE(window.send_action()->isEnabled());
}

TEST_F(VelmoWindows, HelpAboutShowsTheProgramIcon) {
    velmo::ui::MainWindow window(settings, chip);
    QAction* about_item = nullptr;
    for (QAction* menu : window.menuBar()->actions())
        if (menu->text() == "&Help")
            for (QAction* item : menu->menu()->actions())
                if (item->text() == "&About...") about_item = item;
    ASSERT_NE(about_item, nullptr);
    // Set only once the about box has been found, so the check after the trigger also fails if the
    // lambda never ran.
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* about = dynamic_cast<velmo::ui::AboutBox*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        shown = true;
        EXPECT_EQ(about->windowTitle(), "About");
        EXPECT_EQ(about->icon()->objectName(), "ProgramIcon");
        EXPECT_TRUE(about->icon()->isVisible());
        // The icon is a picture, not an empty area: several colours, opaque in the middle.
        const QImage icon = about->icon()->grab().toImage();
        // The set keeps each distinct pixel value once: a blank area yields 1 and a two-colour one
        // 2, both below the required 3.
        std::set<QRgb> colours;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) colours.insert(icon.pixel(x, y));
        EXPECT_GE(colours.size(), 3u);
        EXPECT_FALSE(about->windowIcon().isNull());
        about->accept();
    });
    about_item->trigger();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(window.windowIcon().isNull());
}

}  // namespace
