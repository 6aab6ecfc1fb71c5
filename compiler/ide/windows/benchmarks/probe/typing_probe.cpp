// Preloaded into zekw by the typing benchmark, it types as a user does at the
// end of C files of several lengths open in zekw at once, and beside each into
// a plain Qt editor (QPlainTextEdit) holding the same file, in a window of
// zekw's frame in the place of the source window. zekw opened the first file
// of ZEK_TYPING_PROBE_SOURCES (one path a line); the others are dropped on its
// frame as a user drops files from a file manager. Each editor gets Ctrl+End,
// then rounds of keys ("x" and Backspace in turn), each key delivered and its
// repaint drawn before the next. The keys go key by key to every editor in
// turn, the IDE's windows and the plain editors of every length, each brought
// forward before its key, in an order that turns from key to key: a load that
// changes from moment to moment (a busy machine's) then falls on all of them
// alike, and two editors are compared key beside key. For each round it
// writes a line to ZEK_TYPING_PROBE_TIMES: for each file in turn, the
// processor time of the whole program (every thread) a key in the IDE and in
// the plain editor, from the key to its repaint drawn, in milliseconds, and
// the paints a key got in each; then it ends the program with code 0. Codes
// 2, 3 and 4: no source window was found, Ctrl+End did not take the IDE's
// caret to a file's last line, or a dropped file did not open. A step
// (opening a file, readying an editor, a round of keys) that takes more than
// two minutes is ended by the alarm.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr unsigned kDeadlineSeconds = 120;
const unsigned g_deadline = alarm(kDeadlineSeconds);

// A step begins: it has the whole deadline, and its name goes to the error
// stream (zekw's log), whose last line thus names a step the alarm ended.
void begin_step(const std::string& name) {
    alarm(kDeadlineSeconds);
    std::fprintf(stderr, "typing probe: %s\n", name.c_str());
    std::fflush(stderr);
}

constexpr int kRounds = 12;
constexpr int kKeysPerRound = 40;

double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Counts the paint events of one widget, and ends the wait for one.
class CPaints : public QObject {
public:
    explicit CPaints(QWidget* watched) { watched->installEventFilter(this); }
    int count = 0;
    QEventLoop* waiting = nullptr;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
            if (waiting) waiting->quit();
        }
        return false;
    }
};

// One editor: the widget that takes its keys, its paints, and for the IDE
// the window of the frame that holds it.
struct CTyped {
    QWidget* keys = nullptr;
    CPaints* paints = nullptr;
    QMdiSubWindow* window = nullptr;
};

// What one round of one editor cost.
struct CRound {
    double cpu_ms_per_key = 0;
    double paints_per_key = 0;
};

// Lets the window system and the event loop settle (a window raised, its
// exposure painted) for `ms` of wall time, asleep between events: a loop of
// processEvents calls would spin, and its time would count as the program's.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Turns the event loop, asleep between events, until done() or `ms` have
// passed; whether done().
bool turn_until(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) settle(10);
    return done();
}

// The key delivered, then what it posted, until its repaint was drawn (a
// second at most), asleep meanwhile.
void key_and_paint(const CTyped& editor, Qt::Key key) {
    const int before = editor.paints->count;
    QTest::keyClick(editor.keys, key);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (editor.paints->count != before) return;
    QEventLoop wait;
    editor.paints->waiting = &wait;
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    wait.exec();
    editor.paints->waiting = nullptr;
}

// The editor brought to the front as a user clicks it: the IDE's window made
// the frame's active one.
void bring_forward(const CTyped& editor) {
    if (editor.window) editor.window->mdiArea()->setActiveSubWindow(editor.window);
    if (QApplication::activeWindow() != editor.keys->window()) {
        editor.keys->window()->raise();
        editor.keys->window()->activateWindow();
    }
    editor.keys->setFocus();
}

// One round: kKeysPerRound keys into every editor, key by key: each key goes
// to one editor after another, in an order that turns from key to key and
// from round to round, so that a load that changes from moment to moment
// falls on every editor alike. Before each key its editor is brought forward
// as a user clicks it, and what the switch posted is handled; only the key
// and its repaint are timed.
std::vector<CRound> type_round(const std::vector<const CTyped*>& editors, int round) {
    std::vector<CRound> rounds(editors.size());
    std::vector<int> painted(editors.size());
    for (int k = 0; k < kKeysPerRound; ++k) {
        const Qt::Key key = k % 2 == 0 ? Qt::Key_X : Qt::Key_Backspace;
        for (std::size_t j = 0; j < editors.size(); ++j) {
            const std::size_t which = (static_cast<std::size_t>(round + k) + j) % editors.size();
            bring_forward(*editors[which]);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            const int before = editors[which]->paints->count;
            const double start = cpu_ms();
            key_and_paint(*editors[which], key);
            rounds[which].cpu_ms_per_key += cpu_ms() - start;
            painted[which] += editors[which]->paints->count - before;
        }
    }
    for (std::size_t i = 0; i < editors.size(); ++i) {
        rounds[i].cpu_ms_per_key /= kKeysPerRound;
        rounds[i].paints_per_key = static_cast<double>(painted[i]) / kKeysPerRound;
    }
    return rounds;
}

std::vector<QString> probe_sources() {
    std::vector<QString> sources;
    for (const QString& line : QString::fromLocal8Bit(std::getenv("ZEK_TYPING_PROBE_SOURCES")).split('\n'))
        if (!line.isEmpty()) sources.push_back(line);
    return sources;
}

// The lines of a file, as the benchmark wrote it: as many as its line breaks.
int lines_of(const QString& text) { return static_cast<int>(text.count('\n')); }

class CTypingProbe : public QObject {
public:
    // Looks for the source window once the program has had a few seconds,
    // should no window of it ever be exposed (a window manager that does
    // not map it): the probe then says what it found instead.
    CTypingProbe() {
        QTimer::singleShot(5000, this, [this] { find_source(); });
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!m_started && event->type() == QEvent::Expose) {
            if (auto* window = qobject_cast<QWindow*>(receiver); window && window->isExposed())
                QTimer::singleShot(0, this, [this] { find_source(); });
        }
        return false;
    }

private:
    void find_source() {
        if (m_started) return;
        if (!m_waiting.isValid()) {
            m_waiting.start();
            begin_step("waiting for zekw's source window");
        }
        QString seen = "no main window";
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* frame = qobject_cast<QMainWindow*>(widget);
            auto* area = frame ? frame->findChild<QMdiArea*>() : nullptr;
            if (!area) continue;
            if (area->subWindowList().isEmpty()) {
                seen = "a main window without a source window";
                continue;
            }
            if (!frame->windowHandle() || !frame->windowHandle()->isExposed()) {
                seen = QString("a main window that is %1 but not exposed (not mapped by the window manager)")
                           .arg(frame->isVisible() ? "shown" : "not shown");
                continue;
            }
            if (!area->activeSubWindow()) {
                // The window manager has not given the frame the focus yet
                // (a busy machine): the user clicks the source window.
                seen = "a source window that never became active; the active window: " +
                       (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle() : "none");
                if (m_waiting.elapsed() > 2000) {
                    frame->raise();
                    frame->activateWindow();
                    area->setActiveSubWindow(area->subWindowList().front());
                }
                continue;
            }
            if (!area->activeSubWindow()->findChild<QAbstractScrollArea*>()) end(2);
            m_started = true;
            QTimer::singleShot(0, this, [this, frame, area] { run(*frame, *area); });
            return;
        }
        if (m_waiting.elapsed() > 60000) {
            std::fprintf(stderr, "typing probe: after a minute, %s\n", seen.toLocal8Bit().constData());
            end(2);
        }
        QTimer::singleShot(20, this, [this] { find_source(); });
    }

    // The files after the first dropped on the frame, one at a time, each
    // opened in a window of its own.
    static void open_the_others(QMainWindow& frame, QMdiArea& area, const std::vector<QString>& sources) {
        for (std::size_t i = 1; i < sources.size(); ++i) {
            begin_step("opening " + sources[i].toStdString());
            const auto before = area.subWindowList().size();
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(sources[i])});
            // Qt hands a drop to the widget that took the drag's entry.
            const QPoint middle(frame.width() / 2, frame.height() / 2);
            QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&frame, &enter);
            QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&frame, &drop);
            if (!turn_until([&area, before] { return area.subWindowList().size() != before; }, 30000)) end(4);
            settle(200);
        }
    }

    void run(QMainWindow& frame, QMdiArea& area) {
        settle(300);
        const std::vector<QString> sources = probe_sources();
        open_the_others(frame, area, sources);
        // Every window of text at the first one's size, as the plain editors.
        QMdiSubWindow* first = area.subWindowList().front();
        for (QMdiSubWindow* window : area.subWindowList())
            if (!window->isMaximized() && window != first) window->resize(first->size());
        settle(200);

        // Each file's IDE window (found by the last line Ctrl+End reaches)
        // and its plain editor, in the order of the sources.
        std::vector<std::pair<CTyped, CTyped>> editors(sources.size());
        for (QMdiSubWindow* window : area.subWindowList()) {
            begin_step("readying the editors of " + window->windowTitle().toStdString());
            auto* view = window->findChild<QAbstractScrollArea*>();
            if (!view) end(2);
            const CTyped ide{view->viewport(), new CPaints(view->viewport()), window};
            bring_forward(ide);
            settle(100);
            QTest::keyClick(ide.keys, Qt::Key_End, Qt::ControlModifier);
            settle(100);
            const int last = shown_line(frame);
            for (std::size_t i = 0; i < sources.size(); ++i) {
                QString text;
                QFile file(sources[i]);
                if (file.open(QIODevice::ReadOnly)) text = QString::fromLatin1(file.readAll());
                if (lines_of(text) != last || editors[i].first.keys) continue;
                auto* plain = new QPlainTextEdit;
                plain->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
                plain->setLineWrapMode(QPlainTextEdit::NoWrap);
                plain->setPlainText(text);
                plain->moveCursor(QTextCursor::End);
                // A window of the same frame in the place of the IDE's, so that
                // a switch from one editor to another is the same within the
                // program for both.
                QMdiSubWindow* beside = area.addSubWindow(plain);
                beside->setGeometry(window->geometry());
                beside->show();
                editors[i] = {ide, CTyped{plain, new CPaints(plain->viewport()), beside}};
                break;
            }
        }
        for (const auto& [ide, plain] : editors)
            if (!ide.keys) end(3);
        settle(300);

        std::vector<const CTyped*> order;
        for (const auto& [ide, plain] : editors) order.insert(order.end(), {&ide, &plain});
        std::vector<std::vector<CRound>> rounds;
        for (int r = 0; r < kRounds; ++r) {
            begin_step("typing, round " + std::to_string(r + 1));
            rounds.push_back(type_round(order, r));
        }
        if (FILE* out = std::fopen(std::getenv("ZEK_TYPING_PROBE_TIMES"), "w")) {
            for (const std::vector<CRound>& round : rounds) {
                for (std::size_t i = 0; i + 1 < round.size(); i += 2)
                    std::fprintf(out, "%s%.4f %.4f %.3f %.3f", i == 0 ? "" : " ", round[i].cpu_ms_per_key,
                                 round[i + 1].cpu_ms_per_key, round[i].paints_per_key, round[i + 1].paints_per_key);
                std::fprintf(out, "\n");
            }
            std::fclose(out);
        }
        end(0);
    }

    // The caret's line as the status bar names it ("Ln 12, Col 1"), 0 when none.
    static int shown_line(QMainWindow& frame) {
        static const QRegularExpression shown(QStringLiteral("^Ln (\\d+),"));
        for (QLabel* label : frame.statusBar()->findChildren<QLabel*>())
            if (const QRegularExpressionMatch match = shown.match(label->text()); match.hasMatch())
                return match.captured(1).toInt();
        return 0;
    }

    static void end(int code) { _exit(code); }

    bool m_started = false;
    QElapsedTimer m_waiting;
};

void install_typing_probe() {
    ::unsetenv("LD_PRELOAD");
    QCoreApplication::instance()->installEventFilter(new CTypingProbe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_typing_probe)
