// The program's floating windows as a user sees them: on a display of their
// own (Xvfb) under a window manager (openbox) that draws a frame with a title
// bar around each, every component on every chip the program offers stands
// with its whole frame on the screen, clear of the chip's window and of each
// other, and off the main window's menu bar, toolbars and the flowchart's
// vertical scroll bar. The frames are the
// ones the window manager drew, as the display tells them.
//
// The program starts the display and the window manager before the toolkit
// connects, and ends them when its tests are done.
#include "../app_test_support.h"

#include "tessarin/app/child_frame.h"
#include "tessarin/app/command_ids.h"
#include "tessarin/app/flowchart_view.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/simui/component_window.h"

#include "platform/process.h"

#include <QAbstractScrollArea>
#include <QMenuBar>
#include <QScrollBar>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QToolBar>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A display or window manager that does not answer in this time will not:
// the test then fails saying so, it does not hang.
constexpr int START_LIMIT_MS = 60000;
// The window manager frames a shown window within this time at the latest.
constexpr int FRAMED_LIMIT_MS = 30000;

// Why the screen could not be made, or empty when it was.
std::string g_screen_problem;

// A program of the test's, ended with the test (and by the system should the
// test die first).
class Child {
public:
    // Starts the program with the environment given on top of the test's;
    // keep_fd stays open in it.
    bool start(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
               int keep_fd) {
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid < 0) return false;
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
            for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
            if (keep_fd >= 0) ::fcntl(keep_fd, F_SETFD, 0);
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                ::dup2(quiet, 1);
                ::dup2(quiet, 2);
            }
            std::vector<char*> args;
            for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        return true;
    }
    void end() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    ~Child() { end(); }

private:
    pid_t m_pid = -1;
};

// Reads a line the child writes into the pipe; empty when none came in time.
std::string read_line(int fd) {
    std::string line;
    pollfd wait{fd, POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&wait, 1, START_LIMIT_MS) > 0) {
        char buffer[64];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        line.append(buffer, std::size_t(got));
    }
    return line.find('\n') == std::string::npos ? std::string() : line.substr(0, line.find('\n'));
}

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() {
        if (::pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
    }
    ~Pipe() {
        for (const int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    void close_writer() {
        ::close(fds[1]);
        fds[1] = -1;
    }
};

class Screen {
public:
    // A display under the window manager for the toolkit to connect to, or
    // the problem that stopped it.
    std::string start(const std::string& home) {
        for (const char* program : {"Xvfb", "openbox"}) {
            if (platform::find_program(program, "").empty()) {
                return std::string("no ") + program + " on this machine: the package " +
                       (std::string(program) == "Xvfb" ? "xvfb" : "openbox") +
                       " is needed (tools/install-deps --tests installs it)";
            }
        }
        Pipe number;
        if (number.fds[0] < 0) return "no pipe for the display's number";
        // The display picks a free number itself and tells it when it takes
        // programs.
        if (!m_server.start({"Xvfb", "-displayfd", std::to_string(number.fds[1]), "-screen", "0", "1600x1000x24",
                             "-nolisten", "tcp"},
                            {}, number.fds[1]))
            return "Xvfb did not start";
        number.close_writer();
        const std::string display = read_line(number.fds[0]);
        if (display.empty()) return "Xvfb gave no display number";
        m_display = ":" + display;
        // The window manager runs a command once it manages the screen: it
        // tells the test so through a named pipe (the window manager gives
        // the command no other files of its own).
        const std::string fifo = home + "/window-manager-ready";
        if (::mkfifo(fifo.c_str(), 0600) != 0) return "no named pipe " + fifo;
        const int ready = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (ready < 0) return "cannot read the named pipe " + fifo;
        // Kept open for writing too, so that the pipe waits for the writer.
        const int keep = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        const std::string tell = "sh -c 'echo ready > \"" + fifo + "\"'";
        const bool started =
            m_window_manager.start({"openbox", "--sm-disable", "--startup", tell},
                                   {{"DISPLAY", m_display}, {"HOME", home}, {"XDG_CONFIG_HOME", home + "/config"}}, -1);
        const std::string said = started ? read_line(ready) : std::string();
        ::close(keep);
        ::close(ready);
        if (!started) return "openbox did not start";
        if (said != "ready") return "openbox did not take over the display " + m_display;
        return {};
    }
    const std::string& display() const { return m_display; }
    void end() {
        m_window_manager.end();
        m_server.end();
    }

private:
    Child m_server;
    Child m_window_manager;
    std::string m_display;
};

std::string text_of(const QRect& r) {
    std::ostringstream text;
    text << r.width() << "x" << r.height() << " at (" << r.left() << "," << r.top() << ")";
    return text.str();
}

class FramedWindows : public app_test::AppFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_screen_problem.empty()) << g_screen_problem;
        AppFixture::SetUp();
        use_build_components();
        app = make_app();
    }
    void TearDown() override {
        if (app && app->GetDocument() != nullptr) app->GetDocument()->SetModifiedFlag(false);
        app.reset();
        AppFixture::TearDown();
    }
    tessarin::CMainFrame& frame() { return *app->get_main_frame(); }

    struct Shown {
        std::string name;
        const QWidget* window;
    };
    // The chip's window and the components' windows the frame shows.
    std::vector<Shown> floating() {
        std::vector<Shown> windows;
        if (const QWidget* pic = frame().get_pic_window(); pic != nullptr && pic->isVisible())
            windows.push_back({"the chip's window", pic});
        for (const auto& entry : app->GetDocument()->get_components()) {
            const QWidget* window = frame().FindComponentWindow(*entry);
            if (window != nullptr && window->isVisible()) windows.push_back({entry->get_display_name(), window});
        }
        return windows;
    }
    // The frame as the display tells it now.
    static QRect frame_of(const QWidget& window) {
        return window.geometry().marginsAdded(window.windowHandle()->frameMargins());
    }
    // Framed whole: openbox draws a title bar above every window it frames.
    static bool framed(const QWidget& window) { return window.windowHandle()->frameMargins().top() > 0; }
    // What is wrong with the places of the framed windows; empty when nothing.
    std::vector<std::string> faults() {
        std::vector<std::string> found;
        const std::vector<Shown> windows = floating();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        std::vector<Shown> bars;
        if (frame().menuBar()->isVisible()) bars.push_back({"the menu bar", frame().menuBar()});
        for (const QToolBar* bar : frame().findChildren<QToolBar*>())
            if (bar->isVisible()) bars.push_back({"the toolbar " + bar->windowTitle().toStdString(), bar});
        // The flowchart's vertical scroll bar, where it stands when the
        // flowchart is taller than its window.
        QRect scroll_bar;
        if (const tessarin::CChildFrame* child = frame().active_child(); child != nullptr && child->get_view()) {
            if (const auto* view = qobject_cast<const QAbstractScrollArea*>(child->get_view()->widget())) {
                const int extent = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
                const QRect inner = view->contentsRect();
                scroll_bar =
                    view->verticalScrollBar()->isVisible()
                        ? QRect(view->verticalScrollBar()->mapToGlobal(QPoint(0, 0)), view->verticalScrollBar()->size())
                        : QRect(view->mapToGlobal(QPoint(inner.right() + 1 - extent, inner.top())),
                                QSize(extent, inner.height()));
            }
        }
        if (scroll_bar.isEmpty()) found.push_back("no flowchart window with a vertical scroll bar");
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const QRect outer = frame_of(*windows[i].window);
            const QRect inner = windows[i].window->geometry();
            const std::string who = windows[i].name + "'s frame, " + text_of(outer) + " around " + text_of(inner);
            if (!screen.contains(outer)) found.push_back(who + ", is not whole on the screen " + text_of(screen));
            for (const Shown& bar : bars) {
                const QRect place(bar.window->mapToGlobal(QPoint(0, 0)), bar.window->size());
                if (outer.intersects(place)) found.push_back(who + ", covers " + bar.name + " " + text_of(place));
            }
            if (outer.intersects(scroll_bar))
                found.push_back(who + ", covers the flowchart's vertical scroll bar " + text_of(scroll_bar));
            for (std::size_t j = i + 1; j < windows.size(); ++j) {
                const QRect other = frame_of(*windows[j].window);
                const QRect common = outer.intersected(other);
                if (!common.isEmpty()) {
                    found.push_back(who + ", covers " + text_of(common) + " of " + windows[j].name + "'s frame, " +
                                    text_of(other));
                }
            }
        }
        return found;
    }
    // A new flowchart for the chip, its window framed and settled.
    void new_flowchart(const std::string& chip) {
        if (app->GetDocument() != nullptr) app->GetDocument()->SetModifiedFlag(false);
        dialog_answers = {app_test::ChooseListText(1057, chip)};
        ASSERT_TRUE(app->on_file_new());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    }
    // Adds one of each component the toolbox offers, as the menu does.
    void add_every_component() {
        const std::size_t count = app->toolbox_entries().Entries().size();
        ASSERT_GE(count, 5u);
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_TRUE(frame().Execute(tessarin::ID_ADD_COMPONENT_FIRST + int(i)));
        }
        ASSERT_EQ(app->GetDocument()->get_components().size(), count);
        ASSERT_EQ(floating().size(), count + 1) << "a window for the chip and each component";
    }
    // The window manager frames the windows in its own time, and the program
    // moves a window once its frame is known: the places are checked once
    // every window is framed and the program says its placement is settled.
    void await_framed_and_settled() {
        const auto all_framed = [&] {
            const std::vector<Shown> windows = floating();
            return framed(frame()) && frame().places_settled() &&
                   std::all_of(windows.begin(), windows.end(), [](const Shown& w) { return framed(*w.window); });
        };
        if (!app_test::RunUntil(all_framed, FRAMED_LIMIT_MS)) {
            std::string unframed = framed(frame()) ? "" : " the main window";
            for (const Shown& window : floating())
                if (!framed(*window.window)) unframed += " " + window.name + " " + text_of(window.window->geometry());
            FAIL() << "the window manager framed not every window in time, or their places did not settle:" << unframed;
        }
        settle();
    }
    std::string all_faults() {
        std::string all;
        for (const std::string& fault : faults()) all += "\n  " + fault;
        return all;
    }
    std::unique_ptr<tessarin::CKelvarApp> app;
};


TEST_F(FramedWindows, EveryComponentOnEveryChipStandsWhollyOnScreenClearOfTheOthersAndOfTheBars) {
    ASSERT_TRUE(app->init_instance({}));
    std::vector<std::string> chips = app->get_device_list();
    ASSERT_GE(chips.size(), 3u);
    for (const std::string& chip : chips) {
        SCOPED_TRACE(chip);
        ASSERT_NO_FATAL_FAILURE(new_flowchart(chip));
        ASSERT_NO_FATAL_FAILURE(add_every_component());
        ASSERT_NO_FATAL_FAILURE(await_framed_and_settled());
        EXPECT_EQ(all_faults(), "") << "on the " << chip << " under openbox";
        save_picture(frame(), "framed_windows_" + chip);
    }
}

// The chip's window is put at the top right before the window manager has
// framed any window, under a frame assumed without sides; its frame may come
// while the components are being placed, before the program has moved the
// window into the client area with it. On a busy machine the components were
// then placed beside where the chip's window was put, and the chip's window,
// stepping in by the width of its sides, covered them.
TEST_F(FramedWindows, ComponentsPlacedBeforeTheChipsFrameSettledStayClearOfItOnceItSettles) {
    ASSERT_TRUE(app->init_instance({}));
    const std::vector<std::string> chips = app->get_device_list();
    ASSERT_FALSE(chips.empty());
    ASSERT_NO_FATAL_FAILURE(new_flowchart(chips.front()));
    ASSERT_NO_FATAL_FAILURE(await_framed_and_settled());
    QWidget* pic = frame().get_pic_window();
    ASSERT_NE(pic, nullptr);
    const QMargins sides = pic->windowHandle()->frameMargins();
    ASSERT_GT(sides.left() + sides.right(), 0) << "openbox draws sides around a window";
    // The state the race leaves: put where a frame without sides would lie,
    // framed since, not settled yet.
    pic->setProperty("tessarinPlacedAt", frame_of(*pic).topLeft() + QPoint(sides.left() + sides.right(), 0));
    pic->setProperty("tessarinFrameAwaited", true);
    ASSERT_NO_FATAL_FAILURE(add_every_component());
    ASSERT_NO_FATAL_FAILURE(await_framed_and_settled());
    EXPECT_EQ(all_faults(), "") << "on the " << chips.front() << " under openbox";
    // Its frame settling only after the components were placed beside it,
    // a step further in, the components it would cover move clear.
    pic->setProperty("tessarinPlacedAt", frame_of(*pic).topLeft() - QPoint(sides.left() + sides.right(), 0));
    pic->setProperty("tessarinFrameAwaited", true);
    pic->update();
    ASSERT_NO_FATAL_FAILURE(await_framed_and_settled());
    EXPECT_EQ(all_faults(), "") << "on the " << chips.front() << " under openbox, the frame settled last";
    save_picture(frame(), "framed_windows_settled_late");
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zek_test::TempFolder home;
    Screen screen;
    // Listing the tests needs no screen.
    const bool listing = GTEST_FLAG_GET(list_tests);
    if (!listing) g_screen_problem = screen.start(home.path());
    if (g_screen_problem.empty() && !listing) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("DISPLAY", screen.display().c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
    }
    const int result = RUN_ALL_TESTS();
    screen.end();
    return result;
}
