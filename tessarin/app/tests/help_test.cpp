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

}  // namespace
