// The proof that the label made for a relative jump of inline code still
// stands in front of the instruction the jump counted to: the compiler's own
// selects between the label and the instruction are passed over; a label
// that a pass left in front of another instruction, or a jump or target line
// that is gone, is an internal error naming the jump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/relative_jumps.h"
#include "test_support.h"

namespace {

struct Case {
    const char* what;
    std::vector<const char*> lines;
    bool sx;
    bool holds;
};

// The kept reports of one check; empty when it holds.
std::string check(const Case& c, const CRelativeJumpLabels& labels) {
    CAsmLineList list;
    for (const char* line : c.lines) list.add_line(std::string(line) + "\r\n");
    bool ok = false;
    const std::string errors = zek_test::kept_reports(
        [&] {
            return c.sx ? check_sx_relative_jump_labels(list, labels) : check_pic_relative_jump_labels(list, labels);
        },
        &ok);
    EXPECT_EQ(ok, errors.empty()) << errors;
    return errors;
}

class RelativeJumpLabels : public zek_test::ReporterFixture {};

TEST_F(RelativeJumpLabels, HoldWhereTheLabelStandsInFrontOfTheCountedInstruction) {
    const CRelativeJumpLabels pic = {{"label_0009", "\tgoto label_0009\r\n", "\tmovwf _y\r\n"}};
    const CRelativeJumpLabels sx = {{"label_0009", "\tjmp label_0009\r\n", "\tmov _y, w\r\n"}};
    const Case cases[] = {
        {"a bank line behind the label",
         {"\tgoto label_0009", "\tbank 0", "\tincf _x, F", "label_0009", "\tbank 1", "\tmovwf _y"},
         false,
         true},
        {"a page line behind the label",
         {"\tgoto label_0009", "\tincf _x, F", "label_0009", "\tpage 512", "\tmovwf _y"},
         false,
         true},
        {"a jump back", {"label_0009", "\tmovwf _y", "\tdecfsz _n, F", "\tgoto label_0009"}, false, true},
        {"the bank line of a skipped instruction moved behind the label",
         {"\tgoto label_0009", "\tincf _x, F", "label_0009", "\tbcf STATUS, RP0", "\tmovwf _y"},
         false,
         false},
        {"the label in front of the skipped instruction",
         {"\tgoto label_0009", "label_0009", "\tincf _x, F", "\tmovwf _y"},
         false,
         false},
        {"the target gone", {"\tgoto label_0009", "\tincf _x, F", "label_0009", "\tmovf _y, W"}, false, false},
        {"the jump gone", {"\tincf _x, F", "label_0009", "\tmovwf _y"}, false, false},
        {"an SX page line behind the label",
         {"\tjmp label_0009", "\tinc _x", "label_0009", "\tpage 512", "\tmov _y, w"},
         true,
         true},
        {"an SX page line moved in front of the label",
         {"\tjmp label_0009", "\tinc _x", "\tpage 512", "label_0009", "\tmov _y, w"},
         true,
         true},
        {"an SX instruction moved behind the label",
         {"\tjmp label_0009", "label_0009", "\tinc _x", "\tmov _y, w"},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string errors = check(c, c.sx ? sx : pic);
        if (c.holds) {
            EXPECT_EQ(errors, "");
        } else {
            const std::string jump = c.sx ? "jmp label_0009" : "goto label_0009";
            const std::string target = c.sx ? "mov _y, w" : "movwf _y";
            EXPECT_NE(errors.find("'" + jump + "' no longer reaches '" + target +
                                  "', the instruction its relative jump counted to"),
                      std::string::npos)
                << errors;
        }
    }
}

}  // namespace
