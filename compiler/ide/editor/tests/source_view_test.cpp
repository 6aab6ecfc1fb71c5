// The editable view: typing, Enter with indentation, Backspace and Delete
// joins, cut, paste, undo and replacing the selection.
#include "compiler/ide/editor/colour_edit.h"
#include "compiler/ide/editor/tests/fake_edit_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using Lines = std::vector<std::string>;

CTextPos pos(std::int32_t col, std::int32_t line) { return {col, line}; }

// One row of a table: the control is loaded with text, act edits it, and lines and caret are what
// must be left. The caret is compared with both ends of the selection, so a row can only describe
// an edit that ends with nothing selected. An empty lines list means a control with no line at
// all, which differs from {""}, one empty line.
struct EditCase {
    const char* what;
    const char* text;
    std::function<void(FakeEdit&)> act;
    Lines lines;
    CTextPos caret;
};

// Plays one row on a fresh control, so rows cannot influence each other. After comparing the
// result it also checks the values the control keeps beside its text (length, line starts, longest
// line), since an edit could leave the right text and stale bookkeeping.
void run(const EditCase& c) {
    SCOPED_TRACE(c.what);
    FakeEdit e;
    e.set(c.text);
    c.act(e);
    e.host.pump();
    EXPECT_EQ(e.lines(), c.lines);
    EXPECT_EQ(e.view().sel_first(), c.caret);
    EXPECT_EQ(e.view().sel_second(), c.caret);
    // The line index and the text agree after every edit.
    const std::string text = e.text();
    EXPECT_EQ(e.send(WM_GETTEXTLENGTH), static_cast<LRESULT>(text.size()));
    std::int64_t start = 0;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        EXPECT_EQ(e.send(EM_LINEINDEX, i), start) << "line " << i;
        start += static_cast<std::int64_t>(c.lines[i].size()) + 2;
    }
    // Stays 0 when the row expects no lines, so an emptied control must report a longest line of
    // 0.
    std::size_t longest = 0;
    for (const std::string& line : c.lines) {
        longest = std::max(longest, line.size());
    }
    EXPECT_EQ(e.view().longest_line(), static_cast<std::int32_t>(longest));
}

TEST(SourceTyping, CharactersTabsAndEmptyControls) {
    const EditCase cases[] = {
        {"into an empty control", "", [](FakeEdit& e) { e.type("x"); }, {"x"}, pos(1, 0)},
        {"at column 3 of an empty control",
         "",
         [](FakeEdit& e) {
             // The caret may stand at a column that no text reaches, even where there is no line
             // yet. Typing then creates the line and fills the gap: three blanks, "x" at column 3,
             // caret at 4.
             e.place(3, 0);
             e.type("x");
         },
         {"   x"},
         pos(4, 0)},
        {"a tab is one blank",
         "ab",
         [](FakeEdit& e) {
             // A typed tab turns into a single blank. A pasted one behaves differently, as the
             // clipboard rows below show.
             e.place(2, 0);
             e.type("\t");
         },
         {"ab "},
         pos(3, 0)},
        {"beyond the end: blanks first",
         "ab",
         [](FakeEdit& e) {
             e.place(4, 0);
             e.type("x");
         },
         {"ab  x"},
         pos(5, 0)},
        {"bytes above 0x7F are characters",
         "ab",
         [](FakeEdit& e) {
             e.place(1, 0);
             // The expected line is written as two literals because "\xE9b" would be read as one
             // longer hex escape, taking the "b" with it.
             e.type("\xE9");
         },
         {"a\xE9"
          "b"},
         pos(2, 0)},
        {"a selection across lines is replaced",
         "abc\r\ndef",
         [](FakeEdit& e) {
             // The arguments are column and line of the start, then of the end. The selection
             // covers "bc", the break and "d", so "a" and "ef" meet and "x" goes between them at
             // column 1.
             e.select(1, 0, 1, 1);
             e.type("x");
         },
         {"axef"},
         pos(2, 0)},
        {"a selection in a line is replaced",
         "abcdef",
         [](FakeEdit& e) {
             e.select(1, 0, 4, 0);
             e.type("x");
         },
         {"axef"},
         pos(2, 0)},
        {"control characters do nothing",
         "ab",
         [](FakeEdit& e) {
             e.place(1, 0);
             e.type("\x01\x1b");
         },
         {"ab"},
         pos(1, 0)},
    };
    for (const EditCase& c : cases) {
        run(c);
    }
    // These checks stand outside the table because they need keys held while the character
    // arrives. The caret is never placed, so the "x" lands at the start of the text.
    FakeEdit ctrl;
    ctrl.set("ab");
    ctrl.host.held = {VK_CONTROL};
    ctrl.send(WM_CHAR, 'x');
    EXPECT_EQ(ctrl.lines(), Lines{"ab"}) << "with Ctrl held a character is ignored";
    // Windows reports AltGr as Ctrl together with Alt, so characters typed with AltGr on many
    // keyboard layouts would be lost if Ctrl alone decided.
    ctrl.host.held = {VK_CONTROL, VK_MENU};
    ctrl.send(WM_CHAR, 'x');
    EXPECT_EQ(ctrl.lines(), Lines{"xab"}) << "Ctrl with Alt types it";
}

TEST(SourceTyping, EnterKeepsTheIndentation) {
    const EditCase cases[] = {
        {"in the middle",
         "  int x;",
         [](FakeEdit& e) {
             // The split leaves "  in" above and "t x;" below. The two leading blanks of the old
             // line are put before the rest, and the caret goes after them, to column 2.
             e.place(4, 0);
             e.type("\r");
         },
         {"  in", "  t x;"},
         pos(2, 1)},
        {"at column 0 the line moves down whole",
         "  abc",
         [](FakeEdit& e) {
             // The blanks right of the caret already serve as the indentation, so none are added:
             // the new line is "  abc" and not "    abc". The caret still goes to column 2, behind
             // them.
             e.place(0, 0);
             e.type("\r");
         },
         {"", "  abc"},
         pos(2, 1)},
        {"at the end",
         "    if",
         [](FakeEdit& e) {
             e.place(6, 0);
             e.type("\r");
         },
         {"    if", "    "},
         pos(4, 1)},
        {"past the end",
         "ab",
         [](FakeEdit& e) {
             // Unlike a typed character, Enter beyond the end adds no blanks to the line it
             // leaves: "ab" stays two characters long.
             e.place(5, 0);
             e.type("\r");
         },
         {"ab", ""},
         pos(0, 1)},
        {"in an empty control nothing", "", [](FakeEdit& e) { e.type("\r"); }, {}, pos(0, 0)},
        {"replacing a selection",
         "abc\r\ndef",
         [](FakeEdit& e) {
             e.select(1, 0, 2, 1);
             e.type("\r");
         },
         {"a", "f"},
         pos(0, 1)},
    };
    for (const EditCase& c : cases) {
        run(c);
    }
}

// Checks that colour runs move with their characters when Enter splits a line and puts indentation
// before the second half. No recolouring runs here, so the runs seen are those the split itself
// produced.
TEST(SourceTyping, EnterCarriesTheRunsPastTheIndentation) {
    FakeEdit e;
    e.set("  int x;");
    CColorRangeRequest keyword{};
    keyword.cbSize = kColorRangeRequestSize;
    keyword.format.crTextColor = 0xFF;
    // Offsets with the end left out: "int" fills 2 to 4 and the blank after it is at 5. The range
    // travels in the request, so the test needs no selection.
    keyword.range = {2, 5};  // "int"
    e.send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&keyword));
    keyword.range = {6, 7};  // "x"
    e.send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&keyword));
    e.place(5, 0);
    e.type("\r");
    ASSERT_EQ(e.lines(), (Lines{"  int", "   x;"}));
    std::vector<std::pair<std::int32_t, COLORREF>> runs;
    // "x" was at column 6, the split was at 5 and two blanks were put in front: 6 - 5 + 2 = 3. The
    // runs at 0 and 2 have the same colour but are expected as two, one for the new indentation
    // and one for the carried rest, so neighbours of equal colour are not merged here.
    for (const CColorRun& run : e.view().line_at(1)->runs()) {
        runs.emplace_back(run.m_column, run.m_color);
    }
    // "x" stands at column 3 of the new line and keeps its colour there.
    EXPECT_EQ(runs, (std::vector<std::pair<std::int32_t, COLORREF>>{{0, 0}, {2, 0}, {3, 0xFF}, {4, 0}}));
}

TEST(SourceDeleting, BackspaceAndDeleteJoinLines) {
    const EditCase cases[] = {
        {"Backspace at column 0 joins to the line above",
         "ab\r\ncd\r\nef",
         [](FakeEdit& e) {
             e.place(0, 2);
             e.type("\b");
         },
         {"ab", "cdef"},
         pos(2, 1)},
        {"Backspace at column 0 of line 0",
         "ab",
         [](FakeEdit& e) {
             e.place(0, 0);
             e.type("\b");
         },
         {"ab"},
         pos(0, 0)},
        {"Backspace in a line",
         "abc",
         [](FakeEdit& e) {
             e.place(2, 0);
             e.type("\b");
         },
         {"ac"},
         pos(1, 0)},
        {"Backspace beyond the end moves only",
         "ab",
         [](FakeEdit& e) {
             // Column 5 lies beyond "ab", so there is no character to the left to remove. The
             // caret steps from 5 to 4 and the text stays as it is.
             e.place(5, 0);
             e.type("\b");
         },
         {"ab"},
         pos(4, 0)},
        {"Backspace deletes a selection",
         "abc\r\ndef",
         [](FakeEdit& e) {
             e.select(2, 0, 1, 1);
             e.type("\b");
         },
         {"abef"},
         pos(2, 0)},
        {"Delete at the end joins the next line",
         "ab\r\ncd",
         [](FakeEdit& e) {
             e.place(2, 0);
             e.key(VK_DELETE);
         },
         {"abcd"},
         pos(2, 0)},
        {"Delete right of the end joins too, caret stays",
         "ab\r\ncd",
         [](FakeEdit& e) {
             // The next line is joined directly to "ab", with no blanks for the gap up to column
             // 5. The caret keeps its column and so still stands beyond the end of "abcd".
             e.place(5, 0);
             e.key(VK_DELETE);
         },
         {"abcd"},
         pos(5, 0)},
        {"Delete in a line",
         "abc",
         [](FakeEdit& e) {
             e.place(1, 0);
             e.key(VK_DELETE);
         },
         {"ac"},
         pos(1, 0)},
        {"Delete on the last line's end",
         "ab",
         [](FakeEdit& e) {
             e.place(2, 0);
             e.key(VK_DELETE);
         },
         {"ab"},
         pos(2, 0)},
        {"Ctrl+A then Delete leaves one empty line",
         "ab\r\ncd\r\nef",
         [](FakeEdit& e) {
             // Deleting everything leaves one empty line, while the same keys on a control that
             // never had text leave it without lines, as the row after this one expects.
             e.key('A', {VK_CONTROL});
             e.key(VK_DELETE);
         },
         {""},
         pos(0, 0)},
        {"Ctrl+A then Delete on an empty text",
         "",
         [](FakeEdit& e) {
             e.key('A', {VK_CONTROL});
             e.key(VK_DELETE);
         },
         {},
         pos(0, 0)},
    };
    for (const EditCase& c : cases) {
        run(c);
    }
    // Repeats the deletion outside the table for values that run() does not look at. One line is
    // still counted although the text length is 0, and the vertical scroll maximum drops to 1 with
    // it.
    FakeEdit e;
    e.set("ab\r\ncd");
    e.key('A', {VK_CONTROL});
    e.key(VK_DELETE);
    EXPECT_EQ(e.send(EM_GETLINECOUNT), 1);
    EXPECT_EQ(e.send(WM_GETTEXTLENGTH), 0);
    EXPECT_EQ(e.host.scroll_max[SB_VERT], 1) << "the scroll range follows the lines";
}

TEST(SourceClipboard, CutAndPaste) {
    // Returns an action that fills the clipboard and presses Ctrl+V, so a row can place the caret
    // first and then call it. It keeps only the pointer, which is enough for the string literals
    // passed here.
    const auto paste = [](const char* clip) {
        return [clip](FakeEdit& e) {
            e.host.clip.m_text = clip;
            e.key('V', {VK_CONTROL});
        };
    };
    const EditCase cases[] = {
        {"a paste across a break",
         "XY",
         [&](FakeEdit& e) {
             e.place(1, 0);
             paste("a\r\nb")(e);
         },
         {"Xa", "bY"},
         pos(1, 1)},
        {"LF and CR alone break lines too",
         "XY",
         [&](FakeEdit& e) {
             e.place(1, 0);
             // Each kind of break starts a new line, and all are stored as CR LF: run() expects
             // "Xa", "b" and "cY" to give a length of 2 + 2 + 1 + 2 + 2 = 9.
             paste("a\nb\rc")(e);
         },
         {"Xa", "b", "cY"},
         pos(1, 2)},
        {"a tab is kept in an existing line",
         "XY",
         [&](FakeEdit& e) {
             e.place(1, 0);
             // The tab stays one character here, so the caret moves from 1 to 4. In the next row
             // the control is empty, the paste acts like loading a text, the tab becomes four
             // blanks and the caret stays at the start.
             paste("a\tb")(e);
         },
         {"Xa\tbY"},
         pos(4, 0)},
        {"an empty control takes the text as its whole text",
         "",
         [&](FakeEdit& e) { paste("a\tb\r\nc")(e); },
         {"a    b", "c"},
         pos(0, 0)},
        {"a paste replaces the selection",
         "abcdef",
         [&](FakeEdit& e) {
             e.select(1, 0, 5, 0);
             paste("XY")(e);
         },
         {"aXYf"},
         pos(3, 0)},
        {"Shift+Insert pastes",
         "ab",
         [](FakeEdit& e) {
             // Fills the clipboard itself because the paste helper always presses Ctrl+V.
             e.host.clip.m_text = "Q";
             e.place(1, 0);
             e.key(VK_INSERT, {VK_SHIFT});
         },
         {"aQb"},
         pos(2, 0)},
        {"a cut in a line",
         "abcdef",
         [](FakeEdit& e) {
             e.select(1, 0, 3, 0);
             e.key('X', {VK_CONTROL});
         },
         {"adef"},
         pos(1, 0)},
        {"a cut across lines",
         "abc\r\ndef\r\nghi",
         [](FakeEdit& e) {
             e.select(1, 0, 2, 2);
             e.key('X', {VK_CONTROL});
         },
         {"ai"},
         pos(1, 0)},
    };
    for (const EditCase& c : cases) {
        run(c);
    }
    // The steps build on each other: the cut leaves "aef" and fills the clipboard, then two pastes
    // that cannot succeed must leave "aef" alone.
    FakeEdit e;
    e.set("abc\r\ndef");
    e.select(1, 0, 1, 1);
    e.send(WM_CUT);
    EXPECT_EQ(e.host.clip.m_text.value_or(""), "bc\r\nd");
    e.host.clip.m_text.reset();
    e.send(WM_PASTE);
    EXPECT_EQ(e.lines(), Lines{"aef"}) << "an empty clipboard pastes nothing";
    // There is text to paste this time, so only the refusal to open can explain why nothing
    // arrives.
    e.host.clip.m_text = "x";
    e.host.clip.m_refuse_open = true;
    e.send(WM_PASTE);
    EXPECT_EQ(e.lines(), Lines{"aef"}) << "a clipboard that does not open pastes nothing";
}

TEST(SourceClipboard, PasteCentresALineOutOfView) {
    FakeEdit e(0, 4);
    e.set("top");
    e.place(3, 0);
    e.host.clip.m_text = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\nend";
    e.send(WM_PASTE);
    EXPECT_EQ(e.view().sel_first(), pos(3, 6));
    EXPECT_EQ(e.view().top_line(), 4) << "line 6 in the middle of four rows";
    EXPECT_EQ(e.host.scroll_pos[SB_VERT], 4);
    EXPECT_EQ(e.host.scroll_max[SB_VERT], 7);
}

TEST(SourceUndo, UndoesTheLastTypedCharacterOnce) {
    FakeEdit e;
    e.set("ab");
    e.place(2, 0);
    e.type("q");
    EXPECT_EQ(e.lines(), Lines{"abq"});
    e.send(WM_UNDO);
    EXPECT_EQ(e.lines(), Lines{"ab"});
    // A second undo neither goes further back nor brings the "q" back; only one step is kept.
    e.send(WM_UNDO);
    EXPECT_EQ(e.lines(), Lines{"ab"}) << "the record is used up";

    // Each row is an edit made after typing "q" into "ab", with the text it must leave. The undo
    // that follows must not change that text.
    const struct {
        const char* what;
        std::function<void(FakeEdit&)> between;
        Lines after;
    } cleared[] = {
        {"a new text", [](FakeEdit& x) { x.set("abcd"); }, {"abcd"}},
        {"a deletion",
         [](FakeEdit& x) {
             x.place(0, 0);
             x.key(VK_DELETE);
         },
         {"bq"}},
        {"Enter",
         [](FakeEdit& x) {
             x.place(1, 0);
             x.type("\r");
         },
         {"a", "bq"}},
        {"a paste",
         [](FakeEdit& x) {
             x.host.clip.m_text = "Z";
             x.place(0, 0);
             x.send(WM_PASTE);
         },
         {"Zabq"}},
        {"a replaced selection",
         [](FakeEdit& x) {
             x.select(0, 0, 1, 0);
             x.send(EM_REPLACESEL, 0, 0);
         },
         {"bq"}},
    };
    for (const auto& c : cleared) {
        SCOPED_TRACE(c.what);
        FakeEdit x;
        x.set("ab");
        x.place(2, 0);
        x.type("q");
        c.between(x);
        x.send(WM_UNDO);
        EXPECT_EQ(x.lines(), c.after) << "undo after another edit does nothing";
    }
}

TEST(SourceReplace, ReplaceSelInsertsItsText) {
    // Builds an action that sends the text's address in the message's last parameter. The pointer
    // must stay valid until the row has run, which string literals do.
    const auto replace = [](const char* text) {
        return [text](FakeEdit& e) { e.send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text)); };
    };
    const EditCase cases[] = {
        {"nothing but the selection goes",
         "abcdef",
         [&](FakeEdit& e) {
             e.select(1, 0, 3, 0);
             replace("")(e);
         },
         {"adef"},
         pos(1, 0)},
        {"its text takes the selection's place",
         "abcdef",
         [&](FakeEdit& e) {
             e.select(1, 0, 3, 0);
             replace("XY")(e);
         },
         {"aXYdef"},
         pos(3, 0)},
        {"at the caret",
         "ab",
         [&](FakeEdit& e) {
             e.place(1, 0);
             replace("1\r\n2")(e);
         },
         {"a1", "2b"},
         pos(1, 1)},
        {"across lines",
         "abc\r\ndef",
         [&](FakeEdit& e) {
             e.select(1, 0, 2, 1);
             replace("")(e);
         },
         {"af"},
         pos(1, 0)},
        {"a whole first line",
         "abc\r\ndef",
         [&](FakeEdit& e) {
             e.select(0, 0, 1, 1);
             replace("")(e);
         },
         {"ef"},
         pos(0, 0)},
        {"a null text",
         "abc",
         [](FakeEdit& e) {
             e.select(0, 0, 1, 0);
             // A null pointer counts as an empty text: the selected "a" is removed and nothing
             // takes its place.
             e.send(EM_REPLACESEL, 0, 0);
         },
         {"bc"},
         pos(0, 0)},
    };
    for (const EditCase& c : cases) {
        run(c);
    }
}

TEST(SourceRedraw, TypingRedrawsOnlyItsLine) {
    FakeEdit e(0, 6);
    e.set("zero\r\none\r\ntwo");
    e.host.paint();
    e.place(1, 1);
    // Forgets the drawing caused by the first paint and by moving the caret, so the checks below
    // see the typed character alone.
    e.host.draws.clear();
    e.host.invalid.clear();
    e.type("x");
    // The character is drawn at once, without marking an area for a later paint, and each piece
    // drawn lies on row 1.
    EXPECT_TRUE(e.host.invalid.empty());
    ASSERT_FALSE(e.host.draws.empty());
    for (const auto& [column, row, text] : e.host.draws) {
        EXPECT_EQ(row, 1) << text;
    }
    EXPECT_EQ(e.host.row_text(1), "oxne");
    e.type("\r");
    // Enter moves the lines below it, so this time an area is marked. It starts one line height
    // down, at the top of row 1, which leaves row 0 out of it.
    ASSERT_FALSE(e.host.invalid.empty());
    EXPECT_EQ(e.host.invalid.back().top, FakeEditHost::kLineHeight) << "from the split line down";
    e.host.paint();
    EXPECT_EQ(e.host.row_text(1), "ox");
    EXPECT_EQ(e.host.row_text(2), "ne");
    EXPECT_EQ(e.host.row_text(3), "two");
}

}  // namespace

namespace {

// Selects a random stretch of the text, its ends up to a few offsets beyond it.
void select_at_random(FakeEdit& e, std::mt19937& random) {
    const std::int64_t length = e.send(WM_GETTEXTLENGTH);
    // Gives 0 to length + 2, so an end can lie up to two offsets beyond the text. The added 3 also
    // keeps the divisor above zero when the text is empty.
    const auto a = static_cast<std::int32_t>(random() % static_cast<unsigned>(length + 3));
    const auto b = static_cast<std::int32_t>(random() % static_cast<unsigned>(length + 3));
    set_selection(e.edit, std::min(a, b), std::max(a, b));
}

// Many edits of every kind in a seeded random order: the control never
// fails, and its text, lines, offsets and runs stay consistent.
TEST(SourceRandomEditing, StaysConsistent) {
    FakeEdit e(0, 6, 20);
    e.set("int a;\r\n  /* b */\r\nchar c;");
    // The seed is fixed, so each run makes the same edits and the step number in a failure leads
    // back to the same place.
    std::mt19937 random(2024);
    const char typed[] = {'a', ' ', '/', '*', '\t', '\r', '\b', 'x', '\x01', '\xE9'};
    const std::uint32_t keys[] = {VK_LEFT, VK_RIGHT,  VK_UP, VK_DOWN, VK_HOME, VK_END, VK_PRIOR,
                                  VK_NEXT, VK_DELETE, 'A',   'C',     'V',     'X',    VK_INSERT};
    const char* clips[] = {"", "x", "a\r\nb", "\r\n\r\n", "tab\there\nlf\rcr", "/* c */"};
    for (int step = 0; step < 4000; ++step) {
        const int kind = static_cast<int>(random() % 8);
        std::set<std::uint32_t> held;
        // Shift and Ctrl are drawn independently, one time in three and one in four, so both are
        // held about once in twelve. Only the key case uses them, but drawing them on each step
        // keeps the sequence of random numbers simple.
        if (random() % 3 == 0) {
            held.insert(VK_SHIFT);
        }
        if (random() % 4 == 0) {
            held.insert(VK_CONTROL);
        }
        switch (kind) {
        case 0:
        case 1: e.type(std::string(1, typed[random() % std::size(typed)])); break;
        case 2: e.key(keys[random() % std::size(keys)], held); break;
        case 3:
            e.host.clip.m_text = clips[random() % std::size(clips)];
            e.send(random() % 2 == 0 ? WM_PASTE : WM_CUT);
            break;
        case 4: e.send(WM_UNDO); break;
        case 5: {
            // The point runs from -20 to 179 across and -20 to 119 down, so it also falls left of
            // and above the view. A move with the button down may come without a press before it,
            // which the control must stand too.
            const auto x = static_cast<std::int32_t>(random() % 200) - 20;
            const auto y = static_cast<std::int32_t>(random() % 140) - 20;
            e.send(random() % 2 == 0 ? WM_LBUTTONDOWN : WM_MOUSEMOVE, MK_LBUTTON, make_point(x, y));
            e.send(WM_LBUTTONUP, 0, make_point(x, y));
            break;
        }
        case 6: e.send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(clips[random() % std::size(clips)])); break;
        default: select_at_random(e, random); break;
        }
        // Painting after each step also puts the drawing code through whatever state the edit
        // left, not only the text code.
        e.host.pump();
        e.host.paint();

        // Rebuilds the text from the lines. While line i is being checked, joined holds all that
        // comes before it, so its size is the offset that line must start at.
        const Lines lines = e.lines();
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(lines[i].find_first_of("\r\n"), std::string::npos) << "step " << step;
            ASSERT_EQ(e.send(EM_LINEINDEX, i), static_cast<LRESULT>(joined.size())) << "step " << step;
            joined += lines[i];
            if (i + 1 < lines.size()) {
                joined += "\r\n";
            }
        }
        ASSERT_EQ(e.text(), joined) << "step " << step;
        ASSERT_EQ(e.send(WM_GETTEXTLENGTH), static_cast<LRESULT>(joined.size())) << "step " << step;
        ASSERT_EQ(e.host.scroll_max[SB_VERT], static_cast<std::int32_t>(lines.size())) << "step " << step;
        for (std::int32_t i = 0; i < e.view().line_count(); ++i) {
            // A line has at least one run, the first at column 0, and the columns strictly rise.
            // Then each character has exactly one run that colours it, even on an empty line.
            const auto& runs = e.view().line_at(i)->runs();
            ASSERT_FALSE(runs.empty());
            ASSERT_EQ(runs.front().m_column, 0);
            for (std::size_t k = 1; k < runs.size(); ++k) {
                ASSERT_LT(runs[k - 1].m_column, runs[k].m_column) << "step " << step;
            }
        }
    }
}

}  // namespace

namespace {

// The longest line the control keeps as the text changes, against a walk of
// its lines, after every edit of a seeded random run: typing (Enter and
// Backspace joining lines too), deleting, pastes of many lines, cutting,
// undo, replacing the selection (as Replace All does, one match after the
// other) and loading a new text.
TEST(SourceRandomEditing, KeepsTheLongestLine) {
    FakeEdit e(0, 6, 20);
    std::mt19937 random(87);
    const std::string long_line(300, 'w');
    // Some texts hold two lines of the same greatest length. Removing one must leave the longest
    // line at 300, and only removing the other may lower it, a case that a simple kept maximum
    // gets wrong.
    const std::string texts[] = {"", "a", "int a;\r\n" + long_line + "\r\nb", long_line + "\n\n" + long_line,
                                 "x\r\n\r\n" + std::string(40, 'y') + "\r\nz"};
    const std::string clips[] = {
        "", "x", "a\r\nb", "\r\n\r\n", long_line, "p\r\n" + long_line + "\r\nq\r\n" + long_line, "tab\there\nlf\rcr"};
    const char typed[] = {'a', ' ', '\t', '\r', '\b', 'x'};
    const std::uint32_t keys[] = {VK_DELETE, VK_END, VK_HOME, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN};
    e.set(texts[2]);
    for (int step = 0; step < 3000; ++step) {
        switch (random() % 8) {
        case 0: e.set(texts[random() % std::size(texts)]); break;
        case 1:
            // Types 1 to 20 characters in a row, since n starts at 0 to 19 and the loop also runs
            // for 0.
            for (int n = static_cast<int>(random() % 20); n >= 0; --n) {
                e.type(std::string(1, typed[random() % std::size(typed)]));
            }
            break;
        case 2: {
            const bool shift = random() % 3 == 0;
            e.key(keys[random() % std::size(keys)],
                  shift ? std::set<std::uint32_t>{VK_SHIFT} : std::set<std::uint32_t>{});
            break;
        }
        case 3:
            e.host.clip.m_text = clips[random() % std::size(clips)];
            e.send(random() % 2 == 0 ? WM_PASTE : WM_CUT);
            break;
        case 4: e.send(WM_UNDO); break;
        case 5: e.send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(clips[random() % std::size(clips)].c_str())); break;
        default: select_at_random(e, random); break;
        }
        e.host.pump();
        // Computes the answer afresh from all lines, so an error in the kept value shows at the
        // step that caused it, whether a line grew, shrank, was split or went away.
        std::int32_t walked = 0;
        for (std::int32_t i = 0; i < e.view().line_count(); ++i) {
            walked = std::max(walked, e.view().line_at(i)->length());
        }
        ASSERT_EQ(e.view().longest_line(), walked) << "step " << step;
    }
}

}  // namespace
