// The read-only view: selection by offsets, mouse and keys, copy, search,
// text ranges and the caret.
#include "compiler/ide/editor/colour_edit.h"
#include "compiler/ide/editor/tests/fake_edit_host.h"

#include <gtest/gtest.h>

namespace {

// Drives a read-only control through messages and helper calls and checks the selection, the
// clipboard, the scroll position and the painted cells. Text offsets count two for each line
// break, while positions are a column and a line, and a column may lie past the end of its line. A
// selection has two ends: setting it by offsets fills them in order, a mouse drag moves the
// second, and a key with Shift moves the first. Tests that need such far columns use the mouse,
// since offsets cannot reach them.
CTextPos pos(std::int32_t col, std::int32_t line) { return {col, line}; }

// Clears the clipboard before copying, so text left by an earlier copy cannot pass for a new one.
// The marker means that WM_COPY stored nothing at all.
std::string copied(FakeEdit& e) {
    e.host.clip.m_text.reset();
    e.send(WM_COPY);
    return e.host.clip.m_text.value_or("<nothing>");
}

TEST(ReadOnlySelection, OffsetsToPositionsAndBack) {
    FakeEdit e(ES_READONLY);
    e.set("ab\r\ncde");
    EXPECT_EQ(set_selection(e.edit, 1, 6), 0);
    EXPECT_EQ(e.view().sel_first(), pos(1, 0));
    EXPECT_EQ(e.view().sel_second(), pos(2, 1));
    const CHARRANGE range = get_selection(e.edit);
    EXPECT_EQ(range.cpMin, 1);
    EXPECT_EQ(range.cpMax, 6);
    EXPECT_EQ(copied(e), "b\r\ncd");

    // The odd starting values show that the message really writes both variables. The same pair
    // also comes back packed in the result.
    std::int32_t first = -5;
    std::int32_t second = -5;
    const LRESULT packed = e.send(EM_GETSEL, reinterpret_cast<WPARAM>(&first), reinterpret_cast<LPARAM>(&second));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 6);
    EXPECT_EQ(packed, make_long64(1, 6));
    // A result of 1 means success here, whereas the set_selection helper gives 0 for success and
    // -1 for a refusal.
    EXPECT_EQ(e.send(EM_SETSEL, 4, 7), 1) << "EM_SETSEL takes the offsets directly";
    EXPECT_EQ(e.view().sel_first(), pos(0, 1));

    EXPECT_EQ(set_selection(e.edit, 2, 2), 0);
    EXPECT_EQ(e.view().sel_first(), pos(2, 0)) << "an offset on the break: after the line's text";
    EXPECT_EQ(set_selection(e.edit, 3, 3), 0);
    EXPECT_EQ(e.view().sel_first(), pos(3, 0));
}

TEST(ReadOnlySelection, RefusedRangesChangeNothing) {
    FakeEdit e(ES_READONLY);
    e.set("ab\r\ncde");
    // A selection to lose: each refused call has to leave exactly this one in place.
    set_selection(e.edit, 1, 2);
    const struct {
        std::int32_t from;
        std::int32_t to;
    } refused[] = {{0, -1}, {3, 2}, {-1, 2}, {0, 10}, {10, 11}};
    // The text has 7 characters, so 10 is out of range as an end and as a start. A negative end is
    // refused too, so 0 to -1 does not select everything through this helper.
    for (const auto& r : refused) {
        SCOPED_TRACE(testing::Message() << r.from << ", " << r.to);
        EXPECT_EQ(set_selection(e.edit, r.from, r.to), -1);
        EXPECT_EQ(e.view().sel_first(), pos(1, 0));
        EXPECT_EQ(e.view().sel_second(), pos(2, 0));
    }
    FakeEdit empty(ES_READONLY);
    EXPECT_EQ(set_selection(empty.edit, 0, 0), -1) << "an empty text has no offsets";
    const CHARRANGE none = get_selection(empty.edit);
    EXPECT_EQ(none.cpMin, 0);
    EXPECT_EQ(none.cpMax, 0);
}

TEST(ReadOnlySelection, CopyUsesTheTextThePositionsReach) {
    FakeEdit e(ES_READONLY);
    e.set("ab\r\ncde\r\nf");
    const struct {
        CTextPos from;
        CTextPos to;
        const char* want;
    } cases[] = {
        {pos(5, 0), pos(1, 1), "\r\nc"},  // the start right of a line's end
        {pos(1, 1), pos(9, 1), "de"},     // the end right of it
        {pos(0, 0), pos(1, 2), "ab\r\ncde\r\nf"},
        {pos(2, 1), pos(0, 0), "ab\r\ncd"},   // dragged backwards
        {pos(1, 0), pos(1, 0), "<nothing>"},  // empty
        {pos(4, 0), pos(7, 0), "<nothing>"},  // only beyond the text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        // A column past the end of a line copies as if it were the end: from column 5 of "ab" to
        // column 1 of "cde" gives the break and "c". From 4 to 7 both ends fall on the end of
        // "ab", and nothing is left to copy.
        e.select(c.from.m_col, c.from.m_line, c.to.m_col, c.to.m_line);
        EXPECT_EQ(copied(e), c.want);
    }
    e.host.clip.m_refuse_open = true;
    // The selection holds text, so only the refusing clipboard can explain why nothing arrives.
    e.select(0, 0, 2, 0);
    EXPECT_EQ(copied(e), "<nothing>") << "a clipboard that does not open takes nothing";
}

TEST(ReadOnlySearch, FindsDownwardFirstUpwardLastWithinOneLine) {
    FakeEdit e(ES_READONLY);
    e.set("abab\r\nab\r\ncd");
    const struct {
        const char* what;
        std::int32_t from;
        std::int32_t to;
        WPARAM down;
        LRESULT want;
    } cases[] = {
        {"b", 0, 4, FR_DOWN, 1},    {"b", 0, 4, 0, 3},          {"b", 0, 3, 0, 1},          {"b", 2, 20, FR_DOWN, 3},
        {"b", 0, 20, 0, 7},         {"ab", 4, 20, FR_DOWN, 6},  {"bc", 0, 20, FR_DOWN, -1}, {"b\r", 0, 20, FR_DOWN, -1},
        {"cd", 0, 11, FR_DOWN, -1}, {"cd", 0, 12, FR_DOWN, 10}, {"", 0, 20, FR_DOWN, -1},   {"B", 0, 20, FR_DOWN, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.what << "' in " << c.from << ".." << c.to
                                        << (c.down ? " down" : " up"));
        // The range bounds the whole match, not just its start. "b" stands at 1, 3 and 7:
        // searching up in 0 to 4 finds 3, but in 0 to 3 the match at 3 would end at 4, so 1 is the
        // answer. In the same way "cd" at 10 needs a range up to 12. Case matters, and neither an
        // empty text nor one with a break in it is found.
        FINDTEXTA find{{c.from, c.to}, c.what};
        EXPECT_EQ(e.send(EM_FINDTEXT, c.down, reinterpret_cast<LPARAM>(&find)), c.want);
    }
}

TEST(ReadOnlyTextRange, BoundedByTheRangeWithANulWhenItFits) {
    FakeEdit e(ES_READONLY);
    e.set("ab\r\nc");
    const struct {
        std::int32_t from;
        std::int32_t to;
        std::string want;  // bytes written
        LRESULT result;
    } cases[] = {
        {0, 4, "ab\r\n", 4},
        {0, 10, std::string("ab\r\nc\0", 6), 6},
        {1, 5, "b\r\nc", 4},
        {2, 4, "\r\n", 2},
        {3, 5, "\r\n", 2},  // starts on the break: both characters, the last one dropped
        {4, 5, "c", 1},
        {2, 2, "", 0},
        {9, 12, std::string("\0", 1), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        char buffer[32];
        // The filler shows where writing stopped: the byte just after the expected ones must still
        // be '#'.
        std::fill(std::begin(buffer), std::end(buffer), '#');
        TEXTRANGEA range{{c.from, c.to}, buffer};
        // The result counts the bytes written, a closing NUL included. The text has 5 characters,
        // so 0 to 10 leaves room and gives 6, while 0 to 4 is filled by the text alone and gives 4
        // without a NUL.
        EXPECT_EQ(e.send(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range)), c.result);
        // Compared by length and not as a C string, since some of the expected texts contain a
        // NUL.
        EXPECT_EQ(std::string(buffer, c.want.size()), c.want);
        EXPECT_EQ(buffer[c.want.size()], '#');
    }
}

TEST(ReadOnlyKeys, MoveAndExtend) {
    FakeEdit e(ES_READONLY, 4, 20);
    e.set("    x\r\nline one\r\nab\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9");
    const std::set<std::uint32_t> shift{VK_SHIFT};
    const std::set<std::uint32_t> ctrl{VK_CONTROL};
    const std::set<std::uint32_t> ctrl_shift{VK_CONTROL, VK_SHIFT};
    const struct {
        const char* what;
        CTextPos start;
        std::uint32_t key;
        std::set<std::uint32_t> held;
        CTextPos first;
        CTextPos second;
    } cases[] = {
        {"Right moves", pos(1, 1), VK_RIGHT, {}, pos(2, 1), pos(2, 1)},
        {"Right up to a column short of the edge", pos(18, 1), VK_RIGHT, {}, pos(19, 1), pos(19, 1)},
        {"Right stops a column short of the edge", pos(19, 1), VK_RIGHT, {}, pos(19, 1), pos(19, 1)},
        {"Shift+Right goes on", pos(19, 1), VK_RIGHT, shift, pos(20, 1), pos(19, 1)},
        {"Left at column 0 stays", pos(0, 1), VK_LEFT, {}, pos(0, 1), pos(0, 1)},
        {"Shift+Left extends", pos(3, 1), VK_LEFT, shift, pos(2, 1), pos(3, 1)},
        {"Up", pos(3, 1), VK_UP, {}, pos(3, 0), pos(3, 0)},
        {"Down keeps the column past the end", pos(7, 1), VK_DOWN, {}, pos(7, 2), pos(7, 2)},
        {"End", pos(0, 1), VK_END, {}, pos(8, 1), pos(8, 1)},
        {"Home", pos(5, 1), VK_HOME, {}, pos(0, 1), pos(0, 1)},
        {"Shift+Home to the indentation", pos(7, 0), VK_HOME, shift, pos(4, 0), pos(7, 0)},
        {"Shift+Home from the indentation", pos(4, 0), VK_HOME, shift, pos(0, 0), pos(4, 0)},
        {"Shift+Home from column 0", pos(0, 0), VK_HOME, shift, pos(4, 0), pos(0, 0)},
        {"Ctrl+End", pos(1, 1), VK_END, ctrl, pos(1, 9), pos(1, 9)},
        {"Ctrl+Shift+End keeps the column", pos(3, 1), VK_END, ctrl_shift, pos(3, 9), pos(3, 1)},
        {"Ctrl+Home", pos(3, 2), VK_HOME, ctrl, pos(0, 0), pos(0, 0)},
        {"Page Down", pos(1, 1), VK_NEXT, {}, pos(1, 5), pos(1, 5)},
        {"Page Up near the top", pos(1, 2), VK_PRIOR, {}, pos(1, 0), pos(1, 0)},
        {"Down at the last line stays", pos(0, 9), VK_DOWN, {}, pos(0, 9), pos(0, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e.send(WM_VSCROLL, static_cast<WPARAM>(make_long64(SB_THUMBTRACK, c.start.m_line > 3 ? 6 : 0)));
        e.place(c.start.m_col, c.start.m_line);
        // If the click did not land on the start, the checks after the key would mean nothing, so
        // the test stops here.
        ASSERT_EQ(e.view().sel_first(), c.start);
        e.key(c.key, c.held);
        EXPECT_EQ(e.view().sel_first(), c.first);
        EXPECT_EQ(e.view().sel_second(), c.second);
    }
}

TEST(ReadOnlyKeys, CopyKeysAndScrollingWithTheCaret) {
    FakeEdit e(ES_READONLY, 3);
    e.set("0\r\n1\r\n2\r\n3\r\n4");
    e.place(0, 2);
    e.key(VK_DOWN);
    EXPECT_EQ(e.view().sel_first(), pos(0, 3));
    EXPECT_EQ(e.view().top_line(), 1) << "the caret below the view scrolls it";
    e.key(VK_UP);
    e.key(VK_UP);
    e.key(VK_UP);
    EXPECT_EQ(e.view().top_line(), 0);

    e.select(0, 0, 1, 1);
    for (std::uint32_t key : {static_cast<std::uint32_t>('C'), VK_INSERT}) {
        // Cleared for each key, so Ctrl+Insert cannot pass on what Ctrl+C copied.
        e.host.clip.m_text.reset();
        e.key(key, {VK_CONTROL});
        EXPECT_EQ(e.host.clip.m_text.value_or(""), "0\r\n1") << key;
    }
}

TEST(ReadOnlyMouse, HeldBelowTheWindowScrollsEveryTick) {
    FakeEdit e(ES_READONLY, 4);
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    e.set(text);
    e.send(WM_LBUTTONDOWN, MK_LBUTTON, make_point(8, 8));
    EXPECT_TRUE(e.view().mouse_selecting());
    EXPECT_TRUE(e.host.captured);
    // A timer message carries no mouse point, so the view has to ask the host for the cursor,
    // which must agree with the move sent next.
    e.host.cursor_x = 20;
    e.host.cursor_y = 200;
    e.send(WM_MOUSEMOVE, MK_LBUTTON, make_point(20, 200));
    ASSERT_EQ(e.view().timer_id(), 1700u);
    EXPECT_EQ(e.host.timers[1700], 100u);
    EXPECT_EQ(e.view().top_line(), 1);
    EXPECT_EQ(e.view().sel_second(), pos(3, 4)) << "extended to the bottom row";
    // The moves pass the button in their parameter, but a timer message has no place for it, so
    // the ticks need it among the held keys.
    e.host.held = {VK_LBUTTON};
    e.send(WM_TIMER, 1700);
    e.send(WM_TIMER, 1700);
    EXPECT_EQ(e.view().top_line(), 3);
    EXPECT_EQ(e.view().sel_second(), pos(3, 6));
    e.send(WM_TIMER, 1234);
    EXPECT_EQ(e.view().top_line(), 3) << "another timer is not the view's";

    e.send(WM_MOUSEMOVE, MK_LBUTTON, make_point(16, 20));
    EXPECT_EQ(e.view().timer_id(), 0u);
    EXPECT_TRUE(e.host.timers.empty()) << "back inside: the timer stops";
    EXPECT_EQ(e.view().sel_second(), pos(2, 4));
    e.send(WM_LBUTTONUP, 0, make_point(16, 20));
    EXPECT_FALSE(e.view().mouse_selecting());
    EXPECT_FALSE(e.host.captured);
    EXPECT_EQ(e.view().sel_first(), pos(1, 0));
}

TEST(ReadOnlyMouse, TimerIdsTakenAndAboveTheWindow) {
    FakeEdit e(ES_READONLY, 4);
    e.set("0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6");
    e.send(WM_VSCROLL, static_cast<WPARAM>(make_long64(SB_THUMBTRACK, 3)));
    // With the first two ids refused, the view must go on to 1702 and remember that one, so that
    // it later stops the right timer.
    e.host.taken_timers = {1700, 1701};
    e.send(WM_LBUTTONDOWN, MK_LBUTTON, make_point(0, 20));
    e.send(WM_MOUSEMOVE, MK_LBUTTON, make_point(0, -5));
    EXPECT_EQ(e.view().timer_id(), 1702u);
    EXPECT_EQ(e.view().top_line(), 2);
    EXPECT_EQ(e.view().sel_second(), pos(0, 2));
    e.send(WM_MOUSEMOVE, 0, make_point(0, 40));
    EXPECT_EQ(e.view().timer_id(), 1702u) << "without the button held a move is nothing";
    // The release comes from outside the window and still has to stop the timer.
    e.send(WM_LBUTTONUP, 0, make_point(0, -50));
    EXPECT_EQ(e.view().timer_id(), 0u);
    EXPECT_TRUE(e.host.timers.empty());
}

TEST(ReadOnlyPainting, HiddenSelectionIsPaintedOnlyAtTheNextPaint) {
    FakeEdit e(ES_READONLY, 4);
    e.set("abcdef\r\nghij");
    // Painted once without a selection, so the cells start out white and later changes can be told
    // apart.
    e.host.paint();
    e.send(EM_HIDESELECTION, 1);
    e.host.draws.clear();
    set_selection(e.edit, 1, 3);
    EXPECT_TRUE(e.host.draws.empty());
    // Showing the selection again draws nothing by itself: the cell stays white until the window
    // is invalidated and painted.
    e.send(EM_HIDESELECTION, 0);
    EXPECT_TRUE(e.host.draws.empty());
    EXPECT_EQ(e.host.cells[0][1].background, 0xFFFFFFu);
    e.host.invalidate(nullptr, false);
    e.host.paint();
    EXPECT_EQ(e.host.cells[0][1].background, 0u);
    EXPECT_EQ(e.host.cells[0][2].background, 0u);
    EXPECT_EQ(e.host.cells[0][3].background, 0xFFFFFFu);
}

TEST(ReadOnlyPainting, SelectionChangesRedrawOnlyTheChangedLines) {
    FakeEdit e(ES_READONLY, 6);
    e.set("zero\r\none\r\ntwo\r\nthree\r\nfour");
    e.host.paint();
    set_selection(e.edit, 0, 8);  // lines 0 and 1
    EXPECT_EQ(e.host.cells[0][0].background, 0u);
    EXPECT_EQ(e.host.cells[1][1].background, 0u);
    e.host.draws.clear();
    set_selection(e.edit, 7, 8);  // line 1 only
    std::set<std::int32_t> rows;
    for (const auto& [column, row, text] : e.host.draws) {
        rows.insert(row);
    }
    EXPECT_EQ(rows, (std::set<std::int32_t>{0, 1}));
    EXPECT_EQ(e.host.cells[0][0].background, 0xFFFFFFu) << "line 0 left the selection";
    EXPECT_EQ(e.host.cells[1][0].background, 0xFFFFFFu);
    EXPECT_EQ(e.host.cells[1][1].background, 0u);
    EXPECT_EQ(e.host.cells[1][2].background, 0xFFFFFFu);

    set_selection(e.edit, 7, 7);  // collapsed inside the same line
    EXPECT_EQ(e.host.cells[1][1].background, 0xFFFFFFu) << "a collapsed selection leaves no mark";
}

TEST(ReadOnlyCaret, FollowsFocusFontAndSelection) {
    FakeEdit e(ES_READONLY, 4);
    e.set("ab\r\ncd");
    EXPECT_FALSE(e.host.caret_exists);
    e.send(WM_SETFOCUS);
    EXPECT_TRUE(e.host.caret_exists);
    EXPECT_TRUE(e.host.caret_shown);
    EXPECT_EQ(e.host.caret_height, FakeEditHost::kLineHeight);
    set_selection(e.edit, 5, 5);
    EXPECT_EQ(e.host.caret_x, FakeEditHost::kCharWidth);
    EXPECT_EQ(e.host.caret_y, FakeEditHost::kLineHeight);
    e.select(2, 1, 1, 0);  // dragged backwards
    EXPECT_EQ(e.host.caret_x, FakeEditHost::kCharWidth);
    EXPECT_EQ(e.host.caret_y, 0) << "at the smaller position";
    e.send(WM_KILLFOCUS);
    EXPECT_FALSE(e.host.caret_exists);

    // Another control takes the caret only once the first gave it up.
    FakeEdit other(ES_READONLY);
    e.send(WM_SETFOCUS);
    // The two controls have separate hosts, yet the second is refused while the first has the
    // focus, so the caret's owner is tracked across controls.
    other.send(WM_SETFOCUS);
    EXPECT_FALSE(other.host.caret_exists);
    e.send(WM_KILLFOCUS);
    other.send(WM_SETFOCUS);
    EXPECT_TRUE(other.host.caret_exists);
    // Gives the caret up again, so that its shared ownership does not outlast this test.
    other.send(WM_KILLFOCUS);
}

TEST(ReadOnlyColouring, CharFormatForTheSelectionAndForAll) {
    using Runs = std::vector<std::pair<std::int32_t, COLORREF>>;
    const auto runs = [](FakeEdit& e, std::int32_t line) {
        Runs out;
        for (const CColorRun& run : e.view().line_at(line)->runs()) {
            out.emplace_back(run.m_column, run.m_color);
        }
        return out;
    };
    FakeEdit e(ES_READONLY);
    e.set("abcdef\r\nghi");
    set_selection(e.edit, 1, 3);
    CHARFORMATA format{};
    format.cbSize = sizeof format;
    format.crTextColor = 0xFF;
    EXPECT_EQ(e.send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)), 1);
    // The new run covers columns 1 and 2 only. The run at 3 is there to bring the earlier colour
    // back; without it the rest of the line would turn to the new one.
    EXPECT_EQ(runs(e, 0), (Runs{{0, 0}, {1, 0xFF}, {3, 0}}));

    format.crTextColor = 0xABCDEF;
    EXPECT_EQ(e.send(EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format)), 1);
    // Formatting everything leaves a single run in the line, not a recoloured copy of the three.
    // The view's text colour and the lines' own colour change with it.
    EXPECT_EQ(runs(e, 0), (Runs{{0, 0xABCDEF}}));
    EXPECT_EQ(runs(e, 1).front().second, 0xABCDEFu);
    EXPECT_EQ(e.view().text_color(), 0xABCDEFu);
    EXPECT_EQ(e.view().line_at(1)->color(), 0xABCDEFu);
    // Colouring the whole text must leave the user's selection as it was, and visible.
    const CHARRANGE kept = get_selection(e.edit);
    EXPECT_EQ(kept.cpMin, 1);
    EXPECT_EQ(kept.cpMax, 3);
    EXPECT_FALSE(e.view().selection_hidden());
    EXPECT_EQ(e.send(EM_SETCHARFORMAT, SCF_ALL, 0), 0) << "no record";
}

TEST(ReadOnlyEditing, TypingAndEditingMessagesChangeNothing) {
    FakeEdit e(ES_READONLY);
    e.set("abc");
    // Gives a paste something to insert, and the selection set next gives cut and delete something
    // to remove. Otherwise the unchanged text would prove little.
    e.host.clip.m_text = "zz";
    set_selection(e.edit, 1, 2);
    for (std::uint32_t message : {WM_CHAR, WM_CUT, WM_PASTE, WM_UNDO, EM_REPLACESEL}) {
        // One pair of arguments serves all five messages: WM_CHAR reads the character,
        // EM_REPLACESEL the text.
        e.send(message, 'x', reinterpret_cast<LPARAM>("new"));
        // Handles whatever the message posted, so an edit put off until later would be noticed
        // too.
        e.host.pump();
    }
    e.key(VK_DELETE);
    e.key('V', {VK_CONTROL});
    EXPECT_EQ(e.text(), "abc");
}

}  // namespace
