// The back end behind zekw: the exit code and the output file of a compile
// that fails in the back end, live values kept apart when the generated code
// runs in gpsim with nested calls and an interrupt, and every 14-bit chip's
// output put to gpasm.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "backend_test_support.h"
#include "compiler/targets/pic14/pic_target.h"
#include "testsupport/pic_harness.h"
#include "platform/file.h"
#include "platform/process.h"

namespace {

using backend_test::BackEndFixture;

using Command = zek_test::ToolRun;

// zekw of this build, run in the folder with the switches (split as a shell
// would, never handed to one), its settings kept in the folder.
Command zekw(const std::string& folder, const std::string& arguments) {
    std::vector<std::string> argv = {std::string(ZEK_BIN_DIR) + "/zekw"};
    const std::optional<std::vector<std::string>> words = platform::split_command_line(arguments);
    if (words) argv.insert(argv.end(), words->begin(), words->end());
    return zek_test::run_tool(argv, folder, std::chrono::seconds(60), {{"XDG_CONFIG_HOME", folder}});
}

class BackEndZekw : public BackEndFixture {};

TEST_F(BackEndZekw, ABackEndErrorLeavesNoAssemblyFileAndExitsWithOne) {
    struct Case {
        const char* what;
        std::string program;
        const char* report;
    };
    std::string many;
    for (int i = 0; i < 69; ++i) many += "char v" + std::to_string(i) + ";\n";
    const std::vector<Case> cases = {
        {"unknown callee", "void main(void)\n{\n asm call _nothing\n}\n",
         "\r\nassembler error: Function code 'nothing' not found"},
        {"RAM", many + "void main(void)\n{\n}\n",
         "\r\nassembler error: Not enough RAM\r\nThe variable 'v68' needs 1 byte, and no RAM is left free"},
        {"fixed address", "char x @ 0x60;\nvoid main(void)\n{\n}\n",
         "\r\nassembler error: Location of '_x' already occupied or not valid"},
        // No unit defines the variable, so it has no RAM and no address.
        {"extern char stored", "extern char x;\nvoid main(void)\n{\n x = 0;\n}\n",
         "\r\nassembler error: The variable 'x' is declared extern but defined nowhere in the program"},
        {"extern int in a loop",
         "char i;\nextern int total;\nvoid main(void)\n{\n while (i < 8)\n {\n  total = 1;\n  i++;\n }\n}\n",
         "\r\nassembler error: The variable 'total' is declared extern but defined nowhere in the program"},
        {"extern const read", "extern const char c;\nchar y;\nvoid main(void)\n{\n y = c;\n}\n",
         "\r\nassembler error: The variable 'c' is declared extern but defined nowhere in the program"},
        {"extern pointer", "extern char *p;\nvoid main(void)\n{\n *p = 0;\n}\n",
         "\r\nassembler error: The variable 'p' is declared extern but defined nowhere in the program"},
        // A variable's assembly name that the file defines for something else too.
        {"the default interrupt handler's name", "char interrupt;\nvoid main(void)\n{\n interrupt = 1;\n}\n",
         "\r\nassembler error: The variable 'interrupt' has the assembly name '_interrupt', which the program also "
         "gives to a label"},
        {"a function's end label", "char main__end;\nvoid main(void)\n{\n main__end = 1;\n}\n",
         "\r\nassembler error: The variable 'main__end' has the assembly name '_main__end', which the program also "
         "gives to a label"},
        {"a function's local", "char x_main;\nvoid main(void)\n{\n char x;\n x = 1;\n x_main = 2;\n}\n",
         "\r\nassembler error: The variable 'x_main' has the assembly name '_x_main', which the program also "
         "gives to another variable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zek_test::write_file(dir() + "/prog.c", c.program);
        zek_test::write_file(dir() + "/prog.asm", "an older file");
        const Command result = zekw(dir(), "-PPIC16F84 prog.c");
        EXPECT_EQ(result.exit_code, 1) << result.output;
        EXPECT_FALSE(platform::file_exists(dir() + "/prog.asm"));
        EXPECT_EQ(zek_test::read_file(dir() + "/prog.err"), std::string("\r\nprog.c") + c.report);
    }
}

// An extern declaration takes the definition that follows it in the same
// file or in a later unit; one that is never used needs none.
TEST_F(BackEndZekw, AnExternVariableTakesItsDefinitionFromAnyUnit) {
    struct Case {
        const char* what;
        std::string first, second;  // the second unit, when not empty
    };
    const std::vector<Case> cases = {
        {"defined below", "extern char x;\nvoid main(void)\n{\n x = 1;\n}\nchar x;\n", ""},
        {"defined in a later unit", "extern int y;\nvoid main(void)\n{\n y = 300;\n}\n", "int y;\n"},
        {"never used", "extern char x;\nchar xy;\nvoid main(void)\n{\n xy = 1;\n}\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zek_test::write_file(dir() + "/prog.c", c.first);
        zek_test::write_file(dir() + "/more.c", c.second);
        const Command result =
            zekw(dir(), "-PPIC16F84 -oprog.asm prog.c" + std::string(c.second.empty() ? "" : " more.c"));
        EXPECT_EQ(result.exit_code, 0) << result.output << zek_test::read_file(dir() + "/prog.err");
        if (result.exit_code == 0 && zek_test::tool_available("gpasm"))
            zek_test::assemble_zekw_output("PIC16F84", dir() + "/prog.asm");
    }
}

TEST_F(BackEndZekw, ACleanProgramIsWritten) {
    zek_test::write_file(dir() + "/prog.c", "char g;\nvoid main(void)\n{\n}\n");
    const Command result = zekw(dir(), "-PPIC16F84 prog.c");
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(zek_test::read_file(dir() + "/prog.err"), "\r\nprog.c\r\nOptimized 0 instruction\r\n");
    const std::string text = zek_test::read_file(dir() + "/prog.asm");
    EXPECT_EQ(text.compare(0, 2, "; "), 0) << text;
    EXPECT_NE(text.find("_g                              equ 0x0c\r\n"), std::string::npos) << text;
    if (zek_test::tool_available("gpasm")) zek_test::assemble_zekw_output("PIC16F84", dir() + "/prog.asm");
}

// Nested calls and a timer interrupt, each with locals and temporaries; every
// value is checked after the calls that run while it is live. On a PIC16F84
// (one code page, all RAM mapped into both banks, every label alone on its
// line) the target's final pass has nothing to change, so the driver's file
// runs as it stands.
const char* const LIVE_VALUES_PROGRAM =
    "char bad;\n"
    "char ticks;\n"
    "char r2;\n"
    "void leaf(void)\n{\n char x;\n"
    " asm { movlw 0x33\n movwf _x_leaf\n movwf _code_tmp_T++++\n movlw 0x34\n movwf _code_tmp_T++++\n"
    " movf _code_tmp_T----, W\n movf _code_tmp_T----, W\n }\n}\n"
    "void mid(void)\n{\n char y;\n"
    " asm { movlw 0x22\n movwf _y_mid\n movlw 0x23\n movwf _code_tmp_T++++\n call _leaf\n"
    " movf _code_tmp_T----, W\n xorlw 0x23\n btfss STATUS, Z\n incf _bad, F\n"
    " movf _y_mid, W\n movwf _r2\n xorlw 0x22\n btfss STATUS, Z\n incf _bad, F\n }\n}\n"
    "void other(void)\n{\n char z;\n asm { movlw 0x44\n movwf _z_other\n }\n}\n"
    "void isr_work(void)\n{\n char q;\n"
    " asm { movlw 0x55\n movwf _q_isr_work\n movwf _code_tmp_T++++\n movlw 0x56\n movwf _code_tmp_T++++\n"
    " movf _code_tmp_T----, W\n movf _code_tmp_T----, W\n incf _ticks, F\n }\n}\n"
    "void interrupt(void)\n{\n asm { bcf INTCON, T0IF\n call _isr_work\n }\n}\n"
    "void main(void)\n{\n char m;\n char n;\n"
    " asm { clrf _bad\n clrf _ticks\n movlw 0x11\n movwf _m_main\n movlw D'200'\n movwf _n_main\n"
    " bsf STATUS, RP0\n movlw 0x88\n movwf OPTION_REG\n bcf STATUS, RP0\n clrf TMR0\n movlw 0xA0\n movwf INTCON\n"
    " movlw 0x12\n movwf _code_tmp_T++++\n }\n"
    " asm: main_loop\n"
    " asm { call _mid\n call _other\n movf _m_main, W\n xorlw 0x11\n btfss STATUS, Z\n incf _bad, F\n"
    " movf _code_tmp_T====, W\n xorlw 0x12\n btfss STATUS, Z\n incf _bad, F\n"
    " decfsz _n_main, F\n goto main_loop\n clrf INTCON\n movf _code_tmp_T----, W\n }\n"
    " asm: end_of_test\n"
    " asm goto end_of_test\n"
    "}\n";

TEST_F(BackEndZekw, LiveValuesNeverShareACellInGpsim) {
    ZEK_REQUIRE_GPUTILS();
    for (int one_local_space : {0, 1}) {
        SCOPED_TRACE(one_local_space);
        m_compiler.reset();
        report_state().had_errors = 0;
        m_options.m_one_local_space = one_local_space;
        const std::string text = build(LIVE_VALUES_PROGRAM);
        ASSERT_NE(text, "") << error_file();
        const zek_test::RunResult r = zek_test::run_program("PIC16F84", text, {"_bad", "_ticks", "_r2"});
        ASSERT_TRUE(r.ok()) << r.error << "\n" << text;
        EXPECT_EQ(r["_bad"], 0u) << text;
        EXPECT_EQ(r["_r2"], 0x22u);
        // The interrupt did come, again and again, in the middle of the calls.
        EXPECT_GT(r["_ticks"], 5u);
    }
}

// The chips gpasm knows, as its -p names ("16f84").
std::set<std::string> gpasm_processors() {
    std::set<std::string> out;
    std::istringstream in(zek_test::run_tool({"gpasm", "-l"}).output);
    std::string word;
    while (in >> word)
        if (word.size() > 1 && word[0] == 'p') out.insert(word.substr(1));
    return out;
}

const char* const EVERY_CHIP_PROGRAM =
    "char g1;\n"
    "int g2;\n"
    "char g3;\n"
    "void leaf(char a)\n{\n char l;\n asm { movf param00_leaf, W\n movwf _l_leaf\n movwf _g1\n }\n}\n"
    "void mid(void)\n{\n char m;\n asm { movlw 5\n movwf _m_mid\n call _leaf\n movf _m_mid, W\n movwf _g3\n }\n}\n"
    "void top(void)\n{\n asm { call _mid\n call _leaf\n }\n}\n"
    "void unused(void)\n{\n char u;\n asm clrf _u_unused\n}\n"
    "void interrupt(void)\n{\n char i;\n asm { clrf _i_interrupt\n call _leaf\n }\n}\n"
    "void main(void)\n{\n asm { movlw 1\n movwf _g2\n call _top\n }\n asm: main_end\n asm goto main_end\n}\n";

TEST_F(BackEndZekw, EveryFourteenBitChipAssembles) {
    ZEK_REQUIRE_TOOL("gpasm");
    const std::set<std::string> known = gpasm_processors();
    zek_test::write_file(dir() + "/prog.c", EVERY_CHIP_PROGRAM);
    int tried = 0;
    for (const CDeviceInfo& device : g_device_table) {
        if (target_kind_for(device) != TargetKind::PIC14) continue;
        const std::string gpasm_name = zek_test::chip_gpasm_name(device.name);
        if (!known.count(gpasm_name)) continue;
        SCOPED_TRACE(device.name);
        ++tried;
        platform::remove_file(dir() + "/prog.asm");
        // A chip without RAM that all its banks share cannot have the
        // interrupt's context saved for it; there the program saves nothing.
        const std::unique_ptr<CRamMap> map(create_ram_map(device.id));
        const std::string save_switch = map->shared_size() != 0 ? "" : "-nsc ";
        const Command compiled = zekw(dir(), std::string("-P") + device.name + " " + save_switch + "prog.c");
        ASSERT_EQ(compiled.exit_code, 0) << compiled.output << zek_test::read_file(dir() + "/prog.err");
        const std::string err = zek_test::read_file(dir() + "/prog.err");
        EXPECT_NE(err.find("Warning: The function 'unused' was not called. Code generation skipped"), std::string::npos)
            << err;
        const zek_test::Assembly assembly = zek_test::assemble_zekw_output(gpasm_name, dir() + "/prog.asm");
        EXPECT_EQ(assembly.messages.find("Error"), std::string::npos) << assembly.messages;
    }
    EXPECT_GT(tried, 20);
}

}  // namespace
