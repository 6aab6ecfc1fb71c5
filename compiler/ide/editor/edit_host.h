// What the colour edit control needs from the window that holds it: the
// client area and drawing, the scroll bar, messages posted to itself and to its
// parent, the keyboard and mouse state, capture, timers, the caret and the
// clipboard. The Qt view implements it; the model's tests use a recording fake.
#pragma once

#include "compiler/ide/editor/colour_line.h"
#include "compiler/ide/editor/messages.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The clipboard's text. Each use opens it, reads or writes, and closes it.
class CClipboard {
public:
    virtual ~CClipboard() = default;
    virtual bool open() = 0;
    virtual void close() = 0;
    // The text held, or none when the clipboard holds no text.
    virtual std::optional<std::string> get_text() = 0;
    // Empties the clipboard and puts the text on it; false when refused.
    virtual bool set_text(std::string_view text) = 0;
};

// A clipboard of the process's own, for controls whose host has none.
class CLocalClipboard : public CClipboard {
public:
    bool open() override { return !m_refuse_open; }
    void close() override {}
    std::optional<std::string> get_text() override { return m_text; }
    bool set_text(std::string_view text) override {
        m_text = std::string(text);
        return true;
    }
    std::optional<std::string> m_text;
    bool m_refuse_open = false;
};

// Something that answers messages by id: the control, or its window with a
// replaced window procedure in front of it.
class CMessageTarget {
public:
    virtual ~CMessageTarget() = default;
    virtual LRESULT send_message(std::uint32_t message, WPARAM wparam, LPARAM lparam) = 0;
};

class CEditHost {
public:
    virtual ~CEditHost() = default;

    // The client area, (0, 0) at its top left.
    virtual EditRect client_rect() const = 0;
    // Marks a part of the client area (all of it for null) for the next paint.
    virtual void invalidate(const EditRect* rect, bool erase) = 0;
    // The window's device context, for drawing outside a paint; the drawing
    // shows once release_dc is called.
    virtual CEditSurface& get_dc() = 0;
    virtual void release_dc(CEditSurface& dc) = 0;
    // A paint: the device context and the part to paint (all zero when the
    // whole client area is to be painted).
    virtual CEditSurface& begin_paint(EditRect& update) = 0;
    virtual void end_paint(CEditSurface& dc) = 0;
    // The height of a line and the average character width of a font.
    virtual void font_metrics(HFONT font, std::int32_t& height, std::int32_t& char_width) = 0;

    virtual void set_scroll_range(int bar, std::int32_t min, std::int32_t max, bool redraw) = 0;
    virtual void get_scroll_range(int bar, std::int32_t& min, std::int32_t& max) const = 0;
    virtual void set_scroll_pos(int bar, std::int32_t pos, bool redraw) = 0;
    virtual void show_scroll_bar(int bar, bool show) = 0;

    // Sends a message to the control through its current window procedure.
    virtual LRESULT send_to_self(std::uint32_t message, WPARAM wparam, LPARAM lparam) = 0;
    // Queues a message for the control, handled after the current one.
    virtual void post_to_self(std::uint32_t message, WPARAM wparam, LPARAM lparam) = 0;
    // Queues a message for the control's parent window.
    virtual void post_to_parent(std::uint32_t message, WPARAM wparam, LPARAM lparam) = 0;

    // True while a key (VK_SHIFT, VK_CONTROL, VK_MENU, VK_LBUTTON ...) is held.
    virtual bool key_held(std::uint32_t virtual_key) const = 0;
    // The mouse cursor in client coordinates.
    virtual void cursor_pos(std::int32_t& x, std::int32_t& y) const = 0;
    virtual void set_capture() = 0;
    virtual void release_capture() = 0;
    // Starts a repeating timer that sends WM_TIMER with its id; false when the
    // id is taken.
    virtual bool set_timer(std::uint32_t id, std::uint32_t milliseconds) = 0;
    virtual void kill_timer(std::uint32_t id) = 0;

    // The caret, a bar of width 1 and the given height.
    virtual bool create_caret(std::int32_t height) = 0;
    virtual void destroy_caret() = 0;
    virtual bool show_caret() = 0;
    virtual bool hide_caret() = 0;
    virtual void set_caret_pos(std::int32_t x, std::int32_t y) = 0;

    virtual CClipboard& clipboard() = 0;
};
