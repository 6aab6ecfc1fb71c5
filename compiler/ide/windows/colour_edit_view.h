// The colour edit control on screen: a scroll area that paints the model
// (compiler/ide/editor) and turns keys, mouse, focus and timers into the
// model's messages. Drawing goes into a backing image, as into a window's
// device context, and the widget shows the image.
#pragma once

#include "compiler/ide/editor/colour_edit.h"
#include "compiler/ide/editor/edit_host.h"
#include "compiler/ide/editor/messages.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QImage>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QPainter;

// The window an edit control lives in: it receives what the control posts to
// its parent window, WM_USER after every scroll and WM_RBUTTONDOWN with the
// point of a right click (client coordinates of the control).
class CEditParent {
public:
    virtual ~CEditParent() = default;
    virtual void on_edit_notice(std::uint32_t message, WPARAM wparam, LPARAM lparam) = 0;
};

// Font handles for WM_SETFONT: a font registered once gives a handle that
// every control of the process can use. Handle 0 is the stock fixed-pitch font.
HFONT register_font(const QFont& font);
QFont font_of(HFONT handle);

QColor to_qcolor(COLORREF colour);
COLORREF from_qcolor(const QColor& colour);

class ColourEditView : public QAbstractScrollArea, public CMessageTarget, private CEditHost {
public:
    // A window procedure: the control's own, or one put in front of it.
    using WindowProc = std::function<LRESULT(std::uint32_t message, WPARAM wparam, LPARAM lparam)>;
    // style: ES_READONLY for a read-only control; WS_VSCROLL shows the
    // vertical bar. parent_window receives the control's notices.
    ColourEditView(std::uint32_t style, CEditParent& parent_window, QWidget* parent = nullptr);
    ~ColourEditView() override;

    // Sends a message through the current window procedure.
    LRESULT send_message(std::uint32_t message, WPARAM wparam, LPARAM lparam) override;
    // Queues a message for the current window procedure.
    void post_message(std::uint32_t message, WPARAM wparam, LPARAM lparam);
    // The control's own window procedure (what a replacing procedure passes on to).
    LRESULT default_proc(std::uint32_t message, WPARAM wparam, LPARAM lparam);
    // Puts a procedure in front of the control; answers the one it replaces.
    WindowProc set_window_proc(WindowProc proc);

    // Sends WM_SETFONT with the font's handle.
    void set_edit_font(const QFont& font, bool redraw);
    // The clipboard the control uses; null: the system clipboard.
    void set_clipboard(CClipboard* clipboard);
    CClipboard& current_clipboard() { return *m_clipboard; }

    CColorEdit& control() { return *m_control; }
    CTextView* view() const { return m_control->view(); }
    // The drawing as it stands (the client area).
    const QImage& backing_image() const { return m_image; }
    // Runs change with what it draws through the window's device context
    // left to the next paint, which draws the whole client area once: a run
    // of changes that each would scroll and draw (report lines arriving one
    // batch after another) costs one drawing per shown frame.
    void draw_at_next_paint(const std::function<void()>& change);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    class Surface;

    // CEditHost
    EditRect client_rect() const override;
    void invalidate(const EditRect* rect, bool erase) override;
    CEditSurface& get_dc() override;
    void release_dc(CEditSurface& dc) override;
    CEditSurface& begin_paint(EditRect& update) override;
    void end_paint(CEditSurface& dc) override;
    void font_metrics(HFONT font, std::int32_t& height, std::int32_t& char_width) override;
    void set_scroll_range(int bar, std::int32_t min, std::int32_t max, bool redraw) override;
    void get_scroll_range(int bar, std::int32_t& min, std::int32_t& max) const override;
    void set_scroll_pos(int bar, std::int32_t pos, bool redraw) override;
    void show_scroll_bar(int bar, bool show) override;
    LRESULT send_to_self(std::uint32_t message, WPARAM wparam, LPARAM lparam) override;
    void post_to_self(std::uint32_t message, WPARAM wparam, LPARAM lparam) override;
    void post_to_parent(std::uint32_t message, WPARAM wparam, LPARAM lparam) override;
    bool key_held(std::uint32_t virtual_key) const override;
    void cursor_pos(std::int32_t& x, std::int32_t& y) const override;
    void set_capture() override;
    void release_capture() override;
    bool set_timer(std::uint32_t id, std::uint32_t milliseconds) override;
    void kill_timer(std::uint32_t id) override;
    bool create_caret(std::int32_t height) override;
    void destroy_caret() override;
    bool show_caret() override;
    bool hide_caret() override;
    void set_caret_pos(std::int32_t x, std::int32_t y) override;
    CClipboard& clipboard() override;

    void ensure_image();
    // The horizontal bar's range and thumb after the view or its lines changed.
    void update_horizontal_bar();
    void draw_caret(QPainter& painter) const;
    LPARAM point_of(const QPoint& pos) const;
    WPARAM mouse_keys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) const;

    std::unique_ptr<Surface> m_surface;
    std::unique_ptr<CColorEdit> m_control;
    std::unique_ptr<CClipboard> m_system_clipboard;
    CClipboard* m_clipboard = nullptr;
    WindowProc m_proc;
    CEditParent& m_parent_window;
    QImage m_image;
    // The area that the next paint must draw again (model coordinates).
    QRect m_dirty;
    bool m_painting = false;
    // Inside draw_at_next_paint: the device context draws nothing.
    int m_drawing_later = 0;
    // Timers: the control's ids and Qt's.
    std::map<std::uint32_t, int> m_timers;
    Qt::KeyboardModifiers m_modifiers;
    Qt::MouseButtons m_buttons;
    QPoint m_last_mouse;
    bool m_caret_exists = false;
    bool m_caret_visible = false;
    std::int32_t m_caret_height = 0;
    QPoint m_caret_pos;
    std::int32_t m_scroll_min = 0;
    std::int32_t m_scroll_max = 0;
    bool m_updating_scroll_bar = false;
};
