// Malformed, truncated and oversized C sources, compiled from real files as
// the command line compiles them: each ends with the system's message in the
// error file, and nothing behind the point where reading stopped is read as
// code.
//
// Where the preprocessor itself gives no message, the error file is compared
// with that of a plain source that shows the expected reading, so that these
// tests hold whatever the later stages of the compile report.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/driver/driver.h"
#include "compiler/frontend/preprocessor/condition_stack.h"
#include "compiler/frontend/preprocessor/preprocessor.h"
#include "compiler/support/diagnostics.h"
#include "test_support.h"

namespace {

struct Outcome {
    int exit_code;
    std::string error_file;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "exit " << o.exit_code << ", " << ::testing::PrintToString(o.error_file);
}

class PreprocessorBadInput : public zek_test::ReporterFixture {
protected:
    void SetUp() override {
        ReporterFixture::SetUp();
        device_state().current_device = find_device_by_name("PIC16F84");
        options_state().insert_c_sources = 0;
    }
    void TearDown() override {
        device_state().current_device = find_device_by_name("SX52BD");
        options_state().insert_c_sources = 0;
        ReporterFixture::TearDown();
    }
    // Compiles prog.c holding the text.
    Outcome compile(const std::string& text) {
        zek_test::write_file("prog.c", text);
        int exit_code = compile_command_line("-PPIC16F84 -oprog.asm prog.c");
        return {exit_code, zek_test::read_file("prog.err")};
    }
    // A failed compile whose error file begins with the input's name and the
    // given reports.
    void expect_failure_beginning(const std::string& text, const std::string& reports) {
        Outcome o = compile(text);
        EXPECT_EQ(o.exit_code, 1);
        const std::string expected = "\r\nprog.c" + reports;
        EXPECT_EQ(o.error_file.substr(0, expected.size()), expected);
    }
};

struct PrefixCase {
    std::string source;
    std::string reports;  // the beginning of the error file after the input's name
};

TEST_F(PreprocessorBadInput, TextsThatEndInsideAConstruct) {
    const std::string long_line(300, 'n');
    const std::vector<PrefixCase> cases = {
        {"char x;\n/* open\n#include \"none.h\"\n", "\r\nline    4: Unexpected end of file"},
        // An asm block without its closing brace, an asm statement without
        // its line.
        {"void f(void)\n{\n    asm {\n        nop\n", "\r\nline    5: Unexpected end of file"},
        {"void f(void)\n{\n    asm:{ nop", "\r\nline    3: Unexpected end of file"},
        {"void f(void)\n{\n    asm\n", "\r\nline    4: Unexpected end of file"},
        // Assembly lines longer than a line buffer, in both forms, with and
        // without the leading tab.
        {"asm " + long_line + "\n", "\r\nline    1: Assembly line too long"},
        {"asm: " + long_line + "\n", "\r\nline    1: Assembly line too long"},
        {"asm {\n nop\n " + long_line + "\n}\n", "\r\nline    3: Assembly line too long"},
        {"asm: {\n" + long_line + "}\n", "\r\nline    2: Assembly line too long"},
    };
    for (const PrefixCase& c : cases) {
        SCOPED_TRACE(c.source);
        expect_failure_beginning(c.source, c.reports);
    }
}

TEST_F(PreprocessorBadInput, UnclosedStringsAndCharacterConstantsTakeTheRestOfTheText) {
    // The #include lies inside the string or constant: it is never read.
    for (const char* opening : {"char *s = \"open;\n", "char c = 'a;\n"}) {
        SCOPED_TRACE(opening);
        Outcome with_include = compile(std::string(opening) + "#include <none.h>\nx\n");
        EXPECT_EQ(with_include.error_file.find("none.h"), std::string::npos);
        EXPECT_EQ(with_include, compile(std::string(opening) + "#xnclude <none.h>\nx\n"));
    }
}

TEST_F(PreprocessorBadInput, BytesAbove127AreBlanksBetweenTokens) {
    EXPECT_EQ(compile("char \xe4x\xff;\n// \x80\xfe\nchar *s = \"\xe9\";\n"),
              compile("char  x ;\n//   \nchar *s = \"\xe9\";\n"));
    expect_failure_beginning("x\xa0$\n", "\r\nline    1: Unknown symbol '$'");
}

TEST_F(PreprocessorBadInput, ASourceWithANulByteIsRefused) {
    // Nothing after a NUL would be read: the file is refused at the NUL's line.
    for (const std::string& text :
         {std::string("char x;\n") + '\0' + "#include \"none.h\"\n$\n", std::string("char x;\n/* a") + '\0' + "*/\n"}) {
        Outcome o = compile(text);
        EXPECT_EQ(o.exit_code, 1);
        EXPECT_EQ(o.error_file, "\r\nline    2: The input file 'prog.c' holds a NUL byte");
    }
}

// One function of ordinary code.
std::string function_text(int f) {
    const std::string n = std::to_string(f);
    return "/* function " + n + " */\nconst char table" + n + "[4] = {1, 2, 0x1F, 'a'};\n" + "int work" + n +
           "(char a, int b)\n{\n    int sum;\n    char i;\n    sum = 0;\n" +
           "    for (i = 0; i < LIMIT; i++) {\n        sum = sum + (a << 2) + (b >> 1); // mix\n    }\n" +
           "    asm {\n        nop\n    }\n    return sum & MASK;\n}\n";
}

TEST_F(PreprocessorBadInput, AMegabyteSourceIsReadLikeASmallOne) {
    const std::string head = "#define LIMIT 200\n#define MASK 0x0F\n";
    std::string large = head;
    for (int f = 0; large.size() < 1024 * 1024; ++f) large += function_text(f);
    int lines = 0;
    for (char c : large) lines += c == '\n';

    // It ends as the small source does, and its reports begin with those of
    // the small one (the later stages report each function alike).
    const Outcome small = compile(head + function_text(0));
    const Outcome whole = compile(large);
    EXPECT_EQ(whole.exit_code, small.exit_code);
    // The count of saved instructions that ends both grows with the code.
    const std::string small_reports = small.error_file.substr(0, small.error_file.find("Optimized "));
    EXPECT_EQ(whole.error_file.substr(0, small_reports.size()), small_reports);
    // Its lines are counted to the end.
    char report[64];
    std::snprintf(report, sizeof report, "\r\nline %4d: Unknown symbol '$'", lines + 1);
    expect_failure_beginning(large + "$\n", report);
}

// n nested #ifndef lines, and the #endif lines that close them.
std::string open_conditions(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "#ifndef X" + std::to_string(i) + "\n";
    return s;
}

std::string close_conditions(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "#endif\n";
    return s;
}

TEST_F(PreprocessorBadInput, ConditionsNestAcrossFilesUpToTheLimit) {
    // The main text opens 40 regions, the included file the others.
    const int in_main = 40;
    const int in_header = CConditionStack::MAX_DEPTH - in_main;
    const std::string main_text = open_conditions(in_main) + "#include \"deep.h\"\n" + close_conditions(in_main);
    zek_test::write_file("deep.h", open_conditions(in_header) + "char inner;\n" + close_conditions(in_header));
    EXPECT_EQ(compile(main_text), compile("char inner;\n"));

    // The 64th opens on line 24 of deep.h, reported under deep.h's name.
    zek_test::write_file("deep.h", open_conditions(in_header + 1) + "char inner;\n" + close_conditions(in_header + 1));
    EXPECT_EQ(compile(main_text),
              (Outcome{1, "\r\nprog.c\r\n" + dir() + "/deep.h\r\nline   24: #ifdef or #ifndef nested too deeply"}));

    // A region opened in an included file may be closed by the includer; one
    // left open is found when the main text ends.
    zek_test::write_file("open.h", open_conditions(2));
    EXPECT_EQ(compile("#include \"open.h\"\n#endif\n"),
              (Outcome{1, "\r\nprog.c\r\nline    3: Unbalanced #ifdef or #ifndef"}));
}

TEST_F(PreprocessorBadInput, IncludesNestUpToThirtyTwoLevels) {
    // inc1.h includes inc2.h and so on; the last one holds a declaration.
    auto chain = [](int files) {
        for (int i = 1; i <= files; ++i) {
            const std::string body = i < files ? "#include \"inc" + std::to_string(i + 1) + ".h\"\n" : "char x;\n";
            zek_test::write_file("inc" + std::to_string(i) + ".h", body);
        }
        return std::string("#include \"inc1.h\"\n");
    };
    // Reported at the line of the include that goes one level too deep, in
    // the file that holds it.
    auto too_deep = [this](const std::string& file, const char* line) {
        return Outcome{1, "\r\nprog.c\r\n" + dir() + "/" + file + "\r\nline " + line + ": Include nested too deeply"};
    };
    // The main text and 31 included files make 32 levels.
    EXPECT_EQ(compile(chain(MAX_INCLUDE_LEVEL - 1)), compile("char x;\n"));
    EXPECT_EQ(compile(chain(MAX_INCLUDE_LEVEL)), too_deep("inc31.h", "   1"));

    // Files that include themselves.
    EXPECT_EQ(compile("char x;\n#include \"prog.c\"\n"), too_deep("prog.c", "   2"));
    zek_test::write_file("self.h", "#include <self.h>\n");
    EXPECT_EQ(compile("#include \"self.h\"\n"), too_deep("self.h", "   1"));
}

}  // namespace
