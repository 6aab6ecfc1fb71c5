// The language reference (LANGUAGE.md) tells the truth: every example it
// shows compiles for each chip it names (and a PIC's assembles), and every
// construct of its table of what the language does not have is refused with
// the message the table gives, and compiles when written as the table says.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/driver/driver.h"
#include "compiler/support/diagnostics.h"
#include "pic_harness.h"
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
        spans.push_back(cell.substr(from + 1, end - from - 1));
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
    // The program of the table's rows around their lines.
    static std::string program(const std::vector<std::string>& lines) {
        std::string before;
        std::string statements;
        for (const std::string& line : lines) (line[0] == '#' ? before : statements) += line + "\n";
        return before + "char a, b, r;\nint w;\nchar *p;\nchar buf[4];\nvoid main(void)\n{\n" + statements +
               "while (1);\n}\n";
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
        EXPECT_EQ(compile("PIC16F877", program(row.refused), &reports), 1);
        EXPECT_NE((reports + "\r\n").find(": " + row.message + "\r\n"), std::string::npos) << reports;
        EXPECT_EQ(compile("PIC16F877", program(row.instead), &reports), 0) << reports;
    }
}

}  // namespace
