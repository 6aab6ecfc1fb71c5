// The concrete icons: their records, display texts, C text, queries, branch
// geometry and the insert commands that make them.
#include "icon_fixture.h"

#include "tessarin/document/archive.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/terminal_cmd.h"

#include <gtest/gtest.h>

#include <functional>

using namespace icon_fixture;

namespace {

// Expected record bytes, written out by hand from the record layouts.
struct Bytes {
    std::vector<std::uint8_t> b;
    // Low byte first, so 0x8003 becomes 03 80. Each writer returns the object itself, which lets a
    // record be spelled out as one chain.
    Bytes& u16(unsigned v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    // The low half goes first, so the whole value is little-endian: 0xF0 becomes F0 00 00 00.
    // Negative fields are written as their two's complement, 0xFFFFFFFF for -1.
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& text(const std::string& s) {
        // The length takes one byte, so "Input" is 05 followed by its five letters. A text of 256
        // characters or more would lose the upper part of its length here.
        b.push_back(static_cast<std::uint8_t>(s.size()));  // the tests' texts are short
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // A class seen for the first time: the new-class tag, schema 1, the name.
    Bytes& new_class(const std::string& name) {
        // The name's length takes two bytes here, unlike the single byte that text() writes, and
        // no terminating zero follows the name.
        u16(0xFFFF).u16(1).u16(static_cast<unsigned>(name.size()));
        b.insert(b.end(), name.begin(), name.end());
        return *this;
    }
    // The operand's text comes first, then a 32-bit flag that is 1 for a constant and 0 for a
    // variable.
    Bytes& operand(const std::string& s, bool constant) { return text(s).u32(constant ? 1 : 0); }
    // A branch record in place holding its two nested terminals; the
    // terminal class is new (0) or the index it was given.
    Bytes& empty_branch(const std::string& macro, const std::string& description, unsigned terminal_class) {
        text(macro).u32(1800).u32(2700).text(description).u16(2);
        // Classes and objects share one numbering in the order they are first written. The owner's
        // class is 1 and the owner is 2, so the terminal class met in the first branch becomes 3.
        // The second branch of a decision is therefore given 3 and refers back to it.
        if (terminal_class == 0) {
            new_class("KVStartStopCmd");
            terminal_class = 3;  // after the owner's class and object
        } else {
            // A class already seen is written as its index with the top bit set, 0x8003 for index
            // 3, in place of the tag and name.
            u16(0x8000 | terminal_class);
        }
        text(macro).u32(1).u32(0).u32(1);                                      // begin, not return, nested
        return u16(0x8000 | terminal_class).text(macro).u32(0).u32(0).u32(1);  // the end
    }
};

// The object is written with its class tag as the first one in the archive, which is why the
// expected records start with new_class and number the owner's class 1.
std::vector<std::uint8_t> write_object(const KVObject& object) {
    Archive ar = Archive::for_writing();
    ar.WriteObject(&object);
    return ar.take_bytes();
}

std::unique_ptr<KVCommand> read_icon(const std::vector<std::uint8_t>& bytes) {
    Archive ar = Archive::for_reading(bytes, CURRENT_FORMAT_VERSION);
    std::unique_ptr<KVCommand> icon = ar.read_object_as<KVCommand>();
    // Bytes left over would mean that the reader took fewer fields than the record holds. The icon
    // can be null when the object is of another class, so callers assert on it before use.
    EXPECT_TRUE(ar.at_end());
    return icon;
}

// Gives the statements an icon writes at the given indent level, for the default chip. The macro
// name is passed in because a single icon does not lie in a flowline that could supply it.
std::string code_of(const KVCommand& icon, int level = 1, const std::string& macro = "Main") {
    static const std::unique_ptr<KVDevice> device = chip();
    std::string out = "<";  // icons append
    icon.GenerateCode(*device, out, macro, level);
    // Strips the marker again. An icon that replaced the text instead of appending would have lost
    // the marker, so this would cut off the first character of its own output, or throw if that
    // output were empty.
    return out.substr(1);
}

// No macro name is needed here: the flowline uses the one given to it by InitMacro, and each
// branch the one from init_branches.
std::string code_of(const KVFlowline& flowline, int level = 1) {
    static const std::unique_ptr<KVDevice> device = chip();
    std::string out;
    flowline.GenerateCode(*device, out, level);
    return out;
}

// ---------------------------------------------------------------------------
// Records

TEST(IconRecords, EachClassWritesItsFieldsInTheStoredOrder) {
    // Each case holds a function that builds the icon rather than the icon itself, because the
    // icons are held by unique_ptr and cannot be copied out of an initializer list. The function
    // type also lets builders of different icon classes stand in one table.
    const struct {
        const char* what;
        std::function<std::unique_ptr<KVCommand>()> make;
        Bytes expected;
    } cases[] = {
        {"calculation",
         [] {
             // Each line stores its expression before its target. The icon's class and object are
             // 1 and 2, so the class Calculation gets index 3 and the second line refers to it as
             // 0x8003.
             return calculation({"x = y + 1", "z = x"});
         },
         Bytes()
             .new_class("KVCalculationCmd")
             .text("Calculation")
             .u16(2)
             .new_class("Calculation")
             .text("y + 1")
             .operand("x", false)
             .u16(0x8003)
             .text("x")
             .operand("z", false)},
        {"C code", [] { return c_code("a\nb"); }, Bytes().new_class("KVCCodeCmd").text("C Code").text("a\nb")},
        {"connection point definition", [] { return std::make_unique<KVConPtCmd>(true, 25); },
         Bytes().new_class("KVConPtCmd").text("Connection Point").u32(1).u32(25)},
        {"connection point jump", [] { return std::make_unique<KVConPtCmd>(false, 2); },
         Bytes().new_class("KVConPtCmd").text("Goto Connection Point").u32(0).u32(2)},
        {"delay", [] { return delay("v", false); },
         Bytes().new_class("KVDelayCmd").text("Delay").u32(0).operand("v", false)},
        {"input", [] { return input(2, 3, "count"); },
         Bytes().new_class("KVInputCmd").text("Input").u32(1).u32(2).u32(0).u32(8).operand("count", false)},
        {"output", [] { return output(1, MASKED, "200", 0xF0); },
         Bytes().new_class("KVOutputCmd").text("Output").u32(0).u32(1).u32(1).u32(0xF0).operand("200", true)},
        {"interrupt", [] { return interrupt(false, 4, 7); },
         Bytes().new_class("KVInterruptCmd").text("Interrupt").u32(0).u32(4).u32(7)},
        {"macro call",
         [] {
             // The two parameters are stored as objects, the first with its class name and the
             // second with the reference 0x8003. The result operand is part of the icon's own
             // record, so it has no class tag in front.
             return component_call("LCD1", "Print", {"7", "x"}, "r");
         },
         Bytes()
             .new_class("KVMacroCallCmd")
             .text("Call Macro")
             .text("Print")
             .u32(1)
             .text("LCD1")
             .u16(2)
             .new_class("KVOperand")
             .operand("7", true)
             .u16(0x8003)
             .operand("x", false)
             .operand("r", false)},
        {"decision",
         [] {
             auto icon = decision("a", true, "M");
             // Only the lower branch gets a description, so the expected bytes also show that the
             // lower branch is stored before the right one. Swapping the two would put "low" into
             // the wrong record.
             icon->lower_branch().set_description("low");
             return icon;
         },
         Bytes()
             .new_class("KVDecisionCmd")
             .text("Decision")
             .text("a")
             .u32(1)
             .empty_branch("M", "low", 0)
             .empty_branch("M", "", 3)},
        {"loop", [] { return loop("b", false, "M"); },
         Bytes().new_class("KVLoopCmd").text("Loop").text("b").u32(0).empty_branch("M", "", 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<KVCommand> icon = c.make();
        // The writer is checked against bytes spelled out by hand. A round trip alone would also
        // pass if the reader and the writer had the same mistake in the order of fields.
        EXPECT_EQ(write_object(*icon), c.expected.b);
        // Read back from the expected bytes, the icon writes them again.
        const std::unique_ptr<KVCommand> read = read_icon(c.expected.b);
        ASSERT_TRUE(read);
        EXPECT_EQ(write_object(*read), c.expected.b);
        EXPECT_EQ(read->GetDisplayText(), icon->GetDisplayText());
        // Display text and C text are compared as well, to show that the fields were read into the
        // places the icon works with and not merely kept for storing again.
        EXPECT_EQ(code_of(*read), code_of(*icon));
    }
}

TEST(IconRecords, StoredFlagsAreTrueForAnyNonZeroValue) {
    // The flag 0x100 has a zero low byte. A reader that narrowed the 32-bit field to a byte would
    // see 0 and show "Disable RB0/INT". Source 2 selects RB0/INT.
    const std::vector<std::uint8_t> bytes = Bytes().new_class("KVInterruptCmd").text("I").u32(0x100).u32(2).u32(0).b;
    const std::unique_ptr<KVCommand> icon = read_icon(bytes);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->GetDisplayText(), "Enable RB0/INT");
}

std::vector<std::uint8_t> every_icon_bytes() {
    KVFlowline main;
    build_every_icon(main);
    return write_object(main);
}

TEST(IconRecords, EveryIconNestedInDecisionsAndLoopsRoundTrips) {
    KVFlowline main;
    build_every_icon(main);
    // These bytes are the reference for the flowline read back. They cover class references across
    // nesting levels, which the single-icon records above reach only for one level of branches.
    const std::vector<std::uint8_t> first = write_object(main);

    Archive ar = Archive::for_reading(first, CURRENT_FORMAT_VERSION);
    const std::unique_ptr<KVFlowline> read = ar.read_object_as<KVFlowline>();
    ASSERT_TRUE(read);
    EXPECT_TRUE(ar.at_end());
    EXPECT_EQ(write_object(*read), first);
    EXPECT_EQ(code_of(*read), code_of(main));
    // The extent is computed from the icons and their branches, so equal values show that the
    // nested cells were rebuilt with the same sizes.
    EXPECT_EQ(read->GetExtent(), main.GetExtent());

    // The branches read record their owner: a nested icon is found through
    // the decision and the loop that hold it.
    ASSERT_EQ(read->icons().size(), main.icons().size());
    // Position 0 is the begin terminal and seven icons stand before the decision, so it lies at 8.
    // The cast and the assertion after it catch a fixture whose order has changed.
    auto* outer = dynamic_cast<KVDecisionCmd*>(std::next(read->icons().begin(), 8)->get());
    ASSERT_TRUE(outer);
    // The branch records hold no owner, as empty_branch shows, so this pointer has to be set while
    // the decision is read.
    EXPECT_EQ(outer->lower_branch().get_owner(), outer);
    EXPECT_EQ(outer->right_branch().get_owner(), outer);
    // Skips the branch's begin terminal to reach its first real icon, the loop.
    auto* inner_loop = dynamic_cast<KVLoopCmd*>(std::next(outer->right_branch().icons().begin())->get());
    ASSERT_TRUE(inner_loop);
    EXPECT_EQ(inner_loop->Body().get_owner(), inner_loop);
    const KVCommand* nested_call = nullptr;
    KVFlowline* where = nullptr;
    KVCommand* found = nullptr;
    // A null instance asks for a flowchart macro. Blink is called once in the fixture, from the
    // decision inside the loop, so finding it needs a descent through three levels.
    ASSERT_TRUE(read->FindMacroCall("Blink", nullptr, &where, &found));
    nested_call = found;
    // The flowline reported by the search and the one found by walking from the outermost flowline
    // to the icon have to be the same branch.
    EXPECT_EQ(read->FindOwnerFlowline(nested_call), where);
    EXPECT_TRUE(read->ContainsIcon(nested_call));
}

TEST(IconRecords, EveryCutOfTheNestedFlowlineIsRefused) {
    const std::vector<std::uint8_t> whole = every_icon_bytes();
    // Runs from the empty input up to one byte short of the whole, so every field and every class
    // tag is cut at least once, at its start or in its middle. The complete record is left out
    // because it has to be readable, as the round trip test shows.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        Archive ar = Archive::for_reading(std::move(cut), CURRENT_FORMAT_VERSION);
        // The cut has to be reported as an ArchiveError. A null result or an exception of another
        // type counts as a failure.
        EXPECT_THROW(ar.read_object(), ArchiveError) << "cut at " << size;
    }
}

TEST(IconRecords, FieldsThatWouldBreakTheCTextAreRefused) {
    // Letter 25 is Z, so 26 is the first number past the alphabet, and 0xFFFFFFFF is read as the
    // signed number -1. The ten-digit delay does not fit into 32 bits; its message has to quote
    // all the digits, which a value wrapped during conversion could not give.
    const struct {
        const char* what;
        Bytes record;
        const char* message;  // part of the error
    } cases[] = {
        {"letter 26", Bytes().new_class("KVConPtCmd").text("C").u32(1).u32(26), "number 26 is not one of the letters"},
        {"letter -1", Bytes().new_class("KVConPtCmd").text("C").u32(0).u32(0xFFFFFFFF), "number -1"},
        {"port -1", Bytes().new_class("KVInputCmd").text("I").u32(0).u32(0xFFFFFFFF).u32(0).u32(0).operand("x", false),
         "port number -1"},
        {"port 26", Bytes().new_class("KVOutputCmd").text("O").u32(0).u32(26).u32(0).u32(0).operand("1", true),
         "port number 26"},
        {"delay 1001", Bytes().new_class("KVDelayCmd").text("D").u32(1).operand("1001", true), "delay amount 1001"},
        {"delay of ten digits", Bytes().new_class("KVDelayCmd").text("D").u32(1).operand("9999999999", true),
         "delay amount 9999999999"},
    };
    for (const auto& c : cases) {
        Archive ar = Archive::for_reading(c.record.b, CURRENT_FORMAT_VERSION);
        try {
            // The records are well formed apart from the one value, so the refusal comes from a
            // check of that field and not from running out of bytes. An exception of another type
            // leaves the test and is reported by gtest.
            ar.read_object();
            ADD_FAILURE() << c.what << " was read";
        } catch (const ArchiveError& e) {
            // Only a part of the message is compared, but it contains the refused number, so an
            // error about some other field would not pass.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

// ---------------------------------------------------------------------------
// Display texts

TEST(IconTexts, DisplayTextsAndDefaultLabels) {
    // Exactly 22 characters, the longest condition a decision shows whole. One more character and
    // the text is cut to the first 22 with two dots before the question mark. A loop shows up to
    // 16 characters and marks a cut with three dots.
    const std::string c22 = "abcdefghij0123456789AB";
    const struct {
        std::function<std::unique_ptr<KVCommand>()> make;
        const char* label;
        std::string text;
    } cases[] = {
        {[] { return std::make_unique<KVCalculationCmd>(); }, "Calculation", ""},
        {[] { return calculation({"x = y + 1"}); }, "Calculation", "x = y + 1"},
        // The lines after the first are counted, also past a long first line.
        {[] {
             return calculation({"x = y + 1", "z = x"});
         },
         "Calculation", "x = y + 1 (+1 more)"},
        {[] {
             // The first line has 17 characters and is shown as its first 12 with three dots. The
             // count of further lines is added after the cut, so it stays visible however long the
             // first line is.
             return calculation({"count = count + 1", "x = 0", "y = 0"});
         },
         "Calculation", "count = coun... (+2 more)"},
        {[] { return std::make_unique<KVCCodeCmd>(); }, "C Code", "/*Enter C code below these comments"},
        {[] { return c_code("first\r\nsecond"); }, "C Code", "first"},
        {[] { return c_code("one line"); }, "C Code", "one line"},
        {[] { return std::make_unique<KVConPtCmd>(); }, "Goto Connection Point", "A"},
        {[] { return std::make_unique<KVConPtCmd>(true, 25); }, "Connection Point", "Z"},
        {[] { return std::make_unique<KVDecisionCmd>(); }, "Decision", "0?"},
        {[=] { return decision(c22); }, "Decision", c22 + "?"},
        {[=] { return decision(c22 + "C"); }, "Decision", c22 + "..?"},
        {[] { return std::make_unique<KVLoopCmd>(); }, "Loop", "While 1"},
        {[] { return loop("0123456789abcdef"); }, "Loop", "While 0123456789abcdef"},
        {[] { return loop("0123456789abcdefg"); }, "Loop", "While 0123456789abcdef..."},
        {[] { return std::make_unique<KVMacroCallCmd>(); }, "Call Macro", ""},
        {[] { return macro_call("Blink"); }, "Call Macro", "Blink"},
        {[] {
             // The instance name D1 is left out of the text. Parameters are listed in parentheses,
             // and a call without parameters shows the bare macro name, as the Clear case has it.
             return component_call("D1", "Show", {"5", "v"});
         },
         "Call Macro", "Show(5, v)"},
        {[] { return component_call("D1", "Clear", {}); }, "Call Macro", "Clear"},
        {[] { return std::make_unique<KVDelayCmd>(); }, "Delay", "1 ms"},
        {[] { return delay("d", false); }, "Delay", "d s"},
        {[] { return std::make_unique<KVInputCmd>(); }, "Input", ""},
        {[] { return input(1, 3, "count"); }, "Input", "count <- PORT  B"},
        {[] { return std::make_unique<KVOutputCmd>(); }, "Output", "0 -> PORT  A"},
        {[] { return output(2, WHOLE, "v"); }, "Output", "v -> PORT  C"},
        {[] { return std::make_unique<KVInterruptCmd>(); }, "Interrupt", "Enable TMR0 Overflow"},
        {[] { return interrupt(true, 2); }, "Interrupt", "Enable RB0/INT"},
        {[] { return interrupt(false, 4); }, "Interrupt", "Disable RB Port Change"},
        {[] { return interrupt(true, 3); }, "Interrupt", "Enable "},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<KVCommand> icon = c.make();
        // The icons are not given a label, so this is the default one that the class supplies. For
        // a connection point it depends on whether the icon is a definition or a jump.
        EXPECT_EQ(icon->GetLabel(), c.label) << c.text;
        EXPECT_EQ(icon->GetDisplayText(), c.text) << c.label;
    }
}

TEST(IconTexts, CCodeLineEndsOfTheEditorConvertBothWays) {
    KVCCodeCmd icon;
    // The code is stored with single line feeds, and the edit text has a carriage return before
    // each of them. The empty line in the middle checks that two line feeds in a row are both
    // converted.
    icon.set_code("a\nb\n\nc");
    EXPECT_EQ(icon.get_edit_text(), "a\r\nb\r\n\r\nc");
    // In the other direction the carriage returns are dropped and the line feed at the end is
    // kept, so an edit does not change the number of lines.
    icon.set_edit_text("x\r\ny\r\n");
    EXPECT_EQ(icon.GetCode(), "x\ny\n");
}

// ---------------------------------------------------------------------------
// C text

TEST(IconCode, EachIconWritesItsStatements) {
    // The level is the number of tabs before each statement. A label stands one level further out:
    // at level 1 it has no tab and at level 3 it has two. Delays are split because one call takes
    // at most 255, so 1000 ms becomes three calls of 255 (765) and one of 235.
    const struct {
        const char* what;
        std::function<std::unique_ptr<KVCommand>()> make;
        int level;
        std::string code;
    } cases[] = {
        {"no lines", [] { return std::make_unique<KVCalculationCmd>(); }, 1, ""},
        {"two lines",
         [] {
             // An expression with an operator is written in parentheses, while a lone variable is
             // not, so the two lines show both forms.
             return calculation({"x = y + 1", "z = x"});
         },
         1, "\tTSV_x = (TSV_y + 1);\n\tTSV_z = TSV_x;\n"},
        {"C code with an empty line", [] { return c_code("x=1;\n\ny=2;"); }, 2, "\t\tx=1;\n\n\t\ty=2;\n"},
        {"definition at the outer level", [] { return std::make_unique<KVConPtCmd>(true, 1); }, 1, "TSC_Main_B:\n"},
        {"definition in a branch", [] { return std::make_unique<KVConPtCmd>(true, 1); }, 3, "\t\tTSC_Main_B:\n"},
        {"jump in a branch", [] { return std::make_unique<KVConPtCmd>(false, 1); }, 2, "\t\tgoto TSC_Main_B;\n"},
        {"empty decision", [] { return decision("0"); }, 0, "if(0)\n{\n}\n"},
        {"decision, icon in the right branch only",
         [] {
             // The right branch is the one for a true condition, so its icons go into the if
             // block. With the lower branch empty, no else is written.
             auto d = decision("x");
             d->right_branch().InsertAtEnd(macro_call("M"));
             return d;
         },
         0, "if(TSV_x)\n{\n\tTSM_M();\n}\n"},
        {"decision, icon in the lower branch",
         [] {
             // With icons only in the lower branch the if block is still written, empty, because
             // the else has to follow it.
             auto d = decision("x");
             d->lower_branch().InsertAtEnd(macro_call("Low"));
             return d;
         },
         1, "\tif(TSV_x)\n\t{\n\t}\n\telse\n\t{\n\t\tTSM_Low();\n\t}\n"},
        {"swapped decision",
         [] {
             // Swapping exchanges the two blocks and leaves the condition as it is: the lower
             // branch moves into the if block and the right one into the else.
             auto d = decision("x", true);
             d->lower_branch().InsertAtEnd(macro_call("Low"));
             d->right_branch().InsertAtEnd(macro_call("Right"));
             return d;
         },
         0, "if(TSV_x)\n{\n\tTSM_Low();\n}\nelse\n{\n\tTSM_Right();\n}\n"},
        {"while loop",
         [] {
             // The inner parentheses belong to the comparison and the outer ones to the while. The
             // body is written one level deeper than the loop.
             auto l = loop("x < 3");
             l->Body().InsertAtEnd(calculation({"x = x + 1"}));
             return l;
         },
         1, "\twhile((TSV_x < 3))\n\t{\n\t\tTSV_x = (TSV_x + 1);\n\t}\n"},
        {"loop testing at the end", [] { return loop("x", false); }, 1,
         "\twhile(1)\n\t{\n\t\tif (!(TSV_x)) break;\n\t}\n"},
        {"new macro call", [] { return std::make_unique<KVMacroCallCmd>(); }, 1, ""},
        {"flowchart macro", [] { return macro_call("Blink"); }, 1, "\tTSM_Blink();\n"},
        {"component macro with a result",
         [] {
             return component_call("Display1", "ShowDigit", {"5", "v"}, "r");
         },
         1, "\tTSV_r = TSD_Display1_ShowDigit(5, TSV_v);\n"},
        {"component macro ignoring its result", [] { return component_call("Display1", "Clear", {}, "0"); }, 2,
         "\t\tTSD_Display1_Clear();\n"},
        {"delay 255 ms", [] { return delay("255"); }, 1, "\tdelay_ms(255);\n"},
        {"delay 256 ms", [] { return delay("256"); }, 1, "\tdelay_ms(255);\n\tdelay_ms(1);\n"},
        {"delay 510 ms", [] { return delay("510"); }, 1, "\tdelay_ms(255);\n\tdelay_ms(255);\n"},
        {"delay 1000 ms", [] { return delay("1000"); }, 0,
         "delay_ms(255);\ndelay_ms(255);\ndelay_ms(255);\ndelay_ms(235);\n"},
        {"delay of a variable in seconds", [] { return delay("d", false); }, 1, "\tdelay_s(TSV_d);\n"},
        {"input of the whole port B", [] { return input(1, WHOLE, "count"); }, 1,
         "\tTRISB = 0xff;\n\tTSV_count = PORTB;\n"},
        {"input of bit 3", [] { return input(1, 3, "count"); }, 1,
         "\tTRISB = TRISB | 0x08;\n\tTSV_count = PORTB & 0x08;\n"},
        {"input of bit 0", [] { return input(0, 0, "x"); }, 0, "TRISA = TRISA | 0x01;\nTSV_x = PORTA & 0x01;\n"},
        {"input into a constant", [] { return std::make_unique<KVInputCmd>(); }, 1, ""},
        {"output of the whole port", [] { return output(0, WHOLE, "5"); }, 1, "\tTRISA = 0x00;\n\tPORTA = 5;\n"},
        {"output of bit 7", [] { return output(1, 7, "v"); }, 0,
         "TRISB = TRISB & 0x7f;\nif (TSV_v) PORTB = PORTB | 0x80; else PORTB = PORTB & 0x7f;\n"},
        {"masked output", [] { return output(1, MASKED, "'A'", 0x0F); }, 0,
         "TRISB = TRISB & 0xf0;\nPORTB = (PORTB & 0xf0) | ('A' & 0x0f);\n"},
        {"timer enabled, prescaler 1:64", [] { return interrupt(true, 1, 5); }, 1,
         "\tOPTION_REG = (OPTION_REG & 0xC0) | 0x05;\n\tTMR0 = 0;\n\tclear_bit(INTCON, 2);\n\tset_bit(INTCON, "
         "5);\n\tset_bit(INTCON, 7);\n"},
        // An option beyond the chip's prescaler still goes into the C text.
        {"timer enabled, option 9", [] { return interrupt(true, 1, 9); }, 0,
         "OPTION_REG = (OPTION_REG & 0xC0) | 0x09;\nTMR0 = 0;\nclear_bit(INTCON, 2);\nset_bit(INTCON, "
         "5);\nset_bit(INTCON, 7);\n"},
        {"timer disabled", [] { return interrupt(false, 1, 0); }, 1, "\tclear_bit(INTCON, 5);\n"},
        {"port B change disabled", [] { return interrupt(false, 4); }, 1, "\tclear_bit(INTCON, 3);\n"},
        {"unknown source", [] { return interrupt(true, 8); }, 1, ""},
    };
    for (const auto& c : cases) {
        // In the port cases the direction register is written before the port. Bit 7 gives the
        // mask 0x80 and its complement 0x7f, which clears only that bit. With mask 0x0F an output
        // keeps the upper four bits of PORTB through 0xf0 and takes the lower four from the
        // operand.
        EXPECT_EQ(code_of(*c.make(), c.level), c.code) << c.what;
    }
}

TEST(IconCode, AConstantDelayIsWrittenAsItsValue) {
    // A hexadecimal constant read from a file is written as the number it is.
    const std::vector<std::uint8_t> bytes = Bytes().new_class("KVDelayCmd").text("D").u32(1).operand("0x10", true).b;
    // The icon is read from a record so that its operand holds the hexadecimal text as stored. The
    // C text has to give 16, the value of 0x10, because the splitting into calls of at most 255
    // works on the number.
    const std::unique_ptr<KVCommand> icon = read_icon(bytes);
    ASSERT_TRUE(icon);
    EXPECT_EQ(code_of(*icon), "\tdelay_ms(16);\n");
}

TEST(IconCode, ConnectionPointsUseTheMacroTheyLieIn) {
    KVFlowline blink;
    blink.InitMacro("Blink");
    // The branches carry their own copy of the macro name, so the decision is built with the name
    // of the flowline it goes into. Letter 2 is C, which makes the label TSC_Blink_C for both the
    // definition and the jump.
    auto d = decision("1", false, "Blink");
    d->right_branch().InsertAtEnd(std::make_unique<KVConPtCmd>(false, 2));
    blink.InsertAtEnd(std::make_unique<KVConPtCmd>(true, 2));
    blink.InsertAtEnd(std::move(d));
    // The definition at level 1 is written without a tab and the jump, in a branch at level 2,
    // with two tabs.
    EXPECT_EQ(code_of(blink), "TSC_Blink_C:\n\tif(1)\n\t{\n\t\tgoto TSC_Blink_C;\n\t}\n");
}

// ---------------------------------------------------------------------------
// Queries

TEST(IconQueries, VariableUse) {
    // Names are compared whole and with their case: count2 is no use of count, and D is not d. A
    // constant operand is not a name, and neither is the macro of a flowchart call. The text of a
    // C Code icon is not searched, so TSV_x there does not count as a use of x.
    const struct {
        const char* what;
        std::function<std::unique_ptr<KVCommand>()> make;
        const char* name;
        bool uses;
    } cases[] = {
        {"calculation target", [] { return calculation({"x = 1"}); }, "x", true},
        {"calculation expression of a later line",
         [] {
             // The variable asked for stands in the second line, so a search that stopped after
             // the first would miss it.
             return calculation({"x = 1", "z = y"});
         },
         "y", true},
        {"calculation", [] { return calculation({"x = 1"}); }, "y", false},
        {"delay variable", [] { return delay("d"); }, "d", true},
        {"delay variable, other case", [] { return delay("d"); }, "D", false},
        {"delay constant", [] { return delay("5"); }, "5", false},
        {"input", [] { return input(0, WHOLE, "count"); }, "count", true},
        {"output", [] { return output(0, WHOLE, "v"); }, "v", true},
        {"output of a constant", [] { return output(0, WHOLE, "7"); }, "7", false},
        {"component call result", [] { return component_call("D1", "M", {"1"}, "r"); }, "r", true},
        {"component call parameter",
         [] {
             return component_call("D1", "M", {"1", "v"});
         },
         "v", true},
        {"flowchart call", [] { return macro_call("v"); }, "v", false},
        {"C code", [] { return c_code("TSV_x = 1;"); }, "x", false},
        // The condition of a decision or loop counts as a use.
        {"decision condition", [] { return decision("y > 2"); }, "y", true},
        {"loop condition", [] { return loop("NOT count"); }, "count", true},
        {"loop condition", [] { return loop("count2"); }, "count", false},
        {"icon in the right branch",
         [] {
             auto d = decision("1");
             d->right_branch().InsertAtEnd(delay("d"));
             return d;
         },
         "d", true},
        {"condition of a nested loop",
         [] {
             // The inner loop has an empty body, so only its condition can give the match for z,
             // and the decision has to pass the question on to it.
             auto d = decision("1");
             d->lower_branch().InsertAtEnd(loop("z"));
             return d;
         },
         "z", true},
    };
    for (const auto& c : cases) {
        // The icon is a temporary that lives to the end of this statement, long enough for the
        // query's plain bool result.
        EXPECT_EQ(c.make()->UsesVariable(c.name), c.uses) << c.what << " / " << c.name;
    }
}

TEST(IconQueries, MacroCalls) {
    // The table stores pointers to these strings, so they are locals that outlive it. A null
    // instance asks for a flowchart macro. With an instance the question is about that component,
    // and an empty macro name then stands for any of its macros.
    const std::string d1 = "D1";
    const std::string d2 = "D2";
    const auto component = [] { return component_call("D1", "Show", {}); };
    const struct {
        const char* what;
        std::function<std::unique_ptr<KVCommand>()> make;
        const char* macro;
        const std::string* instance;
        bool calls;
    } cases[] = {
        {"flowchart macro", [] { return macro_call("Blink"); }, "Blink", nullptr, true},
        {"flowchart macro, other name", [] { return macro_call("Blink"); }, "blink", nullptr, false},
        {"no macro name", [] { return std::make_unique<KVMacroCallCmd>(); }, "", nullptr, false},
        {"flowchart macro asked as component", [] { return macro_call("Show"); }, "", &d1, false},
        {"component, any macro", component, "", &d1, true},
        {"component, that macro", component, "Show", &d1, true},
        {"component, other macro", component, "Hide", &d1, false},
        {"other component", component, "", &d2, false},
        {"component macro asked as flowchart macro", component, "Show", nullptr, false},
        {"in a loop in a decision",
         [] {
             // The inner icon is completed before it is moved into the outer one, so no pointer
             // into the branches has to be kept.
             auto l = loop("1");
             l->Body().InsertAtEnd(macro_call("Deep"));
             auto d = decision("1");
             d->right_branch().InsertAtEnd(std::move(l));
             return d;
         },
         "Deep", nullptr, true},
    };
    for (const auto& c : cases) {
        // A new call icon has an empty macro name. Asking for the empty name without an instance
        // has to be false, or each unfinished icon would count as a call.
        EXPECT_EQ(c.make()->CallsMacro(c.macro, c.instance), c.calls) << c.what;
    }
}

// Index 0 is the begin terminal, so the first real icon is at 1. The index has to be smaller than
// the number of icons, since stepping past the end of the list is undefined. The flowline keeps
// ownership of the icon returned.
KVCommand* nth(KVFlowline& flowline, int index) { return std::next(flowline.icons().begin(), index)->get(); }

// The flowline's searches go on into decisions and loops: they report the
// icon inside and the branch that holds it, not the outer decision; a
// decision or loop stands for itself only through its own condition.
TEST(IconQueries, FlowlineSearchesReportTheIconInsideItsBranch) {
    KVFlowline main;
    build_every_icon(main);
    // These positions follow the order in build_every_icon: seven icons stand before the decision,
    // the loop comes first in its right branch, and the innermost decision is third in the loop's
    // body.
    auto* outer = dynamic_cast<KVDecisionCmd*>(nth(main, 8));
    ASSERT_TRUE(outer);
    auto* inner_loop = dynamic_cast<KVLoopCmd*>(nth(outer->right_branch(), 1));
    ASSERT_TRUE(inner_loop);
    auto* innermost = dynamic_cast<KVDecisionCmd*>(nth(inner_loop->Body(), 3));
    ASSERT_TRUE(innermost);
    // The fixture uses ports A and B only, so this input from port C is the single icon that the
    // 16F84 cannot hold. It lies in the deepest branch to test that the check gets there.
    KVCommand* port_c = innermost->right_branch().InsertAtEnd(input(2, WHOLE, "x"));
    auto* own_condition = dynamic_cast<KVLoopCmd*>(main.InsertAtEnd(loop("q > 1")));
    ASSERT_TRUE(own_condition);
    // The body has an icon that does not name q. The search therefore has to look into the body,
    // find nothing there, and report the loop itself together with the flowline that holds it.
    own_condition->Body().InsertAtEnd(calculation({"x = 2"}));
    const std::unique_ptr<KVDevice> f84 = chip("16F84");

    using Search = std::function<bool(KVFlowline**, KVCommand**)>;
    const struct {
        const char* what;
        Search search;
        KVFlowline* flowline;
        KVCommand* icon;
    } cases[] = {
        {"macro call two decisions and a loop deep",
         [&](KVFlowline** f, KVCommand** i) { return main.FindMacroCall("Blink", nullptr, f, i); },
         &innermost->lower_branch(), nth(innermost->lower_branch(), 1)},
        {"component call in a branch",
         [&](KVFlowline** f, KVCommand** i) {
             // The string is passed by pointer and has to last through the call. The icon searched
             // for is fourth in the lower branch, after the input, the output and the jump to A.
             const std::string display = "Display1";
             return main.FindMacroCall("ShowDigit", &display, f, i);
         },
         &outer->lower_branch(), nth(outer->lower_branch(), 4)},
        {"variable of a delay in a loop in a decision",
         [&](KVFlowline** f, KVCommand** i) { return main.FindVariableUse("d", f, i); }, &inner_loop->Body(),
         nth(inner_loop->Body(), 1)},
        {"variable only a loop's condition names",
         [&](KVFlowline** f, KVCommand** i) { return main.FindVariableUse("q", f, i); }, &main, own_condition},
        {"icon that does not fit the chip",
         [&](KVFlowline** f, KVCommand** i) { return !main.CheckDevice(*f84, f, i); }, &innermost->right_branch(),
         port_c},
    };
    for (const auto& c : cases) {
        KVFlowline* flowline = nullptr;
        KVCommand* icon = nullptr;
        // Both pointers start as null for each case, so a search that returned true without
        // setting them would fail the comparisons below. The variable d is also used by an input
        // in the later while loop; the delay is expected because it comes first in the flowline's
        // order.
        ASSERT_TRUE(c.search(&flowline, &icon)) << c.what;
        EXPECT_EQ(flowline, c.flowline) << c.what;
        EXPECT_EQ(icon, c.icon) << c.what;
        EXPECT_TRUE(c.search(nullptr, nullptr)) << c.what << ": the out-parameters are optional";
    }
}

TEST(IconQueries, InterruptMasksCountEnablingAndDisablingIcons) {
    KVFlowline main;
    build_every_icon(main);
    // Timer at the outer level, port B change (disabled) in a branch, RB0/INT
    // in a loop.
    EXPECT_EQ(main.GetInterruptMask(), 7u);
    // A disabling icon has to count too. The mask tells which interrupt sources a macro deals
    // with, not which of them end up enabled, so the source 4 appears although the icon switches
    // it off.
    auto d = decision("1");
    d->lower_branch().InsertAtEnd(interrupt(false, 4));
    EXPECT_EQ(d->GetInterruptMask(), 4u);
    EXPECT_EQ(interrupt(true, 2)->GetInterruptMask(), 2u);
    // The macro's name mentions the timer interrupt, but a call contributes nothing: the mask
    // comes from interrupt icons alone.
    EXPECT_EQ(macro_call("INTERRUPT_TMR0")->GetInterruptMask(), 0u);
}

TEST(IconQueries, ConnectionPointsNestedAnywhereAreCountedAndFound) {
    KVFlowline main;
    build_every_icon(main);
    // The braces start the counts at zero, one for each letter, so the values below are those
    // found by this single pass.
    ConnectionCounts counts{};
    main.CountDefinitions(counts);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 1);  // in a decision in a loop in a decision
    EXPECT_EQ(counts[2], 0);
    EXPECT_TRUE(main.JumpsTo(0));  // from a branch
    // The jump to B stands at the outer level while its definition is nested, the reverse of A.
    // Together the two letters cover both directions.
    EXPECT_TRUE(main.JumpsTo(1));
    EXPECT_FALSE(main.JumpsTo(2));
    KVCommand* definition = nullptr;
    // The icon is returned through the reference. It has to be the definition, so the cast and
    // IsDefinition rule out the jump of the same letter, which is also in this flowline.
    ASSERT_TRUE(main.FindConnectionDefinition(1, definition));
    auto* b = dynamic_cast<KVConPtCmd*>(definition);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->IsDefinition());
    EXPECT_EQ(b->get_letter(), 1);
    EXPECT_FALSE(main.FindConnectionDefinition(2, definition));
    std::string duplicates, undefined;
    // True stands for a flowline without errors: A and B are each defined once, and both jumps
    // have their definition.
    EXPECT_TRUE(main.FindConnectionErrors(duplicates, undefined));
}

TEST(IconQueries, PortIconsFitTheChip) {
    const std::unique_ptr<KVDevice> f84 = chip("16F84");
    const std::unique_ptr<KVDevice> f877 = chip("16F877");
    // The 16F84 has ports A and B, with RA0 to RA4 on port A. The 16F877 has ports A to E, with
    // RA0 to RA5 on port A and three pins on port E. So 0x1F, bits 0 to 4, fits both chips, 0x3F
    // adds bit 5 and fits only the larger one, and bit 3 of port E fits neither.
    const struct {
        const char* what;
        std::function<std::unique_ptr<KVCommand>()> make;
        bool on_f84;
        bool on_f877;
    } cases[] = {
        {"port B", [] { return input(1, WHOLE, "x"); }, true, true},
        {"port C", [] { return input(2, WHOLE, "x"); }, false, true},
        {"port E whole", [] { return output(4, WHOLE, "1"); }, false, true},
        {"RA4", [] { return output(0, 4, "1"); }, true, true},
        {"RA5", [] { return input(0, 5, "x"); }, false, true},
        {"mask 0x1F on port A", [] { return output(0, MASKED, "1", 0x1F); }, true, true},
        {"mask 0x3F on port A", [] { return output(0, MASKED, "1", 0x3F); }, false, true},
        {"bit 3 of port E", [] { return input(4, 3, "x"); }, false, false},
        {"port C in a loop in a decision",
         [] {
             // A decision fits only if the icons in its branches do, however deep they lie. The
             // misfit here is two levels down and has to show in the answer of the outermost icon.
             auto l = loop("1");
             l->Body().InsertAtEnd(input(2, WHOLE, "x"));
             auto d = decision("1");
             d->lower_branch().InsertAtEnd(std::move(l));
             return d;
         },
         false, true},
        {"other icons", [] { return delay("5"); }, true, true},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<KVCommand> icon = c.make();
        EXPECT_EQ(icon->FitsDevice(*f84), c.on_f84) << c.what;
        EXPECT_EQ(icon->FitsDevice(*f877), c.on_f877) << c.what;
    }
}

TEST(IconQueries, ConnectionPointDeleteAndPasteLookInTheEditedMacro) {
    KVFlowline edited;
    edited.InitMacro("Main");
    // The edited macro jumps to C without defining it and defines D inside a branch without
    // jumping to it, so each rule below is met by just one letter.
    edited.InsertAtEnd(std::make_unique<KVConPtCmd>(false, 2));
    auto d = decision("1");
    d->lower_branch().InsertAtEnd(std::make_unique<KVConPtCmd>(true, 3));
    edited.InsertAtEnd(std::move(d));
    KVFlowline other;
    other.InitMacro("Other");

    // Collects the messages that the icons send while it exists; it does not have to be handed to
    // them.
    RecordingRequests requests;
    // These icons stand alone and are not part of either flowline. The checks compare their
    // letters with the icons of the macro passed in, so the same definition may be refused in one
    // macro and accepted in another.
    KVConPtCmd c_definition(true, 2);
    EXPECT_FALSE(c_definition.CanDelete(true, edited));
    EXPECT_TRUE(c_definition.CanDelete(true, other));
    KVConPtCmd c_jump(false, 2);
    // A jump can be removed although the edited macro has a jump of the same letter, since no
    // other icon depends on it.
    EXPECT_TRUE(c_jump.CanDelete(true, edited));
    KVConPtCmd d_definition(true, 3);
    // The existing definition of D is nested in a branch, so the search for a duplicate has to go
    // into the branches as well.
    EXPECT_FALSE(d_definition.CanPaste(edited));
    EXPECT_TRUE(d_definition.CanPaste(other));
    EXPECT_TRUE(c_definition.CanPaste(edited));
    KVConPtCmd d_jump(false, 3);
    EXPECT_TRUE(d_jump.CanPaste(edited));
    // Just the two refusals leave a message. The five accepted checks stay silent, and the
    // messages name the letter and not its number.
    EXPECT_EQ(requests.messages,
              (std::vector<std::string>{
                  "Unable to delete connection point C as it is called one or more times in this flowline. Please "
                  "removing all calling references before deleting the definition.",
                  "Unable to paste connection point D: as a connection point of the same name already exists in "
                  "the flowchart."}));
}

TEST(IconQueries, DeletingABranchingIconAsksOnlyWhenItHoldsIcons) {
    KVFlowline edited;
    edited.InitMacro("Main");
    RecordingRequests requests;

    auto empty = decision("1");
    // The begin and end terminals in each branch do not count as icons, so an untouched decision
    // is deleted without a question.
    EXPECT_TRUE(empty->CanDelete(true, edited));
    EXPECT_TRUE(requests.log.empty());

    auto full = decision("1");
    full->SetLabel("Check");
    full->right_branch().InsertAtEnd(delay("1"));
    // The answers are used up in order: the first check below gets no and the second gets yes. The
    // third passes false, which suppresses the question, so it needs no answer and leaves no entry
    // in the log.
    requests.yes_no_answers = {false, true};
    EXPECT_FALSE(full->CanDelete(true, edited));
    EXPECT_TRUE(full->CanDelete(true, edited));
    EXPECT_TRUE(full->CanDelete(false, edited));

    auto body = loop("1");
    body->SetLabel("Forever");
    body->Body().InsertAtEnd(delay("1"));
    requests.yes_no_answers = {false};
    EXPECT_FALSE(body->CanDelete(true, edited));
    EXPECT_EQ(requests.log,
              (std::vector<std::string>{
                  "yesno: Deleting decision icon Check will also remove all icons in each of the decision branches. "
                  "Are you sure you wish to proceed?",
                  "yesno: Deleting decision icon Check will also remove all icons in each of the decision branches. "
                  "Are you sure you wish to proceed?",
                  "yesno: Deleting loop icon Forever will also remove all icons within the loop. Are you sure you "
                  "wish to proceed?"}));

    // A definition nested in a branch that the edited macro jumps to refuses,
    // and so does the decision holding it.
    edited.InsertAtEnd(std::make_unique<KVConPtCmd>(false, 0));
    auto holder = decision("1");
    holder->lower_branch().InsertAtEnd(std::make_unique<KVConPtCmd>(true, 0));
    // Yes is prepared as the answer so that the refusal can only come from the nested definition
    // of A, to which the edited macro jumps, and not from the user declining.
    requests.yes_no_answers = {true};
    EXPECT_FALSE(holder->CanDelete(true, edited));
}

// ---------------------------------------------------------------------------
// Geometry and insertion

TEST(BranchGeometry, CellsGrowWithTheirBranches) {
    // Widths add up as lower branch + right branch + 200, so two empty branches give 250 + 250 +
    // 200 = 700. The height is that of the taller branch plus 150, here 300 + 150 = 450.
    auto d = decision("1");
    // Empty branches: two terminal cells, 250 wide and 300 high.
    EXPECT_EQ(d->GetCellRect(), (KVRect{0, 0, 700, 450}));
    EXPECT_EQ(d->GetInPoint(), (KVPoint{100, 0}));
    EXPECT_EQ(d->GetLabelOffset(), (KVPoint{250, 0}));
    // Offsets grow downwards as negative y. The insert mark lies 25 above the bottom of the cell:
    // 450 - 25 = 425.
    EXPECT_EQ(d->GetInsertMarkPoint(), (KVPoint{0, -425}));
    EXPECT_EQ(d->branch_origin(KVDecisionCmd::RIGHT), (KVPoint{450, -100}));
    d->lower_branch().InsertAtEnd(delay("1"));
    d->lower_branch().InsertAtEnd(delay("1"));
    // Delay cells are 550 wide and 150 high, so the lower branch is now 550 wide and 300 + 2 * 150
    // = 600 high. The right branch moves by the gain in width, from 450 to 450 + 300 = 750.
    EXPECT_EQ(d->GetCellRect(), (KVRect{0, 0, 550 + 250 + 200, 600 + 150}));
    EXPECT_EQ(d->branch_origin(KVDecisionCmd::RIGHT), (KVPoint{750, -100}));

    auto l = loop("1");
    // A loop adds 250 to its body in both directions: 250 + 250 = 500 wide and 300 + 250 = 550
    // high.
    EXPECT_EQ(l->GetCellRect(), (KVRect{0, 0, 500, 550}));
    EXPECT_EQ(l->GetInPoint(), (KVPoint{125, 0}));
    EXPECT_EQ(l->GetLabelOffset(), (KVPoint{300, -50}));
    l->set_test_at_start(false);
    // With the test at the end, the label moves down to the end shape and lies 100 above the
    // bottom of the cell: 550 - 100 = 450. It therefore follows the body as that grows, to 700 -
    // 100 = 600 below.
    EXPECT_EQ(l->GetLabelOffset(), (KVPoint{300, -450}));
    l->Body().InsertAtEnd(delay("1"));
    EXPECT_EQ(l->GetCellRect(), (KVRect{0, 0, 800, 700}));
    EXPECT_EQ(l->GetLabelOffset(), (KVPoint{300, -600}));
    EXPECT_EQ(l->GetInsertMarkPoint(), (KVPoint{0, -675}));
}

// A macro holding one decision (lower branch: a delay) and then one loop
// (body: an output), shown at the view's origin.
struct Nested {
    // Owns all the icons. The pointers below only refer to them, so they are valid as long as this
    // flowline keeps the icons.
    KVFlowline main;
    KVDecisionCmd* decision_icon = nullptr;
    KVLoopCmd* loop_icon = nullptr;
    KVCommand* lower_delay = nullptr;
    KVCommand* body_output = nullptr;

    Nested() {
        main.InitMacro("Main");
        // The cast needs no check because InsertAtEnd returns the icon just passed to it. The
        // branches can be filled afterwards through the pointer, since the icon itself does not
        // move.
        decision_icon = static_cast<KVDecisionCmd*>(main.InsertAtEnd(decision("1")));
        lower_delay = decision_icon->lower_branch().InsertAtEnd(delay("1"));
        loop_icon = static_cast<KVLoopCmd*>(main.InsertAtEnd(loop("1")));
        body_output = loop_icon->Body().InsertAtEnd(output(0, WHOLE, "1"));
    }
};

TEST(BranchGeometry, PointsFindNestedIconsAndTheOwnersShapes) {
    Nested n;
    // Relative to the flowline's origin (the in points): the begin terminal
    // takes y 0..-150, the decision -150..-(150 + 150 + 450).
    const struct {
        const char* what;
        // Worked out from the cells: the decision is 450 + 150 = 600 high and spans y -150 to
        // -750, and the loop is 450 + 250 = 700 high and spans -750 to -1450. A step of 50 at the
        // end of a sum puts the point well inside the shape it names.
        KVPoint at;
        std::function<KVCommand*(Nested&)> expected;
    } cases[] = {
        {"diamond", {0, -200}, [](Nested& x) { return static_cast<KVCommand*>(x.decision_icon); }},
        {"right of the diamond", {350, -160}, [](Nested& x) { return static_cast<KVCommand*>(x.decision_icon); }},
        // The lower branch's origin lies 100 below the decision's in point;
        // its begin terminal takes 150, then the delay.
        {"delay in the lower branch", {0, -150 - 100 - 150 - 50}, [](Nested& x) { return x.lower_delay; }},
        {"empty space in the right branch's column", {800, -600}, [](Nested&) { return nullptr; }},
        // The loop's cell starts below the decision's 600-high cell.
        {"loop start shape", {0, -750 - 50}, [](Nested& x) { return static_cast<KVCommand*>(x.loop_icon); }},
        {"output in the body", {0, -750 - 100 - 150 - 50}, [](Nested& x) { return x.body_output; }},
        {"loop end shape", {0, -750 - 100 - 450 - 50}, [](Nested& x) { return static_cast<KVCommand*>(x.loop_icon); }},
    };
    for (const auto& c : cases) {
        // A point on a nested icon has to give that icon and not the one holding it. The decision
        // and the loop answer only for their own shapes, and the free space inside a decision's
        // cell gives null.
        EXPECT_EQ(n.main.IconAt(c.at.x, c.at.y), c.expected(n)) << c.what;
    }
}

TEST(BranchGeometry, DroppedIconsGoIntoTheBranchUnderThePoint) {
    // DropNewIcon takes the point in view coordinates together with the flowline's origin, so the
    // origin is added to each point below.
    const KVPoint o = KVFlowline::VIEW_ORIGIN;
    const struct {
        const char* what;
        KVPoint at;  // relative to the flowline's origin
        // Where the new icon must end up: the branch and the icon before it.
        std::function<KVFlowline&(Nested&)> branch;
        // The index expected in the branch, with the begin terminal at 0. An icon dropped on
        // another one goes in after it: on the begin terminal it lands at 1, and on the delay at
        // 2.
        int position;
    } cases[] = {
        {"on the lower branch's begin terminal",
         {0, -150 - 100 - 50},
         [](Nested& x) -> KVFlowline& { return x.decision_icon->lower_branch(); },
         1},
        {"on the delay",
         {0, -150 - 100 - 150 - 50},
         [](Nested& x) -> KVFlowline& { return x.decision_icon->lower_branch(); },
         2},
        {"on the right branch's begin terminal",
         {550 + 100, -150 - 100 - 50},
         [](Nested& x) -> KVFlowline& { return x.decision_icon->right_branch(); },
         1},
        // Below the right branch's terminals, in its column: its end.
        {"low in the right branch's column",
         {700, -150 - 400},
         [](Nested& x) -> KVFlowline& { return x.decision_icon->right_branch(); },
         1},
        {"on the body's output",
         {0, -750 - 100 - 150 - 50},
         [](Nested& x) -> KVFlowline& { return x.loop_icon->Body(); },
         2},
        // The loop's cell is 700 high; its end shape ends 50 above the cell's
        // bottom, and the column reaches that far.
        {"on the loop's end shape: the body's end",
         {0, -750 - 640},
         [](Nested& x) -> KVFlowline& { return x.loop_icon->Body(); },
         2},
        {"below the end shape: after the loop", {0, -750 - 660}, [](Nested& x) -> KVFlowline& { return x.main; }, 3},
    };
    for (const auto& c : cases) {
        // Built anew for each case, because a drop changes the branches and with them the heights
        // that the points rely on.
        Nested n;
        ASSERT_TRUE(n.main.DropNewIcon(ID_INSERT_INTERRUPT, c.at.x + o.x, c.at.y + o.y, o.x, o.y)) << c.what;
        const KVFlowline& branch = c.branch(n);
        // The size is checked first because std::next below must not step past the end of the
        // list.
        ASSERT_GT(branch.icons().size(), static_cast<std::size_t>(c.position)) << c.what;
        // Nested holds no interrupt icon of its own, so finding one at this position proves that
        // it is the dropped one.
        EXPECT_TRUE(dynamic_cast<KVInterruptCmd*>(std::next(branch.icons().begin(), c.position)->get())) << c.what;
    }
}

TEST(BranchGeometry, LabelRectanglesOfNestedIconsFollowTheirBranch) {
    Nested n;
    KVRect outer;
    KVRect nested;
    ASSERT_TRUE(n.main.FindLabelRect(n.decision_icon, outer));
    // The search starts at the outermost flowline and adds up the offsets of the branches on its
    // way, so the rectangle is relative to that flowline and not to the branch holding the delay.
    ASSERT_TRUE(n.main.FindLabelRect(n.lower_delay, nested));
    // The delay's label lies 100 + 150 below the decision's in point and 175
    // right of the delay's body.
    EXPECT_EQ(nested.left, 300 - 125);
    // The sum is -450: the branch starts at -150 - 100 = -250, its begin terminal ends at -400,
    // and the label lies 50 below the top of the delay's cell.
    EXPECT_EQ(nested.top, -150 - 100 - 150 - 50);
    EXPECT_EQ(nested.width(), 250);
    KVRect in_body;
    ASSERT_TRUE(n.main.FindLabelRect(n.body_output, in_body));
    EXPECT_EQ(in_body.top, -750 - 100 - 150 - 50);
}

TEST(BranchGeometry, NestedIconsAreSelectedRemovedAndDetached) {
    Nested n;
    // Gives the icons their positions in the view. The rectangles taken from GetIconRect below are
    // in those coordinates, so the placing comes first.
    n.main.place(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
    IconList in_rect;
    // The rectangle of the delay also lies within the decision's cell, yet only the delay may be
    // collected: a decision is selected through its own shapes.
    n.main.CollectInRect(in_rect, n.lower_delay->GetIconRect());
    EXPECT_EQ(in_rect, IconList{n.lower_delay});

    // A rectangle around the loop's end shape alone selects the loop.
    KVRect end = n.loop_icon->GetIconRect();
    // The start shape's rectangle is moved down onto the end shape. The distance is 100 for the
    // start shape plus 450 for the body with its one output, 550 in all.
    end.top -= 550;
    end.bottom -= 550;
    in_rect.clear();
    n.main.CollectInRect(in_rect, end);
    EXPECT_EQ(in_rect, IconList{n.loop_icon});

    n.lower_delay->SetSelected(true);
    n.body_output->SetSelected(true);
    IconList selected;
    n.main.CollectSelected(selected);
    // The selected icons come in the order of the flowline, so the decision's branch is listed
    // before the loop's body.
    EXPECT_EQ(selected, (IconList{n.lower_delay, n.body_output}));

    EXPECT_EQ(n.main.FindOwnerFlowline(n.body_output), &n.loop_icon->Body());
    // Detaching passes ownership to the caller and keeps the icon alive, so its address can still
    // be compared. The body is left with its two terminals.
    std::unique_ptr<KVCommand> taken = n.main.detach_icon(n.body_output);
    EXPECT_EQ(taken.get(), n.body_output);
    EXPECT_EQ(n.loop_icon->Body().icons().size(), 2u);
    // RemoveIcon gives no icon back, so lower_delay must not be followed after this; the next line
    // uses it only as an address to look for.
    EXPECT_TRUE(n.main.RemoveIcon(n.lower_delay));
    EXPECT_FALSE(n.main.ContainsIcon(n.lower_delay));
    EXPECT_EQ(n.decision_icon->lower_branch().icons().size(), 2u);
}

TEST(BranchGeometry, BreakpointsAreClearedInsideBranches) {
    Nested n;
    n.decision_icon->SetBreakpoint(true);
    n.lower_delay->SetBreakpoint(true);
    n.body_output->SetBreakpoint(true);
    // A single call on the outermost flowline has to clear the decision's own breakpoint as well
    // as those of the icons inside both kinds of branching icon.
    n.main.ClearBreakpoints();
    EXPECT_FALSE(n.decision_icon->HasBreakpoint());
    EXPECT_FALSE(n.lower_delay->HasBreakpoint());
    EXPECT_FALSE(n.body_output->HasBreakpoint());
}

// ---------------------------------------------------------------------------
// Insert commands

TEST(IconCommands, EachInsertCommandMakesItsIcon) {
    KVFlowline main;
    // Named differently from the fixture's default Main, so the branch checks below show that the
    // name comes from the flowline that creates the icon.
    main.InitMacro("Blink");
    const struct {
        int id;
        const char* class_name;
        const char* label;
        const char* text;
    } cases[] = {
        {ID_INSERT_INPUT, "KVInputCmd", "Input", ""},
        {ID_INSERT_OUTPUT, "KVOutputCmd", "Output", "0 -> PORT  A"},
        {ID_INSERT_DELAY, "KVDelayCmd", "Delay", "1 ms"},
        {ID_INSERT_DECISION, "KVDecisionCmd", "Decision", "0?"},
        {ID_INSERT_CONNECTION_DEFINITION, "KVConPtCmd", "Connection Point", "A"},
        {ID_INSERT_CONNECTION_JUMP, "KVConPtCmd", "Goto Connection Point", "A"},
        {ID_INSERT_LOOP, "KVLoopCmd", "Loop", "While 1"},
        {ID_INSERT_MACRO_CALL, "KVMacroCallCmd", "Call Macro", ""},
        {ID_INSERT_CALCULATION, "KVCalculationCmd", "Calculation", ""},
        {ID_INSERT_INTERRUPT, "KVInterruptCmd", "Interrupt", "Enable TMR0 Overflow"},
        {ID_INSERT_C_CODE, "KVCCodeCmd", "C Code", "/*Enter C code below these comments"},
    };
    for (const auto& c : cases) {
        // The icon belongs to the caller and is not inserted, so main stays empty and each command
        // starts from the same state. The connection point commands therefore both choose A.
        const std::unique_ptr<KVCommand> icon = main.CreateIcon(c.id);
        ASSERT_TRUE(icon) << c.id;
        EXPECT_STREQ(icon->get_class_name(), c.class_name);
        EXPECT_EQ(icon->GetLabel(), c.label);
        EXPECT_EQ(icon->GetDisplayText(), c.text);
        // Branches start with nested terminals named after the macro.
        if (auto* owner = dynamic_cast<KVBranchingCmd*>(icon.get())) {
            for (int i = 0; i < owner->BranchCount(); ++i) {
                const KVFlowline& branch = owner->Branch(i);
                EXPECT_EQ(branch.GetName(), "Blink");
                // The owner is the icon just created, although that icon is in no flowline yet;
                // searches and geometry use this link once it is inserted.
                EXPECT_EQ(branch.get_owner(), owner);
                ASSERT_EQ(branch.icons().size(), 2u);
                for (const auto& terminal : branch.icons()) {
                    auto* t = dynamic_cast<const KVStartStopCmd*>(terminal.get());
                    ASSERT_TRUE(t);
                    EXPECT_TRUE(t->IsNested());
                    EXPECT_EQ(t->GetLabel(), "Blink");
                }
            }
        }
    }
}

TEST(IconCommands, ConnectionPointsTakeTheFreeAndTheLastDefinedLetter) {
    KVFlowline main;
    main.InitMacro("Main");
    main.InsertAtEnd(std::make_unique<KVConPtCmd>(true, 0));
    auto d = decision("1");
    // With A and C defined, B is the first free letter and C the last one defined. The two
    // commands thus give different results, 1 and 2, and C has to be found inside a branch.
    d->right_branch().InsertAtEnd(std::make_unique<KVConPtCmd>(true, 2));
    main.InsertAtEnd(std::move(d));
    // The created icon is destroyed at the end of the statement and is not inserted, so asking for
    // one letter does not influence the next question.
    const auto letter = [&](int id) { return static_cast<KVConPtCmd&>(*main.CreateIcon(id)).get_letter(); };
    EXPECT_EQ(letter(ID_INSERT_CONNECTION_DEFINITION), 1);
    EXPECT_EQ(letter(ID_INSERT_CONNECTION_JUMP), 2);

    KVFlowline empty;
    empty.InitMacro("Empty");
    // Without a definition to point to, a new jump falls back to A.
    EXPECT_EQ(static_cast<KVConPtCmd&>(*empty.CreateIcon(ID_INSERT_CONNECTION_JUMP)).get_letter(), 0);

    // The 27th definition is refused with the flowline's message.
    for (int i = 2; i < CONNECTION_LETTERS; ++i) {
        // Each definition has to be inserted before the next is created, or the same free letter
        // would be chosen again. A and C are taken already, so the 24 rounds use up the remaining
        // letters.
        ASSERT_TRUE(main.InsertAtEnd(main.CreateIcon(ID_INSERT_CONNECTION_DEFINITION)));
    }
    RecordingRequests requests;
    // With no letter free the command returns null and reports it once. A caller has to check for
    // null before it inserts the icon.
    EXPECT_FALSE(main.CreateIcon(ID_INSERT_CONNECTION_DEFINITION));
    EXPECT_EQ(requests.messages.size(), 1u);
}

TEST(IconCommands, PastedIconsKeepTheirFieldsAndBranches) {
    KVFlowline source;
    build_every_icon(source);
    // The C text serves as the reference, since it depends on the fields and the nesting of the
    // icons but not on which flowline object holds them.
    const std::string before = code_of(source);
    for (const auto& icon : source.icons()) {
        // Selecting an icon at the outer level takes its branches along, so the nested icons are
        // not added here.
        if (icon->IsSelectable()) {
            source.AddToSelection(icon.get());
        }
    }
    const std::vector<std::uint8_t> block = source.copy_selection();

    KVFlowline target;
    // The macro has to have the source's name, because the labels of connection points contain it
    // and the C texts are compared below.
    target.InitMacro("Main");
    RecordingRequests requests;
    target.paste_block(block);
    EXPECT_TRUE(requests.messages.empty());
    EXPECT_EQ(code_of(target), before);
    // Pasting again: the outer definition of A is refused, the rest comes
    // (definitions inside decisions and loops are not asked).
    target.paste_block(block);
    EXPECT_EQ(requests.messages, std::vector<std::string>{"Unable to paste connection point A: as a connection "
                                                          "point of the same name already exists in the flowchart."});
}

}  // namespace
