// How long a redraw of a long flowchart takes at each zoom: the view redraws
// the whole visible part on every scroll, selection change and drag step.
#include "tessarin/document/flowline.h"
#include "tessarin/ui/icon_drawing.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void ensure_application() {
    static int argc = 1;
    static char name[] = "tessarin_ui_benchmarks";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QGuiApplication(argc, argv);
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

}  // namespace

BENCHMARK_MAIN();
