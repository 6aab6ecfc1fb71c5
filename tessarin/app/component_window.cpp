/*
 * Floats one component's control in a tool window beside a menu button, and tells the document
 * when the user changes its place or visibility. The first PrepareToShow sizes and places the
 * window with m_loading set, so that these moves do not count as changes; later calls mark the
 * document modified and repaint. Closing hides the window and keeps the object, so it can be shown
 * again.
 */
#include "tessarin/app/component_window.h"

#include "tessarin/document/document.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPushButton>

namespace tessarin {

namespace {

constexpr int BUTTON_SIZE = 16;
constexpr int MARGIN = 2;

}  // namespace

CComponentWnd::CComponentWnd(CKelvarDoc& document, KVComponent& component, QWidget* frame)
    : QWidget(frame, Qt::Tool), m_document(document), m_component(component), m_button(new QPushButton(">", this)) {
    m_button->setObjectName(QString::number(IDC_COMPONENT_MENU));
    m_button->setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
    m_button->setDefault(true);
}

QSize CComponentWnd::ControlSize() const {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // With no component attached the size stays 0 by 0, and the window shrinks to the button and
    // its margins, 22 by 20.
    if (m_component.GetComponent() != nullptr) m_component.GetComponent()->Control()->GetExtent(&width, &height);
    return {int(width), int(height)};
}

void CComponentWnd::LayoutComponentWindow() {
    const QSize control = ControlSize();
    // Three margins: left of the control, between control and button, and right of the button. A
    // control of 100 by 40 gives a window of 122 by 44, with the button at x = 104.
    const int width = control.width() + BUTTON_SIZE + 3 * MARGIN;
    const int height = std::max(control.height(), BUTTON_SIZE) + 2 * MARGIN;
    // The old value is put back afterwards, not false, so a caller that has called
    // SetLoading(true) is still loading after the resize.
    const bool loading = m_loading;
    m_loading = true;
    resize(width, height);
    m_loading = loading;
    m_button->move(width - BUTTON_SIZE - MARGIN, MARGIN);
}

void CComponentWnd::PrepareToShow(const std::function<void(QWidget&)>& place_top_right) {
    if (m_shown_once) {
        // Whether the window shows is part of the document.
        m_document.SetModifiedFlag();
        update();
        return;
    }
    setWindowTitle(QString::fromStdString(m_component.GetDisplayName()));
    LayoutComponentWindow();
    const bool loading = m_loading;
    m_loading = true;
    place_top_right(*this);
    m_loading = loading;
    m_shown_once = true;
}

void CComponentWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_component.GetComponent() == nullptr) return;
    painter.translate(MARGIN, MARGIN);
    m_component.GetComponent()->Control()->Draw(painter);
}

void CComponentWnd::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (!m_loading && isVisible()) m_document.SetModifiedFlag();
}

void CComponentWnd::closeEvent(QCloseEvent* event) {
    // Closing only hides it: the component stays attached.
    m_document.SetModifiedFlag();
    hide();
    event->ignore();
}

}  // namespace tessarin
