// The icons' C text against the compiler and the chip: a macro holding every
// icon kind compiles with zekw and assembles with gpasm, and a small
// flowchart computes on the simulated chip what its icons say.
#include "icon_fixture.h"

#include "compiler/passes/tests/e2e_support.h"
#include "pic_harness.h"

#include <gtest/gtest.h>

#include <string>

using namespace icon_fixture;

namespace {

// A C file around the main macro's statements, with the chip's defines and
// directives, the variables, and stand-ins for the called macros: the
// flowchart macro Blink and the component macros of Display1.
std::string program(const KVDevice& device, const KVFlowline& main, const std::string& tail = "") {
    std::string source;
    std::string piece;  // the device's writers replace their output
    device.WriteDefines(piece);
    source += piece;
    device.WriteDirectives(piece, 4000000);
    source += piece;
    for (const std::string& name : variable_names()) {
        source += "char TSV_" + name + ";\n";
    }
    source += "char TSD_Display1_ShowDigit(char d, char e);\nvoid TSD_Display1_Clear();\nvoid TSM_Blink();\n\n";
    source += "char TSD_Display1_ShowDigit(char d, char e)\n{\n\treturn d + e;\n}\n\n";
    source += "void TSD_Display1_Clear()\n{\n}\n\nvoid TSM_Blink()\n{\n\tTSV_z = TSV_z + 1;\n}\n\n";
    source += "void main()\n{\n";
    main.GenerateCode(device, source, 1);
    source += tail + "mainendloop: goto mainendloop;\n}\n";
    return source;
}

TEST(IconsOnTheChip, EveryIconKindCompilesAndAssembles) {
    ZEK_REQUIRE_GPUTILS();
    KVFlowline main;
    build_every_icon(main);
    for (const char* chip_name : {"16F84", "16F877"}) {
        SCOPED_TRACE(chip_name);
        const std::unique_ptr<KVDevice> device = chip(chip_name);
        ASSERT_TRUE(device);
        const std::string source = program(*device, main);
        const e2e::Compile c = e2e::compile_only(std::string("PIC") + chip_name, source);
        ASSERT_EQ(c.exit_code, 0) << c.err << "\n" << source;
        EXPECT_TRUE(c.assembly.ok) << c.assembly.error;
    }
}

TEST(IconsOnTheChip, TheChipComputesWhatTheIconsSay) {
    ZEK_REQUIRE_GPUTILS();
    const std::unique_ptr<KVDevice> device = chip("16F84");
    ASSERT_TRUE(device);
    KVFlowline main;
    main.InitMacro("Main");
    // RB3 and RB2 are high, RB5 low (see the stimuli below).
    main.InsertAtEnd(input(1, 3, "count"));         // one bit: the masked value, 8
    main.InsertAtEnd(input(1, MASKED, "d", 0x24));  // RB5 and RB2: 4
    main.InsertAtEnd(calculation({"x = 0", "y = 0"}));
    auto counting = loop("x < 5");
    counting->Body().InsertAtEnd(calculation({"x = x + 1"}));
    main.InsertAtEnd(std::move(counting));
    auto once = loop("0", false);  // runs its body once before the first test
    once->Body().InsertAtEnd(calculation({"y = y + 10"}));
    main.InsertAtEnd(std::move(once));
    auto check = decision("count = 8");  // true: the right branch
    check->right_branch().InsertAtEnd(calculation({"r = 1"}));
    check->lower_branch().InsertAtEnd(calculation({"r = 2"}));
    main.InsertAtEnd(std::move(check));
    auto swapped = decision("count = 8", true);  // true: the lower branch
    swapped->right_branch().InsertAtEnd(calculation({"v = 1"}));
    swapped->lower_branch().InsertAtEnd(calculation({"v = 2"}));
    main.InsertAtEnd(std::move(swapped));
    // A jump over a calculation to a definition further down.
    main.InsertAtEnd(std::make_unique<KVConPtCmd>(false, 0));
    main.InsertAtEnd(calculation({"z = 99"}));
    main.InsertAtEnd(std::make_unique<KVConPtCmd>(true, 0));
    main.InsertAtEnd(macro_call("Blink"));
    main.InsertAtEnd(component_call("Display1", "ShowDigit", {"5", "x"}, "d"));
    main.InsertAtEnd(c_code("asm: end_of_test\nasm goto end_of_test"));

    const std::string source = program(*device, main);
    zek_test::RunOptions options;
    options.stimuli = {{"portb3", 1, {}}, {"portb2", 1, {}}, {"portb5", 0, {}}};
    const std::vector<zek_test::Var> vars = {"_TSV_count", "_TSV_x", "_TSV_y", "_TSV_r", "_TSV_v", "_TSV_z", "_TSV_d"};
    const zek_test::RunResult run = zek_test::compile_and_run("PIC16F84", source, {}, vars, options);
    ASSERT_TRUE(run.ok()) << e2e::why(run) << "\n" << source;
    EXPECT_EQ(run["_TSV_count"], 8u);
    EXPECT_EQ(run["_TSV_x"], 5u);
    EXPECT_EQ(run["_TSV_y"], 10u);
    EXPECT_EQ(run["_TSV_r"], 1u);
    EXPECT_EQ(run["_TSV_v"], 2u);
    EXPECT_EQ(run["_TSV_z"], 1u);  // the jump passed "z = 99"; Blink added 1
    EXPECT_EQ(run["_TSV_d"], 10u);
}

// The example in a new C Code icon's text, its asm block taken out of the
// comment as a user would, runs as it reads: two movlw instructions, W 4 at
// the end.
TEST(IconsOnTheChip, TheCCodeIconsExampleBlockRunsAsItReads) {
    ZEK_REQUIRE_GPUTILS();
    const std::unique_ptr<KVDevice> device = chip("16F84");
    ASSERT_TRUE(device);
    const std::string text = KVCCodeCmd::DEFAULT_CODE;
    const std::size_t from = text.find("asm\n{");
    ASSERT_NE(from, std::string::npos) << text;
    const std::size_t to = text.find('}', from);
    ASSERT_NE(to, std::string::npos) << text;
    const std::string block = text.substr(from, to + 1 - from);
    KVFlowline main;
    main.InitMacro("Main");
    main.InsertAtEnd(c_code(block + "\nasm movwf _TSV_x\nasm: end_of_test\nasm goto end_of_test"));
    const std::string source = program(*device, main);
    const zek_test::RunResult run = zek_test::compile_and_run("PIC16F84", source, {}, {"_TSV_x"});
    ASSERT_TRUE(run.ok()) << e2e::why(run) << "\n" << source;
    EXPECT_EQ(run["_TSV_x"], 4u) << block;
}

}  // namespace
