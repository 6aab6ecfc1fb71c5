// A program compiled against a library runs the library's functions: the
// library is written by zekw in library mode (part of it through an input
// library), the program names it on the command line, gpasm assembles the
// result and gpsim runs it; the values read back are computed here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/pic_harness.h"
#include "compiler/passes/tests/e2e_support.h"
#include "driver_fixture.h"

namespace {

// The library's first source: a macro, a pragma, a global of its own and
// functions of 8 and 16 bits.
const char ARITH_C[] =
    "#pragma CLOCK_FREQ 4000000\n"
    "#define SCALE 3\n"
    "char acc;\n"
    "char scale(char x)\n{\n return x * SCALE;\n}\n"
    "int widen(int v)\n{\n return v + 0x1234;\n}\n"
    "void accumulate(char n)\n{\n acc = acc + n;\n}\n"
    "void never_called(void)\n{\n acc = 0;\n}\n";

// The second: a condition decided when the library is used, not when it is made.
const char PICK_C[] =
    "#ifdef _PIC\n"
    "char pick(char a, char b)\n{\n if (a > b)\n  return a;\n return b;\n}\n"
    "#else\n"
    "char pick(char a, char b)\n{\n return 0;\n}\n"
    "#endif\n";

constexpr unsigned SCALED = 7;
constexpr unsigned WIDENED = 0x0101;

std::string program() {
    return "char r_scale;\nchar r_pick1;\nchar r_pick2;\nint r_widen;\n"
           "void main(void)\n{\n"
           " r_scale = scale(" +
           std::to_string(SCALED) +
           ");\n"
           " r_pick1 = pick(9, 4);\n"
           " r_pick2 = pick(2, 200);\n"
           " r_widen = widen(" +
           std::to_string(WIDENED) +
           ");\n"
           " accumulate(5);\n"
           " accumulate(r_scale);\n" +
           e2e::stop_loop() + "}\n";
}

class LibraryRun : public zek_test::DriverFixture {};

TEST_F(LibraryRun, AProgramRunsTheFunctionsOfTheLibraryItNames) {
    ZEK_REQUIRE_GPUTILS();
    zek_test::write_file("arith.c", ARITH_C);
    zek_test::write_file("pick.c", PICK_C);
    ASSERT_EQ(run("-PPIC16F84 -lib -oarith.lib arith.c"), 0) << zek_test::read_file("arith.err");
    ASSERT_EQ(run("-PPIC16F84 -lib -ofoo.lib arith.lib pick.c"), 0) << zek_test::read_file("foo.err");

    zek_test::RunOptions options;
    options.stop = e2e::kStop;
    const zek_test::RunResult r =
        zek_test::compile_and_run("PIC16F84", program(), {dir() + "/foo.lib"},
                                  {"_r_scale", "_r_pick1", "_r_pick2", zek_test::word("_r_widen"), "_acc"}, options);
    ASSERT_TRUE(r.ok()) << e2e::why(r);
    EXPECT_EQ(r["_r_scale"], (SCALED * 3) & 0xFFu);
    EXPECT_EQ(r["_r_pick1"], 9u);
    EXPECT_EQ(r["_r_pick2"], 200u);
    EXPECT_EQ(r["_r_widen"], (WIDENED + 0x1234) & 0xFFFFu);
    EXPECT_EQ(r["_acc"], (5 + SCALED * 3) & 0xFFu);
}

}  // namespace
