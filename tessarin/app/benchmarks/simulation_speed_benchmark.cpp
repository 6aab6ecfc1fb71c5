// How fast "As fast as possible" runs a user's flowchart in the program: the
// seven-segment counter driven by timer 0 on a 16F84 at 4 MHz (timer 0 at
// 1:256 overflows 15.26 times a second; each interrupt counts, and the main
// loop shows the count on a Dorvel1 over and over), run from Go until the
// ninth interrupt. The counters give the chip's time and the wall-clock time
// it took: chip_speed is their ratio, 1 when the simulation keeps the chip's
// pace.
#include "tessarin/app/command_ids.h"
#include "tessarin/app/dialog_runner.h"
#include "tessarin/app/frame_simulation.h"
#include "tessarin/app/kelvar_app.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/document/calculation.h"
#include "tessarin/document/calculation_cmd.h"
#include "tessarin/document/expr_parser.h"
#include "tessarin/document/interrupt_cmd.h"
#include "tessarin/document/loop_cmd.h"
#include "tessarin/document/macro_call_cmd.h"

#include "platform/ui.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QRadioButton>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

void ensure_application() {
    static int argc = 1;
    static char name[] = "tessarin_app_benchmarks";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
    }
}

// The start-up dialog makes a new flowchart, the target dialog takes the
// chip; every message box is answered OK.
void answer_as_a_user(const std::string& chip) {
    tessarin::set_dialog_answerer([chip](QDialog& dialog) {
        if (auto* create = dialog.findChild<QRadioButton*>("1000")) create->setChecked(true);
        if (auto* chips = dialog.findChild<QListWidget*>("1057")) {
            const auto found = chips->findItems(QString::fromStdString(chip), Qt::MatchExactly);
            if (!found.isEmpty()) chips->setCurrentItem(found.front());
        }
        dialog.accept();
    });
    platform::set_message_box_handler([](const std::string&, const std::string&, platform::MessageIcon,
                                         platform::MessageButtons) { return int(platform::ANSWER_OK); });
}

std::unique_ptr<KVCalculationCmd> calculation(const std::string& text, const VarManager& variables) {
    auto icon = std::make_unique<KVCalculationCmd>();
    auto line = std::make_unique<Calculation>();
    if (line->Parse(text, variables) != EXPR_OK) return nullptr;
    icon->get_lines().push_back(std::move(line));
    return icon;
}

// The counter: main enables timer 0 at 1:256 and shows COUNT for ever; the
// timer's macro counts. False when a piece is missing.
bool build_counter(tessarin::CKelvarApp& app) {
    CKelvarDoc& doc = *app.GetDocument();
    doc.set_clock(4000000);
    doc.get_variables().AddVariable("COUNT");
    const auto& entries = app.toolbox_entries().Entries();
    int button = -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].tooltip == "Dorvel1") button = int(i);
    if (button < 0 || !app.get_main_frame()->Execute(tessarin::ID_ADD_COMPONENT_FIRST + button)) return false;
    const std::string display = doc.get_components().front()->get_display_name();

    auto timer = std::make_unique<KVInterruptCmd>();
    timer->set_enable(true);
    timer->set_source(1);
    timer->set_prescaler_option(7);
    auto show = std::make_unique<KVMacroCallCmd>();
    show->set_macro_name("ShowDigit");
    show->set_component_macro(true);
    show->set_instance_name(display);
    for (const char* parameter : {"COUNT", "0"}) {
        auto operand = std::make_unique<KVOperand>();
        if (!operand->SetOperand(parameter)) return false;
        show->get_parameters().push_back(std::move(operand));
    }
    auto forever = std::make_unique<KVLoopCmd>();
    forever->init_branches("Main");
    forever->set_condition("1");
    forever->Body().InsertAtEnd(std::move(show));
    KVFlowline& main = *doc.GetMainMacro();
    main.InsertAtEnd(std::move(timer));
    main.InsertAtEnd(std::move(forever));
    auto count = calculation("COUNT = COUNT + 1", doc.get_variables());
    KVFlowline* interrupt = doc.FindMacro("INTERRUPT_TMR0");
    if (!count || interrupt == nullptr) return false;
    interrupt->InsertAtEnd(std::move(count));
    doc.set_speed_index(0);
    return true;
}

void BM_TimerCounterAtTheFastestSpeed(benchmark::State& state) {
    ensure_application();
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("zek-sim-speed-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    ::setenv("ZEK_REGISTRY_USER", (folder + "/user.reg").c_str(), 1);
    ::setenv("ZEK_REGISTRY_MACHINE", (folder + "/machine.reg").c_str(), 1);
    ::setenv("ZEK_REGISTRY_CLASSES", ZEK_BIN_DIR "/../etc/registry-classes.txt", 1);
    answer_as_a_user("16F84");
    double chip_seconds = 0;
    double wall_seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<tessarin::CKelvarApp>();
        app->set_program_folder(ZEK_BIN_DIR "/");
        const bool started = app->init_instance({});
        // The start-up dialog's choice arrives as a posted command.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        if (!started || app->GetDocument() == nullptr) {
            state.SkipWithError("the program made no flowchart");
            break;
        }
        if (!build_counter(*app)) {
            state.SkipWithError("the counter could not be built (is the Dorvel1 component registered?)");
            break;
        }
        app->get_main_frame()->show();
        QApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer wall;
        wall.start();
        app->get_main_frame()->Execute(tessarin::ID_SIM_RUN);
        KVSimControl& control = app->get_frame_simulation()->Control();
        while (control.IsSimulating() && app->GetDocument()->get_variables().GetVariableValue("COUNT") < 9 &&
               wall.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        wall_seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        chip_seconds = control.simulated_seconds();
        state.PauseTiming();
        app->get_main_frame()->Execute(tessarin::ID_SIM_STOP);
        app->GetDocument()->SetModifiedFlag(false);
        app.reset();
        state.ResumeTiming();
    }
    tessarin::set_dialog_answerer({});
    platform::set_message_box_handler({});
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    state.counters["chip_seconds"] = chip_seconds;
    state.counters["wall_seconds"] = wall_seconds;
    state.counters["chip_speed"] = wall_seconds > 0 ? chip_seconds / wall_seconds : 0;
}
BENCHMARK(BM_TimerCounterAtTheFastestSpeed)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
