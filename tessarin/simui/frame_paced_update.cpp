/*
 * Limits a widget's redraws to one per screen frame: a request redraws at once if a frame's time
 * has passed, else a single-shot timer waits out the rest, and requests made meanwhile add
 * nothing.
 */
#include "tessarin/simui/frame_paced_update.h"

#include <QScreen>
#include <QWidget>

#include <cmath>

FramePacedUpdate::FramePacedUpdate(QWidget& widget) : m_widget(widget) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &widget, [this] { Update(); });
}

int FramePacedUpdate::frame_milliseconds() const {
    const QScreen* screen = m_widget.screen();
    const double rate = screen != nullptr ? screen->refreshRate() : 0;
    // An unknown or implausible rate is taken as the common 60 Hz.
    if (!(rate >= 24 && rate <= 500)) return 16;
    // Rounded down to whole milliseconds: 60 Hz gives 16, 144 Hz gives 6.
    return std::max(1, static_cast<int>(std::floor(1000.0 / rate)));
}

void FramePacedUpdate::request() {
    if (m_timer.isActive()) return;
    const qint64 frame = frame_milliseconds();
    // Before the first redraw a full frame counts as passed.
    const qint64 since = m_since_update.isValid() ? m_since_update.elapsed() : frame;
    if (since >= frame)
        Update();
    else
        m_timer.start(static_cast<int>(frame - since));
}

void FramePacedUpdate::Update() {
    m_widget.update();
    m_since_update.start();
}
