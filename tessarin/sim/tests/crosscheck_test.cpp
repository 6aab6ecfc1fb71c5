// The engine against the chip: fixture flowcharts (every operator in forms
// that stay within 8 bits, decisions, both kinds of loop, macro calls,
// connection points and port output) run to their end by the engine, and
// their C, compiled by zekw, assembled and run in the simulator to the end of
// main, leave the same variables and port B. One program per chip holds all
// the fixtures, called in turn from Main. The chip's RAM holds a pattern when
// the program starts, as a chip's RAM holds anything at power-up.
#include "sim_fixture.h"

#include "compiler/passes/tests/e2e_support.h"
#include "pic_harness.h"
#include "tessarin/document/archive.h"
#include "tessarin/document/expr_parser.h"
#include "tessarin/document/tests/compiler_messages.h"

namespace {

using namespace sim_test;

// The variables of the fixtures.
const std::vector<std::string>& fixture_variables() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v = {"a", "b", "c",  "i",  "j",  "k",  "n",  "count", "d",  "e", "v", "x",
                                      "y", "z", "p1", "p2", "w1", "w2", "w3", "w4",    "w5", "q", "pa"};
        for (int r = 1; r <= 26; ++r) v.push_back("r" + std::to_string(r));
        return v;
    }();
    return names;
}

// A calculation icon of lines checked against the variables (the fixtures' by default).
std::unique_ptr<KVCalculationCmd> calc(const std::vector<std::string>& lines,
                                       const std::vector<std::string>& names = fixture_variables()) {
    VarManager vars;
    for (const std::string& name : names) vars.AddVariable(name);
    auto icon = std::make_unique<KVCalculationCmd>();
    for (const std::string& text : lines) {
        auto line = std::make_unique<Calculation>();
        EXPECT_EQ(line->Parse(text, vars), EXPR_OK) << text;
        icon->get_lines().push_back(std::move(line));
    }
    return icon;
}

// A constant as a file may hold it (the operand check takes decimal digits
// only): the operand's record, its text and the constant flag.
KVOperand stored_constant(const std::string& text) {
    std::vector<std::uint8_t> record{static_cast<std::uint8_t>(text.size())};
    record.insert(record.end(), text.begin(), text.end());
    record.insert(record.end(), {1, 0, 0, 0});
    Archive ar = Archive::for_reading(record, CURRENT_FORMAT_VERSION);
    KVOperand operand;
    operand.Serialize(ar);
    return operand;
}

template <class T>
T* put(KVFlowline& flowline, std::unique_ptr<T> icon) {
    T* raw = icon.get();
    flowline.InsertAtEnd(std::move(icon));
    return raw;
}

void build_fixtures(SimDocument& d) {
    for (const std::string& name : fixture_variables()) d.doc->get_variables().AddVariable(name);
    KVFlowline& main = d.main();

    // Every operator, each in a form whose values stay within 0..255.
    KVFlowline& ops = d.macro("Ops");
    put(ops, calc({"a = 23", "b = 5", "c = 3"}));
    put(ops, calc({"r1 = a + b",        "r2 = a - b",        "r3 = b * c",
                   "r4 = a / b",        "r5 = a MOD b",      "r6 = b << 2",
                   "r7 = a >> 1",       "r8 = a < b",        "r9 = a <= 23",
                   "r10 = a > b",       "r11 = b >= 6",      "r12 = (b = 5)",
                   "r13 = a <> b",      "r14 = a AND 15",    "r15 = a OR 64",
                   "r16 = a XOR b",     "r17 = NOT (a < b)", "r18 = - b + 10",
                   "r19 = (a + b) * 2", "r20 = a * b / c",   "r21 = (a > b) AND (c < b)",
                   "r22 = 'A' + 1",     "r23 = 010 + 1",     "r24 = 'z' - 0177",
                   "r25 = 09 * a",      "r26 = a - 0022"}));

    // Decisions, swapped and not, with a nested one.
    KVFlowline& decide = d.macro("Decide");
    auto d1 = decision("a > b", false, "Decide");
    d1->right_branch().InsertAtEnd(calc({"x = x + 1"}));
    d1->lower_branch().InsertAtEnd(calc({"x = x + 100"}));
    put(decide, std::move(d1));
    auto d2 = decision("a < b", true, "Decide");
    d2->lower_branch().InsertAtEnd(calc({"y = 1"}));
    d2->right_branch().InsertAtEnd(calc({"y = 2"}));
    put(decide, std::move(d2));
    auto d3 = decision("b = 5", false, "Decide");
    auto inner = decision("c > 2", false, "Decide");
    inner->right_branch().InsertAtEnd(calc({"z = 7"}));
    inner->lower_branch().InsertAtEnd(calc({"z = 9"}));
    d3->right_branch().InsertAtEnd(std::move(inner));
    d3->lower_branch().InsertAtEnd(calc({"z = 11"}));
    put(decide, std::move(d3));
    put(decide, decision("z = 0", false, "Decide"));  // both branches empty

    // Both kinds of loop, a macro call in a body and a decision in a loop.
    KVFlowline& loops = d.macro("Loops");
    put(loops, calc({"i = 0", "n = 0"}));
    auto w = loop("i < 5", true, "Loops");
    w->Body().InsertAtEnd(calc({"i = i + 1", "n = n + i"}));
    w->Body().InsertAtEnd(macro_call("Bump"));
    put(loops, std::move(w));
    auto until = loop("j < 3", false, "Loops");
    until->Body().InsertAtEnd(calc({"j = j + 1"}));
    put(loops, std::move(until));
    auto once = loop("j > 100", false, "Loops");
    once->Body().InsertAtEnd(calc({"j = j + 10"}));
    put(loops, std::move(once));
    put(loops, loop("i > 200", true, "Loops"));  // never true, empty body
    auto down = loop("i > 0", true, "Loops");
    down->Body().InsertAtEnd(calc({"i = i - 1"}));
    auto odd = decision("i AND 1", false, "Loops");
    odd->right_branch().InsertAtEnd(calc({"count = count + 1"}));
    down->Body().InsertAtEnd(std::move(odd));
    put(loops, std::move(down));
    put(d.macro("Bump"), calc({"v = v + 3"}));

    // Connection points: a jump back from a branch, and one forward.
    KVFlowline& jumps = d.macro("Jumps");
    put(jumps, std::make_unique<KVConPtCmd>(true, 0));
    put(jumps, calc({"d = d + 2"}));
    auto again = decision("d < 10", false, "Jumps");
    again->right_branch().InsertAtEnd(std::make_unique<KVConPtCmd>(false, 0));
    put(jumps, std::move(again));
    put(jumps, std::make_unique<KVConPtCmd>(false, 1));
    put(jumps, calc({"d = 99"}));
    put(jumps, std::make_unique<KVConPtCmd>(true, 1));
    put(jumps, calc({"e = d + 1"}));

    // Port B output: a variable, a masked constant, one bit cleared and one
    // set, and a stored hexadecimal constant setting bits 2 and 3 again.
    KVFlowline& ports = d.macro("Ports");
    put(ports, output(1, WHOLE, "r1"));
    put(ports, output(1, MASKED, "255", 0xF0));
    put(ports, output(1, 2, "0"));
    put(ports, output(1, 0, "k"));
    put(ports, output(1, 1, "1"));
    put(ports, output(1, MASKED, "0", 0x0C))->SetOperand(stored_constant("0x1C"));

    // Conditions whose top operator is + or *: with p1 = p2 = 128 the chip
    // holds 256 where the simulation holds 0. Loops that end when a sum or a
    // product wraps to 0.
    KVFlowline& wide = d.macro("Wide");
    put(wide, calc({"p1 = 128", "p2 = 128"}));
    auto sum = decision("p1 + p2", false, "Wide");
    sum->right_branch().InsertAtEnd(calc({"w1 = 1"}));
    sum->lower_branch().InsertAtEnd(calc({"w1 = 2"}));
    put(wide, std::move(sum));
    auto product = decision("p1 * 2", true, "Wide");
    product->lower_branch().InsertAtEnd(calc({"w2 = 1"}));
    product->right_branch().InsertAtEnd(calc({"w2 = 2"}));
    put(wide, std::move(product));
    auto upward = loop("w3 + 253", true, "Wide");
    upward->Body().InsertAtEnd(calc({"w3 = w3 + 1"}));
    put(wide, std::move(upward));
    auto doubling = loop("w4 * 64", false, "Wide");
    doubling->Body().InsertAtEnd(calc({"w4 = w4 + 1"}));
    put(wide, std::move(doubling));
    auto not_sum = decision("NOT (p1 + 127)", false, "Wide");
    not_sum->right_branch().InsertAtEnd(calc({"w5 = 1"}));
    not_sum->lower_branch().InsertAtEnd(calc({"w5 = 2"}));
    put(wide, std::move(not_sum));

    // An interrupt macro that only an icon calls: no interrupt icon uses its
    // source.
    put(d.macro(PORT_B_INTERRUPT_MACRO), calc({"q = q + 77"}));

    // Port A written whole and read back: only the pins the chip has.
    KVFlowline& port_a = d.macro("PortA");
    put(port_a, output(0, WHOLE, "255"));
    put(port_a, input(0, WHOLE, "pa"));

    for (const char* name : {"Ops", "Decide", "Loops", "Jumps", "Ports", "Wide", PORT_B_INTERRUPT_MACRO, "PortA"})
        put(main, macro_call(name));
}

// The flowchart's C compiled by zekw and run on the chip (PIC<chip>) to the
// end of main, its RAM holding a pattern at the start as a chip's RAM holds
// anything at power-up (the simulation starts every variable at 0).
zek_test::RunResult run_on_chip(const std::string& chip, const std::string& text,
                                const std::vector<zek_test::Var>& vars) {
    zek_test::RunOptions options;
    options.stop = "_mainendloop";
    options.ram_pattern = 0x55;
    return zek_test::compile_and_run("PIC" + chip, text, {}, vars, options);
}

TEST(EngineAgainstTheChip, FixtureFlowchartsEndAlikeOnBothChips) {
    ZEK_REQUIRE_GPUTILS();
    for (const char* chip : {"16F84", "16F877"}) {
        SCOPED_TRACE(chip);
        SimDocument d(chip);
        build_fixtures(d);

        Stepper run(d);
        int steps = 0;
        while (run.engine->EngineStep() && ++steps < 100000) {
        }
        ASSERT_LT(steps, 100000) << "the flowchart ended";

        std::vector<zek_test::Var> vars;
        for (const std::string& name : fixture_variables()) vars.emplace_back("_TSV_" + name);
        vars.emplace_back("PORTB");
        const std::optional<std::string> text = d.doc->generate_c_text();
        ASSERT_TRUE(text.has_value()) << d.requests.messages.front();
        const zek_test::RunResult chip_run = run_on_chip(chip, *text, vars);
        ASSERT_TRUE(chip_run.ok()) << chip_run.error << "\n" << chip_run.compiler_messages << "\n" << *text;

        for (const std::string& name : fixture_variables()) EXPECT_EQ(chip_run["_TSV_" + name], d.value(name)) << name;
        EXPECT_EQ(chip_run["PORTB"], d.doc->GetDevice()->get_ports().GetPort(1));
        // The fixtures did what they are for.
        EXPECT_EQ(d.value("n"), 15);
        EXPECT_EQ(d.value("v"), 15);
        EXPECT_EQ(d.value("count"), 2);
        EXPECT_EQ(d.value("d"), 10);
        EXPECT_EQ(d.value("e"), 11);
        EXPECT_EQ(d.value("r23"), 11);
        EXPECT_EQ(d.value("r24"), 201);
        EXPECT_EQ(d.value("r25"), 207);
        EXPECT_EQ(d.value("r26"), 1);
        EXPECT_EQ(d.value("w1"), 2);
        EXPECT_EQ(d.value("w2"), 2);
        EXPECT_EQ(d.value("w3"), 3);
        EXPECT_EQ(d.value("w4"), 4);
        EXPECT_EQ(d.value("w5"), 2);
        EXPECT_EQ(d.value("q"), 77);
        EXPECT_EQ(d.value("pa"), std::string(chip) == "16F84" ? 0x1F : 0x3F);
        EXPECT_EQ(d.doc->GetDevice()->get_ports().GetPort(1) & 0x0C, 0x0C);
    }
}

// Every pin of every port written high and then low and read back, on every
// chip at the clocks that choose its configuration (the internal oscillator's,
// a crystal's below it and above it): the simulation reads what the chip
// reads, from a crystal's pin and the reset input too, and the pins a
// component is given light it only where the chip drives them.
TEST(EngineAgainstTheChip, EveryPortPinReadsAsOnTheChipUnderTheConfigurationOfTheClock) {
    ZEK_REQUIRE_GPUTILS();
    for (const char* chip : {"16F84", "16F628", "16F877"}) {
        for (const std::int32_t clock : {20000000, 4000000, 32768}) {
            SCOPED_TRACE(std::string(chip) + " at " + std::to_string(clock) + " Hz");
            SimDocument d(chip);
            d.doc->set_clock(clock);
            const KVDevice& device = *d.doc->GetDevice();
            std::vector<std::string> names;
            for (int port = 0; port < device.GetPortCount(); ++port)
                for (const char* level : {"high", "low"}) names.push_back(std::string(level) + char('a' + port));
            for (const std::string& name : names) d.doc->get_variables().AddVariable(name);
            for (int port = 0; port < device.GetPortCount(); ++port) {
                const std::string letter(1, static_cast<char>('a' + port));
                put(d.main(), output(port, WHOLE, "255"));
                put(d.main(), input(port, WHOLE, "high" + letter));
                put(d.main(), output(port, WHOLE, "0"));
                put(d.main(), input(port, WHOLE, "low" + letter));
            }
            // A component with a pin on every pin of every port.
            std::vector<fake::Pin> every_pin;
            for (int port = 0; port < device.GetPortCount(); ++port)
                for (int bit = 0; bit < 8; ++bit)
                    if ((device.GetPortMask(port) & (1 << bit)) != 0) every_pin.push_back({port, bit});
            PinComponent* watcher = d.attach("LEDs", 0, every_pin);
            Stepper run(d);
            int steps = 0;
            while (run.engine->EngineStep() && ++steps < 1000) {
            }
            std::vector<bool> lit(every_pin.size(), false);
            for (const std::vector<std::int32_t>& levels : watcher->written)
                for (std::size_t i = 0; i < levels.size() && i < lit.size(); ++i) lit[i] = lit[i] || levels[i] != 0;
            for (std::size_t i = 0; i < every_pin.size(); ++i) {
                const auto [port, bit] = every_pin[i];
                EXPECT_EQ(lit[i], (device.GetHighDriveMask(port, clock) & (1 << bit)) != 0)
                    << "the component's pin on R" << char('A' + port) << bit;
            }
            const std::optional<std::string> text = d.doc->generate_c_text();
            ASSERT_TRUE(text.has_value()) << d.requests.messages.front();
            std::vector<zek_test::Var> vars;
            for (const std::string& name : names) vars.emplace_back("_TSV_" + name);
            const zek_test::RunResult chip_run = run_on_chip(chip, *text, vars);
            ASSERT_TRUE(chip_run.ok()) << chip_run.error << "\n" << chip_run.compiler_messages << "\n" << *text;
            // gpsim passes the latch of the PIC16F628's RA5 to the pin, which
            // on the chip only reads (the reset input, held high): that pin
            // is compared with what the chip does, not with gpsim.
            for (int port = 0; port < device.GetPortCount(); ++port) {
                const std::string letter(1, static_cast<char>('a' + port));
                const unsigned input_only = static_cast<unsigned>(device.GetInputOnlyMask(port));
                for (const char* level : {"high", "low"}) {
                    const std::string name = level + letter;
                    EXPECT_EQ(chip_run["_TSV_" + name] & ~input_only, d.value(name) & ~input_only) << name;
                    EXPECT_EQ(d.value(name) & input_only, input_only) << name << ": the reset input reads high";
                }
                // The pins the chip drives: those that read back high, and low.
                EXPECT_EQ(
                    device.GetDriveMask(port, clock),
                    static_cast<int>(chip_run["_TSV_high" + letter] & ~chip_run["_TSV_low" + letter] & ~input_only))
                    << "port " << letter;
            }
        }
    }
}

// LEDs on RA0 to RA4 and 255 written to port A, on every chip: RA4 is an
// open-drain output, so its LED stays dark in the simulation as on the chip,
// where gpsim with an LED's load on each pin shows RA4 at 0; the warning
// before a simulation or a compile names RA4 and no other pin.
TEST(EngineAgainstTheChip, AnLedOnTheOpenDrainRa4StaysDarkAsOnTheChip) {
    ZEK_REQUIRE_GPUTILS();
    for (const char* chip : {"16F84", "16F628", "16F877"}) {
        SCOPED_TRACE(chip);
        SimDocument d(chip);
        put(d.main(), output(0, WHOLE, "255"));
        std::vector<fake::Pin> leds;
        for (int bit = 0; bit <= 4; ++bit) leds.push_back({0, bit});
        PinComponent* watcher = d.attach("LEDs", 0, leds);

        std::string warning;
        EXPECT_FALSE(d.doc->CheckComponentPins(warning));
        EXPECT_EQ(warning, "Pin Pin4 of component LEDs0 is connected to RA4, which the PIC" + std::string(chip) +
                               " cannot drive high: it is an open-drain output, which only pulls the pin low. "
                               "Simulation and compilation may not behave as expected. Connect the pin elsewhere "
                               "with Component Connections...");

        Stepper run(d);
        int steps = 0;
        while (run.engine->EngineStep() && ++steps < 1000) {
        }
        ASSERT_FALSE(watcher->written.empty());
        EXPECT_EQ(watcher->written.back(), (std::vector<std::int32_t>{-1, -1, -1, -1, 0})) << "RA0-RA3 lit, RA4 dark";

        const std::optional<std::string> text = d.doc->generate_c_text();
        ASSERT_TRUE(text.has_value()) << d.requests.messages.front();
        zek_test::RunOptions options;
        options.stop = "_mainendloop";
        options.loads = {"porta0", "porta1", "porta2", "porta3", "porta4"};
        const zek_test::RunResult chip_run =
            zek_test::compile_and_run("PIC" + std::string(chip), *text, {}, {zek_test::Var("PORTA")}, options);
        ASSERT_TRUE(chip_run.ok()) << chip_run.error << "\n" << chip_run.compiler_messages << "\n" << *text;
        EXPECT_EQ(chip_run["PORTA"] & 0x1F, 0x0Fu) << "the pins under their loads on the chip";
    }
}

// Expressions as users write them, in calculations and in decisions: each
// either compiles and leaves on the chip the value the simulation shows, or
// is named by the check before Compile (and the compiler indeed refuses it).
struct TableCase {
    const char* text;
    bool condition;  // a decision's condition, else the right side of a calculation
    bool named;      // named by the check before Compile
};
const TableCase kExpressionTable[] = {
    // The lines that users met as the compiler's messages.
    {"x * 2 - 1", false, true},
    {"1 << x", false, true},
    {"x + 100 < 50", false, true},
    {"a + b > 10", true, true},
    {"-(a + b)", false, true},
    {"(a + 1) AND (b + 1)", false, true},
    {"a * 2 = b * 2", false, true},  // * binds tighter: two products compared
    {"(a * 2) = (b * 2)", false, true},
    {"a + b - 1", true, true},
    {"a << b", false, true},
    {"a + b * c - 1", false, true},
    // Lines the compiler takes.
    {"a + b", false, false},
    {"a * b", false, false},
    {"(a + b) / 2", false, false},
    {"a * 3 + c", false, false},
    {"a - b - c", false, false},
    {"(a - b) * c", false, false},
    {"a / c MOD 3", false, false},
    {"a MOD 0", false, false},
    {"a / 0", false, false},
    {"NOT a AND 15", false, false},
    {"a << 3", false, false},
    {"x >> 9", false, false},
    {"(x AND 240) >> 4", false, false},
    {"a OR b XOR c", false, false},
    {"a = b", false, false},
    {"a <> c", false, false},
    {"a < b + 1", false, false},
    {"(a + b) = 0", false, false},
    {"010 + 09", false, false},
    {"'A' + c", false, false},
    {"200 + 100 - a", false, false},
    {"- a + 3", false, false},
    {"(a + b) << 1", false, false},
    {"((a + b) >> 1) + c", false, false},
    {"(a + b) / (c + 1)", false, false},
    {"x * 2", false, false},
    {"x << 33", false, false},
    {"a + b", true, false},
    {"a * 2", true, false},
    {"NOT (a + b)", true, false},
    {"NOT (a + 128)", true, false},
    {"a - c", true, false},
    {"(a + b) = 0", true, false},
    {"a > b AND c < 10", true, false},
    {"(a + b) >> 1", true, false},
    {"x + 1 = 0", true, false},
    {"c * 37", true, false},
};

TEST(EngineAgainstTheChip, ExpressionTableMatchesOnTheChipOrIsNamedBeforeCompile) {
    ZEK_REQUIRE_GPUTILS();
    std::vector<std::string> names = {"a", "b", "c", "x"};
    const std::size_t count = std::size(kExpressionTable);
    for (std::size_t k = 0; k < count; ++k) names.push_back("t" + std::to_string(k));
    const auto result_of = [](std::size_t k) { return "t" + std::to_string(k); };

    SimDocument d("16F84");
    for (const std::string& name : names) d.doc->get_variables().AddVariable(name);
    KVFlowline& main = d.main();
    put(main, calc({"a = 128", "b = 128", "c = 7", "x = 255"}, names));
    std::string refused_source = "char TSV_a, TSV_b, TSV_c, TSV_x, TSV_r;\nvoid main(void)\n{\n";
    std::vector<std::size_t> named;
    for (std::size_t k = 0; k < count; ++k) {
        const TableCase& c = kExpressionTable[k];
        KVExprParser parser;
        ASSERT_EQ(parser.Parse(c.text, &d.doc->get_variables()), EXPR_OK) << c.text;
        if (c.named) {
            // Alone in a flowchart of its own, the check stops Compile at it.
            SimDocument alone("16F84");
            for (const std::string& name : names) alone.doc->get_variables().AddVariable(name);
            std::string line = c.text;
            if (c.condition) {
                alone.main().InsertAtEnd(decision(c.text, false, "Main"));
            } else {
                line = "t0 = " + line;
                alone.main().InsertAtEnd(calc({line}, names));
            }
            alone.requests.messages.clear();
            EXPECT_FALSE(alone.doc->generate_c_text().has_value()) << c.text;
            ASSERT_EQ(alone.requests.messages.size(), 1u) << c.text;
            EXPECT_NE(alone.requests.messages[0].find("holds the line\n\n" + line + "\n\n"), std::string::npos)
                << alone.requests.messages[0];
            named.push_back(k);
            refused_source += c.condition ? "\tif (" + parser.generate_condition_c(c.text) + ") TSV_r = 1;\n"
                                          : "\tTSV_r = " + parser.GenerateC(c.text) + ";\n";
            continue;
        }
        EXPECT_EQ(parser.compile_problem(c.text), "") << c.text;
        if (c.condition) {
            auto branch = decision(c.text, false, "Main");
            branch->right_branch().InsertAtEnd(calc({result_of(k) + " = 1"}, names));
            branch->lower_branch().InsertAtEnd(calc({result_of(k) + " = 2"}, names));
            put(main, std::move(branch));
        } else {
            put(main, calc({result_of(k) + " = " + c.text}, names));
        }
    }
    refused_source += "}\n";

    // What the check names, the compiler refuses: every line of them.
    const std::set<int> refused = error_lines(e2e::compile_only("PIC16F84", refused_source).err);
    for (std::size_t i = 0; i < named.size(); ++i)
        EXPECT_EQ(refused.count(4 + static_cast<int>(i)), 1u) << kExpressionTable[named[i]].text;

    // The rest: one program, one run.
    Stepper run(d);
    int steps = 0;
    while (run.engine->EngineStep() && ++steps < 10000) {
    }
    ASSERT_LT(steps, 10000) << "the flowchart ended";
    const std::optional<std::string> text = d.doc->generate_c_text();
    ASSERT_TRUE(text.has_value()) << d.requests.messages.front();
    std::vector<zek_test::Var> vars;
    for (std::size_t k = 0; k < count; ++k) vars.emplace_back("_TSV_" + result_of(k));
    zek_test::RunOptions options;
    options.stop = "_mainendloop";
    const zek_test::RunResult chip_run = zek_test::compile_and_run("PIC16F84", *text, {}, vars, options);
    ASSERT_TRUE(chip_run.ok()) << chip_run.error << "\n" << chip_run.compiler_messages << "\n" << *text;
    int compared = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (kExpressionTable[k].named) continue;
        EXPECT_EQ(chip_run["_TSV_" + result_of(k)], d.value(result_of(k))) << kExpressionTable[k].text;
        ++compared;
    }
    RecordProperty("compared", compared);
    RecordProperty("named", static_cast<int>(named.size()));
}

// A flowchart that counts timer 0 interrupts in t while its main loop runs
// "Delay 1 ms; k = k + 1" a number of times, simulated to its end and run on
// the chip from its compiled C to the end of main.
struct TimerCount {
    std::string chip;      // the device file's name
    std::uint32_t option;  // the interrupt icon's prescaler option: 0 is 1:2
    int rounds;            // the loop's count
};

struct TimerCountResult {
    int simulated_t = -1;
    std::int64_t simulated_cycles = 0;
    int chip_t = -1;
    std::int64_t chip_cycles = 0;
};

TimerCountResult count_timer_interrupts(const TimerCount& c) {
    TimerCountResult r;
    SimDocument d(c.chip);
    const std::vector<std::string> names = {"t", "k"};
    for (const std::string& name : names) d.doc->get_variables().AddVariable(name);
    put(d.macro(TIMER_INTERRUPT_MACRO), calc({"t = t + 1"}, names));
    put(d.main(), interrupt(true, INT_SOURCE_TIMER, c.option));
    auto repeat = loop("k < " + std::to_string(c.rounds), true, "Main");
    repeat->Body().InsertAtEnd(delay("1"));
    repeat->Body().InsertAtEnd(calc({"k = k + 1"}, names));
    put(d.main(), std::move(repeat));

    Stepper run(d);
    int steps = 0;
    while (run.engine->EngineStep() && ++steps < 100000) {
    }
    EXPECT_LT(steps, 100000) << "the flowchart ended";
    EXPECT_EQ(d.value("k"), c.rounds);

    const std::optional<std::string> text = d.doc->generate_c_text();
    EXPECT_TRUE(text.has_value()) << d.requests.messages.front();
    if (!text) return r;
    const zek_test::RunResult chip_run = run_on_chip(c.chip, *text, {zek_test::Var("_TSV_t"), zek_test::Var("_TSV_k")});
    EXPECT_TRUE(chip_run.ok()) << chip_run.error << "\n" << chip_run.compiler_messages << "\n" << *text;
    if (!chip_run.ok()) return r;
    EXPECT_EQ(chip_run["_TSV_k"], static_cast<unsigned>(c.rounds));
    r.simulated_t = d.value("t");
    r.simulated_cycles = d.doc->GetDevice()->get_cycles();
    r.chip_t = static_cast<int>(chip_run["_TSV_t"]);
    r.chip_cycles = static_cast<std::int64_t>(chip_run.sim.cycles);
    return r;
}

// Timer 0 overflows several times in each 1 ms delay: the simulation runs the
// interrupt macro once for every overflow, as the chip does, keeps the
// timer's phase across the icons and spends on each interrupt what the
// chip's compiled interrupt function spends, so that both count alike.
TEST(EngineAgainstTheChip, TimerInterruptsOverLongIconsCountAsOnTheChip) {
    ZEK_REQUIRE_GPUTILS();
    const TimerCount cases[] = {
        {"16F84", 0, 20},   // 1:2, an overflow every 512 cycles
        {"16F84", 1, 20},   // 1:4
        {"16F84", 0, 60},   // a longer loop
        {"16F877", 1, 20},  // a chip of several code pages, 1:4
        {"16F628", 2, 40},  // 1:8
    };
    for (const TimerCount& c : cases) {
        SCOPED_TRACE(c.chip + " option " + std::to_string(c.option) + ", " + std::to_string(c.rounds) + " rounds");
        const TimerCountResult r = count_timer_interrupts(c);
        EXPECT_GT(r.simulated_t, c.rounds / (1 << c.option)) << "several interrupts in an icon";
        EXPECT_EQ(r.simulated_t, r.chip_t)
            << "simulated cycles " << r.simulated_cycles << ", chip cycles " << r.chip_cycles;
    }
}

// What one timer interrupt costs, on the chip and in the simulation, measured
// alike: two runs of one program whose only difference is the prescaler spend
// the same cycles outside the interrupts, so the difference of their cycles
// over the difference of their interrupt counts is the cost of one.
TEST(EngineAgainstTheChip, ATimerInterruptCostsWhatTheCompiledInterruptFunctionCosts) {
    ZEK_REQUIRE_GPUTILS();
    for (const std::string chip : {"16F84", "16F628", "16F877"}) {
        SCOPED_TRACE(chip);
        const TimerCountResult often = count_timer_interrupts({chip, 0, 20});
        const TimerCountResult seldom = count_timer_interrupts({chip, 2, 20});
        ASSERT_GT(often.chip_t, seldom.chip_t);
        ASSERT_GT(often.simulated_t, seldom.simulated_t);
        const std::int64_t chip_extra = often.chip_cycles - seldom.chip_cycles;
        const std::int64_t chip_count = often.chip_t - seldom.chip_t;
        const std::int64_t simulated_extra = often.simulated_cycles - seldom.simulated_cycles;
        const std::int64_t simulated_count = often.simulated_t - seldom.simulated_t;
        EXPECT_EQ(simulated_extra % simulated_count, 0) << "every interrupt costs the same in the simulation";
        // The chip enters an interrupt at the end of the instruction under
        // way: one cycle later now and then, when that instruction takes two.
        EXPECT_NEAR(static_cast<double>(simulated_extra) / static_cast<double>(simulated_count),
                    static_cast<double>(chip_extra) / static_cast<double>(chip_count), 0.5);
    }
}

}  // namespace
