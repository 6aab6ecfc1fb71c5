// Programming 256 words into the simulated chip on the real clock: how long
// the chip saw the run take, against the shortest write cycles it accepts and
// against the driver's nominal timing ((10 + 1) ms a word, the erase, the bits).
#include "velmo/engine/programmer.h"

#include "platform/simulated_pic.h"

#include <benchmark/benchmark.h>

namespace {

void BM_Program256Words(benchmark::State& state) {
    constexpr int WORDS = 256;
    velmo::Settings settings;
    velmo::QuietView view;
    platform::SimulatedPic calibration_chip(0x378, true);
    velmo::Programmer calibrate(settings, calibration_chip, view);
    calibrate.calibrateDelay();
    for (auto _ : state) {
        platform::SimulatedPic chip(0x378, true);
        velmo::Programmer programmer(settings, chip, view);
        programmer.eraseChip();
        programmer.setProgramMode(true);
        for (int k = 0; k < WORDS; ++k) programmer.programWord(static_cast<std::uint8_t>(k), 0x20);
        programmer.sendConfigWord();
        programmer.setProgramMode(false);
        const double seen = static_cast<double>(chip.record().last_event_ns - chip.record().first_event_ns) * 1e-9;
        // Write cycles: the words, the configuration word and the erase.
        const double minimum = (WORDS + 2) * static_cast<double>(chip.min_write_ns) * 1e-9;
        // Nominal: (10 + 1) ms a word and for the configuration word; the erase's
        // four waits and program mode's two pairs of waits; 1 us half bits.
        const double bits = (WORDS * 40.0 + 200.0) * 2 * 2e-6;
        const double nominal = (WORDS + 1) * 0.011 + 4 * 0.011 + 4 * 0.011 + bits;
        state.counters["chip_seconds"] = seen;
        state.counters["over_minimum"] = seen / minimum;
        state.counters["over_nominal"] = seen / nominal;
        state.counters["short_cycles"] = chip.record().short_cycles;
    }
}
BENCHMARK(BM_Program256Words)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
