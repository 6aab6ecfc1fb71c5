// Replace and Replace All in an editor window: the clipboard stays as it
// was, Replace All ends in both directions also when the replacement holds
// the searched text, and Up replaces only before where it started.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "compiler/ide/editor/colour_edit.h"
#include "compiler/ide/windows/colour_edit_view.h"
#include "compiler/ide/windows/find_replace.h"
#include "frame_fixture.h"

namespace {

class Replace : public zek_test::FrameFixture {
protected:
    CMessageTarget& edit_of(CChildWindow* child) { return *dynamic_cast<CMessageTarget*>(child->edit().widget()); }
};

TEST_F(Replace, ReplaceAllEndsInBothDirections) {
    struct Case {
        const char* text;
        const char* find;
        const char* with;
        bool up;
        int start;  // the selection's start (and end)
        const char* after;
        int count;
    };
    const Case cases[] = {
        {"a x a x a", "a", "b", false, 0, "b x b x b", 3},
        {"a x a x a", "a", "b", false, 2, "a x b x b", 2},
        {"a a", "a", "aa", false, 0, "aa aa", 2},
        {"a a a", "a", "aa", true, 5, "aa aa aa", 3},
        {"a a a", "a", "aa", true, 2, "aa a a", 1},
        {"ab ab", "ab", "b", true, 5, "b b", 2},
        {"none here", "zz", "y", false, 0, "none here", 0},
    };
    CChildWindow* window = frame->open_file(make_file("r.c", ""));
    ASSERT_NE(window, nullptr);
    CMessageTarget& edit = edit_of(window);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.up ? " up" : " down") + " from " + std::to_string(c.start));
        set_text(edit, c.text);
        set_selection(edit, c.start, c.start);
        EXPECT_EQ(replace_all(edit, c.find, c.with, c.up), c.count);
        EXPECT_EQ(get_text(edit), c.after);
        // The caret goes back to where it was (while the text still reaches there).
        if (c.start <= static_cast<int>(std::string(c.after).size())) {
            EXPECT_EQ(get_selection(edit).cpMin, c.start);
        }
    }
}

// The dialog's Replace and Replace All go through the control, never the clipboard.
TEST_F(Replace, TheDialogLeavesTheClipboardAlone) {
    CChildWindow* window = frame->open_file(make_file("d.c", "int count;\ncount = count + 1;\n"));
    ASSERT_NE(window, nullptr);
    CMessageTarget& edit = edit_of(window);
    QGuiApplication::clipboard()->setText("kept on the clipboard");
    set_selection(edit, 0, 3);  // "int", which is no match: Replace takes any selection
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<CReplaceDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("find_text")->setText("count");
        dialog->findChild<QLineEdit*>("replace_text")->setText("total");
        dialog->findChild<QPushButton*>("replace")->click();
        dialog->findChild<QPushButton*>("replace_all")->click();
        save_screenshot(*dialog, "replace_dialog");
        dialog->reject();
    });
    frame->activate(window);
    frame->command(CMD_REPLACE);
    // Replace put "total" over "int"; Replace All went on from there.
    EXPECT_EQ(get_text(edit), "total total;\r\ntotal = total + 1;");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "kept on the clipboard");
}

}  // namespace
