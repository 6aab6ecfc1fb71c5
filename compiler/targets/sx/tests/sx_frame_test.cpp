// The fixed frame of an SX assembly file: the include or default
// configuration, the variables header, the vectors, the start label, the end
// line and the declaration lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/tests/target_test_support.h"
#include "testsupport/test_support.h"
#include "compiler/targets/sx/sx_target.h"

namespace {

using Lines = std::vector<std::string>;
using target_test::DeviceScope;
using target_test::lines_of;

// Runs the writers of an SX program's fixed lines one at a time and compares what they append with
// full expected lists, so a changed blank, line end or order fails a test. The writers append to a
// CAsmFileLines given by the caller, while declare_variable hands its line back and is read
// through lines_of. Problems are checked through reports() and report_state(). GoogleTest builds a
// new fixture for each test, so m_target and m_file carry nothing over from one test to the next.
class SxFrame : public target_test::ReportCollector {
protected:
    CSXTarget m_target;
    CAsmFileLines m_file;
};

TEST_F(SxFrame, DefaultConfigurationPerChip) {
    const std::string comment = "\t;no include file specified, set-up default configuration\r\n";
    struct Case {
        const char* chip;
        const char* device;  // the line without its line end
    };
    const std::vector<Case> cases = {
        {"SX18(old)", "\tDEVICE PINS18, PAGES4, BANKS8, TURBO, STACKX"},
        {"SX28(old)", "\tDEVICE PINS28, PAGES4, BANKS8, TURBO, STACKX"},
        {"SX18AC", "\tDEVICE SX18L, STACKX_OPTIONX, TURBO"},
        {"SX28AC", "\tDEVICE SX28L, STACKX_OPTIONX, TURBO"},
        {"SX48BD", "\tDEVICE PAGES8"},
        {"SX52BD", "\tDEVICE PAGES8"},
        // A chip of another family takes the first row's text.
        {"PIC16F84", "\tDEVICE PINS18, PAGES4, BANKS8, TURBO, STACKX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        // write_include takes no chip argument, so the scope must be in place before the call for
        // the row's chip to decide the DEVICE line.
        DeviceScope chip(c.chip);
        // A list local to the loop: the writers append, so using m_file here would add each chip's
        // lines to those of the chips before it.
        CAsmFileLines file;
        m_target.write_include(file, "");
        EXPECT_EQ(file.texts(), (Lines{comment, c.device, "\r\n"}));
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(SxFrame, AnIncludeFileIsCopiedWhole) {
    zek_test::TempFolder dir;
    const std::string path = dir.path() + "/conf.inc";
    // The text ends without a line end. The expected result shows one being added, and the two
    // source lines staying together as a single entry.
    zek_test::write_file(path, "\tDEVICE SX28L\r\n\tFREQ 50_000_000");
    m_target.write_include(m_file, path.c_str());
    EXPECT_EQ(m_file.texts(), (Lines{"\tDEVICE SX28L\r\n\tFREQ 50_000_000\r\n", "\r\n"}));
    EXPECT_TRUE(reports().empty());
}

TEST_F(SxFrame, AMissingIncludeFileFailsWithoutLines) {
    m_target.write_include(m_file, "/no/such/folder/conf.inc");
    EXPECT_EQ(m_file.texts(), Lines{});
    // One failed call gives two messages, the general one first, yet had_errors is 1, so it does
    // not count messages.
    EXPECT_EQ(reports(), (Lines{"Can not find input file '/no/such/folder/conf.inc'",
                                "The include file '/no/such/folder/conf.inc' is not found."}));
    EXPECT_EQ(report_state().had_errors, 1);
}

TEST_F(SxFrame, VariablesHeaderNamesTheFirstRegisterInDecimal) {
    m_target.write_variables_header(m_file, 8);
    m_target.write_variables_header(m_file, 0x1A);
    EXPECT_EQ(m_file.texts(), (Lines{";Variables *****************************************\r\n", "org $8\r\n",
                                     ";Variables *****************************************\r\n", "org $26\r\n"}));
    EXPECT_EQ(m_target.family(), FAMILY_SX);
}

TEST_F(SxFrame, VectorsStartLabelAndEnd) {
    const Lines reset = {"\treset\tstart ;set reset jump address\r\n", "\r\n", "\torg 0\r\n"};
    m_target.write_reset_vector(m_file);
    EXPECT_EQ(m_file.texts(), reset);
    CAsmFileLines with_default;
    // The default interrupt writes the three reset lines itself before its reti, so calling
    // write_reset_vector on the same list as well would put them in twice.
    m_target.write_default_interrupt(with_default);
    m_target.write_start_label(with_default);
    m_target.write_end(with_default);
    Lines expected = reset;
    for (const char* line : {"\treti\r\n", "start__code\r\n", ";end\r\n"}) expected.push_back(line);
    EXPECT_EQ(with_default.texts(), expected);
    EXPECT_TRUE(reports().empty());
}

TEST_F(SxFrame, InterruptVectorMarksTheEntryLabelOnly) {
    CAsmLineList code;
    // The label counts only as a whole word at the start of the line: a line end or a blank may
    // follow it, but "2" or "_x" makes it another name. Each match gets an extra
    // "_interrupt__code" line after it, the second match included.
    for (const char* line : {"_interrupt\r\n", "\tinc _a\r\n", "_interrupt2\r\n", "_interrupt_x\r\n",
                             "_interrupt ; again\r\n", "\treti\r\n"})
        code.add_line(line);
    m_target.write_interrupt_vector(m_file, &code);
    EXPECT_EQ(m_file.texts(),
              (Lines{"\treset\tstart ;set reset jump address\r\n", "\r\n", "\torg 0\r\n", "_interrupt\r\n",
                     "_interrupt__code\r\n", "\tinc _a\r\n", "_interrupt2\r\n", "_interrupt_x\r\n",
                     "_interrupt ; again\r\n", "_interrupt__code\r\n", "\treti\r\n", "\r\n"}));
    EXPECT_TRUE(reports().empty());
}

TEST_F(SxFrame, InterruptWithoutCodeIsAnInternalError) {
    // Without code the reset lines and the closing blank line are still written, so the error
    // shows only in the reports.
    m_target.write_interrupt_vector(m_file, nullptr);
    EXPECT_EQ(m_file.texts(), (Lines{"\treset\tstart ;set reset jump address\r\n", "\r\n", "\torg 0\r\n", "\r\n"}));
    // ASSERT stops the test here on an empty list, since reports()[0] would then read past its
    // end.
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports()[0], "Internal error #sx1");
    EXPECT_EQ(report_state().had_errors, 1);
}

// The register is the address modulo 32. Registers 16 to 31 are labelled with the bank, address /
// 32, and lower ones as general RAM. So 0xF5 = 245 = 7 * 32 + 21 gives "equ 21" in bank 7, while
// 40 = 32 + 8 gives "equ 08" as general RAM.
TEST_F(SxFrame, DeclarationsGiveTheRegisterWithinItsWindow) {
    // Names are padded to 31 columns and followed by one blank; a longer name is not cut and still
    // gets its blank.
    const std::string pad31 = std::string(31, 'n');
    const std::string name40 = std::string(40, 'm');
    struct Case {
        std::string name;
        std::uint16_t address;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"_a", 8, "_a                              equ 08  ;general RAM"},
        {"_a", 15, "_a                              equ 15  ;general RAM"},
        {"_a", 16, "_a                              equ 16  ;bank 0"},
        {"_a", 31, "_a                              equ 31  ;bank 0"},
        {"_a", 32, "_a                              equ 00  ;general RAM"},
        {"_a", 48, "_a                              equ 16  ;bank 1"},
        {"_a", 49, "_a                              equ 17  ;bank 1"},
        {"_a", 0xF5, "_a                              equ 21  ;bank 7"},
        {pad31.substr(0, 30), 16, pad31.substr(0, 30) + "  equ 16  ;bank 0"},
        {pad31, 16, pad31 + " equ 16  ;bank 0"},
        {name40, 40, name40 + " equ 08  ;general RAM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " at " + std::to_string(c.address));
        EXPECT_EQ(lines_of(m_target.declare_variable(c.name.c_str(), c.address, 1)), Lines{c.expected});
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(SxFrame, ADeclarationPastTheLineIsRefused) {
    // With " equ 16  ;bank 0" the line would be 240 + 16 = 256 characters. It is refused as a
    // whole, not shortened.
    const std::string name(240, 'x');
    EXPECT_EQ(lines_of(m_target.declare_variable(name.c_str(), 16, 1)), Lines{});
    EXPECT_EQ(reports(), Lines{"Name too long"});
    EXPECT_EQ(report_state().had_errors, 1);
}

}  // namespace
