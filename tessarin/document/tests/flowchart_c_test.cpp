// Whole flowcharts as C: a fixture with every icon kind, the port B interrupt
// and two components (one called, one not) against its golden file, compiled
// by zekw for two chips and assembled by gpasm; a flowchart whose C runs in
// gpsim; and the checks that stop the generation.
#include "tessarin/document/document.h"

#include "platform/file.h"
#include "platform/process.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/tests/fake_component.h"
#include "tessarin/document/tests/icon_fixture.h"

#include "pic_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace {

using namespace icon_fixture;

// The one folder serves twice: the document gets it when it is made, and compile_and_assemble
// starts zekw from it.
const std::string kDevices = ZEK_BIN_DIR;
// The golden file lies in the source tree, so a run with TESSARIN_WRITE_GOLDEN=1 changes the
// source file itself and not a copy in the build folder.
const std::string kGolden = std::string(ZEK_SOURCE_DIR) + "/tessarin/document/tests/data/every_icon_16F84.c";
constexpr const char* kLedClass = "{06402979-589A-4DD3-8E06-6CCBAD7A72BC}";
constexpr const char* kSwitchClass = "{E22D11BE-A511-4F22-A429-989B07C162D7}";
// The generated function puts TSM_ before the name, which makes 36 characters, so this also tests
// how the C compiler and the assembler cope with long identifiers.
const std::string kLongName(32, 'L');  // the longest macro name

// Gives a test its own temporary folder and a new 16F84 document that has the variables of the
// icon fixture. Tests that need a second document replace doc and must repeat the steps of SetUp
// from the target answer onwards, because the queued answer is used up by the first one.
class FlowchartCTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = platform::make_temporary_folder("tessarin-flowchart-c-");
        // A fatal failure here keeps gtest from running the test body, so the tests can use m_dir
        // and doc without checking them again.
        ASSERT_FALSE(m_dir.empty());
        // The answer must wait in the queue before OnNewDocument runs, since a new flowchart asks
        // for its chip while it is being made.
        requests.target_answers.push_back(std::string("16F84"));
        doc = std::make_unique<CKelvarDoc>(kDevices);
        ASSERT_TRUE(doc->OnNewDocument());
        // The path of the C file comes from this name: flowchart.tsf leads to flowchart.c in the
        // same folder, and zekw's files are looked for beside it.
        doc->set_path_name(m_dir + "/flowchart.tsf");
        for (const std::string& name : variable_names()) doc->get_variables().AddVariable(name);
        requests.log.clear();
    }
    void TearDown() override { platform::remove_folder_tree(m_dir); }

    // Puts a fake component into the document and returns a plain pointer through which the test
    // can still set its macros. The flowchart calls it by type and instance joined together, so
    // "LED" with 1 is "LED1" in a component call.
    fake::Component* attach(const char* clsid, const std::string& type, int instance) {
        auto component = std::make_unique<fake::Component>(fake::id(clsid));
        component->pins = {{1, 0}, {1, 1}};
        // The pointer is taken before the move, because the unique_ptr is empty afterwards and the
        // ownership has passed on.
        fake::Component* raw = component.get();
        fake::attach(*doc, std::move(component), type, instance);
        return raw;
    }

    // zekw compiles the document's C file for the chip and gpasm assembles
    // what it wrote; the failure, or "".
    std::string compile_and_assemble(const std::string& chip) {
        // Both paths drop the two characters of ".c" and put another ending in their place, so the
        // function relies on GetCFilePath ending in exactly that.
        const std::string c_file = doc->GetCFilePath();
        const std::string asm_file = c_file.substr(0, c_file.size() - 2) + ".asm";
        // The first test compiles two chips to the same path. Without this removal the assembly
        // file of the first chip would satisfy the existence check below even if the second
        // compilation wrote nothing.
        platform::remove_file(asm_file);
        platform::ProcessOptions options;
        options.output_file = m_dir + "/zekw.out";
        options.timeout_ms = 60000;
        auto run = platform::run_process({kDevices + "/zekw", c_file, "-P" + zek_test::chip_compiler_name(chip)},
                                         options, kDevices);
        // The text is used only in the failure message, so the result of the read is not looked
        // at: a missing .err file must not turn a good compilation into a failure.
        std::string errors;
        platform::read_whole_file(c_file.substr(0, c_file.size() - 2) + ".err", errors);
        // Three things have to hold: the process ended by itself and not by the time limit, it
        // returned 0, and it left an assembly file. An exit code alone would not show that there
        // is something for gpasm to read.
        if (run.outcome != platform::ProcessResult::Outcome::Exited || run.exit_code != 0 ||
            !platform::file_exists(asm_file))
            return "zekw failed for " + chip + ": " + errors;
        zek_test::Assembly assembly = zek_test::assemble_zekw_output(chip, asm_file);
        return assembly.ok ? "" : "gpasm failed for " + chip + ": " + assembly.error;
    }

    // Declared before doc, so it is constructed earlier and destroyed later than the document
    // whose questions it answers and whose messages it records.
    RecordingRequests requests;
    std::unique_ptr<CKelvarDoc> doc;
    std::string m_dir;
};

// Main holds every icon kind, nested in decisions and loops, enables only the
// port B change interrupt, calls a flowchart macro, the macro with the
// longest name and one component; the other component is never called.
void build_every_icon_flowchart(CKelvarDoc& doc) {
    // The macro calls below name Blink and the long macro before either has been added. A call
    // holds just the name, so the order of building does not matter as long as the macros exist
    // when the C is generated.
    KVFlowline& main = *doc.GetMainMacro();
    main.InsertAtEnd(calculation({"x = y + 1", "z = x * 3"}));
    // The flag says whether the icon defines the point (true) or jumps to it (false), and the
    // number counts letters from 0 for A. This is the definition of A that the jump in the first
    // decision goes back to.
    main.InsertAtEnd(std::make_unique<KVConPtCmd>(true, 0));
    main.InsertAtEnd(c_code("TSV_x = TSV_x;\nTSV_y = 2;"));
    main.InsertAtEnd(input(1, WHOLE, "count"));
    main.InsertAtEnd(input(1, 2, "y"));
    // The mask 0x13 has bits 0, 1 and 4 set, so the chosen pins have a gap between them; the mask
    // 0x0F of the output further down is an unbroken run of four.
    main.InsertAtEnd(input(0, MASKED, "d", 0x13));
    main.InsertAtEnd(output(0, 3, "v"));
    main.InsertAtEnd(output(1, MASKED, "15", 0x0F));
    main.InsertAtEnd(output(1, WHOLE, "'A'"));
    main.InsertAtEnd(delay("1000"));
    main.InsertAtEnd(delay("d", false));
    main.InsertAtEnd(interrupt(true, INT_SOURCE_PORT_B));

    // A branch must be filled before its decision is moved into the flowline, since the unique_ptr
    // is empty after the move. The same holds for the loops below.
    auto both = decision("count > 3");  // branches of Main
    both->lower_branch().InsertAtEnd(macro_call("Blink"));
    both->right_branch().InsertAtEnd(component_call("LED1", "LEDOn", {"5"}, "r"));
    both->right_branch().InsertAtEnd(std::make_unique<KVConPtCmd>(false, 0));
    main.InsertAtEnd(std::move(both));
    // Only the lower branch gets an icon, so the golden file also covers a decision with one empty
    // side.
    auto one_sided = decision("x = 5", true);
    one_sided->lower_branch().InsertAtEnd(calculation({"v = 0"}));
    main.InsertAtEnd(std::move(one_sided));

    auto at_start = loop("z < 10");
    auto at_end = loop("x", false);
    at_end->Body().InsertAtEnd(component_call("LED1", "LEDOff", {}));
    // Main both enables and disables the port B interrupt. Both icons name the same source, so the
    // interrupt function still has that source alone to serve.
    at_end->Body().InsertAtEnd(interrupt(false, INT_SOURCE_PORT_B));
    at_start->Body().InsertAtEnd(std::move(at_end));
    at_start->Body().InsertAtEnd(calculation({"z = z + 1"}));
    main.InsertAtEnd(std::move(at_start));
    main.InsertAtEnd(macro_call(kLongName));

    KVFlowline* blink = doc.AddMacro("Blink", "flashes the light once");
    blink->InsertAtEnd(output(1, 0, "1"));
    blink->InsertAtEnd(output(1, 0, "0"));
    // The definition becomes a C label, and before C23 a label needs a statement after it. As the
    // last icon it would otherwise stand directly before the closing brace, which is why this
    // place is worth covering.
    blink->InsertAtEnd(std::make_unique<KVConPtCmd>(true, 1));  // a definition as the last icon

    KVFlowline* long_named = doc.AddMacro(kLongName, "");
    // 25 is Z, the last of the 26 letters, so the macro covers the upper end of the range where
    // Main uses A and Blink uses B.
    long_named->InsertAtEnd(std::make_unique<KVConPtCmd>(true, 25));
    // The third argument names the macro that the branches belong to. Labels carry the macro's
    // name, so the jump to Z in the right branch finds its label only if the branch knows the same
    // name as the macro around it.
    auto again = decision("y > 200", false, kLongName);
    again->right_branch().InsertAtEnd(calculation({"y = y - 1"}));
    again->right_branch().InsertAtEnd(std::make_unique<KVConPtCmd>(false, 25));
    long_named->InsertAtEnd(std::move(again));

    doc.FindMacro(PORT_B_INTERRUPT_MACRO)->InsertAtEnd(calculation({"v = v + 1"}));
    // Main has no icon for the timer source, so this macro has content but should not reach the C
    // file; the port B macro above should.
    doc.FindMacro(TIMER_INTERRUPT_MACRO)->InsertAtEnd(calculation({"v = 0"}));
}

// Gives the two fakes their C text. The second field of a macro is true where its body returns a
// value, as in LEDOn and ReadState, and false for LEDOff and Pulse, which return nothing. Pulse is
// there as a macro that no icon calls.
void add_components(CKelvarDoc& doc, fake::Component& led, fake::Component& switches) {
    (void)doc;
    led.macros = {
        {"LEDOn", true, {"n"}, "PORTB = n;\nreturn n;\n", false},
        {"LEDOff", false, {}, "PORTB = 0;\n", false},
        {"Pulse", false, {"width", "gap"}, "PORTB = width;\nPORTB = gap;\n", true},
    };
    // On a PIC a 0 bit in TRISB makes the pin an output, so this sets up the whole of port B for
    // the LED macros that write to it.
    led.initialisation = "TRISB = 0;\n";
    switches.macros = {{"ReadState", true, {}, "return PORTA;\n", false}};
    // Bit 0 of INTCON is the port B change flag. The code acts only when it is set and clears it
    // with 0xFE, which leaves the other seven bits as they are.
    switches.interrupt = "if (INTCON & 1)\n{\n\tINTCON = INTCON & 0xFE;\n}\n";
}

TEST_F(FlowchartCTest, EveryIconFlowchartMatchesItsGoldenFileAndCompilesForTwoChips) {
    build_every_icon_flowchart(*doc);
    fake::Component* led = attach(kLedClass, "LED", 1);
    fake::Component* switches = attach(kSwitchClass, "Switch", 2);
    add_components(*doc, *led, *switches);

    // The recorded messages are printed on failure because GenerateCFile itself returns just true
    // or false; the reason for a refusal is in the messages.
    ASSERT_TRUE(doc->GenerateCFile()) << ::testing::PrintToString(requests.messages);
    EXPECT_TRUE(requests.messages.empty()) << ::testing::PrintToString(requests.messages);
    std::string written;
    ASSERT_TRUE(platform::read_whole_file(doc->GetCFilePath(), written));
    // TESSARIN_WRITE_GOLDEN=1 writes the file anew (then read it through before committing it).
    if (const char* write = std::getenv("TESSARIN_WRITE_GOLDEN"); write && std::string(write) == "1") {
        ASSERT_TRUE(platform::write_whole_file(kGolden, written));
    }
    // The golden file is read after the optional writing, so a run that has just written it
    // compares the text with itself; a normal run compares it with the stored file.
    std::string golden;
    ASSERT_TRUE(platform::read_whole_file(kGolden, golden)) << kGolden;
    EXPECT_EQ(written, golden) << "the file differs from " << kGolden;
    // In a file with CR LF line ends the first LF comes one place after the first CR LF pair
    // begins, for example 11 and 10. A bare LF in the first line would break this.
    EXPECT_EQ(written.find("\n"), written.find("\r\n") + 1) << "CR LF line ends";

    // The document uses chip names without the prefix, such as 16F877, while the compile helper
    // takes PIC16F877 and has the name for zekw's -P option worked out from it.
    EXPECT_EQ(compile_and_assemble("PIC16F84"), "");
    requests.target_answers.push_back(std::string("16F877"));
    ASSERT_TRUE(doc->OnTargetPic());
    ASSERT_EQ(doc->GetDevice()->GetName(), "16F877");
    // The C file has to be generated again after the change of chip, because the file on disk is
    // still the one written for the 16F84.
    ASSERT_TRUE(doc->GenerateCFile());
    EXPECT_EQ(compile_and_assemble("PIC16F877"), "");
}

// A flowchart whose C runs: the results in RAM are what the icons compute.
TEST_F(FlowchartCTest, GeneratedProgramRunsInTheSimulator) {
    // Every variable checked at the end is set by a different kind of icon: x and y by
    // calculations, z by a decision, count by a loop, r by a component call, and d by a jump
    // backwards. A wrong value therefore points to the icon at fault.
    KVFlowline& main = *doc->GetMainMacro();
    main.InsertAtEnd(calculation({"x = 7", "count = 0"}));
    main.InsertAtEnd(macro_call("Next"));
    auto branch = decision("x > 5");
    branch->right_branch().InsertAtEnd(calculation({"z = 1"}));  // the branch that runs when true
    branch->lower_branch().InsertAtEnd(calculation({"z = 2"}));
    main.InsertAtEnd(std::move(branch));
    auto counting = loop("count < 4");
    counting->Body().InsertAtEnd(calculation({"count = count + 1"}));
    main.InsertAtEnd(std::move(counting));
    main.InsertAtEnd(component_call("Adder1", "Add", {"x", "3"}, "r"));
    main.InsertAtEnd(macro_call(kLongName));
    KVFlowline* next = doc->AddMacro("Next", "");
    next->InsertAtEnd(calculation({"y = x + 1"}));
    // The jump to C goes over "y = 99" to the definition after it, so y keeps 7 + 1 = 8.
    next->InsertAtEnd(std::make_unique<KVConPtCmd>(false, 2));
    next->InsertAtEnd(calculation({"y = 99"}));
    next->InsertAtEnd(std::make_unique<KVConPtCmd>(true, 2));
    KVFlowline* long_named = doc->AddMacro(kLongName, "");
    long_named->InsertAtEnd(calculation({"d = 0"}));
    // The point lies after "d = 0", so the jump back does not reset d. It grows to 2, 4 and 6, and
    // at 6 the condition "d < 6" fails and the macro ends.
    long_named->InsertAtEnd(std::make_unique<KVConPtCmd>(true, 0));
    long_named->InsertAtEnd(calculation({"d = d + 2"}));
    auto repeat = decision("d < 6", false, kLongName);
    repeat->right_branch().InsertAtEnd(std::make_unique<KVConPtCmd>(false, 0));
    long_named->InsertAtEnd(std::move(repeat));
    fake::Component* adder = attach(kLedClass, "Adder", 1);
    adder->macros = {{"Add", true, {"a", "b"}, "return a + b;\n", false}};

    auto text = doc->generate_c_text();
    ASSERT_TRUE(text.has_value());
    zek_test::RunOptions options;
    // The simulator stops at this symbol and the variables are read there, after Main's icons have
    // run. Symbols have a leading underscore, so the variable TSV_x is asked for as _TSV_x.
    options.stop = "_mainendloop";
    auto run = zek_test::compile_and_run("PIC16F84", *text, {},
                                         {"_TSV_x", "_TSV_y", "_TSV_z", "_TSV_count", "_TSV_r", "_TSV_d"}, options);
    ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages << "\n" << *text;
    EXPECT_EQ(run["_TSV_x"], 7u);
    EXPECT_EQ(run["_TSV_y"], 8u) << "the jump passes y = 99";
    EXPECT_EQ(run["_TSV_z"], 1u);
    EXPECT_EQ(run["_TSV_count"], 4u);
    EXPECT_EQ(run["_TSV_r"], 10u);
    EXPECT_EQ(run["_TSV_d"], 6u);
}

TEST_F(FlowchartCTest, ChecksThatStopTheGeneration) {
    doc->set_path_name(m_dir + "/stopped.tsf");
    // One flowchart that must be refused: what it shows, the function that adds its icons to a
    // fresh document, and the complete list of messages in the order in which they come.
    struct Case {
        const char* what;
        std::function<void(CKelvarDoc&)> build;
        std::vector<std::string> messages;
    };
    const std::string twice_d =
        "Unable to compile or simulate because connection point D: is defined more than once in flowchart Main. "
        "Please delete icons so that there is only one definition of this connection point.";
    const std::vector<Case> cases = {
        {"two B and two D report D",
         [](CKelvarDoc& d) {
             // The numbers stand for B, B, D and D. Both letters are defined twice, but one
             // message comes, and it names D.
             for (int letter : {1, 1, 3, 3}) d.GetMainMacro()->InsertAtEnd(std::make_unique<KVConPtCmd>(true, letter));
         },
         {twice_d}},
        {"a duplicate and a missing point report both",
         [](CKelvarDoc& d) {
             for (int letter : {3, 3}) d.GetMainMacro()->InsertAtEnd(std::make_unique<KVConPtCmd>(true, letter));
             // E and G are both called without a definition, and only G is named. Together with
             // the doubled D this gives one message for each kind of error, the duplicate first.
             for (int letter : {4, 6}) d.GetMainMacro()->InsertAtEnd(std::make_unique<KVConPtCmd>(false, letter));
         },
         {twice_d,
          "Unable to compile or simulate because connection point G: is called but not defined in flowchart Main. "
          "Either remove the connection point call or add a definition of the connection point to the flowchart."}},
        {"a definition in another macro does not count",
         [](CKelvarDoc& d) {
             // Letters belong to one macro: C is defined in Other, but the jump to C lies in Main,
             // which has no definition of its own, so it counts as undefined.
             d.AddMacro("Other", "")->InsertAtEnd(std::make_unique<KVConPtCmd>(true, 2));
             auto branch = decision("x", false, "Main");
             branch->lower_branch().InsertAtEnd(std::make_unique<KVConPtCmd>(false, 2));
             d.GetMainMacro()->InsertAtEnd(std::move(branch));
         },
         {"Unable to compile or simulate because connection point C: is called but not defined in flowchart Main. "
          "Either remove the connection point call or add a definition of the connection point to the flowchart."}},
        {"a call of an unavailable component's macro",
         [](CKelvarDoc& d) {
             // Stored with a component that this machine (no factory) cannot make again.
             auto gone = std::make_unique<fake::Component>(fake::id(kSwitchClass));
             gone->pins = {{1, 0}};
             fake::attach(d, std::move(gone), "Gone", 3);
             // Storing and loading again makes the document recreate the component from its class
             // id, which fails here. The load reports the first expected message and the
             // generation the second, since the messages are cleared only before build runs.
             platform::Storage root = d.store_to_tree();
             ASSERT_TRUE(d.load_from_tree(root, "gone.tsf"));
             ASSERT_FALSE(d.get_components().at(0)->is_available());
             d.GetMainMacro()->InsertAtEnd(component_call("Gone3", "Show", {}));
         },
         {"Tessarin could not load one of the components in the file because it is not registered on this machine. "
          "Install the necessary component before opening this file.",
          "Unable to compile or simulate because component Gone3 is not available on this machine, and flowchart "
          "Main calls its macros in icon Call Macro. Install the component or remove the calls to it."}},
        {"a calculation line the compiler would refuse, after lines it takes",
         [](CKelvarDoc& d) {
             // The first line is one the compiler takes; the second subtracts from the product x *
             // 2. The message must quote the second line and name Scale, although Main is the
             // macro that calls it.
             d.AddMacro("Scale", "")->InsertAtEnd(calculation({"x = x + 1", "y = x * 2 - 1"}));
             d.GetMainMacro()->InsertAtEnd(macro_call("Scale"));
         },
         {"Unable to compile the flowchart: in macro Scale, icon Calculation holds the line\n\ny = x * 2 - 1\n\n"
          "which the C compiler cannot take: a sum or a product (and what is calculated from one) is 16 bits wide on "
          "the chip, and the compiler cannot subtract with it or negate it in the same line; split it into two "
          "calculations."}},
        {"a loop condition in a decision's branch",
         [](CKelvarDoc& d) {
             auto branch = decision("x", false, "Main");
             auto inner = loop("x + 100 < 50", true, "Main");
             // A label set on the icon replaces the standard one in the message, so the user can
             // find the loop by the name shown in the flowchart.
             inner->SetLabel("Wait for x");
             branch->right_branch().InsertAtEnd(std::move(inner));
             d.GetMainMacro()->InsertAtEnd(std::move(branch));
         },
         {"Unable to compile the flowchart: in macro Main, icon Wait for x holds the line\n\nx + 100 < 50\n\n"
          "which the C compiler cannot take: a sum or a product (and what is calculated from one) is 16 bits wide on "
          "the chip, and the compiler cannot compare it with <, <=, > or >= in the same line; split it into two "
          "calculations."}},
        {"variables the flowchart lacks, in a decision's branch",
         [](CKelvarDoc& d) {
             auto branch = decision("x", false, "Main");
             auto show = port_icon<KVOutputCmd>(1, WHOLE, "level");
             show->SetLabel("Show");
             branch->lower_branch().InsertAtEnd(std::move(show));
             d.GetMainMacro()->InsertAtEnd(std::move(branch));
             // This icon also uses unknown variables, and no component Gone3 exists in this
             // document, yet just the icon Show is expected in the messages: the check ends with
             // the first icon that fails.
             d.GetMainMacro()->InsertAtEnd(component_call("Gone3", "Show", {"5", "speed", "level"}));
         },
         {"Unable to compile the flowchart: in macro Main, icon Show uses the variable(s) level, which the flowchart "
          "does not have. Add them with Edit > Variables... or change the icon."}},
        {"a shift by a variable",
         [](CKelvarDoc& d) { d.GetMainMacro()->InsertAtEnd(calculation({"y = 1 << x"})); },
         {"Unable to compile the flowchart: in macro Main, icon Calculation holds the line\n\ny = 1 << x\n\n"
          "which the C compiler cannot take: the number of places to shift must be a number, not a variable or a "
          "calculation."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        requests.target_answers.push_back(std::string("16F84"));
        doc = std::make_unique<CKelvarDoc>(kDevices);
        ASSERT_TRUE(doc->OnNewDocument());
        doc->set_path_name(m_dir + "/stopped.tsf");
        for (const std::string& name : variable_names()) doc->get_variables().AddVariable(name);
        // Cleared after the document is set up and before build, so that messages raised while
        // building are compared too.
        requests.messages.clear();
        c.build(*doc);
        EXPECT_FALSE(doc->GenerateCFile());
        EXPECT_EQ(requests.messages, c.messages);
        // All the cases use the same file name, so a C file written in spite of the refusal would
        // be found here.
        EXPECT_FALSE(platform::file_exists(m_dir + "/stopped.c"));
    }
}

// A macro imported under a new name: the connection points in its branches
// take the new name with it.
TEST_F(FlowchartCTest, RenamedImportKeepsItsConnectionPointsTogether) {
    KVFlowline* original = doc->AddMacro("Wait", "");
    original->InsertAtEnd(std::make_unique<KVConPtCmd>(true, 0));
    auto branch = decision("x > 0", false, "Wait");
    branch->right_branch().InsertAtEnd(calculation({"x = x - 1"}));
    branch->right_branch().InsertAtEnd(std::make_unique<KVConPtCmd>(false, 0));
    original->InsertAtEnd(std::move(branch));
    doc->GetMainMacro()->InsertAtEnd(macro_call("Wait"));
    // The call names a macro that does not exist yet; the import below brings it in under this
    // name.
    doc->GetMainMacro()->InsertAtEnd(macro_call("Again"));
    // The document already has a macro called Wait, so the import asks for another name and takes
    // this queued answer.
    requests.macro_name_answers = {std::string("Again")};
    ASSERT_TRUE(doc->import_macro_bytes(doc->export_macro_bytes(*original)));
    auto text = doc->generate_c_text();
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("TSC_Again_A:\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("goto TSC_Again_A;\n"), std::string::npos) << *text;
    // When the first and the last place found are the same, there is no second jump to this label,
    // so the imported copy does not jump into the macro it was copied from.
    EXPECT_EQ(text->find("goto TSC_Wait_A;\n"), text->rfind("goto TSC_Wait_A;\n")) << "one jump to Wait's own label";
    doc->get_variables().AddVariable("x");
    zek_test::RunOptions options;
    options.stop = "_mainendloop";
    auto run = zek_test::compile_and_run("PIC16F84", *doc->generate_c_text(), {}, {"_TSV_x"}, options);
    EXPECT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages;
}

// A decision copied from one macro and pasted into another: the jumps in its
// branches, nested ones included, go to the labels of the macro they now lie
// in, and the program compiles and runs.
TEST_F(FlowchartCTest, PastedBranchesJumpWithinTheMacroTheyArePastedInto) {
    KVFlowline* source = doc->AddMacro("Wait", "");
    source->InsertAtEnd(std::make_unique<KVConPtCmd>(true, 0));
    auto copied = decision("x > 0", false, "Wait");
    copied->right_branch().InsertAtEnd(calculation({"x = x - 1"}));
    auto inner = decision("x > 0", false, "Wait");
    inner->right_branch().InsertAtEnd(std::make_unique<KVConPtCmd>(false, 0));
    copied->right_branch().InsertAtEnd(std::move(inner));
    // InsertAtEnd returns the inserted icon, which is then the only one selected, so the copied
    // block holds the outer decision with its branches and not the definition before it.
    source->SelectOnly(source->InsertAtEnd(std::move(copied)));
    const std::vector<std::uint8_t> block = source->copy_selection();

    KVFlowline* target = doc->AddMacro("Again", "");
    // The insertion point is set to the definition of A so that the decision is pasted after the
    // label. Without one, pasted icons go directly after the begin terminal, which would put the
    // decision before the label it jumps to.
    target->SetInsertPoint(target->InsertAtEnd(std::make_unique<KVConPtCmd>(true, 0)));
    target->paste_block(block);
    KVFlowline* main = doc->GetMainMacro();
    // Again counts x down from 5 to 0 by jumping to its own label, then y becomes 0 + 3 = 3 in
    // place of 7. Wait is called with x at 0, so its branch does not run. A C goto cannot leave
    // its function, so a jump to the label of Wait would not work inside Again.
    main->InsertAtEnd(calculation({"x = 5", "y = 7"}));
    main->InsertAtEnd(macro_call("Again"));
    main->InsertAtEnd(calculation({"y = x + 3"}));
    main->InsertAtEnd(macro_call("Wait"));

    auto text = doc->generate_c_text();
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("goto TSC_Again_A;\n"), std::string::npos) << *text;
    EXPECT_EQ(text->find("goto TSC_Wait_A;\n"), text->rfind("goto TSC_Wait_A;\n")) << "one jump to Wait's own label";
    zek_test::RunOptions options;
    options.stop = "_mainendloop";
    auto run = zek_test::compile_and_run("PIC16F84", *text, {}, {"_TSV_x", "_TSV_y"}, options);
    ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages << "\n" << *text;
    EXPECT_EQ(run["_TSV_x"], 0);
    EXPECT_EQ(run["_TSV_y"], 3);
}

TEST_F(FlowchartCTest, InterruptMacrosFollowTheSourcesUsed) {
    const struct {
        // The sources are single bits joined with OR, and the loop below picks them apart again as
        // 1, 2 and 4.
        std::uint32_t enabled;  // sources of interrupt icons in Main, 0: none
        // The masks in these texts follow the bits of INTCON: 0x09 is the port B enable bit 0x08
        // with its flag 0x01, and 0x12 is the RB0 pin's enable bit 0x10 with its flag 0x02. A
        // single source must give a plain if, so "else" is in the list of texts left out.
        std::vector<const char*> written;
        std::vector<const char*> left_out;
        const char* called;  // an interrupt macro that a macro-call icon calls, or null
    } cases[] = {
        {0, {}, {"TSM_INTERRUPT_TMR0", "TSM_INTERRUPT_RB0INT", "TSM_INTERRUPT_PORTB", "void interrupt(void)"}, nullptr},
        {INT_SOURCE_PORT_B,
         {"void TSM_INTERRUPT_PORTB();\n", "void TSM_INTERRUPT_PORTB()\n{\n",
          "void interrupt(void)\n{\n\tif ((INTCON & 0x09)"},
         {"TSM_INTERRUPT_TMR0", "TSM_INTERRUPT_RB0INT", "else"},
         nullptr},
        {INT_SOURCE_TIMER | INT_SOURCE_INT_PIN,
         {"void TSM_INTERRUPT_TMR0();\n", "void TSM_INTERRUPT_RB0INT();\n", "}\n\telse if ((INTCON & 0x12)"},
         {"TSM_INTERRUPT_PORTB"},
         nullptr},
        // Called by an icon, the macro is a function of its own: the
        // interrupt function still follows the sources alone.
        {0,
         {"void TSM_INTERRUPT_RB0INT();\n", "void TSM_INTERRUPT_RB0INT()\n{\n", "\tTSM_INTERRUPT_RB0INT();\n"},
         {"TSM_INTERRUPT_TMR0", "TSM_INTERRUPT_PORTB", "void interrupt(void)"},
         "INTERRUPT_RB0INT"},
    };
    for (const auto& c : cases) {
        requests.target_answers.push_back(std::string("16F84"));
        doc = std::make_unique<CKelvarDoc>(kDevices);
        ASSERT_TRUE(doc->OnNewDocument());
        for (std::uint32_t source : {1u, 2u, 4u})
            if (c.enabled & source) {
                // Disabling counts as using the source too.
                doc->GetMainMacro()->InsertAtEnd(interrupt(source != 2, source));
            }
        if (c.called) doc->GetMainMacro()->InsertAtEnd(macro_call(c.called));
        auto text = doc->generate_c_text();
        ASSERT_TRUE(text.has_value());
        for (const char* piece : c.written) EXPECT_NE(text->find(piece), std::string::npos) << c.enabled << piece;
        for (const char* piece : c.left_out) EXPECT_EQ(text->find(piece), std::string::npos) << c.enabled << piece;
    }
}

}  // namespace
