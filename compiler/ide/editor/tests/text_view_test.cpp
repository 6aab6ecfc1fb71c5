// The colour edit control's text, lines, queries, scrolling and painting.
#include "compiler/ide/editor/colour_edit.h"
#include "compiler/ide/editor/tests/fake_edit_host.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Lines = std::vector<std::string>;

// Each of \r\n, \r and \n ends a line, while \n\r counts as two breaks and so leaves an empty line
// between c and d. A break at the very end closes the last line without opening another, so
// "a\r\n" is one line and "\r\n" is one empty line.
TEST(ColourEditText, SetTextSplitsIntoLines) {
    const struct {
        const char* text;
        // The tab case expects four spaces whatever the column: padding to the next multiple of
        // four would put only three after the a.
        Lines lines;
    } cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"", {}},
        {"a\rb\nc\n\rd", {"a", "b", "c", "", "d"}},
        {"a\tb", {"a    b"}},
        {"\r\n", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FakeEdit e(ES_READONLY);
        e.set(c.text);
        EXPECT_EQ(e.lines(), c.lines);
        EXPECT_EQ(e.send(EM_GETLINECOUNT), static_cast<LRESULT>(c.lines.size()));
        // The vertical range runs up to the line count, not to the count less one, because a
        // line-down scroll may bring the position after the last line to the top.
        EXPECT_EQ(e.host.scroll_max[SB_VERT], static_cast<std::int32_t>(c.lines.size()));
    }
    FakeEdit e(ES_READONLY);
    EXPECT_EQ(e.send(WM_SETTEXT, 0, 0), 0) << "a null text is the empty text";
    EXPECT_EQ(e.send(EM_GETLINECOUNT), 0);
}

// The result counts the closing NUL, so the five characters of "ab\r\nc" give 6, whereas
// WM_GETTEXTLENGTH leaves the NUL out and gives 5.
TEST(ColourEditText, GetTextJoinsWithBreaksAndStopsAtTheBuffer) {
    FakeEdit e(ES_READONLY);
    e.set("ab\r\nc");
    const struct {
        WPARAM size;
        const char* want;
        LRESULT result;
    } cases[] = {
        {100, "ab\r\nc", 6}, {6, "ab\r\nc", 6}, {5, "ab\r\n", 5},
        {4, "ab", 3},  // the break does not fit whole: it is left out
        {3, "ab", 3},        {2, "a", 2},       {1, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[16];
        // The fill makes a stray write visible: the byte just after the stated size must still be
        // '#'.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(e.send(WM_GETTEXT, c.size, reinterpret_cast<LPARAM>(buffer)), c.result);
        EXPECT_STREQ(buffer, c.want);
        // Size 100 is larger than the real array, so there is no guard byte to look at. The call
        // still stays inside the 16 bytes because the whole text with its NUL takes 6.
        if (c.size < sizeof buffer) {
            EXPECT_EQ(buffer[c.size], '#') << "nothing written past the buffer";
        }
    }
    // With size 0 there is no room even for the NUL, so a null buffer is acceptable here and the
    // result is 0.
    EXPECT_EQ(e.send(WM_GETTEXT, 0, 0), 0);
    EXPECT_EQ(e.send(WM_GETTEXTLENGTH), 5);

    // A line, unlike a break, may be cut in the middle: three bytes hold "ab" and the NUL, and the
    // result is 3.
    FakeEdit one(ES_READONLY);
    one.set("abcd");
    char buffer[3];
    EXPECT_EQ(one.send(WM_GETTEXT, 3, reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_STREQ(buffer, "ab");
}

TEST(ColourEditText, LineQueriesCountBreaksAsTwo) {
    FakeEdit e(ES_READONLY);
    e.set("ab\r\nc");
    const struct {
        std::uint32_t message;
        // Signed, so that -1 can stand in the table. EM_LINEINDEX takes a line number here, but
        // EM_LINEFROMCHAR and EM_LINELENGTH take a character offset: EM_LINELENGTH with 5 asks for
        // the line holding offset 5, which is "c", length 1.
        std::int64_t wparam;
        LRESULT want;
    } cases[] = {
        {EM_LINEINDEX, 0, 0},    {EM_LINEINDEX, 1, 4},    {EM_LINEINDEX, 2, -1},    {EM_LINEINDEX, -1, -1},
        {EM_LINEFROMCHAR, 0, 0}, {EM_LINEFROMCHAR, 2, 0}, {EM_LINEFROMCHAR, 3, 0},  {EM_LINEFROMCHAR, 4, 1},
        {EM_LINEFROMCHAR, 5, 1}, {EM_LINEFROMCHAR, 6, 1}, {EM_LINEFROMCHAR, 7, -1}, {EM_LINEFROMCHAR, -1, -1},
        {EM_LINELENGTH, 5, 1},   {EM_LINELENGTH, 1, 2},   {EM_LINELENGTH, 7, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.message << std::dec << " " << c.wparam);
        EXPECT_EQ(e.send(c.message, static_cast<WPARAM>(c.wparam)), c.want);
    }

    char line[8] = {};
    const std::uint16_t size = 8;
    // EM_GETLINE reads the room available from the first 16-bit word of the buffer it is about to
    // fill, so the size must be put there before every call. The copy avoids writing through a
    // cast char pointer.
    std::memcpy(line, &size, sizeof size);
    EXPECT_EQ(e.send(EM_GETLINE, 0, reinterpret_cast<LPARAM>(line)), 2);
    EXPECT_STREQ(line, "ab");
    char small[4] = {};
    const std::uint16_t two = 2;
    std::memcpy(small, &two, sizeof two);
    // The size word occupies bytes 0 and 1, so byte 2 is the first one the control has no right to
    // touch.
    small[2] = '#';
    EXPECT_EQ(e.send(EM_GETLINE, 0, reinterpret_cast<LPARAM>(small)), 2);
    EXPECT_EQ(std::string(small, 2), "ab");
    EXPECT_EQ(small[2], '#') << "no room for the NUL";
    EXPECT_EQ(e.send(EM_GETLINE, 5, reinterpret_cast<LPARAM>(line)), 0);
}

// Each "line\r\n" takes 6 offsets, so 40000 lines reach 240000. Both line numbers and offsets then
// exceed what a signed 16-bit half can carry, and a value cut to 16 bits anywhere on the way fails
// one of these checks.
TEST(ColourEditText, LinesAndOffsetsGoPast16Bits) {
    FakeEdit e;
    std::string text;
    for (int i = 0; i < 40000; ++i) {
        text += "line\r\n";
    }
    e.set(text);
    EXPECT_EQ(e.send(EM_GETLINECOUNT), 40000);
    EXPECT_EQ(e.send(EM_LINEINDEX, 39999), 39999 * 6);
    EXPECT_EQ(e.send(EM_LINEFROMCHAR, 39999 * 6 + 2), 39999);
    EXPECT_EQ(set_selection(e.edit, 70000, 200000), 70000 / 6);
    // Start and end come back in one 64-bit result, 32 bits each, with the start in the low half.
    const LRESULT packed = e.send(EM_GETSEL);
    EXPECT_EQ(low32(packed), 70000);
    EXPECT_EQ(high32(packed), 200000);
    e.send(WM_VSCROLL, static_cast<WPARAM>(make_long64(SB_THUMBTRACK, 39000)));
    EXPECT_EQ(e.view().top_line(), 39000);
    EXPECT_EQ(high32(e.send(EM_CHARFROMPOS, 0, make_point(0, 40))), 39002);
}

// The text as loaded must survive the split into lines: the kind of each break, a missing break at
// the end, and a tab that the lines themselves hold as spaces.
TEST(ColourEditText, FileTextKeepsTheLoadedLineEnds) {
    const char* texts[] = {"int a;\r\nint b;\r\n",
                           "int a;\nint b;\n",
                           "int a;\nint b;",
                           "a\tb\r\n",
                           "mixed\r\nends\nhere\r",
                           "",
                           "\n\n",
                           "last line without end\r\nx"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        FakeEdit e;
        e.set(text);
        EXPECT_EQ(e.view().file_text(), text) << "unchanged, the text is given back as loaded";
    }
    const struct {
        const char* loaded;
        const char* saved;
    } edited[] = {
        {"ab\ncd\n", "xab\ncd\n"},
        {"ab\r\ncd\r\n", "xab\r\ncd\r\n"},
        {"ab\rcd", "xab\rcd"},
        {"ab\ncd", "xab\ncd"},
    };
    // The character goes in at the start of the text, where the caret stands after loading. One
    // edit must not bring the breaks to a single kind, nor add one after a last line that had
    // none.
    for (const auto& c : edited) {
        SCOPED_TRACE(c.loaded);
        FakeEdit e;
        e.set(c.loaded);
        e.type("x");
        EXPECT_EQ(e.view().file_text(), c.saved);
        EXPECT_EQ(e.view().edit_count(), 1u);
    }
}

// Ten lines in four rows. A page moves by 4 and stops at the last line, so 5 goes to 9 and stays
// there, whereas SB_BOTTOM fills the window and gives 10 - 4 = 6. Thumb positions are clamped to 0
// and 9. The steps run in order, each from the top line the previous one left.
TEST(ColourEditScroll, LinesPagesThumbAndEnds) {
    FakeEdit e(ES_READONLY, 4);
    e.set("0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9");
    ASSERT_EQ(e.send(EM_VISIBLELINECOUNT), 4);
    const struct {
        std::uint32_t code;
        std::int32_t thumb;
        std::int32_t top;
    } steps[] = {
        {SB_LINEDOWN, 0, 1},       {SB_LINEDOWN, 0, 2},    {SB_LINEUP, 0, 1}, {SB_PAGEDOWN, 0, 5},
        {SB_PAGEDOWN, 0, 9},       {SB_PAGEDOWN, 0, 9},    {SB_PAGEUP, 0, 5}, {SB_PAGEUP, 0, 1},
        {SB_PAGEUP, 0, 0},         {SB_BOTTOM, 0, 6},      {SB_TOP, 0, 0},    {SB_THUMBTRACK, 7, 7},
        {SB_THUMBPOSITION, 50, 9}, {SB_THUMBTRACK, -3, 0}, {SB_LINEUP, 0, 0}, {99, 0, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.code << " " << s.thumb);
        // Cleared for each step so that exactly one message is expected, even from steps that do
        // not move the text, such as the unknown code 99.
        e.host.to_parent.clear();
        e.send(WM_VSCROLL, static_cast<WPARAM>(make_long64(static_cast<std::int32_t>(s.code), s.thumb)));
        EXPECT_EQ(e.view().top_line(), s.top);
        ASSERT_EQ(e.host.to_parent.size(), 1u) << "every scroll tells the parent";
        EXPECT_EQ(e.host.to_parent[0].message, WM_USER);
        EXPECT_EQ(e.host.scroll_pos[SB_VERT], s.top) << "the scroll box follows";
    }
}

TEST(ColourEditScroll, LineDownStopsAfterTheLastLine) {
    FakeEdit e(ES_READONLY, 4);
    e.set("0\r\n1\r\n2");
    for (int i = 0; i < 6; ++i) {
        e.send(WM_VSCROLL, SB_LINEDOWN);
    }
    EXPECT_EQ(e.view().top_line(), 3) << "the first visible line is the one after the last";
    e.send(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(e.view().top_line(), 3);
    e.send(WM_VSCROLL, SB_LINEUP);
    EXPECT_EQ(e.view().top_line(), 2);
    EXPECT_EQ(e.host.row_text(0), "2") << "the line that scrolled in is drawn";

    FakeEdit empty(ES_READONLY);
    empty.send(WM_VSCROLL, static_cast<WPARAM>(make_long64(SB_THUMBTRACK, 5)));
    EXPECT_EQ(empty.view().top_line(), 0);
}

TEST(ColourEditScroll, LineDownMovesThePixelsAndDrawsTheNewRow) {
    FakeEdit e(ES_READONLY, 3);
    e.set("zero\r\none\r\ntwo\r\nthree\r\nfour");
    e.host.paint();
    EXPECT_EQ(e.host.row_text(0), "zero");
    EXPECT_EQ(e.host.row_text(2), "two");
    // Forget the draws of the first paint, so that the loop below judges those caused by the
    // scroll alone.
    e.host.draws.clear();
    e.send(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(e.host.row_text(0), "one");
    EXPECT_EQ(e.host.row_text(1), "two");
    EXPECT_EQ(e.host.row_text(2), "three");
    // Rows 0 and 1 must come out right by moving what was already painted. The loop would also
    // pass with no draws at all, so the check of row 2 above is what proves the new line arrived.
    for (const auto& [column, row, text] : e.host.draws) {
        EXPECT_GE(row, 2) << "only the rows that came into view are drawn: " << text;
    }
}

// A key does not scroll directly: it posts WM_VSCROLL, so keys and scroll bar take the same path.
// Home and End need Ctrl, and without it they post nothing.
TEST(ColourEditScroll, KeysPostScrollCodes) {
    const struct {
        std::uint32_t key;
        bool ctrl;
        std::int64_t code;  // -1: nothing posted
    } cases[] = {
        {VK_PRIOR, false, SB_PAGEUP}, {VK_NEXT, false, SB_PAGEDOWN}, {VK_END, true, SB_BOTTOM},
        {VK_HOME, true, SB_TOP},      {VK_UP, false, SB_LINEUP},     {VK_DOWN, false, SB_LINEDOWN},
        {VK_END, false, -1},          {VK_HOME, false, -1},          {'Q', false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << (c.ctrl ? " with Ctrl" : ""));
        FakeEditHost host;
        CTextView view(host, 0xFFFFFF);
        if (c.ctrl) {
            // The view asks the host whether Ctrl is down, so the key has to be marked as held
            // before on_key_down runs.
            host.held.insert(VK_CONTROL);
        }
        view.on_key_down(c.key, 0);
        if (c.code < 0) {
            EXPECT_TRUE(host.posted.empty());
        } else {
            ASSERT_EQ(host.posted.size(), 1u);
            EXPECT_EQ(host.posted[0].message, WM_VSCROLL);
            EXPECT_EQ(host.posted[0].wparam, static_cast<WPARAM>(c.code));
        }
    }
}

TEST(ColourEditWindow, CharFromPosRightClickAndDestroy) {
    FakeEdit e(ES_READONLY, 10);
    std::string text;
    for (int i = 0; i < 30; ++i) {
        text += "x\r\n";
    }
    e.set(text);
    e.send(WM_VSCROLL, static_cast<WPARAM>(make_long64(SB_THUMBTRACK, 10)));
    const LRESULT at = e.send(EM_CHARFROMPOS, 0, make_point(3, FakeEditHost::kLineHeight * 5 / 2));
    EXPECT_EQ(high32(at), 12);
    EXPECT_EQ(low32(at), 0);
    EXPECT_EQ(e.send(EM_CHARFROMPOS, 0, make_point(0, -1)), -1);
    EXPECT_EQ(e.send(EM_CHARFROMPOS, 0, make_point(0, 10 * FakeEditHost::kLineHeight)), -1);

    e.send(WM_RBUTTONDOWN, MK_RBUTTON, make_point(17, 33));
    e.host.pump();
    // The first message is the notice of the thumb scroll above, and the click is the second. Its
    // button state and position reach the parent unchanged.
    ASSERT_EQ(e.host.to_parent.size(), 2u);
    EXPECT_EQ(e.host.to_parent[1].message, WM_RBUTTONDOWN);
    EXPECT_EQ(e.host.to_parent[1].wparam, MK_RBUTTON);
    EXPECT_EQ(e.host.to_parent[1].lparam, make_point(17, 33));

    e.send(WM_DESTROY);
    EXPECT_EQ(e.edit.view(), nullptr);
    EXPECT_EQ(e.send(EM_GETLINECOUNT), 0) << "a destroyed control answers 0";
    EXPECT_EQ(e.send(WM_GETTEXTLENGTH), 0);
}

// The whole list of calls is compared, so the order, vertical before horizontal, counts too, and
// the second paint must add nothing.
TEST(ColourEditWindow, ScrollBarStatesApplyOnTheFirstPaintOnly) {
    const struct {
        std::uint32_t style;
        std::vector<std::pair<int, bool>> calls;
    } cases[] = {
        {0, {{SB_VERT, false}, {SB_HORZ, false}}},
        {WS_VSCROLL, {{SB_VERT, true}, {SB_HORZ, false}}},
        {WS_VSCROLL | WS_HSCROLL, {{SB_VERT, true}, {SB_HORZ, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        FakeEdit e(c.style);
        e.set("a\r\nb");
        e.send(WM_PAINT);
        e.send(WM_PAINT);
        EXPECT_EQ(e.host.bar_calls, c.calls);
    }
}

TEST(ColourEditWindow, PaintDrawsOnlyTheRowsOfTheUpdate) {
    FakeEdit e(ES_READONLY, 5);
    e.set("zero\r\none\r\ntwo");
    e.send(WM_PAINT);
    EXPECT_EQ(e.host.row_text(0), "zero");
    EXPECT_EQ(e.host.row_text(2), "two");
    EXPECT_EQ(e.host.cells[4][0].background, 0xFFFFFFu) << "below the text: background";

    e.host.draws.clear();
    // The rectangle ends one pixel short of row 2, so it touches row 1 alone and a single draw is
    // expected.
    EditRect row1{0, FakeEditHost::kLineHeight, 40, 2 * FakeEditHost::kLineHeight - 1};
    e.host.invalidate(&row1, false);
    e.send(WM_PAINT);
    ASSERT_EQ(e.host.draws.size(), 1u);
    EXPECT_EQ(std::get<2>(e.host.draws[0]), "one");

    // The new colour must reach both a row with text and row 4, which lies below the three lines.
    e.send(EM_SETBKGNDCOLOR, 0, 0x00FFFF);
    e.host.paint();
    EXPECT_EQ(e.host.cells[0][0].background, 0x00FFFFu);
    EXPECT_EQ(e.host.cells[4][0].background, 0x00FFFFu);
}

// Colouring requests in a row resume where the previous one ended, and one
// that lies before it is still found; a message between two requests ends
// the row.
TEST(ColourEditWindow, ColouringRequestsInARow) {
    const auto request = [](FakeEdit& e, std::int32_t from, std::int32_t to, COLORREF colour) {
        CColorRangeRequest r{};
        r.cbSize = kColorRangeRequestSize;
        r.format.crTextColor = colour;
        r.range = {from, to};
        return e.send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&r));
    };
    FakeEdit e(ES_READONLY);
    std::string text;
    for (int i = 0; i < 6; ++i) {
        text += "abcdefgh\r\n";  // each line starts 10 after the previous
    }
    e.set(text);
    EXPECT_EQ(request(e, 10, 12, 0xFF), 1);
    EXPECT_EQ(request(e, 20, 25, 0xFF00), 1);
    // This range lies before the one just coloured, so a search that only went forward from there
    // would miss it.
    EXPECT_EQ(request(e, 5, 6, 0xFF0000), 1);
    EXPECT_EQ(request(e, 55, 59, 0xFF), 1);
    using Runs = std::vector<std::pair<std::int32_t, COLORREF>>;
    const Runs want[] = {
        {{0, 0}, {5, 0xFF0000}, {6, 0}}, {{0, 0xFF}, {2, 0}}, {{0, 0xFF00}, {5, 0}}, {{0, 0}}, {{0, 0}},
        {{0, 0}, {5, 0xFF}, {9, 0}}};
    for (std::int32_t i = 0; i < 6; ++i) {
        Runs got;
        for (const CColorRun& run : e.view().line_at(i)->runs()) {
            got.emplace_back(run.m_column, run.m_color);
        }
        EXPECT_EQ(got, want[i]) << "line " << i;
    }

    // A request without data still counts towards the row. m_repeat_format is a flag, not a count:
    // it reads 1 after several requests, and the first request after the paint sets it back to 0.
    e.send(EM_SETCHARFORMAT, SCF_SELECTION, 0);
    e.send(EM_SETCHARFORMAT, SCF_SELECTION, 0);
    EXPECT_EQ(e.view().m_repeat_format, 1);
    e.send(WM_PAINT);
    e.send(EM_SETCHARFORMAT, SCF_SELECTION, 0);
    EXPECT_EQ(e.view().m_repeat_format, 0);
}

TEST(ColourEditWindow, ColouringARangeAcrossLines) {
    const auto request = [](FakeEdit& e, std::int32_t from, std::int32_t to) {
        CColorRangeRequest r{};
        r.cbSize = kColorRangeRequestSize;
        r.format.crTextColor = 0xFF;
        r.range = {from, to};
        return e.send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&r));
    };
    FakeEdit e(ES_READONLY);
    e.set("abcdefgh");
    EXPECT_EQ(request(e, 2, 5), 1);
    std::vector<std::pair<std::int32_t, COLORREF>> runs;
    for (const CColorRun& run : e.view().line_at(0)->runs()) {
        runs.emplace_back(run.m_column, run.m_color);
    }
    // Colouring the middle of a line splits its single run in three, and the part after the range
    // gets its former colour back.
    EXPECT_EQ(runs, (std::vector<std::pair<std::int32_t, COLORREF>>{{0, 0}, {2, 0xFF}, {5, 0}}));
    EXPECT_EQ(request(e, 20, 22), 0) << "beyond the text";

    FakeEdit lines(ES_READONLY);
    lines.set("ab\r\ncd\r\nef");
    EXPECT_EQ(request(lines, 1, 9), 1);
    EXPECT_EQ(lines.view().line_at(0)->runs().back().m_color, 0xFFu);
    EXPECT_EQ(lines.view().line_at(1)->runs().size(), 1u) << "a line inside the range is one run";
    EXPECT_EQ(lines.view().line_at(1)->runs()[0].m_color, 0xFFu);
    EXPECT_EQ(lines.view().line_at(2)->runs()[1].m_column, 1);
    EXPECT_EQ(lines.view().line_at(2)->runs()[1].m_color, 0u);
}

}  // namespace
