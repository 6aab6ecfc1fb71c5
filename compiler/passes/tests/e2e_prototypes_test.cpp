// A prototype and the definition of its function must list the same
// parameters: calls are compiled by the first, the body by the second, so a
// difference would pass arguments the body never reads or read parameters no
// call passes. zekw refuses it on every family and names both lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

const char* const kChips[] = {"PIC16F877", "SX18AC", "SX28AC", "SX48BD", "SX52BD"};
const char* const kLevels[] = {"-O0", "-O1", "-O2"};

struct Mismatch {
    const char* what;
    std::string program;
    std::string report;  // one entry of the error file, "\r" removed
};

TEST(Prototypes, ADefinitionWithOtherParametersThanItsPrototypeIsRefused) {
    const std::string call_main = "void main(void)\n{\n foo(5, 6);\n}\n";
    const std::vector<Mismatch> cases = {
        {"a parameter fewer", "int g;\nvoid foo(int a, int b);\nvoid foo(int a)\n{\n g = a;\n}\n" + call_main,
         "\nline    3: The parameters of 'foo' differ from its declaration in line 2: (int, int) there, (int) "
         "here"},
        {"a parameter more",
         "int g;\nvoid foo(int a);\nvoid foo(int a, int b)\n{\n g = a + b;\n}\nvoid main(void)\n{\n foo(5);\n}\n",
         "\nline    3: The parameters of 'foo' differ from its declaration in line 2: (int) there, (int, int) "
         "here"},
        {"another type", "int g;\nvoid foo(int a);\nvoid foo(char a)\n{\n g = a;\n}\nvoid main(void)\n{\n foo(5);\n}\n",
         "\nline    3: The parameters of 'foo' differ from its declaration in line 2: (int) there, (char) "
         "here"},
        {"a prototype after the definition",
         "int g;\nvoid foo(char a)\n{\n g = a;\n}\nvoid foo(char a, char b);\nvoid main(void)\n{\n foo(5);\n}\n",
         "\nline    6: The parameters of 'foo' differ from its declaration in line 2: (char) there, (char, "
         "char) here"},
        {"two prototypes", "char g;\nchar foo(char a);\nchar foo(void);\nvoid main(void)\n{\n g = foo(1);\n}\n",
         "\nline    3: The parameters of 'foo' differ from its declaration in line 2: (char) there, (void) "
         "here"},
    };
    for (const char* chip : kChips) {
        for (const char* level : kLevels) {
            for (const Mismatch& c : cases) {
                SCOPED_TRACE(std::string(chip) + " " + level + " " + c.what);
                const e2e::Compile r = e2e::compile_only(chip, c.program, {level});
                EXPECT_EQ(r.exit_code, 1) << r.err;
                EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
                EXPECT_TRUE(r.asm_path.empty()) << "an assembly file was left behind";
            }
        }
    }
}

}  // namespace
