// Help > Help Topics opens the help page beside the program through the
// desktop opener; when nothing can show it, a message names the page and the
// cause (no opener, no program for web pages, the page missing).
#include "app_test_support.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/help.h"
#include "tessarin/app/main_frame.h"

#include "platform/file.h"
#include "widgets/tests/fake_opener.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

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

// A dialog's "?" opens the help page at the dialog's topic: the opener
// drops a page's #anchor before it starts the viewer, so it is handed a page
// that begins at the topic (the desktop's viewer shows it from its top).
TEST_F(Help, ADialogsHelpButtonOpensThePageAtItsTopic) {
    auto app = make_app();
    const std::string folder = dir() + "/bin/";
    ASSERT_TRUE(platform::make_folders(folder));
    const std::string chart = dir() + "/flash.tsf";
    std::filesystem::copy_file(std::string(ZEK_SOURCE_DIR) + "/examples/flash.tsf", chart);
    ASSERT_TRUE(app->init_instance({chart}));
    ASSERT_NE(app->GetDocument(), nullptr);
    // The page this test writes stands in for the program's.
    tessarin::set_help_folder(folder);
    const auto press_help = [&] {
        dialog_answers.push_back([](QDialog& dialog) {
            auto* help = dialog.findChild<QAbstractButton*>(QString::number(tessarin::IDC_HELP_BUTTON));
            ASSERT_NE(help, nullptr);
            help->click();
            dialog.reject();
        });
        ASSERT_TRUE(app->get_main_frame()->Execute(tessarin::ID_CLOCK_SPEED));
    };
    // The dialog's topic, as the page's anchors number them.
    help_shown.clear();
    press_help();
    ASSERT_EQ(help_shown.size(), 1u);
    const std::string topic = std::to_string(help_shown[0]);

    const std::string topic_text =
        "<dt id=\"" + topic + "\">Clock Speed</dt><dd>The clock.</dd>\n</dl>\n</body></html>\n";
    ASSERT_TRUE(platform::write_whole_file(folder + "Tessarin Help.htm",
                                           "<html><head><title>Help</title></head>\n<body>\n<h1 id=\"0\">Help</h1>\n"
                                           "<dl>\n<dt id=\"1\">Other</dt><dd>Not this.</dd>\n" +
                                               topic_text));
    const std::string private_folder = dir() + "/run";
    ASSERT_TRUE(platform::make_folders(private_folder));
    ::chmod(private_folder.c_str(), 0700);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string old_runtime = runtime ? runtime : "";
    ::setenv("XDG_RUNTIME_DIR", private_folder.c_str(), 1);
    tessarin::set_help_opener({});  // the real one, not the fixture's recorder
    const std::string opener_folder = dir() + "/opener";
    ASSERT_TRUE(platform::make_folders(opener_folder));
    widgets_test::FakeOpener opener(opener_folder, 0);
    press_help();
    ASSERT_TRUE(widgets_test::wait_for([&] { return !opener.given().empty(); }));
    if (old_runtime.empty())
        ::unsetenv("XDG_RUNTIME_DIR");
    else
        ::setenv("XDG_RUNTIME_DIR", old_runtime.c_str(), 1);
    std::string given = opener.given();
    given.pop_back();
    EXPECT_EQ(given, private_folder + "/Tessarin Help at " + topic + ".htm");
    std::string page;
    ASSERT_TRUE(platform::read_whole_file(given, page));
    const std::size_t body = page.find("<body>\n");
    ASSERT_NE(body, std::string::npos) << page;
    EXPECT_EQ(page.substr(body + 7), topic_text);
    EXPECT_NE(page.find("<base href=\"file://" + folder + "Tessarin%20Help.htm\">"), std::string::npos) << page;
    settle();
    EXPECT_TRUE(shown.empty());
    tessarin::set_help_folder(std::string(ZEK_BIN_DIR) + "/");
}

}  // namespace
