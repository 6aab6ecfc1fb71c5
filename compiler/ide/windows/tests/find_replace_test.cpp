// Find, Replace and Replace All in an editor window: Find walks the matches
// down or up, case-sensitive and also inside longer words, and says when
// there is none; the clipboard stays as it was, Replace All ends in both
// directions also when the replacement holds the searched text, and Up
// replaces only before where it started.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <vector>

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
        {"a x a x a", "a", "b", false, 0, "b x b x b", 3},  {"a x a x a", "a", "b", false, 2, "a x b x b", 2},
        {"a a", "a", "aa", false, 0, "aa aa", 2},           {"a a a", "a", "aa", true, 5, "aa aa aa", 3},
        {"a a a", "a", "aa", true, 2, "aa a a", 1},         {"ab ab", "ab", "b", true, 5, "b b", 2},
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

// Each click on Find selects the next match in the chosen direction; past
// the last one the dialog says so and the selection stays on the last match.
TEST_F(Replace, FindWalksTheMatchesAndSaysWhenThereIsNone) {
    struct Case {
        const char* text;
        const char* find;
        bool up;
        int start;                   // the caret before the first click
        std::vector<int> positions;  // the selection's start after each click; -1: not found
    };
    const Case cases[] = {
        {"count counter Count", "count", false, 0, {0, 6, -1}}, {"count counter Count", "Count", false, 0, {14, -1}},
        {"count counter Count", "COUNT", false, 0, {-1}},       {"a count b count", "count", true, 15, {10, 2, -1}},
        {"a count b count", "count", true, 9, {2, -1}},         {"a count b count", "count", false, 5, {10, -1}},
        {"x = x + x;", "x", true, 10, {8, 4, 0, -1}},
    };
    CChildWindow* window = frame->open_file(make_file("f.c", ""));
    ASSERT_NE(window, nullptr);
    CMessageTarget& edit = edit_of(window);
    frame->activate(window);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.find) + " in " + c.text + (c.up ? " up" : " down"));
        set_text(edit, c.text);
        set_selection(edit, c.start, c.start);
        asked.clear();
        std::vector<int> seen;
        std::vector<int> lengths;
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<CFindDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit*>("find_text")->setText(c.find);
            dialog->findChild<QRadioButton*>(c.up ? "up" : "down")->setChecked(true);
            for (std::size_t i = 0; i < c.positions.size(); ++i) {
                const std::size_t questions = asked.size();
                dialog->findChild<QPushButton*>("find")->click();
                const CHARRANGE selection = get_selection(edit);
                seen.push_back(asked.size() > questions ? -1 : selection.cpMin);
                lengths.push_back(selection.cpMax - selection.cpMin);
            }
            if (c.positions.size() > 1) save_screenshot(*dialog, "find_dialog");
            dialog->reject();
        });
        frame->command(CMD_FIND);
        EXPECT_EQ(seen, c.positions);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const int length = seen[i] >= 0 ? static_cast<int>(std::string(c.find).size()) : lengths[i];
            EXPECT_EQ(lengths[i], length);
        }
        ASSERT_EQ(asked.size(), 1U);
        EXPECT_EQ(asked[0].text, std::string("The string '") + c.find + "' was not found");
        EXPECT_EQ(asked[0].caption, "Message");
    }
}

// A text found by the Find dialog is the find text the Replace dialog starts with.
TEST_F(Replace, TheFoundTextIsRemembered) {
    CChildWindow* window = frame->open_file(make_file("m.c", "int total;\n"));
    ASSERT_NE(window, nullptr);
    frame->activate(window);
    QString offered;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<CFindDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("find_text")->setText("total");
        dialog->findChild<QPushButton*>("find")->click();
        dialog->reject();
    });
    frame->command(CMD_FIND);
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<CReplaceDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        offered = dialog->findChild<QLineEdit*>("find_text")->text();
        dialog->reject();
    });
    frame->command(CMD_REPLACE);
    EXPECT_EQ(offered.toStdString(), "total");
}

}  // namespace
