#include "tessarin/ui/zoom_view.h"

#include <QApplication>
#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

CZoomView::CZoomView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

double CZoomView::scale_x() const { return static_cast<double>(m_device_total.width()) / m_base_total.cx; }

double CZoomView::scale_y() const { return static_cast<double>(m_device_total.height()) / m_base_total.cy; }

void CZoomView::SetZoomSizes(KVSize total, KVSize page, KVSize line) {
    if (total.cx == 0 && total.cy == 0) {
        total = {1, 1};
    }
    m_base_total = {std::max(1, std::abs(total.cx)), std::max(1, std::abs(total.cy))};
    m_page = page;
    m_line = line;
    update_device_sizes();
    update_scroll_bars();
    viewport()->update();
}

void CZoomView::update_device_sizes() {
    m_device_total = QSize(std::max(1, static_cast<int>(m_base_total.cx * m_zoom)),
                           std::max(1, static_cast<int>(m_base_total.cy * m_zoom)));
    auto device = [this](KVSize logical) {
        return QSize(std::abs(static_cast<int>(logical.cx * scale_x())),
                     std::abs(static_cast<int>(logical.cy * scale_y())));
    };
    m_device_page = device(m_page);
    if (m_device_page.width() == 0) {
        m_device_page.setWidth(std::max(1, m_device_total.width() / 10));
    }
    if (m_device_page.height() == 0) {
        m_device_page.setHeight(std::max(1, m_device_total.height() / 10));
    }
    m_device_line = device(m_line);
    if (m_device_line.width() == 0) {
        m_device_line.setWidth(std::max(1, m_device_page.width() / 10));
    }
    if (m_device_line.height() == 0) {
        m_device_line.setHeight(std::max(1, m_device_page.height() / 10));
    }
}

void CZoomView::update_scroll_bars() {
    horizontalScrollBar()->setPageStep(m_device_page.width());
    verticalScrollBar()->setPageStep(m_device_page.height());
    horizontalScrollBar()->setSingleStep(m_device_line.width());
    verticalScrollBar()->setSingleStep(m_device_line.height());
    // A new range shows or hides a scroll bar, which resizes the viewport and
    // so changes the ranges. The scroll area would lay itself out only on a
    // later event, after the window has been painted at the old size (and
    // then painted again): lay it out now, until the sizes agree.
    for (int pass = 0; pass < 3; ++pass) {
        const QSize visible = viewport()->size();
        horizontalScrollBar()->setRange(0, std::max(0, m_device_total.width() - visible.width()) +
                                               m_room_past_end.width());
        verticalScrollBar()->setRange(0, std::max(0, m_device_total.height() - visible.height()) +
                                             m_room_past_end.height());
        setViewportMargins(viewportMargins());  // lays the scroll bars and the viewport out at once
        if (viewport()->size() == visible) {
            break;
        }
    }
    // The scroll area also queues a layout of its own, and a scroll bar just
    // shown asks for its first paint by a later event: each would paint the
    // scroll bars and what lies under them again after the view's next
    // paint. Hand them on now, so that the next paint is the only one.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        QCoreApplication::sendPostedEvents(bar->parentWidget(), QEvent::UpdateLater);
        QCoreApplication::sendPostedEvents(bar, QEvent::UpdateLater);
    }
}

void CZoomView::SetZoom(double factor) {
    const KVPoint centre = GetLogicalCentre();
    SetZoomFactor(factor);
    UpdateZoom(centre);
}

void CZoomView::UpdateZoom(std::optional<KVPoint> centre) {
    const KVPoint keep = centre ? *centre : GetLogicalCentre();
    update_device_sizes();
    update_scroll_bars();
    CentreOnLogical(keep.x, keep.y);
    viewport()->update();
    OnZoomChanged();
}

QPoint CZoomView::get_scroll_position() const { return {horizontalScrollBar()->value(), verticalScrollBar()->value()}; }

QTransform CZoomView::logical_transform() const {
    const QPoint scroll = get_scroll_position();
    return QTransform(scale_x(), 0, 0, -scale_y(), -scroll.x(), -scroll.y());
}

QPoint CZoomView::LogicalToDevice(KVPoint point) const {
    return logical_transform().map(QPointF(point.x, point.y)).toPoint();
}

KVPoint CZoomView::DeviceToLogical(QPoint point) const {
    const QPointF logical = logical_transform().inverted().map(QPointF(point));
    return {static_cast<std::int32_t>(std::lround(logical.x())), static_cast<std::int32_t>(std::lround(logical.y()))};
}

KVPoint CZoomView::GetLogicalCentre() const { return DeviceToLogical(viewport()->rect().center()); }

void CZoomView::CentreOnLogical(std::int32_t x, std::int32_t y) {
    const int device_x = static_cast<int>(std::lround(x * scale_x()));
    const int device_y = static_cast<int>(std::lround(-y * scale_y()));
    const QPoint centre = viewport()->rect().center();
    horizontalScrollBar()->setValue(device_x - centre.x());
    verticalScrollBar()->setValue(device_y - centre.y());
}

void CZoomView::AllowScrollPastEnd(QSize more) {
    more = more.expandedTo(QSize(0, 0));
    if (more.isNull()) return;
    m_room_past_end += more;
    update_scroll_bars();
}

void CZoomView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_bars();
}

void CZoomView::wheelEvent(QWheelEvent* event) {
    QPoint delta = event->pixelDelta();
    if (delta.isNull()) delta = event->angleDelta() * QApplication::wheelScrollLines() * fontMetrics().height() / 120;
    // Shift turns the wheel sideways.
    if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0) delta = QPoint(delta.y(), 0);
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
    event->accept();
}

void CZoomView::scrollContentsBy(int, int) { viewport()->update(); }
