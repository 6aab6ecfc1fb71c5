// The plug-in's dialogs and bar on the offscreen platform.
#include "platform/profile.h"
#include "zekquillet/tests/quillet_test_support.h"
#include "zekquillet/ui/quillet_bar.h"
#include "zekquillet/ui/quillet_dialogs.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QRadioButton>

#include <vector>

namespace {

using quillet::BarBlock;

// Checks the layout arithmetic alone, without a widget or an application.
TEST(QuilletBar, BlocksForWidthAndPercentage) {
    struct Case {
        int width, percent, count, block, gap;
    };
    const Case cases[] = {
        {210, 100, 17, 10, 3},                      // u = 5: round(207.5 / 12.5)
        {210, 50, 8, 10, 3},                        // P = 105: round(102.5 / 12.5) = 8.2
        {210, 0, 0, 10, 3},    {210, 1, 0, 10, 3},  // P = 2 is less than half a block
        {420, 100, 17, 20, 5},                      // u = 10
        {84, 100, 17, 4, 1},                        // u = 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " px at " + std::to_string(c.percent) + " %");
        const std::vector<BarBlock> blocks = quillet::bar_blocks(c.width, c.percent);
        // Fatal on purpose of the loop below, which indexes up to the expected count.
        ASSERT_EQ(static_cast<int>(blocks.size()), c.count);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(blocks[static_cast<std::size_t>(i)].left, i * (c.block + c.gap));
            EXPECT_EQ(blocks[static_cast<std::size_t>(i)].width, c.block);
        }
    }
}

TEST(QuilletBar, NeverMovesBackAndZeroClears) {
    quillet_test::ensure_application();
    quillet::QuilletBar bar;
    bar.resize(210, 20);
    // Pairs of the value given and the value then shown, on one bar that keeps its state: 5 after
    // 10 is ignored, 150 is capped at 100, and only after 0 has cleared the bar does 5 count
    // again.
    const std::pair<int, int> steps[] = {{10, 10}, {5, 10}, {20, 20}, {150, 100}, {0, 0}, {5, 5}};
    for (auto [given, shown] : steps) {
        bar.set_progress(given);
        EXPECT_EQ(bar.percent(), shown) << "after " << given;
    }
}

TEST(QuilletBar, DrawsItsBlocksBlueAndTheRestWhite) {
    quillet_test::ensure_application();
    quillet::QuilletBar bar;
    bar.resize(210, 20);
    bar.set_progress(100);
    // grab() renders the widget without showing it.
    const QImage image = bar.grab().toImage();
    // Blocks of 10 px every 13 px; a row in the middle of the bar.
    const std::pair<int, QColor> pixels[] = {{0, Qt::blue},   {9, Qt::blue},  {10, Qt::white},
                                             {12, Qt::white}, {13, Qt::blue}, {208, Qt::blue}};
    for (auto [x, colour] : pixels) EXPECT_EQ(image.pixelColor(x, 10), colour) << "x = " << x;
    bar.set_progress(0);
    EXPECT_EQ(bar.grab().toImage().pixelColor(0, 10), QColor(Qt::white));
}

TEST(QuilletOptions, WritesItsThreeKeysAndRefusesWhatCannotBeSent) {
    quillet_test::ensure_application();
    quillet_test::use_settings("/dev/null");
    // The folder is new and holds no zekw.ini, so the dialog has to fall back on its defaults.
    quillet::QuilletOptionsDialog dialog("zekw.ini");
    // The defaults: COM1, 200 and 60.
    EXPECT_TRUE(dialog.port_button(1)->isChecked());
    EXPECT_EQ(dialog.erase_time()->text(), "200");
    EXPECT_EQ(dialog.programming_time()->text(), "60");

    struct Case {
        int port;  // 0: none checked
        const char* erase;
        const char* programming;
        bool refused;
    };
    // Refused in turn for 300 above 255, 0 below 1, a text that is no number, and no port. The
    // acceptable case must stay last, because its values remain in the fields for accept() below;
    // refused ones would open a message box there and block the test.
    const Case cases[] = {
        {3, "300", "60", true}, {3, "0", "60", true},     {3, "150", "x", true},
        {0, "150", "60", true}, {3, "150", "255", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.erase) + " / " + c.programming);
        for (int p = 1; p <= 4; ++p) {
            // An exclusive group does not let its checked button be unchecked, so the case with no
            // port can only be set up with exclusiveness off.
            dialog.port_button(p)->setAutoExclusive(false);
            dialog.port_button(p)->setChecked(p == c.port);
            dialog.port_button(p)->setAutoExclusive(true);
        }
        dialog.erase_time()->setText(c.erase);
        dialog.programming_time()->setText(c.programming);
        EXPECT_EQ(dialog.problem().isEmpty(), !c.refused);
    }
    dialog.accept();
    // The dialog ends with 1 only after all three keys have been written.
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(platform::get_profile_string("SX-Quillet", "Port", "", "zekw.ini"), "3");
    EXPECT_EQ(platform::get_profile_string("SX-Quillet", "EraseTime", "", "zekw.ini"), "150");
    EXPECT_EQ(platform::get_profile_string("SX-Quillet", "ProgrammingTime", "", "zekw.ini"), "255");
}

// The title spells "quillet" in lower case while the text does not; both are compared exactly.
TEST(QuilletAbout, NamesTheLibraryAndItsVersion) {
    quillet_test::ensure_application();
    quillet::QuilletAboutDialog dialog;
    EXPECT_EQ(dialog.text(), "Zek SX-Quillet programmer version 1.02");
    EXPECT_EQ(dialog.windowTitle(), "About Zek SX-quillet programmer");
}

}  // namespace
