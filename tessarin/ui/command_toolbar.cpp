/*
 * Paints the toolbox and turns a press, move and release of the mouse into messages for the active
 * view. Painting, tooltips and hit testing all go through button_rect(), so they agree on where a
 * button is. m_dragged carries the drag from one handler to the next: the press sets it, moves and
 * the release act while it is not 0, and the release clears it.
 */
#include "tessarin/ui/command_toolbar.h"

#include "tessarin/document/command.h"
#include "tessarin/ui/cursors.h"
#include "tessarin/ui/kelvar_view.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <iterator>

namespace {

constexpr int BUTTON_WIDTH = 30;
constexpr int BUTTON_HEIGHT = 23;
constexpr int MARGIN = 2;

}  // namespace

CCommandToolbar::CCommandToolbar(ActiveView active_view, std::vector<ToolboxButton> buttons, QWidget* parent)
    : QWidget(parent), m_active_view(std::move(active_view)), m_buttons(std::move(buttons)) {
    setWindowTitle(QStringLiteral("Icons"));
    setMouseTracking(false);
}

QSize CCommandToolbar::sizeHint() const {
    return {BUTTON_WIDTH + 2 * MARGIN, static_cast<int>(m_buttons.size()) * (BUTTON_HEIGHT + 1) + 2 * MARGIN};
}

// Each button takes 24 pixels, its own 23 and a gap of 1: button 3 starts at 2 + 3 x 24 = 74. A
// point in the gap belongs to no button.
QRect CCommandToolbar::button_rect(int index) {
    return {MARGIN, MARGIN + index * (BUTTON_HEIGHT + 1), BUTTON_WIDTH, BUTTON_HEIGHT};
}

int CCommandToolbar::command_at(QPoint point) const {
    for (int i = 0; i < static_cast<int>(m_buttons.size()); ++i) {
        if (button_rect(i).contains(point)) {
            return m_buttons[std::size_t(i)].command_id;
        }
    }
    return 0;
}

bool CCommandToolbar::is_command_enabled(int command_id) const {
    if (m_active_view == nullptr || m_active_view() == nullptr) {
        return false;
    }
    // Without a predicate from set_command_enabled(), an active view is enough to enable a
    // command.
    return !m_enabled || m_enabled(command_id);
}

void CCommandToolbar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    for (int i = 0; i < static_cast<int>(m_buttons.size()); ++i) {
        const QRect button = button_rect(i);
        const int id = m_buttons[std::size_t(i)].command_id;
        painter.setOpacity(is_command_enabled(id) ? 1.0 : 0.4);
        const QPixmap picture = command_picture(id);
        painter.drawPixmap(button.center() - QPoint(picture.width() / 2, picture.height() / 2), picture);
        if (id == m_dragged) {
            painter.setPen(palette().highlight().color());
            painter.drawRect(button.adjusted(0, 0, -1, -1));
        }
    }
}

// The active view is looked up when the message runs, not when it is posted, so no view pointer is
// held across the event loop; with no active view then, the message is dropped. Queued calls run
// in the order posted, and Qt discards those still waiting when the toolbox is destroyed.
void CCommandToolbar::Post(std::function<void(CKelvarView&)> message) {
    QMetaObject::invokeMethod(
        this,
        [this, message = std::move(message)] {
            if (CKelvarView* view = m_active_view ? m_active_view() : nullptr) {
                message(*view);
            }
        },
        Qt::QueuedConnection);
}

void CCommandToolbar::mousePressEvent(QMouseEvent* event) {
    m_dragged = 0;
    if (event->button() == Qt::LeftButton) {
        const int id = command_at(event->position().toPoint());
        if (id != 0 && is_command_enabled(id)) {
            grabMouse();
            m_dragged = id;
            // cursor_id() derives from m_dragged, so the id must be stored first: command 32802
            // gives cursor 32802 - 32655 = 147.
            setCursor(tessarin_cursor(cursor_id()));
            Post([](CKelvarView& view) { view.BeginToolboxDrag(); });
            update();
        }
    }
    QWidget::mousePressEvent(event);
}

void CCommandToolbar::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragged != 0) {
        const QPoint screen = mapToGlobal(event->position().toPoint());
        Post([screen](CKelvarView& view) { view.ShowDragFeedback(true, screen); });
    }
    QWidget::mouseMoveEvent(event);
}

void CCommandToolbar::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragged != 0) {
        releaseMouse();
        const QPoint point = event->position().toPoint();
        const QPoint screen = mapToGlobal(point);
        if (!rect().contains(point)) {
            // A copy, because m_dragged is back to 0 by the time the posted message runs. A
            // release inside the toolbox posts no drop, only the end of the feedback.
            const int id = m_dragged;
            Post([id, screen](CKelvarView& view) { view.DropNewIcon(id, screen); });
        }
        Post([screen](CKelvarView& view) { view.ShowDragFeedback(false, screen); });
        m_dragged = 0;
        unsetCursor();
        update();
    }
    QWidget::mouseReleaseEvent(event);
}

bool CCommandToolbar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int id = command_at(help->pos());
        for (const ToolboxButton& button : m_buttons) {
            if (button.command_id == id) {
                QToolTip::showText(help->globalPos(), QString::fromStdString(button.tooltip));
                return true;
            }
        }
        // No button under the pointer: a tooltip still showing from another button is taken down.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}
