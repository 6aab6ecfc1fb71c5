// Flowcharts that call the real components' macros, written by the document
// as C, compiled with zekw and run in gpsim on a 16F84, and run by the
// simulation engine: the chip's pins and the macros' results end as the
// simulation leaves them.
// The flowchart's headers come before Qt's, whose "emit" keyword is a macro.
#include "tessarin/document/tests/icon_fixture.h"
#include "tessarin/host/tests/library_fixture.h"
#include "tessarin/host/tests/simulation_run.h"

#include "components/common/tests/component_test_support.h"
#include "pic_harness.h"

#include <functional>

namespace {

using namespace host_test;

struct Call {
    const char* macro;
    std::vector<std::uint8_t> arguments;
    const char* result;  // flowchart variable, or "0"
};

struct ChipCase {
    const char* name;
    const char* component;
    // Rewires the attached component as the pin connections dialog would;
    // null keeps the automatic connection.
    std::function<void(tessarin::ITessarinComponent&)> wire;
    std::vector<Call> calls;
    std::vector<zek_test::PinStimulus> stimuli;
    // Keys held down in the simulation (a closed switch).
    std::vector<std::int32_t> keys;
};

void all_on_port_b(tessarin::ITessarinComponent& c) {
    for (int i = 0; i < 8; ++i) {
        c.put_Port(i, 1);
        c.put_Bit(i, i);
    }
}

// One digit with segment E on RA4 beside its anode and the point on RA2,
// the other segments on port B.
void segments_on_two_ports(tessarin::ITessarinComponent& c) {
    component_test::connect_as_desired(c);
    c.put_Port(5, 0);
    c.put_Port(8, 0);
    c.put_Bit(8, 2);
}

void three_switches(tessarin::ITessarinComponent& c) {
    c.Control()->put_property("SwitchCount", 3);
    component_test::connect_as_desired(c);
}

class FlowchartOnTheChip : public LibraryHostFixture {};

TEST_F(FlowchartOnTheChip, PinsAndResultsMatchTheSimulation) {
    ZEK_REQUIRE_GPUTILS();
    const ChipCase cases[] = {
        {"LEDOn(3)", "LEDs", all_on_port_b, {{"LEDOn", {3}, "0"}}, {}, {}},
        {"ShowDigit(0, 8, 1)", "Dorvel4", nullptr, {{"ShowDigit", {0, 8, 1}, "0"}}, {}, {}},
        {"ShowDigit(2, 1) on two ports", "Dorvel1", segments_on_two_ports, {{"ShowDigit", {2, 1}, "0"}}, {}, {}},
        {"PrintASCII('i')", "LCDDisplay", nullptr, {{"Start", {}, "0"}, {"PrintASCII", {'i'}, "0"}}, {}, {}},
        {"ReadState",
         "Switches",
         three_switches,
         {{"ReadState", {0}, "r0"}, {"ReadState", {1}, "r1"}, {"ReadState", {3}, "r2"}},
         {{"porta0", 0, {}}, {"porta1", 1, {}}, {"porta2", 0, {}}},
         {1}},
    };
    for (const ChipCase& k : cases) {
        SCOPED_TRACE(k.name);
        KVComponent* entry = NewFlowchartWith(k.component);
        ASSERT_NE(entry, nullptr);
        tessarin::ITessarinComponent& c = *entry->get_component();
        if (k.wire) k.wire(c);
        for (const char* v : {"pa", "pb", "r0", "r1", "r2"}) document.get_variables().AddVariable(v);
        KVFlowline& main = *document.GetMainMacro();
        for (const Call& call : k.calls) {
            std::vector<std::string> arguments;
            for (std::uint8_t a : call.arguments) arguments.push_back(std::to_string(a));
            main.InsertAtEnd(
                icon_fixture::component_call(entry->get_display_name(), call.macro, arguments, call.result));
        }
        main.InsertAtEnd(
            icon_fixture::c_code("TSV_pa = PORTA;\nTSV_pb = PORTB;\nasm: end_of_test\nasm goto end_of_test"));
        const std::optional<std::string> source = document.generate_c_text();
        ASSERT_TRUE(source) << (requests.messages.empty() ? "" : requests.messages.back());

        // The same flowchart in the simulation, run to the end of Main.
        simulate_main(document, c, k.keys);
        const std::vector<unsigned> mask = connected_bits(c);
        KVDevice& device = *document.GetDevice();

        zek_test::RunOptions options;
        options.stimuli = k.stimuli;
        const zek_test::RunResult chip = zek_test::compile_and_run(
            "PIC16F84", *source, {}, {"_TSV_pa", "_TSV_pb", "_TSV_r0", "_TSV_r1", "_TSV_r2"}, options);
        ASSERT_TRUE(chip.ok()) << chip.error << "\n" << chip.compiler_messages << "\n" << *source;
        const bool reads = k.calls[0].macro == std::string("ReadState");
        if (!reads) {
            // The component's inputs read what the stimulus drives; its
            // outputs are compared.
            EXPECT_NE((device.get_ports().GetPort(0) & mask[0]) | (device.get_ports().GetPort(1) & mask[1]), 0u)
                << "some pin of the component is high";
            EXPECT_EQ(chip["_TSV_pa"] & mask[0], device.get_ports().GetPort(0) & mask[0]) << *source;
            EXPECT_EQ(chip["_TSV_pb"] & mask[1], device.get_ports().GetPort(1) & mask[1]) << *source;
        }
        for (const char* r : {"r0", "r1", "r2"})
            EXPECT_EQ(chip[std::string("_TSV_") + r], document.get_variables().GetVariableValue(r)) << r;
        if (reads) {
            EXPECT_EQ(chip["_TSV_r1"], 1u);  // the closed switch
        }
    }
}

}  // namespace
