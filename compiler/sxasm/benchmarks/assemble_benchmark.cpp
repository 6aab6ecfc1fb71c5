// How fast the internal SX assembler turns a large program into words and a
// listing, against gpasm -p sx28 on the same program in its own spelling.
//
// The program is generated once: an SX28AC with its 2048 words (4 pages), EQU
// names for the registers, and on every page four short subroutines followed
// by blocks of arithmetic, bit tests, jumps back within the page and calls
// to subroutines on other pages behind "page" lines: about 2000 instruction
// lines. The same program is written in gpasm's spelling beside it.
//
// BM_AssembleSx reads the text from memory, assembles it with a listing file
// and reports
//   lines_per_second  source lines assembled per second
//   gpasm_ms          gpasm's wall time on the translated copy (one run of
//                     the whole program: starting, reading its file, writing
//                     its outputs)
//   in_memory_to_gpasm_process
//                     the assembler's time per run on text already in memory
//                     divided by gpasm's whole run: not the two assemblers
//                     alike, since the user meets the internal one inside the
//                     IDE (no program start, the text already read) and
//                     gpasm as a program
// BM_AssembleSxNoListing does the same without a listing file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "compiler/devices/catalogue.h"
#include "compiler/driver/compile_context.h"
#include "compiler/sxasm/assembler.h"
#include "compiler/sxasm/source_reader.h"

namespace {

struct Program {
    std::string sx;
    std::string gpasm;
    int lines = 0;
};

Program generate() {
    Program p;
    p.sx = "; generated for the assembler benchmark\n\tdevice SX28L, TURBO\n";
    p.gpasm = "\tradix dec\n";
    for (int v = 0; v < 16; ++v) p.sx += "_v" + std::to_string(v) + " equ " + std::to_string(16 + v) + "\n";
    p.sx += "\treset start\n\n";
    auto both = [&p](const std::string& sx, const std::string& gp) {
        p.sx += sx + "\n";
        p.gpasm += gp + "\n";
        ++p.lines;
    };
    auto label = [&p](const std::string& name) {
        p.sx += name + "\n";
        p.gpasm += name + "\n";
        ++p.lines;
    };
    int block = 0;
    for (int page = 0; page < 4; ++page) {
        const std::string base = std::to_string(page * 512);
        both("\torg " + base, "\torg " + base);
        if (page == 0) label("start");
        for (int s = 0; s < 4; ++s) {
            label("sub_" + std::to_string(page) + "_" + std::to_string(s));
            const std::string v = std::to_string(s), f = std::to_string(16 + s);
            both("\tinc _v" + v, "\tincf " + f + ",1");
            both("\tmov w,_v" + v, "\tmovf " + f + ",0");
            both("\tret", "\treturn");
        }
        for (int b = 0; b < 61; ++b, ++block) {
            const std::string here = "label_" + std::to_string(1000 + block);
            const int other = (page + 1 + b % 3) % 4;
            const std::string v = std::to_string(b % 16), f = std::to_string(16 + b % 16);
            label(here);
            both("\tmov w,#" + std::to_string(b), "\tmovlw " + std::to_string(b));
            both("\tadd _v" + v + ",w", "\taddwf " + f + ",1");
            both("\tsb status.2", "\tbtfss 3,2");
            both("\tjmp " + here, "\tgoto " + here);
            both("\tpage " + std::to_string(other * 512), "\tpage " + std::to_string(other * 512));
            both("\tcall sub_" + std::to_string(other) + "_" + std::to_string(b % 4),
                 "\tcall sub_" + std::to_string(other) + "_" + std::to_string(b % 4));
            both("\tpage " + base, "\tpage " + base);
            both("\tsetb _v" + v + ".3", "\tbsf " + f + ",3");
        }
    }
    p.gpasm += "\torg 4095\n\tgoto start\n\tend\n";
    return p;
}

const Program& program() {
    static const Program p = generate();
    return p;
}

// A folder of its own for the listing and gpasm's files, removed at the end.
class WorkFolder {
public:
    WorkFolder() {
        char pattern[] = "/tmp/zek_sxasm_benchXXXXXX";
        if (const char* made = ::mkdtemp(pattern)) m_path = made;
    }
    ~WorkFolder() {
        if (m_path.empty()) return;
        for (const char* name : {"bench.asm", "bench.lst", "bench.hex", "bench.cod"})
            std::remove((m_path + "/" + name).c_str());
        ::rmdir(m_path.c_str());
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

std::string work_folder() {
    static const WorkFolder folder;
    return folder.path().empty() ? "/tmp" : folder.path();
}

// gpasm's wall time on the translated copy in milliseconds; negative when it
// did not run.
double gpasm_ms() {
    static const double ms = [] {
        const std::string asm_path = work_folder() + "/bench.asm";
        std::ofstream(asm_path) << program().gpasm;
        const std::string command = "cd " + work_folder() + " && gpasm -w 2 -p sx28 bench.asm >/dev/null 2>&1";
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const auto end = std::chrono::steady_clock::now();
        if (status != 0) return -1.0;
        return std::chrono::duration<double, std::milli>(end - start).count();
    }();
    return ms;
}

void run(benchmark::State& state, bool with_listing) {
    // The states the assembler reports and formats in, as the environment's
    // session has them.
    CSessionContext session;
    device_state().current_device = find_device_by_name("SX28AC");
    const Program& p = program();
    const std::string listing = work_folder() + "/bench.lst";
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto lines = split_asm_source(p.sx.data(), p.sx.size());
        std::uint16_t fuse = 0, fusex = 0, id[16];
        auto words = assemble_sx(*lines, fuse, fusex, id, with_listing ? listing.c_str() : nullptr);
        if (!words) {
            state.SkipWithError("the generated program did not assemble");
            return;
        }
        benchmark::DoNotOptimize(words.get());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["lines_per_second"] = benchmark::Counter(
        static_cast<double>(p.lines) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    const double gp = gpasm_ms();
    state.counters["gpasm_ms"] = gp;
    if (gp > 0 && state.iterations() > 0)
        state.counters["in_memory_to_gpasm_process"] = seconds * 1000.0 / static_cast<double>(state.iterations()) / gp;
}

void BM_AssembleSx(benchmark::State& state) { run(state, true); }
void BM_AssembleSxNoListing(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_AssembleSx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssembleSxNoListing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
