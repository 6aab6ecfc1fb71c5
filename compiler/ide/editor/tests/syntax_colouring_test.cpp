// Syntax colouring: the colour runs a text gets, and the incremental
// recolouring after each kind of edit, checked against colouring the edited
// text from scratch.
#include "compiler/ide/editor/syntax_colouring.h"

#include "compiler/ide/editor/colour_edit.h"
#include "compiler/ide/editor/tests/c_editor.h"
#include "compiler/ide/editor/tests/fake_edit_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

namespace {

constexpr CColourFormats kFormats = kTestFormats;

// The colour of every character as a letter (t text, k keyword, c comment,
// b built-in, ? another colour), lines separated by '|'.
std::string colours(const FakeEdit& e) {
    std::string out;
    for (std::int32_t i = 0; i < e.edit.view()->line_count(); ++i) {
        const CColorLine& line = *e.edit.view()->line_at(i);
        if (i > 0) {
            out += '|';
        }
        std::size_t run = 0;
        for (std::int32_t col = 0; col < line.length(); ++col) {
            // A run reaches up to the column where the next one begins. With runs at 0 and 3,
            // columns 0 to 2 take the first and column 3 moves on to the second. This walk relies
            // on the runs being in column order.
            while (run + 1 < line.runs().size() && line.runs()[run + 1].m_column <= col) {
                ++run;
            }
            const COLORREF c = line.runs()[run].m_color;
            out += c == kFormats.text      ? 't'
                   : c == kFormats.keyword ? 'k'
                   : c == kFormats.comment ? 'c'
                   : c == kFormats.builtin ? 'b'
                                           : '?';
        }
    }
    return out;
}

// Colours a text from nothing: load it, give it the plain text format, then colour the whole of
// it, which is what 0 and -1 ask for. The incremental tests use the result as the right answer for
// the text they end up with.
std::string coloured(const char* text, const CColourFormats& formats = kFormats) {
    FakeEdit e;
    e.set(text);
    give_text_format(e, formats);
    colorize_range(e.edit, formats, 0, -1);
    return colours(e);
}

TEST(SyntaxColouring, WordsCommentsAndTheWordRule) {
    // want has one letter for each character, with '|' where a line breaks. The rows show that a
    // word must stand alone: "unsigned_x" stays plain, and "char_to_bcd" is one built-in and not
    // the keyword "char" with a tail. What comes before a word counts as well: '(' and '}' let a
    // keyword start, ',' does not.
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"int x;", "kkkttt"},
        {"interrupt", "ttttttttt"},
        {"a,char", "tttttt"},  // ',' starts no word
        {"(char)", "tkkkkt"},
        {"puts(\" int\");", "tttttttkkkttt"},  // a keyword inside a string
        {"PCLATH = PCL;", "tttttttttbbbt"},
        {"char_to_bcd(x)", "bbbbbbbbbbbttt"},
        {"x = input_port_a();", "ttttbbbbbbbbbbbbttt"},
        {"#include <a.h>", "kkkkkkkktttttt"},
        {"unsigned_x", "tttttttttt"},
        {"asm: x", "kkkktt"},
        {"x/*abc\r\nint y;", "tccccc|cccccc"},  // no closer: to the end
        {"a // int\r\nint", "ttcccccc|kkk"},
        {"/* a\r\n b */int", "cccc|ccccckkk"},  // a word may start after "*/"
        {"{int;}while(1)", "tkkkttkkkkkttt"},
        {"if(x) else", "kkttttkkkk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(coloured(c.text), c.want);
    }
}

TEST(SyntaxColouring, SwitchedOffPaintsNothing) {
    CColourFormats off = kFormats;
    off.enabled = false;
    FakeEdit e;
    e.set("int x; /* c */");
    e.send(EM_SETBKGNDCOLOR, 0, 0);
    colorize_range(e.edit, off, 0, -1);
    // Colouring this text would split the line into several runs. A single run with colour 0 shows
    // that no format was set anywhere.
    EXPECT_EQ(e.view().line_at(0)->runs().size(), 1u);
    EXPECT_EQ(e.view().line_at(0)->runs()[0].m_color, 0u);
}

// Switched off, colouring asks the control nothing: it reads no text (a key
// would read its line, the first key after opening the whole text) and
// moves no selection, whether a key, a paste or a deleted selection asks.
TEST(SyntaxColouring, SwitchedOffReadsNothing) {
    // Stands between the colouring functions and the control, counts each message and passes it on
    // unchanged. Only what goes through it is counted: the test's own calls on e reach the control
    // directly. It holds a reference, so the control must outlive it.
    struct CCounted : CMessageTarget {
        explicit CCounted(CMessageTarget& inner) : m_inner(inner) {}
        LRESULT send_message(std::uint32_t message, WPARAM wparam, LPARAM lparam) override {
            ++m_asked[message];
            return m_inner.send_message(message, wparam, lparam);
        }
        CMessageTarget& m_inner;
        std::map<std::uint32_t, int> m_asked;
    };
    CColourFormats off = kFormats;
    off.enabled = false;
    FakeEdit e;
    e.set("int x; /* c */\r\nchar y;\r\nz = 1;");
    CCounted counted(e.edit);
    // Offset 31 is the end of the text: 14 + 2, then 7 + 2, then 6.
    set_selection(e.edit, 31, 31);
    e.send(WM_CHAR, 'x');
    CHARRANGE range = get_selection(e.edit);
    // The range goes in as the caret and, when the result is 1, comes back as the stretch to
    // colour. Any other result means there is nothing to do.
    if (recolour_range(counted, range, CEditOperation::insertion, 'x') == 1) {
        colorize_range(counted, off, range.cpMin, range.cpMax);
    }
    colorize_range(counted, off, 0, -1);
    for (const std::uint32_t asked : {EM_GETTEXTRANGE, WM_GETTEXT, EM_EXSETSEL, EM_HIDESELECTION, EM_SETCHARFORMAT}) {
        EXPECT_EQ(counted.m_asked[asked], 0) << "message " << asked;
    }
    // A paste and a deleted selection set the selection they change, and read nothing.
    e.host.clip.m_text = "/* a\r\nb */";
    paste_recolour(
        counted, off, e.host.clip, [&e](std::uint32_t m, WPARAM w, LPARAM l) { return e.edit.window_proc(m, w, l); },
        WM_PASTE, 0, 0);
    delete_selection_recolour(counted, off, CHARRANGE{2, 12});
    // The counts are not reset, so these must still be 0 over all the steps together. The two
    // selection messages are left out because the paste and the deletion send them for their own
    // edit.
    for (const std::uint32_t asked : {EM_GETTEXTRANGE, WM_GETTEXT, EM_SETCHARFORMAT}) {
        EXPECT_EQ(counted.m_asked[asked], 0) << "message " << asked;
    }
    // Shows that the typed "x", the paste and the deletion all took place, so the zero counts do
    // not come from edits that never happened.
    EXPECT_EQ(e.text(), "in*/\r\nchar y;\r\nz = 1;x/* a\r\nb */");
}

TEST(SyntaxColouring, KeepsTheSelectionAndItsPainting) {
    FakeEdit e(0, 4);
    e.set("int a;\r\nchar b;");
    // The selection runs from the "t" of "int" over the break to the "c" of "char". Each keyword
    // is thus partly selected, and the cells below can be checked on both sides of each end.
    set_selection(e.edit, 2, 9);
    e.host.paint();
    e.host.draws.clear();
    colorize_range(e.edit, kFormats, 0, -1);
    const CHARRANGE after = get_selection(e.edit);
    EXPECT_EQ(after.cpMin, 2);
    EXPECT_EQ(after.cpMax, 9);
    EXPECT_FALSE(e.view().selection_hidden());
    e.host.paint();
    // Cells are addressed by row, then column. The keyword colour is looked up at "i" and "h",
    // which lie outside the selection, and the selection's background at "t" and "c", which lie
    // inside.
    EXPECT_EQ(e.host.cells[0][0].text, kFormats.keyword);
    EXPECT_EQ(e.host.cells[0][2].background, 0u) << "the selection is still painted";
    EXPECT_EQ(e.host.cells[1][0].background, 0u);
    EXPECT_EQ(e.host.cells[1][1].text, kFormats.keyword);
}

TEST(SyntaxColouring, ColoursOnlyTheRangeAsked) {
    FakeEdit e;
    e.set("int a; int b;");
    // The range starts at the second "int" and ends with the text. The first seven characters were
    // never given a format, not even the plain one, so colours() shows them as '?'.
    colorize_range(e.edit, kFormats, 7, 13);
    EXPECT_EQ(colours(e), "???????kkkttt");
}

// One edit and the place it happens. The row names no expected colours: these come from colouring
// the edited text from scratch.
struct IncrementalCase {
    const char* what;
    const char* text;
    std::int32_t at;  // the caret, or the selection's start
    std::int32_t to;  // the selection's end (the caret when equal)
    std::function<void(CEditor&)> edit;
};

TEST(SyntaxColouring, IncrementalRecolouringMatchesColouringFromScratch) {
    // Shared by several rows. The comment block runs from offset 25 to 44, so the carets at 30 and
    // 31 are inside it, with code before and after that must keep its colours.
    const char* code = "int a;\r\nchar b = a / 2;\r\n/* note\r\n int c; */\r\nwhile (1) { b = a * 3; }\r\nlong d;";
    const IncrementalCase cases[] = {
        {"a keyword completed", "in x;\r\nchar y;", 2, 2, [](CEditor& r) { r.type('t'); }},
        {"a keyword spoilt", "int x;\r\nchar y;", 3, 3, [](CEditor& r) { r.type('x'); }},
        {"a blank splits a word", "intchar x;", 3, 3, [](CEditor& r) { r.type(' '); }},
        {"'*' after '/' opens a comment", "int a = b / c;\r\nint d;\r\nlong e; */ int f;", 11, 11,
         [](CEditor& r) { r.type('*'); }},
        {"and deleting it closes it again", "int a = b /* c;\r\nint d;\r\nlong e; */ int f;", 12, 12,
         [](CEditor& r) { r.backspace(); }},
        {"Delete of a '*' after '/'", "int a = b /* c;\r\nint d;\r\nlong e; */ int f;", 11, 11,
         [](CEditor& r) { r.del(); }},
        {"'*' after '/' before another block", code, 21, 21, [](CEditor& r) { r.type('*'); }},
        {"typing inside a block", code, 30, 30, [](CEditor& r) { r.type('x'); }},
        {"deleting inside a block", code, 31, 31, [](CEditor& r) { r.backspace(); }},
        {"'/' after '*' closes a comment", "/* open *\r\nint x;\r\nchar y; */ long z;", 9, 9,
         [](CEditor& r) { r.type('/'); }},
        {"a closer broken by Backspace", "/* a */ int x;\r\nchar y; */ long z;", 7, 7,
         [](CEditor& r) { r.backspace(); }},
        {"a closer broken by Delete", "/* a */ int x;\r\nchar y; */ long z;", 5, 5, [](CEditor& r) { r.del(); }},
        {"an opener broken by Backspace", "int /* a */ x;\r\nchar y;", 6, 6, [](CEditor& r) { r.backspace(); }},
        {"an opener broken by Delete of its '/'", "int /* a */ x;\r\nchar y;", 4, 4, [](CEditor& r) { r.del(); }},
        {"a deletion joins an opener", "int /x* a */ char;\r\nlong z;", 6, 6, [](CEditor& r) { r.backspace(); }},
        {"a deletion joins a closer", "/* a *x/ int x;\r\nchar y; */ long z;", 7, 7, [](CEditor& r) { r.backspace(); }},
        {"typing splits an opener", "int /* a */ char;", 5, 5, [](CEditor& r) { r.type('x'); }},
        {"typing splits a closer", "/* a */ int x;\r\nchar y; */ long z;", 6, 6, [](CEditor& r) { r.type(' '); }},
        {"'/' after '/' makes a line comment", "int a; / int b;\r\nchar c;", 8, 8, [](CEditor& r) { r.type('/'); }},
        {"Enter in a line", "int a; char b;\r\nlong c;", 7, 7, [](CEditor& r) { r.type('\r'); }},
        {"Backspace joins lines", "int a;\r\nchar b;", 8, 8, [](CEditor& r) { r.backspace(); }},
        {"a paste with a closer", "/* a\r\nint b;\r\n*/ char c;", 10, 10, [](CEditor& r) { r.paste("x */ y"); }},
        {"a paste with an opener", "int a;\r\nchar b;\r\nlong c;", 3, 3, [](CEditor& r) { r.paste(" /* "); }},
        {"a plain paste", "int a;\r\nchar b;", 8, 8, [](CEditor& r) { r.paste("long x;\r\nint"); }},
        {"a paste that finishes a keyword", "in a;", 2, 2, [](CEditor& r) { r.paste("t"); }},
        {"a paste replacing an opener", "int /* a */ b;\r\nchar c;", 4, 7, [](CEditor& r) { r.paste("x"); }},
        {"a deleted selection with an opener", "int /* a\r\n*/ char c;", 4, 6,
         [](CEditor& r) { r.delete_selection(); }},
        {"a deleted selection joining a keyword", "in--t a;\r\nchar b;", 2, 4,
         [](CEditor& r) { r.delete_selection(); }},
        {"a deleted selection across lines", "int a;\r\nchar b;\r\nlong c;", 4, 16,
         [](CEditor& r) { r.delete_selection(); }},
        // Delimiters far from the lines after them, and the state lines carry.
        {"an opener typed far above a closer", "int a = b / c;\r\nint d;\r\nchar e;\r\n\r\nint f;\r\nlong g; */ int h;",
         11, 11, [](CEditor& r) { r.type('*'); }},
        {"a closer deleted far above the next one",
         "/* a */ int b;\r\nchar c;\r\nint d;\r\n\r\nlong e; */ int f;\r\nchar g;", 6, 6, [](CEditor& r) { r.del(); }},
        {"a closer typed far below its opener", "/* a\r\nint b;\r\nchar c;\r\nlong d; *\r\nint e;", 32, 32,
         [](CEditor& r) { r.type('/'); }},
        {"typing in a line the comment of a line far above runs into", "int a; /* b\r\nc\r\nd\r\nint e; */ char f;", 25,
         25, [](CEditor& r) { r.type('t'); }},
        {"a word typed after the closer of a comment from above", "/* a\r\nb\r\n*/ in x;", 14, 14,
         [](CEditor& r) { r.type('t'); }},
        {"Enter inside a comment that spans lines", "int a; /* b c\r\nd */ char e;", 11, 11,
         [](CEditor& r) { r.type('\r'); }},
        {"a line comment's '/' deleted before a block that follows", "int a; // b /* c\r\nchar d;\r\nint e; */ long f;",
         8, 8, [](CEditor& r) { r.backspace(); }},
        // A string does not hide a delimiter: comments follow the characters alone.
        {"an opener inside a string", "char s[] = \"/\";\r\nint a;\r\nlong b; */ int c;", 13, 13,
         [](CEditor& r) { r.type('*'); }},
        {"a quote typed before a closer", "/* a\r\nint b; */ char c;", 13, 13, [](CEditor& r) { r.type('"'); }},
        {"a paste of a string holding a closer", "/* a\r\nint b;\r\nchar c;", 6, 6,
         [](CEditor& r) { r.paste("\"*/\""); }},
    };
    for (const IncrementalCase& c : cases) {
        SCOPED_TRACE(c.what);
        CEditor editor(c.text);
        // Done before the edit because the actions work at the caret or on the selection; with at
        // equal to to it is a bare caret.
        set_selection(editor.e.edit, c.at, c.to);
        c.edit(editor);
        const std::string text = editor.e.text();
        // The left side has been recoloured only where the edit asked for it, the right side
        // everywhere. A range chosen too small leaves old colours behind and shows up here. The
        // comparison is only as good as the full colouring, which the table of words and comments
        // above checks by hand.
        EXPECT_EQ(colours(editor.e), coloured(text.c_str())) << text;
    }
}

// Checks the chosen ranges themselves, which comparing colours cannot do: a range that is too
// large would still give the right colours.
TEST(SyntaxColouring, IncrementalRangesOfTheEdgeCases) {
    const std::string text = "int a;\r\n/* one\r\n two */\r\nchar b;";
    const struct {
        const char* what;
        std::int32_t caret;
        CEditOperation op;
        char ch;
        // 1 means that range now holds the stretch to colour, 0 that nothing needs colouring. The
        // range is compared only for 1, so the zeros in the row with result 0 are mere fillers.
        int result;
        std::int32_t from;
        std::int32_t to;
    } cases[] = {
        {"typed inside a block: exactly the block", 12, CEditOperation::insertion, 'x', 1, 8, 23},
        {"deleted inside a block: nothing", 12, CEditOperation::deletion, 'x', 0, 0, 0},
        {"typed in a plain line: that line", 3, CEditOperation::insertion, 'x', 1, 0, 6},
        {"typed in the last line: to the end", 27, CEditOperation::insertion, 'x', 1, 25, 32},
        {"Enter before a block: the line before and the block", 8, CEditOperation::insertion, '\r', 1, 0, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CHARRANGE range{c.caret, c.caret};
        EXPECT_EQ(recolour_range_in(text, range, c.op, c.ch), c.result);
        if (c.result == 1) {
            EXPECT_EQ(range.cpMin, c.from);
            EXPECT_EQ(range.cpMax, c.to);
        }
    }
    // The caret is inside the block. A pasted closer can change the comment state of everything
    // around it, so the range grows from the caret to the whole text, 0 to 32.
    CHARRANGE paste{10, 10};
    EXPECT_EQ(recolour_text_range_in(text, paste, CEditOperation::insertion, "x */ y", 4), 1);
    EXPECT_EQ(paste.cpMin, 0);
    EXPECT_EQ(paste.cpMax, static_cast<std::int32_t>(text.size())) << "a closer pasted: the whole text";
    CHARRANGE nothing{3, 3};
    EXPECT_EQ(recolour_text_range_in(text, nothing, CEditOperation::deletion, "", 3), 0);
}

TEST(SyntaxColouring, TablesInTheirSearchOrder) {
    // Asserted rather than expected because the lines after it index into the tables.
    ASSERT_EQ(keyword_table().size(), 30u);
    ASSERT_EQ(builtin_table().size(), 52u);
    // The order can be seen in the colours. "asm:" stands before its own beginning "asm", and
    // "asm: x" has its colon coloured. "PCL" stands before "PCLATH", and in "PCLATH = PCL;" only
    // the last word is coloured. Sorting the tables another way could change such results.
    EXPECT_EQ(keyword_table()[15], "asm:");
    EXPECT_EQ(keyword_table()[16], "asm");
    EXPECT_EQ(builtin_table()[28], "PCL");
    EXPECT_EQ(builtin_table()[35], "PCLATH");
}

}  // namespace

namespace {

// Edits at random places of a text dense with delimiters, recoloured
// incrementally: the colours always equal those of colouring the text from
// scratch (an empty last line, which a text set anew does not have, aside).
// Each edit is recoloured from the notes the control's lines keep, or, behind
// a window that does not hand the lines out, by the rules read from the
// text; or several edits in a row (lines joined, split, pasted and deleted
// far apart) are recoloured once, from the notes. Each way of recolouring
// and each quarter of the seeds is a case of its own, so that the cases share
// the machine's cores.
enum class Mode { each_from_notes, each_from_text, several_then_once };

// The parameter of one test case: a way of recolouring and the first of the SEEDS_PER_CASE seeds
// it works through.
struct EditRun {
    Mode mode;
    unsigned first_seed;
};

// 200 seeds in steps of 50 make four cases for each mode, twelve in all. Keep SEEDS a multiple of
// SEEDS_PER_CASE, or the last case of each mode runs past it.
constexpr unsigned SEEDS = 200;
constexpr unsigned SEEDS_PER_CASE = 50;

std::vector<EditRun> edit_runs() {
    std::vector<EditRun> runs;
    for (const Mode mode : {Mode::each_from_notes, Mode::each_from_text, Mode::several_then_once})
        for (unsigned first = 0; first < SEEDS; first += SEEDS_PER_CASE) runs.push_back({mode, first});
    return runs;
}

// Gives names such as EachFromNotes_Seeds50To99. GoogleTest accepts only letters, digits and
// underscores here and needs each name to be different. The names are picked by the number of the
// mode, so their order must follow that of the enum.
std::string edit_run_name(const EditRun& run) {
    const char* modes[] = {"EachFromNotes", "EachFromText", "SeveralThenOnce"};
    return std::string(modes[static_cast<int>(run.mode)]) + "_Seeds" + std::to_string(run.first_seed) + "To" +
           std::to_string(run.first_seed + SEEDS_PER_CASE - 1);
}

// GoogleTest finds this through the parameter's namespace, so it has to stay beside EditRun.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const EditRun& run, std::ostream* out) { *out << edit_run_name(run); }

class SyntaxColouringEdits : public ::testing::TestWithParam<EditRun> {};

TEST_P(SyntaxColouringEdits, RandomEditsKeepTheColoursOfAFullColouring) {
    // Drops the separators that stand for empty last lines. After an edit that leaves a break at
    // the end, the edited control gives "ttt|" where the text loaded anew gives "ttt", and this
    // difference is no colouring error.
    const auto trimmed = [](std::string colours_of) {
        while (!colours_of.empty() && colours_of.back() == '|') {
            colours_of.pop_back();
        }
        return colours_of;
    };
    // Besides the delimiters these are the letters of "int" and "PCL", so that random typing also
    // completes and spoils words.
    const char typed[] = {'/', '*', 'i', 'n', 't', ' ', '\r', 'x', 'P', 'C', 'L', '"'};
    const char* pasted[] = {"/", "*/", "/*", "int ", "a\r\n// b\r\nc", "x*/y/*z", "\"/*\"", "\r\n\r\n"};
    const Mode mode = GetParam().mode;
    for (unsigned seed = GetParam().first_seed; seed < GetParam().first_seed + SEEDS_PER_CASE; ++seed) {
        std::mt19937 random(seed);
        CEditor editor(
            "int a; /* x */\r\nchar b; // c /* not\r\n/* d\r\n e */ long f; PCL\r\nchar s[] = \"*/\";\r\n"
            "int g; /* h\r\n\r\n i */ while",
            kTestFormats, mode == Mode::each_from_text);
        // One random edit; recoloured at once unless several make a row.
        const auto edit = [&](bool recoloured) {
            const std::int64_t length = editor.e.send(WM_GETTEXTLENGTH);
            const auto at = static_cast<std::int32_t>(random() % static_cast<unsigned>(length + 1));
            // Up to 11 characters after the caret, cut off at the end of the text. It is drawn for
            // each edit, though only the deletion of a selection uses it.
            const auto to = std::min<std::int32_t>(at + static_cast<std::int32_t>(random() % 12),
                                                   static_cast<std::int32_t>(length));
            // Clears any selection left by the edit before, so typing and pasting insert at the
            // caret and replace nothing.
            set_selection(editor.e.edit, at, at);
            switch (random() % 6) {
            case 0:
            case 1: {
                const char ch = typed[random() % std::size(typed)];
                if (recoloured) {
                    editor.type(ch);
                } else {
                    editor.e.send(WM_CHAR, static_cast<unsigned char>(ch));
                }
                break;
            }
            case 2:
                // At the start of the text there is nothing to the left to delete, so the step
                // passes without an edit. The colours are compared all the same.
                if (at > 0 && recoloured) {
                    editor.backspace();
                } else if (at > 0) {
                    editor.e.send(WM_CHAR, 8);
                }
                break;
            case 3:
                if (recoloured) {
                    editor.del();
                } else {
                    editor.e.send(WM_KEYDOWN, VK_DELETE);
                }
                break;
            case 4:
                set_selection(editor.e.edit, at, to);
                if (to > at && recoloured) {
                    editor.delete_selection();
                } else if (to > at) {
                    editor.e.send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(""));
                }
                break;
            default: {
                const char* text = pasted[random() % std::size(pasted)];
                if (recoloured) {
                    editor.paste(text);
                } else {
                    // The raw way to paste: replacing an empty selection inserts the text at the
                    // caret without using the clipboard.
                    editor.e.send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
                }
                break;
            }
            }
        };
        // The control is kept from step to step, so each step starts from the colours and notes
        // the last one left, and a small error in the notes has time to show.
        for (int step = 0; step < 40; ++step) {
            const std::string before = editor.e.text();
            if (mode == Mode::several_then_once) {
                // Makes one to four edits at unrelated places before any recolouring.
                for (unsigned n = 1 + random() % 4; n > 0; --n) {
                    edit(false);
                }
                // No single operation or character describes several edits, so other and 0 are
                // passed and what to recolour must come from the notes the lines carry.
                editor.recolour(CEditOperation::other, 0);
            } else {
                edit(true);
            }
            const std::string text = editor.e.text();
            // Asserted, so the case ends at the first difference. Later steps would start from
            // wrong colours and only repeat it, and the message gives seed, step and both texts to
            // replay.
            ASSERT_EQ(trimmed(colours(editor.e)), trimmed(coloured(text.c_str())))
                << "seed " << seed << " step " << step << "\nbefore: " << before << "\nafter:  " << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ModesAndSeeds, SyntaxColouringEdits, ::testing::ValuesIn(edit_runs()),
                         [](const ::testing::TestParamInfo<EditRun>& run) { return edit_run_name(run.param); });

}  // namespace
namespace {

// A text pasted into a coloured line keeps the line's runs in column order
// (a paste that ends in a line break once left two runs on one column, and
// the later colouring of the column then did not show).
TEST(SyntaxColouring, PastedLineBreaksKeepTheRunsInOrder) {
    const std::string text = "int a; /* x */\r\nchar b; // c /* not\r\n/* d\r\n e */ long f; PCL";
    for (const char* pasted : {"\r\n", "\r\n\r\n", "x\r\n", "\r\ny"}) {
        // Tries each offset, including the end and the places between a CR and its LF, for each of
        // the four texts: 61 offsets, 244 pastes.
        for (std::int32_t at = 0; at <= static_cast<std::int32_t>(text.size()); ++at) {
            // A new editor each time, so a failure names one paste at one place and not the sum of
            // several.
            CEditor editor(text);
            set_selection(editor.e.edit, at, at);
            // Sent straight to the control, without the editor's recolouring, so that the runs
            // checked are exactly those the insertion left.
            editor.e.send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(pasted));
            for (std::int32_t i = 0; i < editor.e.edit.view()->line_count(); ++i) {
                const std::vector<CColorRun>& runs = editor.e.edit.view()->line_at(i)->runs();
                for (std::size_t r = 1; r < runs.size(); ++r) {
                    // Strictly less, since two runs on one column are the very thing to rule out.
                    // Lines away from the paste are checked as well.
                    ASSERT_LT(runs[r - 1].m_column, runs[r].m_column) << "at " << at << ", line " << i;
                }
            }
        }
    }
}

}  // namespace
