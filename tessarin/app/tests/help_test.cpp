// Help > Help Topics opens the help page beside the program through the
// desktop opener; when nothing can show it, a message names the page and the
// cause (no opener, no program for web pages, the page missing).
#include "app_test_support.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/help.h"
#include "tessarin/app/main_frame.h"

#include "platform/file.h"
#include "widgets/tests/fake_opener.h"

#include <QAction>
#include <QUrl>

#include <string>

namespace {

class Help : public app_test::AppFixture {};

TEST_F(Help, HelpTopicsOpensThePageOrSaysWhyNot) {
    auto app = make_app();
    const std::string folder = dir() + "/bin with blank/";
    ASSERT_TRUE(platform::make_folders(folder));
    const std::string page = folder + "Tessarin Help.htm";
    ASSERT_TRUE(platform::write_whole_file(page, "<html></html>"));
    app->set_program_folder(folder);
    ASSERT_TRUE(app->init_instance({}));
    tessarin::set_help_opener({});  // the real one, not the fixture's recorder
    QAction* topics = app->get_main_frame()->menu_action(tessarin::ID_HELP_FINDER);
    ASSERT_NE(topics, nullptr);

    const std::string unable = "Unable to show the help page \"" + page + "\": ";
    struct Case {
        const char* name;
        int opener_exit;  // -1: no opener installed
        bool page_there;
        std::string message;  // empty: the page is opened
    };
    const Case cases[] = {
        {"opened", 0, true, ""},
        {"no viewer", 3, true, unable + widgets_test::NO_VIEWER_CAUSE},
        {"no opener", -1, true, unable + widgets_test::NO_OPENER_CAUSE},
        {"no page", 0, false, unable + "the file is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        if (!c.page_there) {
            ASSERT_TRUE(platform::remove_file(page));
        }
        const std::string opener_folder = dir() + "/" + c.name;
        ASSERT_TRUE(platform::make_folders(opener_folder));
        widgets_test::FakeOpener opener(opener_folder, c.opener_exit, c.opener_exit < 0);
        topics->trigger();
        if (c.message.empty()) {
            ASSERT_TRUE(widgets_test::wait_for([&] { return !opener.given().empty(); }));
            // The page's topic is its anchor: topic 0 for the whole page.
            const QUrl given(QString::fromStdString(opener.given()).trimmed());
            EXPECT_EQ(given.toLocalFile().toStdString(), page);
            EXPECT_EQ(given.fragment().toStdString(), "0");
            settle();
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_TRUE(widgets_test::wait_for([&] { return !shown.empty(); }));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.message);
        EXPECT_EQ(shown[0].caption, "Tessarin");
    }
}

// The help page describes each macro the LCD offers a flowchart, as the
// attached component names it and its parameters, and says that PrintNumber
// shows one digit, the units, which the user must otherwise find out by
// trying.
class ComponentHelp : public app_test::FlowchartFixture {};

TEST_F(ComponentHelp, DescribesEveryMacroOfTheLcdAndThatPrintNumberShowsTheUnitsDigit) {
    const std::string page = app_test::installed_help_page();
    const std::size_t section = page.find("<h3>LCD Display</h3>");
    ASSERT_NE(section, std::string::npos);
    const std::string lcd = page.substr(section, page.find("</dl>", section) - section);

    AddComponent("LCDDisplay");
    ASSERT_FALSE(doc().get_components().empty());
    tessarin::ITessarinComponent& c = *doc().get_components().back()->get_component();
    tessarin::Variant names;
    ASSERT_EQ(c.get_MacroNames(&names), tessarin::S_OK);
    std::string print_number;
    for (std::size_t id = 0; id < names.as_strings().size(); ++id) {
        const auto macro = static_cast<std::int32_t>(id);
        std::int32_t hidden = 0;
        c.get_MacroIsPrivate(macro, &hidden);
        if (hidden != 0) continue;
        tessarin::Variant parameters;
        c.get_MacroParameters(macro, &parameters);
        std::string title = names.as_strings()[id];
        if (!parameters.as_strings().empty()) {
            title += "(";
            for (std::size_t k = 0; k < parameters.as_strings().size(); ++k)
                title += (k == 0 ? "" : ", ") + parameters.as_strings()[k];
            title += ")";
        }
        const std::size_t entry = lcd.find("<dt>" + title + "</dt>");
        EXPECT_NE(entry, std::string::npos) << title;
        if (names.as_strings()[id] == "PrintNumber" && entry != std::string::npos)
            print_number = lcd.substr(entry, lcd.find("</dd>", entry) - entry);
    }
    EXPECT_NE(print_number.find("Shows the units digit of Number only: PrintNumber(123) shows 3."), std::string::npos)
        << print_number;
}

}  // namespace
