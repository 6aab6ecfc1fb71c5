// Preloaded into zekw by the build benchmark, it builds as a user does: once
// the source window is open it chooses Compile > Build, waits until the frame
// leaves its busy state (the compile, the assembler and the windows they
// open are done) and everything that build showed has been drawn, and takes
// the time from the click to that moment. It builds ZEK_BUILD_PROBE_BUILDS
// times in the one run and writes a line for each build to the file
// ZEK_BUILD_PROBE_TIMES: the time in milliseconds, the processor time of the
// windows' thread and that of the whole program (the compile's thread
// included) meanwhile, the number of paint events the widgets got, and the
// build's phases by the times its files were written (ZEK_BUILD_PROBE_SOURCE
// names the C file): from the click to the assembly file, from there to the
// HEX file, and from there to the end; after the last build it ends the
// program with code 0. Each line is written as its build ends. With
// ZEK_BUILD_PROBE_TURNS naming a file, build n (from 1) waits until that file
// holds n characters: the benchmark hands the turns out, so that its own
// builds from the command line take turns with the IDE's.
// A start, or a build, that takes more than two minutes is ended by the alarm.
// The tools the build starts do not inherit the probe.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QTimer>
#include <QWindow>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr unsigned kDeadlineSeconds = 120;
const unsigned g_deadline = alarm(kDeadlineSeconds);

double now_ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// When the file was last written, on the real-time clock; 0 when it is not there.
double written_ms(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return 0;
    return static_cast<double>(status.st_mtim.tv_sec) * 1e3 + static_cast<double>(status.st_mtim.tv_nsec) / 1e6;
}

double cpu_ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct CBuildTime {
    double wall_ms, windows_thread_ms, program_ms;
    int paints;
    double to_asm_ms, asm_to_hex_ms, hex_to_end_ms;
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
        const char* turns = std::getenv("ZEK_BUILD_PROBE_TURNS");
        m_turns_file = turns ? turns : "";
        const char* source = std::getenv("ZEK_BUILD_PROBE_SOURCE");
        const std::string stem = source ? std::string(source).substr(0, std::string(source).rfind('.')) : "";
        m_asm_file = stem + ".ASM";
        m_hex_file = stem + ".HEX";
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
            QTimer::singleShot(0, this, [this] { build_in_turn(); });
            return;
        }
        QTimer::singleShot(20, this, [this] { find_frame(); });
    }
    // Builds once the turn is the IDE's.
    void build_in_turn() {
        struct stat turns {};
        if (!m_turns_file.empty() &&
            (::stat(m_turns_file.c_str(), &turns) != 0 || turns.st_size < static_cast<off_t>(m_times.size() + 1))) {
            QTimer::singleShot(10, this, [this] { build_in_turn(); });
            return;
        }
        build();
    }
    void build() {
        alarm(kDeadlineSeconds);
        m_thread_start = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
        m_program_start = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
        m_paints = 0;
        m_click_ms = now_ms(CLOCK_REALTIME);
        m_clock.start();
        m_build->trigger();
        if (!m_busy->isVisible()) end(3);  // the click started no build
    }
    void build_ended() {
        // What the build changed is drawn before the time is taken.
        QCoreApplication::processEvents();
        const double ended = now_ms(CLOCK_REALTIME);
        const double asm_written = written_ms(m_asm_file);
        const double hex_written = written_ms(m_hex_file);
        m_times.push_back({static_cast<double>(m_clock.nsecsElapsed()) / 1e6,
                           cpu_ms(CLOCK_THREAD_CPUTIME_ID) - m_thread_start,
                           cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - m_program_start, m_paints, asm_written - m_click_ms,
                           hex_written - asm_written, ended - hex_written});
        if (FILE* file = std::fopen(m_times_file.c_str(), "a")) {
            const CBuildTime& t = m_times.back();
            std::fprintf(file, "%.3f %.3f %.3f %d %.3f %.3f %.3f\n", t.wall_ms, t.windows_thread_ms, t.program_ms,
                         t.paints, t.to_asm_ms, t.asm_to_hex_ms, t.hex_to_end_ms);
            std::fclose(file);
        }
        if (static_cast<int>(m_times.size()) < m_builds)
            QTimer::singleShot(0, this, [this] { build_in_turn(); });
        else
            end(0);
    }
    void end(int code) { _exit(code); }

    int m_builds = 1;
    std::string m_times_file;
    std::string m_turns_file;
    QMainWindow* m_frame = nullptr;
    QAction* m_build = nullptr;
    QAction* m_busy = nullptr;
    QElapsedTimer m_clock;
    double m_thread_start = 0;
    double m_program_start = 0;
    double m_click_ms = 0;
    std::string m_asm_file;
    std::string m_hex_file;
    int m_paints = 0;
    std::vector<CBuildTime> m_times;
};

void install_build_probe() {
    // The tools the build starts (the assembler adapter, gpasm) run as they
    // do for a user, without the probe and the widgets library it brings.
    ::unsetenv("LD_PRELOAD");
    QCoreApplication::instance()->installEventFilter(new CBuildProbe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_build_probe)
