// CZoomView: a scroll view over a drawing in logical units (0.1 mm, y growing
// upward) shown at a zoom factor in device pixels per logical unit. It keeps
// the total size in logical units, derives the scrolled device size from the
// factor, and keeps the logical point at the window's centre when the factor
// changes.
#pragma once

#include "tessarin/document/command.h"

#include <QAbstractScrollArea>
#include <QPoint>
#include <QSize>
#include <QTransform>

#include <optional>

class CZoomView : public QAbstractScrollArea {
public:
    explicit CZoomView(QWidget* parent = nullptr);

    // The total size in logical units, and the page and line sizes of the
    // scroll bars in logical units (0 gives a tenth of the total, and a tenth
    // of the page). A total of (0, 0) is taken as (1, 1).
    void SetZoomSizes(KVSize total, KVSize page = {}, KVSize line = {});
    // Stores the factor and redraws with the current centre kept.
    void SetZoom(double factor);
    // Recomputes the scrolled size for the current factor and scrolls the
    // centre point (or the current centre) back to the window's centre.
    void UpdateZoom(std::optional<KVPoint> centre = std::nullopt);

    double get_zoom_factor() const { return m_zoom; }
    KVSize get_total_size() const { return m_base_total; }
    QSize get_device_total_size() const { return m_device_total; }
    QSize get_device_page_size() const { return m_device_page; }
    QSize get_device_line_size() const { return m_device_line; }
    QPoint get_scroll_position() const;

    // The screen mapping: logical units to the viewport's pixels.
    QTransform logical_transform() const;
    QPoint LogicalToDevice(KVPoint point) const;
    KVPoint DeviceToLogical(QPoint point) const;
    KVPoint GetLogicalCentre() const;
    // Scrolls so that the logical point is at the centre of the window, as
    // far as the scroll range allows.
    void CentreOnLogical(std::int32_t x, std::int32_t y);
    // Lets the view scroll further past the right and bottom ends of the
    // drawing by as many more pixels, so that the last icons can be brought
    // out from under a window floating over the view.
    void AllowScrollPastEnd(QSize more);

protected:
    virtual void OnZoomChanged() {}
    virtual void SetZoomFactor(double factor) { m_zoom = factor; }

    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // A notch of the wheel scrolls a few lines of text, as the toolkit's
    // views do, however long the drawing: the scroll bars' line step is a
    // hundredth of the drawing and would jump whole screens on a long one.
    void wheelEvent(QWheelEvent* event) override;

private:
    double scale_x() const;
    double scale_y() const;
    void update_device_sizes();
    void update_scroll_bars();

    KVSize m_base_total{1, 1};
    KVSize m_page{};
    KVSize m_line{};
    double m_zoom = 1.0;
    QSize m_device_total{1, 1};
    QSize m_device_page{1, 1};
    QSize m_device_line{1, 1};
    QSize m_room_past_end{0, 0};
};
