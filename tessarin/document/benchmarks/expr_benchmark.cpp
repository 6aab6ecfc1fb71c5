// How fast a simulation step evaluates a typical calculation line (goal: a
// million evaluations per second or more).
#include "tessarin/document/expr_parser.h"
#include "tessarin/document/operands.h"

#include <benchmark/benchmark.h>

namespace {

void evaluate_calculation(benchmark::State& state) {
    VarManager variables;
    for (const char* name : {"a", "b", "c"}) variables.AddVariable(name);
    variables.SetVariableValue("a", 17);
    variables.SetVariableValue("b", 5);
    variables.SetVariableValue("c", 200);
    for (auto _ : state) {
        KVExprParser parser;
        std::uint32_t cycles = 0;
        benchmark::DoNotOptimize(parser.Evaluate("a + b * 2 - (c MOD 7)", &variables, cycles));
        benchmark::DoNotOptimize(cycles);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(evaluate_calculation);

}  // namespace

BENCHMARK_MAIN();
