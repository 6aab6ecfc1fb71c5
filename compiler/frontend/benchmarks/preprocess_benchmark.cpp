// How fast C source turns into a token list: lines per second of a generated
// program, read in the normal form, with the source echo, and in the library
// form followed by the library list's pass.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "compiler/frontend/driver/driver.h"
#include "compiler/frontend/lexer/lexer.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/preprocessor/condition_stack.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/frontend/preprocessor/preprocessor.h"

namespace {

// A program in the accepted dialect with the usual mix: macros, conditions,
// comments, declarations, expressions, strings and asm. Gives its line count.
std::string make_source(int functions, int* lines) {
    std::string s =
        "// generated\n"
        "#pragma CLOCK_FREQ 4000000\n"
        "#define LED_MASK 0x0F\n"
        "#define LIMIT 200\n"
        "#define u8 char\n"
        "#define u16 int\n"
        "#ifdef __SDCC\n#define u8 unsigned char\n#endif\n"
        "const char *greeting = \"Hello,\\tworld\\r\\n\";\n";
    for (int f = 0; f < functions; ++f) {
        std::string n = std::to_string(f);
        s += "/* function " + n + ": counts,\n   shifts and masks */\n";
        s += "u8 table" + n + "[4] = {1, 2, 0x1F, 'a'};\n";
        s += "u16 work" + n + "(u8 a, u16 b)\n{\n";
        s += "    u8 i;\n    u16 sum = 0;\n";
        s += "    for (i = 0; i < LIMIT; i++) {\n";
        s += "        sum = sum + (a << 2) + (b >> 1);\n";
        s += "        if (sum >= 1000 && (a & LED_MASK) != 0) sum = sum - 1000; // wrap\n";
        s += "    }\n";
        s += "#ifdef DEBUG_BUILD\n    PORTB = sum;\n#else\n    PORTA = sum & LED_MASK;\n#endif\n";
        s += "    asm {\n        nop\n        clrwdt\n    }\n";
        s += "    switch (a) {\n    case 1: sum |= 0x80; break;\n    default: sum ^= 1101b;\n    }\n";
        s += "    return sum;\n}\n\n";
    }
    s += "void main(void)\n{\n    while (1);\n}\n";
    int count = 0;
    for (char c : s) count += c == '\n';
    *lines = count;
    return s;
}

void set_lines_counter(benchmark::State& state, int lines) {
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["lines"] = lines;
}

void BM_PreprocessNormal(benchmark::State& state) {
    int lines = 0;
    std::string source = make_source(static_cast<int>(state.range(0)), &lines);
    g_insert_c_sources = static_cast<int>(state.range(1));
    CDefineTable define_list;
    define_list.define_macro("_ZEK_", "");
    define_list.define_macro("_PIC", "");
    for (auto _ : state) {
        replace_define_table(&g_define_table, &define_list);
        CConditionStack stack;
        CTokenList list;
        std::int32_t line = 0;
        int ok = preprocess(&list, source.c_str(), &line, 0, 1, 0, &stack);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(list.head());
    }
    g_insert_c_sources = 0;
    delete g_define_table;
    g_define_table = nullptr;
    set_lines_counter(state, lines);
}
BENCHMARK(BM_PreprocessNormal)->Args({200, 0})->Args({200, 1})->Unit(benchmark::kMillisecond);

void BM_PreprocessLibraryAndUse(benchmark::State& state) {
    int lines = 0;
    std::string source = make_source(static_cast<int>(state.range(0)), &lines);
    for (auto _ : state) {
        replace_define_table(&g_define_table, nullptr);
        CConditionStack stack;
        CTokenList library_form;
        std::int32_t line = 0;
        preprocess(&library_form, source.c_str(), &line, 0, 0, 1, &stack);
        std::size_t size = 0;
        auto image = library_form.serialise(&size, 1);
        CTokenList stored;
        stored.deserialise(image.get(), size);
        replace_define_table(&g_define_table, nullptr);
        CConditionStack use_stack;
        auto used = preprocess_token_list(&stored, 1, &use_stack);
        benchmark::DoNotOptimize(used->head());
    }
    delete g_define_table;
    g_define_table = nullptr;
    set_lines_counter(state, lines);
}
BENCHMARK(BM_PreprocessLibraryAndUse)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
