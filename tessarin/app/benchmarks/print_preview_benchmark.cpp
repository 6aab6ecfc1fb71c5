// File > Print Preview in the program as a user meets it, on the benchmarks'
// screen: a flowchart of 3,000 icons (about 157 pages) in the main macro, the
// command given, and the time until the preview's first page is drawn on
// screen, several times in one run of the program. first_seconds is the
// first preview of the run (it loads the print support); the aim is 1 s or
// less for every one. window_width, window_height and zoom_percent give the
// size the preview opened at and the zoom of its page.
#include "program_setting.h"
#include "tessarin/app/command_ids.h"
#include "tessarin/app/dialog_runner.h"
#include "tessarin/app/kelvar_app.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/document/flowline.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsView>
#include <QPrintPreviewWidget>

#include <string>
#include <vector>

namespace {

using namespace program_setting;

// Notes the first paint of the widget it watches.
class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Every insert command in turn, the decisions and loops empty.
void fill(KVFlowline& flowline, int icons) {
    for (int i = 0; i < icons; ++i)
        flowline.InsertAtEnd(flowline.CreateIcon(ID_INSERT_INPUT + i % (ID_INSERT_C_CODE - ID_INSERT_INPUT + 1)));
}

struct Shown {
    double seconds = 0;
    int width = 0;
    int height = 0;
    double zoom = 0;
    bool ok = false;
};

// The command, then the program's event loop until the preview has drawn a
// page; the preview is closed again.
Shown preview_once(tessarin::CKelvarApp& app) {
    Shown shown;
    QElapsedTimer wall;
    tessarin::set_dialog_answerer([&shown, &wall](QDialog& dialog) {
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        auto* view = preview != nullptr ? preview->findChild<QGraphicsView*>() : nullptr;
        if (view == nullptr) return;
        FirstPaint watch;
        view->viewport()->installEventFilter(&watch);
        dialog.show();
        while (!watch.painted && wall.elapsed() < 30000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        shown.seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        shown.ok = watch.painted && preview->pageCount() > 0;
        shown.width = dialog.frameGeometry().width();
        shown.height = dialog.frameGeometry().height();
        shown.zoom = preview->zoomFactor() * 100.0;
        view->viewport()->removeEventFilter(&watch);
        dialog.reject();
    });
    wall.start();
    app.get_main_frame()->Execute(tessarin::ID_FILE_PRINT_PREVIEW);
    tessarin::set_dialog_answerer({});
    return shown;
}

void BM_PrintPreviewOnScreen(benchmark::State& state) {
    ProgramSetting setting("16F84", true);
    auto app = start_program();
    if (!app) {
        state.SkipWithError("the program made no flowchart");
        return;
    }
    KVFlowline& main = *app->GetDocument()->GetMainMacro();
    fill(main, static_cast<int>(state.range(0)));
    main.FitScrollSize(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
    app->get_main_frame()->show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    std::vector<double> times;
    Shown last;
    for (auto _ : state) {
        last = preview_once(*app);
        if (!last.ok) {
            state.SkipWithError("the preview drew no page");
            break;
        }
        times.push_back(last.seconds);
        state.SetIterationTime(last.seconds);
    }
    answer_as_a_user("16F84");
    end_program(app);
    state.counters["first_seconds"] = times.empty() ? 0 : times.front();
    state.counters["median_seconds"] = benchmark_screen::median(times);
    state.counters["window_width"] = last.width;
    state.counters["window_height"] = last.height;
    state.counters["zoom_percent"] = last.zoom;
    state.SetLabel(benchmark_screen::CScreen::get().description());
}
BENCHMARK(BM_PrintPreviewOnScreen)->Arg(3000)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
