// The C that the components generate, compiled with zekw for a 16F84 and run
// in gpsim, leaves the chip's pins where the component's own simulation puts
// them.
#include "components/common/tests/component_test_support.h"
#include "components/tests/loaded_component.h"
#include "pic_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>

namespace {

using namespace tessarin;
using namespace component_test;

const char* const kChip = "PIC16F84";

// The component's macros as C functions with their own names, in table
// order reversed (the private helpers of the LCD come after their callers in
// the table).
std::string macro_functions(ITessarinComponent& c, const std::vector<int>& order) {
    Variant names;
    c.get_MacroNames(&names);
    std::ostringstream out;
    for (int id : order) {
        Variant parameters;
        c.get_MacroParameters(id, &parameters);
        std::int32_t is_function = 0;
        c.get_MacroIsFunction(id, &is_function);
        out << (is_function ? "char " : "void ") << names.as_strings()[static_cast<std::size_t>(id)] << "(";
        const auto& list = parameters.as_strings();
        for (std::size_t k = 0; k < list.size(); ++k) out << (k ? ", " : "") << "char " << list[k];
        out << ")\n{\n" << macro_code(c, id) << "}\n";
    }
    return out.str();
}

// The levels the component gives its affected pins, as the value each port
// should read (bit set for a high pin) and the mask of bits it drives.
struct PortPicture {
    unsigned value[2] = {0, 0};
    unsigned mask[2] = {0, 0};
};

PortPicture expected_ports(ITessarinComponent& c, const Variant& affected) {
    PortPicture picture;
    const std::vector<std::int32_t> levels = pin_levels(c);
    for (std::int32_t pin : affected.as_longs()) {
        std::int32_t port = 0;
        std::int32_t bit = 0;
        c.get_Port(pin, &port);
        c.get_Bit(pin, &bit);
        if (port < 0 || port > 1) continue;
        picture.mask[port] |= 1u << bit;
        if (levels[static_cast<std::size_t>(pin)]) picture.value[port] |= 1u << bit;
    }
    return picture;
}

struct ChipCase {
    const char* name;
    const char* library;
    const char* class_id;
    // Connects the component; nothing for its desired wiring.
    void (*wire)(ITessarinComponent&);
    std::vector<int> function_order;
    int macro;
    std::vector<std::uint8_t> arguments;
};

void leds_on_port_b(ITessarinComponent& c) {
    for (int i = 0; i < 8; ++i) {
        c.put_Port(i, 1);
        c.put_Bit(i, i);
    }
}

const ChipCase kChipCases[] = {
    {"LEDOn3", "LEDs.so", kComponentKinds[4].class_id, leds_on_port_b, {0}, 0, {3}},
    {"ShowDigit0_8_1", "Dorvel4.so", kComponentKinds[0].class_id, nullptr, {0}, 0, {0, 8, 1}},
    {"ShowDigit2_3_0", "Dorvel4.so", kComponentKinds[0].class_id, nullptr, {0}, 0, {2, 3, 0}},
    {"OneDigit5", "Dorvel1.so", kComponentKinds[1].class_id, nullptr, {0}, 0, {5, 0}},
    {"PrintASCII_i", "TSLCDDisplay.so", kComponentKinds[2].class_id, nullptr, {4, 3, 1, 0, 2}, 2, {'i'}},
};

TEST(GeneratedCodeOnTheChip, PinsMatchTheSimulation) {
    ZEK_REQUIRE_GPUTILS();
    for (const ChipCase& k : kChipCases) {
        SCOPED_TRACE(k.name);
        LoadedLibrary library;
        ASSERT_TRUE(library.open(k.library)) << library.problem();
        auto c = library.create(k.class_id);
        ASSERT_TRUE(c);
        if (k.wire) {
            k.wire(*c);
        } else {
            connect_as_desired(*c);
        }
        c->put_ClockSpeed(4000000);
        c->StartSimulation();
        std::ostringstream source;
        source << "char pa;\nchar pb;\n" << macro_functions(*c, k.function_order) << "void main(void)\n{\n";
        Variant names;
        c->get_MacroNames(&names);
        // The LCD is set up by its Start before it is written to.
        if (std::string(k.library) == "TSLCDDisplay.so") {
            source << "\tStart();\n";
            run_macro(*c, 0, {});
        }
        source << "\t" << names.as_strings()[static_cast<std::size_t>(k.macro)] << "(";
        for (std::size_t a = 0; a < k.arguments.size(); ++a) source << (a ? ", " : "") << int(k.arguments[a]);
        source << ");\n\tpa = PORTA;\n\tpb = PORTB;\n\tasm: end_of_test\n\tasm goto end_of_test\n}\n";
        const MacroRun run = run_macro(*c, k.macro, k.arguments);
        ASSERT_EQ(run.result, S_OK);
        const PortPicture want = expected_ports(*c, run.affected);
        ASSERT_NE(want.mask[0] | want.mask[1], 0u);
        const zek_test::RunResult chip = zek_test::compile_and_run(kChip, source.str(), {}, {"_pa", "_pb"});
        ASSERT_TRUE(chip.ok()) << chip.error << "\n" << chip.compiler_messages << "\n" << source.str();
        EXPECT_EQ(chip["_pa"] & want.mask[0], want.value[0]) << source.str();
        EXPECT_EQ(chip["_pb"] & want.mask[1], want.value[1]) << source.str();
    }
}

// A display whose pins are spread over ports A and B, as the connections
// dialog or a stored flowchart may leave them: every digit, with and without
// its point, lights on the chip the segments the simulation lights. The
// wirings are the one of a 16F84 whose port B is short of a pin (E on RA4)
// and, for each chip, one drawn at random from the pins all three chips
// drive (the seed is printed).
TEST(GeneratedCodeOnTheChip, ShowDigitWithPinsOnTwoPortsLightsWhatTheSimulationLights) {
    ZEK_REQUIRE_GPUTILS();
    struct Chip {
        const char* name;
        // The register the flowchart's start-up writes to make port A
        // digital, and that write.
        const char* declaration;
        const char* start;
    };
    const Chip chips[] = {{"PIC16F84", "", ""},
                          {"PIC16F628", "char CMCON @ 0x1F;\n", "\tCMCON = 0x07;\n"},
                          {"PIC16F877", "char ADCON1 @ 0x9F;\n", "\tADCON1 = 0x07;\n"}};
    using Wiring = std::vector<std::pair<std::int32_t, std::int32_t>>;  // port and bit of each pin
    // Anode(s) on port A from bit 3 down, segment E on RA4, the rest on port B.
    const auto issue_wiring = [](int digits) {
        Wiring wiring;
        for (int k = 0; k < digits; ++k) wiring.emplace_back(0, 3 - k);
        for (int j = 0; j < 8; ++j) wiring.emplace_back(j == 4 ? 0 : 1, j);
        return wiring;
    };
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::printf("ShowDigit's random wirings: seed %u\n", seed);
    const auto random_wiring = [&](int digits) {
        Wiring slots;
        for (int bit = 0; bit <= 4; ++bit) slots.emplace_back(0, bit);
        for (int bit = 0; bit <= 7; ++bit) slots.emplace_back(1, bit);
        std::shuffle(slots.begin(), slots.end(), random);
        slots.resize(static_cast<std::size_t>(digits + 8));
        return slots;
    };
    for (const Chip& chip : chips) {
        for (const int digits : {1, 4}) {
            for (const Wiring& wiring : {issue_wiring(digits), random_wiring(digits)}) {
                std::ostringstream trace;
                trace << chip.name << ", " << digits << " digit(s), pins at";
                for (const auto& [port, bit] : wiring) trace << " " << char('A' + port) << bit;
                SCOPED_TRACE(trace.str() + " (seed " + std::to_string(seed) + ")");
                LoadedLibrary library;
                ASSERT_TRUE(library.open(digits == 1 ? "Dorvel1.so" : "Dorvel4.so")) << library.problem();
                auto c = library.create(kComponentKinds[digits == 1 ? 1 : 0].class_id);
                ASSERT_TRUE(c);
                for (std::size_t pin = 0; pin < wiring.size(); ++pin) {
                    c->put_Port(static_cast<std::int32_t>(pin), wiring[pin].first);
                    c->put_Bit(static_cast<std::int32_t>(pin), wiring[pin].second);
                }
                c->StartSimulation();
                std::ostringstream source;
                source << chip.declaration;
                std::vector<zek_test::Var> variables;
                for (int v = 0; v < 10; ++v) {
                    source << "char pa" << v << ";\nchar pb" << v << ";\n";
                    variables.push_back("_pa" + std::to_string(v));
                    variables.push_back("_pb" + std::to_string(v));
                }
                source << macro_functions(*c, {0}) << "void main(void)\n{\n" << chip.start;
                std::vector<PortPicture> want;
                for (int v = 0; v < 10; ++v) {
                    // Each digit of the four in turn, the point on every other value.
                    std::vector<std::uint8_t> arguments{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v % 2)};
                    if (digits == 4) arguments.insert(arguments.begin(), static_cast<std::uint8_t>(v % 4));
                    source << "\tShowDigit(";
                    for (std::size_t a = 0; a < arguments.size(); ++a) source << (a ? ", " : "") << int(arguments[a]);
                    source << ");\n\tpa" << v << " = PORTA;\n\tpb" << v << " = PORTB;\n";
                    const MacroRun run = run_macro(*c, 0, arguments);
                    ASSERT_EQ(run.result, S_OK);
                    want.push_back(expected_ports(*c, run.affected));
                }
                source << "\tasm: end_of_test\n\tasm goto end_of_test\n}\n";
                const zek_test::RunResult run = zek_test::compile_and_run(chip.name, source.str(), {}, variables);
                ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages << "\n" << source.str();
                for (int v = 0; v < 10; ++v) {
                    const std::string n = std::to_string(v);
                    EXPECT_EQ(run["_pa" + n] & want[v].mask[0], want[v].value[0]) << "value " << v;
                    EXPECT_EQ(run["_pb" + n] & want[v].mask[1], want[v].value[1]) << "value " << v;
                }
            }
        }
    }
}

TEST(GeneratedCodeOnTheChip, ReadStateSeesTheSwitchTheStimulusCloses) {
    ZEK_REQUIRE_GPUTILS();
    LoadedLibrary library;
    ASSERT_TRUE(library.open("TSSwitches.so")) << library.problem();
    auto c = library.create(kComponentKinds[3].class_id);
    ASSERT_TRUE(c);
    c->Control()->put_property("SwitchCount", 3);
    connect_as_desired(*c);
    c->StartSimulation();
    c->KeyDown(1);
    const std::string source = "char r0;\nchar r1;\nchar r2;\n" + macro_functions(*c, {0}) +
                               "void main(void)\n{\n\tr0 = ReadState(0);\n\tr1 = ReadState(1);\n"
                               "\tr2 = ReadState(3);\n\tasm: end_of_test\n\tasm goto end_of_test\n}\n";
    zek_test::RunOptions options;
    // Switch 1 closed pulls its pin high; the others stay low.
    options.stimuli = {{"porta0", 0, {}}, {"porta1", 1, {}}, {"porta2", 0, {}}};
    const zek_test::RunResult chip = zek_test::compile_and_run(kChip, source, {}, {"_r0", "_r1", "_r2"}, options);
    ASSERT_TRUE(chip.ok()) << chip.error << "\n" << chip.compiler_messages << "\n" << source;
    const struct {
        const char* variable;
        std::uint8_t which;
    } reads[] = {{"_r0", 0}, {"_r1", 1}, {"_r2", 3}};
    for (const auto& r : reads) EXPECT_EQ(chip[r.variable], run_macro(*c, 0, {r.which}).returned) << r.variable;
    EXPECT_EQ(chip["_r1"], 1u);
}

}  // namespace
