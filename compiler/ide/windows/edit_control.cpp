/*
 * Wraps a colour edit view and puts its own window procedure in front of it, so that typing,
 * pasting and caret moves can be noticed and, for C sources, handled differently. A message runs
 * through window_proc, which compares the text's edit count and the caret before and after, and
 * through handle, which picks the C editing keys and hands the rest to the replaced procedure. The
 * public calls mostly send messages along the same path; append_lines instead adds to the line
 * list directly and leaves the drawing to the next paint.
 */
#include "compiler/ide/windows/edit_control.h"

#include <QGuiApplication>
#include <algorithm>
#include <climits>
#include <optional>

#include "compiler/ide/editor/colour_edit.h"
#include "compiler/ide/editor/syntax_colouring.h"
#include "compiler/ide/windows/colour_edit_view.h"

namespace {

// The mask of a character format record that carries a colour.
constexpr std::uint32_t CFM_COLOR = 0x40000000;

CHARFORMATA colour_format(COLORREF colour) {
    // The mask marks the colour as the one attribute being set; the other fields stay zero.
    CHARFORMATA format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR;
    format.crTextColor = colour;
    return format;
}

bool has_selection(const CHARRANGE& range) { return range.cpMin != range.cpMax; }

// Where the control draws the caret: the selection's start, whose column may
// stand past the end of its line (a click or a key put it there).
CTextPos caret_position(ColourEditView& edit) {
    const CReadOnlyView* view = edit.control().selection_view();
    if (!view) return {};
    // The two ends stand in the order they were selected, so a selection dragged backwards has its
    // start in the second one.
    return std::min(view->sel_first(), view->sel_second());
}


}  // namespace

// What the window procedure works with. It is held by pointer, so its address stays the same for
// the procedure that captured it.
struct CEditControl::CImpl {
    ColourEditView* view = nullptr;
    // The procedure that was in place before window_proc. Going through it hands a message on;
    // going through send would enter window_proc again.
    ColourEditView::WindowProc pass_on;
    CColourFormats formats;
    bool c_editing = false;
    std::function<void()> edited;
    std::function<void()> caret_moved;
    std::function<void(int)> double_clicked;
    int depth = 0;  // messages being handled, one inside another

    LRESULT send(std::uint32_t message, WPARAM wparam = 0, LPARAM lparam = 0) {
        return view->send_message(message, wparam, lparam);
    }
    CHARRANGE selection() { return get_selection(*view); }
    // The character at an offset, or NUL outside the text.
    char char_at(std::int64_t offset) {
        if (offset < 0) return '\0';
        // One character and its terminator; the zeros also serve as the answer when nothing is
        // copied.
        char text[2] = {0, 0};
        TEXTRANGEA range{{static_cast<std::int32_t>(offset), static_cast<std::int32_t>(offset + 1)}, text};
        send(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
        return text[0];
    }
    // Called once the edit is done, because it starts from the selection as the edit left it. c is
    // the character put in or taken out, from which recolour_range decides whether colouring is
    // needed.
    void recolour_after(CEditOperation operation, char c) {
        if (!formats.enabled) return;  // switched off: nothing to recolour
        CHARRANGE range = selection();
        if (recolour_range(*view, range, operation, c)) colorize_range(*view, formats, range.cpMin, range.cpMax);
    }

    // Every message to the control passes here first (the control's subclass).
    LRESULT window_proc(std::uint32_t message, WPARAM wparam, LPARAM lparam) {
        // The view can be null, so it is asked for again after the message and not kept. Only a
        // change made while a message is handled counts as an edit here.
        const std::uint64_t edits_before = view->view() ? view->view()->edit_count() : 0;
        // The caret is compared once the outermost message is handled: the
        // messages it sends on the way (recolouring selects and restores)
        // leave it where the user sees it.
        const bool outermost = depth++ == 0;
        const CTextPos caret_before = outermost ? caret_position(*view) : CTextPos{};
        const LRESULT result = handle(message, wparam, lparam);
        // Lowered before the callbacks run, so that a message sent by a callback counts as an
        // outermost one and its caret move is reported too.
        --depth;
        // Unlike the caret, the edit count is compared at every depth, so one key that sends
        // further messages can call edited more than once.
        if (edited && view->view() && view->view()->edit_count() != edits_before) edited();
        if (outermost && caret_moved && caret_position(*view) != caret_before) caret_moved();
        return result;
    }

    LRESULT handle(std::uint32_t message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_LBUTTONDBLCLK && double_clicked) {
            // The answer carries the line in its upper 32 bits, and -1 means no hit. The double
            // click still goes on to the control afterwards.
            const LRESULT hit = send(EM_CHARFROMPOS, 0, lparam);
            if (hit != -1) double_clicked(high32(hit));
        }
        // Until enable_c_editing is called, keys and pastes take the control's own way.
        if (!c_editing) return pass_on(message, wparam, lparam);
        CClipboard& clipboard = view->current_clipboard();
        const bool ctrl = held(Qt::ControlModifier);
        switch (message) {
        case WM_PASTE: return paste_recolour(*view, formats, clipboard, pass_on, message, wparam, lparam);
        case WM_KEYDOWN: return key_down(static_cast<std::uint32_t>(wparam), lparam, ctrl, clipboard);
        case WM_CHAR: return typed(static_cast<unsigned char>(wparam), lparam, ctrl);
        default: return pass_on(message, wparam, lparam);
        }
    }

    static bool held(Qt::KeyboardModifier key) { return (QGuiApplication::keyboardModifiers() & key) != 0; }

    // Answering 0 without pass_on swallows the key; break leaves it to the control's own handling
    // at the end.
    LRESULT key_down(std::uint32_t key, LPARAM lparam, bool ctrl, CClipboard& clipboard) {
        const CHARRANGE sel = selection();
        switch (key) {
        case VK_HOME: {
            // Home with Ctrl or Shift keeps its ordinary meaning in the control.
            if (ctrl || held(Qt::ShiftModifier)) break;
            if (has_selection(sel)) return 0;
            const LRESULT line = send(EM_EXLINEFROMCHAR, 0, sel.cpMin);
            const LRESULT start = send(EM_LINEINDEX, static_cast<WPARAM>(line), 0);
            const LRESULT length = send(EM_LINELENGTH, static_cast<WPARAM>(sel.cpMin), 0);
            if (length == -1 || start < 0) return 0;
            std::int64_t indent = 0;
            while (indent < length && (char_at(start + indent) == ' ' || char_at(start + indent) == '\t')) ++indent;
            // Home switches between two places. In a line that starts at offset 100 with four
            // blanks, a caret at 107 goes to 104, from 104 to 100, and from 100 back to 104.
            const std::int64_t target = sel.cpMin == start + indent ? start : start + indent;
            set_selection(*view, static_cast<std::int32_t>(target), static_cast<std::int32_t>(target));
            return 0;
        }
        case VK_DELETE: {
            if (has_selection(sel)) {
                delete_selection_recolour(*view, formats, sel);
                return 0;
            }
            // Read before the key is passed on, since afterwards the character is gone and
            // recolour_after still needs it.
            const char deleted = char_at(sel.cpMin);
            const LRESULT result = pass_on(WM_KEYDOWN, key, lparam);
            recolour_after(CEditOperation::deletion, deleted);
            return result;
        }
        default: break;
        }
        if (ctrl) {
            // The colour editor keeps no undo the user could ask for here.
            if (key == 'Z') return 0;
            // The key takes the same route as a WM_PASTE message, so both ways of pasting recolour
            // alike.
            if (key == 'V') return paste_recolour(*view, formats, clipboard, pass_on, WM_PASTE, 0, 0);
        }
        return pass_on(WM_KEYDOWN, key, lparam);
    }

    LRESULT typed(unsigned char c, LPARAM lparam, bool ctrl) {
        const CHARRANGE sel = selection();
        if (c == '\b') {
            if (has_selection(sel)) {
                delete_selection_recolour(*view, formats, sel);
                return 0;
            }
            // At the start of the text this asks for offset -1, for which char_at answers NUL.
            const char deleted = char_at(static_cast<std::int64_t>(sel.cpMin) - 1);
            const LRESULT result = pass_on(WM_CHAR, c, lparam);
            recolour_after(CEditOperation::deletion, deleted);
            return result;
        }
        // Control characters typed with Ctrl are no text.
        if (ctrl && !held(Qt::AltModifier)) return 0;
        const bool replaced = has_selection(sel);
        if (replaced) delete_selection_recolour(*view, formats, sel);
        if (c == '\t') {
            // Asked again because deleting a selection has moved the caret since sel was read.
            const CHARRANGE at = selection();
            const LRESULT line = send(EM_EXLINEFROMCHAR, 0, at.cpMin);
            const LRESULT column = at.cpMin - send(EM_LINEINDEX, static_cast<WPARAM>(line), 0);
            // Column 5 gets 4 - 1 = 3 blanks and ends at 8; column 8 gets four and ends at 12. The
            // blanks are posted, so each comes back later as a typed character of its own and is
            // inserted and recoloured by the code below.
            for (LRESULT n = 4 - column % 4; n > 0; --n) view->post_message(WM_CHAR, ' ', 0);
            return 0;
        }
        const LRESULT result = pass_on(WM_CHAR, c, lparam);
        // After a replaced selection one character says too little about what changed, so the
        // whole text is coloured; an end of -1 stands for the end of the text.
        if (replaced)
            colorize_range(*view, formats, 0, -1);
        else
            recolour_after(CEditOperation::insertion, static_cast<char>(c));
        return result;
    }
};

// The view is a child of parent, which deletes it. The procedure keeps the bare address of the
// CImpl, so this object has to last as long as the view handles messages.
CEditControl::CEditControl(QWidget* parent, CEditParent& notices, bool read_only) : m(std::make_unique<CImpl>()) {
    std::uint32_t style = WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL | ES_WANTRETURN;
    if (read_only) style |= ES_READONLY;
    m->view = new ColourEditView(style, notices, parent);
    // set_window_proc answers the procedure it replaces, and pass_on must hold that one before the
    // first message arrives.
    m->pass_on = m->view->set_window_proc([impl = m.get()](std::uint32_t message, WPARAM wparam, LPARAM lparam) {
        return impl->window_proc(message, wparam, lparam);
    });
}

CEditControl::~CEditControl() = default;

QWidget* CEditControl::widget() const { return m->view; }

void CEditControl::set_text(const std::string& text) { ::set_text(*m->view, text); }

void CEditControl::clear() {
    // An empty text has no offset to select: the caret goes to the start first.
    set_selection(*m->view, 0, 0);
    ::set_text(*m->view, std::string());
}

std::string CEditControl::text() const { return m->view->view() ? m->view->view()->file_text() : std::string(); }

void CEditControl::append_line(const std::string& line) { append_lines({line}); }

// Adds nodes to the line list without sending a message for the text, so the edit callback is not
// called for them.
void CEditControl::append_lines(const std::vector<std::string>& lines) {
    CTextView* view = m->view->view();
    if (!view || lines.empty()) return;
    // The text grows by these lines; nothing before them is read or set again.
    std::int64_t length = view->lines().text_length();
    std::int32_t added = 0;
    for (const std::string& line : lines) {
        // Each line counts two more characters for its line break. The total has to stay below
        // INT_MAX, as offsets are 32 bits wide; the first line that would reach it ends the loop,
        // and the lines after it are left out too.
        if (length + 2 + static_cast<std::int64_t>(line.size()) >= INT_MAX) break;
        length += 2 + static_cast<std::int64_t>(line.size());
        view->lines().add_node(std::make_unique<CColorLine>(line, view->text_color()));
        ++added;
    }
    // The nodes went in past the view, so the length it had stored no longer fits; -1 cannot be a
    // length.
    view->m_text_length = -1;
    // The scroll range's maximum is the number of lines.
    view->grow_scroll_range(added);
    // The end is shown; the drawing waits for the next paint, so that lines
    // arriving in many small batches are drawn once per shown frame.
    m->view->draw_at_next_paint([this] {
        // With 100 lines and room for 30, the thumb is tracked to 70, which puts the last line at
        // the bottom. When all lines fit there is nothing to scroll, and setting the same
        // background again does the drawing.
        const LRESULT count = m->send(EM_GETLINECOUNT);
        const LRESULT shown = m->send(EM_VISIBLELINECOUNT);
        if (count > shown)
            m->send(WM_VSCROLL,
                    static_cast<WPARAM>(make_long64(SB_THUMBTRACK, static_cast<std::int32_t>(count - shown))), 0);
        else
            m->send(EM_SETBKGNDCOLOR, 0, m->view->view()->background());  // draws the new lines below the others
    });
}

int CEditControl::line_count() const { return m->view->view() ? m->view->view()->line_count() : 0; }

std::string CEditControl::line(int n) const {
    const CTextView* view = m->view->view();
    const CColorLine* l = view ? view->line_at(n) : nullptr;
    return l ? l->text() : std::string();
}

int CEditControl::line_at(QPoint point) const {
    const LRESULT hit = m->send(EM_CHARFROMPOS, 0, make_point(point.x(), point.y()));
    if (hit == -1) return -1;
    // A point below the text can give a line past the last one, which is answered as -1 like a
    // miss.
    const int line = high32(hit);
    return line < line_count() ? line : -1;
}

int CEditControl::caret_line() const { return caret_position(*m->view).m_line; }

int CEditControl::caret_column() const { return caret_position(*m->view).m_col; }

void CEditControl::select_line(int n) {
    const LRESULT start = m->send(EM_LINEINDEX, static_cast<WPARAM>(n));
    if (start < 0) return;
    // This message takes a character offset and not a line number, so the line's start has to be
    // found first. A line of 12 characters at offset 40 selects 40 to 52, without its line break.
    const LRESULT length = m->send(EM_LINELENGTH, static_cast<WPARAM>(start));
    set_selection(*m->view, static_cast<std::int32_t>(start),
                  static_cast<std::int32_t>(start + std::max<LRESULT>(length, 0)));
    m->send(EM_SCROLLCARET);
}

void CEditControl::set_font(const QFont& font) { m->view->set_edit_font(font, true); }

void CEditControl::set_background(const QColor& colour) { m->send(EM_SETBKGNDCOLOR, 0, from_qcolor(colour)); }

void CEditControl::set_text_colour(const QColor& colour) {
    CHARFORMATA format = colour_format(from_qcolor(colour));
    m->send(EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
}

void CEditControl::colour_syntax(const CSyntaxColours& colours) {
    // Stored with colouring off as well, since recolour_after looks here after every edit and
    // would otherwise go on with the old colours.
    m->formats = {colours.on, from_qcolor(colours.text), from_qcolor(colours.keyword), from_qcolor(colours.comment),
                  from_qcolor(colours.builtin)};
    if (colours.on)
        colorize_range(*m->view, m->formats, 0, -1);
    else
        set_text_colour(colours.text);
}

// These go through send and so through window_proc: a paste from a menu is recoloured and reported
// just like one from the keyboard.
void CEditControl::cut() { m->send(WM_CUT); }
void CEditControl::copy() { m->send(WM_COPY); }
void CEditControl::paste() { m->send(WM_PASTE); }

void CEditControl::on_user_edit(std::function<void()> callback) { m->edited = std::move(callback); }

void CEditControl::on_caret_move(std::function<void()> callback) { m->caret_moved = std::move(callback); }

// One callback is held for each event; a later call replaces it, and an empty function turns the
// report off.
void CEditControl::on_double_click(std::function<void(int line)> callback) { m->double_clicked = std::move(callback); }

void CEditControl::enable_c_editing() { m->c_editing = true; }
