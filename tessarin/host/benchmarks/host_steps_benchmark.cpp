// How many simulation engine steps a second a 16F84 flowchart runs with all
// five components attached through their libraries, found in the build's
// registry: every step exchanges the pins of all five with the chip (their
// levels read into the ports, the chip's levels written back) around one
// calculation of an endless loop. The goal is at least 100,000 steps a second
// (items_per_second).
#include "components/interface/component_class_ids.h"
#include "tessarin/document/calculation_cmd.h"
#include "tessarin/document/expr_parser.h"
#include "tessarin/document/loop_cmd.h"
#include "tessarin/document/requests.h"
#include "tessarin/host/component_host.h"
#include "tessarin/host/library_factory.h"
#include "tessarin/sim/sim_engine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const char* const FIVE[] = {
    tessarin::kDorvel4ClassId,  tessarin::kDorvel1ClassId, tessarin::kLcdClassId,
    tessarin::kSwitchesClassId, tessarin::kLedsClassId,
};

// Main: a loop that runs for ever around "x = x + 1".
bool endless_loop(CKelvarDoc& document) {
    VarManager& vars = document.get_variables();
    vars.AddVariable("x");
    auto line = std::make_unique<Calculation>();
    if (line->Parse("x = x + 1", vars) != EXPR_OK) return false;
    auto count = std::make_unique<KVCalculationCmd>();
    count->get_lines().push_back(std::move(line));
    auto loop = std::make_unique<KVLoopCmd>();
    loop->init_branches("Main");
    loop->set_condition("1");
    loop->Body().InsertAtEnd(std::move(count));
    document.GetMainMacro()->InsertAtEnd(std::move(loop));
    return true;
}

void engine_steps_with_all_five_attached(benchmark::State& state) {
    ::setenv("ZEK_REGISTRY_CLASSES", ZEK_BIN_DIR "/../etc/registry-classes.txt", 1);
    RecordingRequests requests;
    tessarin_host::LibraryComponentFactory factory(ZEK_BIN_DIR);
    tessarin_host::ComponentsToolboxEntries toolbox;
    CKelvarDoc document(ZEK_BIN_DIR, &factory);
    tessarin_host::KVComponentHost host(document, factory, toolbox);
    requests.target_answers.push_back(std::string("16F84"));
    if (!document.OnNewDocument() || !endless_loop(document)) {
        state.SkipWithError("no 16F84 flowchart");
        return;
    }
    for (const char* id : FIVE) {
        if (!host.add_component_of_class(tessarin::ClassId::parse(id).value())) {
            state.SkipWithError(("cannot attach " + std::string(id) + ": " + factory.problem()).c_str());
            return;
        }
    }
    document.GetDevice()->SimulationStarted();
    for (const auto& macro : document.get_macros()) macro->ResetSimulation();
    KVSimEngine engine(document);
    host.PushComponentSettings();
    for (const auto& entry : document.get_components()) entry->get_component()->StartSimulation();
    engine.set_running_free(true);
    engine.set_break(false);
    for (auto _ : state) {
        if (!engine.EngineStep()) {
            state.SkipWithError("the endless loop ended");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    for (const auto& entry : document.get_components()) entry->get_component()->StopSimulation();
}
BENCHMARK(engine_steps_with_all_five_attached);

}  // namespace

BENCHMARK_MAIN();
