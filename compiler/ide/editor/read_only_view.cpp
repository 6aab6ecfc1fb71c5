// The read-only view of the colour edit control: caret and selection, mouse
// and keyboard navigation, copying, the selection, search and text-range
// messages, and colouring requests.
#include "compiler/ide/editor/colour_edit.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// start_timer tries these ids in ascending order, both ends included, until the host accepts one.
constexpr std::uint32_t kFirstTimerId = 1700;
constexpr std::uint32_t kLastTimerId = 1999;
// While a drag rests outside the view, a tick scrolls by one line, so the text moves at about ten
// lines a second.
constexpr std::uint32_t kAutoScrollMilliseconds = 100;

// Both bounds are inclusive, and low wins when the range is empty: in a client area of width 0 the
// callers pass high as -1, and the result is 0, not -1.
std::int32_t clamp_to(std::int32_t value, std::int32_t low, std::int32_t high) {
    return std::max(std::min(value, high), low);
}

}  // namespace

// Windows has one caret for each thread's message queue, so the views of a thread share this
// record. m_owner tells which host holds the caret; the other views must leave it alone when
// hiding or showing.
CCaretState& caret_state() {
    static thread_local CCaretState state;
    return state;
}

CReadOnlyView::CReadOnlyView(CEditHost& host, COLORREF background) : CTextView(host, background) {}

// The shared caret state outlives the view. If it still named this host as owner, a later
// caret_destroy from another view would call into a host that may be gone.
CReadOnlyView::~CReadOnlyView() {
    if (m_timer_id != 0) {
        m_host.kill_timer(m_timer_id);
    }
    // The caret goes with the last window that held it.
    if (caret_state().m_owner == &m_host) {
        caret_destroy();
    }
}

// Does nothing while a caret exists, even one owned by another host, so the previous owner must
// have destroyed its own first. When the host refuses, the state stays untouched and the next call
// tries again.
void CReadOnlyView::caret_create() {
    CCaretState& caret = caret_state();
    if (!caret.m_created && m_host.create_caret(m_line_height)) {
        m_host.show_caret();
        caret.m_owner = &m_host;
        caret.m_created = true;
        caret.m_shown = true;
    }
}

// Goes through the recorded owner, not this view's host, so it works whichever view calls it.
// m_shown keeps its old value, which is harmless: hide and show test m_created first, and
// caret_create sets m_shown anew.
void CReadOnlyView::caret_destroy() {
    CCaretState& caret = caret_state();
    if (caret.m_created) {
        if (caret.m_owner != nullptr) {
            caret.m_owner->destroy_caret();
        }
        caret.m_owner = nullptr;
        caret.m_created = false;
    }
}

// Windows counts hides: two HideCaret calls need two ShowCaret calls. m_shown lets just one hide
// through until the matching show, so nested callers, such as a scroll sent from within a
// selection update, can't leave the caret hidden.
void CReadOnlyView::caret_hide() {
    CCaretState& caret = caret_state();
    if (caret.m_created && caret.m_owner == &m_host && caret.m_shown && m_host.hide_caret()) {
        caret.m_shown = false;
    }
}

void CReadOnlyView::caret_show() {
    CCaretState& caret = caret_state();
    if (caret.m_created && caret.m_owner == &m_host && !caret.m_shown && m_host.show_caret()) {
        caret.m_shown = true;
    }
}

// Used after the caret moved: the view first scrolls sideways until the column can be seen, since
// the pixel position depends on m_left_column. Vertical scrolling is left to the callers.
void CReadOnlyView::place_caret() {
    show_column(sel_start().m_col);
    place_caret_in_view();
}

// Used where the caret stays put and the view changes: focus, painting and scrolling. It never
// scrolls, or scrolling away from the caret would at once pull the view back. A caret outside the
// view just gets coordinates outside the client area.
void CReadOnlyView::place_caret_in_view() {
    const CTextPos p = sel_start();
    m_host.set_caret_pos((p.m_col - m_left_column) * m_char_width, (p.m_line - m_top_line) * m_line_height);
}

// Returns true when the view moved. With 80 columns shown from column 40, going to column 30 sets
// the left edge to 30 - 20 = 10, while going to column 120 sets it to 41, which makes 120 the last
// column shown.
bool CReadOnlyView::show_column(std::int32_t column) {
    const std::int32_t shown = visible_column_count();
    std::int32_t left = m_left_column;
    if (column < left) {
        // Going left, a quarter of the view of what lies before is shown too.
        left = std::max(column - shown / 4, 0);
    } else if (column >= left + shown) {
        left = column - shown + 1;
    }
    if (left == m_left_column) {
        return false;
    }
    m_left_column = left;
    invalidate_all();
    m_host.set_scroll_pos(SB_HORZ, m_left_column, true);
    return true;
}

void CReadOnlyView::center_line() {
    m_top_line = std::max(m_sel_first.m_line - visible_line_count() / 2, 0);
    invalidate_all();
    // The scroll box follows, so that the bar shows where the view stands.
    m_host.set_scroll_pos(SB_VERT, m_top_line, true);
}

// Rounds to the nearest gap between characters: with a width of 8, x = 11 gives column 1 and x =
// 12 gives column 2. The line is held within the text, and is 0 when there is none, but the column
// may lie past the end of its line, so users of the position must clip it.
CTextPos CReadOnlyView::point_to_pos(std::int32_t x, std::int32_t y) const {
    const EditRect client = m_host.client_rect();
    x = clamp_to(x, 0, client.right);
    CTextPos pos;
    pos.m_col = (x + m_char_width / 2) / m_char_width + m_left_column;
    pos.m_line = std::max(std::min(y / m_line_height + m_top_line, line_count() - 1), 0);
    return pos;
}

// On failure pos is left as it was, so callers can resolve several offsets before they change any
// state.
bool CReadOnlyView::offset_to_position(std::int64_t offset, CTextPos& pos) const {
    const std::int32_t line = m_lines.line_of_offset(offset);
    if (line < 0) {
        return false;
    }
    pos.m_line = line;
    pos.m_col = static_cast<std::int32_t>(offset - m_lines.line_start(line));
    return true;
}

// Draws at once instead of waiting for a paint message. The callers hide the caret first. A
// missing line, or one without a rectangle, is skipped before the surface is taken, so get_dc is
// always paired with release_dc.
void CReadOnlyView::redraw_line(std::int32_t index) {
    EditRect rect;
    if (m_lines.node_at(index) == nullptr || !line_rect(index, rect)) {
        return;
    }
    CEditSurface& dc = m_host.get_dc();
    select_font(dc);
    m_lines.node_at(index)->draw(dc, rect, m_char_width, m_bk_color, m_left_column);
    restore_font(dc);
    m_host.release_dc(dc);
}

// The caret exists only while the control has the focus. It is placed without scrolling, so that a
// click into the window doesn't shift the text.
LRESULT CReadOnlyView::on_set_focus(WPARAM, LPARAM) {
    caret_create();
    place_caret_in_view();
    return 0;
}

LRESULT CReadOnlyView::on_kill_focus(WPARAM, LPARAM) {
    caret_hide();
    caret_destroy();
    return 0;
}

// The caret's height is fixed when it is created, from m_line_height. The base class must
// therefore take the new font first, and the caret is then made again in the new size.
LRESULT CReadOnlyView::on_set_font(WPARAM wparam, LPARAM lparam) {
    CTextView::on_set_font(wparam, lparam);
    caret_hide();
    caret_destroy();
    caret_create();
    place_caret_in_view();
    return 0;
}

// The Windows caret is drawn by inverting pixels. Drawing under a visible one would leave stray
// marks when it is next inverted, so it is hidden for as long as the base class paints.
LRESULT CReadOnlyView::on_paint(WPARAM wparam, LPARAM lparam) {
    caret_hide();
    CTextView::on_paint(wparam, lparam);
    place_caret_in_view();
    caret_show();
    return 0;
}

// The base class may move m_top_line. The caret is placed again from the new value before it is
// shown, and the scroll box is set only when the top line really changed.
LRESULT CReadOnlyView::on_vscroll(WPARAM wparam, LPARAM lparam) {
    caret_hide();
    const std::int32_t before = m_top_line;
    CTextView::on_vscroll(wparam, lparam);
    place_caret_in_view();
    caret_show();
    if (m_top_line != before) {
        m_host.set_scroll_pos(SB_VERT, m_top_line, true);
    }
    return 0;
}

LRESULT CReadOnlyView::on_hscroll(WPARAM wparam, LPARAM lparam) {
    caret_hide();
    CTextView::on_hscroll(wparam, lparam);
    place_caret_in_view();
    caret_show();
    return 0;
}

// Brings the line marks and the screen in step with the current selection. The order matters:
// erase_old_selection needs the ends shown last time, and remember_shown replaces them with the
// new ones.
void CReadOnlyView::update_selection() {
    if (!m_hide_selection) {
        caret_hide();
    }
    erase_old_selection(false);
    remember_shown();

    // Mark the selected lines and draw those in view.
    const CTextPos start = sel_start();
    const CTextPos end = sel_end();
    const std::int32_t v = visible_line_count();
    std::vector<std::int32_t> shown;
    if (!(start == end) && v > 0) {
        for (std::int32_t i = start.m_line; i <= end.m_line; ++i) {
            CColorLine* line = m_lines.node_at(i);
            if (line == nullptr) {
                break;
            }
            line->m_sel_from = i == start.m_line ? start.m_col : 0;
            line->m_sel_to = i == end.m_line ? end.m_col : -1;
            if (i >= m_top_line && i < m_top_line + v) {
                shown.push_back(i);
            }
        }
    }
    // Lines out of view are marked but not drawn, and a hidden selection is marked without any
    // drawing. The visible lines share one surface, taken once.
    if (!m_hide_selection && !shown.empty()) {
        CEditSurface& dc = m_host.get_dc();
        select_font(dc);
        EditRect rect;
        for (std::int32_t i : shown) {
            if (line_rect(i, rect)) {
                m_lines.node_at(i)->draw(dc, rect, m_char_width, m_bk_color, m_left_column);
            }
        }
        restore_font(dc);
        m_host.release_dc(dc);
    }
    if (!m_hide_selection) {
        place_caret();
        caret_show();
    }
}

// Clears the marks on all lines and draws the old selection's visible lines again. Unless forced,
// lines that stay selected are left to update_selection, which would otherwise draw them twice. It
// compares with the current selection, so that must be set before the call.
void CReadOnlyView::erase_old_selection(bool forced) {
    const CTextPos old_start = std::min(m_shown_first, m_shown_second);
    const CTextPos old_end = std::max(m_shown_first, m_shown_second);
    if (old_start == old_end) {
        return;
    }
    for (std::int32_t i = 0; i < m_lines.count(); ++i) {
        CColorLine* line = m_lines.node_at(i);
        line->m_sel_from = -1;
        line->m_sel_to = -1;
    }
    if (m_hide_selection) {
        return;
    }
    // A line that stays in the new selection is drawn again by its marking;
    // an empty new selection keeps no line.
    const CTextPos new_start = sel_start();
    const CTextPos new_end = sel_end();
    const bool new_empty = new_start == new_end;
    const std::int32_t v = visible_line_count();
    // The surface is taken at the first line that needs drawing, so a selection that only grows
    // takes none here.
    CEditSurface* dc = nullptr;
    EditRect rect;
    for (std::int32_t i = std::max(old_start.m_line, m_top_line); i <= old_end.m_line && i <= m_top_line + v; ++i) {
        CColorLine* line = m_lines.node_at(i);
        if (line == nullptr) {
            break;
        }
        const bool outside = new_empty || i < new_start.m_line || i > new_end.m_line;
        if (!line_rect(i, rect) || (!forced && !outside)) {
            continue;
        }
        if (dc == nullptr) {
            dc = &m_host.get_dc();
            select_font(*dc);
        }
        line->draw(*dc, rect, m_char_width, m_bk_color, m_left_column);
    }
    if (dc != nullptr) {
        restore_font(*dc);
        m_host.release_dc(*dc);
    }
}

// Called for every mouse move outside the view, so a running timer is kept. If the host accepts
// none of the ids, m_timer_id stays 0 and the text scrolls only when the mouse moves.
void CReadOnlyView::start_timer() {
    if (m_timer_id != 0) {
        return;
    }
    for (std::uint32_t id = kFirstTimerId; id <= kLastTimerId; ++id) {
        if (m_host.set_timer(id, kAutoScrollMilliseconds)) {
            m_timer_id = id;
            return;
        }
    }
}

void CReadOnlyView::stop_timer() {
    if (m_timer_id != 0) {
        m_host.kill_timer(m_timer_id);
        m_timer_id = 0;
    }
}

// The capture brings mouse moves outside the window to this view as well, which the scrolling in
// on_mouse_move relies on. Both ends are set to the pressed position before the erase, so the new
// selection counts as empty and all visible lines of the old one are redrawn.
LRESULT CReadOnlyView::on_lbutton_down(WPARAM, LPARAM lparam) {
    m_mouse_selecting = true;
    m_host.set_capture();
    m_sel_first = point_to_pos(low32(lparam), high32(lparam));
    m_sel_second = m_sel_first;
    caret_hide();
    erase_old_selection(true);
    remember_shown();
    place_caret();
    caret_show();
    return 0;
}

// The pressed point stays in m_sel_first while m_sel_second follows the mouse. Outside the view
// the scroll is sent, not posted, because point_to_pos must already see the new top line. Windows
// sends no moves for a mouse at rest, so the timer repeats this call until the mouse comes back
// inside.
LRESULT CReadOnlyView::on_mouse_move(WPARAM wparam, LPARAM lparam) {
    if (!m_mouse_selecting || (wparam & MK_LBUTTON) == 0) {
        return 0;
    }
    const EditRect r = m_host.client_rect();
    const std::int32_t x = low32(lparam);
    const std::int32_t y = high32(lparam);
    const std::int32_t clamped_x = clamp_to(x, 0, r.right - 1);
    if (y < 0) {
        start_timer();
        if (m_top_line != 0) {
            m_host.send_to_self(WM_VSCROLL, SB_LINEUP, 0);
        }
        m_sel_second = point_to_pos(clamped_x, 0);
        update_selection();
    } else if (y >= r.bottom) {
        // Once the last line is in view there is nothing to scroll to, and the selection stays as
        // it was.
        if (m_top_line + visible_line_count() < line_count()) {
            start_timer();
            m_host.send_to_self(WM_VSCROLL, SB_LINEDOWN, 0);
            m_sel_second = point_to_pos(clamped_x, r.bottom - 1);
            update_selection();
        }
    } else {
        stop_timer();
        m_sel_second = point_to_pos(x, y);
        update_selection();
    }
    return 0;
}

// A timer message carries neither position nor keys, so both are asked from the host and passed on
// as a mouse move. Without MK_LBUTTON, on_mouse_move would ignore the call.
LRESULT CReadOnlyView::on_timer(WPARAM wparam, LPARAM) {
    if (m_timer_id == 0 || static_cast<std::uint32_t>(wparam) != m_timer_id) {
        return 0;
    }
    std::int32_t x = 0;
    std::int32_t y = 0;
    m_host.cursor_pos(x, y);
    WPARAM keys = 0;
    const std::pair<std::uint32_t, std::uint32_t> flags[] = {{VK_LBUTTON, MK_LBUTTON},
                                                             {VK_MBUTTON, MK_MBUTTON},
                                                             {VK_RBUTTON, MK_RBUTTON},
                                                             {VK_SHIFT, MK_SHIFT},
                                                             {VK_CONTROL, MK_CONTROL}};
    for (const auto& [key, flag] : flags) {
        if (m_host.key_held(key)) {
            keys |= flag;
        }
    }
    return on_mouse_move(keys, make_point(x, y));
}

// The end point is clamped into the client area, so letting go outside the window can't select a
// line beyond those in view.
LRESULT CReadOnlyView::on_lbutton_up(WPARAM, LPARAM lparam) {
    if (!m_mouse_selecting) {
        return 0;
    }
    m_mouse_selecting = false;
    stop_timer();
    const EditRect r = m_host.client_rect();
    m_sel_second = point_to_pos(clamp_to(low32(lparam), 0, r.right - 1), clamp_to(high32(lparam), 0, r.bottom - 1));
    update_selection();
    m_host.release_capture();
    return 0;
}

// Moves the caret and drops the selection. Both ends are set before erase_old_selection, which
// then finds an empty new selection and redraws the old lines without marks.
void CReadOnlyView::move_to(CTextPos first) {
    caret_hide();
    m_sel_first = first;
    m_sel_second = first;
    erase_old_selection(true);
    remember_shown();
    place_caret();
    caret_show();
}

// Only m_sel_first moves; m_sel_second is the fixed end of a selection made with the keyboard.
void CReadOnlyView::extend_to(CTextPos first) {
    m_sel_first = first;
    update_selection();
}

// Each case works out a new position in p, starting from m_sel_first, and hands it to apply. Where
// the base class is called afterwards it does the scrolling; the other cases post a scroll message
// when the caret left the view.
LRESULT CReadOnlyView::on_key_down(WPARAM wparam, LPARAM lparam) {
    const bool shift = m_host.key_held(VK_SHIFT);
    const bool ctrl = m_host.key_held(VK_CONTROL);
    const auto key = static_cast<std::uint32_t>(wparam);
    const std::int32_t v = visible_line_count();
    const std::int32_t n = line_count();
    const std::int32_t t = m_top_line;
    CTextPos p = m_sel_first;
    const CColorLine* line = m_lines.node_at(p.m_line);
    // Captures p by reference, so it uses the value p has when it is called, not the one it has
    // here.
    auto apply = [&] { shift ? extend_to(p) : move_to(p); };

    if (ctrl && (key == VK_INSERT || key == 'C')) {
        m_host.post_to_self(WM_COPY, 0, 0);
        return 0;
    }
    switch (key) {
    case VK_PRIOR:
        p.m_line = (!shift && t < v) ? 0 : std::max(p.m_line - v, 0);
        apply();
        return CTextView::on_key_down(wparam, lparam);
    case VK_NEXT:
        if (t - 1 + v < n) {
            p.m_line = std::min(p.m_line + v, n - 1);
        }
        apply();
        return CTextView::on_key_down(wparam, lparam);
    case VK_END:
        if (!ctrl) {
            if (line != nullptr) {
                p.m_col = line->length();
            }
            apply();
            return 0;
        }
        if (n > 0) {
            p.m_line = n - 1;
            if (!shift) {
                p.m_col = m_lines.node_at(n - 1)->length();
            }
        }
        apply();
        if (!shift) {
            return CTextView::on_key_down(wparam, lparam);
        }
        if (p.m_line >= t + v) {
            // With 100 lines and 30 in view the top becomes 71, so the last line is followed by
            // one free row. The bounds keep the result a valid line when the text is shorter than
            // the view, or the view a single line high.
            const std::int32_t pos = std::max(std::min(n - v + 1, n - 1), 0);
            m_host.post_to_self(WM_VSCROLL, static_cast<WPARAM>(make_long64(SB_THUMBPOSITION, pos)), 0);
        }
        return 0;
    case VK_HOME:
        if (!ctrl) {
            if (!shift) {
                p.m_col = 0;
            } else if (line != nullptr) {
                // Shift+Home goes to the first character that isn't a blank, and from there to
                // column 0. In a line indented by 4, column 9 becomes 4, then 0, then 4 again. In
                // a line of blanks alone, find_first_not_of gives npos, and min turns it into the
                // line's length.
                const auto blanks =
                    static_cast<std::int32_t>(std::min(line->text().find_first_not_of(' '), line->text().size()));
                p.m_col = p.m_col == blanks ? 0 : blanks;
            }
            apply();
            return 0;
        }
        p.m_line = 0;
        if (!shift) {
            p.m_col = 0;
        }
        apply();
        if (!shift) {
            return CTextView::on_key_down(wparam, lparam);
        }
        if (p.m_line <= t - 1) {
            m_host.post_to_self(WM_VSCROLL, SB_TOP, 0);
        }
        return 0;
    case VK_LEFT:
        if (p.m_col != 0) {
            --p.m_col;
        }
        apply();
        return 0;
    case VK_UP:
        if (p.m_line != 0) {
            --p.m_line;
        }
        apply();
        // Scrolls only when the caret has just stepped onto the line above the view. A caret that
        // is further away, after scrolling with the bar, doesn't pull the view back.
        if (p.m_line == t - 1) {
            m_host.post_to_self(WM_VSCROLL, SB_LINEUP, 0);
        }
        return 0;
    case VK_RIGHT:
        if (shift) {
            if (p.m_col < std::max(kMaxColumn, line != nullptr ? line->length() : 0)) {
                ++p.m_col;
            }
        } else if (p.m_col < (line != nullptr ? line->length() : 0) ||
                   static_cast<std::int64_t>(p.m_col - m_left_column) * m_char_width <
                       m_host.client_rect().right - m_char_width) {
            // Along the line the view follows the caret; past its end the
            // caret stops at the view's right edge.
            ++p.m_col;
        }
        apply();
        return 0;
    case VK_DOWN:
        if (p.m_line < n - 1) {
            ++p.m_line;
        }
        apply();
        if (p.m_line >= t + v) {
            m_host.post_to_self(WM_VSCROLL, SB_LINEDOWN, 0);
        }
        return 0;
    default: return CTextView::on_key_down(wparam, lparam);
    }
}

// Fetches the text through EM_GETTEXTRANGE, so line breaks are put in at one place only. The
// clipboard is opened after the text has arrived; a failed fetch leaves its contents alone.
LRESULT CReadOnlyView::on_copy(WPARAM, LPARAM) {
    const CTextPos start = sel_start();
    CTextPos end = sel_end();
    const std::int32_t n = line_count();
    if (start == end || n == 0) {
        return 0;
    }
    end.m_line = clamp_to(end.m_line, 0, n - 1);
    const CColorLine* first = m_lines.node_at(start.m_line);
    if (first == nullptr) {
        return 0;
    }
    // Columns may lie past the line's end, so they are cut to its length. For a line of 10
    // characters at offset 100, columns 4 to 30 give 104 to 110. A selection wholly past the end
    // gives a equal to b, and nothing is copied.
    const std::int64_t a = m_lines.line_start(start.m_line) + std::min(start.m_col, first->length());
    const std::int64_t b = m_lines.line_start(end.m_line) + std::min(end.m_col, m_lines.node_at(end.m_line)->length());
    if (a >= b) {
        return 0;
    }
    // EM_GETTEXTRANGE may end the text with a NUL, hence the extra byte, which the resize below
    // removes.
    std::string text(static_cast<std::size_t>(b - a) + 1, '\0');
    TEXTRANGEA range{{static_cast<std::int32_t>(a), static_cast<std::int32_t>(b)}, text.data()};
    if (m_host.send_to_self(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range)) != b - a) {
        return 0;
    }
    text.resize(static_cast<std::size_t>(b - a));
    CClipboard& clipboard = m_host.clipboard();
    if (!clipboard.open()) {
        return 0;
    }
    clipboard.set_text(text);
    clipboard.close();
    return 0;
}

// Turns the selection into offsets, with columns past a line's end cut to its length.
LRESULT CReadOnlyView::on_ex_get_sel(WPARAM, LPARAM lparam) {
    auto* range = reinterpret_cast<CHARRANGE*>(lparam);
    if (range == nullptr) {
        return 0;
    }
    const CTextPos start = sel_start();
    const CTextPos end = sel_end();
    std::int64_t cp_min = 0;
    std::int64_t cp_max = 0;
    if (const CColorLine* line = m_lines.node_at(start.m_line)) {
        cp_min = m_lines.line_start(start.m_line) + std::min(start.m_col, line->length());
    }
    if (const CColorLine* line = m_lines.node_at(end.m_line)) {
        cp_max = m_lines.line_start(end.m_line) + std::min(end.m_col, line->length());
    }
    // An end below the last line has left cp_max at 0. When that falls short of cp_min, the end of
    // the text stands for it.
    if (cp_max < cp_min) {
        cp_max = text_length();
    }
    range->cpMin = static_cast<std::int32_t>(cp_min);
    range->cpMax = static_cast<std::int32_t>(cp_max);
    return 0;
}

// Either pointer may be null, as EM_GETSEL allows; the return value carries both offsets as well.
LRESULT CReadOnlyView::on_get_sel(WPARAM wparam, LPARAM lparam) {
    CHARRANGE range{0, 0};
    on_ex_get_sel(0, reinterpret_cast<LPARAM>(&range));
    if (auto* first = reinterpret_cast<std::int32_t*>(wparam)) {
        *first = range.cpMin;
    }
    if (auto* second = reinterpret_cast<std::int32_t*>(lparam)) {
        *second = range.cpMax;
    }
    return make_long64(range.cpMin, range.cpMax);
}

// Both offsets are resolved before the selection is touched, so a refused range changes nothing. A
// negative cpMax is refused too, since it is below cpMin. The view scrolls sideways only; bringing
// the line into view is up to on_scroll_caret.
LRESULT CReadOnlyView::on_ex_set_sel(WPARAM, LPARAM lparam) {
    const auto* range = reinterpret_cast<const CHARRANGE*>(lparam);
    if (range == nullptr || range->cpMin < 0 || range->cpMin > range->cpMax) {
        return -1;
    }
    CTextPos first;
    CTextPos second;
    if (!offset_to_position(range->cpMin, first) || !offset_to_position(range->cpMax, second)) {
        return -1;
    }
    m_sel_first = first;
    m_sel_second = second;
    update_selection();
    return m_sel_first.m_line;
}

LRESULT CReadOnlyView::on_scroll_caret(WPARAM, LPARAM) {
    const std::int32_t line = m_sel_first.m_line;
    if (line >= m_top_line && line < m_top_line + visible_line_count()) {
        return 0;
    }
    center_line();
    return 0;
}

// Finds the first match going down, or the last one going up, and returns its offset or -1. The
// comparison is by bytes, so case counts, and it is made line by line, so a text with a line break
// in it is never found.
LRESULT CReadOnlyView::on_find_text(WPARAM wparam, LPARAM lparam) {
    const auto* find = reinterpret_cast<const FINDTEXTA*>(lparam);
    if (find == nullptr || find->lpstrText == nullptr) {
        return -1;
    }
    const std::string_view what(find->lpstrText);
    if (what.empty()) {
        return -1;
    }
    const bool down = wparam != 0;
    const std::int64_t cp_min = find->chrg.cpMin;
    const std::int64_t cp_max = find->chrg.cpMax;
    const auto n = static_cast<std::int64_t>(what.size());
    std::int64_t found = -1;
    const std::int32_t first_line = std::max(m_lines.line_of_offset(std::max<std::int64_t>(cp_min, 0)), 0);
    for (std::int32_t i = first_line; i < m_lines.count(); ++i) {
        const std::int64_t start = m_lines.line_start(i);
        const std::string& text = m_lines.node_at(i)->text();
        const auto len = static_cast<std::int64_t>(text.size());
        if (start >= cp_max) {
            break;
        }
        if (cp_min >= start + len) {
            continue;
        }
        // A match must lie wholly within the range. For "abc" in "abcabc", the range 0 to 6 gives
        // 0 going down and 3 going up, while 0 to 5 gives 0 both ways.
        for (std::int64_t k = std::max<std::int64_t>(cp_min - start, 0); k + n <= len && start + k + n <= cp_max; ++k) {
            if (text.compare(static_cast<std::size_t>(k), what.size(), what) == 0) {
                found = start + k;
                if (down) {
                    return found;
                }
            }
        }
    }
    return found;
}

LRESULT CReadOnlyView::on_ex_line_from_char(WPARAM, LPARAM lparam) {
    if (m_lines.count() == 0) {
        return -1;
    }
    return lparam < 0 ? 0 : m_lines.line_of_offset(lparam);
}

// Only sets the flag; lines already drawn stay as they are. Marks are still kept up to date while
// the selection is hidden.
LRESULT CReadOnlyView::on_hide_selection(WPARAM wparam, LPARAM) {
    m_hide_selection = wparam != 0;
    return 0;
}

// Copies the range with CR LF between lines and returns the number of bytes written. The closing
// NUL is counted, but written only when there is room: for the lines "ab" and "cd", the range 1 to
// 5 gives "b", CR, LF, "c" and the result 4, while 1 to 20 gives "b", CR, LF, "cd", NUL and the
// result 6.
LRESULT CReadOnlyView::on_get_text_range(WPARAM, LPARAM lparam) {
    auto* request = reinterpret_cast<TEXTRANGEA*>(lparam);
    if (request == nullptr || request->lpstrText == nullptr) {
        return 0;
    }
    const std::int64_t cp_min = request->chrg.cpMin;
    const std::int64_t cp_max = request->chrg.cpMax;
    const std::int64_t capacity = cp_max - cp_min;
    if (capacity < 1) {
        return 0;
    }
    // Writes while there is room; what does not fit is dropped.
    std::int64_t count = 0;
    char* out = request->lpstrText;
    auto put = [&](std::string_view bytes) {
        const auto room =
            static_cast<std::size_t>(std::min<std::int64_t>(capacity - count, static_cast<std::int64_t>(bytes.size())));
        std::memcpy(out + count, bytes.data(), room);
        count += static_cast<std::int64_t>(room);
    };
    const std::int32_t first = cp_min < 0 ? -1 : m_lines.line_of_offset(cp_min);
    if (first < 0) {
        put(std::string_view("\0", 1));
        return count;
    }
    for (std::int32_t i = first; i < m_lines.count(); ++i) {
        const std::int64_t start = m_lines.line_start(i);
        const std::string_view text = m_lines.node_at(i)->text();
        const auto len = static_cast<std::int64_t>(text.size());
        const std::int64_t from = i == first ? cp_min - start : 0;
        if (cp_max <= start + len) {
            std::string_view last = text;
            // An end between CR and LF makes this difference negative. The buffer was then filled
            // by the line before, and put drops whatever follows.
            if (cp_max - start >= 0 && cp_max - start <= len) {
                last = last.substr(0, static_cast<std::size_t>(cp_max - start));
            }
            if (i == first) {
                last = from >= 0 && from < len
                           ? last.substr(std::min<std::size_t>(static_cast<std::size_t>(from), last.size()))
                           : std::string_view();
            }
            put(last);
            put(std::string_view("\0", 1));
            return count;
        }
        if (from < len) {
            put(text.substr(static_cast<std::size_t>(from)));
        }
        if (i + 1 < m_lines.count()) {
            put("\r\n");
        }
    }
    put(std::string_view("\0", 1));
    return count;
}

// Of the format only the text colour is used. The range is asked for by message, so the selection
// reaches apply_color already clipped to the lines.
LRESULT CReadOnlyView::on_set_char_format(WPARAM, LPARAM lparam) {
    const auto* format = reinterpret_cast<const CHARFORMATA*>(lparam);
    if (format == nullptr) {
        return 0;
    }
    CHARRANGE range{0, 0};
    m_host.send_to_self(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return apply_color(format->crTextColor, range);
}

// Colours a range by changing the runs of the lines it touches, and returns 0 only when cpMin lies
// in no line. A line takes up its length plus 2 for the break, here and in the other offsets.
LRESULT CTextView::apply_color(COLORREF colour, CHARRANGE range) {
    const std::int64_t cp_min = range.cpMin;
    const std::int64_t cp_max = range.cpMax;
    // Requests in a row come in ascending order, each resuming where the
    // previous one ended; the line index finds the line directly, so the
    // resume point is only kept up to date.
    m_repeat_format = 0;
    std::int32_t index = cp_min < 0 ? -1 : m_lines.line_of_offset(cp_min);
    if (index < 0) {
        m_format_line = 0;
        m_format_offset = 0;
        return 0;
    }
    const auto remember = [&](std::int32_t i, std::int64_t start) {
        m_format_line = i;
        m_format_offset = start;
    };
    // Gives line i (its text starting at offset start) the colour from
    // column `from` on, up to the range's end when that lies in it; true
    // then. A row is drawn again only when its runs changed: the recolouring
    // after a key mostly gives the line the runs it had, and the key drew it.
    const auto colour_row = [&](std::int32_t i, CColorLine& row, std::int32_t from, std::int64_t start) {
        // For a line of 20 characters at offset 100, the range 105 to 110 ends in it: colour from
        // column 5, the text colour again from column 10. The range 105 to 130 doesn't, since 130
        // is not below 122, so all runs up to column 21 go and the next line carries on at 122.
        const bool last = cp_max < start + row.length() + 2;
        const std::int32_t to = last ? static_cast<std::int32_t>(cp_max - start) : row.length() + 1;
        bool changed = row.set_run({from, colour}, false);
        // The call stands before the ||, here and below; the other way round, an earlier change
        // would skip it.
        changed = row.remove_runs_between(from, to) || changed;
        if (last) {
            changed = row.set_run({to, m_text_color}, true) || changed;
            remember(i, start);
        }
        EditRect rect;
        if (changed && line_rect(i, rect)) {
            m_host.invalidate(&rect, false);
        }
        return last;
    };
    std::int64_t start = m_lines.line_start(index);
    CColorLine* line = m_lines.node_at(index);
    if (colour_row(index, *line, static_cast<std::int32_t>(cp_min - start), start)) {
        return 1;
    }
    for (++index; index < m_lines.count(); ++index) {
        // Must come before line moves on, since it adds the length of the line just coloured.
        start += line->length() + 2;
        line = m_lines.node_at(index);
        if (colour_row(index, *line, 0, start)) {
            return 1;
        }
    }
    // The range reaches past the last line, so the resume point is the line after it.
    remember(index, start + line->length() + 2);
    return 1;
}
