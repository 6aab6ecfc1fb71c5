/*
 * Edits and draws single text lines whose colours are sorted runs, and keeps the list of lines
 * with a tree of partial sums that turns line indexes into text offsets and back. The edits on a
 * line move its runs along with its characters, so that drawing can walk text and runs together. A
 * line knows nothing of the list holding it: after an edit made through node_at, the caller has to
 * call line_changed, or offsets and the longest length stay at the old size. Lines added or
 * removed in the middle only mark the tree stale, and the next offset query rebuilds it.
 */
#include "compiler/ide/editor/colour_line.h"

#include <algorithm>

namespace {

constexpr COLORREF kSelectedText = 0xFFFFFF;
constexpr COLORREF kSelectedBackground = 0x000000;

}  // namespace

CColorLine::CColorLine(std::string text, COLORREF colour) : m_text(std::move(text)), m_color(colour) {
    // Room for a few runs at once: a coloured line of C gets several.
    m_runs.reserve(4);
    // A run at column 0 gives every column a colour from the start; the edits below keep it there.
    m_runs.push_back({0, colour});
}

// Keeps the runs sorted with at most one per column, which the binary searches here and the
// drawing loop depend on. A run that already has the colour counts as no change.
bool CColorLine::set_run(CColorRun run, bool keep_existing) {
    auto at = std::lower_bound(m_runs.begin(), m_runs.end(), run.m_column,
                               [](const CColorRun& r, std::int32_t column) { return r.m_column < column; });
    if (at != m_runs.end() && at->m_column == run.m_column) {
        if (keep_existing || at->m_color == run.m_color) {
            return false;
        }
        at->m_color = run.m_color;
        return true;
    }
    m_runs.insert(at, run);
    return true;
}

bool CColorLine::remove_runs_between(std::int32_t from, std::int32_t to) {
    // The runs are sorted: the ones strictly between form one stretch.
    const auto first = std::upper_bound(m_runs.begin(), m_runs.end(), from,
                                        [](std::int32_t column, const CColorRun& r) { return column < r.m_column; });
    // Searching from first rather than from the beginning keeps last from falling before it, so a
    // `to` below `from` gives an empty stretch. With runs at 0, 4, 9 and 12, the call (4, 12)
    // removes only the one at 9.
    const auto last = std::lower_bound(first, m_runs.end(), to,
                                       [](const CColorRun& r, std::int32_t column) { return r.m_column < column; });
    if (first == last) {
        return false;
    }
    m_runs.erase(first, last);
    return true;
}

// Covers a line without runs and one whose first run was moved right; the columns before that run
// then take the line's own colour.
void CColorLine::ensure_first_run() {
    if (m_runs.empty() || m_runs.front().m_column != 0) {
        m_runs.insert(m_runs.begin(), CColorRun{0, m_color});
    }
}

void CColorLine::insert_char(char c, std::int32_t column) {
    if (column < 0) {
        return;
    }
    if (length() < column) {
        m_text.append(static_cast<std::size_t>(column - length()), ' ');
        m_text.push_back(c);
    } else {
        m_text.insert(m_text.begin() + column, c);
    }
    // Starts at 1 so that the first run stays at column 0: a character put at the head takes that
    // run's colour. A run exactly at the column moves too, so elsewhere the new character takes
    // the colour of the run before it.
    for (std::size_t i = 1; i < m_runs.size(); ++i) {
        if (m_runs[i].m_column >= column) {
            ++m_runs[i].m_column;
        }
    }
}

void CColorLine::insert_text(std::string_view text, std::int32_t column) {
    if (column < 0) {
        return;
    }
    if (length() < column) {
        m_text.append(static_cast<std::size_t>(column - length()), ' ');
        m_text.append(text);
    } else {
        m_text.insert(static_cast<std::size_t>(column), text);
    }
    const auto shift = static_cast<std::int32_t>(text.size());
    // Unlike insert_char, this moves the run at column 0 as well when the text goes in at the
    // head. With a run at 0, inserting "ab" there moves it to 2, and ensure_first_run then gives
    // the new text the line's own colour.
    for (CColorRun& run : m_runs) {
        if (run.m_column >= column) {
            run.m_column += shift;
        }
    }
    ensure_first_run();
}

void CColorLine::delete_columns(std::int32_t from, std::int32_t to) {
    if (from == to || from >= length() || from < 0) {
        return;
    }
    if (to == -1 || to > length()) {
        to = length();
    }
    if (to < from) {
        return;
    }
    m_text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    std::vector<CColorRun> kept;
    kept.reserve(m_runs.size());
    // The run at 0 stays whatever is deleted, runs inside the deleted columns go, and later ones
    // move left. Deleting [2, 5) from runs at 0, 3 and 7 leaves 0 and 4.
    for (CColorRun run : m_runs) {
        if (run.m_column == 0) {
            kept.push_back(run);
            continue;
        }
        if (run.m_column >= from && run.m_column < to) {
            continue;
        }
        if (run.m_column >= to) {
            run.m_column -= to - from;
            // Happens when the deletion starts at 0 and a run stands exactly at `to`: it would
            // land on column 0, which is taken, and two runs may not share a column.
            if (!kept.empty() && kept.back().m_column == run.m_column) {
                continue;
            }
        }
        kept.push_back(run);
    }
    m_runs = std::move(kept);
    ensure_first_run();
}

// The other line's runs are moved by this line's old length: appended to five characters, its runs
// at 0 and 3 become 5 and 8. It must be a different line, since the loop walks its runs while
// set_run may insert into this one's.
void CColorLine::append_line(const CColorLine& other) {
    const std::int32_t before = length();
    // Runs at or past the end colour nothing yet; left in place they would
    // colour the appended text. The other line's first run takes the end.
    std::erase_if(m_runs, [&](const CColorRun& r) { return r.m_column >= before && r.m_column != 0; });
    m_text += other.m_text;
    for (CColorRun run : other.m_runs) {
        run.m_column += before;
        // Replacing matters when this line was empty: its run at 0 survived the erase and now
        // takes the other line's first colour.
        set_run(run, false);
    }
}

void CColorLine::append_text(std::string_view text) {
    // Nothing appended moves no run: moved to the end, the last run could
    // land on the column of the run before it.
    if (text.empty()) {
        return;
    }
    const std::int32_t before = length();
    m_text.append(text);
    // A last run waiting at the end is moved to the new end, so that the appended text keeps the
    // colour before it: with length 5 and runs at 0 and 5, appending two characters moves the
    // second to 7. A sole run stays where it is.
    if (m_runs.size() > 1 && m_runs.back().m_column >= before && m_runs.back().m_column != 0) {
        m_runs.back().m_column = length();
    }
}

void CColorLine::draw(CEditSurface& dc, EditRect rect, std::int32_t w, COLORREF background,
                      std::int32_t first_column) const {
    // Column c stands at x = (c - first_column) * w; nothing right of the
    // row is shown, so a long line is drawn only up to the row's right edge.
    const std::int32_t shift = first_column * w;
    // One column past the last whole cell, so that a cell cut by the edge is drawn too. With right
    // 100, width 8 and first column 5 this is 12 + 1 + 5 = 18. The max keeps a zero width from
    // dividing.
    const std::int32_t cap = rect.right / std::max(w, 1) + 1 + first_column;
    const std::int32_t len = std::min(length(), cap);
    // Negative marks carry a meaning and are not clamped. A selection wholly right of the row has
    // both ends clamped to the same column and so counts as none.
    const std::int32_t sel_from = m_sel_from < 0 ? m_sel_from : std::min(m_sel_from, cap);
    const std::int32_t sel_to = m_sel_to < 0 ? m_sel_to : std::min(m_sel_to, cap);
    const bool whole_line = sel_from == 0 && sel_to == -1;
    auto draw_columns = [&](std::int32_t a, std::int32_t b, COLORREF colour) {
        // Cuts off the columns scrolled out on the left. The test after it also keeps substr from
        // getting a start past the text or a negative count.
        a = std::max(a, first_column);
        if (b > a) {
            dc.draw_text(a * w - shift, rect.top,
                         std::string_view(m_text).substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)),
                         colour, background);
        }
    };
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        const CColorRun& run = m_runs[i];
        if (run.m_column >= kRunStopColumn) {
            break;
        }
        const std::int32_t start = run.m_column;
        std::int32_t end = len;
        // A stop run does not end the run before it, which is then drawn to the end of the text.
        if (i + 1 < m_runs.size() && m_runs[i + 1].m_column < kRunStopColumn) {
            end = std::min(m_runs[i + 1].m_column, len);
        }
        if (end <= start) {
            continue;
        }
        // Runs are drawn around a selection that touches the line's head or end: with [0, 5)
        // selected, a run over 3 to 9 is drawn from 5 to 9; with 5 to the end selected, from 3 to
        // 5. A selection in the middle has the runs drawn whole and is painted over them below, so
        // the order of the two steps matters.
        if (sel_from == sel_to) {
            draw_columns(start, end, run.m_color);
        } else if (sel_from == 0 && sel_to != -1) {
            if (start < sel_to) {
                if (end >= sel_to) {
                    draw_columns(sel_to, end, run.m_color);
                }
            } else {
                draw_columns(start, end, run.m_color);
            }
        } else if (sel_from != 0 && sel_to == -1) {
            if (end >= sel_from) {
                if (start < sel_from) {
                    draw_columns(start, sel_from, run.m_color);
                }
            } else {
                draw_columns(start, end, run.m_color);
            }
        } else if (!whole_line) {
            draw_columns(start, end, run.m_color);
        }
    }
    // With the whole line selected the black text and box below cover the row, so nothing is
    // filled here.
    if (!whole_line) {
        EditRect rest = rect;
        rest.left = std::max(rect.left, len * w - shift);
        if (rest.left < rest.right) {
            dc.fill_rect(rest, background);
        }
    }
    if (sel_from == sel_to) {
        return;
    }
    const std::int32_t to = (sel_to == -1 || sel_to > len) ? len : sel_to;
    const std::int32_t shown_from = std::max(sel_from, first_column);
    if (shown_from < len && shown_from < to) {
        dc.draw_text(shown_from * w - shift, rect.top,
                     std::string_view(m_text).substr(static_cast<std::size_t>(shown_from),
                                                     static_cast<std::size_t>(to - shown_from)),
                     kSelectedText, kSelectedBackground);
    }
    // The selection ends within the text, so no black is needed to its right.
    if (sel_to != -1 && sel_to <= len) {
        return;
    }
    EditRect box = rect;
    // Blackens what is selected past the text. With length 4, width 8, no sideways scroll and
    // columns 2 to 7 selected, the text covers 2 and 3 and the box runs from x = 32 to 56.
    box.left = std::max(rect.left, (sel_from >= len ? sel_from : len) * w - shift);
    box.right = sel_to == -1 ? rect.right : std::min(rect.right, sel_to * w - shift);
    if (box.left < box.right) {
        dc.fill_rect(box, kSelectedBackground);
    }
}

namespace colour_edit {

CLineIndex::CLineIndex() : m_capacity(16) { m_lines.reserve(16); }

CLineIndex::~CLineIndex() = default;

// The index keeps ownership. The pointer survives other lines being added or moved, as only the
// owning pointers shift, but not the removal of its own line.
CColorLine* CLineIndex::node_at(std::int32_t index) const {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    return m_lines[static_cast<std::size_t>(index)].get();
}

void CLineIndex::grow() {
    // Double ahead of need (before the new line took its entry the index held
    // count() - 1), so that adding lines one by one costs a constant time
    // each on average.
    while (m_capacity <= count() + 1) {
        m_capacity *= 2;
    }
    m_lines.reserve(static_cast<std::size_t>(m_capacity));
}

namespace {

std::int32_t size_of(const CColorLine& line) { return line.length() + 2; }

// The number of lines that tree entry i covers: 4 for i = 12. Zero has no set bit and would stall
// the loops that step by it, so they run from 1 up or stop at 0.
std::int32_t lowest_bit(std::int32_t i) { return i & -i; }

}  // namespace

CColorLine* CLineIndex::add_node(std::unique_ptr<CColorLine> line) {
    if (!line) {
        return nullptr;
    }
    const std::int32_t size = size_of(*line);
    // Called before the push, while count() - 1 is still the line that the new one follows.
    lines_added(count() - 1, 1);
    m_lines.push_back(std::move(line));
    m_sizes.push_back(size);
    count_size(size, 1);
    if (m_tree_valid) {
        // The new entry sums its own size and the entries it covers below it.
        const std::int32_t i = count();
        std::int64_t sum = size;
        // For the fourth line this adds entries 3 and 2, which together cover the three lines
        // before it. Appending thus keeps a valid tree valid, with no rebuild.
        for (std::int32_t j = i - 1; j > i - lowest_bit(i); j -= lowest_bit(j)) {
            sum += m_tree[static_cast<std::size_t>(j)];
        }
        // Entries count from 1, so an empty tree first gets an unused entry 0.
        if (m_tree.empty()) {
            m_tree.push_back(0);
        }
        m_tree.push_back(sum);
    }
    grow();
    return m_lines.back().get();
}

CColorLine* CLineIndex::insert_after(std::unique_ptr<CColorLine> line, std::int32_t after) {
    if (!line || after < -1 || after >= count()) {
        return nullptr;
    }
    lines_added(after, 1);
    // The size is read before the line is moved away below.
    m_sizes.insert(m_sizes.begin() + (after + 1), size_of(*line));
    count_size(size_of(*line), 1);
    CColorLine* inserted = m_lines.insert(m_lines.begin() + (after + 1), std::move(line))->get();
    m_tree_valid = false;
    grow();
    return inserted;
}

bool CLineIndex::insert_lines_after(std::vector<std::unique_ptr<CColorLine>> lines, std::int32_t after) {
    if (after < -1 || after >= count()) {
        return false;
    }
    std::vector<std::int32_t> sizes;
    sizes.reserve(lines.size());
    for (const auto& line : lines) {
        sizes.push_back(line ? size_of(*line) : 2);
        count_size(sizes.back(), 1);
    }
    lines_added(after, static_cast<std::int32_t>(lines.size()));
    m_sizes.insert(m_sizes.begin() + (after + 1), sizes.begin(), sizes.end());
    m_lines.insert(m_lines.begin() + (after + 1), std::make_move_iterator(lines.begin()),
                   std::make_move_iterator(lines.end()));
    m_tree_valid = false;
    grow();
    return true;
}

std::int32_t CLineIndex::remove_nodes(std::int32_t index, std::int32_t n) {
    if (index < 0 || index >= count() || n <= 0) {
        return 0;
    }
    n = std::min(n, count() - index);
    // The lines after the removed ones keep their text; what stood before
    // them changed.
    if (m_edited_to >= index + n) {
        m_edited_to -= n;
    } else if (m_edited_to >= index) {
        m_edited_to = index - 1;
    }
    m_edited_from = std::min(m_edited_from, index);
    m_lines.erase(m_lines.begin() + index, m_lines.begin() + index + n);
    // The sizes are counted out before they are erased, so that the longest length can fall with
    // the lines.
    for (auto size = m_sizes.begin() + index; size != m_sizes.begin() + index + n; ++size) {
        count_size(*size, -1);
    }
    m_sizes.erase(m_sizes.begin() + index, m_sizes.begin() + index + n);
    m_tree_valid = false;
    return n;
}

bool CLineIndex::remove_node(std::int32_t index) { return remove_nodes(index, 1) == 1; }

void CLineIndex::clear() {
    m_lines.clear();
    m_sizes.clear();
    m_size_counts.clear();
    m_longest_size = 0;
    m_tree.clear();
    // An empty tree is right for no lines, and add_node can extend it from here.
    m_tree_valid = true;
    m_edited_from = 0;
    m_edited_to = -1;
}

void CLineIndex::lines_added(std::int32_t after, std::int32_t n) {
    if (m_edited_to > after) {
        m_edited_to += n;
    }
    m_edited_from = std::min(m_edited_from, after + 1);
    m_edited_to = std::max(m_edited_to, after + n);
}

void CLineIndex::line_changed(std::int32_t index) {
    if (index < 0 || index >= count()) {
        return;
    }
    // Marked even when the length turns out the same, since the text may still differ.
    m_edited_from = std::min(m_edited_from, index);
    m_edited_to = std::max(m_edited_to, index);
    const std::int32_t size = size_of(*m_lines[static_cast<std::size_t>(index)]);
    const std::int32_t change = size - m_sizes[static_cast<std::size_t>(index)];
    if (change == 0) {
        return;
    }
    count_size(m_sizes[static_cast<std::size_t>(index)], -1);
    count_size(size, 1);
    m_sizes[static_cast<std::size_t>(index)] = size;
    // A stale tree is rebuilt from m_sizes, which already holds the new size.
    if (!m_tree_valid) {
        return;
    }
    // Visits just the entries that cover this line: for index 4 of 8 lines, entries 5, 6 and 8.
    for (std::int32_t i = index + 1; i <= count(); i += lowest_bit(i)) {
        m_tree[static_cast<std::size_t>(i)] += change;
    }
}

void CLineIndex::count_size(std::int32_t size, std::int32_t n) {
    const auto at = static_cast<std::size_t>(size);
    if (at >= m_size_counts.size()) {
        m_size_counts.resize(at + 1, 0);
    }
    m_size_counts[at] += n;
    if (n > 0) {
        m_longest_size = std::max(m_longest_size, size);
    }
    // The longest line gone: down to the next size a line has.
    while (m_longest_size > 0 && m_size_counts[static_cast<std::size_t>(m_longest_size)] == 0) {
        --m_longest_size;
    }
}

void CLineIndex::ensure_tree() const {
    if (m_tree_valid) {
        return;
    }
    // Each entry takes its size, then hands its sum on to the entry that
    // covers it: one pass.
    const std::int32_t n = count();
    m_tree.assign(static_cast<std::size_t>(n) + 1, 0);
    // Sizes 3, 5, 2, 4 give entries 3, 8, 2, 14. An entry is complete when its turn comes, as
    // those it covers have lower numbers.
    for (std::int32_t i = 1; i <= n; ++i) {
        m_tree[static_cast<std::size_t>(i)] += m_sizes[static_cast<std::size_t>(i - 1)];
        const std::int32_t up = i + lowest_bit(i);
        if (up <= n) {
            m_tree[static_cast<std::size_t>(up)] += m_tree[static_cast<std::size_t>(i)];
        }
    }
    m_tree_valid = true;
}

std::int64_t CLineIndex::sum_before(std::int32_t n) const {
    ensure_tree();
    std::int64_t sum = 0;
    for (std::int32_t i = std::min(n, count()); i > 0; i -= lowest_bit(i)) {
        sum += m_tree[static_cast<std::size_t>(i)];
    }
    return sum;
}

std::int64_t CLineIndex::line_start(std::int32_t index) const {
    if (index < 0) {
        return 0;
    }
    if (index >= count()) {
        return text_length();
    }
    return sum_before(index);
}

std::int64_t CLineIndex::text_length() const {
    const std::int32_t n = count();
    if (n == 0) {
        return 0;
    }
    // The last line's size counts a break that the text does not have.
    return sum_before(n) - 2;
}

std::int32_t CLineIndex::line_of_offset(std::int64_t offset) const {
    const std::int32_t n = count();
    if (offset < 0 || n == 0) {
        return -1;
    }
    ensure_tree();
    // Line i holds [start_i, start_{i+1}); the last line also the two offsets
    // after it. Down the tree: the most lines whose sizes sum to no more
    // than the offset; the line after them holds it.
    std::int32_t step = 1;
    while (step * 2 <= n) {
        step *= 2;
    }
    std::int32_t lines = 0;
    std::int64_t rest = offset;
    // With sizes 3, 5, 2, 4 and offset 9: entry 4 (14) is too much, entry 2 (8) fits and leaves 1,
    // entry 3 (2) is too much. Two lines lie before the offset, so index 2 holds it. Offset 14
    // takes in all four lines and gives -1.
    for (; step > 0; step /= 2) {
        const std::int32_t next = lines + step;
        if (next <= n && m_tree[static_cast<std::size_t>(next)] <= rest) {
            lines = next;
            rest -= m_tree[static_cast<std::size_t>(next)];
        }
    }
    return lines < n ? lines : -1;
}

}  // namespace colour_edit
