// How fast a simulation step evaluates a typical calculation line (goal: a
// million evaluations per second or more): read from its text each time, and
// read once into its program as the simulation evaluates it.
#include "tessarin/document/expr_parser.h"
#include "tessarin/document/operands.h"

#include <benchmark/benchmark.h>

namespace {

// The variables a, b and c with their values.
VarManager three_variables() {
    VarManager variables;
    for (const char* name : {"a", "b", "c"}) variables.AddVariable(name);
    variables.SetVariableValue("a", 17);
    variables.SetVariableValue("b", 5);
    variables.SetVariableValue("c", 200);
    return variables;
}

void evaluate_calculation(benchmark::State& state) {
    const VarManager variables = three_variables();
    for (auto _ : state) {
        KVExprParser parser;
        std::uint32_t cycles = 0;
        benchmark::DoNotOptimize(parser.Evaluate("a + b * 2 - (c MOD 7)", &variables, cycles));
        benchmark::DoNotOptimize(cycles);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(evaluate_calculation);

// The same line read once into its program, as the simulation keeps it, and
// evaluated again and again.
void evaluate_read_program(benchmark::State& state) {
    const VarManager variables = three_variables();
    const KVExprProgram program("a + b * 2 - (c MOD 7)");
    for (auto _ : state) {
        std::uint32_t cycles = 0;
        benchmark::DoNotOptimize(program.Evaluate(variables, cycles));
        benchmark::DoNotOptimize(cycles);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(evaluate_read_program);

}  // namespace

BENCHMARK_MAIN();
