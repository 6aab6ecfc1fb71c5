// Preloaded into zekw by the build benchmark, it builds as a user does: once
// the source window is open it chooses Compile > Build, waits until the frame
// leaves its busy state (the compile, the assembler and the windows they
// open are done) and everything that build showed has been drawn, and takes
// the time from the click to that moment. It builds ZEK_BUILD_PROBE_BUILDS
// times in the one run and writes a line for each build to the file
// ZEK_BUILD_PROBE_TIMES: the time in milliseconds, the processor time of the
// windows' thread and that of the whole program (the compile's thread
// included) meanwhile, and the number of paint events the widgets got; then
// it ends the program with code 0. A start, or a
// build, that takes more than two minutes is ended by the alarm.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QTimer>
#include <QWindow>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr unsigned kDeadlineSeconds = 120;
const unsigned g_deadline = alarm(kDeadlineSeconds);

double cpu_ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct CBuildTime {
    double wall_ms, windows_thread_ms, program_ms;
    int paints;
};

QAction* menu_item(QMainWindow& frame, const QString& text) {
    for (QAction* action : frame.findChildren<QAction*>())
        if (action->text().remove('&') == text) return action;
    return nullptr;
}

class CBuildProbe : public QObject {
public:
    CBuildProbe() {
        const char* builds = std::getenv("ZEK_BUILD_PROBE_BUILDS");
        m_builds = builds ? std::atoi(builds) : 1;
        const char* times = std::getenv("ZEK_BUILD_PROBE_TIMES");
        m_times_file = times ? times : "";
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++m_paints;
        if (!m_frame && event->type() == QEvent::Expose) {
            if (auto* window = qobject_cast<QWindow*>(receiver); window && window->isExposed())
                QTimer::singleShot(0, this, [this] { find_frame(); });
        }
        return false;
    }

private:
    // The frame, once its source window is open.
    void find_frame() {
        if (m_frame) return;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* frame = qobject_cast<QMainWindow*>(widget);
            auto* area = frame ? frame->findChild<QMdiArea*>() : nullptr;
            if (!area || area->subWindowList().isEmpty() || !area->activeSubWindow()) continue;
            m_build = menu_item(*frame, "Build");
            m_busy = menu_item(*frame, "Busy...");
            if (!m_build || !m_busy) end(2);
            m_frame = frame;
            QObject::connect(m_busy, &QAction::visibleChanged, this, [this] {
                if (!m_busy->isVisible()) QTimer::singleShot(0, this, [this] { build_ended(); });
            });
            QTimer::singleShot(0, this, [this] { build(); });
            return;
        }
        QTimer::singleShot(20, this, [this] { find_frame(); });
    }
    void build() {
        alarm(kDeadlineSeconds);
        m_thread_start = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
        m_program_start = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
        m_paints = 0;
        m_clock.start();
        m_build->trigger();
        if (!m_busy->isVisible()) end(3);  // the click started no build
    }
    void build_ended() {
        // What the build changed is drawn before the time is taken.
        QCoreApplication::processEvents();
        m_times.push_back({static_cast<double>(m_clock.nsecsElapsed()) / 1e6,
                           cpu_ms(CLOCK_THREAD_CPUTIME_ID) - m_thread_start,
                           cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - m_program_start, m_paints});
        if (static_cast<int>(m_times.size()) < m_builds)
            QTimer::singleShot(0, this, [this] { build(); });
        else
            end(0);
    }
    void end(int code) {
        if (FILE* file = std::fopen(m_times_file.c_str(), "w")) {
            for (const CBuildTime& t : m_times)
                std::fprintf(file, "%.3f %.3f %.3f %d\n", t.wall_ms, t.windows_thread_ms, t.program_ms, t.paints);
            std::fclose(file);
        }
        _exit(code);
    }

    int m_builds = 1;
    std::string m_times_file;
    QMainWindow* m_frame = nullptr;
    QAction* m_build = nullptr;
    QAction* m_busy = nullptr;
    QElapsedTimer m_clock;
    double m_thread_start = 0;
    double m_program_start = 0;
    int m_paints = 0;
    std::vector<CBuildTime> m_times;
};

void install_build_probe() { QCoreApplication::instance()->installEventFilter(new CBuildProbe); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_build_probe)
