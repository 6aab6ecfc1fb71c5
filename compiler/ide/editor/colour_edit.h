// The colour edit control: a multi-line text control that keeps colour runs
// per line and paints them in one fixed-pitch font. It answers the messages of
// the standard edit and rich edit controls by their ids (messages.h); a
// read-only control adds a caret, selection, copying, search and colouring
// requests, an editable one typing, deleting, cut, paste and undo.
//
// The model reaches its window only through CEditHost, so it runs headless in
// tests and behind a Qt widget in the IDE.
#pragma once

#include "compiler/ide/editor/colour_line.h"
#include "compiler/ide/editor/edit_host.h"
#include "compiler/ide/editor/messages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A position: a column and a line, ordered line first.
struct CTextPos {
    std::int32_t m_col = 0;
    std::int32_t m_line = 0;
    friend bool operator==(const CTextPos&, const CTextPos&) = default;
    friend bool operator<(const CTextPos& a, const CTextPos& b) {
        return a.m_line != b.m_line ? a.m_line < b.m_line : a.m_col < b.m_col;
    }
};

// The record of the last typed character, for WM_UNDO.
struct CUndoRecord {
    std::int32_t m_state = 0;  // 1: a typed character can be undone
    char m_char = 0;
    std::int32_t m_col = 0;  // the caret right after the character
    std::int32_t m_line = 0;
};

// How the loaded text ended its lines, so that saving gives it back.
enum class CLineEnd { crlf, lf, cr };

// The greatest column Shift+Right takes the caret to (beyond the end of a
// longer line it does not move).
inline constexpr std::int32_t kMaxColumn = 32767;

class CTextView {
public:
    CTextView(CEditHost& host, COLORREF background);
    virtual ~CTextView();
    CTextView(const CTextView&) = delete;
    CTextView& operator=(const CTextView&) = delete;

    // The message handlers; each returns the message's result.
    virtual LRESULT on_set_font(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_set_focus(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_kill_focus(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_set_text(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_get_text(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_get_text_length(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_sys_color_change(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_set_bk_color(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_paint(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_vscroll(WPARAM wparam, LPARAM lparam);
    // WM_HSCROLL: the view scrolled sideways by the bar (its code in the low
    // half of wparam, the thumb's column in the high half).
    virtual LRESULT on_hscroll(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_lbutton_down(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_lbutton_up(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_rbutton_down(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_mouse_move(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_char(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_key_down(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_timer(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_cut(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_copy(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_paste(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_undo(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_replace_sel(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_char_from_pos(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_ex_get_sel(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_get_sel(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_get_text_range(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_ex_set_sel(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_scroll_caret(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_find_text(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_set_char_format(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_ex_line_from_char(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_hide_selection(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_line_index(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_line_from_char(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_line_length(WPARAM wparam, LPARAM lparam);
    virtual LRESULT on_get_line(WPARAM wparam, LPARAM lparam);

    // Colours the characters [cpMin, cpMax); 1 when applied.
    virtual LRESULT apply_color(COLORREF colour, CHARRANGE range);

    // Drawing.
    void paint_lines(CEditSurface& dc, const EditRect& client, const EditRect* update);
    void paint_line(CEditSurface& dc, std::int32_t index);
    void select_font(CEditSurface& dc);
    void restore_font(CEditSurface& dc);

    // Whole lines the client area shows.
    std::int32_t visible_line_count() const;
    std::int32_t line_count() const { return m_lines.count(); }
    CColorLine* line_at(std::int32_t index) const { return m_lines.node_at(index); }
    bool line_rect(std::int32_t index, EditRect& rect) const;
    std::int64_t text_length();
    // The scroll range's maximum follows the lines: one higher (or lower,
    // while above the minimum) for each line added (or removed).
    void grow_scroll_range(std::int32_t lines = 1);
    void shrink_scroll_range(std::int32_t lines = 1);

    // The text as a file holds it: the lines joined by the line end the
    // loaded text used, with its final line end; exactly the loaded text
    // while nothing was edited.
    std::string file_text() const;
    CLineEnd line_end() const { return m_line_end; }
    // Counts the edits made since the text was last set.
    std::uint64_t edit_count() const { return m_edit_count; }

    // State the window procedure and the tests read.
    std::int32_t top_line() const { return m_top_line; }
    // The column shown at the left edge: the view scrolled sideways.
    std::int32_t left_column() const { return m_left_column; }
    // Whole columns the client area shows (at least 1).
    std::int32_t visible_column_count() const;
    // The length of the longest line.
    std::int32_t longest_line() const;
    std::int32_t line_height() const { return m_line_height; }
    std::int32_t char_width() const { return m_char_width; }
    COLORREF background() const { return m_bk_color; }
    COLORREF text_color() const { return m_text_color; }
    void set_text_color(COLORREF colour) { m_text_color = colour; }
    colour_edit::CLineIndex& lines() { return m_lines; }
    HFONT font() const { return m_font; }

    // Set by the window procedure.
    std::uint32_t m_vscroll_state = 0;
    std::uint32_t m_hscroll_state = 0;
    std::uint32_t m_last_message = 0;
    std::int32_t m_repeat_format = 0;
    std::int64_t m_text_length = -1;

protected:
    // The text changed by an edit: forget the loaded copy, count the edit.
    void note_edit();
    void measure_font();
    void invalidate_all(bool erase = false);
    // Invalidates from a line's row down to the client's bottom.
    void invalidate_from(std::int32_t line);
    // Appends the lines a text makes (as WM_SETTEXT splits it); answers how many.
    std::int32_t append_text_lines(std::string_view text, bool grow_range);

    colour_edit::CLineIndex m_lines;
    CEditHost& m_host;
    std::int32_t m_top_line = 0;
    std::int32_t m_left_column = 0;
    COLORREF m_bk_color;
    COLORREF m_text_color = 0;
    HFONT m_old_font = 0;
    HFONT m_font = 0;
    std::int32_t m_line_height = 1;
    std::int32_t m_char_width = 1;
    CUndoRecord m_undo;
    // Where the last colouring request ended: the line, its start offset;
    // m_format_line -1 when no line is remembered.
    std::int32_t m_format_line = 0;
    std::int64_t m_format_offset = 0;

    CLineEnd m_line_end = CLineEnd::crlf;
    bool m_final_line_end = false;
    // The text as loaded when joining the lines would not give it back (tabs,
    // mixed line ends), kept until the first edit.
    std::unique_ptr<std::string> m_loaded_text;
    std::uint64_t m_edit_count = 0;
};

// The caret of the thread, shared by every control.
struct CCaretState {
    bool m_created = false;
    CEditHost* m_owner = nullptr;
    bool m_shown = false;
};
CCaretState& caret_state();

class CReadOnlyView : public CTextView {
public:
    CReadOnlyView(CEditHost& host, COLORREF background);
    ~CReadOnlyView() override;

    LRESULT on_set_focus(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_kill_focus(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_set_font(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_paint(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_vscroll(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_hscroll(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_lbutton_down(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_mouse_move(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_lbutton_up(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_timer(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_key_down(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_copy(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_ex_get_sel(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_get_sel(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_ex_set_sel(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_scroll_caret(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_find_text(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_ex_line_from_char(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_hide_selection(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_get_text_range(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_set_char_format(WPARAM wparam, LPARAM lparam) override;

    // Repaints what changed in the selection and places the caret.
    virtual void update_selection();

    const CTextPos& sel_first() const { return m_sel_first; }
    const CTextPos& sel_second() const { return m_sel_second; }
    bool selection_hidden() const { return m_hide_selection; }
    std::uint32_t timer_id() const { return m_timer_id; }
    bool mouse_selecting() const { return m_mouse_selecting; }

protected:
    void caret_create();
    void caret_destroy();
    void caret_hide();
    void caret_show();
    // Puts the caret at the selection's start, the view first scrolled
    // sideways when that column is outside it (the view follows the caret).
    void place_caret();
    // Puts the caret where the selection's start stands in the view as it
    // is (after a scroll of the view, which the caret does not bring back).
    void place_caret_in_view();
    // Scrolls sideways so that the column is shown; true when it scrolled.
    bool show_column(std::int32_t column);
    void center_line();
    // A client point to a position (column not limited to the line).
    CTextPos point_to_pos(std::int32_t x, std::int32_t y) const;
    // The position of an offset; false beyond the text.
    bool offset_to_position(std::int64_t offset, CTextPos& pos) const;
    void erase_old_selection(bool forced);
    // The selection, ordered.
    CTextPos sel_start() const { return m_sel_second < m_sel_first ? m_sel_second : m_sel_first; }
    CTextPos sel_end() const { return m_sel_second < m_sel_first ? m_sel_first : m_sel_second; }
    void remember_shown() {
        m_shown_first = m_sel_first;
        m_shown_second = m_sel_second;
    }
    void collapse(CTextPos pos) { m_sel_first = m_sel_second = pos; }
    void redraw_line(std::int32_t index);
    void start_timer();
    void stop_timer();
    // The moves of the navigation keys.
    void move_to(CTextPos first);
    void extend_to(CTextPos first);

    bool m_hide_selection = false;
    CTextPos m_sel_first;
    CTextPos m_sel_second;
    CTextPos m_shown_first;
    CTextPos m_shown_second;
    std::uint32_t m_timer_id = 0;
    bool m_mouse_selecting = false;
};

class CSourceView : public CReadOnlyView {
public:
    CSourceView(CEditHost& host, COLORREF background);

    LRESULT on_char(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_key_down(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_cut(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_paste(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_undo(WPARAM wparam, LPARAM lparam) override;
    LRESULT on_replace_sel(WPARAM wparam, LPARAM lparam) override;

private:
    // A character as WM_CHAR gives it, without the Ctrl check.
    void type_char(unsigned char c);
    // What typing a character does first: the selection goes, its first and
    // last lines are joined, and the caret stands at its start. True when
    // there was text to delete.
    bool delete_selection_for_typing(CTextPos start);
    // A character (a Tab types a blank) at the caret; past the last line
    // the lines up to the caret's are added first.
    void type_printable(char typed, CTextPos start);
    void type_past_last_line(char typed, CTextPos start);
    // The caret one column on, past the character just typed, and shown.
    void caret_past_typed();
    // Return: the line is split at the caret, the new line indented as the
    // old one (unless the caret was at its start); at the last line shown
    // the view scrolls.
    void type_return(CTextPos start, std::int32_t last_shown);
    // Backspace: the selection it deleted, else the character before the
    // caret, or at a line's start the line joined to the one above.
    void type_backspace(CTextPos start, bool deleted);
    void join_to_previous_line(CColorLine& line, std::int32_t index);
    // Deletes the selected text; the start and end lines are left to join.
    bool delete_selection();
    void join_next_line(std::int32_t index);
    // Inserts a text at the collapsed selection, as a paste does.
    void insert_at_caret(std::string_view text);
};

// The control as its window procedure sees it: created with the window's
// style, it answers every message by id.
class CColorEdit : public CMessageTarget {
public:
    CColorEdit(CEditHost& host, std::uint32_t style);
    ~CColorEdit() override;
    CColorEdit(const CColorEdit&) = delete;
    CColorEdit& operator=(const CColorEdit&) = delete;

    // The window procedure: every message by id; 0 once destroyed.
    LRESULT window_proc(std::uint32_t message, WPARAM wparam, LPARAM lparam);
    // Through the host, so that a replaced window procedure sees it first.
    LRESULT send_message(std::uint32_t message, WPARAM wparam, LPARAM lparam) override;
    // WM_DESTROY: the view goes, later messages get 0.
    void destroy();

    std::uint32_t style() const { return m_style; }
    bool read_only() const { return (m_style & ES_READONLY) != 0; }
    CTextView* view() const { return m_view.get(); }
    CReadOnlyView* selection_view() const { return static_cast<CReadOnlyView*>(m_view.get()); }

private:
    CEditHost& m_host;
    std::uint32_t m_style;
    std::unique_ptr<CTextView> m_view;
};

// Convenience calls for the control's users.
LRESULT set_text(CMessageTarget& edit, std::string_view text);
std::string get_text(CMessageTarget& edit);
CHARRANGE get_selection(CMessageTarget& edit);
LRESULT set_selection(CMessageTarget& edit, std::int32_t from, std::int32_t to);
