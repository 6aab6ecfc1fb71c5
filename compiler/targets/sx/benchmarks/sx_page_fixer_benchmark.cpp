// How fast the SX page fixer settles a program that fills the chip's pages, in
// program words per second (the counter words_per_second).
//
// BM_SettleSxPages/<pages> builds a program of functions spread over 4 or 8
// pages of 512 words: each function runs straight-line code, calls the next
// function, jumps to another function's loop behind a bit test and loops
// behind a decrement-and-skip. Each iteration copies the unfixed program and
// runs page passes until one changes nothing, as the SX post pass does.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/targets/sx/sx_page_fixer.h"

namespace {

constexpr int FUNCTIONS_PER_PAGE = 12;
constexpr int MAX_PASSES = 8;

std::vector<std::string> program(int pages) {
    const int functions = pages * FUNCTIONS_PER_PAGE;
    const int body = (pages * 512 - 400) / functions - 6;
    std::vector<std::string> lines = {"\treset\tstart ;set reset jump address\r\n", "\r\n", "\torg 0\r\n", "start\r\n"};
    auto name = [](int i) { return "_f" + std::to_string(i) + "__code"; };
    for (int i = 0; i < functions; ++i) lines.push_back("\tjmp " + name(i) + "\r\n");
    for (int i = 0; i < functions; ++i) {
        lines.push_back(name(i) + "\r\n");
        lines.push_back("loop_" + std::to_string(i) + "\r\n");
        for (int n = 0; n < body; ++n) lines.push_back("\tmov w, _x\r\n");
        lines.push_back("\tcall " + name((i + 1) % functions) + "\r\n");
        lines.push_back("\tsnb 3.2\r\n");
        lines.push_back("\tjmp loop_" + std::to_string((i + functions / 2) % functions) + "\r\n");
        lines.push_back("\tdecsz _n\r\n");
        lines.push_back("\tjmp loop_" + std::to_string(i) + "\r\n");
        lines.push_back("\tret\r\n");
    }
    return lines;
}

void BM_SettleSxPages(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const std::vector<std::string> lines = program(pages);
    for (auto _ : state) {
        CAsmLineList list;
        for (const std::string& line : lines) list.add_line(line);
        CSXPageFixer fixer(8192, static_cast<std::uint16_t>(pages));
        for (int pass = 0; pass < MAX_PASSES && fixer.fix_pages(list, pass) != 0; ++pass) {
        }
        benchmark::DoNotOptimize(list.count());
    }
    state.counters["words_per_second"] = benchmark::Counter(
        static_cast<double>(pages) * 512 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SettleSxPages)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
