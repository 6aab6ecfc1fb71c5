// The language reference (LANGUAGE.md) tells the truth: every example it
// shows compiles without a warning for each chip it names (and a PIC's
// assembles), every value
// its tables of programs state is the one the program ends with on a PIC in
// gpsim and on an SX chip in the SX model, and every construct of its table
// of what the language does not have is refused at its line with the message
// the table gives, and compiles when written as the table says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/driver/driver.h"
#include "compiler/support/diagnostics.h"
#include "pic_harness.h"
#include "sx_compiled_run.h"
#include "test_support.h"

namespace {

std::vector<std::string> page_lines() {
    std::istringstream in(zek_test::read_file(std::string(ZEK_SOURCE_DIR) + "/LANGUAGE.md"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// An example: a fenced block opened by "```c" and the chips it compiles for.
struct Example {
    int line;  // of the opening fence, from 1
    std::vector<std::string> chips;
    std::string text;
};

std::vector<Example> examples(const std::vector<std::string>& lines) {
    std::vector<Example> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("```c ", 0) != 0) continue;
        Example e{static_cast<int>(i + 1), words(lines[i].substr(5)), {}};
        for (++i; i < lines.size() && lines[i] != "```"; ++i) e.text += lines[i] + "\n";
        out.push_back(e);
    }
    return out;
}

// A row of the table of what the language does not have; each code span
// of a cell is one line of the program.
struct Absent {
    int line;
    std::string what;
    std::vector<std::string> refused;
    std::string message;
    std::vector<std::string> instead;
};

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::string cell;
    for (std::size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '|' && row[i - 1] != '\\') {
            out.push_back(cell);
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return out;
}

std::vector<std::string> code_spans(const std::string& cell) {
    std::vector<std::string> spans;
    std::size_t from = 0;
    while ((from = cell.find('`', from)) != std::string::npos) {
        const std::size_t end = cell.find('`', from + 1);
        if (end == std::string::npos) break;
        // A '|' of the code is written "\\|" in a table.
        std::string span = cell.substr(from + 1, end - from - 1);
        for (std::size_t bar; (bar = span.find("\\|")) != std::string::npos;) span.erase(bar, 1);
        spans.push_back(span);
        from = end + 1;
    }
    return spans;
}

std::vector<Absent> absent_rows(const std::vector<std::string>& lines) {
    std::vector<Absent> out;
    bool in_section = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("## ", 0) == 0) in_section = lines[i] == "## What the language does not have";
        if (!in_section || lines[i].rfind("| ", 0) != 0 || lines[i].rfind("| what ", 0) == 0) continue;
        const std::vector<std::string> c = cells(lines[i]);
        if (c.size() != 4) continue;
        const std::vector<std::string> message = code_spans(c[2]);
        out.push_back(
            {static_cast<int>(i + 1), c[0], code_spans(c[1]), message.empty() ? "" : message[0], code_spans(c[3])});
    }
    return out;
}

// A row of a table of programs ("| program | ends with |"): the statements
// of its first cell (declarations among them) run in a block of their own,
// and then the variable holds the value.
struct ProgramRow {
    int line;
    std::vector<std::string> statements;
    std::string variable;
    unsigned value = 0;
};

std::vector<ProgramRow> run_rows(const std::vector<std::string>& lines) {
    std::vector<ProgramRow> out;
    bool in_table = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("| program | ends with |", 0) == 0) {
            in_table = true;
            continue;
        }
        if (lines[i].rfind("|", 0) != 0) in_table = false;
        if (!in_table || lines[i].rfind("|---", 0) == 0) continue;
        const std::vector<std::string> c = cells(lines[i]);
        ProgramRow run{static_cast<int>(i + 1), code_spans(c.empty() ? "" : c[0]), {}, 0};
        const std::vector<std::string> result = code_spans(c.size() > 1 ? c[1] : "");
        const std::size_t equals = c.size() > 1 ? c[1].find("` = ") : std::string::npos;
        if (!result.empty() && equals != std::string::npos) {
            run.variable = result[0];
            run.value = static_cast<unsigned>(std::stoul(c[1].substr(equals + 4)));
        }
        out.push_back(run);
    }
    return out;
}

// The values the text states outside the tables of programs: "`3 - 5` is
// 65534", "`~a` is 250 when the `char` `a` is 5", read over line ends (code
// blocks aside), each stored into the int w.
std::vector<ProgramRow> stated_values(const std::vector<std::string>& lines) {
    std::string text;
    std::vector<int> line_of;  // the line of each character of text, from 1
    bool in_code = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("```", 0) == 0) in_code = !in_code;
        if (in_code || lines[i].rfind("| program | ends with |", 0) == 0) continue;
        text += lines[i] + " ";
        line_of.resize(text.size(), static_cast<int>(i + 1));
    }
    // ("`0X1F` is 0 and then the name" tells tokens apart, not a value.)
    static const std::regex claim("`([^`]+)` is ([0-9]+)(?![0-9]| and then)( when the `char` `a` is ([0-9]+))?");
    std::vector<ProgramRow> out;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), claim); m != std::sregex_iterator(); ++m) {
        ProgramRow row{line_of[static_cast<std::size_t>(m->position(0))],
                       {},
                       "w",
                       static_cast<unsigned>(std::stoul((*m)[2].str()))};
        if ((*m)[4].matched) row.statements.push_back("a = " + (*m)[4].str() + ";");
        row.statements.push_back("w = " + (*m)[1].str() + ";");
        out.push_back(row);
    }
    return out;
}

// The program of the table's rows around their lines.
const char* const SCAFFOLD = "char a, b, r;\nint w;\nchar *p;\nchar buf[4];\nchar f(char x)\n{\n    return x;\n}\n";

class LanguageReference : public zek_test::ReporterFixture {
protected:
    void TearDown() override {
        device_state().current_device = find_device_by_name("SX52BD");
        ReporterFixture::TearDown();
    }
    // Compiles the text for the chip: zekw's exit code; the error file in
    // *reports.
    static int compile(const std::string& chip, const std::string& text, std::string* reports) {
        zek_test::write_file("prog.c", text);
        std::remove("prog.err");
        const int status = compile_command_line(("-P" + chip + " -oprog.asm prog.c").c_str());
        *reports = zek_test::read_file("prog.err");
        return status;
    }
    // The program of the table's rows around their lines; *at receives
    // the line of each, from 1, in their order.
    static std::string program(const std::vector<std::string>& lines, std::vector<int>* at = nullptr) {
        std::string before;
        std::string statements;
        int directives = 0;
        for (const std::string& line : lines)
            if (line[0] == '#') {
                before += line + "\n";
                ++directives;
            }
        const std::string head = before + SCAFFOLD + "void main(void)\n{\n";
        int next = static_cast<int>(std::count(head.begin(), head.end(), '\n')) + 1;
        int directive = 1;
        for (const std::string& line : lines) {
            if (at) at->push_back(line[0] == '#' ? directive++ : next++);
            if (line[0] != '#') statements += line + "\n";
        }
        return head + statements + "while (1);\n}\n";
    }
};

TEST_F(LanguageReference, EveryExampleCompilesForTheChipsItNames) {
    const std::vector<Example> all = examples(page_lines());
    ASSERT_GE(all.size(), 8U);
    for (const Example& e : all) {
        ASSERT_FALSE(e.chips.empty()) << "LANGUAGE.md line " << e.line << " names no chip";
        for (const std::string& chip : e.chips) {
            SCOPED_TRACE("LANGUAGE.md line " + std::to_string(e.line) + " on the " + chip);
            const CDeviceInfo* device = find_device_by_name(chip.c_str());
            ASSERT_NE(device, nullptr);
            std::string reports;
            ASSERT_EQ(compile(chip, e.text, &reports), 0) << reports;
            // An example shows the language written as it compiles cleanly.
            EXPECT_EQ(reports.find("Warning"), std::string::npos) << reports;
            if (device->family == FAMILY_PIC) zek_test::assemble_zekw_output(chip, "prog.asm");
        }
    }
}

TEST_F(LanguageReference, WhatTheLanguageDoesNotHaveIsRefusedByNameAndCompilesWrittenAsShown) {
    const std::vector<Absent> rows = absent_rows(page_lines());
    ASSERT_GE(rows.size(), 20U);
    for (const Absent& row : rows) {
        SCOPED_TRACE("LANGUAGE.md line " + std::to_string(row.line) + ": " + row.what);
        ASSERT_FALSE(row.refused.empty());
        ASSERT_FALSE(row.message.empty());
        ASSERT_FALSE(row.instead.empty());
        std::string reports;
        std::vector<int> at;
        EXPECT_EQ(compile("PIC16F877", program(row.refused, &at), &reports), 1);
        // At the line of the construct: the last line of the cell that holds it.
        char where[32];
        std::snprintf(where, sizeof where, "line %4d: ", at.back());
        EXPECT_NE((reports + "\r\n").find(where + row.message + "\r\n"), std::string::npos) << reports;
        EXPECT_EQ(reports.find("line ???"), std::string::npos) << reports;
        EXPECT_EQ(compile("PIC16F877", program(row.instead), &reports), 0) << reports;
    }
}

// On an SX chip RA, RB and RC are predefined as written; a global declared
// with such a name in any case, or with the name m, is that register, and
// the name undeclared in another case is none.
TEST_F(LanguageReference, TheSxPortNamesInAnyCaseAreTheRegistersOnlyWhenDeclared) {
    std::string reports;
    EXPECT_EQ(compile("SX28AC", "void main(void)\n{\nRA = 1;\nRB = RC;\nwhile (1);\n}\n", &reports), 0) << reports;
    EXPECT_EQ(compile("SX28AC", "void main(void)\n{\nra = 1;\nwhile (1);\n}\n", &reports), 1);
    EXPECT_NE(reports.find("line    3: Undefined identifier 'ra'"), std::string::npos) << reports;
    EXPECT_EQ(compile("SX28AC", "char ra;\nchar m;\nvoid main(void)\n{\nra = 1;\nm = 0x1F;\nwhile (1);\n}\n", &reports),
              0)
        << reports;
    const std::string scn = zek_test::read_file("prog.asm");
    // Registers, not RAM variables: no cell is declared for them.
    EXPECT_EQ(scn.find("_ra equ"), std::string::npos) << scn;
    EXPECT_EQ(scn.find("_m equ"), std::string::npos) << scn;
}

// The depth of includes the table of directives states is the one the
// preprocessor reads: a chain of that many included files compiles, one more
// is refused at the include that goes too deep.
TEST_F(LanguageReference, IncludesNestAsDeepAsTheTableSays) {
    int deep = 0;
    static const std::regex claim("includes nest ([0-9]+) deep");
    for (const std::string& line : page_lines())
        if (std::smatch m; std::regex_search(line, m, claim)) deep = std::stoi(m[1].str());
    ASSERT_GT(deep, 0) << "LANGUAGE.md states no depth of includes";
    // inc1.h includes inc2.h and so on; the last one declares x.
    auto chain = [](int files) {
        for (int i = 1; i <= files; ++i)
            zek_test::write_file("inc" + std::to_string(i) + ".h",
                                 i < files ? "#include \"inc" + std::to_string(i + 1) + ".h\"\n" : "char x;\n");
        return std::string("#include \"inc1.h\"\nvoid main(void)\n{\nx = 1;\nwhile (1);\n}\n");
    };
    std::string reports;
    EXPECT_EQ(compile("PIC16F84", chain(deep), &reports), 0) << reports;
    EXPECT_EQ(compile("PIC16F84", chain(deep + 1), &reports), 1);
    EXPECT_NE(reports.find("line    1: Include nested too deeply"), std::string::npos) << reports;
}

// The values the tables of programs and the text state, run on a PIC in
// gpsim and on an SX chip in the model, at the highest and the lowest
// optimisation level.
class LanguageReferenceValues : public zek_test::SxCompiledRun {
protected:
    // All rows in one program: each in a block of its own, its variable then
    // copied into a global of its own, v<row>.
    static std::string program(const std::vector<ProgramRow>& rows) {
        std::string globals;
        std::string body;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::string v = "v" + std::to_string(i);
            globals += std::string(rows[i].variable == "w" ? "int " : "char ") + v + ";\n";
            std::string declarations;
            std::string statements;
            for (const std::string& s : rows[i].statements) {
                const bool declaration =
                    s.rfind("char ", 0) == 0 || s.rfind("int ", 0) == 0 || s.rfind("const ", 0) == 0;
                (declaration ? declarations : statements) += "    " + s + "\n";
            }
            body += "{\n" + declarations + statements + "}\n" + v + " = " + rows[i].variable + ";\n";
        }
        return std::string(SCAFFOLD) + globals + zek_test::main_with(body);
    }
};

TEST_F(LanguageReferenceValues, EveryValueItStatesIsTheOneThePicAndTheSxEndWith) {
    ZEK_REQUIRE_GPUTILS();
    const std::vector<std::string> page = page_lines();
    std::vector<ProgramRow> rows = run_rows(page);
    const std::vector<ProgramRow> stated = stated_values(page);
    ASSERT_FALSE(stated.empty());
    rows.insert(rows.end(), stated.begin(), stated.end());
    for (const ProgramRow& row : rows) {
        ASSERT_FALSE(row.statements.empty()) << "LANGUAGE.md line " << row.line << " runs nothing";
        ASSERT_TRUE(row.variable == "a" || row.variable == "b" || row.variable == "r" || row.variable == "w")
            << "LANGUAGE.md line " << row.line << " names no variable of the programs (a, b, r, w)";
    }
    const std::string source = program(rows);
    for (const char* level : {"-O2", "-O0"}) {
        SCOPED_TRACE(level);
        // A 14-bit PIC in gpsim.
        zek_test::write_file("prog.c", source);
        ASSERT_EQ(run(std::string("-PPIC16F877 ") + level + " -oprog.asm prog.c"), 0)
            << zek_test::read_file("prog.err");
        std::vector<zek_test::Var> vars;
        for (std::size_t i = 0; i < rows.size(); ++i)
            vars.emplace_back("_v" + std::to_string(i), rows[i].variable == "w" ? 2 : 1);
        const zek_test::RunResult pic = zek_test::run_program("PIC16F877", zek_test::read_file("prog.asm"), vars);
        ASSERT_TRUE(pic.ok()) << pic.error;
        // An SX chip in the model.
        ASSERT_TRUE(compile_and_run(level, source, "SX28AC"));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const ProgramRow& row = rows[i];
            const std::string v = "_v" + std::to_string(i);
            SCOPED_TRACE("LANGUAGE.md line " + std::to_string(row.line));
            EXPECT_EQ(pic[v], row.value) << "on the PIC16F877";
            EXPECT_EQ(value(v, row.variable == "w"), row.value) << "on the SX28AC";
        }
    }
}

}  // namespace
