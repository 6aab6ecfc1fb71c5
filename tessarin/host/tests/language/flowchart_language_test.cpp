// Flowcharts that use the components' macros, written as C in the user's
// language and run in gpsim. The program runs twice (see the build file),
// under the C locale and under a French one: the C then names the
// components' macros and parameters in French, and the chip ends in the same
// state either way; a flowchart made in the other language opens, simulates
// and compiles in this one.
// The flowchart's headers come before Qt's, whose "emit" keyword is a macro.
#include "tessarin/document/tests/icon_fixture.h"
#include "tessarin/host/tests/library_fixture.h"

#include "tessarin/host/tests/simulation_run.h"

#include "components/common/tests/component_test_support.h"
#include "pic_harness.h"
#include "platform/process.h"
#include "tessarin/document/macro_call_cmd.h"
#include "tessarin/document/tool_settings.h"
#include "testsupport/test_support.h"

#include <cstdlib>

namespace {

using namespace host_test;

bool french_run() {
    const char* lang = std::getenv("LANG");
    return lang && std::string(lang).starts_with("fr");
}

void wire(tessarin::ITessarinComponent& c, std::int32_t pin, std::int32_t port, std::int32_t bit) {
    ASSERT_EQ(c.put_Port(pin, port), tessarin::S_OK);
    ASSERT_EQ(c.put_Bit(pin, bit), tessarin::S_OK);
}

// The name the component gives macro id, in the user's language.
std::string macro_name(tessarin::ITessarinComponent& c, std::int32_t id) {
    tessarin::Variant names;
    c.get_MacroNames(&names);
    return names.as_strings().at(static_cast<std::size_t>(id));
}

// The name the component gives macro id in the language that is not the
// user's.
std::string other_language_name(tessarin::ITessarinComponent& c, std::int32_t id) {
    tessarin::Variant names;
    EXPECT_EQ(
        c.get_MacroNamesIn(french_run() ? tessarin::kMacroLanguageEnglish : tessarin::kMacroLanguageFrench, &names),
        tessarin::S_OK);
    return names.as_strings().at(static_cast<std::size_t>(id));
}

constexpr std::int32_t PORT_B = 1;
constexpr std::int32_t PORT_C = 2;
constexpr std::int32_t PORT_D = 3;

class FlowchartInEitherLanguage : public LibraryHostFixture {};

TEST_F(FlowchartInEitherLanguage, GivesTheSameChipState) {
    ZEK_REQUIRE_GPUTILS();
    requests.target_answers.push_back(std::string("16F877"));
    ASSERT_TRUE(document.OnNewDocument());
    host.on_document_loaded();
    document.set_clock(4000000);

    // Port B: the display's segments; port C: its anodes on bits 3 to 0 and
    // four LEDs on bits 4 to 7; port D: the LCD on bits 0 to 5 (it keeps
    // bits 6 and 7 as they are) and two switches on bits 6 and 7.
    KVComponent* display = Attach("Dorvel4");
    KVComponent* lcd = Attach("LCDDisplay");
    KVComponent* leds = Attach("LEDs");
    KVComponent* switches = Attach("Switches");
    ASSERT_TRUE(display && lcd && leds && switches);
    tessarin::ITessarinComponent& d = *display->get_component();
    for (int i = 0; i < 4; ++i) wire(d, i, PORT_C, 3 - i);
    for (int j = 0; j < 8; ++j) wire(d, 4 + j, PORT_B, j);
    tessarin::ITessarinComponent& l = *lcd->get_component();
    for (int i = 0; i < 6; ++i) wire(l, i, PORT_D, i);
    tessarin::ITessarinComponent& e = *leds->get_component();
    e.Control()->put_property("LEDCount", 4);
    for (int i = 0; i < 4; ++i) wire(e, i, PORT_C, 4 + i);
    tessarin::ITessarinComponent& s = *switches->get_component();
    s.Control()->put_property("SwitchCount", 2);
    for (int i = 0; i < 2; ++i) wire(s, i, PORT_D, 6 + i);

    for (const char* v : {"pb", "pc", "pd", "r0", "r1"}) document.get_variables().AddVariable(v);
    KVFlowline& main = *document.GetMainMacro();
    using icon_fixture::component_call;
    main.InsertAtEnd(component_call(lcd->get_display_name(), macro_name(l, 0), {}));       // Start
    main.InsertAtEnd(component_call(lcd->get_display_name(), macro_name(l, 2), {"105"}));  // PrintASCII('i')
    main.InsertAtEnd(component_call(display->get_display_name(), macro_name(d, 0), {"0", "8", "1"}));
    main.InsertAtEnd(component_call(leds->get_display_name(), macro_name(e, 0), {"1"}));  // LEDOn(1)
    main.InsertAtEnd(component_call(switches->get_display_name(), macro_name(s, 0), {"0"}, "r0"));
    main.InsertAtEnd(component_call(switches->get_display_name(), macro_name(s, 0), {"1"}, "r1"));
    main.InsertAtEnd(icon_fixture::c_code(
        "TSV_pb = PORTB;\nTSV_pc = PORTC;\nTSV_pd = PORTD;\nasm: end_of_test\nasm goto end_of_test"));
    const std::optional<std::string> source = document.generate_c_text();
    ASSERT_TRUE(source) << (requests.messages.empty() ? "" : requests.messages.back());

    // The C speaks the user's language.
    for (const char* name : french_run() ? std::vector<const char*>{"AfficheDigit", "Ecrit_car", "Allumer_LED",
                                                                    "Lire_Etat", "PointDecimal", "Num_Inter"}
                                         : std::vector<const char*>{"ShowDigit", "PrintASCII", "LEDOn", "ReadState",
                                                                    "DecimalPoint", "WhichSwitch"})
        EXPECT_NE(source->find(name), std::string::npos) << name << "\n" << *source;

    zek_test::RunOptions options;
    options.stimuli = {{"portd6", 1, {}}, {"portd7", 0, {}}};
    const zek_test::RunResult chip = zek_test::compile_and_run(
        "PIC16F877", *source, {}, {"_TSV_pb", "_TSV_pc", "_TSV_pd", "_TSV_r0", "_TSV_r1"}, options);
    ASSERT_TRUE(chip.ok()) << chip.error << "\n" << chip.compiler_messages << "\n" << *source;
    // Digit 0 (the anode of pin 0, on C3) shows 8 with its point: every
    // segment line low.
    EXPECT_EQ(chip["_TSV_pb"], 0x00u);
    EXPECT_EQ(chip["_TSV_pc"] & 0x0Fu, 0x08u);
    // LED 1 on C5.
    EXPECT_EQ(chip["_TSV_pc"] & 0xF0u, 0x20u);
    // The LCD's last nibble: the low half of 'i' (0x69) with the register
    // select bit, the enable strobe over.
    EXPECT_EQ(chip["_TSV_pd"] & 0x3Fu, 0x19u);
    // Switch 0 closed, switch 1 open.
    EXPECT_EQ(chip["_TSV_r0"], 1u);
    EXPECT_EQ(chip["_TSV_r1"], 0u);
}

struct Call {
    std::int32_t macro;  // index in the component's table
    std::vector<std::string> arguments;
    const char* result;  // flowchart variable, or "0"
};

struct OtherLanguageCase {
    const char* component;
    // Rewires the attached component; null keeps the automatic connection.
    void (*wire)(tessarin::ITessarinComponent&);
    std::vector<Call> calls;
    std::vector<zek_test::PinStimulus> stimuli;
    std::vector<std::int32_t> keys;  // held down in the simulation
};

void leds_on_port_b(tessarin::ITessarinComponent& c) {
    c.Control()->put_property("LEDCount", 8);
    for (int i = 0; i < 8; ++i) wire(c, i, PORT_B, i);
}

void three_switches(tessarin::ITessarinComponent& c) {
    c.Control()->put_property("SwitchCount", 3);
    component_test::connect_as_desired(c);
}

// A flowchart made in the other language stores the other language's macro
// names. Saved, opened here and run, it shows its calls in this language and
// leaves the simulated pins and results where the chip leaves them; the
// program that compiles a flowchart file compiles it too.
TEST_F(FlowchartInEitherLanguage, FromTheOtherLanguageSimulatesAndCompiles) {
    ZEK_REQUIRE_GPUTILS();
    zek_test::TempFolder folder;
    ::setenv("ZEK_REGISTRY_MACHINE", (folder.path() + "/hklm.txt").c_str(), 1);
    ::setenv("ZEK_REGISTRY_USER", (folder.path() + "/hkcu.txt").c_str(), 1);
    std::string problem;
    ASSERT_TRUE(tessarin::write_tool_defaults(tessarin::installed_tool_defaults(ZEK_BIN_DIR), problem)) << problem;

    const OtherLanguageCase cases[] = {
        {"LEDs", leds_on_port_b, {{0, {"3"}, "0"}, {0, {"6"}, "0"}, {1, {"3"}, "0"}}, {}, {}},
        {"Dorvel4", nullptr, {{0, {"1", "8", "1"}, "0"}}, {}, {}},
        {"Dorvel1", nullptr, {{0, {"7", "0"}, "0"}}, {}, {}},
        {"LCDDisplay", nullptr, {{0, {}, "0"}, {2, {"105"}, "0"}}, {}, {}},
        {"Switches",
         three_switches,
         {{0, {"0"}, "r0"}, {0, {"1"}, "r1"}, {0, {"2"}, "r2"}},
         {{"porta0", 0, {}}, {"porta1", 1, {}}, {"porta2", 0, {}}},
         {1}},
    };
    for (const OtherLanguageCase& k : cases) {
        SCOPED_TRACE(k.component);
        const std::string chart = folder.path() + "/" + k.component + ".tsf";
        {
            KVComponent* entry = NewFlowchartWith(k.component);
            ASSERT_NE(entry, nullptr);
            tessarin::ITessarinComponent& c = *entry->get_component();
            if (k.wire) k.wire(c);
            for (const char* v : {"pa", "pb", "r0", "r1", "r2", "count"}) document.get_variables().AddVariable(v);
            // The calls inside a loop that runs twice, behind a decision.
            using namespace icon_fixture;
            auto twice = loop("count < 2");
            twice->Body().InsertAtEnd(calculation({"count = count + 1"}));
            auto yes = decision("count > 0");
            for (const Call& call : k.calls)
                yes->Branch(yes->true_branch())
                    .InsertAtEnd(component_call(entry->get_display_name(), other_language_name(c, call.macro),
                                                call.arguments, call.result));
            twice->Body().InsertAtEnd(std::move(yes));
            KVFlowline& main = *document.GetMainMacro();
            main.InsertAtEnd(std::move(twice));
            main.InsertAtEnd(c_code("TSV_pa = PORTA;\nTSV_pb = PORTB;\nasm: end_of_test\nasm goto end_of_test"));
            ASSERT_TRUE(document.OnSaveDocument(chart));
        }

        CKelvarDoc opened(ZEK_BIN_DIR, &factory);
        ASSERT_TRUE(opened.OnOpenDocument(chart)) << (requests.messages.empty() ? "" : requests.messages.back());
        ASSERT_EQ(opened.get_components().size(), 1u);
        tessarin::ITessarinComponent& c = *opened.get_components()[0]->get_component();
        const auto nth = [](const KVFlowline& line, int n) { return std::next(line.icons().begin(), n)->get(); };
        const auto& body = dynamic_cast<const KVLoopCmd&>(*nth(*opened.GetMainMacro(), 1)).Branch(0);
        const auto& choice = dynamic_cast<const KVDecisionCmd&>(*nth(body, 2));
        const auto& first = dynamic_cast<const KVMacroCallCmd&>(*nth(choice.Branch(choice.true_branch()), 1));
        EXPECT_EQ(first.get_macro_name(), other_language_name(c, k.calls[0].macro)) << "stored as it was made";
        EXPECT_EQ(first.get_called_name(), macro_name(c, k.calls[0].macro));
        EXPECT_EQ(first.GetDisplayText().rfind(macro_name(c, k.calls[0].macro), 0), 0u) << first.GetDisplayText();
        EXPECT_FALSE(opened.IsModified());

        const std::optional<std::string> source = opened.generate_c_text();
        ASSERT_TRUE(source) << (requests.messages.empty() ? "" : requests.messages.back());
        simulate_main(opened, c, k.keys);
        const std::vector<unsigned> mask = connected_bits(c);
        zek_test::RunOptions options;
        options.stimuli = k.stimuli;
        const zek_test::RunResult chip = zek_test::compile_and_run(
            "PIC16F84", *source, {}, {"_TSV_pa", "_TSV_pb", "_TSV_r0", "_TSV_r1", "_TSV_r2"}, options);
        ASSERT_TRUE(chip.ok()) << chip.error << "\n" << chip.compiler_messages << "\n" << *source;
        const KVPort& pins = opened.GetDevice()->get_ports();
        if (k.stimuli.empty()) {
            EXPECT_NE((pins.GetPort(0) & mask[0]) | (pins.GetPort(1) & mask[1]), 0u) << "some pin is high";
            EXPECT_EQ(chip["_TSV_pa"] & mask[0], pins.GetPort(0) & mask[0]) << *source;
            EXPECT_EQ(chip["_TSV_pb"] & mask[1], pins.GetPort(1) & mask[1]) << *source;
        } else {
            EXPECT_EQ(chip["_TSV_r1"], 1u) << "the closed switch";
        }
        for (const char* r : {"r0", "r1", "r2"})
            EXPECT_EQ(chip[std::string("_TSV_") + r], opened.get_variables().GetVariableValue(r)) << r;

        // The file compiles through the command-line program too.
        platform::ProcessOptions run;
        run.output_file = folder.path() + "/compile.txt";
        const platform::ProcessResult compiled =
            platform::run_process({ZEK_BIN_DIR "/tessarin_compile", chart}, run, "");
        EXPECT_EQ(compiled.exit_code, 0) << zek_test::read_file(run.output_file);
        const std::string c_file = zek_test::read_file(folder.path() + "/" + k.component + ".c");
        EXPECT_NE(c_file.find("TSD_" + opened.get_components()[0]->get_display_name() + "_" +
                              macro_name(c, k.calls[0].macro) + "("),
                  std::string::npos)
            << c_file;
    }
    ::unsetenv("ZEK_REGISTRY_MACHINE");
    ::unsetenv("ZEK_REGISTRY_USER");
}

}  // namespace
