// CCommandToolbar: the command toolbox, one button per kind of flowchart icon
// in a single column. The user drags a button onto a flowchart view to insert
// a new icon of that kind where it is released. The toolbox only recognises
// the drag; it posts what happens (started, continuing at a screen point,
// ended, drop) to the view its frame names as the active one, after its own
// mouse handler has returned, so a drop is always handled before the end.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class CKelvarView;

// A button of the toolbox: the insert command it carries and its tooltip.
struct ToolboxButton {
    int command_id;
    std::string tooltip;
};

class CCommandToolbar : public QWidget {
public:
    // Where the messages go: the active flowchart view, or null when no
    // flowchart window is open (the buttons are then disabled).
    using ActiveView = std::function<CKelvarView*()>;

    // The buttons from the top down, as the application's command table lists
    // them.
    CCommandToolbar(ActiveView active_view, std::vector<ToolboxButton> buttons, QWidget* parent = nullptr);

    // A button's command is enabled while a flowchart view is active, unless
    // the frame decides otherwise (no editing during a simulation).
    void set_command_enabled(std::function<bool(int)> enabled) { m_enabled = std::move(enabled); }
    bool is_command_enabled(int command_id) const;

    // The button's rectangle in the toolbox, and the command under a point
    // (0 between buttons).
    static QRect button_rect(int index);
    int command_at(QPoint point) const;

    // The command being dragged (0 when none) and the resource number of the
    // cursor shown meanwhile.
    int dragged_command() const { return m_dragged; }
    int cursor_id() const { return m_dragged == 0 ? 0 : m_dragged - 32655; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Calls the function with the active view after the current event.
    void Post(std::function<void(CKelvarView&)> message);

    ActiveView m_active_view;
    std::vector<ToolboxButton> m_buttons;
    std::function<bool(int)> m_enabled;
    int m_dragged = 0;
};
