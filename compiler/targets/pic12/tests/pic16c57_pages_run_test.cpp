// Programs of the PIC16C57 that run over its 512-word code pages, compiled by
// zekw, assembled by gpasm and run on the word-level SX model (which shares
// the 12-bit core; gpsim lacks the chip). A switch's compare chain that
// crosses a page boundary must leave every jump after it with the page of
// the code it stands in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/driver/tests/driver_fixture.h"
#include "pic_harness.h"
#include "testsupport/sx_compiled_run.h"
#include "sx_model.h"

namespace {

// One case of the switch: its value and what it does to the accumulator.
struct Case {
    unsigned value;
    enum Kind { add, subtract, exclusive_or, call, compare, element } kind;
    unsigned a = 0, b = 0, c = 0;
};

// The cases of a switch on t = i for i from 0 to 254: every case runs once,
// and the other values run the compare chain through to its end.
const std::vector<Case> kCases = {
    {106, Case::call},
    {4, Case::subtract, 288},
    {171, Case::subtract, 241},
    {34, Case::element, 2},
    {52, Case::compare, 299, 65, 99},
    {163, Case::add, 1322},
    {214, Case::compare, 302, 94, 37},
    {15, Case::exclusive_or, 45739},
    {208, Case::compare, 406, 89, 85},
    {177, Case::element, 3},
    {56, Case::element, 1},
    {105, Case::exclusive_or, 52371},
    {153, Case::call},
    {148, Case::subtract, 782},
    {206, Case::subtract, 726},
    {201, Case::element, 6},
    {254, Case::element, 5},
    {164, Case::call},
    {227, Case::exclusive_or, 42357},
    {2, Case::element, 3},
    {8, Case::subtract, 482},
    {242, Case::subtract, 166},
    {238, Case::call},
    {90, Case::add, 740},
    {53, Case::add, 1106},
    {123, Case::call},
    {97, Case::exclusive_or, 57450},
    {162, Case::call},
    {46, Case::element, 7},
    {233, Case::call},
    {142, Case::exclusive_or, 51896},
    {188, Case::call},
    {117, Case::compare, 2613, 4, 11},
    {251, Case::compare, 800, 49, 4},
    {139, Case::compare, 40000, 65, 4},
};

// The program: `lead` additions in front of the loop move the switch
// against the page boundaries.
std::string switch_program(int lead) {
    std::string s =
        "unsigned int acc, t;\nunsigned char i, k;\nunsigned char arr[8];\n"
        "unsigned char f(unsigned char x)\n{\n return x + 15;\n}\n"
        "void main(void)\n{\n for (k = 0; k < 8; k++) arr[k] = k * 17 + 3;\n acc = 952;\n";
    for (int j = 0; j < lead; ++j) s += " acc = acc + " + std::to_string(j + 1) + ";\n";
    s += " for (i = 0; i < 255; i++) {\n  t = i;\n  switch (t) {\n";
    for (const Case& c : kCases) {
        const std::string a = std::to_string(c.a), b = std::to_string(c.b), d = std::to_string(c.c);
        std::string body;
        switch (c.kind) {
        case Case::add: body = "acc = acc + " + a + ";"; break;
        case Case::subtract: body = "acc = acc - " + a + ";"; break;
        case Case::exclusive_or: body = "acc = acc ^ " + a + ";"; break;
        case Case::call: body = "k = f(i); acc = acc + k;"; break;
        case Case::compare: body = "if (acc > " + a + ") acc = acc - " + b + "; else acc = acc + " + d + ";"; break;
        case Case::element: body = "acc = acc + arr[" + a + "];"; break;
        }
        s += "  case " + std::to_string(c.value) + ": " + body + " break;\n";
    }
    s += "  default: acc = acc + 1; break;\n  }\n }\n asm: end_of_test\n while (1) ;\n}\n";
    return s;
}

// What the program leaves in acc, by the dialect's unsigned 16-bit rules.
unsigned expected_acc(int lead) {
    std::uint16_t acc = 952;
    for (int j = 0; j < lead; ++j) acc = static_cast<std::uint16_t>(acc + j + 1);
    for (unsigned i = 0; i < 255; ++i) {
        const unsigned t = i;
        const Case* hit = nullptr;
        for (const Case& c : kCases)
            if (c.value == t) hit = &c;
        if (!hit) {
            acc = static_cast<std::uint16_t>(acc + 1);
            continue;
        }
        switch (hit->kind) {
        case Case::add: acc = static_cast<std::uint16_t>(acc + hit->a); break;
        case Case::subtract: acc = static_cast<std::uint16_t>(acc - hit->a); break;
        case Case::exclusive_or: acc = static_cast<std::uint16_t>(acc ^ hit->a); break;
        case Case::call: acc = static_cast<std::uint16_t>(acc + static_cast<std::uint8_t>(i + 15)); break;
        case Case::compare: acc = static_cast<std::uint16_t>(acc > hit->a ? acc - hit->b : acc + hit->c); break;
        case Case::element: acc = static_cast<std::uint16_t>(acc + (hit->a * 17 + 3)); break;
        }
    }
    return acc;
}

class Pic16C57Pages : public zek_test::DriverFixture {};

// The page fixer restored the page after a jump that a skip guards from
// what it believed was selected, and left an older restore line that named
// the page before the boundary: the code behind it ran with that page
// selected, and its next jump landed 512 words lower. With this lead the
// compare of case 139 (acc's high byte equal to the constant's) stands
// behind such a jump at -O1 and -O2; the other levels lay the chain out
// differently and run the same program.
TEST_F(Pic16C57Pages, SwitchChainsAcrossPageBoundariesRunRight) {
    ZEK_REQUIRE_GPUTILS();
    for (const int lead : {29}) {
        const std::string source = switch_program(lead);
        const unsigned expected = expected_acc(lead);
        for (const char* level : {"-O0", "-O1", "-O2", "-O2 -md"}) {
            SCOPED_TRACE("lead " + std::to_string(lead) + " " + level);
            zek_test::write_file("prog.c", source);
            ASSERT_EQ(run(std::string("-PPIC16C57 ") + level + " -oprog.asm prog.c"), 0)
                << zek_test::read_file("prog.err");
            const zek_test::Assembly assembly = zek_test::assemble_zekw_output("PIC16C57", "prog.asm");
            ASSERT_TRUE(assembly.ok) << assembly.error;
            // The program must reach past the first page for the test to mean anything.
            ASSERT_GT(assembly.symbols.at("end_of_test"), 0x200u);
            zek_test::SxModel model("SX28AC", 2048);
            std::string error;
            ASSERT_TRUE(zek_test::load_twelve_bit_words(model, assembly, &error)) << error;
            model.poison_ram(0xA5);
            const auto r = model.run(2000000, static_cast<long>(assembly.symbols.at("end_of_test")));
            ASSERT_TRUE(r.reached) << r.error << " at " << model.pc();
            const unsigned at = assembly.symbols.at("_acc");
            const unsigned acc = model.ram(at) | static_cast<unsigned>(model.ram(at + 1)) << 8;
            EXPECT_EQ(acc, expected);
        }
    }
}

}  // namespace
