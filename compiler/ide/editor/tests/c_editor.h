// A C source window's editing steps on a colour edit control: each typed or
// deleted character, paste and deleted selection followed by the recolouring
// it asks for, as the window's edit subclass does it.
#pragma once

#include "compiler/ide/editor/colour_edit.h"
#include "compiler/ide/editor/syntax_colouring.h"
#include "compiler/ide/editor/tests/fake_edit_host.h"

#include <string_view>

// Colours that tell the four formats apart.
inline constexpr CColourFormats kTestFormats{true, 0x111111, 0x0000FF, 0x00AA00, 0xAA0000};

// A C window gives its whole text the plain-text format when it opens it.
inline void give_text_format(FakeEdit& e, const CColourFormats& formats) {
    CHARFORMATA format{};
    format.cbSize = sizeof format;
    format.crTextColor = formats.text;
    e.send(EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
}

// The control behind a window that does not hand out its lines: the
// recolouring then reads the text, as it does for any other control.
struct CLinesHidden : CMessageTarget {
    explicit CLinesHidden(CMessageTarget& inner) : m_inner(inner) {}
    LRESULT send_message(std::uint32_t message, WPARAM wparam, LPARAM lparam) override {
        return message == EM_GETLINES ? 0 : m_inner.send_message(message, wparam, lparam);
    }
    CMessageTarget& m_inner;
};

// The edits a C window makes, each followed by the recolouring it asks for.
struct CEditor {
    FakeEdit e;
    explicit CEditor(std::string_view text, const CColourFormats& formats = kTestFormats, bool lines_hidden = false)
        : m_formats(formats), m_hidden(e.edit),
          m_target(lines_hidden ? static_cast<CMessageTarget&>(m_hidden) : static_cast<CMessageTarget&>(e.edit)) {
        e.set(text);
        give_text_format(e, formats);
        colorize_range(m_target, m_formats, 0, -1);
    }
    void recolour(CEditOperation op, char ch) {
        if (!m_formats.enabled) {
            return;  // switched off: nothing to recolour
        }
        CHARRANGE range = get_selection(e.edit);
        if (recolour_range(m_target, range, op, ch) == 1) {
            colorize_range(m_target, m_formats, range.cpMin, range.cpMax);
        }
    }
    char char_at(std::int64_t offset) {
        char buffer[2] = {};
        TEXTRANGEA range{{static_cast<std::int32_t>(offset), static_cast<std::int32_t>(offset + 1)}, buffer};
        e.send(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
        return buffer[0];
    }
    void type(char ch) {
        e.send(WM_CHAR, static_cast<unsigned char>(ch));
        recolour(CEditOperation::insertion, ch);
    }
    void backspace() {
        const char gone = char_at(get_selection(e.edit).cpMin - 1);
        e.send(WM_CHAR, 8);
        recolour(CEditOperation::deletion, gone);
    }
    void del() {
        const char gone = char_at(get_selection(e.edit).cpMin);
        e.send(WM_KEYDOWN, VK_DELETE);
        recolour(CEditOperation::deletion, gone);
    }
    void paste(const char* text) {
        e.host.clip.m_text = text;
        paste_recolour(
            m_target, m_formats, e.host.clip,
            [this](std::uint32_t m, WPARAM w, LPARAM l) { return e.edit.window_proc(m, w, l); }, WM_PASTE, 0, 0);
    }
    void delete_selection() { delete_selection_recolour(m_target, m_formats, get_selection(e.edit)); }

    CColourFormats m_formats;
    CLinesHidden m_hidden;
    CMessageTarget& m_target;
};
