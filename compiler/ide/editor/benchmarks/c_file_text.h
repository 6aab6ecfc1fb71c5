// What the colour edit control's benchmarks share: the C file they open, and
// the peak memory they report.
#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <iterator>
#include <string>

namespace zek_bench {

// A C file of `lines` lines: functions with keywords, built-ins, line and
// (unless left out) block comments.
inline std::string generated_c_file(int lines, bool block_comments = true) {
    static const char* const pattern[] = {
        "/* block comment before a function",
        "   spanning two lines */",
        "void function(char value)",
        "{",
        "    unsigned char count = value; // counts down",
        "    while (count != 0) {",
        "        output_port_b(count);",
        "        delay_ms(10);",
        "        count = count - 1;",
        "    }",
        "    if (PORTA & 1) return;",
        "}",
    };
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 32);
    for (int i = 0; i < lines; ++i) {
        const char* line = pattern[i % std::size(pattern)];
        text += block_comments || i % std::size(pattern) > 1 ? line : "// line comment";
        text += "\r\n";
    }
    return text;
}

inline void report_peak_memory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace zek_bench
