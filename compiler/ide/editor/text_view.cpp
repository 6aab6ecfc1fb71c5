// The base view of the colour edit control: the text as lines, setting and
// reading it, the line queries, vertical scrolling and painting.
#include "compiler/ide/editor/colour_edit.h"

#include <algorithm>
#include <cstring>

namespace {

// The crlf case leaves the switch for the shared return, so a value outside the three named ones
// also yields "\r\n".
std::string_view break_of(CLineEnd end) {
    switch (end) {
    case CLineEnd::lf: return "\n";
    case CLineEnd::cr: return "\r";
    case CLineEnd::crlf: break;
    }
    return "\r\n";
}

}  // namespace

// Measuring here gives m_line_height and m_char_width values of at least 1 before any handler
// divides by them.
CTextView::CTextView(CEditHost& host, COLORREF background) : m_host(host), m_bk_color(background) { measure_font(); }

CTextView::~CTextView() = default;

// Must run again whenever m_font changes. Both sizes are raised to at least 1, because the visible
// line and column counts and on_char_from_pos divide by them.
void CTextView::measure_font() {
    std::int32_t height = 0;
    std::int32_t width = 0;
    m_host.font_metrics(m_font, height, width);
    m_line_height = std::max(height, 1);
    m_char_width = std::max(width, 1);
}

// To be called for each change of the lines: while m_loaded_text exists, file_text() returns that
// copy and would give back the text without the edit.
void CTextView::note_edit() {
    m_loaded_text.reset();
    ++m_edit_count;
}

void CTextView::invalidate_all(bool erase) { m_host.invalidate(nullptr, erase); }

void CTextView::invalidate_from(std::int32_t line) {
    EditRect rect = m_host.client_rect();
    const std::int64_t top = static_cast<std::int64_t>(line - m_top_line) * m_line_height;
    if (top >= rect.bottom) {
        return;
    }
    rect.top = static_cast<std::int32_t>(std::max<std::int64_t>(top, rect.top));
    m_host.invalidate(&rect, false);
}

// A partly visible column is not counted, but the result is at least 1, so a page step in
// on_hscroll moves even in a window of no width.
std::int32_t CTextView::visible_column_count() const {
    const EditRect client = m_host.client_rect();
    return std::max(std::max(client.right - client.left, 0) / m_char_width, 1);
}

// Counts whole lines only: 100 pixels at a height of 16 give 6, and the partly visible seventh is
// left out. Unlike the column count, this can be 0.
std::int32_t CTextView::visible_line_count() const {
    const EditRect client = m_host.client_rect();
    return std::max(client.bottom - client.top, 0) / m_line_height;
}

// Answers for a row of the view, not for a line of text: index may be the line count or more,
// which on_vscroll uses to blank the row after the last line. A row cut off by the bottom edge
// still counts as visible. On false, rect is left as it was.
bool CTextView::line_rect(std::int32_t index, EditRect& rect) const {
    if (index < m_top_line) {
        return false;
    }
    const EditRect client = m_host.client_rect();
    const std::int64_t top = static_cast<std::int64_t>(index - m_top_line) * m_line_height;
    if (top >= client.bottom) {
        return false;
    }
    rect = {0, static_cast<std::int32_t>(top), client.right, static_cast<std::int32_t>(top) + m_line_height};
    return true;
}

std::int64_t CTextView::text_length() {
    // The line index keeps the offsets up to date through every edit, so the
    // length is always current, also in the middle of an editing message.
    m_text_length = m_lines.text_length();
    return m_text_length;
}

void CTextView::grow_scroll_range(std::int32_t lines) {
    std::int32_t min = 0;
    std::int32_t max = 0;
    m_host.get_scroll_range(SB_VERT, min, max);
    m_host.set_scroll_range(SB_VERT, min, max + lines, true);
}

// The maximum never drops below the minimum, and a range that is already empty is left alone.
void CTextView::shrink_scroll_range(std::int32_t lines) {
    std::int32_t min = 0;
    std::int32_t max = 0;
    m_host.get_scroll_range(SB_VERT, min, max);
    if (max > min) {
        m_host.set_scroll_range(SB_VERT, min, std::max(max - lines, min), true);
    }
}

// A non-zero lparam is the message's request to redraw at once. The font is measured before that,
// so the repaint uses the new line height.
LRESULT CTextView::on_set_font(WPARAM wparam, LPARAM lparam) {
    m_font = static_cast<HFONT>(wparam);
    measure_font();
    if (lparam != 0) {
        invalidate_all();
    }
    return 0;
}

// Splits at "\r\n", "\r" or "\n" and returns how many lines were added. A break ends a line rather
// than starting one: "a\n" adds one line, "a\n\nb" adds three, the middle one empty. Pass
// grow_range as false when the caller sets the scroll range itself, as on_set_text does.
std::int32_t CTextView::append_text_lines(std::string_view text, bool grow_range) {
    std::int32_t added = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t brk = text.find_first_of("\r\n", pos);
        const std::string_view piece = text.substr(pos, brk == std::string_view::npos ? brk : brk - pos);
        if (brk == std::string_view::npos && piece.empty()) {
            break;  // an empty unfinished line is no line
        }
        std::string line;
        if (piece.find('\t') == std::string_view::npos) {
            line.assign(piece);
        } else {
            // Each tab becomes four spaces whatever its column, so the lines no longer tell where
            // tabs were; on_set_text keeps the loaded text for that reason.
            for (const char c : piece) {
                if (c == '\t') {
                    line.append(4, ' ');
                } else {
                    line.push_back(c);
                }
            }
        }
        m_lines.add_node(std::make_unique<CColorLine>(std::move(line), m_text_color));
        ++added;
        if (grow_range) {
            grow_scroll_range();
        }
        if (brk == std::string_view::npos) {
            break;
        }
        // Only '\r' followed by '\n' is skipped as a pair; "\n\r" counts as two breaks with an
        // empty line between them.
        pos = brk + (text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n' ? 2 : 1);
    }
    return added;
}

// Replaces the whole text and resets the view, the colouring position and the undo record with it.
// A null lparam is taken as an empty text. The scroll range is set once, after the lines are
// counted, instead of growing line by line.
LRESULT CTextView::on_set_text(WPARAM, LPARAM lparam) {
    m_lines.clear();
    m_host.set_scroll_range(SB_VERT, 0, 0, false);
    const char* raw = reinterpret_cast<const char*>(lparam);
    const std::string_view text = raw != nullptr ? std::string_view(raw) : std::string_view();
    const std::int32_t added = append_text_lines(text, false);
    m_host.set_scroll_range(SB_VERT, 0, added, true);
    m_top_line = 0;
    m_left_column = 0;
    m_host.set_scroll_pos(SB_VERT, 0, true);
    invalidate_all();

    // A new text: the colouring resumes nowhere, nothing can be undone.
    m_format_line = 0;
    m_format_offset = 0;
    m_undo = CUndoRecord{};
    m_text_length = -1;

    // Remember how the text ended its lines, and the text itself when
    // joining the lines would not give it back.
    const std::size_t first_break = text.find_first_of("\r\n");
    // The first break alone decides: "a\nb\r\n" is lf, and a '\r' that ends the text or stands
    // before anything but '\n' is cr. A text with no break gets crlf, which then serves for lines
    // added later.
    m_line_end = CLineEnd::crlf;
    if (first_break != std::string_view::npos && text[first_break] == '\n') {
        m_line_end = CLineEnd::lf;
    } else if (first_break != std::string_view::npos &&
               (first_break + 1 == text.size() || text[first_break + 1] != '\n')) {
        m_line_end = CLineEnd::cr;
    }
    m_final_line_end = !text.empty() && (text.back() == '\r' || text.back() == '\n');
    // The old copy has to go before file_text() is called below, or the comparison would be made
    // with the previous text instead of the joined new lines.
    m_loaded_text.reset();
    m_edit_count = 0;
    // "a\tb" is held as "a    b" and "a\r\nb\n" would be joined with "\r\n" throughout; both
    // differ from what was loaded, so the copy is kept until the first edit.
    if (file_text() != text) {
        m_loaded_text = std::make_unique<std::string>(text);
    }
    return 0;
}

// Returns the loaded text byte for byte while its copy is kept. After an edit the lines are joined
// with the one break in m_line_end, so mixed breaks become uniform and tabs stay expanded.
std::string CTextView::file_text() const {
    if (m_loaded_text) {
        return *m_loaded_text;
    }
    const std::string_view brk = break_of(m_line_end);
    std::string out;
    out.reserve(static_cast<std::size_t>(m_lines.text_length()) + 2);
    for (std::int32_t i = 0; i < m_lines.count(); ++i) {
        if (i > 0) {
            out += brk;
        }
        out += m_lines.node_at(i)->text();
    }
    if (m_final_line_end && m_lines.count() > 0) {
        out += brk;
    }
    return out;
}

// Copies as much as fits and always ends it with a zero when there is a buffer of at least one
// byte. Breaks are written as "\r\n" whatever m_line_end says, unlike in file_text().
LRESULT CTextView::on_get_text(WPARAM wparam, LPARAM lparam) {
    char* buffer = reinterpret_cast<char*>(lparam);
    const auto size = static_cast<std::int64_t>(std::min<WPARAM>(wparam, 0x7FFFFFFF));
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    // Starts at 1 to reserve the closing zero, which the returned count therefore includes. For
    // lines "ab" and "cd", a size of 4 gives "ab" and returns 3, since the break would need 5; a
    // size of 6 gives "ab\r\nc" and returns 6.
    std::int64_t counter = 1;
    char* out = buffer;
    const std::int32_t n = m_lines.count();
    for (std::int32_t i = 0; i < n; ++i) {
        const std::string& text = m_lines.node_at(i)->text();
        const auto len = static_cast<std::int64_t>(text.size());
        // The counter never exceeds size, so the part copied is zero or more bytes and the closing
        // zero still has its place.
        if (counter + len > size) {
            const std::int64_t part = size - counter;
            std::memcpy(out, text.data(), static_cast<std::size_t>(part));
            out += part;
            counter += part;
            break;
        }
        std::memcpy(out, text.data(), static_cast<std::size_t>(len));
        out += len;
        counter += len;
        if (i + 1 < n) {
            // A break that does not fit whole is left out.
            if (counter + 2 > size) {
                break;
            }
            *out++ = '\r';
            *out++ = '\n';
            counter += 2;
        }
    }
    *out = '\0';
    return counter;
}

LRESULT CTextView::on_get_text_length(WPARAM, LPARAM) { return text_length(); }

LRESULT CTextView::on_sys_color_change(WPARAM, LPARAM) { return 0; }

LRESULT CTextView::on_set_bk_color(WPARAM, LPARAM lparam) {
    m_bk_color = static_cast<COLORREF>(lparam);
    invalidate_all(true);
    return 0;
}

// The previous font is kept in a single member, so each call needs its restore_font before the
// next select_font; a nested pair would lose the first font.
void CTextView::select_font(CEditSurface& dc) { m_old_font = dc.select_font(m_font); }

void CTextView::restore_font(CEditSurface& dc) { dc.select_font(m_old_font); }

// Paints the lines from m_top_line down and fills what is left with the background. A null update
// paints everything; otherwise lines outside it are skipped. It selects and restores the font
// itself, so callers must not have done so.
void CTextView::paint_lines(CEditSurface& dc, const EditRect& client, const EditRect* update) {
    select_font(dc);
    const std::int32_t n = m_lines.count();
    std::int32_t below = client.top;
    if (n == 0) {
        dc.fill_rect(client, m_bk_color);
    } else {
        EditRect rect;
        std::int32_t i = m_top_line;
        for (; i < n && line_rect(i, rect); ++i) {
            // Set before the skip below, so the fill under the text starts after the last visible
            // line even when that line was not drawn.
            below = rect.bottom;
            if (update != nullptr && (update->top >= rect.bottom || update->bottom < rect.top)) {
                continue;
            }
            m_lines.node_at(i)->draw(dc, rect, m_char_width, m_bk_color, m_left_column);
        }
        if (below < client.bottom) {
            EditRect rest = client;
            rest.top = below;
            dc.fill_rect(rest, m_bk_color);
        }
    }
    restore_font(dc);
}

// Draws with whatever font the surface has, so the caller must bracket it with select_font and
// restore_font. An index without a line or outside the view is ignored, which lets on_vscroll ask
// for rows past the end.
void CTextView::paint_line(CEditSurface& dc, std::int32_t index) {
    EditRect rect;
    CColorLine* line = m_lines.node_at(index);
    if (index < m_top_line || line == nullptr || !line_rect(index, rect)) {
        return;
    }
    line->draw(dc, rect, m_char_width, m_bk_color, m_left_column);
}

LRESULT CTextView::on_paint(WPARAM, LPARAM) {
    const EditRect client = m_host.client_rect();
    EditRect update;
    CEditSurface& dc = m_host.begin_paint(update);
    // An update rectangle whose right or bottom is 0 is taken as none given, and the whole client
    // area is painted.
    paint_lines(dc, client, update.right != 0 && update.bottom != 0 ? &update : nullptr);
    m_host.end_paint(dc);
    return 0;
}

LRESULT CTextView::on_hscroll(WPARAM wparam, LPARAM) {
    // The scroll code is in the low 32 bits and the thumb position in the high 32, not in 16-bit
    // halves, so positions beyond 65535 survive.
    const auto code = static_cast<std::uint32_t>(wparam & 0xFFFFFFFF);
    const std::int32_t shown = visible_column_count();
    std::int32_t left = m_left_column;
    switch (code) {
    case SB_LINEUP: --left; break;
    case SB_LINEDOWN: ++left; break;
    case SB_PAGEUP: left -= shown; break;
    case SB_PAGEDOWN: left += shown; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: left = high32(static_cast<std::int64_t>(wparam)); break;
    case SB_TOP: left = 0; break;
    // Leaves one free column after the longest line: with 120 characters and 80 columns shown,
    // left becomes 41 and columns 41 to 120 are visible.
    case SB_BOTTOM: left = std::max(longest_line() - shown + 1, 0); break;
    default: break;
    }
    left = std::max(std::min(left, kMaxColumn), 0);
    if (left != m_left_column) {
        m_left_column = left;
        invalidate_all();
        m_host.set_scroll_pos(SB_HORZ, m_left_column, true);
    }
    return 0;
}

std::int32_t CTextView::longest_line() const { return m_lines.longest_length(); }

// Single line steps shift the pixels already on screen and paint only the uncovered rows; the
// other moves repaint the view. m_top_line has to change before any painting, because line_rect
// measures from it.
LRESULT CTextView::on_vscroll(WPARAM wparam, LPARAM) {
    const auto code = static_cast<std::uint32_t>(wparam & 0xFFFFFFFF);
    const std::int32_t v = visible_line_count();
    const std::int32_t n = m_lines.count();
    const EditRect client = m_host.client_rect();
    switch (code) {
    case SB_LINEUP:
        if (m_top_line > 0) {
            --m_top_line;
            CEditSurface& dc = m_host.get_dc();
            select_font(dc);
            dc.scroll(m_line_height, client);
            paint_line(dc, m_top_line);
            restore_font(dc);
            m_host.release_dc(dc);
        }
        break;
    case SB_LINEDOWN:
        if (m_top_line < n) {
            ++m_top_line;
            CEditSurface& dc = m_host.get_dc();
            select_font(dc);
            dc.scroll(-m_line_height, client);
            const std::int32_t last = m_top_line - 1 + v;
            if (last < n) {
                paint_line(dc, last);
                paint_line(dc, last + 1);
            }
            EditRect row;
            // When the text ends at one of these two rows, the row after the last line is blanked,
            // as no line would paint over it.
            if ((last == n || last + 1 == n) && line_rect(n, row)) {
                dc.fill_rect(row, m_bk_color);
            }
            restore_font(dc);
            m_host.release_dc(dc);
        }
        break;
    case SB_PAGEUP:
        m_top_line = m_top_line < v ? 0 : m_top_line - v;
        invalidate_all();
        break;
    case SB_PAGEDOWN:
        // With 20 lines and 6 visible, a top of 14 goes to 20 and is held at 19, the last line; a
        // top of 15 does not move.
        if (m_top_line - 1 + v < n) {
            m_top_line += v;
            if (m_top_line >= n && n != 0) {
                m_top_line = n - 1;
            }
            invalidate_all();
        }
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        const std::int32_t pos = high32(static_cast<std::int64_t>(wparam));
        if (pos != m_top_line) {
            // With no lines, n - 1 is -1 and the outer limit brings the top back to 0.
            m_top_line = std::max(std::min(pos, n - 1), 0);
            CEditSurface& dc = m_host.get_dc();
            paint_lines(dc, client, nullptr);
            m_host.release_dc(dc);
        }
        break;
    }
    case SB_TOP:
        if (m_top_line != 0) {
            m_top_line = 0;
            invalidate_all();
        }
        break;
    case SB_BOTTOM:
        // A text that fits in the view stays put. Otherwise the last lines fill it: 20 lines with
        // 6 visible put the top at 14.
        if (n > v) {
            m_top_line = n - v;
            invalidate_all();
        }
        break;
    default: break;
    }
    // Posted after every scroll request, including one that moved nothing or had an unknown code.
    m_host.post_to_parent(WM_USER, 0, 0);
    return 0;
}

// Turns keys into scroll codes and posts them as WM_VSCROLL, so on_vscroll does the moving later.
// 0xFFFFFFFF stands for no scrolling; Home and End scroll only with Ctrl held.
LRESULT CTextView::on_key_down(WPARAM wparam, LPARAM) {
    const bool ctrl = m_host.key_held(VK_CONTROL);
    std::uint32_t code = 0xFFFFFFFF;
    switch (static_cast<std::uint32_t>(wparam)) {
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_END: code = ctrl ? SB_BOTTOM : 0xFFFFFFFF; break;
    case VK_HOME: code = ctrl ? SB_TOP : 0xFFFFFFFF; break;
    case VK_UP: code = SB_LINEUP; break;
    case VK_DOWN: code = SB_LINEDOWN; break;
    default: break;
    }
    if (code != 0xFFFFFFFF) {
        m_host.post_to_self(WM_VSCROLL, code, 0);
    }
    return 0;
}

LRESULT CTextView::on_rbutton_down(WPARAM wparam, LPARAM lparam) {
    m_host.post_to_parent(WM_RBUTTONDOWN, wparam, lparam);
    return 0;
}

LRESULT CTextView::on_char_from_pos(WPARAM, LPARAM lparam) {
    const EditRect client = m_host.client_rect();
    const std::int32_t y = high32(lparam);
    if (y < client.top || y >= client.bottom) {
        return -1;
    }
    return make_long64(0, y / m_line_height + m_top_line);
}

LRESULT CTextView::on_line_index(WPARAM wparam, LPARAM) {
    const auto index = static_cast<std::int32_t>(wparam);
    if (index < 0 || index >= m_lines.count()) {
        return -1;
    }
    return m_lines.line_start(index);
}

LRESULT CTextView::on_line_from_char(WPARAM wparam, LPARAM) {
    return m_lines.line_of_offset(static_cast<std::int64_t>(wparam));
}

// wparam is a character offset, as in on_line_from_char, not a line index; the length is that of
// the line holding it.
LRESULT CTextView::on_line_length(WPARAM wparam, LPARAM) {
    const std::int32_t index = m_lines.line_of_offset(static_cast<std::int64_t>(wparam));
    return index < 0 ? -1 : m_lines.node_at(index)->length();
}

LRESULT CTextView::on_get_line(WPARAM wparam, LPARAM lparam) {
    char* buffer = reinterpret_cast<char*>(lparam);
    const CColorLine* line = m_lines.node_at(static_cast<std::int32_t>(wparam));
    if (line == nullptr || buffer == nullptr) {
        return 0;
    }
    // The caller puts the buffer's size in its first 16 bits, so it must be read before the text
    // overwrites it.
    std::uint16_t size = 0;
    std::memcpy(&size, buffer, sizeof size);
    const auto copied = std::min<std::size_t>(size, line->text().size());
    std::memcpy(buffer, line->text().data(), copied);
    // The zero is written only if there is room: "hello" into a size of 4 gives "hell" without
    // one, so callers must rely on the returned count.
    if (copied < size) {
        buffer[copied] = '\0';
    }
    return static_cast<LRESULT>(copied);
}

// What the base view leaves to its subclasses answers as an unhandled message.
LRESULT CTextView::on_set_focus(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_kill_focus(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_lbutton_down(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_lbutton_up(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_mouse_move(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_char(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_timer(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_cut(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_copy(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_paste(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_undo(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_replace_sel(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_ex_get_sel(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_get_text_range(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_ex_set_sel(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_scroll_caret(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_find_text(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_set_char_format(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_ex_line_from_char(WPARAM, LPARAM) { return 0; }
LRESULT CTextView::on_hide_selection(WPARAM, LPARAM) { return 0; }

// Reports an empty selection at offset 0; either pointer may be null and is then skipped.
LRESULT CTextView::on_get_sel(WPARAM wparam, LPARAM lparam) {
    if (auto* first = reinterpret_cast<std::int32_t*>(wparam)) {
        *first = 0;
    }
    if (auto* second = reinterpret_cast<std::int32_t*>(lparam)) {
        *second = 0;
    }
    return 0;
}
