// How many engine steps a second the simulation runs when nothing else costs
// time (no timer between steps, no screen updates): a loop of calculations
// and decisions that never ends. The goal is at least 250,000 steps a second.
#include "tessarin/document/calculation_cmd.h"
#include "tessarin/document/decision_cmd.h"
#include "tessarin/document/document.h"
#include "tessarin/document/expr_parser.h"
#include "tessarin/document/loop_cmd.h"
#include "tessarin/sim/sim_engine.h"

#include <benchmark/benchmark.h>

namespace {

std::unique_ptr<KVCalculationCmd> calculation(const VarManager& vars, const std::vector<std::string>& lines) {
    auto icon = std::make_unique<KVCalculationCmd>();
    for (const std::string& text : lines) {
        auto line = std::make_unique<Calculation>();
        if (line->Parse(text, vars) != EXPR_OK) return nullptr;
        icon->get_lines().push_back(std::move(line));
    }
    return icon;
}

// Main: a loop that runs for ever, holding calculations and a decision with
// a calculation in each branch.
std::unique_ptr<CKelvarDoc> busy_flowchart() {
    auto doc = std::make_unique<CKelvarDoc>(ZEK_BIN_DIR);
    if (!doc->OnNewDocument()) return nullptr;
    VarManager& vars = doc->get_variables();
    for (const char* name : {"x", "y", "z", "v"}) vars.AddVariable(name);
    auto body = std::make_unique<KVLoopCmd>();
    body->init_branches("Main");
    body->set_condition("1");
    auto choice = std::make_unique<KVDecisionCmd>();
    choice->init_branches("Main");
    choice->set_condition("y = 3");
    auto count = calculation(vars, {"x = x + 1", "y = x AND 7"});
    auto right = calculation(vars, {"z = z + 1"});
    auto lower = calculation(vars, {"v = v XOR x"});
    if (!count || !right || !lower) return nullptr;
    choice->right_branch().InsertAtEnd(std::move(right));
    choice->lower_branch().InsertAtEnd(std::move(lower));
    body->Body().InsertAtEnd(std::move(count));
    body->Body().InsertAtEnd(std::move(choice));
    doc->GetMainMacro()->InsertAtEnd(std::move(body));
    return doc;
}

void steps_of_calculations_and_decisions(benchmark::State& state) {
    auto doc = busy_flowchart();
    if (!doc) {
        state.SkipWithError("the flowchart cannot be made");
        return;
    }
    doc->GetDevice()->SimulationStarted();
    KVSimEngine engine(*doc);
    engine.set_running_free(true);
    engine.set_break(false);
    std::int64_t steps = 0;
    for (auto _ : state) {
        if (!engine.EngineStep()) {
            state.SkipWithError("the loop ended");
            return;
        }
        ++steps;
    }
    state.SetItemsProcessed(steps);
    state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(steps_of_calculations_and_decisions);

}  // namespace

BENCHMARK_MAIN();
