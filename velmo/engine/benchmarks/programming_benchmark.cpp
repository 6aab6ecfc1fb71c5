// Programming 256 words into the simulated chip on the real clock: how long
// the chip saw the run take, against the shortest write cycles it accepts and
// against the driver's nominal timing ((10 + 1) ms a word, the erase, the bits).
#include "velmo/engine/programmer.h"

#include "platform/file.h"
#include "platform/simulated_pic.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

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

// A whole PIC16F877 (8,192 words) sent from a HEX file as the assembler
// writes it (1,024 records of eight words, the configuration word and the
// end), programmed and verified on the simulated chip's own clock: the time
// is the reading of the file and the run's own work, not the chip's waits.
std::string full_hex() {
    std::string hex;
    char line[64];
    for (int address = 0; address < 0x4000; address += 16) {
        unsigned sum = 16 + (address >> 8) + (address & 0xFF);
        std::snprintf(line, sizeof line, ":10%04X00", address);
        hex += line;
        for (int k = 0; k < 16; k += 2) {
            const int word = ((address / 2 + k / 2) * 0x2D) & 0x3FFF;
            std::snprintf(line, sizeof line, "%02X%02X", word & 0xFF, word >> 8);
            hex += line;
            sum += (word & 0xFF) + (word >> 8);
        }
        std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        hex += line;
    }
    return hex + ":02400E00713F00\r\n:00000001FF\r\n";
}

void BM_SendFull877Hex(benchmark::State& state) {
    const std::string folder = platform::make_temporary_folder("velmo_benchmark");
    const std::string path = folder + "/full.hex";
    std::string hex = full_hex();
    // The configuration record's checksum.
    unsigned sum = 0x02 + 0x40 + 0x0E + 0x71 + 0x3F;
    char checksum[3];
    std::snprintf(checksum, sizeof checksum, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    hex.replace(hex.find(":02400E00713F00") + 13, 2, checksum);
    platform::write_whole_file(path, hex);
    velmo::Settings settings;
    settings.PICtype = "16F877";
    settings.maxPICmemory = 8192;
    settings.Verify = true;
    velmo::QuietView view;
    platform::SimulatedPic calibration_chip(0x378);
    velmo::Programmer(settings, calibration_chip, view).calibrateDelay();
    for (auto _ : state) {
        platform::SimulatedPic chip(0x378);
        velmo::Programmer programmer(settings, chip, view);
        programmer.Send(path);
        if (settings.runResult != 0) state.SkipWithError("the full HEX file was not sent");
    }
    platform::remove_folder_tree(folder);
}
BENCHMARK(BM_SendFull877Hex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
