// The frame with its child windows, offscreen: commands sent by id, questions
// answered by the test, files checked on disk.
#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QTest>
#include <QToolBar>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <grp.h>
#include <unistd.h>

#include "compiler/devices/catalogue.h"
#include "compiler/ide/editor/colour_edit.h"
#include "compiler/ide/project/project.h"
#include "compiler/ide/settings/settings_file.h"
#include "compiler/ide/windows/build_controller.h"
#include "compiler/ide/windows/colour_edit_view.h"
#include "compiler/ide/windows/frame_commands.h"
#include "compiler/ide/windows/ide_application.h"
#include "platform/profile.h"
#include "frame_fixture.h"
#include "widgets/page_opening.h"
#include "widgets/tests/fake_opener.h"

namespace {

using zek_test::read_file;

// The colour a line shows at a column: its last run at or before the column.
COLORREF colour_at(const CColorLine& line, std::int32_t column) {
    COLORREF colour = line.color();
    for (const CColorRun& run : line.runs())
        if (run.m_column <= column) colour = run.m_color;
    return colour;
}

class Frame : public zek_test::FrameFixture {
protected:
    CTextView& view_of(CChildWindow* child) { return *static_cast<ColourEditView*>(child->edit().widget())->view(); }
    ColourEditView& control_of(CChildWindow* child) { return *static_cast<ColourEditView*>(child->edit().widget()); }
    static CChildWindow* child_of_sub(QMdiSubWindow* sub) { return dynamic_cast<CChildWindow*>(sub->widget()); }
    // Makes the file look changed on disk after it was loaded.
    void touch_later(const std::string& path, const std::string& content) {
        zek_test::write_file(path, content);
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    }
    CChildWindow* open(const std::string& path) {
        state.file_buffer = path;
        frame->command(CMD_OPEN_FILE_BUFFER);
        return child_titled(path);
    }
    // Opens a file made of the content in the active window, the focus in its text.
    CChildWindow* open_with_focus(const std::string& name, const std::string& content) {
        CChildWindow* child = open(make_file(name, content));
        if (child == nullptr) return nullptr;
        frame->activate(child);
        control_of(child).setFocus();
        settle();
        return child;
    }
    // Waits (at most some 30 s) for a file that a started program writes
    // whole under another name and then renames.
    static std::string wait_for_file(const std::string& path) {
        for (int i = 0; i < 600 && !std::filesystem::exists(path); ++i) {
            settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return read_file(path);
    }
    // A script that writes its arguments, one a line, into a file.
    std::string recording_script(const std::string& name, const std::string& record) {
        const std::string path = make_file(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                                     record + ".part'\nmv '" + record + ".part' '" + record + "'\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
};

TEST_F(Frame, ShowsItsMenusToolbarAndStatusBar) {
    EXPECT_EQ(frame->windowTitle(), "Zek IDE");
    for (int id :
         {CMD_NEW, CMD_OPEN, CMD_SAVE, CMD_SAVE_AS, CMD_EXIT, CMD_CUT, CMD_COPY, CMD_PASTE, CMD_SIMULATE, CMD_COLORS,
          CMD_FONT, CMD_HELP, CMD_TILE, CMD_CASCADE, CMD_OPTIMIZATIONS, CMD_DEFAULT_LIBRARIES, CMD_ABOUT})
        EXPECT_NE(frame->action(id), nullptr) << id;
    // The project commands and the chip choice share their own menu.
    QMenu* project_menu = nullptr;
    for (QAction* a : frame->menuBar()->actions()) {
        if (a->text() == "&Project") project_menu = a->menu();
    }
    ASSERT_NE(project_menu, nullptr);
    for (int id : {CMD_NEW_PROJECT, CMD_OPEN_PROJECT, CMD_EDIT_PROJECT, CMD_TARGET})
        EXPECT_TRUE(project_menu->actions().contains(frame->action(id))) << id;
    // No Undo in the colour editor's Edit menu.
    EXPECT_EQ(frame->action(CMD_UNDO), nullptr);
    EXPECT_EQ(frame->status_text(1), "PIC16F84");
    ASSERT_NE(frame->findChild<QToolBar*>("toolbar"), nullptr);
    open(make_file("first.c", "char x;\n"));
    save_screenshot(*frame, "ide_frame_toolbar");
}

TEST_F(Frame, WindowMenuListsTheChildWindowsAndActivatesThem) {
    CChildWindow* first = open(make_file("one.c", "x\n"));
    CChildWindow* second = open(make_file("two.asm", "y\n"));
    QMenu* window_menu = nullptr;
    for (QAction* a : frame->menuBar()->actions())
        if (a->text() == "&Window") window_menu = a->menu();
    ASSERT_NE(window_menu, nullptr);
    Q_EMIT window_menu->aboutToShow();
    std::vector<QString> listed;
    QAction* first_item = nullptr;
    for (QAction* a : window_menu->actions())
        if (a->isCheckable()) {
            listed.push_back(a->text());
            if (!first_item) first_item = a;
        }
    EXPECT_EQ(listed, (std::vector<QString>{QString::fromStdString("&1 " + first->title()),
                                            QString::fromStdString("&2 " + second->title())}));
    EXPECT_EQ(frame->active_child(), second);
    first_item->trigger();
    EXPECT_EQ(frame->active_child(), first);
    Q_EMIT window_menu->aboutToShow();  // listed again, not twice
    int checkable = 0;
    for (QAction* a : window_menu->actions()) checkable += a->isCheckable() ? 1 : 0;
    EXPECT_EQ(checkable, 2);
}

TEST_F(Frame, NewOpenAndSaveAs) {
    frame->command(CMD_NEW);
    CChildWindow* untitled = child_titled(dir() + "/untitled.c");
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(untitled->kind(), KIND_C);
    // Bound to no file until it is saved under a name.
    EXPECT_FALSE(std::filesystem::exists(dir() + "/untitled.c"));
    // It takes most of the frame, and its text is of a readable size.
    const QSize area = frame->mdi_area()->viewport()->size();
    EXPECT_GE(untitled->parentWidget()->width(), area.width() / 2);
    EXPECT_GE(untitled->parentWidget()->height(), area.height() / 2);
    EXPECT_GE(QFontInfo(font_of(view_of(untitled).font())).pixelSize(), 12);

    const std::string c_file = make_file("src/main.c", "int x;\n");
    const std::string asm_file = make_file("src/prog.ASM", "\tnop\n");
    const std::string no_dot = make_file("src/noext.c", "char c;\n");
    struct Case {
        std::string chosen;
        std::string opened;  // empty: nothing opens
        WindowKind kind;
    };
    const Case cases[] = {
        {c_file, c_file, KIND_C},
        {asm_file, asm_file, KIND_ASM},
        {dir() + "/src/noext", no_dot, KIND_C},  // ".c" is added to a name without one
        {dir() + "/src/missing.c", "", KIND_C},  // Open does not make files
        {"", "", KIND_C},                        // cancelled
    };
    for (const Case& c : cases) {
        const std::size_t before = frame->children().size();
        choose(c.chosen);
        frame->command(CMD_OPEN);
        settle();
        if (c.opened.empty()) {
            EXPECT_EQ(frame->children().size(), before) << c.chosen;
            // A mistyped name is said to be missing.
            if (!c.chosen.empty()) {
                ASSERT_FALSE(asked.empty()) << c.chosen;
                EXPECT_EQ(asked.back().text, "The file '" + c.chosen + "' does not exist");
            }
            continue;
        }
        CChildWindow* child = child_titled(c.opened);
        ASSERT_NE(child, nullptr) << c.chosen;
        EXPECT_EQ(child->kind(), c.kind) << c.chosen;
        EXPECT_EQ(child->edit().text(), read_file(c.opened));
        EXPECT_EQ(state.last_folder, dir() + "/src/");
    }

    // Save As writes the text under the new name and puts it first in the list.
    CChildWindow* main_window = child_titled(c_file);
    frame->activate(main_window);
    const std::string copy = dir() + "/src/copy.c";
    choose(copy);
    frame->command(CMD_SAVE_AS);
    EXPECT_EQ(read_file(copy), "int x;\n");
    EXPECT_EQ(main_window->title(), copy);
    EXPECT_EQ(recent_file(1), copy);
    EXPECT_EQ(frame->recent_file_items().front(), copy);
}

// Two new windows are two files: typed into, each saved asks for its name,
// and a name that the other window holds is refused.
TEST_F(Frame, TwoNewWindowsTypedIntoAndSavedAreTwoFiles) {
    make_file("untitled2.c", "a file of the user's\n");
    const auto type_into = [this](CChildWindow* child, const QString& text) {
        frame->activate(child);
        QTest::keyClicks(static_cast<QAbstractScrollArea*>(child->edit().widget())->viewport(), text);
    };
    frame->command(CMD_NEW);
    CChildWindow* first = frame->active_child();
    type_into(first, "char first;");
    frame->command(CMD_NEW);
    CChildWindow* second = frame->active_child();
    ASSERT_NE(first, second);
    type_into(second, "char second;");
    // untitled2.c is a file of the folder already: the second window is the third name.
    EXPECT_EQ(first->title(), dir() + "/untitled.c");
    EXPECT_EQ(second->title(), dir() + "/untitled3.c");

    // Save of a new window asks for the name; cancelled, nothing is written.
    frame->activate(first);
    frame->command(CMD_SAVE);
    EXPECT_FALSE(std::filesystem::exists(dir() + "/untitled.c"));
    EXPECT_TRUE(first->modified());
    choose(dir() + "/one.c");
    frame->command(CMD_SAVE);
    EXPECT_EQ(first->title(), dir() + "/one.c");
    EXPECT_FALSE(first->modified());

    // The first window's file is not the second's.
    frame->activate(second);
    choose(dir() + "/one.c");
    frame->command(CMD_SAVE);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text.rfind("The file '", 0), 0u);
    EXPECT_NE(asked[0].text.find("' is open in another window"), std::string::npos);
    EXPECT_TRUE(second->modified());
    choose(dir() + "/two.c");
    frame->command(CMD_SAVE);

    EXPECT_EQ(read_file(dir() + "/one.c"), "char first;");
    EXPECT_EQ(read_file(dir() + "/two.c"), "char second;");
    EXPECT_EQ(read_file(dir() + "/untitled2.c"), "a file of the user's\n");
    EXPECT_FALSE(std::filesystem::exists(dir() + "/untitled.c"));
    EXPECT_FALSE(std::filesystem::exists(dir() + "/untitled3.c"));
    // Saved again, each goes to its own file without a question.
    type_into(first, " ");
    frame->activate(first);
    frame->command(CMD_SAVE);
    EXPECT_EQ(read_file(dir() + "/one.c"), "char first; ");
    EXPECT_EQ(read_file(dir() + "/two.c"), "char second;");
    EXPECT_EQ(asked.size(), 1u);
}

// The program's own file chooser, answered as a user answers it: Save As of
// a new window offers the C filters and adds ".c" to a typed name; New
// Project adds ".zek", and the Project dialog's Add button asks the chooser
// again, for the project's inputs.
TEST_F(Frame, TheFileChooserOfTheCommandsAddsTheFiltersExtension) {
    frame->choose_file = nullptr;
    const auto type_name = [](const std::string& name, QStringList* filters, QString* suffix) {
        return [name, filters, suffix](QDialog& dialog) {
            auto* chooser = qobject_cast<QFileDialog*>(&dialog);
            ASSERT_NE(chooser, nullptr);
            *filters = chooser->nameFilters();
            *suffix = chooser->defaultSuffix();
            // Typed into the name field, as a user does.
            auto* field = chooser->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(field, nullptr);
            field->setText(QString::fromStdString(name));
            static_cast<QDialog*>(chooser)->accept();
        };
    };
    QStringList filters;
    QString suffix;
    frame->command(CMD_NEW);
    CChildWindow* untitled = frame->active_child();
    QTest::keyClicks(static_cast<QAbstractScrollArea*>(untitled->edit().widget())->viewport(), "char c;");
    when_modal(type_name(dir() + "/typed", &filters, &suffix));
    frame->command(CMD_SAVE_AS);
    EXPECT_EQ(filters, (QStringList{"C Files(*.c)", "All Files(*)"}));
    EXPECT_EQ(suffix, "c");
    EXPECT_EQ(read_file(dir() + "/typed.c"), "char c;");
    EXPECT_EQ(untitled->title(), dir() + "/typed.c");
    EXPECT_EQ(recent_file(1), dir() + "/typed.c");

    // New Project, then in the Project dialog Add and OK.
    const std::string source = dir() + "/typed.c";
    QStringList add_filters;
    QString add_suffix;
    when_modal(type_name(dir() + "/proj", &filters, &suffix));
    when_modal([&](QDialog& project_dialog) {
        project_dialog.findChild<QLineEdit*>("output")->setText(QString::fromStdString(dir() + "/proj.asm"));
        QTest::mouseClick(project_dialog.findChild<QPushButton*>("add"), Qt::LeftButton);
        project_dialog.accept();
    });
    when_modal(type_name(source, &add_filters, &add_suffix));
    frame->command(CMD_NEW_PROJECT);
    settle();
    EXPECT_EQ(filters, (QStringList{"Prj Files(*.zek)", "All Files(*)"}));
    EXPECT_EQ(suffix, "zek");
    EXPECT_EQ(add_filters.value(0), "C Files(*.c)");
    ASSERT_NE(frame->builds().project(), nullptr);
    EXPECT_EQ(frame->builds().project()->project_path(), dir() + "/proj.zek");
    EXPECT_EQ(frame->builds().project()->sources(), std::vector<std::string>{source});
    EXPECT_TRUE(modal_answers.empty());
}

// The Colors dialog as a user works it: an entry chosen in the list, a
// swatch clicked, "No syntax" cleared, OK. Every open window shows the new
// colours, and zekw.ini keeps them at once.
TEST_F(Frame, TheColorsDialogColoursEveryWindowAndTheSettingsKeepIt) {
    frame->colors_dialog = nullptr;
    CChildWindow* c = open(make_file("shown.c",
                                     "/* the buttons of the board */\nchar count;\n\nvoid main(void)\n{\n"
                                     "    while (1) {\n        count = count + 1;\n    }\n}\n"));
    CChildWindow* a = open(make_file("shown.asm", "\tnop\n"));
    frame->activate(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    settle();
    QColor sample_text, sample_background;
    when_modal([&](QDialog& dialog) {
        auto* items = dialog.findChild<QListWidget*>("items");
        ASSERT_NE(items, nullptr);
        const auto pick = [&](int row, int swatch) {
            items->setCurrentRow(row);
            QTest::mouseClick(dialog.findChild<QWidget*>(QString("swatch%1").arg(swatch)), Qt::LeftButton);
        };
        pick(4, 3);   // Background: silver
        pick(2, 8);   // Comments: teal
        pick(1, 11);  // C keywords: red
        auto* no_syntax = dialog.findChild<QCheckBox*>("no_syntax");
        EXPECT_TRUE(no_syntax->isChecked());  // colouring is off at first
        no_syntax->setChecked(false);
        const QPalette sample = dialog.findChild<QLabel*>("sample")->palette();
        sample_text = sample.color(QPalette::WindowText);
        sample_background = sample.color(QPalette::Window);
        save_screenshot(dialog, "colors_dialog");
        dialog.accept();
    });
    frame->command(CMD_COLORS);
    EXPECT_EQ(sample_text, QColor(255, 0, 0));
    EXPECT_EQ(sample_background, QColor(192, 192, 192));
    EXPECT_EQ(view_of(c).background(), rgb(192, 192, 192));
    EXPECT_EQ(view_of(a).background(), rgb(192, 192, 192));
    EXPECT_EQ(colour_at(*view_of(c).line_at(0), 3), rgb(0, 128, 128));  // the comment
    EXPECT_EQ(colour_at(*view_of(c).line_at(1), 0), rgb(255, 0, 0));    // "char"
    EXPECT_EQ(read_setting("Colors", "Background", ""), "3");
    EXPECT_EQ(read_setting("Colors", "Comment", ""), "8");
    EXPECT_EQ(read_setting("Colors", "CKeyWord", ""), "11");
    EXPECT_EQ(read_setting("Colors", "SynCol", ""), "1");
    save_screenshot(*frame, "ide_coloured_c_window");

    // Cancel keeps everything.
    when_modal([](QDialog& dialog) {
        dialog.findChild<QListWidget*>("items")->setCurrentRow(4);
        QTest::mouseClick(dialog.findChild<QWidget*>("swatch0"), Qt::LeftButton);
        dialog.reject();
    });
    frame->command(CMD_COLORS);
    EXPECT_EQ(view_of(c).background(), rgb(192, 192, 192));
    EXPECT_EQ(read_setting("Colors", "Background", ""), "3");
}

TEST_F(Frame, FiveOpenedFilesLeaveTheNewestFourInTheFileMenu) {
    std::vector<std::string> files;
    for (const char* name : {"a.c", "b.c", "c.asm", "d.c", "e.c"}) files.push_back(make_file(name, "x\n"));
    for (const std::string& f : files) {
        choose(f);
        frame->command(CMD_OPEN);
        settle();
    }
    const std::vector<std::string> newest = {files[4], files[3], files[2], files[1]};
    EXPECT_EQ(frame->recent_file_items(), newest);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(recent_file(n), newest[static_cast<std::size_t>(n - 1)]);

    // A recent-file command opens its entry and moves it first.
    frame->children().front()->parentWidget()->close();
    settle();
    frame->command(CMD_RECENT_FILE_1 + 3);
    settle();
    EXPECT_EQ(frame->recent_file_items().front(), files[1]);
    EXPECT_NE(child_titled(files[1]), nullptr);
}

TEST_F(Frame, ADroppedFileOpensAndIsRemembered) {
    const std::string dropped = make_file("dropped.c", "void main() {}\n");
    frame->open_dropped({dropped, make_file("second.c", "")});
    settle();
    ASSERT_NE(child_titled(dropped), nullptr);
    EXPECT_EQ(child_titled(dir() + "/second.c"), nullptr);
    EXPECT_EQ(recent_file(1), dropped);
}

TEST_F(Frame, BusyStateShowsOnlyTheBusyMenuAndIgnoresCommands) {
    frame->command(CMD_BUSY);
    EXPECT_TRUE(frame->busy());
    std::vector<QString> shown;
    for (QAction* a : frame->menuBar()->actions())
        if (a->isVisible()) shown.push_back(a->text());
    EXPECT_EQ(shown, std::vector<QString>{"Busy..."});
    EXPECT_FALSE(frame->findChild<QToolBar*>("toolbar")->isEnabled());
    save_screenshot(*frame, "ide_busy_menu");

    EXPECT_FALSE(frame->command(CMD_NEW));
    frame->post_command(CMD_NEW);
    settle();
    EXPECT_TRUE(frame->children().empty());

    frame->command(CMD_IDLE);
    EXPECT_FALSE(frame->busy());
    shown.clear();
    for (QAction* a : frame->menuBar()->actions())
        if (a->isVisible()) shown.push_back(a->text());
    EXPECT_EQ(shown.size(), 7u);
    EXPECT_TRUE(frame->command(CMD_NEW));
    EXPECT_EQ(frame->children().size(), 1u);
}

// The status bar shows the caret's line and column as the keys move it, and
// the window's title marks unsaved changes until they are saved.
TEST_F(Frame, StatusBarShowsTheCaretLineAndColumnAndTheTitleMarksChanges) {
    const std::string path = make_file("lines.c", "a\nbcd\nc\nd\n");
    CChildWindow* child = open(path);
    ASSERT_NE(child, nullptr);
    child->edit().select_line(2);
    child->update_caret_line();
    EXPECT_EQ(frame->status_text(2), "Ln 3, Col 1");
    child->edit().select_line(0);
    child->update_caret_line();
    EXPECT_EQ(frame->status_text(2), "Ln 1, Col 1");
    QWidget* edit = child->edit().widget();
    frame->activate(child);
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Right);
    QTest::keyClick(edit, Qt::Key_Right);
    settle();
    EXPECT_EQ(frame->status_text(2), "Ln 2, Col 3");

    QWidget* sub = child->parentWidget();
    EXPECT_FALSE(sub->isWindowModified());
    QTest::keyClick(edit, Qt::Key_X);
    settle();
    EXPECT_TRUE(child->modified());
    EXPECT_TRUE(sub->isWindowModified());
    // Later keys leave the mark as it stands (the window's frame is not
    // marked again, nor its title bar painted, at every key), and the
    // caret's new place in the status bar lays out neither it nor the frame.
    struct CEventCounter : QObject {
        QEvent::Type type;
        int count = 0;
        explicit CEventCounter(QEvent::Type t) : type(t) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == type) ++count;
            return false;
        }
    } marked(QEvent::ModifiedChange), laid_out(QEvent::LayoutRequest);
    // And the keys repaint the row they change, not the whole text.
    struct CPaintedArea : QObject {
        QRegion area;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) area += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } painted;
    QWidget* text_area = static_cast<QAbstractScrollArea*>(edit)->viewport();
    child->installEventFilter(&marked);
    frame->statusBar()->installEventFilter(&laid_out);
    frame->installEventFilter(&laid_out);
    text_area->installEventFilter(&painted);
    QTest::keyClicks(edit, "yz");
    settle();
    child->removeEventFilter(&marked);
    frame->statusBar()->removeEventFilter(&laid_out);
    frame->removeEventFilter(&laid_out);
    text_area->removeEventFilter(&painted);
    EXPECT_EQ(marked.count, 0);
    EXPECT_EQ(laid_out.count, 0);
    const int row = static_cast<ColourEditView*>(edit)->view()->line_height();
    EXPECT_FALSE(painted.area.isEmpty());
    EXPECT_GE(painted.area.boundingRect().top(), row) << "the first row is not painted again";
    EXPECT_LT(painted.area.boundingRect().bottom(), 2 * row) << "the rows below are not painted again";
    EXPECT_EQ(frame->status_text(2), "Ln 2, Col 6");
    EXPECT_TRUE(sub->isWindowModified());
    EXPECT_EQ(child->title(), path) << "the mark is no part of the file's name";
    frame->command(CMD_SAVE);
    EXPECT_FALSE(sub->isWindowModified());
    save_screenshot(*frame, "caret_line_and_column");
}

// The status bar shows the caret's new place as soon as a key, a click or a
// paste has moved it, before anything queued runs; a key that moves nothing
// (Shift alone, a key released) leaves the field as it stands; the blanks of
// Tab, typed one after another, end at the next multiple of four columns.
TEST_F(Frame, TheStatusBarShowsTheCaretsPlaceAsTheKeyMovesIt) {
    CChildWindow* child = open_with_focus("moves.c", "int a;\nint bc;\n");
    ASSERT_NE(child, nullptr);
    ColourEditView& view = control_of(child);
    const int column_width = view.view()->char_width(), line_height = view.view()->line_height();
    struct Case {
        const char* name;
        std::function<void()> move;
        const char* shown;
    };
    QGuiApplication::clipboard()->setText("ab");
    const Case cases[] = {
        {"Down", [&] { QTest::keyClick(&view, Qt::Key_Down); }, "Ln 2, Col 1"},
        {"End", [&] { QTest::keyClick(&view, Qt::Key_End); }, "Ln 2, Col 8"},
        {"a typed character", [&] { QTest::keyClick(&view, Qt::Key_X); }, "Ln 2, Col 9"},
        {"Backspace", [&] { QTest::keyClick(&view, Qt::Key_Backspace); }, "Ln 2, Col 8"},
        {"Return", [&] { QTest::keyClick(&view, Qt::Key_Return); }, "Ln 3, Col 1"},
        {"Shift alone", [&] { QTest::keyClick(&view, Qt::Key_Shift); }, "Ln 3, Col 1"},
        {"a paste", [&] { QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier); }, "Ln 3, Col 3"},
        {"a click",
         [&] { QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(3 * column_width + 1, line_height / 2)); },
         "Ln 1, Col 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.move();
        EXPECT_EQ(frame->status_text(2).toStdString(), c.shown) << "before the queued events run";
        settle();
        EXPECT_EQ(frame->status_text(2).toStdString(), c.shown);
    }
    QTest::keyClick(&view, Qt::Key_Tab);
    settle();
    EXPECT_EQ(frame->status_text(2).toStdString(), "Ln 1, Col 5");
    EXPECT_EQ(child->edit().line(0), "int  a;");
    QTest::keyClick(&view, Qt::Key_Home);
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Tab);
    settle();
    EXPECT_EQ(child->edit().line(0), "i   nt  a;");
    EXPECT_EQ(frame->status_text(2).toStdString(), "Ln 1, Col 5");
}

// The status bar's caret field shows its text as a label of its font and
// size shows it, pixel for pixel, also a text with a character its font
// lacks; a key repaints the field alone, not the status bar or the frame
// behind it.
TEST_F(Frame, TheCaretFieldLooksLikeALabelAndAKeyRepaintsItAlone) {
    CChildWindow* child = open_with_focus("field.c", "int a;\nint AVAToTa;\n");
    ASSERT_NE(child, nullptr);
    ColourEditView& view = control_of(child);
    auto* field = frame->statusBar()->findChild<QLabel*>("status2");
    ASSERT_NE(field, nullptr);
    // A label of the status bar beside it, hidden, of the same size.
    QLabel label(frame->statusBar());
    label.setFixedSize(field->size());
    auto looks_alike = [&] {
        label.setText(field->text());
        const QImage drawn = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage wanted = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
        return drawn == wanted;
    };
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(frame->status_text(2).toStdString(), "Ln 2, Col 13");
    EXPECT_TRUE(looks_alike());
    save_screenshot(*frame->statusBar(), "caret_field");
    for (const char* text : {"Ln 1234567, Col 89", "Ln 2, Col \u20ac", ""}) {
        SCOPED_TRACE(text);
        frame->set_status_text(2, QString::fromUtf8(text));
        EXPECT_TRUE(looks_alike());
    }

    struct CPaints : QObject {
        std::map<QObject*, int> count;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++count[watched];
            return false;
        }
    } paints;
    for (QObject* watched :
         {static_cast<QObject*>(frame.get()), static_cast<QObject*>(frame->statusBar()), static_cast<QObject*>(field)})
        watched->installEventFilter(&paints);
    // The first key marks the window changed (its title, the commands that save it).
    QTest::keyClick(&view, Qt::Key_X);
    settle();
    frame->repaint();
    ASSERT_GE(paints.count[frame.get()], 1) << "the frame's paints are seen";
    paints.count.clear();
    QTest::keyClicks(&view, "yz");
    settle();
    for (QObject* watched :
         {static_cast<QObject*>(frame.get()), static_cast<QObject*>(frame->statusBar()), static_cast<QObject*>(field)})
        watched->removeEventFilter(&paints);
    EXPECT_EQ(frame->status_text(2).toStdString(), "Ln 2, Col 16");
    EXPECT_GE(paints.count[field], 1);
    EXPECT_EQ(paints.count[frame->statusBar()], 0);
    EXPECT_EQ(paints.count[frame.get()], 0);
    EXPECT_TRUE(looks_alike());
}

// The status bar's column is the one the caret is drawn at, also past the
// end of a line: after a click there, after Right past the end, and after Up
// from the end of a longer line.
TEST_F(Frame, TheStatusBarsColumnIsWhereTheCaretIsDrawnPastALinesEnd) {
    CChildWindow* child = open_with_focus("short.c", "ab\nlonger line\n");
    ASSERT_NE(child, nullptr);
    ColourEditView& view = control_of(child);
    const int column_width = view.view()->char_width(), line_height = view.view()->line_height();
    // The column of the caret on screen: the black bar beyond the text of the short line.
    auto drawn_column = [&]() {
        const QImage shot = view.viewport()->grab().toImage();
        const int y = line_height / 2;
        for (int x = 2 * column_width; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == QColor(Qt::black)) return x / column_width + view.view()->left_column();
        return -1;
    };
    struct Case {
        const char* name;
        std::function<void()> move;
    };
    const Case cases[] = {
        {"a click past the end",
         [&] {
             QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(9 * column_width + 1, line_height / 2));
         }},
        {"Right past the end",
         [&] {
             QTest::keyClick(&view, Qt::Key_Home);
             for (int i = 0; i < 6; ++i) QTest::keyClick(&view, Qt::Key_Right);
         }},
        {"Up from a longer line's end",
         [&] {
             QTest::keyClick(&view, Qt::Key_Down);
             QTest::keyClick(&view, Qt::Key_End);
             QTest::keyClick(&view, Qt::Key_Up);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.move();
        settle();
        const int column = drawn_column();
        EXPECT_GT(column, 2) << "the caret is drawn past the line's end";
        EXPECT_EQ(frame->status_text(2).toStdString(), caret_position_text(0, column).toStdString());
        if (std::string(c.name) == "Up from a longer line's end") save_screenshot(*frame, "caret_past_line_end");
    }
}

// A file opened while the Output window shows (File > Open, a double click
// on a report) stands above the Output window, not over it.
TEST_F(Frame, AFileOpenedWhileTheOutputShowsStandsClearOfIt) {
    frame->show_output_window(nullptr);
    settle();
    QWidget* output = frame->show_output_window(nullptr)->parentWidget();
    ASSERT_TRUE(output->isVisible());
    for (const char* name : {"one.c", "two.c", "three.h", "four.asm"}) {
        CChildWindow* child = open(make_file(name, "char c;\n"));
        ASSERT_NE(child, nullptr);
        settle();
        EXPECT_FALSE(child->parentWidget()->geometry().intersects(output->geometry()))
            << name << " over the Output window";
        EXPECT_GE(child->parentWidget()->height(), 120) << name;
    }
}

// File > Open shows the C files with their headers at first; Save As of a
// header offers the header type first, its name in the type's folder.
TEST_F(Frame, OpenShowsHeadersAndSaveAsOfAHeaderOffersItsType) {
    QStringList offered;
    frame->choose_file = [&](bool, const QStringList& filters) {
        offered = filters;
        return std::string();
    };
    frame->command(CMD_OPEN);
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_EQ(offered.front(), "C and Header Files(*.c *.h)");
    CChildWindow* header = open(make_file("defs.h", "#define SEVEN 7\n"));
    ASSERT_NE(header, nullptr);
    frame->activate(header);
    frame->command(CMD_SAVE_AS);
    EXPECT_EQ(offered, (QStringList{"H Files(*.h)", "C Files(*.c)", "All Files(*)"}));
}

// On a line longer than the view is wide, End puts the caret at the line's
// end inside the view, which has scrolled sideways to it; typing on past the
// right edge keeps the caret in view, and Home brings the view back to the
// line's start. The horizontal bar follows, and moving it shows the line's end.
TEST_F(Frame, TheViewFollowsTheCaretAlongALongLine) {
    const std::string long_line = "char a; /*" + std::string(300, 'x') + "*/ char end;";
    CChildWindow* child = open(make_file("long.c", "void main(void) {}\n" + long_line + "\n"));
    ASSERT_NE(child, nullptr);
    auto* view = dynamic_cast<ColourEditView*>(child->edit().widget());
    ASSERT_NE(view, nullptr);
    frame->activate(child);
    settle();
    const int width = view->viewport()->width();
    const std::int32_t column_width = view->view()->char_width();
    ASSERT_LT(width / column_width, static_cast<int>(long_line.size())) << "the line fits the view";
    // Where the caret stands on screen, in columns from the view's left edge.
    auto caret_in_view = [&] {
        const int x = (child->edit().caret_column() - view->view()->left_column()) * column_width;
        return x >= 0 && x + column_width <= width;
    };
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_End);
    settle();
    EXPECT_EQ(child->edit().caret_column(), static_cast<int>(long_line.size()));
    EXPECT_EQ(frame->status_text(2).toStdString(), "Ln 2, Col " + std::to_string(long_line.size() + 1));
    EXPECT_GT(view->view()->left_column(), 0);
    EXPECT_TRUE(caret_in_view()) << child->edit().caret_column() << " left " << view->view()->left_column();
    EXPECT_EQ(view->horizontalScrollBar()->value(), view->view()->left_column());
    EXPECT_EQ(view->horizontalScrollBar()->value(), view->horizontalScrollBar()->maximum());
    save_screenshot(*frame, "long_line_end");
    QTest::keyClicks(view, " char more;");
    settle();
    EXPECT_EQ(child->edit().line(1), long_line + " char more;");
    EXPECT_TRUE(caret_in_view());
    QTest::keyClick(view, Qt::Key_Home);
    settle();
    EXPECT_EQ(child->edit().caret_column(), 0);
    EXPECT_EQ(view->view()->left_column(), 0);
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
    // The bar alone reads the line to its end.
    ASSERT_TRUE(view->horizontalScrollBar()->isVisible());
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    settle();
    EXPECT_GE(view->view()->left_column() + width / column_width, static_cast<int>(long_line.size() + 11));
}

// Every message box of the environment is titled by its one name, which the
// frame's title carries with or without a project.
TEST_F(Frame, MessageBoxesAndTheFrameCarryOneName) {
    const std::pair<const char*, const char*> titles[] = {
        {"", "Zek IDE"},
        {"Zek", "Zek IDE"},
        {"ZEKW Message", "Zek IDE"},
        {"Error", "Zek IDE - Error"},
        {"Help error", "Zek IDE - Help error"},
    };
    for (const auto& [caption, title] : titles) EXPECT_EQ(environment_message_title(caption), title) << caption;
    std::string shown;
    const platform::MessageBoxHandler handler = titled_by_environment(
        [&shown](const std::string&, const std::string& caption, platform::MessageIcon, platform::MessageButtons) {
            shown = caption;
            return platform::ANSWER_OK;
        });
    handler("text", "ZEKW Message", platform::MessageIcon::Warning, platform::MessageButtons::Ok);
    EXPECT_EQ(shown, "Zek IDE");
    EXPECT_EQ(frame->windowTitle().toStdString().rfind(ENVIRONMENT_NAME, 0), 0u);
    EXPECT_EQ(project_frame_title("/w/counter.zek").rfind(ENVIRONMENT_NAME, 0), 0u);
}

TEST_F(Frame, LineEndsOfTheFileAreKeptByteForByte) {
    const std::pair<const char*, std::string> files[] = {
        {"crlf.c", "int a;\r\nint b;\r\n"},
        {"lf.c", "int a;\nint b;\n"},
        {"no_final_break.asm", "\tnop\n\tgoto $"},
        {"tabs.c", "\tint a;\r\n\t\tint b;\r\n"},
    };
    for (const auto& [name, content] : files) {
        const std::string path = make_file(name, content);
        CChildWindow* child = open(path);
        ASSERT_NE(child, nullptr) << name;
        frame->activate(child);
        frame->command(CMD_SAVE);
        EXPECT_EQ(read_file(path), content) << name;
    }
    // After an edit the file keeps its own line end.
    CChildWindow* lf = child_titled(dir() + "/lf.c");
    set_selection(control_of(lf), 0, 0);
    control_of(lf).send_message(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("int z;\r\n"));
    frame->activate(lf);
    frame->command(CMD_SAVE);
    EXPECT_EQ(read_file(dir() + "/lf.c"), "int z;\nint a;\nint b;\n");
}

TEST_F(Frame, EveryEditMarksTheWindowModifiedAndClosingAsks) {
    const std::string c_path = make_file("m.c", "int a;\n");
    const std::string asm_path = make_file("m.asm", "nop\n");
    for (const std::string& path : {c_path, asm_path}) {
        CChildWindow* child = open(path);
        ASSERT_NE(child, nullptr);
        EXPECT_FALSE(child->modified());
        frame->activate(child);
        set_selection(control_of(child), 0, 0);
        control_of(child).send_message(WM_CHAR, 'x', 0);
        EXPECT_TRUE(child->modified()) << path;
    }
    // Cancel keeps the windows and the frame; No closes without saving; Yes saves.
    answer(platform::ANSWER_CANCEL);
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(frame->children().size(), 2u);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Zek");
    EXPECT_EQ(asked[0].buttons, platform::MessageButtons::YesNoCancel);
    EXPECT_NE(asked[0].text.find("Would you like to save the changes made in '"), std::string::npos);

    answer(platform::ANSWER_NO);
    answer(platform::ANSWER_YES);
    EXPECT_TRUE(frame->close());
    settle();
    EXPECT_EQ(read_file(c_path), "int a;\n");
    EXPECT_EQ(read_file(asm_path), "xnop\n");
}

TEST_F(Frame, ClosingAModifiedWindowAsksFirst) {
    const std::string path = make_file("ask.c", "int a;\n");
    CChildWindow* child = open(path);
    set_selection(control_of(child), 0, 0);
    control_of(child).send_message(WM_CHAR, 'x', 0);
    struct Step {
        int reply;
        bool still_open;
        std::string on_disk;
    };
    const Step steps[] = {
        {platform::ANSWER_CANCEL, true, "int a;\n"},
        {platform::ANSWER_NO, false, "int a;\n"},
    };
    for (const Step& s : steps) {
        answer(s.reply);
        frame->children().front()->parentWidget()->close();
        settle();
        EXPECT_EQ(child_titled(path) != nullptr, s.still_open) << s.reply;
        EXPECT_EQ(read_file(path), s.on_disk) << s.reply;
    }
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(Frame, ReopeningAnOpenFileShowsItsWindowWithItsEdits) {
    for (const char* name : {"r.c", "r.asm"}) {
        const std::string path = make_file(name, "abc\n");
        CChildWindow* child = open(path);
        set_selection(control_of(child), 0, 0);
        control_of(child).send_message(WM_CHAR, 'x', 0);
        frame->command(CMD_NEW);
        EXPECT_EQ(open(path), child) << name;
        EXPECT_EQ(frame->active_child(), child) << name;
        EXPECT_EQ(child->edit().text(), "xabc\n") << name;
    }
    EXPECT_EQ(frame->children().size(), 4u);
}

TEST_F(Frame, AFileChangedOnDiskIsOfferedForReloading) {
    const std::string path = make_file("changed.c", "old\n");
    CChildWindow* child = open(path);
    ASSERT_NE(child, nullptr);
    frame->check_reload_all();
    EXPECT_TRUE(asked.empty());

    touch_later(path, "new\n");
    answer(platform::ANSWER_NO);
    frame->check_reload_all();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text,
              "File '" + std::string(message_ring().format_str("%s", path.c_str())) + "' was changed. Reload?");
    EXPECT_EQ(asked[0].caption, "File Editor");
    EXPECT_EQ(child->edit().text(), "old\n");

    // No is the answer for that change: the next activations ask nothing.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    frame->check_reload_all();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(child->edit().text(), "old\n");

    // A later change is asked about again; with unsaved edits in the window
    // the question says that reloading loses them.
    set_selection(control_of(child), 0, 0);
    control_of(child).send_message(WM_CHAR, 'x', 0);
    ASSERT_TRUE(child->modified());
    zek_test::write_file(path, "newer\n");
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(9));
    answer(platform::ANSWER_YES);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text,
              asked[0].text + "\n\nReloading loses the changes made in this window since it was last saved.");
    EXPECT_EQ(child->edit().text(), "newer\n");
    EXPECT_FALSE(child->modified());
    frame->check_reload_all();
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(Frame, ColorsApplyTheHandedInBlockToOpenWindows) {
    CChildWindow* c = open(make_file("col.c", "int x; /* c */\n"));
    CChildWindow* a = open(make_file("col.asm", "\tnop\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    settle();
    frame->colors_dialog = [](CColorsBlock& block) {
        block.background = 3;
        block.text = 4;
        block.keyword = 11;
        block.syntax_colouring = 1;
        return true;
    };
    frame->command(CMD_COLORS);
    EXPECT_EQ(view_of(c).background(), rgb(192, 192, 192));
    EXPECT_EQ(view_of(a).background(), rgb(192, 192, 192));
    EXPECT_EQ(view_of(a).text_color(), rgb(0, 0, 128));
    EXPECT_EQ(colour_at(*view_of(c).line_at(0), 0), rgb(255, 0, 0));  // "int", a keyword
    EXPECT_EQ(state.colours.keyword, 11);

    // Cancel changes nothing.
    frame->colors_dialog = [](CColorsBlock& block) {
        block.background = 0;
        return false;
    };
    frame->command(CMD_COLORS);
    EXPECT_EQ(view_of(c).background(), rgb(192, 192, 192));
}

// With syntax colouring on, a key draws its row as it is typed; the
// recolouring after it asks for no second drawing of a row whose colours stay
// (a name typed on, a letter taken back), and repaints the rows whose
// colours change (a word that becomes a keyword, a comment opened over the
// lines below). After every key the view shows what a drawing of the whole
// text shows.
TEST_F(Frame, ColouredTypingDrawsARowAgainOnlyWhenItsColoursChange) {
    state.colours.keyword = 11;
    state.colours.syntax_colouring = 1;
    CChildWindow* child = open_with_focus("typed.c", "int a;\nchar b;\nint c;\n");
    ASSERT_NE(child, nullptr);
    ColourEditView& view = control_of(child);
    const COLORREF keyword = rgb(255, 0, 0);
    // The window is coloured a moment after it opened.
    ASSERT_TRUE(zek_test::turn_events_until([&] { return colour_at(*view.view()->line_at(0), 0) == keyword; }));
    int paints = 0;
    ColourEditView::WindowProc next;
    next = view.set_window_proc([&](std::uint32_t message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_PAINT) ++paints;
        return next(message, wparam, lparam);
    });
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_End);
    settle();
    struct Case {
        const char* keys;
        bool painted_again;
    };
    const Case cases[] = {{"x", false}, {"y", false}, {"\b", false}, {"\rint", true}, {" /*", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        paints = 0;
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '\b')
                QTest::keyClick(&view, Qt::Key_Backspace);
            else if (*k == '\r')
                QTest::keyClick(&view, Qt::Key_Return);
            else
                QTest::keyClick(&view, *k);
            settle();
        }
        EXPECT_EQ(paints > 0, c.painted_again) << paints;
        const QImage typed = view.viewport()->grab().toImage();
        view.send_message(EM_SETBKGNDCOLOR, 0, view.view()->background());
        settle();
        EXPECT_EQ(typed, view.viewport()->grab().toImage()) << "the view after the keys and drawn whole differ";
    }
    EXPECT_EQ(child->edit().line(1), "char b;x");
    EXPECT_EQ(child->edit().line(2), "int /*");
    EXPECT_EQ(colour_at(*view.view()->line_at(2), 0), keyword);
    EXPECT_NE(colour_at(*view.view()->line_at(3), 0), keyword) << "the next line is in the comment";
    save_screenshot(*child, "coloured_typing");
    view.set_window_proc(next);
}

TEST_F(Frame, FontGoesToEveryOpenWindow) {
    CChildWindow* c = open(make_file("f.c", "x\n"));
    COutputWindow* out = frame->show_output_window(nullptr);
    QFont picked("DejaVu Sans Mono");
    picked.setPixelSize(points_to_pixels(13));
    picked.setBold(true);
    frame->font_dialog = [&](const QFont&) { return std::optional<QFont>(picked); };
    frame->command(CMD_FONT);
    for (CChildWindow* child : {c, static_cast<CChildWindow*>(out)})
        EXPECT_EQ(font_of(view_of(child).font()).pixelSize(), points_to_pixels(13));
    EXPECT_EQ(state.font.size, 13);
    EXPECT_EQ(state.font.bold, 1);
    EXPECT_EQ(state.font.face, "DejaVu Sans Mono");
}

TEST_F(Frame, SimulateRunsTheCommandWithTheFocusedFileAsOneWord) {
    const std::string record = dir() + "/args.txt";
    const std::string script = recording_script("fake sim.sh", record);
    write_setting("Tools", "Simulator", "'" + script + "' -s %name%.cod -q");
    const std::string source = make_file("my files;x/prog.c", "int x;\n");
    CChildWindow* source_window = open(source);
    frame->activate(source_window);
    // Without the file the simulator is to open it is not started.
    frame->command(CMD_SIMULATE);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "The simulator can not open '" + dir() +
                                 "/my files;x/prog.cod': the file does not exist. Assemble the program first.");
    EXPECT_FALSE(std::filesystem::exists(record));
    asked.clear();
    make_file("my files;x/prog.cod", "");
    frame->command(CMD_SIMULATE);
    EXPECT_EQ(wait_for_file(record), "-s\n" + dir() + "/my files;x/prog.cod\n-q\n");
    EXPECT_TRUE(asked.empty());

    // From the Output window it takes the source window that was in front
    // last, as Assemble and Program do; with no source window it refuses,
    // naming the window.
    std::filesystem::remove(record);
    frame->show_output_window(nullptr);
    frame->command(CMD_SIMULATE);
    EXPECT_EQ(wait_for_file(record), "-s\n" + dir() + "/my files;x/prog.cod\n-q\n");
    EXPECT_TRUE(asked.empty());
    source_window->parentWidget()->close();
    settle();
    frame->command(CMD_SIMULATE);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Can't start simulator from 'Output' window");

    // A program that is not there is named in the message.
    write_setting("Tools", "Simulator", "no-such-simulator-here");
    frame->command(CMD_SIMULATE);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text, "The simulator file 'no-such-simulator-here' can not be started.");
    EXPECT_EQ(asked[1].caption, "Error");
}

// The help page the build puts beside the program has a topic for every
// command of the menus and for every control that F1 explains.
TEST_F(Frame, TheInstalledHelpPageHasATopicForEveryCommandAndControl) {
    const std::string page = read_file(ZEK_BIN_DIR "/zek.htm");
    ASSERT_FALSE(page.empty());
    for (QAction* top : frame->menuBar()->actions()) {
        if (!top->menu()) continue;
        for (QAction* a : top->menu()->actions()) {
            if (!a->data().isValid()) continue;
            const CFrameCommand& row = frame_command(a->data().toInt());
            ASSERT_NE(row.help_topic, nullptr) << a->text().toStdString();
            EXPECT_NE(page.find(std::string("id=\"") + row.help_topic + "\""), std::string::npos)
                << a->text().toStdString();
        }
    }
    for (int topic = 100; topic <= 121; ++topic)
        EXPECT_NE(page.find("id=\"topic" + std::to_string(topic) + "\""), std::string::npos) << topic;
    for (const char* dialog : {"colors-dialog", "project-dialog", "find-dialog", "replace-dialog", "file-chooser",
                               "target-dialog", "about-dialog", "wizard-dialog", "listing-window", "output-window"})
        EXPECT_NE(page.find(std::string("id=\"") + dialog + "\""), std::string::npos) << dialog;
}

// Help > Help opens zek.htm through the desktop opener; when nothing can show
// it, the message names the file and the cause: the page missing, no opener,
// or an opener with no program for web pages (a machine without a viewer).
TEST_F(Frame, HelpOpensOurPageAndAFailureNamesItAndItsCause) {
    QAction* help = nullptr;
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu())
            for (QAction* a : top->menu()->actions())
                if (a->data().isValid() && a->data().toInt() == CMD_HELP) help = a;
    ASSERT_NE(help, nullptr);
    const std::string page = make_file("install dir/zek.htm", "<html></html>");
    const std::string opener_failed = "Can't show the help file \"" + page + "\": ";
    struct Case {
        const char* name;
        const char* folder;
        int opener_exit;      // -1: no opener installed
        std::string message;  // empty: the page is opened
    };
    const Case cases[] = {
        {"opened", "install dir", 0, ""},
        {"no viewer", "install dir", 3, opener_failed + widgets_test::NO_VIEWER_CAUSE},
        {"viewer failed", "install dir", 4,
         opener_failed + "the program that the desktop opener (xdg-open) chose for it failed to open it"},
        {"no opener", "install dir", -1, opener_failed + widgets_test::NO_OPENER_CAUSE},
        {"no page", "nowhere", 0, "Can't find help file \"" + dir() + "/nowhere/zek.htm\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        write_setting("Zek", "Directory", dir() + "/" + c.folder);
        std::filesystem::remove_all(dir() + "/opener");
        std::filesystem::create_directories(dir() + "/opener");
        widgets_test::FakeOpener opener(dir() + "/opener", c.opener_exit, c.opener_exit < 0);
        help->trigger();
        if (c.message.empty()) {
            ASSERT_TRUE(widgets_test::wait_for([&] { return !opener.given().empty(); }));
            EXPECT_EQ(opener.given(), page + "\n");
            // Its end reaches the window, and nothing is said.
            ASSERT_TRUE(
                widgets_test::wait_for([&] { return frame->findChild<QObject*>(widgets::PAGE_OPENING) == nullptr; }));
            EXPECT_TRUE(asked.empty());
            continue;
        }
        ASSERT_TRUE(widgets_test::wait_for([&] { return !asked.empty(); }));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].caption, "Help error");
        EXPECT_EQ(asked[0].text, c.message);
    }
}

TEST_F(Frame, AFirstRunLeavesEverySectionOfTheEnvironmentInTheSettings) {
    EXPECT_EQ(read_setting("SXTools", "Internal", ""), "0");
    EXPECT_EQ(read_setting("Zek", "Version", ""), "328B");
    COutputWindow* out = frame->show_output_window(nullptr);
    out->parentWidget()->setGeometry(10, 20, 300, 200);
    out->parentWidget()->close();
    settle();
    frame->setGeometry(40, 50, 700, 500);
    EXPECT_TRUE(frame->close());
    state.save_to_settings();
    EXPECT_EQ(read_setting("Appearance", "Style", ""), "0");
    EXPECT_EQ(read_setting_int("Appearance", "Width", 0), frame->geometry().width());
    EXPECT_EQ(read_setting_int("Output", "Width", 0), 300);
    EXPECT_EQ(read_setting_int("Output", "Top", 0), 20);
    for (const char* section : {"Zek", "Colors", "Font", "Target", "Appearance", "SXTools", "Output"})
        EXPECT_NE(zek_test::read_file(settings_file_path()).find(std::string("[") + section + "]"), std::string::npos)
            << section;
    EXPECT_EQ(read_setting("Zek", "Path", ""), dir() + "/");
    EXPECT_EQ(read_setting("Target", "CurTargetType", ""), std::to_string(state.current_chip - g_device_table.data()));
}

TEST_F(Frame, ComesBackWhereItWasClosed) {
    frame->setGeometry(60, 70, 640, 480);
    ASSERT_TRUE(frame->close());
    CFrameWindow again(state);
    again.restore_placement();
    EXPECT_EQ(again.geometry(), QRect(60, 70, 640, 480));

    // Never placed: from a sixth of the screen to its far corner.
    platform::delete_profile_key("Appearance", "Left", SETTINGS_FILE);
    CFrameWindow fresh(state);
    fresh.restore_placement();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(fresh.geometry().topLeft(), QPoint(screen.width() / 6, screen.height() / 6));
    EXPECT_EQ(fresh.geometry().size(),
              QSize(screen.width() / 6 + 4 * screen.width() / 6, screen.height() / 6 + 4 * screen.height() / 6));
}

TEST_F(Frame, FilesThatCannotBeShownOrWrittenAreNamedInAMessage) {
    std::filesystem::create_directories(dir() + "/folder.c");
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {dir() + "/folder.c", "Can not open file '"},
        {dir() + "/no such folder/x.c", "Can not open file '"},
        {"/dev/zero", "Can not open file '/dev/zero'"},
    };
    for (const Case& c : cases) {
        asked.clear();
        EXPECT_EQ(open(c.path), nullptr) << c.path;
        settle();
        EXPECT_EQ(child_titled(c.path), nullptr) << c.path;
        ASSERT_EQ(asked.size(), 1u) << c.path;
        EXPECT_EQ(asked[0].text.rfind(c.message, 0), 0u) << asked[0].text;
    }

    // A failed save leaves the file as it was and no reload question follows.
    const std::string path = make_file("gone/kept.c", "int a;\n");
    CChildWindow* child = open(path);
    ASSERT_NE(child, nullptr);
    std::filesystem::remove_all(dir() + "/gone");
    asked.clear();
    frame->activate(child);
    frame->command(CMD_SAVE);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Can not open file '" + path + "': No such file or directory");
    make_file("gone/kept.c", "changed\n");
    touch_later(path, "changed\n");
    frame->check_reload_all();
    EXPECT_EQ(asked.size(), 1u);

    // A file that takes no data is named as one that could not be written into.
    asked.clear();
    choose("/dev/full");
    frame->command(CMD_SAVE_AS);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Can not write into file /dev/full: No space left on device");
    EXPECT_EQ(child->title(), path);
}

// Takes another user's ids (nobody) for the effective user and group of the
// whole process while it lives, so that the files this user may write are
// the ones nobody may write; gives root's back when it ends.
class AsNobody {
public:
    AsNobody() {
        if (::getresuid(&m_ruid, &m_euid, &m_suid) != 0 || ::getresgid(&m_rgid, &m_egid, &m_sgid) != 0) return;
        m_groups.resize(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
        if (::getgroups(static_cast<int>(m_groups.size()), m_groups.data()) < 0) return;
        if (::setgroups(0, nullptr) != 0) return;
        if (::setresgid(-1, 65534, -1) != 0 || ::setresuid(-1, 65534, -1) != 0) {
            give_back();
            return;
        }
        m_taken = true;
    }
    ~AsNobody() { give_back(); }
    bool taken() const { return m_taken; }

private:
    void give_back() {
        if (::setresuid(-1, m_euid, -1) != 0 || ::setresgid(-1, m_egid, -1) != 0 ||
            ::setgroups(m_groups.size(), m_groups.data()) != 0)
            std::abort();  // the rest of the tests must not run as nobody
        m_taken = false;
    }
    uid_t m_ruid = 0, m_euid = 0, m_suid = 0;
    gid_t m_rgid = 0, m_egid = 0, m_sgid = 0;
    std::vector<gid_t> m_groups;
    bool m_taken = false;
};

// Save refuses a file the user could not write in place, whoever made it
// read-only, and leaves it as it was: its text, its mode, and no temporary.
TEST_F(Frame, ASaveOverAFileTheUserCouldNotWriteIsRefusedAndLeavesItAsItWas) {
    const auto refused = [&](const std::string& path, const std::string& kept, unsigned mode) {
        CChildWindow* child = open(path);
        ASSERT_NE(child, nullptr) << path;
        frame->activate(child);
        QTest::keyClicks(static_cast<QAbstractScrollArea*>(child->edit().widget())->viewport(), "char more;");
        asked.clear();
        frame->command(CMD_SAVE);
        ASSERT_EQ(asked.size(), 1u) << path;
        // With the reason, which tells the user what to put right.
        EXPECT_EQ(asked[0].text, "Can not open file '" + path + "': Permission denied");
        EXPECT_TRUE(child->modified()) << path;
        EXPECT_EQ(read_file(path), kept);
        EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(path).permissions()), mode) << path;
    };
    const std::string locked = make_file("locked.c", "int kept;\n");
    std::filesystem::permissions(locked, static_cast<std::filesystem::perms>(0444));
    refused(locked, "int kept;\n", 0444);

    if (::geteuid() != 0) GTEST_SKIP() << "the other user's part needs root to take another user's ids";
    // Another user, in a folder anyone may write: neither a read-only file of
    // his own nor a file of root's that he may only read is replaced.
    std::filesystem::permissions(dir(), std::filesystem::perms::all);
    const std::string own = make_file("own.c", "int his;\n");
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    std::filesystem::permissions(own, static_cast<std::filesystem::perms>(0444));
    const std::string roots = make_file("roots.c", "int roots;\n");
    std::filesystem::permissions(roots, static_cast<std::filesystem::perms>(0644));
    {
        AsNobody nobody;
        if (!nobody.taken()) GTEST_SKIP() << "cannot run as another user here";
        refused(own, "int his;\n", 0444);
        refused(roots, "int roots;\n", 0644);
    }
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir()))
        if (entry.is_regular_file()) names.insert(entry.path().filename().string());
    for (const char* name : {"locked.c", "own.c", "roots.c"}) EXPECT_EQ(names.count(name), 1u) << name;
    for (const std::string& name : names)
        EXPECT_EQ(name.find(".c."), std::string::npos) << "a temporary left: " << name;
}

TEST_F(Frame, CWindowsTypeTabsAsBlanksToggleHomeAndHaveNoUndo) {
    CChildWindow* child = open(make_file("keys.c", "    int x;\nab\n"));
    ASSERT_NE(child, nullptr);
    frame->activate(child);
    ColourEditView& edit = control_of(child);
    edit.setFocus();
    struct Step {
        std::int32_t caret;  // where the caret is put first
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::string text;  // the text afterwards
        std::int32_t caret_after;
    };
    const Step steps[] = {
        {6, Qt::Key_Home, Qt::NoModifier, "    int x;\r\nab", 4},  // to the first non-blank
        {4, Qt::Key_Home, Qt::NoModifier, "    int x;\r\nab", 0},  // then to the line start
        {0, Qt::Key_Home, Qt::NoModifier, "    int x;\r\nab", 4},
        {12, Qt::Key_Tab, Qt::NoModifier, "    int x;\r\n    ab", 16},        // column 0: four blanks
        {17, Qt::Key_Tab, Qt::NoModifier, "    int x;\r\n    a   b", 20},     // column 5: three
        {20, Qt::Key_Z, Qt::ControlModifier, "    int x;\r\n    a   b", 20},  // no undo
    };
    for (const Step& s : steps) {
        set_selection(edit, s.caret, s.caret);
        QTest::keyClick(&edit, s.key, s.modifiers);
        settle();
        EXPECT_EQ(get_text(edit), s.text) << s.caret << " " << s.key;
        EXPECT_EQ(get_selection(edit).cpMin, s.caret_after) << s.caret << " " << s.key;
    }
    EXPECT_TRUE(child->modified());
}

}  // namespace

namespace {

// A right click in a C window opens its context menu; a scroll of its edit
// control reaches the window as the control's notice.
TEST_F(Frame, RightClickOpensTheContextMenuAndScrollNoticesReachTheWindow) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "int v" + std::to_string(i) + ";\n";
    CChildWindow* c = open(make_file("long.c", text));
    ASSERT_NE(c, nullptr);
    settle();
    QMenu* menu = right_click(*c, QPoint(30, 15));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(context_items(menu), (std::vector<std::string>{"Build", "Compile"}));
    EXPECT_TRUE(menu->isVisible());
    save_screenshot(*menu, "c_window_context_menu");
    menu->close();
    settle();
    EXPECT_EQ(c->scroll_notices(), 0);
    control_of(c).verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    settle();
    EXPECT_EQ(view_of(c).top_line(), 1);
    EXPECT_EQ(c->scroll_notices(), 1);
}

// Options > Font, OK without a change: the windows stay upright in the
// family they showed (the default "Courier" is not installed here), which
// the settings then name.
TEST_F(Frame, FontDialogStartsFromTheSettings) {
    CChildWindow* c = open(make_file("f.c", "x\n"));
    const QString shown_family = font_of(view_of(c).font()).family();
    EXPECT_EQ(shown_family, installed_family(state.font.face));
    EXPECT_FALSE(font_of(view_of(c).font()).italic());
    QFont started;
    when_modal([&](QDialog& d) {
        auto* fonts = qobject_cast<QFontDialog*>(&d);
        ASSERT_NE(fonts, nullptr);
        started = fonts->currentFont();
        d.accept();
    });
    frame->command(CMD_FONT);
    settle();
    EXPECT_EQ(started.family(), shown_family);
    EXPECT_FALSE(started.italic());
    EXPECT_FALSE(started.bold());
    EXPECT_EQ(state.font.italic, 0);
    EXPECT_EQ(state.font.bold, 0);
    EXPECT_EQ(state.font.size, 10);
    EXPECT_EQ(state.font.face, shown_family.toStdString()) << "the family shown is kept";
    const QFont after = font_of(view_of(c).font());
    EXPECT_FALSE(after.italic());
    EXPECT_EQ(after.family(), shown_family);
    EXPECT_EQ(after.pixelSize(), points_to_pixels(10));

    // A family whose upright style is not named "Regular" still starts upright.
    if (!QFontDatabase::hasFamily("DejaVu Sans Mono")) return;
    state.font.face = "DejaVu Sans Mono";
    when_modal([&](QDialog& d) {
        started = qobject_cast<QFontDialog*>(&d)->currentFont();
        d.accept();
    });
    frame->command(CMD_FONT);
    settle();
    EXPECT_EQ(started.family(), "DejaVu Sans Mono");
    EXPECT_FALSE(started.italic()) << started.styleName().toStdString();
    EXPECT_EQ(state.font.italic, 0);
    EXPECT_FALSE(font_of(view_of(c).font()).italic());
}

// SX assembly (.scn, .src) opens in assembly windows, as .asm does.
TEST_F(Frame, SxAssemblyFilesOpenAsAssemblyWindows) {
    const std::pair<const char*, int> cases[] = {
        {"p.scn", KIND_ASM}, {"q.SRC", KIND_ASM}, {"r.asm", KIND_ASM}, {"s.c", KIND_C}, {"t.h", KIND_C}};
    for (const auto& [name, kind] : cases) {
        const std::string path = make_file(name, "\tnop\n");
        choose(path);
        frame->command(CMD_OPEN);
        settle();
        CChildWindow* window = child_titled(path);
        ASSERT_NE(window, nullptr) << name;
        EXPECT_EQ(window->kind(), kind) << name;
    }
    // Assemble goes to the SX window in front.
    frame->activate(child_titled(dir() + "/p.scn"));
    EXPECT_TRUE(frame->command_enabled(CMD_ASSEMBLE));
    EXPECT_EQ(context_items(right_click(*child_titled(dir() + "/p.scn"))),
              (std::vector<std::string>{"Build", "Assemble", "Program"}));
}

// After a double click the caret stands in the Output window; a new build
// empties the window, and no caret is left at the old point.
TEST_F(Frame, OutputCaretLeavesTheOldPointWhenTheTextIsReplaced) {
    COutputWindow* out = frame->show_output_window(nullptr);
    for (int i = 0; i < 6; ++i) out->append_report("a report line of the build " + std::to_string(i));
    frame->activate(out);
    settle();
    const int h = view_of(out).line_height();
    const int w = view_of(out).char_width();
    const QPoint old_point(12 * w, 3 * h + h / 2);
    QWidget* viewport = control_of(out).viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, old_point);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, old_point);
    settle();
    const CHARRANGE before = get_selection(control_of(out));
    EXPECT_GT(before.cpMin, 0);
    frame->show_output_window(nullptr);
    settle();
    const CHARRANGE after = get_selection(control_of(out));
    EXPECT_EQ(after.cpMin, 0);
    EXPECT_EQ(after.cpMax, 0);
    // Nothing dark anywhere right of the first column: no caret, no text.
    const QImage shown = viewport->grab().toImage();
    int dark = 0;
    for (int y = 0; y < 6 * h && y < shown.height(); ++y)
        for (int x = 2; x < 40 * w && x < shown.width(); ++x) dark += qGray(shown.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_EQ(dark, 0);
}

// zekw with a project file opens it as the project.
TEST_F(Frame, AProjectFileNamedAtStartOpensAsTheProject) {
    const std::string source = make_file("p1/main.c", "void main(void) {}\n");
    auto project = std::make_unique<CProject>(dir() + "/p1/p1.zek", false);
    project->add_project_file(source);
    project->set_output_name(dir() + "/p1/p1.asm");
    project->confirm();
    project->save_project();
    state.start_file = dir() + "/p1/p1.zek";
    frame->start(dir() + "/bin");
    settle();
    ASSERT_NE(frame->builds().project(), nullptr);
    EXPECT_EQ(frame->builds().project()->sources(), std::vector<std::string>{source});
    EXPECT_TRUE(frame->children().empty()) << "the project file is not opened as text";
}

}  // namespace

namespace {

// A UTF-8 file under a name with accents: shown with its characters, an
// accent typed into one line, saved from the close question that names the
// file whole; every line but the edited one keeps its bytes, and the file
// has one encoding.
TEST_F(Frame, AUtf8FileIsShownEditedAndSavedInUtf8UnderItsWholeName) {
    const std::string path =
        make_file("h\xC3\xA9llo_\xC3\xBC\xC3\xB1\xC3\xAE.c",
                  "// caf\xC3\xA9\r\n// na\xEFve, kept as it is\r\nint x;\r\n// \xE2\x82\xAC 5\r\n");
    CChildWindow* child = open(path);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->title(), path);
    // The window's title bar: the whole name (and the mark of unsaved changes after it).
    EXPECT_EQ(child->parentWidget()->windowTitle().toStdString().rfind(path, 0), 0u);
    EXPECT_EQ(child->edit().line(0), "// caf\xE9");  // one character, shown as such
    frame->activate(child);
    child->edit().select_line(2);
    QTest::keyClick(control_of(child).viewport(), Qt::Key_End);
    // Typed as a keyboard sends them, accents as the key's text.
    for (const QChar c : QString::fromUtf8(" // d\xC3\xA9j\xC3\xA0")) {
        if (c.unicode() < 128) {
            QTest::keyClicks(control_of(child).viewport(), QString(c));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(control_of(child).viewport(), &press);
    }
    EXPECT_EQ(child->edit().line(2), "int x; // d\xE9j\xE0");
    save_screenshot(*frame, "ide_utf8_file");
    answer(platform::ANSWER_YES);
    child->parentWidget()->close();
    settle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Would you like to save the changes made in '" + path + "' ?");
    EXPECT_EQ(read_file(path),
              "// caf\xC3\xA9\r\n// na\xEFve, kept as it is\r\nint x; // d\xC3\xA9j\xC3\xA0\r\n// \xE2\x82\xAC 5\r\n");
}

}  // namespace

namespace {

// Window > Cascade piles the windows at a size that can be worked in: two
// thirds of the area each, one below and right of the other.
TEST_F(Frame, CascadeKeepsTheWindowsAtAUsableSize) {
    for (const char* name : {"a.c", "b.c", "c.c", "d.c"}) open(make_file(name, "int x;\n"));
    frame->command(CMD_CASCADE);
    settle();
    save_screenshot(*frame, "ide_cascade");
    const QSize area = frame->mdi_area()->viewport()->size();
    const QList<QMdiSubWindow*> subs = frame->mdi_area()->subWindowList();
    ASSERT_EQ(subs.size(), 4);
    for (QMdiSubWindow* sub : subs) {
        EXPECT_GE(sub->width(), area.width() * 2 / 3);
        EXPECT_GE(sub->height(), area.height() * 2 / 3);
    }
    EXPECT_LT(subs[0]->pos().y(), subs[1]->pos().y());
}

// Window > Arrange Icons, as the help page says, arranges the minimised
// windows: dragged anywhere, they come back side by side along the bottom
// of the area, from the left, a row further up when one is full; the
// windows that are not minimised stay where they are.
TEST_F(Frame, ArrangeIconsLinesTheMinimisedWindowsUpAlongTheBottom) {
    frame->resize(900, 700);
    for (const char* name : {"a.c", "b.c", "c.c", "d.c", "e.c", "f.c", "g.c", "h.c", "i.c", "kept.c"})
        open(make_file(name, "int x;\n"));
    settle();
    std::vector<QMdiSubWindow*> icons;
    QMdiSubWindow* kept = nullptr;
    for (QMdiSubWindow* sub : frame->mdi_area()->subWindowList()) {
        if (child_of_sub(sub)->title().ends_with("kept.c")) {
            kept = sub;
            continue;
        }
        sub->showMinimized();
        icons.push_back(sub);
    }
    ASSERT_NE(kept, nullptr);
    settle();
    // The user drags them about.
    for (std::size_t i = 0; i < icons.size(); ++i)
        icons[i]->move(40 + 17 * static_cast<int>(i), 30 + 11 * static_cast<int>(i));
    kept->setGeometry(200, 50, 300, 200);
    settle();
    frame->action(CMD_ARRANGE_ICONS)->trigger();
    settle();
    save_screenshot(*frame, "ide_arrange_icons");
    const QRect area = frame->mdi_area()->viewport()->rect();
    const QSize icon = icons.front()->size();
    const int per_row = std::max(area.width() / icon.width(), 1);
    ASSERT_LT(per_row, static_cast<int>(icons.size())) << "the test wants a second row";
    for (std::size_t i = 0; i < icons.size(); ++i) {
        SCOPED_TRACE(child_of_sub(icons[i])->title());
        EXPECT_TRUE(icons[i]->isMinimized());
        const int column = static_cast<int>(i) % per_row, row = static_cast<int>(i) / per_row;
        EXPECT_EQ(
            icons[i]->geometry(),
            QRect(QPoint(area.left() + column * icon.width(), area.bottom() + 1 - (row + 1) * icon.height()), icon));
        EXPECT_TRUE(area.contains(icons[i]->geometry()));
    }
    EXPECT_EQ(kept->geometry(), QRect(200, 50, 300, 200));
}

// The platform's standard keys run the menus' commands: Ctrl+S saves the
// editor in front, Ctrl+N opens a new window.
TEST_F(Frame, TheStandardKeysRunTheirCommands) {
    const std::string path = make_file("keys.c", "int a;\n");
    CChildWindow* child = open(path);
    frame->activate(child);
    QTest::keyClicks(control_of(child).viewport(), "x");
    QTest::keyClick(control_of(child).viewport(), Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_EQ(read_file(path), "xint a;\n");
    const std::size_t before = frame->children().size();
    QTest::keyClick(control_of(child).viewport(), Qt::Key_N, Qt::ControlModifier);
    settle();
    EXPECT_EQ(frame->children().size(), before + 1);
    EXPECT_EQ(frame->action(CMD_HELP)->shortcut(), QKeySequence(QKeySequence::HelpContents));
}

}  // namespace
