// Text lines with colour runs: the edits of one line, its drawing with a
// selection, and the line index with its offsets.
#include "compiler/ide/editor/colour_line.h"
#include "compiler/ide/editor/tests/fake_edit_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

// Checks coloured lines and the index that finds lines by text offset. The line tests build a line
// from a text and a list of column and colour pairs, apply an edit, and compare the text and runs
// as plain values. The drawing tests render a line into the character grid of a fake window and
// read back the colours of single cells. The index tests make random but repeatable changes and
// compare the offsets with ones added up independently, where a line takes its length plus two for
// its break.
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kLine = 0x123456;

using Runs = std::vector<std::pair<std::int32_t, COLORREF>>;

Runs runs_of(const CColorLine& line) {
    Runs out;
    for (const CColorRun& run : line.runs()) {
        out.emplace_back(run.m_column, run.m_color);
    }
    return out;
}

// Builds a line whose runs are exactly the given ones. kLine differs from the other colours here,
// so a run that took the line's own colour is easy to tell from one passed in, as in the case that
// inserts a text at column 0.
CColorLine make_line(const std::string& text, const Runs& runs) {
    CColorLine line(text, kLine);
    // Clears whatever runs the constructor made. Both bounds are exclusive, so the lower one has
    // to be -1 for a run at column 0 to go as well.
    line.remove_runs_between(-1, 0x7FFFFFFF);
    for (const auto& [column, colour] : runs) {
        line.set_run({column, colour}, false);
    }
    return line;
}

// One row of the edit table. The edit is a callable, so rows that call different methods with
// different arguments can share one loop.
struct LineEdit {
    const char* what;
    std::string text;
    Runs runs;
    std::function<void(CColorLine&)> edit;
    std::string want_text;
    Runs want_runs;
};

TEST(ColourLine, EditsMoveAndMergeTheRuns) {
    const LineEdit cases[] = {
        {"a character at column 0 keeps the first run at 0",
         "abc",
         {{0, kBlack}},
         [](CColorLine& l) { l.insert_char('x', 0); },
         "xabc",
         {{0, kBlack}}},
        {"a character beyond the end fills with blanks",
         "abc",
         {{0, kBlack}},
         [](CColorLine& l) { l.insert_char('x', 5); },
         "abc  x",
         {{0, kBlack}}},
        {"a character moves the runs at or after it",
         "abcd",
         {{0, kBlack}, {2, kBlue}, {3, kRed}},
         [](CColorLine& l) { l.insert_char('x', 2); },
         "abxcd",
         {{0, kBlack}, {3, kBlue}, {4, kRed}}},
        {"a negative column inserts nothing",
         "abc",
         {{0, kBlack}},
         [](CColorLine& l) { l.insert_char('x', -1); },
         "abc",
         {{0, kBlack}}},
        {"deleting a coloured stretch merges what is left",
         "abcdefg",
         {{0, kBlack}, {2, kBlue}, {5, kBlack}},
         [](CColorLine& l) { l.delete_columns(2, 5); },
         "abfg",
         {{0, kBlack}, {2, kBlack}}},
        {"deleting to the end keeps a run at the cut",
         "abcdefg",
         {{0, kBlack}, {2, kBlue}, {7, kBlack}},
         [](CColorLine& l) { l.delete_columns(1, -1); },
         "a",
         {{0, kBlack}, {1, kBlack}}},
        {"a run that lands on the kept one goes",
         "abcdef",
         {{0, kBlack}, {1, kBlue}, {4, kRed}},
         [](CColorLine& l) { l.delete_columns(1, 4); },
         "aef",
         {{0, kBlack}, {1, kRed}}},
        {"deleting from the end is nothing",
         "abc",
         {{0, kBlack}, {2, kBlue}},
         [](CColorLine& l) { l.delete_columns(3, 5); },
         "abc",
         {{0, kBlack}, {2, kBlue}}},
        {"deleting nothing is nothing",
         "abc",
         {{0, kBlack}, {2, kBlue}},
         [](CColorLine& l) { l.delete_columns(1, 1); },
         "abc",
         {{0, kBlack}, {2, kBlue}}},
        {"a text at column 0 puts the line colour first",
         "abcdef",
         {{0, kRed}, {3, kBlue}},
         [](CColorLine& l) { l.insert_text("xy", 0); },
         "xyabcdef",
         {{0, kLine}, {2, kRed}, {5, kBlue}}},
        {"a text beyond the end fills with blanks",
         "ab",
         {{0, kRed}},
         [](CColorLine& l) { l.insert_text("xy", 4); },
         "ab  xy",
         {{0, kRed}}},
        {"a line appended brings its runs",
         "ab",
         {{0, kBlack}, {2, kBlack}},
         [](CColorLine& l) {
             // The appended line's run at 0 moves by the old length, 2, and replaces the black run
             // already standing there.
             l.append_line(make_line("cd", {{0, kGreen}}));
         },
         "abcd",
         {{0, kBlack}, {2, kGreen}}},
        {"runs past the end do not colour an appended line",
         "ab",
         {{0, kBlack}, {2, kBlack}, {3, kRed}},
         [](CColorLine& l) {
             // Before the append, the runs at 2 and 3 lie at or past the end of "ab". Both must
             // go: if the red one at 3 stayed, it would colour the "d" of the joined text.
             l.append_line(make_line("cdef", {{0, kGreen}}));
         },
         "abcdef",
         {{0, kBlack}, {2, kGreen}}},
        {"an appended text takes the colour before the end",
         "abc",
         {{0, kBlack}, {1, kBlue}, {3, kRed}},
         [](CColorLine& l) { l.append_text("de"); },
         "abcde",
         {{0, kBlack}, {1, kBlue}, {5, kRed}}},
        {"an appended text to a plain line stays plain",
         "abc",
         {{0, kBlack}},
         [](CColorLine& l) { l.append_text("de"); },
         "abcde",
         {{0, kBlack}}},
        {"runs strictly between two columns go",
         "abcdefgh",
         {{0, kBlack}, {2, kRed}, {4, kBlue}, {6, kGreen}},
         [](CColorLine& l) { l.remove_runs_between(2, 6); },
         "abcdefgh",
         {{0, kBlack}, {2, kRed}, {6, kGreen}}},
    };
    for (const LineEdit& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh line, so an edit cannot affect the next row.
        CColorLine line = make_line(c.text, c.runs);
        c.edit(line);
        EXPECT_EQ(line.text(), c.want_text);
        // The comparison covers order and number as well as colours. Deleting columns 2 to 5 of
        // "abcdefg" drops the run at 2 and moves the one at 5 to 2, and the result still holds two
        // black entries, at 0 and 2: neighbours of equal colour stay separate runs.
        EXPECT_EQ(runs_of(line), c.want_runs);
    }
}

// Each says whether it changed the runs (a row whose runs stay is not drawn again).
TEST(ColourLine, SetRunKeepsOrReplacesARunAtItsColumn) {
    CColorLine line = make_line("abcdef", {{0, kBlack}, {3, kBlue}});
    // With the flag true an existing run wins: column 3 stays blue and the call reports no change.
    EXPECT_FALSE(line.set_run({3, kRed}, true));
    EXPECT_EQ(runs_of(line), (Runs{{0, kBlack}, {3, kBlue}}));
    EXPECT_TRUE(line.set_run({3, kRed}, false));
    EXPECT_EQ(runs_of(line), (Runs{{0, kBlack}, {3, kRed}}));
    // Replacing a run by one of the same colour counts as no change, even with the flag false.
    EXPECT_FALSE(line.set_run({3, kRed}, false));
    // The flag protects only a run at the very same column. Column 1 has none, so the run goes in,
    // at its place between 0 and 3.
    EXPECT_TRUE(line.set_run({1, kGreen}, true));
    // Column 9 lies past the six characters of the text and is accepted all the same.
    EXPECT_TRUE(line.set_run({9, kGreen}, true));
    EXPECT_EQ(runs_of(line), (Runs{{0, kBlack}, {1, kGreen}, {3, kRed}, {9, kGreen}}));
    // The runs at 1 and 3 are the bounds themselves and nothing stands between them, so nothing
    // changes. With 0 and 9 as bounds, those two runs go and the outer ones stay.
    EXPECT_FALSE(line.remove_runs_between(1, 3));
    EXPECT_TRUE(line.remove_runs_between(0, 9));
    EXPECT_EQ(runs_of(line), (Runs{{0, kBlack}, {9, kGreen}}));
}

// Draws a line into row 0 of a fake window and gives the cells.
struct Drawn {
    std::string text;
    std::vector<FakeCell> cells;
};

// The selection covers sel_from up to but not including sel_to. A pair of -1 means no selection,
// and -1 as the end alone means up to the right edge of the row.
Drawn draw(CColorLine& line, std::int32_t sel_from, std::int32_t sel_to) {
    FakeEditHost host(1, 12);
    line.m_sel_from = sel_from;
    line.m_sel_to = sel_to;
    // Green is neither the background passed to draw nor the selection's black, so a cell that
    // draw leaves untouched shows up in the background checks.
    host.fill_rect(host.client_rect(), kGreen);  // what was there before
    line.draw(host, {0, 0, 12 * FakeEditHost::kCharWidth, FakeEditHost::kLineHeight}, FakeEditHost::kCharWidth,
              0xFFFFFF);
    return {host.row_text(0), host.cells[0]};
}

TEST(ColourLine, DrawsRunsAndTheSelectionInverted) {
    CColorLine line = make_line("abcdef", {{0, kRed}, {3, kBlue}});
    const Drawn plain = draw(line, -1, -1);
    EXPECT_EQ(plain.text, "abcdef");
    EXPECT_EQ(plain.cells[2].text, kRed);
    EXPECT_EQ(plain.cells[3].text, kBlue);
    EXPECT_EQ(plain.cells[8].background, 0xFFFFFFu) << "the rest of the row is filled";

    // The selection from 2 to 4 crosses the colour change at column 3, so the line is drawn in
    // parts that end at selection edges and at run edges.
    const Drawn middle = draw(line, 2, 4);
    EXPECT_EQ(middle.text, "abcdef");
    // The columns on either side of the selection must keep the colours of their runs.
    const std::pair<std::size_t, COLORREF> colours[] = {{0, kRed}, {1, kRed}, {4, kBlue}, {5, kBlue}};
    for (const auto& [column, colour] : colours) {
        EXPECT_EQ(middle.cells[column].text, colour) << column;
        EXPECT_EQ(middle.cells[column].background, 0xFFFFFFu) << column;
    }
    // Column 2 is in the red run and column 3 in the blue one, yet both come out white on black: a
    // selected cell ignores its run's colour.
    for (std::size_t column : {2u, 3u}) {
        EXPECT_EQ(middle.cells[column].text, 0xFFFFFFu) << column;
        EXPECT_EQ(middle.cells[column].background, 0u) << column;
    }
    EXPECT_EQ(middle.cells[7].background, 0xFFFFFFu);

    const Drawn to_end = draw(line, 4, -1);
    EXPECT_EQ(to_end.text, "abcdef");
    EXPECT_EQ(to_end.cells[3].background, 0xFFFFFFu);
    // The text ends at column 5, but an open-ended selection also blackens the blank columns 6 to
    // 11.
    for (std::size_t column = 4; column < 12; ++column) {
        EXPECT_EQ(to_end.cells[column].background, 0u) << "selected to the end of the row: " << column;
    }

    const Drawn from_start = draw(line, 0, 2);
    EXPECT_EQ(from_start.cells[0].background, 0u);
    // Drawing resumes inside the red run after the selection, so the colour has to come from the
    // run that began at column 0, under the selected part.
    EXPECT_EQ(from_start.cells[2].text, kRed);
    EXPECT_EQ(from_start.cells[3].text, kBlue);

    const Drawn whole = draw(line, 0, -1);
    EXPECT_EQ(whole.text, "abcdef");
    for (std::size_t column = 0; column < 12; ++column) {
        EXPECT_EQ(whole.cells[column].background, 0u) << column;
    }
}

TEST(ColourLine, SelectionBeyondTheTextIsABlackBox) {
    CColorLine line("abc", kBlack);
    const Drawn drawn = draw(line, 5, 8);
    EXPECT_EQ(drawn.text, "abc");
    for (std::size_t column = 0; column < 12; ++column) {
        // Columns 3 and 4 lie between the end of the text and the selection and must stay white.
        const bool boxed = column >= 5 && column < 8;
        EXPECT_EQ(drawn.cells[column].background, boxed ? 0u : 0xFFFFFFu) << column;
    }
}

TEST(ColourLineIndex, GrowsByDoublingAndAnswersNoneOutside) {
    colour_edit::CLineIndex index;
    EXPECT_EQ(index.capacity(), 16);
    // Growth comes one line before the index is full: 14 lines fit in 16, the 15th makes it 32, 30
    // lines fit in 32, and the 31st makes it 64.
    for (int i = 0; i < 14; ++i) {
        index.add_node(std::make_unique<CColorLine>("x", kBlack));
    }
    EXPECT_EQ(index.capacity(), 16);
    index.add_node(std::make_unique<CColorLine>("x", kBlack));
    EXPECT_EQ(index.capacity(), 32) << "the 15th line doubles the index";
    for (int i = 0; i < 15; ++i) {
        index.add_node(std::make_unique<CColorLine>("x", kBlack));
    }
    EXPECT_EQ(index.capacity(), 32);
    index.add_node(std::make_unique<CColorLine>("x", kBlack));
    EXPECT_EQ(index.capacity(), 64) << "and the 31st again";
    // Both -1 and the count lie just outside the valid range and give null, not an error.
    EXPECT_EQ(index.node_at(-1), nullptr);
    EXPECT_EQ(index.node_at(index.count()), nullptr);
    EXPECT_NE(index.node_at(index.count() - 1), nullptr);
}

// The offsets the index gives agree with a walk over the lines through any
// sequence of inserts, removals and length changes.
TEST(ColourLineIndex, OffsetsFollowEveryChange) {
    colour_edit::CLineIndex index;
    // A fixed seed makes each run take the same steps, so a failing step number can be reproduced.
    std::mt19937 random(7);
    // The slow reference: it sums the length plus 2 of each line before the given one. For the
    // lines "ab" and "c" the starts are 0 and 4.
    auto walk_start = [&](std::int32_t line) {
        std::int64_t offset = 0;
        for (std::int32_t i = 0; i < line; ++i) {
            offset += index.node_at(i)->length() + 2;
        }
        return offset;
    };
    for (int step = 0; step < 400; ++step) {
        const std::int32_t n = index.count();
        const int action = static_cast<int>(random() % 4);
        // Ranges from -1 to n - 1. For an insert, -1 means before the first line; for a removal or
        // an edit it means there is no line to act on, and the step changes nothing.
        const auto at = static_cast<std::int32_t>(random() % static_cast<unsigned>(n + 1)) - 1;
        const std::string text(random() % 5, 'a');
        if (action == 0 || n == 0) {
            index.add_node(std::make_unique<CColorLine>(text, kBlack));
        } else if (action == 1) {
            index.insert_after(std::make_unique<CColorLine>(text, kBlack), at);
        } else if (action == 2 && at >= 0) {
            index.remove_node(at);
        } else if (at >= 0) {
            index.node_at(at)->insert_text(text, 0);
            // The edit goes straight to the line, so the index has to be told that its length may
            // have changed.
            index.line_changed(at);
        }
        for (std::int32_t i = 0; i < index.count(); ++i) {
            ASSERT_EQ(index.line_start(i), walk_start(i)) << "step " << step << " line " << i;
        }
        // The last line has no break after it, hence the 2 taken off. An empty index has length 0,
        // not -2.
        const std::int64_t length = index.count() == 0 ? 0 : walk_start(index.count()) - 2;
        ASSERT_EQ(index.text_length(), length);
        // Runs two offsets past the text's length, because the index also assigns the last line
        // the two places where its break would be. The first offset after those gives -1.
        for (std::int64_t offset = 0; index.count() > 0 && offset < length + 2; ++offset) {
            const std::int32_t line = index.line_of_offset(offset);
            ASSERT_GE(line, 0);
            ASSERT_LE(walk_start(line), offset);
            ASSERT_LT(offset, walk_start(line) + index.node_at(line)->length() + 2);
        }
        ASSERT_EQ(index.line_of_offset(length + 2), -1);
    }
}

// Several changes between two questions (lines changed after lines were
// added in the middle, before the offsets were asked for again) all count.
TEST(ColourLineIndex, ChangesBetweenQuestionsAllCount) {
    colour_edit::CLineIndex index;
    std::mt19937 random(11);
    std::vector<std::int32_t> lengths;
    for (int step = 0; step < 300; ++step) {
        // The limit is drawn anew at each check: the first change is certain to run and a fifth
        // cannot.
        for (int change = 0; change < 1 + static_cast<int>(random() % 4); ++change) {
            const auto n = static_cast<std::int32_t>(lengths.size());
            const auto at = static_cast<std::int32_t>(random() % static_cast<unsigned>(n + 1)) - 1;
            const std::string text(random() % 7, 'b');
            // Without lines there is nothing to remove or edit, so the step has to add one.
            switch (n == 0 ? 0 : random() % 4) {
            case 0:
                index.add_node(std::make_unique<CColorLine>(text, kBlack));
                lengths.push_back(static_cast<std::int32_t>(text.size()));
                break;
            case 1:
                index.insert_after(std::make_unique<CColorLine>(text, kBlack), at);
                // The lengths are the model. Inserting after line -1 becomes position 0, the
                // front.
                lengths.insert(lengths.begin() + (at + 1), static_cast<std::int32_t>(text.size()));
                break;
            case 2:
                if (at >= 0) {
                    // Asks for two lines even when the last is the only one left from there. The
                    // model cuts the range at n to match.
                    index.remove_nodes(at, 2);
                    lengths.erase(lengths.begin() + at, lengths.begin() + std::min(at + 2, n));
                }
                break;
            default:
                if (at >= 0) {
                    // The line is emptied and refilled, and one notice to the index covers both
                    // edits.
                    index.node_at(at)->delete_columns(0, -1);
                    index.node_at(at)->insert_text(text, 0);
                    index.line_changed(at);
                    lengths[static_cast<std::size_t>(at)] = static_cast<std::int32_t>(text.size());
                }
            }
        }
        std::int64_t start = 0;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            ASSERT_EQ(index.line_start(static_cast<std::int32_t>(i)), start) << "step " << step << " line " << i;
            // The first offset of a line belongs to that line and not to the break before it. This
            // holds for empty lines too, as each still takes two offsets.
            ASSERT_EQ(index.line_of_offset(start), static_cast<std::int32_t>(i));
            start += lengths[i] + 2;
        }
        ASSERT_EQ(index.text_length(), lengths.empty() ? 0 : start - 2);
    }
}

}  // namespace
