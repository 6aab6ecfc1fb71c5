// Compiles that share a process: each runs in a context of its own, so one
// after another, or several at once on their own threads, they write the very
// files zekw writes for each of them run alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/options/options.h"
#include "compiler/driver/compile_context.h"
#include "compiler/driver/driver.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/lexer/lexer.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/frontend/symbols/block.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/passes/placement/placement.h"
#include "platform/file.h"
#include "test_support.h"

namespace {

// One program and the switches it is compiled with; the input and output
// names are added in a folder of its own.
struct Program {
    const char* name;
    const char* switches;
    const char* source;
};

// Fails in the front end after defining a macro and using labels, with -SRC
// on and a variable start given: everything that would reach a later compile
// if it leaked (error flag, macros, label numbers, echo, RAM start).
const Program FAILING = {"failing", "-PPIC16F877 -DLEAKED -SRC -vs0x30 -O2",
                         "#define ALSO_LEAKED 1\n"
                         "char a, b;\n"
                         "void main(void)\n"
                         "{\n"
                         "    while (a) { if (b) a = 0; }\n"
                         "    a = ;\n"
                         "}\n"};

// Good programs; the first would hold more variables if the macros of FAILING
// reached it.
const Program GOOD[] = {
    {"good84", "-PPIC16F84",
     "#ifdef LEAKED\nchar leaked;\n#endif\n"
     "#ifdef ALSO_LEAKED\nchar also_leaked;\n#endif\n"
     "char a, b;\n"
     "void main(void)\n"
     "{\n"
     "    while (a < 10) { a = a + 2; if (b) a = 1; }\n"
     "    b = a + 3;\n"
     "}\n"},
    {"good877", "-PPIC16F877 -O1",
     "char t[4];\n"
     "int n;\n"
     "void step(char i)\n"
     "{\n"
     "    t[i & 3] = i;\n"
     "    n = n + i;\n"
     "}\n"
     "void main(void)\n"
     "{\n"
     "    char i;\n"
     "    for (i = 0; i < 8; i++) step(i);\n"
     "    if (n > 20) n = n / 3;\n"
     "}\n"},
    {"good628", "-PPIC16F628 -O2 -SRC",
     "#define LIMIT 5\n"
     "char c;\n"
     "int d;\n"
     "void main(void)\n"
     "{\n"
     "    while (c != LIMIT) { c++; d = d << 1; }\n"
     "    switch (c) { case 1: d = 7; break; case 5: d = 9; break; default: d = 0; }\n"
     "}\n"},
};

// The files one compile leaves.
struct Outcome {
    int exit_code = -1;
    std::string asm_text;
    std::string err_text;
    bool asm_written = false;

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "exit " << o.exit_code << ", asm " << (o.asm_written ? "written" : "none") << ", err "
        << ::testing::PrintToString(o.err_text);
}

class CompileContexts : public zek_test::ReporterFixture {
protected:
    // The folder of a program, with its source written there.
    std::string folder_of(const Program& p, const std::string& suffix = "") {
        const std::string folder = dir() + "/" + p.name + suffix;
        platform::make_folders(folder);
        zek_test::write_file(folder + "/prog.c", p.source);
        return folder;
    }
    static std::string command_line(const Program& p, const std::string& folder) {
        return std::string(p.switches) + " -o" + folder + "/prog.asm " + folder + "/prog.c";
    }
    static Outcome collect(int exit_code, const std::string& folder) {
        Outcome o;
        o.exit_code = exit_code;
        o.asm_written = platform::file_exists(folder + "/prog.asm");
        if (o.asm_written) o.asm_text = zek_test::read_file(folder + "/prog.asm");
        o.err_text = zek_test::read_file(folder + "/prog.err");
        platform::remove_file(folder + "/prog.asm");
        platform::remove_file(folder + "/prog.err");
        return o;
    }
    // What zekw run alone makes of the program.
    Outcome run_alone(const Program& p) { return run_alone(p, folder_of(p)); }
    Outcome run_alone(const Program& p, const std::string& folder) {
        const std::string zekw = std::string(ZEK_BIN_DIR) + "/zekw";
        const int status = std::system((zekw + " " + command_line(p, folder) + " >/dev/null 2>&1").c_str());
        return collect(WIFEXITED(status) ? WEXITSTATUS(status) : -1, folder);
    }
    // What a compile in this process makes of it.
    Outcome run_here(const Program& p) {
        const std::string folder = folder_of(p);
        return collect(compile_command_line(command_line(p, folder).c_str()), folder);
    }
};

TEST_F(CompileContexts, AFailingCompileAndAGoodOneGiveWhatEachGivesAlone) {
    const Outcome failing = run_alone(FAILING);
    ASSERT_EQ(failing.exit_code, 1) << failing.err_text;
    for (const Program& good : GOOD) {
        SCOPED_TRACE(good.name);
        const Outcome alone = run_alone(good);
        ASSERT_EQ(alone.exit_code, 0) << alone.err_text;
        ASSERT_TRUE(alone.asm_written);
        // The failing one first, then the good one, and the other way round.
        EXPECT_EQ(run_here(FAILING), failing);
        EXPECT_EQ(run_here(good), alone);
        EXPECT_EQ(run_here(FAILING), failing);
        EXPECT_EQ(run_here(good), alone);
    }
}

TEST_F(CompileContexts, CompilesOnFourThreadsAtOnceGiveWhatEachGivesAlone) {
    std::vector<Program> programs(std::begin(GOOD), std::end(GOOD));
    programs.push_back(FAILING);
    const std::size_t n = programs.size();
    // Each thread compiles every program, one after another, each starting
    // with another one, in folders of its own.
    std::vector<std::vector<std::string>> folders(n);
    std::vector<std::vector<Outcome>> alone(n);
    for (std::size_t t = 0; t < n; ++t)
        for (std::size_t k = 0; k < n; ++k) {
            const Program& p = programs[(t + k) % n];
            folders[t].push_back(folder_of(p, "-" + std::to_string(t)));
            alone[t].push_back(run_alone(p, folders[t].back()));
        }
    std::vector<std::vector<int>> exit_codes(n, std::vector<int>(n, -1));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < n; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t k = 0; k < n; ++k)
                exit_codes[t][k] = compile_command_line(command_line(programs[(t + k) % n], folders[t][k]).c_str());
        });
    for (std::thread& thread : threads) thread.join();
    for (std::size_t t = 0; t < n; ++t)
        for (std::size_t k = 0; k < n; ++k) {
            SCOPED_TRACE(folders[t][k]);
            EXPECT_EQ(collect(exit_codes[t][k], folders[t][k]), alone[t][k]);
        }
}

TEST_F(CompileContexts, AContextStartsCleanAndGivesBackTheStateBeforeIt) {
    const std::string folder = folder_of(FAILING);
    // What the development environment keeps between its builds.
    CSessionContext session;
    report_state().command_line_mode = 0;
    {
        CCompileContext first;
        EXPECT_EQ(compile_in_current_context(command_line(FAILING, folder).c_str()), 1);
        EXPECT_EQ(first.report.had_errors, 1);
        EXPECT_EQ(first.options.insert_c_sources, 1);
    }
    EXPECT_EQ(&message_ring(), &session.message_ring);
    EXPECT_EQ(&report_state(), &session.report);
    EXPECT_EQ(&device_state(), &session.device);
    EXPECT_EQ(session.report.had_errors, 0);
    EXPECT_EQ(session.report.command_line_mode, 0);
    CCompileContext second;
    EXPECT_EQ(&message_ring(), &second.message_ring);
    EXPECT_EQ(second.report.had_errors, 0);
    EXPECT_EQ(second.report.error_file, "");
    EXPECT_EQ(second.defines.define_table, nullptr);
    EXPECT_EQ(second.options.insert_c_sources, 0);
    EXPECT_EQ(second.options.var_start, VAR_START_NOT_GIVEN);
    EXPECT_STREQ(second.device.current_device->name, "SX52BD");
    EXPECT_EQ(second.device.ram_map, nullptr);
    EXPECT_EQ(second.compiler.current_compiler, nullptr);
    EXPECT_EQ(second.message_ring.next_index(), 0);
}

// A part of the compiler run outside any compile - its caller made no
// context - stops at once with the reason, in every build, rather than work
// on state that the previous caller left behind. The reporters, the message
// ring and the chosen chip also live in a session (the development
// environment's, between its builds), and outside both they stop alike.
TEST(CompileContextsDeathTest, ThePartsStateOutsideACompileAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Part {
        const char* name;
        void (*ask)();
        bool in_session;
    };
    const std::vector<Part> parts = {
        {"options", [] { (void)options_state(); }, false},   {"codegen", [] { (void)codegen_state(); }, false},
        {"compiler", [] { (void)compiler_state(); }, false}, {"defines", [] { (void)define_state(); }, false},
        {"lexer", [] { (void)lexer_state(); }, false},       {"parser", [] { (void)parser_state(); }, false},
        {"driver", [] { (void)driver_state(); }, false},     {"symbols", [] { (void)symbol_state(); }, false},
        {"report", [] { (void)report_state(); }, true},      {"ring", [] { (void)message_ring(); }, true},
        {"device", [] { (void)device_state(); }, true},
    };
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name);
        {
            CCompileContext context;
            part.ask();
        }
        if (part.in_session) {
            CSessionContext session;
            part.ask();
        } else {
            CSessionContext session;
            EXPECT_DEATH(part.ask(), "programming error: compiler state used outside a compile");
        }
        EXPECT_DEATH(part.ask(), "programming error: compiler state used outside a compile");
    }
}

// Inside a context, a part that needs the compile's compiler object, its chip
// or the define table of the unit being read, and finds none, was run before
// the compile made it or after it ended:
// it stops with what was missing, rather than skip its work or answer for a
// chip of its own choosing.
TEST(CompileContextsDeathTest, APartThatFindsNoCompilerObjectChipOrDefineTableAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* no_compiler = "programming error: the compiler object was asked for with none current";
    const char* no_chip = "programming error: the chip was asked for with none chosen";
    const char* no_table = "programming error: a unit's macros were asked for with no define table";
    struct Part {
        const char* name;
        void (*ask)();
        const char* reason;
    };
    const std::vector<Part> parts = {
        {"compiler object", [] { (void)current_compiler(); }, no_compiler},
        {"compiler object without a target", [] { CCompiler compiler(new CNamedList(""), nullptr); },
         "programming error: a compiler object was made without a target"},
        {"string tables", [] { (void)find_hidden_table(0); }, no_compiler},
        {"placement",
         [] {
             struct Scope : CBlock {
                 Scope() : CBlock(new CNamedList(""), nullptr) {}
                 int parse(CListNode**, const CCompileOptions*) override { return 1; }
             } block;
             CAsmLineList out;
             (void)map_reserved_variables(&block, out, CCompileOptions{});
         },
         no_compiler},
        {"chip", [] { (void)current_chip(); }, no_chip},
        {"chip family", [] { (void)current_device_family(); }, no_chip},
        {"twelve-bit chip", [] { (void)is_twelve_bit_chip(); }, no_chip},
        {"#define", [] { record_define("A", "1", 1); }, no_table},
        {"#undef", [] { undefine_macro("A"); }, no_table},
        {"#pragma", [] { record_pragma(TK_PRAGMA_UNKNOWN, "KEY", "1", 1); }, no_table},
        {"a name that may be a macro",
         [] {
             auto token = std::make_unique<CToken>();
             const char* text = "name";
             std::int32_t line = 1;
             (void)next_token(token, &text, &line, nullptr, 0);
         },
         no_table},
    };
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name);
        CCompileContext context;
        ASSERT_EQ(context.compiler.current_compiler, nullptr);
        context.device.current_device = nullptr;
        EXPECT_DEATH(part.ask(), part.reason);
    }
}

}  // namespace
