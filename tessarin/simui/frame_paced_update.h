// A window that a running simulation changes at every step, up to a
// thousand times a second, is redrawn at most once per displayed frame: the
// first change after a frame redraws it at once, the later ones within the
// frame are gathered into one redraw at the frame's end. The steps then
// keep their pace however often the window changes.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

class QWidget;

class FramePacedUpdate {
public:
    explicit FramePacedUpdate(QWidget& widget);

    // Asks for the widget to be redrawn.
    void request();

    // The time of one displayed frame of the widget's screen, in milliseconds.
    int frame_milliseconds() const;

private:
    void Update();

    QWidget& m_widget;
    QTimer m_timer;
    QElapsedTimer m_since_update;
};
