// The editable view of the colour edit control: typing with indentation,
// deleting, joining lines, cut, paste, undo of the last typed character and
// replacing the selection.
#include "compiler/ide/editor/colour_edit.h"

#include <algorithm>

CSourceView::CSourceView(CEditHost& host, COLORREF background) : CReadOnlyView(host, background) {}

// Takes the selected text out but leaves what remains of the last line as a line of its own;
// callers join it with join_next_line. The selection's ends aren't adjusted, so callers save the
// start first and collapse to it afterwards.
bool CSourceView::delete_selection() {
    const CTextPos start = sel_start();
    const CTextPos end = sel_end();
    CColorLine* first = m_lines.node_at(start.m_line);
    if (start == end || first == nullptr) {
        return false;
    }
    first->delete_columns(start.m_col, end.m_line == start.m_line ? end.m_col : -1);
    first->m_sel_from = first->m_sel_to = -1;
    m_lines.line_changed(start.m_line);
    note_edit();
    if (end.m_line == start.m_line) {
        return true;
    }
    const std::int32_t removed = m_lines.remove_nodes(start.m_line + 1, end.m_line - start.m_line - 1);
    if (removed > 0) {
        shrink_scroll_range(removed);
    }
    // There is no such line when the selection ended below the text.
    if (CColorLine* last = m_lines.node_at(start.m_line + 1)) {
        last->m_sel_from = last->m_sel_to = -1;
        if (end.m_col != 0) {
            last->delete_columns(0, end.m_col);
            m_lines.line_changed(start.m_line + 1);
        }
    }
    return true;
}

// The next line's text must be appended before its node is removed, because the list owns the
// line. On the last line nothing happens.
void CSourceView::join_next_line(std::int32_t index) {
    CColorLine* line = m_lines.node_at(index);
    CColorLine* next = m_lines.node_at(index + 1);
    if (line == nullptr || next == nullptr) {
        return;
    }
    line->append_line(*next);
    m_lines.remove_node(index + 1);
    m_lines.line_changed(index);
    note_edit();
    shrink_scroll_range();
}

// Ctrl with a letter also arrives as a character and is dropped here, since on_key_down deals with
// the shortcuts. AltGr counts as Ctrl and Alt together, so the characters typed with it pass.
LRESULT CSourceView::on_char(WPARAM wparam, LPARAM) {
    if (m_host.key_held(VK_CONTROL) && !m_host.key_held(VK_MENU)) {
        return 0;
    }
    type_char(static_cast<unsigned char>(wparam & 0xFF));
    return 0;
}

// Sends a character to the routine for its kind, after the selection is deleted. The start is
// taken beforehand, since it is where the caret stands once the selected text is gone.
void CSourceView::type_char(unsigned char c) {
    // The last line shown before the typing: a new line below it scrolls the view.
    const std::int32_t last_shown = m_top_line + visible_line_count() - 1;
    // Whatever is typed, the record of the last typed character is kept only
    // when a character is typed into a line below.
    const CUndoRecord undo = m_undo;
    m_undo.m_state = 0;
    const CTextPos start = sel_start();
    if (c == '\t' || c >= 0x20) {
        delete_selection_for_typing(start);
        // A tab is typed as a single blank.
        type_printable(c == '\t' ? ' ' : static_cast<char>(c), start);
    } else if (c == '\r') {
        delete_selection_for_typing(start);
        type_return(start, last_shown);
    } else if (c == 8) {
        type_backspace(start, delete_selection_for_typing(start));
    } else {
        m_undo = undo;  // a control character edits nothing
        remember_shown();
    }
}

// Deletes the selection, joins the two remaining parts and puts the caret at start, also when
// nothing was selected. A deletion within one line is not drawn here; the caller does that with
// its own change.
bool CSourceView::delete_selection_for_typing(CTextPos start) {
    const bool spanned = sel_end().m_line != start.m_line;
    const bool deleted = delete_selection();
    if (deleted && spanned) {
        join_next_line(start.m_line);
        invalidate_all();
        // Shows the line before the caret's as well, if there is one.
        if (start.m_line < m_top_line) {
            m_top_line = start.m_line == 0 ? 0 : start.m_line - 1;
        }
    }
    collapse(start);
    return deleted;
}

void CSourceView::type_printable(char typed, CTextPos start) {
    remember_shown();
    CColorLine* line = m_lines.node_at(start.m_line);
    if (line == nullptr) {
        type_past_last_line(typed, start);
        return;
    }
    line->insert_char(typed, start.m_col);
    m_lines.line_changed(start.m_line);
    note_edit();
    caret_hide();
    redraw_line(start.m_line);
    caret_past_typed();
    // The column is the one after the typed character, since the caret has already moved: a
    // character typed at column 4 is recorded with 5, and on_undo takes it back with a Backspace
    // from there.
    m_undo = {1, typed, m_sel_first.m_col, m_sel_first.m_line};
}

void CSourceView::type_past_last_line(char typed, CTextPos start) {
    const std::int32_t first_new = m_lines.count();
    while (m_lines.count() < start.m_line) {
        m_lines.add_node(std::make_unique<CColorLine>(std::string(), m_text_color));
        grow_scroll_range();
    }
    std::string text(static_cast<std::size_t>(std::max(start.m_col, 0)), ' ');
    text.push_back(typed);
    m_lines.add_node(std::make_unique<CColorLine>(std::move(text), m_text_color));
    grow_scroll_range();
    note_edit();
    invalidate_from(first_new);
    caret_hide();
    caret_past_typed();
}

void CSourceView::caret_past_typed() {
    ++m_sel_first.m_col;
    m_sel_second = m_sel_first;
    place_caret();
    caret_show();
}

// Splits the line at the caret and gives the new line the old one's indentation. "    foo bar"
// split at column 7 becomes "    foo" and a line of four blanks followed by " bar".
void CSourceView::type_return(CTextPos start, std::int32_t last_shown) {
    remember_shown();
    CColorLine* line = m_lines.node_at(start.m_line);
    if (line == nullptr) {
        return;
    }
    const std::string& old_text = line->text();
    const auto indent = static_cast<std::int32_t>(std::min(old_text.find_first_not_of(' '), old_text.size()));
    const std::int32_t col = start.m_col;
    // At column 0 the line moves down whole with its own blanks, so adding more would indent it
    // twice.
    const std::int32_t len = line->length();
    // The blanks that keep the new line at the old one's indentation.
    const std::int32_t added = col != 0 ? indent : 0;
    std::string text(static_cast<std::size_t>(added), ' ');
    std::unique_ptr<CColorLine> fresh;
    // The tail and its runs must be copied before delete_columns cuts them off. With the split at
    // column 7 and an indentation of 4, a run at column 8 moves to 8 - 7 + 4 = 5.
    if (col < len) {
        text += old_text.substr(static_cast<std::size_t>(std::max(col, 0)));
        fresh = std::make_unique<CColorLine>(std::move(text), m_text_color);
        // The runs of the moved text go with it, past the new indentation.
        for (const CColorRun& run : line->runs()) {
            if (run.m_column >= col) {
                fresh->set_run({run.m_column - col + added, run.m_color}, false);
            }
        }
        line->delete_columns(col, -1);
    } else {
        fresh = std::make_unique<CColorLine>(std::move(text), m_text_color);
    }
    m_lines.insert_after(std::move(fresh), start.m_line);
    m_lines.line_changed(start.m_line);
    note_edit();
    grow_scroll_range();
    caret_hide();
    if (start.m_line < last_shown) {
        invalidate_from(start.m_line);
    } else {
        // Return on the last line in view: the view scrolls so that the new line appears. The
        // message is sent, not posted, because place_caret below needs the new top line.
        m_host.send_to_self(WM_VSCROLL, SB_LINEDOWN, 0);
        redraw_line(start.m_line);
    }
    collapse({indent, start.m_line + 1});
    place_caret();
    caret_show();
}

// When a selection was deleted, that was all Backspace had to do. Otherwise it removes the
// character before the caret, or joins the line to the one before at column 0. At the very start
// of the text nothing is edited.
void CSourceView::type_backspace(CTextPos start, bool deleted) {
    if (deleted) {
        invalidate_from(start.m_line);
        update_selection();
        return;
    }
    remember_shown();
    CColorLine* line = m_lines.node_at(start.m_line);
    if (line == nullptr) {
        return;
    }
    if (start.m_col == 0 && start.m_line > 0) {
        join_to_previous_line(*line, start.m_line);
    } else if (start.m_col > 0) {
        line->delete_columns(start.m_col - 1, start.m_col);
        m_lines.line_changed(start.m_line);
        note_edit();
        caret_hide();
        redraw_line(start.m_line);
        collapse({start.m_col - 1, start.m_line});
        remember_shown();
        place_caret();
        caret_show();
    }
}

void CSourceView::join_to_previous_line(CColorLine& line, std::int32_t index) {
    caret_hide();
    CColorLine* previous = m_lines.node_at(index - 1);
    // Taken before the append: the caret goes to where the two texts meet.
    const std::int32_t joined_at = previous->length();
    previous->append_line(line);
    if (index - 1 < m_top_line) {
        m_top_line = index - 1;
        redraw_line(m_top_line);
    } else {
        invalidate_from(index - 1);
    }
    // The reference line is dead from here on, since its node goes.
    m_lines.remove_node(index);
    m_lines.line_changed(index - 1);
    note_edit();
    shrink_scroll_range();
    collapse({joined_at, index - 1});
    remember_shown();
    place_caret();
    caret_show();
}

// Handles the editing keys and leaves the rest to the read-only view. Paste and cut are posted, so
// they run after this key has been dealt with.
LRESULT CSourceView::on_key_down(WPARAM wparam, LPARAM lparam) {
    const bool ctrl = m_host.key_held(VK_CONTROL);
    const bool shift = m_host.key_held(VK_SHIFT);
    const auto key = static_cast<std::uint32_t>(wparam);
    if (ctrl && key == 'A') {
        CHARRANGE all{0, static_cast<std::int32_t>(text_length())};
        on_ex_set_sel(0, reinterpret_cast<LPARAM>(&all));
        return 0;
    }
    if ((ctrl && key == 'V') || (shift && key == VK_INSERT)) {
        m_host.post_to_self(WM_PASTE, 0, 0);
        return 0;
    }
    if (ctrl && key == 'X') {
        m_host.post_to_self(WM_CUT, 0, 0);
        return 0;
    }
    if (key != VK_DELETE) {
        return CReadOnlyView::on_key_down(wparam, lparam);
    }

    const CTextPos start = sel_start();
    const bool spanned = sel_end().m_line != start.m_line;
    const bool deleted = delete_selection();
    if (deleted && spanned) {
        join_next_line(start.m_line);
    }
    collapse(start);
    // Delete with a selection removes just that, not the next character too.
    if (deleted) {
        m_undo.m_state = 0;
        invalidate_from(start.m_line);
        update_selection();
        return 0;
    }
    remember_shown();
    CColorLine* line = m_lines.node_at(start.m_line);
    if (line == nullptr) {
        return 0;
    }
    m_undo.m_state = 0;
    EditRect rect;
    if (start.m_col < line->length()) {
        line->delete_columns(start.m_col, start.m_col + 1);
        m_lines.line_changed(start.m_line);
        note_edit();
        if (line_rect(start.m_line, rect)) {
            caret_hide();
            redraw_line(start.m_line);
            caret_show();
        }
    } else if (m_lines.node_at(start.m_line + 1) != nullptr) {
        // At the end of a line Delete pulls up the next one. The append must come before
        // remove_node below, which destroys that line.
        line->append_line(*m_lines.node_at(start.m_line + 1));
        if (start.m_line - 1 < m_top_line + visible_line_count()) {
            invalidate_from(start.m_line);
        } else {
            m_host.post_to_self(WM_VSCROLL, SB_LINEUP, 0);
        }
        m_lines.remove_node(start.m_line + 1);
        m_lines.line_changed(start.m_line);
        note_edit();
        shrink_scroll_range();
    }
    return 0;
}

LRESULT CSourceView::on_cut(WPARAM, LPARAM) {
    const CTextPos start = sel_start();
    const CTextPos end = sel_end();
    if (start == end) {
        return 0;
    }
    // Must come before the deletion, as it reads the text from the lines.
    on_copy(0, 0);
    if (delete_selection()) {
        m_undo.m_state = 0;
        if (end.m_line != start.m_line) {
            join_next_line(start.m_line);
            if (m_top_line < start.m_line) {
                invalidate_from(start.m_line);
            } else {
                const std::int32_t v = visible_line_count();
                m_top_line = v < start.m_line ? start.m_line - v / 2 : 0;
                invalidate_all();
            }
        } else {
            EditRect rect;
            if (line_rect(start.m_line, rect)) {
                caret_hide();
                redraw_line(start.m_line);
                caret_show();
            }
        }
        collapse(start);
        remember_shown();
    }
    m_host.set_scroll_pos(SB_VERT, m_top_line, true);
    return 0;
}

// Inserts at m_sel_first and leaves the caret after the new text. The callers have already deleted
// and collapsed the selection. New text is in m_text_color until a colouring request changes it.
void CSourceView::insert_at_caret(std::string_view text) {
    std::int32_t l = m_sel_first.m_line;
    std::int32_t c = m_sel_first.m_col;
    remember_shown();
    EditRect rect;
    CColorLine* line = m_lines.node_at(l);
    if (line == nullptr) {
        // Only an empty control takes a text below its end, as its whole text.
        if (m_lines.count() == 0 && append_text_lines(text, true) > 0) {
            note_edit();
            invalidate_all();
        }
    } else {
        // The text's pieces between line breaks (CR LF, CR or LF), as they are.
        std::vector<std::string_view> pieces;
        std::size_t pos = 0;
        while (true) {
            const std::size_t brk = text.find_first_of("\r\n", pos);
            pieces.push_back(text.substr(pos, brk == std::string_view::npos ? brk : brk - pos));
            if (brk == std::string_view::npos) {
                break;
            }
            // CR LF counts as one break, so it yields no empty line in between. A break at the end
            // of the text yields an empty last piece, which puts the caret on a new line.
            pos = brk + (text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n' ? 2 : 1);
        }
        if (pieces.size() == 1) {
            line->insert_text(pieces[0], c);
            m_lines.line_changed(l);
            c += static_cast<std::int32_t>(pieces[0].size());
            if (line_rect(l, rect)) {
                m_host.invalidate(&rect, false);
            }
        } else {
            // The first piece ends line l; the rest of line l follows the last
            // piece on a new line; the pieces between are lines of their own.
            std::string rest;
            // Inserting "x", "y" and "z" as three pieces at column 2 of "abcd" keeps "cd" as the
            // rest and gives the lines "abx", "y" and "zcd", with the caret two lines down at
            // column 1.
            if (c < line->length()) {
                rest = line->text().substr(static_cast<std::size_t>(c));
                line->delete_columns(c, -1);
            }
            line->append_text(pieces.front());
            m_lines.line_changed(l);
            std::vector<std::unique_ptr<CColorLine>> added;
            added.reserve(pieces.size() - 1);
            for (std::size_t k = 1; k + 1 < pieces.size(); ++k) {
                added.push_back(std::make_unique<CColorLine>(std::string(pieces[k]), m_text_color));
            }
            added.push_back(std::make_unique<CColorLine>(std::move(rest), m_text_color));
            added.back()->insert_text(pieces.back(), 0);
            // Counted before the vector is moved into the list.
            const auto count = static_cast<std::int32_t>(added.size());
            m_lines.insert_lines_after(std::move(added), l);
            grow_scroll_range(count);
            invalidate_from(l);
            l += count;
            c = static_cast<std::int32_t>(pieces.back().size());
        }
        note_edit();
    }
    collapse({c, l});
    remember_shown();
    if (l < m_top_line || l >= m_top_line + visible_line_count()) {
        center_line();
    }
    m_host.set_scroll_pos(SB_VERT, m_top_line, true);
}

// The undo record and the selection are touched only once there is text to paste, so an empty
// clipboard changes nothing. Every path after a successful open closes the clipboard again.
LRESULT CSourceView::on_paste(WPARAM, LPARAM) {
    CClipboard& clipboard = m_host.clipboard();
    if (!clipboard.open()) {
        return 0;
    }
    const std::optional<std::string> text = clipboard.get_text();
    if (!text) {
        clipboard.close();
        return 0;
    }
    m_undo.m_state = 0;
    const CTextPos start = sel_start();
    const bool spanned = sel_end().m_line != start.m_line;
    if (delete_selection()) {
        if (spanned) {
            join_next_line(start.m_line);
            invalidate_from(start.m_line);
        } else {
            EditRect rect;
            if (line_rect(start.m_line, rect)) {
                m_host.invalidate(&rect, false);
            }
        }
    }
    collapse(start);
    insert_at_caret(*text);
    clipboard.close();
    return 0;
}

// Takes back one typed character by placing the caret after it and typing a Backspace. The record
// is copied and cleared first, so a second undo does nothing.
LRESULT CSourceView::on_undo(WPARAM, LPARAM) {
    if (m_undo.m_state != 1) {
        return 0;
    }
    const CUndoRecord record = m_undo;
    m_undo.m_state = 0;
    collapse({record.m_col, record.m_line});
    update_selection();
    type_char(8);
    if (record.m_line < m_top_line || record.m_line > m_top_line + visible_line_count() + 1) {
        m_top_line = record.m_line;
        invalidate_all();
    }
    return 0;
}

// Deletes the selection, then inserts the text at its start. A null or empty text only deletes.
LRESULT CSourceView::on_replace_sel(WPARAM, LPARAM lparam) {
    const CTextPos start = sel_start();
    const CTextPos end = sel_end();
    if (!(start == end)) {
        m_undo.m_state = 0;
        const bool deleted = delete_selection();
        if (end.m_line != start.m_line) {
            if (CColorLine* line = m_lines.node_at(start.m_line)) {
                // When nothing is left of the first line it is removed instead of joined, and the
                // line after it moves up into its place unchanged.
                if (line->length() == 0 && m_lines.node_at(start.m_line + 1) != nullptr) {
                    m_lines.remove_node(start.m_line);
                    shrink_scroll_range();
                } else {
                    join_next_line(start.m_line);
                }
            }
            invalidate_all();
            if (start.m_line < m_top_line) {
                m_top_line = start.m_line == 0 ? 0 : start.m_line - 1;
            }
        } else if (deleted) {
            redraw_line(start.m_line);
        }
        collapse(start);
        remember_shown();
    }
    const char* text = reinterpret_cast<const char*>(lparam);
    if (text != nullptr && *text != '\0') {
        m_undo.m_state = 0;
        insert_at_caret(text);
    }
    return 0;
}
