// The colour edit control's text lines: each line's characters with its
// colour runs and selection marks, the edits made on one line, its drawing,
// and the list of lines that reaches a line or its first character's offset
// by index.
#pragma once

#include "compiler/ide/editor/messages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A rectangle in client pixels; right and bottom are exclusive.
struct EditRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// What the control draws on: a device context with a font selected. Text is
// drawn in one cell per character (fixed pitch), its cells filled with the
// background colour given.
class CEditSurface {
public:
    virtual ~CEditSurface() = default;
    // Selects a font for the text drawn next and answers the one it replaces.
    virtual HFONT select_font(HFONT font) = 0;
    virtual void fill_rect(const EditRect& rect, COLORREF colour) = 0;
    virtual void draw_text(std::int32_t x, std::int32_t y, std::string_view text, COLORREF text_colour,
                           COLORREF background) = 0;
    // Moves the pixels inside `area` down by dy (up when negative).
    virtual void scroll(std::int32_t dy, const EditRect& area) = 0;
};

// What a colourer noted about the text before a line, kept with the line
// (it moves with it); the control does not read it. CLineIndex tells which
// lines' notes may no longer hold.
struct CLineNote {
    std::int32_t m_value = -1;  // -1: nothing noted
    std::int32_t m_column = 0;
    friend bool operator==(const CLineNote&, const CLineNote&) = default;
};

// One colour run: the colour of the columns from m_column up to the next
// run's column (or the end of the line).
struct CColorRun {
    std::int32_t m_column = 0;
    COLORREF m_color = 0;
};

// The column of a run that stops the drawing of the runs after it.
inline constexpr std::int32_t kRunStopColumn = 0xFFFF;

class CColorLine {
public:
    CColorLine(std::string text, COLORREF colour);
    virtual ~CColorLine() = default;

    // Draws the line into its row: runs in their colours on `background`,
    // the part right of the text filled, the selected part white on black.
    // first_column: the column drawn at the row's left edge (the view
    // scrolled sideways); the columns left of it are not shown.
    virtual void draw(CEditSurface& dc, EditRect rect, std::int32_t column_width, COLORREF background,
                      std::int32_t first_column = 0) const;

    // Puts a run into the sorted runs. With keep_existing a run already at
    // its column stays; without it that run takes the new colour. True when
    // the runs changed.
    bool set_run(CColorRun run, bool keep_existing);
    // Removes every run whose column lies strictly between from and to; true
    // when there was one.
    bool remove_runs_between(std::int32_t from, std::int32_t to);
    // Inserts one character at a column (blanks first when the line is shorter).
    void insert_char(char c, std::int32_t column);
    // Inserts a text at a column (blanks first when the line is shorter).
    void insert_text(std::string_view text, std::int32_t column);
    // Deletes the columns [from, to); to = -1 means the end of the line.
    void delete_columns(std::int32_t from, std::int32_t to);
    // Appends another line's text and runs.
    void append_line(const CColorLine& other);
    // Appends a text in the colour of the run before the end.
    void append_text(std::string_view text);

    const std::string& text() const { return m_text; }
    std::int32_t length() const { return static_cast<std::int32_t>(m_text.size()); }
    const std::vector<CColorRun>& runs() const { return m_runs; }
    COLORREF color() const { return m_color; }
    void set_color(COLORREF colour) { m_color = colour; }
    // The selected columns: both -1 for none; m_sel_to -1 up to the end of
    // the line, line break included.
    std::int32_t m_sel_from = -1;
    std::int32_t m_sel_to = -1;
    CLineNote m_note;

private:
    void ensure_first_run();

    std::string m_text;
    std::vector<CColorRun> m_runs;
    COLORREF m_color;
};

// The compiler's page fixer has a line index of its own; this one lives in a
// namespace so that both can be linked into one program.
namespace colour_edit {

// The lines of a control in text order, reached by index in constant time.
// The offset of each line's first character is kept in an index too (each
// line break counts two characters): a tree of partial sums over the lines'
// sizes, so that a line that changes costs a few steps of the tree and an
// offset is found in as many, however long the text. Lines added or removed
// in the middle have the tree rebuilt from the sizes once, when next asked.
class CLineIndex {
public:
    CLineIndex();
    ~CLineIndex();
    CLineIndex(const CLineIndex&) = delete;
    CLineIndex& operator=(const CLineIndex&) = delete;

    std::int32_t count() const { return static_cast<std::int32_t>(m_lines.size()); }
    // The line at an index, or null outside 0 .. count - 1.
    CColorLine* node_at(std::int32_t index) const;
    // Appends a line at the end; the index owns it.
    CColorLine* add_node(std::unique_ptr<CColorLine> line);
    // Inserts a line after the line at `after` (-1: at the head).
    CColorLine* insert_after(std::unique_ptr<CColorLine> line, std::int32_t after);
    // Inserts lines after the line at `after` (-1: at the head), in one move.
    bool insert_lines_after(std::vector<std::unique_ptr<CColorLine>> lines, std::int32_t after);
    // Deletes the line at an index; false when there is none.
    bool remove_node(std::int32_t index);
    // Deletes up to `n` lines from an index on, in one move; answers how many.
    std::int32_t remove_nodes(std::int32_t index, std::int32_t n);
    // Deletes every line.
    void clear();
    // Entries the index has room for: 16 at first, doubling when a line is
    // added while the lines before it come within two entries of it.
    std::int32_t capacity() const { return m_capacity; }

    // Tells the offset index that line `index` changed its length.
    void line_changed(std::int32_t index);
    // The offset of a line's first character; the text's length for `count`.
    std::int64_t line_start(std::int32_t index) const;
    // The line whose [start, start + length + 2) holds an offset, or -1.
    std::int32_t line_of_offset(std::int64_t offset) const;
    // The whole text's length: lines plus two for each break between them.
    std::int64_t text_length() const;
    // The length of the longest line (0 for none), kept as the lines change.
    std::int32_t longest_length() const { return m_longest_size == 0 ? 0 : m_longest_size - 2; }

    // The lines edited since the notes were last brought up to date: lines
    // before edited_from() kept their text and their notes; lines from
    // edited_from() to edited_to() may have changed or be new; the lines after
    // edited_to() kept their text, but their notes hold only while the text
    // before them means what it meant. edited_to() is below edited_from() when
    // lines were only removed; edited_from() is count() when nothing changed.
    std::int32_t edited_from() const { return std::min(m_edited_from, count()); }
    std::int32_t edited_to() const { return std::min(m_edited_to, count() - 1); }
    // The notes hold again for every line.
    void notes_current() {
        m_edited_from = INT32_MAX;
        m_edited_to = -1;
    }

private:
    void grow();
    // Notes that n lines were put after the line at `after`.
    void lines_added(std::int32_t after, std::int32_t n);
    // The tree from m_sizes, when lines were added or removed since it was made.
    void ensure_tree() const;
    // The sum of the sizes of lines [0, n).
    std::int64_t sum_before(std::int32_t n) const;
    // Counts `n` lines more (fewer when negative) of a size.
    void count_size(std::int32_t size, std::int32_t n);

    std::vector<std::unique_ptr<CColorLine>> m_lines;
    std::int32_t m_capacity;
    // Each line's size (its length and two for its break), as the tree holds it.
    std::vector<std::int32_t> m_sizes;
    // How many lines have each size (by size), and the largest size a line
    // has (0 for none), so that the longest is found without walking the lines.
    std::vector<std::int32_t> m_size_counts;
    std::int32_t m_longest_size = 0;
    // m_tree[i] (from 1) holds the sum of the sizes of lines
    // (i - lowest set bit of i, i], counted from 1; valid when m_tree_valid.
    mutable std::vector<std::int64_t> m_tree;
    mutable bool m_tree_valid = true;
    std::int32_t m_edited_from = 0;
    std::int32_t m_edited_to = -1;
};

}  // namespace colour_edit
