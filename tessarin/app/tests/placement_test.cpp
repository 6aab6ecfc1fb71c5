// Window placements: the ten-number text, the fitting into the screen, and
// restoring the main, simulation, PIC and component windows.
#include "app_test_support.h"

#include "tessarin/app/saved_placement.h"

#include "platform/registry.h"

#include <QScreen>
#include <QWidget>

namespace {

using tessarin::FitToScreen;
using tessarin::ParsePlacement;
using tessarin::PlacementRect;
using tessarin::WindowPlacement;

// One input text and whether ParsePlacement must return a value for it. The text doubles as the
// failure message, so each row identifies itself.
struct ParseCase {
    const char* text;
    bool accepted;
};

// The texts vary one thing at a time from a valid placement: the count of numbers, a last field
// that is no number or is empty, a value too large for 32 bits, and a sign on the first number.
// Blanks around a number are accepted, as the second row shows.
TEST(PlacementText, OnlyExactlyTenWholeNumbersAreAPlacement) {
    const ParseCase cases[] = {
        {"0,1,-1,-1,-1,-1,10,20,310,220", true},
        {" 2 , 3 ,-1,-1,-1,-1, 10 ,20,310,220 ", true},
        {"0,1,-1,-1,-1,-1,10,20,310", false},        // nine numbers
        {"0,1,-1,-1,-1,-1,10,20,310,220,5", false},  // eleven
        {"0,1,-1,-1,-1,-1,10,20,310,x", false},
        {"0,1,-1,-1,-1,-1,10,20,310,", false},
        {"", false},
        {"0,1,-1,-1,-1,-1,10,20,310,99999999999", false},  // beyond 32 bits
        {"-1,1,-1,-1,-1,-1,10,20,310,220", false},         // flags are unsigned
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(ParsePlacement(c.text).has_value(), c.accepted) << c.text;
    }
}

TEST(PlacementText, WrittenTextReadsBackAndUnknownPositionsAreMinusOne) {
    // The two position pairs are left unset here, and they come out as the four -1 values in the
    // text.
    WindowPlacement placement;
    placement.flags = 2;
    placement.show = tessarin::SHOW_MAXIMISED;
    // A negative left edge is legal, unlike negative flags: a window may lie partly off the screen
    // or on a monitor to the left.
    placement.normal = {-40, 15, 600, 415};
    const std::string text = tessarin::format_placement(placement);
    EXPECT_EQ(text, "2,3,-1,-1,-1,-1,-40,15,600,415");
    EXPECT_EQ(ParsePlacement(text), placement);
    // The binary record is a second form of the same data and must lose nothing either, so it gets
    // its own round trip.
    EXPECT_EQ(tessarin::from_record(tessarin::to_record(placement)), placement);
}

struct FitCase {
    const char* what;
    PlacementRect stored;
    PlacementRect fitted;
};

// Rectangles are left, top, right, bottom. Size is limited first, then position: {900, -10, 1100,
// 800} keeps its width of 200, its height of 810 is cut to 700, and it moves left by 100 and down
// to 0, giving {800, 0, 1000, 700}.
TEST(PlacementFitting, WidthAndHeightBothFitAndWhatLiesOutsideIsShiftedIn) {
    const PlacementRect screen{0, 0, 1000, 700};
    const FitCase cases[] = {
        {"inside stays", {100, 100, 400, 300}, {100, 100, 400, 300}},
        {"too wide and too high", {-50, -60, 1200, 900}, {0, 0, 1000, 700}},
        {"too wide only", {-50, 100, 1200, 300}, {0, 100, 1000, 300}},
        {"too high, off to the right", {900, -10, 1100, 800}, {800, 0, 1000, 700}},
        {"off left and above", {-100, -50, 200, 150}, {0, 0, 300, 200}},
        {"off right and below", {900, 650, 1100, 750}, {800, 600, 1000, 700}},
    };
    for (const FitCase& c : cases) EXPECT_EQ(FitToScreen(c.stored, screen), c.fitted) << c.what;
    EXPECT_EQ(FitToScreen({-50, -60, 1200, 900}, PlacementRect{100, 50, 900, 650}), (PlacementRect{100, 50, 900, 650}))
        << "a screen area that does not start at the origin";
}

class PlacementRestore : public app_test::AppFixture {};

// A failed ASSERT returns from this helper only, so the calling test is marked failed but still
// runs on.
void Store(const std::string& key, const std::string& text) {
    ASSERT_TRUE(platform::registry_set_string(platform::RegistryRoot::CurrentUser, tessarin::PLACEMENT_SETTINGS_KEY,
                                              key, text));
}

TEST_F(PlacementRestore, KeeperWritesAndRestoresWithTheHideAndKeepSizeChoices) {
    QWidget window(nullptr, Qt::Tool);
    window.setGeometry(120, 130, 200, 100);
    window.show();
    tessarin::CSavedPlacement keeper("TestWindow", &window);
    ASSERT_TRUE(keeper.SavePlacement());
    // The text holds edges, not sizes: 120 + 200 gives right 320, and 130 + 100 gives bottom 230.
    EXPECT_EQ(keeper.read_text().value_or(""), "0,1,-1,-1,-1,-1,120,130,320,230");

    struct Case {
        bool hide;
        bool keep_size;
        QRect geometry;
        bool visible;
    };
    // With keep_size only the stored top left corner is used: the window moves to 120, 130 but
    // stays 50 by 40, the size it is given before each restore.
    const Case cases[] = {
        {false, false, QRect(120, 130, 200, 100), true},
        {true, false, QRect(120, 130, 200, 100), false},
        {false, true, QRect(120, 130, 50, 40), true},
    };
    for (const Case& c : cases) {
        // Each round starts away from the stored place and visible, so a result left by the round
        // before cannot pass for a restore.
        window.setGeometry(0, 0, 50, 40);
        window.show();
        ASSERT_TRUE(keeper.RestorePlacement(c.hide, c.keep_size));
        EXPECT_EQ(window.geometry(), c.geometry) << c.hide << c.keep_size;
        EXPECT_EQ(window.isVisible(), c.visible) << c.hide << c.keep_size;
    }
    // This replaces the text the keeper saved, as both use the key "TestWindow".
    Store("TestWindow", "0,1,-1,-1,-1,-1,10,20,310");
    window.setGeometry(1, 2, 30, 40);
    EXPECT_FALSE(keeper.RestorePlacement(false, false));
    EXPECT_EQ(window.geometry(), QRect(1, 2, 30, 40)) << "a nine-number placement changes nothing";
}

TEST_F(PlacementRestore, NineNumberMainWindowPlacementIsIgnoredAndTheWindowOpensMaximised) {
    struct Case {
        const char* stored;
        bool maximised;
    };
    const Case cases[] = {
        {"0,1,-1,-1,-1,-1,10,20,310", true},
        {"", true},
        {"0,1,-1,-1,-1,-1,10,20,510,420", false},
    };
    for (const Case& c : cases) {
        // The text has to be stored before init_instance, because the main window is checked as
        // start-up leaves it.
        Store("MainWindow", c.stored);
        auto app = make_app();
        ASSERT_TRUE(app->init_instance({}));
        EXPECT_EQ(app->get_main_frame()->isMaximized(), c.maximised) << c.stored;
        if (!c.maximised) {
            // Only the valid text gives a known normal rectangle: 510 - 10 is 500 wide and 420 -
            // 20 is 400 high.
            EXPECT_EQ(app->get_main_frame()->normalGeometry(), QRect(10, 20, 500, 400));
        }
    }
}

TEST_F(PlacementRestore, SimulationWindowsComeBackHiddenAtTheirStoredPlaces) {
    // The second number, the show state, is 1 in both texts, yet the windows must stay hidden
    // after start-up; only their rectangles are taken over.
    Store("VariablesWindow", "0,1,-1,-1,-1,-1,30,400,380,540");
    Store("CallStackWindow", "0,1,-1,-1,-1,-1,390,400,730,520");
    auto app = make_app();
    ASSERT_TRUE(app->init_instance({}));
    tessarin::CMainFrame& frame = *app->get_main_frame();
    EXPECT_FALSE(frame.get_variables_window().isVisible());
    EXPECT_FALSE(frame.get_call_stack_window().isVisible());
    EXPECT_EQ(frame.get_variables_window().geometry(), QRect(30, 400, 350, 140));
    EXPECT_EQ(frame.get_call_stack_window().geometry(), QRect(390, 400, 340, 120));
}

TEST_F(PlacementRestore, ComponentWindowRecordIsUsedFromFormatTenOnly) {
    auto app = make_app();
    ASSERT_TRUE(app->init_instance({}));
    KVComponent component("LED", 1);
    WindowPlacement stored;
    stored.normal = {300, 200, 380, 260};
    component.set_placement(tessarin::to_record(stored));
    struct Case {
        int version;
        QPoint place;
    };
    // For version 9 the record is ignored, so the expected corner is the one the window is given
    // below.
    const Case cases[] = {{10, QPoint(300, 200)}, {9, QPoint(5, 6)}};
    for (const Case& c : cases) {
        // A new window for each version keeps the place restored for version 10 from carrying over
        // into the version 9 case.
        QWidget window(nullptr, Qt::Tool);
        window.setGeometry(5, 6, 80, 60);
        tessarin::ReadPlacement(window, component, c.version);
        EXPECT_EQ(window.geometry().topLeft(), c.place) << c.version;
    }
    // This window is never shown, which is what makes the written show state 0.
    QWidget hidden(nullptr, Qt::Tool);
    hidden.setGeometry(40, 50, 70, 30);
    tessarin::WritePlacement(hidden, component);
    // The record has the order of the text: index 1 is the show state, 6 the left edge and 9 the
    // bottom edge, here 50 + 30 = 80.
    EXPECT_EQ(component.get_placement()[1], 0) << "a hidden window is written hidden";
    EXPECT_EQ(component.get_placement()[6], 40);
    EXPECT_EQ(component.get_placement()[9], 80);
}

}  // namespace
