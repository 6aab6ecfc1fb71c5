// The colour edit control's window procedure: which view a window gets, and
// which handler answers each message.
#include "compiler/ide/editor/colour_edit.h"

#include <cstring>

// The style fixes the kind of view for the control's whole life. Both classes derive from
// CReadOnlyView, which the static_cast in selection_view() relies on, so another view class chosen
// here must derive from it too.
CColorEdit::CColorEdit(CEditHost& host, std::uint32_t style) : m_host(host), m_style(style) {
    constexpr COLORREF kWhite = 0xFFFFFF;
    if (read_only()) {
        m_view = std::make_unique<CReadOnlyView>(host, kWhite);
    } else {
        m_view = std::make_unique<CSourceView>(host, kWhite);
    }
    // 1 asks for the bar to be shown and 0 for it to be hidden. The request waits here until the
    // first WM_PAINT passes it to the host.
    m_view->m_vscroll_state = (style & WS_VSCROLL) != 0 ? 1 : 0;
    m_view->m_hscroll_state = (style & WS_HSCROLL) != 0 ? 1 : 0;
}

CColorEdit::~CColorEdit() = default;

void CColorEdit::destroy() { m_view.reset(); }

LRESULT CColorEdit::send_message(std::uint32_t message, WPARAM wparam, LPARAM lparam) {
    return m_host.send_to_self(message, wparam, lparam);
}

// Once destroy() has dropped the view, each message ends at the null check. Before dispatch, the
// bookkeeping that handlers may read is brought up to date.
LRESULT CColorEdit::window_proc(std::uint32_t message, WPARAM wparam, LPARAM lparam) {
    CTextView* view = m_view.get();
    if (view == nullptr) {
        return 0;
    }
    // Must run before m_last_message is overwritten. Of two EM_SETCHARFORMAT messages in a row the
    // second gets 1; with another message between them it gets 0.
    view->m_repeat_format = view->m_last_message == EM_SETCHARFORMAT && message == EM_SETCHARFORMAT ? 1 : 0;
    view->m_last_message = message;
    switch (message) {
    // These messages can change the text, so the stored length goes back to its initial -1 before
    // the handler runs. WM_KEYDOWN resets it for every key, even one that only moves the caret. A
    // new message that edits text belongs in this list.
    case WM_SETTEXT:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_CUT:
    case WM_PASTE:
    case WM_UNDO:
    case EM_REPLACESEL: view->m_text_length = -1; break;
    default: break;
    }

    switch (message) {
    case WM_CREATE: return 0;
    // The local view pointer dangles after destroy(), so nothing may use it before the return.
    case WM_DESTROY: destroy(); return 0;
    case WM_SETFOCUS: return view->on_set_focus(wparam, lparam);
    case WM_KILLFOCUS: return view->on_kill_focus(wparam, lparam);
    case WM_SETTEXT: return view->on_set_text(wparam, lparam);
    case WM_GETTEXT: return view->on_get_text(wparam, lparam);
    case WM_GETTEXTLENGTH: return view->on_get_text_length(wparam, lparam);
    case WM_PAINT: {
        const std::pair<std::uint32_t*, int> bars[] = {{&view->m_vscroll_state, SB_VERT},
                                                       {&view->m_hscroll_state, SB_HORZ}};
        for (const auto& [state, bar] : bars) {
            // 0xFFFF marks the request as done, so later paints leave the bar alone until a state
            // is set to 0 or 1 again.
            if (*state == 1 || *state == 0) {
                m_host.show_scroll_bar(bar, *state == 1);
                *state = 0xFFFF;
            }
        }
        return view->on_paint(wparam, lparam);
    }
    case WM_SYSCOLORCHANGE: return view->on_sys_color_change(wparam, lparam);
    case WM_SETFONT: return view->on_set_font(wparam, lparam);
    case WM_KEYDOWN: return view->on_key_down(wparam, lparam);
    case WM_CHAR: return view->on_char(wparam, lparam);
    case WM_TIMER: return view->on_timer(wparam, lparam);
    case WM_VSCROLL: return view->on_vscroll(wparam, lparam);
    case WM_HSCROLL: return view->on_hscroll(wparam, lparam);
    case WM_MOUSEMOVE: return view->on_mouse_move(wparam, lparam);
    case WM_LBUTTONDOWN: return view->on_lbutton_down(wparam, lparam);
    case WM_LBUTTONUP: return view->on_lbutton_up(wparam, lparam);
    case WM_RBUTTONDOWN: return view->on_rbutton_down(wparam, lparam);
    case WM_CUT: return view->on_cut(wparam, lparam);
    case WM_COPY: return view->on_copy(wparam, lparam);
    case WM_PASTE: return view->on_paste(wparam, lparam);
    case WM_UNDO: return view->on_undo(wparam, lparam);
    case EM_GETSEL: return view->on_get_sel(wparam, lparam);
    // The two offsets arrive in the parameters themselves and are packed into a CHARRANGE, so that
    // EM_SETSEL and EM_EXSETSEL share one handler. The narrowing keeps -1 as -1: wparam 0 with
    // lparam -1 becomes {0, -1}.
    case EM_SETSEL: {
        CHARRANGE range{static_cast<std::int32_t>(wparam), static_cast<std::int32_t>(lparam)};
        return view->on_ex_set_sel(0, reinterpret_cast<LPARAM>(&range));
    }
    case EM_SCROLLCARET: return view->on_scroll_caret(wparam, lparam);
    case EM_GETLINECOUNT: return view->line_count();
    case EM_LINEINDEX: return view->on_line_index(wparam, lparam);
    case EM_LINELENGTH: return view->on_line_length(wparam, lparam);
    case EM_REPLACESEL: return view->on_replace_sel(wparam, lparam);
    case EM_GETLINE: return view->on_get_line(wparam, lparam);
    case EM_LINEFROMCHAR: return view->on_line_from_char(wparam, lparam);
    case EM_CHARFROMPOS: return view->on_char_from_pos(wparam, lparam);
    case EM_EXGETSEL: return view->on_ex_get_sel(wparam, lparam);
    case EM_EXLINEFROMCHAR: return view->on_ex_line_from_char(wparam, lparam);
    case EM_EXSETSEL: return view->on_ex_set_sel(wparam, lparam);
    case EM_FINDTEXT: return view->on_find_text(wparam, lparam);
    case EM_HIDESELECTION: return view->on_hide_selection(wparam, lparam);
    case EM_GETTEXTRANGE: return view->on_get_text_range(wparam, lparam);
    case EM_SETBKGNDCOLOR: return view->on_set_bk_color(wparam, lparam);
    case EM_SETCHARFORMAT: {
        if (lparam == 0) {
            return 0;
        }
        std::uint32_t size = 0;
        // lparam may point to either of two structures, so only the leading size is read before a
        // type is chosen. SCF_ALL is tested first and takes a CHARFORMATA whatever the size says.
        std::memcpy(&size, reinterpret_cast<const void*>(lparam), sizeof size);
        if (wparam == SCF_ALL) {
            const auto* format = reinterpret_cast<const CHARFORMATA*>(lparam);
            view->set_text_color(format->crTextColor);
            for (std::int32_t i = 0; i < view->line_count(); ++i) {
                view->line_at(i)->set_color(format->crTextColor);
            }
            // The whole text is formatted by way of the selection: save it, hide it, select
            // everything, apply, put it back. With 5 to 9 selected in a text of 200, the selection
            // goes to {0, 200} and returns to {5, 9}.
            CHARRANGE saved{0, 0};
            view->on_ex_get_sel(0, reinterpret_cast<LPARAM>(&saved));
            view->on_hide_selection(1, 0);
            CHARRANGE all{0, static_cast<std::int32_t>(view->text_length())};
            view->on_ex_set_sel(0, reinterpret_cast<LPARAM>(&all));
            const LRESULT applied = view->on_set_char_format(SCF_SELECTION, lparam);
            view->on_ex_set_sel(0, reinterpret_cast<LPARAM>(&saved));
            view->on_hide_selection(0, 0);
            return applied;
        }
        if (size == sizeof(CHARFORMATA)) {
            return view->on_set_char_format(wparam, lparam);
        }
        // Any other size is taken as a colour request carrying its own range, so the selection is
        // not touched and wparam is ignored.
        const auto* request = reinterpret_cast<const CColorRangeRequest*>(lparam);
        return view->apply_color(request->format.crTextColor, request->range);
    }
    case EM_VISIBLELINECOUNT: return view->visible_line_count();
    // The result is a pointer to the view's own line index, not a copy. It dangles after
    // WM_DESTROY, and changes made through it do not reset m_text_length.
    case EM_GETLINES: return reinterpret_cast<LRESULT>(&view->lines());
    default: return 0;
    }
}

LRESULT set_text(CMessageTarget& edit, std::string_view text) {
    // The message carries a pointer without a length, and a string_view need not end in a null, so
    // a terminated copy is made. It lives until the send returns.
    const std::string copy(text);
    return edit.send_message(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
}

std::string get_text(CMessageTarget& edit) {
    const LRESULT length = edit.send_message(WM_GETTEXTLENGTH, 0, 0);
    // One byte more than the length leaves room for the terminator, which the WM_GETTEXT result
    // counts. For five characters the buffer is 6, the result 6 and the string is cut to 5. A
    // result of 0, as from a destroyed control, gives an empty string.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const LRESULT copied = edit.send_message(WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied > 0 ? static_cast<std::size_t>(copied - 1) : 0);
    return text;
}

CHARRANGE get_selection(CMessageTarget& edit) {
    // Stays {0, 0} when the control is destroyed and leaves the message unanswered.
    CHARRANGE range{0, 0};
    edit.send_message(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return range;
}

// Equal offsets collapse the selection to a caret. The order of from and to is passed on
// unchecked.
LRESULT set_selection(CMessageTarget& edit, std::int32_t from, std::int32_t to) {
    CHARRANGE range{from, to};
    return edit.send_message(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}
