// File > Print Preview in the program as a user meets it, on the benchmarks'
// screen: a flowchart of 3,000 icons (about 157 pages) in the main macro, the
// command given, and the time until the preview's first page is drawn on
// screen, several times in one run of the program. first_seconds is the
// first preview of the run (it loads the print support); the aim is 1 s or
// less for every one. window_width, window_height and zoom_percent give the
// size the preview opened at and the zoom of its page.
//
// BM_PrintPreviewInAFreshProgram: the same as a user meets it from the first
// key: the flowchart saved to a file, Tessarin started anew on it (a fresh
// process each time, on the benchmarks' screen, under openbox where
// installed) with a probe preloaded (probe/print_preview_probe.cpp) that
// opens the File menu, presses its "v" and times until the page's pixels are
// on the display, four times in each run. first_seconds and later_seconds are
// the medians of the first preview of each run and of the later ones,
// first_worst_seconds and later_worst_seconds the slowest (the aim, 1 s,
// holds for every preview), and first_change_seconds the median time until
// the screen first changes after the key (the menu gone, or the preview).
// A figure that misses its aim is named in the label and on the error
// stream.
#include "program_setting.h"
#include "tessarin/app/command_ids.h"
#include "tessarin/app/dialog_runner.h"
#include "tessarin/app/kelvar_app.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/document/flowline.h"
#include "widgets/tests/run_until.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsView>
#include <QPrintPreviewWidget>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/process.h"

namespace {

using namespace program_setting;

// A preview on screen within a second, every time.
constexpr double PREVIEW_SECONDS_AIM = 1.0;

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
        widgets_test::run_until([&watch] { return watch.painted; }, 30000);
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
    auto app = start_program(state);
    if (!app) return;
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
    Aims aims("BM_PrintPreviewOnScreen");
    aims.at_most(state, "first_seconds", state.counters["first_seconds"], PREVIEW_SECONDS_AIM);
    aims.at_most(state, "worst_seconds", times.empty() ? 0 : *std::max_element(times.begin(), times.end()),
                 PREVIEW_SECONDS_AIM);
    aims.label(state);
}
BENCHMARK(BM_PrintPreviewOnScreen)->Arg(3000)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// The exit code of the probe after its last preview.
constexpr int kProbeDone = 78;

// The previews of one run of the program on the file: the seconds to the
// page and to the first change on screen, each preview in turn; empty when
// the run failed (the problem says why).
std::vector<std::pair<double, double>> previews_of_a_fresh_program(const std::string& file, const std::string& settings,
                                                                   std::string& problem) {
    const std::string times = settings + "/previews.txt";
    std::remove(times.c_str());
    platform::ProcessOptions options;
    options.output_file = settings + "/run.log";
    options.timeout_ms = 180000;
    options.environment = benchmark_screen::CScreen::get().environment();
    options.environment.emplace_back("LD_PRELOAD", ZEK_PRINT_PREVIEW_PROBE);
    options.environment.emplace_back("ZEK_PREVIEW_PROBE_OUT", times);
    options.environment.emplace_back("XDG_CONFIG_HOME", settings);
    options.environment.emplace_back("HOME", settings);
    const std::string program = benchmark_screen::program_folder(ZEK_BIN_DIR) + "/tessarin";
    const platform::ProcessResult run = platform::run_process({program, file}, options, "");
    std::vector<std::pair<double, double>> previews;
    std::ifstream in(times);
    std::string word;
    for (double shown = 0, changed = 0; in >> word;) {
        if (word == "problem:") {
            std::getline(in >> std::ws, problem);
            return {};
        }
        shown = std::stod(word);
        if (!(in >> changed)) break;
        previews.emplace_back(shown, changed);
    }
    if (run.outcome != platform::ProcessResult::Outcome::Exited || run.exit_code != kProbeDone) {
        std::string how;
        switch (run.outcome) {
        case platform::ProcessResult::Outcome::NotStarted: how = "it did not start: " + run.problem; break;
        case platform::ProcessResult::Outcome::Exited: how = "exit code " + std::to_string(run.exit_code); break;
        case platform::ProcessResult::Outcome::Signalled: how = "signal " + std::to_string(run.signal); break;
        case platform::ProcessResult::Outcome::TimedOut: how = "still running after 180 s"; break;
        }
        problem = "the program ended without its previews after " + std::to_string(previews.size()) + " (" + how +
                  "; see " + options.output_file + ")";
        return {};
    }
    return previews;
}

void BM_PrintPreviewInAFreshProgram(benchmark::State& state) {
    ProgramSetting setting("16F84", true);
    const std::string folder = platform::make_temporary_folder("zek-preview");
    const std::string file = folder + "/long.tsf";
    {
        CKelvarDoc document(ZEK_BIN_DIR);
        if (!document.OnNewDocument()) {
            state.SkipWithError("no new flowchart");
            return;
        }
        fill(*document.GetMainMacro(), static_cast<int>(state.range(0)));
        if (!document.OnSaveDocument(file)) {
            state.SkipWithError("the flowchart could not be saved");
            return;
        }
    }
    std::vector<double> first;
    std::vector<double> later;
    std::vector<double> first_change;
    for (auto _ : state) {
        std::string problem;
        const auto previews = previews_of_a_fresh_program(file, folder, problem);
        if (previews.empty()) {
            state.SkipWithError(problem.empty() ? "the program showed no preview" : problem.c_str());
            break;
        }
        first.push_back(previews.front().first);
        first_change.push_back(previews.front().second);
        for (std::size_t i = 1; i < previews.size(); ++i) later.push_back(previews[i].first);
        state.SetIterationTime(previews.front().first);
    }
    const auto worst = [](const std::vector<double>& times) {
        return times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    };
    state.counters["first_seconds"] = benchmark_screen::median(first);
    state.counters["first_worst_seconds"] = worst(first);
    state.counters["first_change_seconds"] = benchmark_screen::median(first_change);
    state.counters["later_seconds"] = benchmark_screen::median(later);
    state.counters["later_worst_seconds"] = worst(later);
    Aims aims("BM_PrintPreviewInAFreshProgram");
    aims.at_most(state, "first_worst_seconds", worst(first), PREVIEW_SECONDS_AIM);
    aims.at_most(state, "later_worst_seconds", worst(later), PREVIEW_SECONDS_AIM);
    aims.label(state);
}
BENCHMARK(BM_PrintPreviewInAFreshProgram)->Arg(3000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
