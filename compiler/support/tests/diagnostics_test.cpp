/*
 * Pins down the exact texts of the compiler's reports and where they end up. The first tests call
 * the format functions directly and compare the strings they return. The fixture tests first set
 * the fields of the shared report_state(), then call the reporters, and read the result back from
 * the error file, the shown messages or a collecting sink. had_errors in the same state tells
 * whether a report made the compile fail. The last test covers strip_extension alone.
 */
#include "compiler/support/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/support/str.h"
#include "platform/file.h"
#include "platform/ui.h"
#include "test_support.h"

namespace {

// One report with the text expected in each sink. Lines count from 0 here and from 1 in the texts,
// so 41 is reported as 42.
struct Entry {
    int line;
    const char* text;
    bool in_library;
    const char* error_file;     // what report_error appends to the error file
    const char* output_window;  // what it shows in the Output window
};

TEST(ReportFormats, ErrorEntriesInBothSinks) {
    const std::vector<Entry> cases = {
        {41, "Unexpected end of file", false, "\r\nline   42: Unexpected end of file",
         "line   42: Unexpected end of file"},
        {0, "x", false, "\r\nline    1: x", "line    1: x"},
        {9999, "x", false, "\r\nline 10000: x", "line 10000: x"},
        {-2, "Divide by Zero", false, "\r\nline ???: Divide by Zero", "line ???: Divide by Zero"},
        {-1, "No errors", false, "\r\nNo errors", "No errors"},
        {5, "bad", true, "\r\nline (library): bad", "line (library): bad"},
        // A plain line keeps the library prefix in the error file only.
        {-1, "note", true, "\r\nline (library): note", "note"},
    };
    for (const Entry& e : cases) {
        SCOPED_TRACE(e.text);
        EXPECT_EQ(format_error_file_entry(e.line, e.text, e.in_library), e.error_file);
        EXPECT_EQ(format_output_window_entry(e.line, e.text, e.in_library), e.output_window);
    }
}

TEST(ReportFormats, WarningTexts) {
    // Unlike an error entry, a warning treats -7 just as -1 and drops the number. Inside a library
    // the number is dropped even for a valid line.
    EXPECT_EQ(format_warning_text(9, "x", false), "Warning in line 10: x");
    EXPECT_EQ(format_warning_text(-1, "x", false), "Warning: x");
    EXPECT_EQ(format_warning_text(-7, "x", false), "Warning: x");
    EXPECT_EQ(format_warning_text(9, "x", true), "Warning in a library: x");
}

TEST(ReportFormats, LongTextsAreCutToOneReportLine) {
    // The limit holds for the whole entry, so the line prefix and the leading line break use up
    // part of it.
    std::string huge(5000, 'a');
    EXPECT_EQ(format_error_file_entry(3, huge.c_str(), false).size(), static_cast<std::size_t>(REPORT_LINE_MAX));
    EXPECT_EQ(format_output_window_entry(-1, huge.c_str(), false).size(), static_cast<std::size_t>(REPORT_LINE_MAX));
    EXPECT_EQ(format_warning_text(3, huge.c_str(), false).size(), static_cast<std::size_t>(REPORT_LINE_MAX));
}

class ErrorFileReports : public zek_test::ReporterFixture {};

TEST_F(ErrorFileReports, EntriesAreAppendedAndOnlyErrorsMarkTheCompile) {
    report_state().error_file = dir() + "/prog.err";
    // Line -1 marks a plain line, such as a file name, which must not fail the compile.
    report_error(-1, "prog.c");
    EXPECT_EQ(report_state().had_errors, 0);
    report_warning(4, "Possible truncation to 8-bit");
    EXPECT_EQ(report_state().had_errors, 0);
    report_error(41, "Unexpected end of file");
    EXPECT_EQ(report_state().had_errors, 1);
    // had_errors is 1 already, so from here on only the file's contents are checked.
    report_assembler_error("Not enough RAM");
    report_internal_error(-1, "Internal error #long1");
    EXPECT_EQ(zek_test::read_file(report_state().error_file),
              "\r\nprog.c"
              "\r\nWarning in line 5: Possible truncation to 8-bit"
              "\r\nline   42: Unexpected end of file"
              "\r\nassembler error: Not enough RAM"
              "\r\nInternal error #long1"
              "\r\nPlease report this internal error to Halvorco, together with the source that caused it");
}

TEST_F(ErrorFileReports, InternalErrorOnlyFailsWithALine) {
    report_state().error_file = dir() + "/prog.err";
    report_internal_error(-1, "Internal error #pp3");
    EXPECT_EQ(report_state().had_errors, 0);
    report_internal_error(3, "Internal error #pp3");
    EXPECT_EQ(report_state().had_errors, 1);
}

TEST_F(ErrorFileReports, WarningInsideALibraryCarriesBothPrefixes) {
    report_state().error_file = dir() + "/prog.err";
    report_state().in_library = 1;
    report_warning(9, "x");
    report_state().in_library = 0;
    EXPECT_EQ(zek_test::read_file(report_state().error_file), "\r\nline (library): Warning in a library: x");
    EXPECT_EQ(report_state().had_errors, 0);
}

TEST_F(ErrorFileReports, NoErrorFileNamedWritesNothingButStillFails) {
    report_state().error_file.clear();
    report_error(2, "Identifier expected");
    EXPECT_EQ(report_state().had_errors, 1);
    EXPECT_TRUE(messages().empty());
}

TEST_F(ErrorFileReports, UnwritableErrorFileIsShownAndTheCompileStillFails) {
    // The folders do not exist, so the file cannot be created. The path must have at least 33
    // characters for the message to cut it to 32 and add "...".
    report_state().error_file = dir() + "/no/such/folder/prog.err";
    report_error(2, "Identifier expected");
    EXPECT_EQ(report_state().had_errors, 1);
    ASSERT_EQ(messages().size(), 1u);
    // The system's reason follows the name.
    EXPECT_EQ(messages()[0], "Can not create error file '" + report_state().error_file.substr(0, 32) +
                                 "...': No such file or directory");
    // The message is shown again for each report that fails to reach the file.
    report_assembler_error("Not enough RAM");
    EXPECT_EQ(messages().size(), 2u);
}

struct CollectingSink : COutputSink {
    std::vector<std::string> lines;
    void append_report_line(const std::string& line) override { lines.push_back(line); }
};

TEST_F(ErrorFileReports, DevelopmentEnvironmentReportsGoToTheOutputWindow) {
    report_state().command_line_mode = 0;
    CollectingSink sink;
    report_state().output_window = &sink;
    report_error(-1, "Linking...");
    report_error(41, "Unexpected end of file");
    report_assembler_error("Can't find label 'x'");
    report_warning(0, "w");
    // The sink is a local, so the state must let go of it before the test ends. With no window
    // set, the next report's text is dropped.
    report_state().output_window = nullptr;
    report_error(1, "lost, but still an error");
    // Window lines carry no leading line break, unlike the entries in the file.
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"Linking...", "line   42: Unexpected end of file",
                                                    "assembler error: Can't find label 'x'", "Warning in line 1: w"}));
    EXPECT_EQ(report_state().had_errors, 1);
}

TEST(StripExtension, CutsOnlyTheLastComponentsExtension) {
    // Only a dot after the last slash or backslash counts, and of several the last: "a.b.c" keeps
    // "a.b". A leading dot counts too, so ".hidden" becomes empty.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"C:\\src\\main.c", "C:\\src\\main"},
        {"C:\\my.dir\\main", "C:\\my.dir\\main"},
        {"a.b.c", "a.b"},
        {"/tmp/x.y/z", "/tmp/x.y/z"},
        {"/tmp/x.y/z.asm", "/tmp/x.y/z"},
        {"noext", "noext"},
        {".hidden", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        CStr s(in);
        strip_extension(s);
        EXPECT_STREQ(s.c_str(), out) << in;
    }
}

}  // namespace
