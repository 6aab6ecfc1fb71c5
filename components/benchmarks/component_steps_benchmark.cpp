// What the five components cost one simulation step when they are reached
// through their libraries as the host reaches them: every component's pins
// read and written, and one macro call. The host's engine aims at 100,000
// steps a second with all five attached, so one pass here must stay well
// under 10 microseconds.
#include "components/common/tests/component_test_support.h"
#include "components/tests/loaded_component.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace tessarin;
using namespace component_test;

void all_five_components_one_step(benchmark::State& state) {
    std::vector<std::unique_ptr<LoadedLibrary>> libraries;
    std::vector<std::unique_ptr<ITessarinComponent>> components;
    for (const ComponentKind& kind : kComponentKinds) {
        libraries.push_back(std::make_unique<LoadedLibrary>());
        if (!libraries.back()->open(kind.library)) {
            state.SkipWithError(("cannot load " + std::string(kind.library)).c_str());
            return;
        }
        components.push_back(libraries.back()->create(kind.class_id));
        ITessarinComponent& c = *components.back();
        connect_as_desired(c);
        c.put_ClockSpeed(4000000);
        c.StartSimulation();
    }
    ITessarinComponent& leds = *components.back();
    std::uint8_t led = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < components.size(); ++k) {
            Variant levels;
            components[k]->SimReadPins(&levels);
            components[k]->SimWritePins(Variant::bools(
                std::vector<std::int32_t>(static_cast<std::size_t>(kComponentKinds[k].pins), (led & 1) ? 1 : 0)));
        }
        std::uint8_t returned = 0;
        Variant affected;
        std::int32_t cycles = 0;
        leds.SimMacroCall(0, Variant::bytes({static_cast<std::uint8_t>(led++ & 7)}), &returned, &affected, &cycles);
        benchmark::DoNotOptimize(cycles);
    }
    state.SetItemsProcessed(state.iterations());
    components.clear();
}
BENCHMARK(all_five_components_one_step);

}  // namespace

BENCHMARK_MAIN();
