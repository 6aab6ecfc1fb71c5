// Waiting in a test for what the event loop brings about: the events are
// handled as the program's own loop handles them.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace widgets_test {

// Handles events as they come, as the program's event loop does, until the
// condition holds; false when it did not within the time.
inline bool run_until(const std::function<bool()>& condition, int milliseconds = 10000) {
    QElapsedTimer clock;
    clock.start();
    // Wakes the loop to look at the condition and the clock.
    QTimer wake;
    wake.start(5);
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace widgets_test
