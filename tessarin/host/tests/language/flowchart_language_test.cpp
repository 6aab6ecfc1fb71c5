// A flowchart that uses the four kinds of display and input component, written
// as C in the user's language and run in gpsim on a 16F877. The program runs
// twice (see the build file), under the C locale and under a French one: the
// C then names the components' macros and parameters in French, and the chip
// ends in the same state either way.
// The flowchart's headers come before Qt's, whose "emit" keyword is a macro.
#include "tessarin/document/tests/icon_fixture.h"
#include "tessarin/host/tests/library_fixture.h"

#include "pic_harness.h"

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

}  // namespace
