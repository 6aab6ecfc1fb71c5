// Preloaded into a program by the start-up benchmark: ends the process with
// code 77 the moment its first window is on the screen with its first
// picture drawn (the window's exposure handled: for a window of widgets that
// paints them and hands the picture to the display), so that the program's
// run lasts exactly its start-up to the first window a user sees. A program
// that shows none within a minute is ended by the alarm.
#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <unistd.h>

namespace {

const unsigned g_deadline = alarm(60);

class CFirstExposeEnds : public QObject {
protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            if (auto* window = qobject_cast<QWindow*>(receiver); window != nullptr && window->isExposed()) {
                // The window draws its picture for the exposure, then the program ends.
                QCoreApplication::instance()->removeEventFilter(this);
                QCoreApplication::sendEvent(window, event);
                _exit(77);
            }
        }
        return false;
    }
};

void watch_for_the_first_window() { QCoreApplication::instance()->installEventFilter(new CFirstExposeEnds); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watch_for_the_first_window)
