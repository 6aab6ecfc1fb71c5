// How long a redraw of a long flowchart takes at each zoom: the view redraws
// the whole visible part on every scroll, selection change and drag step;
// and how long the print preview of a 3,000-icon flowchart takes to show.
#include "tessarin/document/document.h"
#include "tessarin/document/flowline.h"
#include "tessarin/ui/icon_drawing.h"
#include "tessarin/ui/kelvar_view.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void ensure_application() {
    static int argc = 1;
    static char name[] = "tessarin_ui_benchmarks";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
    }
}

// Every insert command in turn, the decisions and loops empty.
void fill(KVFlowline& flowline, int icons) {
    flowline.InitMacro("Main");
    for (int i = 0; i < icons; ++i) {
        flowline.InsertAtEnd(flowline.CreateIcon(ID_INSERT_INPUT + i % (ID_INSERT_C_CODE - ID_INSERT_INPUT + 1)));
    }
}

void BM_DrawFlowline(benchmark::State& state) {
    ensure_application();
    KVFlowline flowline;
    fill(flowline, 200);
    const double zoom = static_cast<double>(state.range(0)) / 10.0;
    QImage image(800, 600, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setTransform(QTransform(zoom, 0, 0, -zoom, 0, 0));
        draw_flowline(painter, flowline, KVFlowline::VIEW_ORIGIN);
    }
}
BENCHMARK(BM_DrawFlowline)->Arg(4)->Arg(2)->Arg(1);

// The pages of File > Print Preview of a flowchart of 3,000 icons (about 157
// pages), without the window: the preview lays out and draws every page
// before it shows. What the user waits for on screen is
// BM_PrintPreviewOnScreen (tessarin_app_benchmarks).
void BM_PrintPreviewPagesWithoutWindow(benchmark::State& state) {
    ensure_application();
    KVFlowline flowline;
    fill(flowline, static_cast<int>(state.range(0)));
    flowline.FitScrollSize(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
    CKelvarDoc document{std::string()};
    CKelvarView view(document);
    view.SetFlowline(&flowline);
    view.OnInitialUpdate();
    QPrinter printer(QPrinter::HighResolution);
    int pages = 0;
    for (auto _ : state) {
        QPrintPreviewWidget preview(&printer);
        QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, [&view](QPrinter* p) { view.Print(*p); });
        preview.updatePreview();
        pages = preview.pageCount();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PrintPreviewPagesWithoutWindow)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
