// Preloaded into Tessarin by the print preview benchmark (it uses only the
// toolkit's widgets, so that the print support loads when the program
// loads it): once the program's
// main window is on the screen with its flowchart, it gives File > Print
// Preview as a user does, several times, and writes what each took to the
// file ZEK_PREVIEW_PROBE_OUT names, one line a preview:
//   <seconds to the page on screen> <seconds to the first change on screen>
// Each time the File menu is opened and drawn first; the time starts as the
// menu's "v" key is pressed, and ends when the preview has drawn a page in
// its view, the window's picture has gone to the display and a round trip to
// the display server has followed, so that the pixels are there. The first change is the first window other than the
// menu that draws after the key: the frame under the closing menu, or the preview. The preview is then closed with
// Escape and, once the frame has settled, the next one is given. The program ends with code 78 after the last. A
// step that does not come within its time ends the program with the step named as the problem: the main window
// shown (60 s), the File menu drawn (5 s, opened again twice before that counts), the page drawn after the key
// (30 s); a program stuck elsewhere is ended by the alarm.
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const unsigned g_deadline = alarm(180);

constexpr int kPreviews = 4;
constexpr int kProbeDone = 78;
// The quiet time before each key: the frame has drawn and the last preview
// has gone.
constexpr int kSettleMs = 400;
// How long each step may take before the program is ended with the step
// named, and how many times the File menu is opened before it counts.
constexpr int kWindowShownMs = 60000;
constexpr int kMenuShownMs = 5000;
constexpr int kMenuTries = 3;
constexpr int kPageDrawnMs = 30000;

using Clock = std::chrono::steady_clock;

class CPreviewProbe : public QObject {
protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::Expose && event->type() != QEvent::Paint) return false;
        auto* window = qobject_cast<QWindow*>(receiver);
        if (event->type() == QEvent::Expose && (window == nullptr || !window->isExposed())) return false;
        switch (m_state) {
        case State::Starting:
            if (main_window() != nullptr && window != nullptr && main_window()->windowHandle() == window) {
                m_watchdog.stop();
                m_state = State::Settling;
                QTimer::singleShot(kSettleMs, this, [this] { open_menu(); });
            }
            break;
        case State::MenuOpening:
            if (window != nullptr && m_menu != nullptr && m_menu->windowHandle() == window) {
                // The menu draws for its exposure; the key comes after.
                m_state = State::MenuShown;
                m_watchdog.stop();
                QCoreApplication::sendEvent(receiver, event);
                QTimer::singleShot(50, this, [this] { press_the_key(); });
                return true;
            }
            break;
        case State::Waiting: return watch_for_the_page(receiver, event);
        default: break;
        }
        return false;
    }

public:
    CPreviewProbe() {
        m_watchdog.setSingleShot(true);
        connect(&m_watchdog, &QTimer::timeout, this, [this] { step_overdue(); });
        m_watchdog.start(kWindowShownMs);
    }

private:
    enum class State { Starting, Settling, MenuOpening, MenuShown, Waiting, Closing };

    void step_overdue() {
        switch (m_state) {
        case State::Starting: finish("the main window was not shown within 60 s"); break;
        case State::MenuOpening:
            if (++m_menu_tries < kMenuTries) {
                m_menu->hide();
                open_menu();
                return;
            }
            finish("the File menu was not drawn within 5 s, three times");
            break;
        case State::Waiting: finish("no page of the preview was drawn within 30 s of the key"); break;
        default: break;
        }
    }

    static QMainWindow* main_window() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* frame = qobject_cast<QMainWindow*>(widget); frame != nullptr && frame->isVisible()) return frame;
        return nullptr;
    }

    void open_menu() {
        QMainWindow* frame = main_window();
        QMenuBar* bar = frame != nullptr ? frame->menuBar() : nullptr;
        m_menu = nullptr;
        if (bar != nullptr) {
            for (QAction* action : bar->actions())
                if (action->menu() != nullptr && action->text() == "&File") m_menu = action->menu();
        }
        if (m_menu == nullptr) finish("the frame has no File menu");
        if (m_state != State::MenuOpening) m_menu_tries = 0;
        m_state = State::MenuOpening;
        m_watchdog.start(kMenuShownMs);
        bar->setActiveAction(m_menu->menuAction());
    }

    void press_the_key() {
        m_state = State::Waiting;
        m_watchdog.start(kPageDrawnMs);
        m_changed = -1;
        m_start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::NoModifier, "v");
        QCoreApplication::sendEvent(m_menu, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::NoModifier, "v");
        if (m_menu->isVisible()) QCoreApplication::sendEvent(m_menu, &release);
    }

    double since_start() const { return std::chrono::duration<double>(Clock::now() - m_start).count(); }

    bool watch_for_the_page(QObject* receiver, QEvent* event) {
        if (event->type() != QEvent::Paint) return false;
        if (m_changed < 0 && qobject_cast<QMenu*>(receiver) == nullptr && qobject_cast<QMenuBar*>(receiver) == nullptr)
            m_changed = since_start();
        // The page is drawn in the viewport of the preview's view.
        auto* viewport = qobject_cast<QWidget*>(receiver);
        auto* view = viewport != nullptr ? qobject_cast<QGraphicsView*>(viewport->parentWidget()) : nullptr;
        QWidget* preview = view != nullptr ? view->parentWidget() : nullptr;
        if (preview == nullptr || !preview->inherits("QPrintPreviewWidget") || view->viewport() != viewport ||
            view->scene() == nullptr || view->scene()->items().isEmpty())
            return false;
        m_state = State::Closing;
        m_watchdog.stop();
        // The paint is handed to the display with the rest of the window's
        // picture before the program waits again; then a round trip.
        QTimer::singleShot(0, this, [this, dialog = qobject_cast<QDialog*>(preview->window())] {
            QGuiApplication::sync();
            m_times.push_back({since_start(), m_changed});
            if (dialog == nullptr) finish("the preview is not a dialog");
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(dialog, &escape);
            if (static_cast<int>(m_times.size()) >= kPreviews) finish(nullptr);
            m_state = State::Settling;
            QTimer::singleShot(kSettleMs, this, [this] { open_menu(); });
        });
        return false;
    }

    void finish(const char* problem) {
        const char* path = std::getenv("ZEK_PREVIEW_PROBE_OUT");
        if (FILE* out = path != nullptr ? std::fopen(path, "w") : nullptr) {
            if (problem != nullptr) std::fprintf(out, "problem: %s\n", problem);
            for (const auto& [shown, changed] : m_times) std::fprintf(out, "%.6f %.6f\n", shown, changed);
            std::fclose(out);
        }
        _exit(problem == nullptr ? kProbeDone : 1);
    }

    State m_state = State::Starting;
    QTimer m_watchdog;
    int m_menu_tries = 0;
    QMenu* m_menu = nullptr;
    Clock::time_point m_start;
    double m_changed = -1;
    std::vector<std::pair<double, double>> m_times;
};

void watch_the_program() { QCoreApplication::instance()->installEventFilter(new CPreviewProbe); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watch_the_program)
