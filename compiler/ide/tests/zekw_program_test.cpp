// zekw run as a program, the way other tools start it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "pic_harness.h"
#include "test_support.h"

namespace {

struct ZekwRun {
    int exit_code;
    std::string out;
};

// Runs zekw with the given arguments (already quoted for the shell) in dir.
ZekwRun run_zekw(const std::string& dir, const std::string& args) {
    std::string cmd = "cd '" + dir + "' && '" ZEK_BIN_DIR "/zekw' " + args + " 2>&1";
    ZekwRun r{-1, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = ::pclose(p);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(ZekwProgram, HelpGoesToStandardOutputAndSucceeds) {
    zek_test::TempFolder dir;
    for (const char* sw : {"-?", "-h"}) {
        ZekwRun r = run_zekw(dir.path(), std::string("'") + sw + "'");
        EXPECT_EQ(r.exit_code, 0) << sw;
        EXPECT_EQ(r.out.rfind("-I<include file>\tassembler include file name\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("\n-? or -h\t\tthis help\n"), std::string::npos);
    }
}

TEST(ZekwProgram, FailedCompilesEndWithExitCodeOne) {
    zek_test::TempFolder dir;
    ZekwRun missing = run_zekw(dir.path(), "-PPIC16F84 -ofoo.asm foo.c");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(zek_test::read_file(dir.path() + "/foo.err"), "\r\nline    1: Can not find input file 'foo.c'");

    ZekwRun none = run_zekw(dir.path(), "-PPIC16F84");
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(zek_test::read_file(dir.path() + "/error"), "Input file is not specified");

    std::string many;
    for (int i = 0; i < 33; ++i) many += " f" + std::to_string(i) + ".c";
    ZekwRun too_many = run_zekw(dir.path(), many);
    EXPECT_EQ(too_many.exit_code, 1);
    EXPECT_EQ(too_many.out, "Error: Too many input files.\n");
}

TEST(ZekwProgram, TheBundledExampleBecomesAHexFile) {
    zek_test::TempFolder dir;
    zek_test::write_file(dir.path() + "/buttons.c", zek_test::read_file(ZEK_SOURCE_DIR "/examples/buttons.c"));
    ZekwRun r = run_zekw(dir.path(), "-PPIC16F84 -obuttons.asm buttons.c");
    ASSERT_EQ(r.exit_code, 0) << zek_test::read_file(dir.path() + "/buttons.err");
    const std::string err = zek_test::read_file(dir.path() + "/buttons.err");
    EXPECT_EQ(err.rfind("\r\nbuttons.c\r\nOptimized ", 0), 0u) << err;
    EXPECT_EQ(err.find("Warning"), std::string::npos) << err;
    if (!zek_test::have_gputils()) GTEST_SKIP() << "gpasm is not installed";
    zek_test::assemble_zekw_output("PIC16F84", dir.path() + "/buttons.asm");
}

}  // namespace
