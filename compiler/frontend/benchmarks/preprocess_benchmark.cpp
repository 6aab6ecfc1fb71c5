// How fast C source turns into a token list, in lines per second (the counter
// lines_per_second; lines counts every line the lexer reads, included files as
// often as they are read).
//
// BM_PreprocessProject reads a generated program of about 100,000 lines: a
// main file that includes a configuration header, a register header of a few
// hundred macros and eight module files, each of which includes the register
// header again (behind its guard) and a header of its own. The files are
// written once into a temporary folder, which is the current folder while the
// benchmark runs.
//
// The other two read one text of about the same size, made of the same
// headers and functions without #include lines: BM_PreprocessOneFile in the normal form,
// with the source echo (-SRC) off and on; BM_PreprocessLibraryAndUse in the
// library form, then stores the list as a library would, reads it back and
// runs the library list's pass over it.
#include <benchmark/benchmark.h>

#include <unistd.h>  // mkdtemp

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/driver/compile_context.h"
#include "compiler/driver/driver.h"
#include "compiler/frontend/lexer/lexer.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/preprocessor/condition_stack.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/frontend/preprocessor/preprocessor.h"
#include "compiler/support/diagnostics.h"

namespace {

constexpr int TARGET_LINES = 100000;
constexpr int MODULES = 8;
constexpr int REGISTERS = 96;  // four macros each

int count_lines(const std::string& s) {
    int count = 0;
    for (char c : s) count += c == '\n';
    return count;
}

// The register header: names of registers and bits, as a chip header has them.
std::string register_header() {
    std::string s = "// registers\n#ifndef REGS_H\n#define REGS_H\n";
    for (int r = 0; r < REGISTERS; ++r) {
        std::string n = std::to_string(r);
        s += "#define REG" + n + " 0x" + std::to_string(10 + r % 90) + "\n";
        s += "#define REG" + n + "_BIT0 0\n";
        s += "#define REG" + n + "_MASK " + std::string(r % 2 ? "1010b" : "0101b") + "\n";
        s += "#define REG" + n + "_ALIAS REG" + n + "  /* same register */\n";
    }
    return s + "#endif\n";
}

std::string config_header() {
    return "// configuration\n"
           "#pragma CLOCK_FREQ 4000000\n"
           "#pragma TURBO_MODE 1\n"
           "#define LIMIT 200\n"
           "#define LED_MASK 0x0F\n"
           "#define u8 char\n"
           "#define u16 int\n"
           "#ifdef OTHER_TOOLS\n#define u8 unsigned char\n#else\n#define OWN_TOOLS\n#endif\n";
}

std::string module_header(int m) {
    std::string k = std::to_string(m);
    std::string s = "#ifndef MOD" + k + "_H\n#define MOD" + k + "_H\n";
    for (int i = 0; i < 24; ++i) {
        std::string n = std::to_string(i);
        s += "#define M" + k + "_CONST" + n + " " + std::to_string(i * 7 + m) + "\n";
    }
    s += "#define M" + k + "_PORT REG" + std::to_string(m * 3) + "_ALIAS\n";
    s += "u16 m" + k + "_entry(u8 a, u16 b);\n";
    return s + "#endif\n";
}

// One function of a module, with the usual mix: macros, conditions,
// comments, declarations, expressions, strings and asm.
std::string module_function(int m, int f) {
    std::string k = std::to_string(m);
    std::string n = std::to_string(f);
    std::string reg = "REG" + std::to_string((m * 11 + f) % REGISTERS);
    std::string s;
    s += "/* function " + n + ": counts,\n   shifts and masks */\n";
    s += "u8 table" + k + "_" + n + "[4] = {1, 2, 0x1F, 'a'};\n";
    s += "u16 work" + k + "_" + n + "(u8 a, u16 b)\n{\n";
    s += "    u8 i;\n    u16 sum = M" + k + "_CONST" + std::to_string(f % 24) + ";\n";
    s += "    for (i = 0; i < LIMIT; i++) {\n";
    s += "        sum = sum + (a << 2) + (b >> 1) + " + reg + "_MASK;\n";
    s += "        if (sum >= 1000 && (a & LED_MASK) != 0) sum = sum - 1000; // wrap\n";
    s += "    }\n";
    s += "#ifdef DEBUG_BUILD\n    " + reg + " = sum;\n#else\n    " + reg + "_ALIAS = sum & LED_MASK;\n#endif\n";
    s += "    asm {\n        nop\n        clrwdt\n    }\n";
    s += "    switch (a) {\n    case 1: sum |= 0x80; break;\n    default: sum ^= 1101b;\n    }\n";
    s += "    M" + k + "_PORT = \"m\"[0];\n";
    s += "    return sum;\n}\n\n";
    return s;
}

std::string module_file(int m, int functions) {
    std::string k = std::to_string(m);
    std::string s = "#include \"regs.h\"\n#include \"mod" + k + ".h\"\n\n";
    for (int f = 0; f < functions; ++f) s += module_function(m, f);
    s += "u16 m" + k + "_entry(u8 a, u16 b)\n{\n    return work" + k + "_0(a, b);\n}\n";
    return s;
}

std::string main_file() {
    std::string s = "// generated\n#include \"config.h\"\n#include <regs.h>\n";
    for (int m = 0; m < MODULES; ++m) s += "#include \"mod" + std::to_string(m) + ".c\"\n";
    return s + "void main(void)\n{\n    while (1) m0_entry(1, 2);\n}\n";
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The generated project, written once into a temporary folder and removed
// when the program ends.
class Project {
public:
    Project() {
        std::string base = (std::filesystem::temp_directory_path() / "zek-bench-XXXXXX").string();
        std::vector<char> name(base.begin(), base.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data())) std::abort();
        m_folder = name.data();

        const std::string regs = register_header();
        const std::string config = config_header();
        const int fixed_lines =
            count_lines(main_file()) + count_lines(config) + count_lines(regs) +
            MODULES * (count_lines(module_file(0, 0)) + count_lines(module_header(0)) + count_lines(regs));
        const int per_function = count_lines(module_function(0, 0));
        const int functions = (TARGET_LINES - fixed_lines) / (MODULES * per_function);

        write_text(m_folder + "/regs.h", regs);
        write_text(m_folder + "/config.h", config);
        m_main = main_file();
        m_lines = count_lines(m_main) + count_lines(config) + count_lines(regs);
        for (int m = 0; m < MODULES; ++m) {
            std::string k = std::to_string(m);
            std::string header = module_header(m);
            std::string module = module_file(m, functions);
            write_text(m_folder + "/mod" + k + ".h", header);
            write_text(m_folder + "/mod" + k + ".c", module);
            m_lines += count_lines(module) + count_lines(header) + count_lines(regs);
        }
    }
    ~Project() {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    const std::string& folder() const { return m_folder; }
    const std::string& main_text() const { return m_main; }
    int lines() const { return m_lines; }

private:
    std::string m_folder;
    std::string m_main;
    int m_lines = 0;
};

const Project& project() {
    static const Project p;
    return p;
}

// Makes a folder the current one for a scope.
class InFolder {
public:
    explicit InFolder(const std::string& folder) : m_old(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() {
        std::error_code ec;
        std::filesystem::current_path(m_old, ec);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path m_old;
};

// Keeps the first report: the generated sources must give none. The run is
// a compile of its own, in its own context.
class FirstReport : public COutputSink {
public:
    FirstReport() {
        report_state().command_line_mode = 0;
        report_state().output_window = this;
    }
    ~FirstReport() override { report_state().output_window = nullptr; }
    FirstReport(const FirstReport&) = delete;
    FirstReport& operator=(const FirstReport&) = delete;
    void append_report_line(const std::string& line) override {
        if (m_first.empty()) m_first = line;
    }
    const std::string& first() const { return m_first; }

private:
    CCompileContext m_context;
    std::string m_first;
};

void set_lines_counter(benchmark::State& state, int lines) {
    state.counters["lines_per_second"] = benchmark::Counter(
        static_cast<double>(lines) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["lines"] = lines;
}

void BM_PreprocessProject(benchmark::State& state) {
    const Project& p = project();
    InFolder in_folder(p.folder());
    FirstReport report;
    options_state().insert_c_sources = 0;
    CDefineTable define_list;
    define_list.define_macro("_ZEK_", "");
    define_list.define_macro("_PIC", "");
    int ok = 1;
    for (auto _ : state) {
        // Each run is a compile of its own: no pragma is carried over.
        delete define_state().define_table;
        define_state().define_table = nullptr;
        replace_define_table(&define_state().define_table, &define_list);
        CConditionStack stack;
        CTokenList list;
        std::int32_t line = 0;
        ok &= preprocess(&list, p.main_text().c_str(), &line, 0, 1, 0, &stack);
        benchmark::DoNotOptimize(list.head());
    }
    options_state().insert_c_sources = 0;
    delete define_state().define_table;
    define_state().define_table = nullptr;
    if (!ok || !report.first().empty()) state.SkipWithError(("the generated project gave " + report.first()).c_str());
    set_lines_counter(state, p.lines());
}
BENCHMARK(BM_PreprocessProject)->Unit(benchmark::kMillisecond);

// The headers and functions of one module in one text of about
// TARGET_LINES lines; *lines receives its line count.
std::string one_file(int* lines) {
    std::string s = config_header() + register_header() + module_header(0);
    *lines = count_lines(s);
    for (int f = 0; *lines < TARGET_LINES; ++f) {
        std::string function = module_function(0, f);
        *lines += count_lines(function);
        s += function;
    }
    return s;
}

// The normal form of the one text, with the source echo off and on.
void BM_PreprocessOneFile(benchmark::State& state) {
    int lines = 0;
    const std::string source = one_file(&lines);
    FirstReport report;
    options_state().insert_c_sources = static_cast<int>(state.range(0));
    for (auto _ : state) {
        delete define_state().define_table;
        define_state().define_table = nullptr;
        replace_define_table(&define_state().define_table, nullptr);
        CConditionStack stack;
        CTokenList list;
        std::int32_t line = 0;
        preprocess(&list, source.c_str(), &line, 0, 1, 0, &stack);
        benchmark::DoNotOptimize(list.head());
    }
    options_state().insert_c_sources = 0;
    delete define_state().define_table;
    define_state().define_table = nullptr;
    if (!report.first().empty()) state.SkipWithError(("the generated source gave " + report.first()).c_str());
    set_lines_counter(state, lines);
}
BENCHMARK(BM_PreprocessOneFile)->ArgName("echo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PreprocessLibraryAndUse(benchmark::State& state) {
    int lines = 0;
    const std::string source = one_file(&lines);
    FirstReport report;
    for (auto _ : state) {
        delete define_state().define_table;
        define_state().define_table = nullptr;
        replace_define_table(&define_state().define_table, nullptr);
        CConditionStack stack;
        CTokenList library_form;
        std::int32_t line = 0;
        preprocess(&library_form, source.c_str(), &line, 0, 0, 1, &stack);
        std::size_t size = 0;
        auto image = library_form.serialise(&size, 1);
        CTokenList stored;
        stored.deserialise(image.get(), size);
        replace_define_table(&define_state().define_table, nullptr);
        CConditionStack use_stack;
        auto used = preprocess_token_list(&stored, 1, &use_stack);
        benchmark::DoNotOptimize(used->head());
    }
    delete define_state().define_table;
    define_state().define_table = nullptr;
    if (!report.first().empty()) state.SkipWithError(("the generated source gave " + report.first()).c_str());
    set_lines_counter(state, lines);
}
BENCHMARK(BM_PreprocessLibraryAndUse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
