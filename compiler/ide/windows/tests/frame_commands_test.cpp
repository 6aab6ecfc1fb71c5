// The frame's table of commands against the frame made from it: each row is
// reached by the user (its menu item, its key, its button) or posted by the
// environment, and carried out by someone; a command without a row stops
// the program rather than doing nothing.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/ide/windows/build_controller.h"
#include "compiler/ide/windows/frame_commands.h"
#include "frame_fixture.h"

namespace {

std::string row_name(const CFrameCommand& row) {
    return row.text ? std::string(row.text) : "command " + std::to_string(row.id);
}

// The keys given to more than one row, each with its rows.
std::vector<std::string> keys_given_twice(std::span<const CFrameCommand> table) {
    std::map<std::string, std::vector<std::string>> rows_of_key;
    for (const CFrameCommand& row : table)
        if (row.key != QKeySequence::UnknownKey)
            for (const QKeySequence& key : QKeySequence::keyBindings(row.key))
                rows_of_key[key.toString(QKeySequence::PortableText).toStdString()].push_back(row_name(row));
    return zek_test::keys_given_twice(rows_of_key);
}

// The rows routed to the focused window or to the builds that no receiver
// there takes: chosen, they would do nothing and say nothing. taken[route]
// holds the commands the receivers of the route take.
std::vector<std::string> rows_no_receiver_takes(std::span<const CFrameCommand> table,
                                                const std::map<CommandRoute, std::set<int>>& taken) {
    std::vector<std::string> faults;
    for (const CFrameCommand& row : table) {
        if (row.route != CommandRoute::window && row.route != CommandRoute::builds) continue;
        const auto found = taken.find(row.route);
        if (found == taken.end() || !found->second.count(row.id))
            faults.push_back("'" + row_name(row) + "' is routed to " +
                             (row.route == CommandRoute::window ? "the focused window" : "the builds") +
                             ", where nothing takes it");
    }
    return faults;
}

// A copy of the table with the change made to it.
std::vector<CFrameCommand> doctored(const std::function<void(std::vector<CFrameCommand>&)>& change) {
    std::vector<CFrameCommand> table(frame_commands().begin(), frame_commands().end());
    change(table);
    return table;
}

CFrameCommand& row_of(std::vector<CFrameCommand>& table, int id) {
    for (CFrameCommand& row : table)
        if (row.id == id) return row;
    throw std::logic_error("no row " + std::to_string(id));
}

class FrameCommands : public zek_test::FrameFixture {
protected:
    QMenu* menu_titled(const char* title) const {
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu() && top->text() == title) return top->menu();
        return nullptr;
    }
};

TEST_F(FrameCommands, EveryRowIsReachedAndNamesWhoCarriesItOut) {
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

// No key is given to two rows: on a table with a second Ctrl+F row the check
// names both, as the frame would have run neither.
TEST_F(FrameCommands, NoKeyIsGivenToTwoRows) {
    EXPECT_EQ(keys_given_twice(frame_commands()), std::vector<std::string>{});
    const std::vector<CFrameCommand> twice = doctored([](std::vector<CFrameCommand>& table) {
        CFrameCommand second = row_of(table, CMD_FIND);
        second.id = 4242;
        second.text = "Find &Again";
        table.push_back(second);
    });
    EXPECT_EQ(keys_given_twice(twice), std::vector<std::string>{"Ctrl+F is the key of '&Find...' 'Find &Again'"});
}

// Every row routed to the focused window is taken by one of the windows (a C
// source, an assembly source, the Output window), and every row routed to
// the builds by the build controller, asked in the real frame. On a table
// that routes Find to the window, which no window takes, the check names it.
TEST_F(FrameCommands, EveryRoutedRowHasAReceiver) {
    const std::vector<CFrameCommand> find_to_window = doctored([](std::vector<CFrameCommand>& table) {
        CFrameCommand& find = row_of(table, CMD_FIND);
        find.route = CommandRoute::window;
        find.handler = nullptr;
    });
    std::map<CommandRoute, std::set<int>> taken;
    // The builds first, with no window open: a command they take then
    // finds nothing to build.
    for (const std::span<const CFrameCommand> table :
         {frame_commands(), std::span<const CFrameCommand>(find_to_window)})
        for (const CFrameCommand& row : table)
            if (row.route == CommandRoute::builds && frame->builds().command(row.id, nullptr))
                taken[CommandRoute::builds].insert(row.id);
    // Save As on the two source windows is cancelled.
    choose("");
    choose("");
    const std::vector<CChildWindow*> windows = {frame->open_file(make_file("w.c", "void main(void)\n{\n}\n")),
                                                frame->open_file(make_file("w.asm", "\tnop\n")),
                                                frame->show_output_window(nullptr)};
    for (CChildWindow* window : windows) {
        ASSERT_NE(window, nullptr);
        for (const std::span<const CFrameCommand> table :
             {frame_commands(), std::span<const CFrameCommand>(find_to_window)})
            for (const CFrameCommand& row : table)
                if (row.route == CommandRoute::window && window->on_command(row.id))
                    taken[CommandRoute::window].insert(row.id);
    }
    settle();
    EXPECT_EQ(rows_no_receiver_takes(frame_commands(), taken), std::vector<std::string>{});
    EXPECT_EQ(rows_no_receiver_takes(find_to_window, taken),
              std::vector<std::string>{"'&Find...' is routed to the focused window, where nothing takes it"});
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
