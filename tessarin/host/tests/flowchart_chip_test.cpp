// Flowcharts that call the real components' macros, written by the document
// as C, compiled with zekw and run in gpsim on a 16F84: the chip's pins end
// where the components' own simulation puts them.
// The flowchart's headers come before Qt's, whose "emit" keyword is a macro.
#include "tessarin/document/tests/icon_fixture.h"
#include "tessarin/host/tests/library_fixture.h"

#include "components/common/tests/component_test_support.h"
#include "pic_harness.h"

#include <functional>

namespace {

using namespace host_test;
using component_test::MacroRun;
using component_test::run_macro;

std::int32_t macro_id(tessarin::ITessarinComponent& c, const std::string& name) {
    tessarin::Variant names;
    c.get_MacroNames(&names);
    const auto& list = names.as_strings();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) return static_cast<std::int32_t>(i);
    ADD_FAILURE() << "no macro " << name;
    return -1;
}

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

void three_switches(tessarin::ITessarinComponent& c) {
    c.Control()->PutProperty("SwitchCount", 3);
    component_test::connect_as_desired(c);
}

class FlowchartOnTheChip : public LibraryHostFixture {};

TEST_F(FlowchartOnTheChip, PinsAndResultsMatchTheSimulation) {
    ZEK_REQUIRE_GPUTILS();
    const ChipCase cases[] = {
        {"LEDOn(3)", "LEDs", all_on_port_b, {{"LEDOn", {3}, "0"}}, {}, {}},
        {"ShowDigit(0, 8, 1)", "Dorvel4", nullptr, {{"ShowDigit", {0, 8, 1}, "0"}}, {}, {}},
        {"PrintASCII('i')", "LCDDisplay", nullptr, {{"Start", {}, "0"}, {"PrintASCII", {'i'}, "0"}}, {}, {}},
        {"ReadState", "Switches", three_switches,
         {{"ReadState", {0}, "r0"}, {"ReadState", {1}, "r1"}, {"ReadState", {3}, "r2"}},
         {{"porta0", 0, {}}, {"porta1", 1, {}}, {"porta2", 0, {}}},
         {1}},
    };
    for (const ChipCase& k : cases) {
        SCOPED_TRACE(k.name);
        requests.target_answers.push_back(std::string("16F84"));
        ASSERT_TRUE(document.OnNewDocument());
        host.OnDocumentLoaded();
        document.SetClock(4000000);
        KVComponent* entry = Attach(k.component);
        ASSERT_NE(entry, nullptr);
        tessarin::ITessarinComponent& c = *entry->GetComponent();
        if (k.wire) k.wire(c);
        for (const char* v : {"pa", "pb", "r0", "r1", "r2"}) document.GetVariables().AddVariable(v);
        KVFlowline& main = *document.GetMainMacro();
        for (const Call& call : k.calls) {
            std::vector<std::string> arguments;
            for (std::uint8_t a : call.arguments) arguments.push_back(std::to_string(a));
            main.InsertAtEnd(icon_fixture::component_call(entry->GetDisplayName(), call.macro, arguments, call.result));
        }
        main.InsertAtEnd(icon_fixture::c_code("TSV_pa = PORTA;\nTSV_pb = PORTB;\nasm: end_of_test\nasm goto end_of_test"));
        const std::optional<std::string> source = document.GenerateCText();
        ASSERT_TRUE(source) << (requests.messages.empty() ? "" : requests.messages.back());

        // The simulation of the same calls on the same component.
        ASSERT_EQ(c.StartSimulation(), tessarin::S_OK);
        for (std::int32_t key : k.keys) c.KeyDown(key);
        unsigned value[2] = {0, 0};
        unsigned mask[2] = {0, 0};
        std::vector<unsigned> results;
        for (const Call& call : k.calls) {
            const MacroRun run = run_macro(c, macro_id(c, call.macro), call.arguments);
            ASSERT_EQ(run.result, tessarin::S_OK) << call.macro;
            if (std::string(call.result) != "0") results.push_back(run.returned);
            const std::vector<std::int32_t> levels = component_test::pin_levels(c);
            for (std::int32_t pin : run.affected.as_longs()) {
                std::int32_t port = -1;
                std::int32_t bit = -1;
                c.get_Port(pin, &port);
                c.get_Bit(pin, &bit);
                if (port < 0 || port > 1 || bit < 0) continue;
                mask[port] |= 1u << bit;
                if (levels[static_cast<std::size_t>(pin)]) value[port] |= 1u << bit;
                else value[port] &= ~(1u << bit);
            }
        }
        c.StopSimulation();

        zek_test::RunOptions options;
        options.stimuli = k.stimuli;
        const zek_test::RunResult chip = zek_test::compile_and_run(
            "PIC16F84", *source, {}, {"_TSV_pa", "_TSV_pb", "_TSV_r0", "_TSV_r1", "_TSV_r2"}, options);
        ASSERT_TRUE(chip.ok()) << chip.error << "\n" << chip.compiler_messages << "\n" << *source;
        EXPECT_EQ(chip["_TSV_pa"] & mask[0], value[0]) << *source;
        EXPECT_EQ(chip["_TSV_pb"] & mask[1], value[1]) << *source;
        const char* const result_names[] = {"_TSV_r0", "_TSV_r1", "_TSV_r2"};
        for (std::size_t r = 0; r < results.size(); ++r) EXPECT_EQ(chip[result_names[r]], results[r]) << r;
        if (k.calls[0].macro == std::string("ReadState")) {
            EXPECT_EQ(chip["_TSV_r1"], 1u);  // the closed switch
        } else {
            EXPECT_NE(mask[0] | mask[1], 0u);
        }
    }
}

}  // namespace
