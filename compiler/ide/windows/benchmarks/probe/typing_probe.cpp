// Preloaded into zekw by the typing benchmark, it types as a user does at the
// end of the file zekw opened (ZEK_TYPING_PROBE_SOURCE), and beside it into a
// plain Qt editor (QPlainTextEdit) holding the same file, shown on the same
// display at the size of the source window's text: Ctrl+End in each, then
// rounds of keys ("x" and Backspace in turn), each key delivered and its
// repaint drawn before the next. The two editors take turns, round by round
// (each round the other one first), so that a machine's load falls on both
// alike. For each round it writes a line to ZEK_TYPING_PROBE_TIMES: the
// processor time of the whole program (every thread) a key in the IDE and in
// the plain editor, in milliseconds, and the paints a key got in each; then
// it ends the program with code 0. Codes 2 and 3: no source window was
// found, or Ctrl+End did not take the IDE's caret to the file's last line.
// A run that takes more than two minutes is ended by the alarm.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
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

constexpr int kRounds = 9;
constexpr int kKeysPerRound = 40;

double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Counts the paint events of one widget.
class CPaints : public QObject {
public:
    explicit CPaints(QWidget* watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// One of the two editors: the widget that takes its keys and its viewport.
struct CTyped {
    QWidget* keys = nullptr;
    CPaints* paints = nullptr;
};

// What one round of one editor cost.
struct CRound {
    double cpu_ms_per_key = 0;
    double paints_per_key = 0;
};

// Lets the window system and the event loop settle (a window raised, its
// exposure painted) for `ms` of wall time, mostly asleep.
void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The key delivered, then what it posted, until its repaint was drawn.
void key_and_paint(const CTyped& editor, Qt::Key key) {
    const int before = editor.paints->count;
    QTest::keyClick(editor.keys, key);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    while (editor.paints->count == before && clock.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

CRound type_round(const CTyped& editor) {
    editor.keys->window()->raise();
    editor.keys->window()->activateWindow();
    editor.keys->setFocus();
    settle(150);
    const int paints = editor.paints->count;
    const double start = cpu_ms();
    for (int k = 0; k < kKeysPerRound; ++k) key_and_paint(editor, k % 2 == 0 ? Qt::Key_X : Qt::Key_Backspace);
    const double spent = cpu_ms() - start;
    return {spent / kKeysPerRound, static_cast<double>(editor.paints->count - paints) / kKeysPerRound};
}

class CTypingProbe : public QObject {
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
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* frame = qobject_cast<QMainWindow*>(widget);
            auto* area = frame ? frame->findChild<QMdiArea*>() : nullptr;
            if (!area || area->subWindowList().isEmpty() || !area->activeSubWindow()) continue;
            auto* view = area->activeSubWindow()->findChild<QAbstractScrollArea*>();
            if (!view) end(2);
            m_started = true;
            QTimer::singleShot(0, this, [this, frame, view] { run(*frame, *view); });
            return;
        }
        QTimer::singleShot(20, this, [this] { find_source(); });
    }

    void run(QMainWindow& frame, QAbstractScrollArea& view) {
        settle(300);
        const CTyped ide{view.viewport(), new CPaints(view.viewport())};
        QTest::keyClick(ide.keys, Qt::Key_End, Qt::ControlModifier);
        settle(100);
        if (!shows_last_line(frame)) end(3);

        QString text;
        QFile file(QString::fromLocal8Bit(std::getenv("ZEK_TYPING_PROBE_SOURCE")));
        if (file.open(QIODevice::ReadOnly)) text = QString::fromLatin1(file.readAll());
        auto* plain = new QPlainTextEdit;
        plain->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        plain->setLineWrapMode(QPlainTextEdit::NoWrap);
        plain->setPlainText(text);
        plain->resize(view.size());
        plain->show();
        plain->moveCursor(QTextCursor::End);
        const CTyped other{plain, new CPaints(plain->viewport())};
        settle(300);

        std::vector<std::pair<CRound, CRound>> rounds;
        for (int r = 0; r < kRounds; ++r) {
            alarm(kDeadlineSeconds);
            if (r % 2 == 0) {
                const CRound first = type_round(ide);
                rounds.emplace_back(first, type_round(other));
            } else {
                const CRound first = type_round(other);
                rounds.emplace_back(type_round(ide), first);
            }
        }
        if (FILE* out = std::fopen(std::getenv("ZEK_TYPING_PROBE_TIMES"), "w")) {
            for (const auto& [in_ide, in_plain] : rounds)
                std::fprintf(out, "%.4f %.4f %.3f %.3f\n", in_ide.cpu_ms_per_key, in_plain.cpu_ms_per_key,
                             in_ide.paints_per_key, in_plain.paints_per_key);
            std::fclose(out);
        }
        end(0);
    }

    // The status bar names the file's last line as the caret's.
    static bool shows_last_line(QMainWindow& frame) {
        const QString wanted = QStringLiteral("Ln %1,").arg(std::atoi(std::getenv("ZEK_TYPING_PROBE_LINES")));
        for (QLabel* label : frame.statusBar()->findChildren<QLabel*>())
            if (label->text().startsWith(wanted)) return true;
        return false;
    }

    static void end(int code) { _exit(code); }

    bool m_started = false;
};

void install_typing_probe() {
    ::unsetenv("LD_PRELOAD");
    QCoreApplication::instance()->installEventFilter(new CTypingProbe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_typing_probe)
