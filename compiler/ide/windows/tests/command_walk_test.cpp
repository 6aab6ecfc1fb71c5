// Every command of every menu and of the toolbar, walked in the real frame
// with a C window, an assembly window and a project open, and with each of
// the kinds of window in front: each command is either enabled and handled
// (its dialogs answered by Cancel, its questions by the fixture), or
// disabled because one of the rules below says it cannot do anything.
//
// The rules, as the environment states them:
// - New, Open, Exit, the recent files, New Project, Open Project, Target,
//   every option dialog, Colors, Font, Wizard, About, Help and the Window
//   commands are the frame's own: always enabled.
// - Save, Save As, Cut, Paste, Find and Replace are the focused window's:
//   they need a C or assembly window in front (the Listing and Output
//   windows hold no file and take no edits). Copy needs any window in front.
// - Edit Project edits the open project: it needs one.
// - Build goes to the assembly window in front (it assembles), else, while
//   [Build options] Compile is on, to the C window in front, the project,
//   or the only C window there is.
// - Compile goes to the C window in front, the project, or the only C window.
// - Assemble and Program go to the assembly window in front or the only one.
// - Program starts the programmer command, Simulate the simulator command;
//   without one they would do nothing.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <map>
#include <set>

#include "compiler/devices/catalogue.h"
#include "compiler/ide/project/project.h"
#include "compiler/ide/settings/settings_file.h"
#include "compiler/ide/windows/build_controller.h"
#include "compiler/ide/windows/options_dialogs.h"
#include "compiler/ide/windows/project_dialog.h"
#include "frame_fixture.h"

namespace {

// What the rules look at.
struct Situation {
    int front = -1;  // the kind of the window in front, -1 for none
    bool project = false;
    int c_windows = 0;
    int asm_windows = 0;
    bool simulator = false;
    bool programmer = false;
    bool compile_on = true;  // [Build options] Compile
};

bool expected_enabled(int id, const Situation& s) {
    const bool source = s.front == KIND_C || s.front == KIND_ASM;
    switch (id) {
    case CMD_SAVE:
    case CMD_SAVE_AS:
    case CMD_CUT:
    case CMD_PASTE:
    case CMD_FIND:
    case CMD_REPLACE: return source;
    case CMD_COPY: return s.front != -1;
    case CMD_EDIT_PROJECT: return s.project;
    case CMD_BUILD:
        return s.front == KIND_ASM || (s.compile_on && (s.front == KIND_C || s.project || s.c_windows == 1));
    case CMD_COMPILE: return s.front == KIND_C || s.project || s.c_windows == 1;
    case CMD_ASSEMBLE: return s.front == KIND_ASM || s.asm_windows >= 1;
    case CMD_PROGRAM: return s.programmer && (s.front == KIND_ASM || s.asm_windows >= 1);
    case CMD_SIMULATE: return s.simulator;
    default: return true;
    }
}

class CommandWalk : public zek_test::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // The real dialogs, each answered by Cancel as soon as it is up.
        frame->choose_file = nullptr;
        m_closer.setInterval(10);
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                if (qobject_cast<QFileDialog*>(dialog)) dialogs_answered.insert("file chooser");
                if (dynamic_cast<CColorsDialog*>(dialog)) dialogs_answered.insert("Colors");
                if (dynamic_cast<CBuildOptionsDialog*>(dialog)) dialogs_answered.insert("Build options");
                if (dynamic_cast<CProjectDialog*>(dialog)) dialogs_answered.insert("Project");
                dialog->reject();
            }
        });
        m_closer.start();
        // Nothing the walk starts may reach a real program.
        write_setting("Tools", "Simulator", "no-such-simulator-here");
        write_setting("Tools", "Programmer", "no-such-programmer-here");
        write_setting("PIC16F84", "Assembler", "no-such-assembler-here");
        write_setting("Zek", "Directory", dir() + "/no help here");
        frame->builds().assembler_timeout_ms = 5000;
    }
    void TearDown() override {
        m_closer.stop();
        FrameFixture::TearDown();
    }

    Situation situation() const {
        Situation s;
        if (CChildWindow* front = frame->active_child()) s.front = front->kind();
        s.project = frame->builds().project() != nullptr;
        for (CChildWindow* child : frame->children()) {
            s.c_windows += child->kind() == KIND_C ? 1 : 0;
            s.asm_windows += child->kind() == KIND_ASM ? 1 : 0;
        }
        s.simulator = !read_setting("Tools", "Simulator", "").empty();
        s.programmer = !read_setting("Tools", "Programmer", "").empty();
        s.compile_on = read_setting_int("Build options", "Compile", 1) != 0;
        return s;
    }

    // The commands of the menus (their items' ids) and of the toolbar.
    std::vector<int> menu_commands() const {
        std::vector<int> ids;
        for (QAction* top : frame->menuBar()->actions())
            if (QMenu* menu = top->menu())
                for (QAction* a : menu->actions())
                    if (!a->isSeparator() && a->data().isValid()) ids.push_back(a->data().toInt());
        return ids;
    }
    std::vector<QAction*> toolbar_buttons() const {
        std::vector<QAction*> buttons;
        for (QAction* a : frame->findChild<QToolBar*>("toolbar")->actions())
            if (!a->isSeparator()) buttons.push_back(a);
        return buttons;
    }

    // Each command's state matches its rule; the enabled ones are handled.
    void walk(const std::string& what, const std::function<CChildWindow*()>& bring_to_front, bool run) {
        for (int id : menu_commands()) {
            if (id == CMD_EXIT) continue;  // last of all
            SCOPED_TRACE(what + ", command " + std::to_string(id));
            if (CChildWindow* front = bring_to_front()) frame->activate(front);
            settle();
            // As the user opens the menus to reach the commands.
            for (QAction* top : frame->menuBar()->actions())
                if (QMenu* menu = top->menu()) Q_EMIT menu->aboutToShow();
            QAction* a = frame->action(id);
            if (!a) continue;  // a recent file that a command before replaced
            const Situation s = situation();
            EXPECT_TRUE(a->isVisible());
            EXPECT_EQ(a->isEnabled(), expected_enabled(id, s));
            if (!run || !a->isEnabled()) continue;
            EXPECT_TRUE(frame->command(id));
            EXPECT_TRUE(zek_test::turn_events_until(
                [&] { return !frame->busy() && !frame->builds().running() && !QApplication::activeModalWidget(); },
                std::chrono::seconds(60)));
            settle();
            EXPECT_TRUE(frame->isVisible());
        }
        // The toolbar's buttons are the menu's commands, in the same state.
        for (QAction* button : toolbar_buttons()) EXPECT_EQ(button, frame->action(button->data().toInt())) << what;
    }

    QTimer m_closer;
    std::set<std::string> dialogs_answered;
};

TEST_F(CommandWalk, EveryCommandIsHandledOrDisabledByItsRule) {
    // The toolbar: New, Open, Save, then Build, Compile, Assemble, Program.
    std::vector<int> toolbar_ids;
    std::vector<std::string> tips;
    for (QAction* button : toolbar_buttons()) {
        toolbar_ids.push_back(button->data().toInt());
        tips.push_back(button->toolTip().toStdString());
        EXPECT_FALSE(button->icon().isNull());
    }
    EXPECT_EQ(toolbar_ids,
              (std::vector<int>{CMD_NEW, CMD_OPEN, CMD_SAVE, CMD_BUILD, CMD_COMPILE, CMD_ASSEMBLE, CMD_PROGRAM}));
    EXPECT_EQ(tips, (std::vector<std::string>{"New", "Open", "Save", "Build", "Compile", "Assemble", "Program"}));

    // Nothing open: the states alone (running New would open a window).
    walk(
        "nothing open", [] { return nullptr; }, false);
    EXPECT_FALSE(frame->action(CMD_SAVE)->isEnabled());
    EXPECT_FALSE(frame->action(CMD_BUILD)->isEnabled());

    const auto [c_window, asm_window] = open_walk_windows_and_project();
    ASSERT_NE(c_window, nullptr);
    ASSERT_NE(asm_window, nullptr);
    frame->show_output_window(nullptr);
    settle();
    QPointer<CChildWindow> c_front(c_window), asm_front(asm_window);

    walk(
        "C window in front", [&] { return c_front.data(); }, true);
    walk(
        "assembly window in front", [&] { return asm_front.data(); }, true);
    walk(
        "Output window in front",
        [&]() -> CChildWindow* {
            for (CChildWindow* child : frame->children())
                if (dynamic_cast<COutputWindow*>(child)) return child;
            return frame->show_output_window(nullptr);
        },
        true);
    // Without Compile in the build options only an assembly window builds.
    write_setting("Build options", "Compile", "0");
    walk(
        "C window in front, Compile off", [&] { return c_front.data(); }, false);
    // Without a programmer or a simulator named, their buttons are off.
    write_setting("Tools", "Programmer", "");
    write_setting("Tools", "Simulator", "");
    walk(
        "assembly window in front, no tools", [&] { return asm_front.data(); }, false);
    EXPECT_FALSE(frame->action(CMD_PROGRAM)->isEnabled());

    // A right click in each kind of window opens its context menu with the
    // build commands it takes; the Listing window has none.
    using Items = std::vector<std::string>;
    EXPECT_EQ(context_items(right_click(*c_front)), (Items{"Build", "Compile"}));
    EXPECT_EQ(context_items(right_click(*asm_front)), (Items{"Build", "Assemble", "Program"}));
    EXPECT_EQ(context_items(right_click(*frame->show_output_window(nullptr))),
              (Items{"Build", "Compile", "Assemble", "Program"}));
    for (CChildWindow* child : frame->children()) {
        if (child->kind() == KIND_TEXT && !dynamic_cast<COutputWindow*>(child)) {
            EXPECT_EQ(right_click(*child), nullptr) << child->title();
        }
    }
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();

    // The dialogs came up and were answered: the file chooser, the Colors
    // dialog, the option dialogs among them.
    for (const char* dialog : {"file chooser", "Colors", "Build options", "Project"})
        EXPECT_TRUE(dialogs_answered.count(dialog)) << dialog;

    // Exit closes the frame.
    for (CChildWindow* child : frame->children()) child->set_modified(false);
    EXPECT_TRUE(frame->command(CMD_EXIT));
    settle();
    EXPECT_FALSE(frame->isVisible());
}

}  // namespace
