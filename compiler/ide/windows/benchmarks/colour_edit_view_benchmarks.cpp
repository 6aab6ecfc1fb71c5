// The colour edit control's widget alone, offscreen, on a 100,000-line C
// file: opening, colouring and painting it, and one key typed with
// recolouring and the repaint it causes, at the start, middle and end of the
// file. These time the control's own share of a key, not what a user waits
// for: in the IDE on screen a key also goes through the frame (the caret
// line, the status bar, the window's notices) and is drawn on a real screen,
// which costs several times more. The offscreen platform is forced so that
// the control's share is measured alike on every machine.
#include "compiler/ide/windows/colour_edit_view.h"

#include "compiler/ide/editor/benchmarks/c_file_text.h"
#include "compiler/ide/editor/syntax_colouring.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QWindow>

#include <cstdlib>
#include <string>

namespace {

constexpr int kLines = 100000;
constexpr CColourFormats kFormats{true, rgb(0, 0, 0), rgb(0, 0, 255), rgb(0, 128, 0), rgb(128, 0, 128)};

void ensure_application() {
    static int argc = 1;
    static char name[] = "zek_ide_windows_benchmarks";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        new QApplication(argc, argv);
    }
}

void open_and_colour(ColourEditView& view, const std::string& text) {
    set_text(view, text);
    CHARFORMATA format{};
    format.cbSize = sizeof format;
    format.crTextColor = kFormats.text;
    view.send_message(EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
    colorize_range(view, kFormats, 0, -1);
    view.viewport()->repaint();
}

// Counts the paints a widget gets, so that each benchmark shows that its key
// was painted (and painted once), as a user would see it.
class CPaintCount : public QObject {
public:
    explicit CPaintCount(QWidget* watched) : m_watched(watched) { watched->installEventFilter(this); }
    ~CPaintCount() override { m_watched->removeEventFilter(this); }
    CPaintCount(const CPaintCount&) = delete;
    CPaintCount& operator=(const CPaintCount&) = delete;
    // Reports the paints per key; false (with the run marked failed) when a
    // key was not painted.
    bool report(benchmark::State& state) const {
        const double keys = static_cast<double>(state.iterations()) * 2;
        state.counters["paints_per_key"] = keys > 0 ? m_paints / keys : 0;
        if (keys > 0 && m_paints < keys) {
            state.SkipWithError("a key was not painted");
            return false;
        }
        return true;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++m_paints;
        }
        return false;
    }

private:
    QWidget* m_watched;
    double m_paints = 0;
};

// What the event loop does after a key: the notices and repaint requests the
// key posted are delivered (the repaint paints what the key changed), so
// that nothing piles up from one key to the next.
void after_key() { QCoreApplication::sendPostedEvents(); }

bool shown(const QWidget& widget) { return widget.windowHandle() != nullptr && widget.windowHandle()->isExposed(); }

// The window around the control: nothing it posts is timed here.
struct CIgnoredNotices : CEditParent {
    void on_edit_notice(std::uint32_t, WPARAM, LPARAM) override {}
};
CIgnoredNotices g_ignored_notices;

void BM_ViewOpenColourAndPaint100kLines(benchmark::State& state) {
    ensure_application();
    const std::string text = zek_bench::generated_c_file(kLines);
    for (auto _ : state) {
        ColourEditView view(WS_VSCROLL, g_ignored_notices);
        view.resize(800, 600);
        view.show();
        open_and_colour(view, text);
    }
    zek_bench::report_peak_memory(state);
}
BENCHMARK(BM_ViewOpenColourAndPaint100kLines)->Unit(benchmark::kMillisecond);

// A key typed and taken back in the control alone, offscreen: each through
// the widget's key handling, the recolouring a C window asks for, and a
// repaint. Not the IDE's key on screen (see the top of the file).
void BM_EditControlAloneOffscreenTypeRecolourRepaint(benchmark::State& state) {
    ensure_application();
    static ColourEditView* view = [] {
        auto* made = new ColourEditView(WS_VSCROLL, g_ignored_notices);
        made->resize(800, 600);
        made->show();
        // Only a window the screen shows is painted (checked below).
        static_cast<void>(QTest::qWaitForWindowExposed(made));
        open_and_colour(*made, zek_bench::generated_c_file(kLines));
        return made;
    }();
    const auto line = static_cast<std::int32_t>(state.range(0));
    view->send_message(WM_VSCROLL, static_cast<WPARAM>(make_long64(SB_THUMBTRACK, line)), 0);
    const auto start = static_cast<std::int32_t>(view->send_message(EM_LINEINDEX, static_cast<WPARAM>(line + 4), 0));
    if (!shown(*view)) {
        state.SkipWithError("the window is not shown");
        return;
    }
    const CPaintCount paints(view->viewport());
    for (auto _ : state) {
        set_selection(*view, start + 8, start + 8);
        QTest::keyClick(view->viewport(), Qt::Key_X);
        CHARRANGE range = get_selection(*view);
        if (recolour_range(*view, range, CEditOperation::insertion, 'x') == 1) {
            colorize_range(*view, kFormats, range.cpMin, range.cpMax);
        }
        after_key();
        QTest::keyClick(view->viewport(), Qt::Key_Backspace);
        range = get_selection(*view);
        if (recolour_range(*view, range, CEditOperation::deletion, 'x') == 1) {
            colorize_range(*view, kFormats, range.cpMin, range.cpMax);
        }
        after_key();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    paints.report(state);
}
BENCHMARK(BM_EditControlAloneOffscreenTypeRecolourRepaint)
    ->Arg(0)
    ->Arg(kLines / 2)
    ->Arg(kLines - 60)
    ->Unit(benchmark::kMillisecond);

// The same key typed and taken back in Qt's plain text editor on the same
// file, as the measure the control's typing is held to: shown like the
// control (a fixed-pitch font, lines not wrapped, the benchmark's line at the
// top of the view), the key at the same place.
void BM_PlainTextEditTypeRepaint(benchmark::State& state) {
    ensure_application();
    static QPlainTextEdit* edit = [] {
        auto* made = new QPlainTextEdit;
        made->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        made->setLineWrapMode(QPlainTextEdit::NoWrap);
        made->resize(800, 600);
        made->show();
        static_cast<void>(QTest::qWaitForWindowExposed(made));
        made->setPlainText(QString::fromStdString(zek_bench::generated_c_file(kLines)));
        made->viewport()->repaint();
        return made;
    }();
    const auto line = static_cast<int>(state.range(0));
    QTextCursor cursor(edit->document()->findBlockByNumber(line + 4));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 8);
    edit->setTextCursor(cursor);
    // The plain editor scrolls by lines: the value is the top line.
    edit->verticalScrollBar()->setValue(line);
    QTest::keyClick(edit, Qt::Key_X);
    const bool typed = edit->textCursor().block().text().mid(8, 1) == QStringLiteral("x");
    QTest::keyClick(edit, Qt::Key_Backspace);
    if (!typed) {
        state.SkipWithError("the editor took no key");
        return;
    }
    if (edit->cursorForPosition(QPoint(0, 0)).blockNumber() != line) {
        state.SkipWithError("the line is not at the top of the view");
        return;
    }
    if (!shown(*edit)) {
        state.SkipWithError("the window is not shown");
        return;
    }
    const CPaintCount paints(edit->viewport());
    for (auto _ : state) {
        QTest::keyClick(edit, Qt::Key_X);
        after_key();
        QTest::keyClick(edit, Qt::Key_Backspace);
        after_key();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    paints.report(state);
}
BENCHMARK(BM_PlainTextEditTypeRepaint)->Arg(0)->Arg(kLines / 2)->Arg(kLines - 60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
