// The frame's table of commands against the frame made from it: each row is
// reached by the user (its menu item, its key, its button) or posted by the
// environment, and carried out by someone; a command without a row stops
// the program rather than doing nothing.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <set>
#include <string>

#include "compiler/ide/windows/frame_commands.h"
#include "frame_fixture.h"

namespace {

class FrameCommands : public zek_test::FrameFixture {
protected:
    QMenu* menu_titled(const char* title) const {
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu() && top->text() == title) return top->menu();
        return nullptr;
    }
};

TEST_F(FrameCommands, EveryRowIsReachedAndCarriedOut) {
    // The recent-file items are there once four files were opened.
    for (const char* name : {"a.c", "b.c", "c.c", "d.c"}) frame->remember_recent_file(make_file(name, ""));
    const QList<QAction*> buttons = frame->findChild<QToolBar*>("toolbar")->actions();

    std::set<int> ids;
    for (const CFrameCommand& row : frame_commands()) {
        SCOPED_TRACE("command " + std::to_string(row.id));
        EXPECT_TRUE(ids.insert(row.id).second) << "two rows";
        // Someone carries it out: the frame's handler, or the window or the
        // builds it goes to, which have none of the frame's.
        const bool frame_handles = row.route == CommandRoute::frame || row.route == CommandRoute::while_busy;
        EXPECT_EQ(row.handler != nullptr, frame_handles);

        QAction* a = frame->action(row.id);
        if (!row.menu) {
            // Posted by the environment: no item, no key, no button.
            EXPECT_EQ(a, nullptr);
            EXPECT_EQ(row.picture, CommandPicture::none);
            continue;
        }
        ASSERT_NE(a, nullptr) << "no menu item";
        QMenu* menu = menu_titled(row.menu);
        ASSERT_NE(menu, nullptr) << row.menu;
        EXPECT_TRUE(menu->actions().contains(a));
        if (row.text) {
            EXPECT_EQ(a->text().toStdString(), row.text);
        }
        EXPECT_EQ(a->shortcut(), QKeySequence(row.key));
        EXPECT_NE(row.help_topic, nullptr);
        EXPECT_EQ(buttons.contains(a), row.picture != CommandPicture::none);
        if (row.picture != CommandPicture::none) {
            EXPECT_FALSE(a->icon().isNull());
            ASSERT_NE(row.tip, nullptr);
            EXPECT_EQ(a->toolTip().toStdString(), row.tip);
        }
    }
    // Nothing the user can choose is missing from the table.
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu())
            for (QAction* a : top->menu()->actions())
                if (a->data().isValid()) {
                    EXPECT_TRUE(ids.count(a->data().toInt())) << a->text().toStdString();
                }
}

// A command id that no row names, sent or asked about, is a fault of the
// environment's own code: it stops with the id rather than being ignored.
TEST_F(FrameCommands, ACommandWithoutARowIsAProgrammingError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* fault = "zekw: programming error: the frame was given command 4242, which has no row in its table";
    EXPECT_DEATH(frame->command(4242), fault);
    EXPECT_DEATH(frame->command_enabled(4242), fault);
}

}  // namespace
