// The built-in functions compiled to text: the lines of each built-in on the
// 14-bit PIC, the forms of the SX family and of the 12-bit PICs, every
// message of a malformed call, the port check against the chip, and a
// program's own function of a built-in's name taking its place.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compile_test_support.h"

namespace {

using zek_test::CompilerFixture;
using Lines = std::vector<std::string>;
using Reports = std::vector<std::string>;

const char* const kDeclarations = "char x, n, flags;\nint w;\n";
// The statements of m begin on this line.
const char* const kLine = "line    5: ";

class Builtins : public CompilerFixture {
protected:
    // Compiles the declarations and `void m(void)` holding the text, which
    // starts on line 5.
    void compile_body(const std::string& text, int level = 2, const std::string& before = kDeclarations) {
        m_options.m_opt_level = static_cast<std::int16_t>(level);
        m_counters = CUnitCounters{};
        std::remove("test.err");
        compile(before + "void m(void)\n{\n" + text + "\n}\n");
    }
    // The lines of m without its entry label, its return and the line ends.
    Lines lines_of_m() {
        Lines out;
        for (std::string line : body("m")) {
            if (line.size() >= 2) line.resize(line.size() - 2);
            if (line == "_m" || line == "\treturn") continue;
            out.push_back(line);
        }
        return out;
    }
};

// The eight-way chain that sets (bsf) or clears (bcf) the pin whose number
// is in W, with the labels it takes from a fresh compile.
Lines pin_chain(const std::string& load, const std::string& op, const std::string& port) {
    Lines out = {load, "\tmovwf _code_tmp_T++++"};
    auto label = [](int n) {
        char text[16];
        std::snprintf(text, sizeof text, "label_%04d", n);
        return std::string(text);
    };
    for (int i = 0; i < 8; ++i) {
        const std::string next = label(i + 1);
        out.insert(out.end(), {"\tsublw D'" + std::to_string(i) + "'", "\tbtfss STATUS, Z", "\tgoto " + next,
                               "\t" + op + " " + port + ", " + std::to_string(i)});
        if (i < 7)
            out.insert(out.end(), {"\tgoto " + label(0), next, "\tmovf _code_tmp_T====, W"});
        else
            out.push_back(next);
    }
    out.insert(out.end(), {label(0), "$$$tmp_var_cntrl_str-1"});
    return out;
}

TEST_F(Builtins, EachGivesItsLinesOnTheFourteenBitPic) {
    struct Case {
        const char* text;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"set_tris_a(0x1F);", {"\tmovlw D'31'", "\tmovwf TRISA"}},
        {"set_tris_b(x);", {"\tmovf _x, W", "\tmovwf TRISB"}},
        {"set_tris_c(x | 1);", {"\tmovf _x, W", "\tiorlw D'1'", "\tmovwf TRISC"}},
        {"output_port_a(x);", {"\tmovf _x, W", "\tmovwf PORTA"}},
        {"output_port_c(0);", {"\tclrf PORTC"}},
        // A number alone is one bit instruction.
        {"output_high_port_a(3);", {"\tbsf PORTA, 3"}},
        {"output_low_port_c(7);", {"\tbcf PORTC, 7"}},
        {"output_high_port_b(n);", pin_chain("\tmovf _n, W", "bsf", "PORTB")},
        {"output_low_port_a(n & 7);",
         [] {
             Lines l = pin_chain("\tmovf _n, W", "bcf", "PORTA");
             l.insert(l.begin() + 1, "\tandlw D'7'");
             return l;
         }()},
        {"x = input_port_a();", {"\tmovf PORTA, W", "\tmovwf _x"}},
        {"x = input_port_c() & 15;", {"\tmovf PORTC, W", "\tandlw D'15'", "\tmovwf _x"}},
        {"x = input_pin_port_b(2);", {"\tclrw", "\tbtfsc PORTB, D'2'", "\tmovlw D'1'", "\tmovwf _x"}},
        // Both names as written; a variable by its assembly name and a number
        // as the target writes numbers.
        {"set_bit(STATUS, RP0);", {"\tbsf STATUS, RP0"}},
        {"set_bit(flags, 3);", {"\tbsf _flags, D'3'"}},
        {"clear_bit(flags, C);", {"\tbcf _flags, C"}},
        {"clear_bit(0x20, 1);", {"\tbcf D'32', D'1'"}},
        {"enable_interrupt(GIE);", {"\tbsf INTCON, GIE"}},
        {"disable_interrupt(5);", {"\tbcf INTCON, D'5'"}},
        {"sleep();", {"\tsleep"}},
        {"nop();", {"\tnop"}},
        {"clear_wdt();", {"\tclrwdt"}},
        {"set_option(7);", {"\tmovlw D'7'", "\toption"}},
        // A statement may hold several calls; the expression's own code comes
        // first.
        {"output_port_b(input_port_a()); nop();", {"\tmovf PORTA, W", "\tmovwf PORTB", "\tnop"}},
    };
    use_chip("PIC16F877");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        make_compiler();
        compile_body(c.text);
        EXPECT_EQ(lines_of_m(), c.lines);
        EXPECT_EQ(reports(), Reports{});
    }
}

TEST_F(Builtins, AZeroWrittenToAPortIsOneClearWhenOptimising) {
    struct Case {
        const char* text;
        int level;
        Lines lines;
        int saved;
    };
    const std::vector<Case> cases = {
        {"output_port_b(0);", 2, {"\tclrf PORTB"}, 1},
        {"output_port_b(0);", 1, {"\tclrf PORTB"}, 1},
        {"output_port_b(0);", 0, {"\tmovlw D'0'", "\tmovwf PORTB"}, 0},
        // Only a lone 0 is seen; an expression of value 0 is compiled as one.
        {"output_port_b(0+0);", 2, {"\tmovlw D'0'", "\tmovwf PORTB"}, 0},
        {"output_port_b(00);", 2, {"\tclrf PORTB"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " -O" + std::to_string(c.level));
        make_compiler();
        compile_body(c.text, c.level);
        EXPECT_EQ(lines_of_m(), c.lines);
        EXPECT_EQ(compiler().instructions_saved(), c.saved);
        EXPECT_EQ(reports(), Reports{});
    }
}

TEST_F(Builtins, SetModeOnAPicOnlyWarnsAndTheStatementEndsAsUsual) {
    for (const char* text : {"set_mode(3); x = 1;", "set_mode((x + 1) * (2)); x = 1;"}) {
        SCOPED_TRACE(text);
        make_compiler();
        compile_body(text);
        EXPECT_EQ(lines_of_m(), (Lines{"\tmovlw D'1'", "\tmovwf _x"}));
        EXPECT_EQ(reports(), Reports{"Warning: The function 'set_mode' is not implemented for this target"});
    }
}

TEST_F(Builtins, MalformedCallsGetOneMessageEach) {
    struct Case {
        const char* text;
        std::string report;
    };
    const std::string L = kLine;
    const std::vector<Case> cases = {
        // A number must stand alone.
        {"output_low_port_a(2*n);", L + "Error in function call"},
        {"input_pin_port_b(x);", L + "Number expected"},
        {"input_pin_port_b(2;", L + "Error in function call"},
        {"set_bit(nothing, 1);", L + "Variable expected"},
        {"set_bit(flags);", L + "Error in function call. Second parameter expected"},
        {"set_bit(+, 1);", L + "Variable or number expected"},
        {"clear_bit(flags, +);", L + "Number expected"},
        {"clear_bit(flags, 1, 2);", L + "Error in function call"},
        {"enable_interrupt(+);", L + "Unexpected token"},
        {"enable_interrupt GIE;", L + "Unexpected token"},
        {"disable_interrupt(GIE;", L + "Error in function call"},
        {"output_high_port_c 3;", L + "Unexpected token"},
        {"nop(1);", L + "Error in function call"},
        {"x = input_port_a(1);", L + "Error in function call"},
        {"set_tris_b();", L + "General error: an operand is missing before ')'"},
        {"set_tris_b(q);", L + "Undefined identifier 'q'"},
        {"set_mode 3;", L + "Unexpected token"},
        // A built-in without a value has none to give to an expression.
        {"x = nop() + 1;", L + "Return type of function nop is void"},
        {"x = set_tris_a(1);", L + "Return type of function set_tris_a is void"},
        // The argument of a delay or BCD call is read like set_tris's.
        {"delay_ms(q);", L + "Undefined identifier 'q'"},
        {"x = char_to_bcd(q);", L + "Undefined identifier 'q'"},
        // The serial built-ins: putchar's argument is read like set_tris's,
        // getchar takes none.
        {"putchar(q);", L + "Undefined identifier 'q'"},
        {"x = getchar(1);", L + "Error in function call"},
    };
    use_chip("PIC16F877");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        make_compiler();
        compile_body(c.text);
        EXPECT_EQ(reports(), Reports{c.report});
    }
}

// A pin or bit written as a number past 7 would reach another pin or bit
// (an instruction keeps its low three bits): refused at the call's line on
// every family, the number named as written.
TEST_F(Builtins, APinOrBitNumberPastSevenIsRefusedAtItsLine) {
    struct Case {
        const char* text;
        std::string report;
    };
    const std::string L = kLine;
    const std::vector<Case> cases = {
        {"output_high_port_b(9);", L + "Pin number 9 out of range: output_high_port_b takes a pin from 0 to 7"},
        {"output_low_port_a(8);", L + "Pin number 8 out of range: output_low_port_a takes a pin from 0 to 7"},
        {"x = input_pin_port_b(99999);", L + "Pin number 99999 out of range: input_pin_port_b takes a pin from 0 to 7"},
        {"x = input_pin_port_a(0x10);", L + "Pin number 16 out of range: input_pin_port_a takes a pin from 0 to 7"},
        {"set_bit(x, 9);", L + "Bit number 9 out of range: set_bit takes a bit from 0 to 7"},
        {"clear_bit(flags, 255);", L + "Bit number 255 out of range: clear_bit takes a bit from 0 to 7"},
        {"enable_interrupt(8);", L + "Bit number 8 out of range: enable_interrupt takes a bit from 0 to 7"},
        {"disable_interrupt(70000);", L + "Bit number 70000 out of range: disable_interrupt takes a bit from 0 to 7"},
    };
    for (const char* chip : {"PIC16F877", "PIC16C57", "SX28AC"}) {
        use_chip(chip);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(chip) + ": " + c.text);
            if (std::string(chip) == "SX28AC" && std::string(c.text).find("_interrupt") != std::string::npos)
                continue;  // no code, only a warning
            if (std::string(chip) == "PIC16C57" && std::string(c.text).find("_interrupt") != std::string::npos)
                continue;
            make_compiler();
            compile_body(c.text);
            EXPECT_EQ(reports(), Reports{c.report});
        }
        // A constant of the program named as the bit, the same.
        make_compiler();
        compile_body("set_bit(x, B);", 2, std::string(kDeclarations) + "const char B = 12;\n");
        EXPECT_EQ(reports(), Reports{"line    6: Bit number 12 out of range: set_bit takes a bit from 0 to 7"});
        // Pin 7 is the last pin.
        make_compiler();
        compile_body("output_high_port_b(7);\nset_bit(x, 7);");
        EXPECT_EQ(reports(), Reports{});
    }
}

TEST_F(Builtins, ACallCutOffByTheEndOfTheFile) {
    struct Case {
        const char* text;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"enable_interrupt(", "line    5: Unexpected end of file"},
        {"set_bit(flags", "line    5: Error in function definition"},
        {"set_bit(flags,", "line    5: Error in function definition"},
        {"output_high_port_a(3", "line    5: Error in function definition"},
        {"nop(", "line    5: Error in function definition"},
        {"set_mode(3", "line    5: Error in function definition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        make_compiler();
        m_options.m_opt_level = 2;
        std::remove("test.err");
        compile(std::string(kDeclarations) + "void m(void)\n{\n" + c.text);
        const Reports r = reports();
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r.front(), c.report);
    }
}

TEST_F(Builtins, APortTheChipLacksIsRefusedNamingTheBuiltin) {
    struct Case {
        const char* chip;
        const char* text;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"PIC16F84", "set_tris_c(0);", "The chip PIC16F84 has no port C: set_tris_c cannot be compiled"},
        {"PIC16F84", "output_port_c(0);", "The chip PIC16F84 has no port C: output_port_c cannot be compiled"},
        {"PIC16F84", "output_high_port_c(1);",
         "The chip PIC16F84 has no port C: output_high_port_c cannot be compiled"},
        {"PIC16F628", "output_low_port_c(n);",
         "The chip PIC16F628 has no port C: output_low_port_c cannot be compiled"},
        {"PIC16F84", "x = input_port_c();", "The chip PIC16F84 has no port C: input_port_c cannot be compiled"},
        {"PIC16F84", "x = input_pin_port_c(1);",
         "The chip PIC16F84 has no port C: input_pin_port_c cannot be compiled"},
        // The 8-pin chips have GPIO in place of ports A and B.
        {"PIC12C671", "set_tris_a(0);", "The chip PIC12C671 has no port A: set_tris_a cannot be compiled"},
        {"PIC12C671", "output_port_b(1);", "The chip PIC12C671 has no port B: output_port_b cannot be compiled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + c.text);
        use_chip(c.chip);
        compile_body(c.text);
        EXPECT_EQ(reports(), Reports{kLine + c.report});
    }
    // The ports the chip has are compiled, the one it lacks refused, and the
    // compile goes on past it.
    use_chip("PIC16F84");
    compile_body("set_tris_a(1);\nset_tris_c(2);\nset_tris_b(3);");
    EXPECT_EQ(lines_of_m(), (Lines{"\tmovlw D'1'", "\tmovwf TRISA", "\tmovlw D'3'", "\tmovwf TRISB"}));
    EXPECT_EQ(reports(), Reports{"line    6: The chip PIC16F84 has no port C: set_tris_c cannot be compiled"});
}

TEST_F(Builtins, AProgramsOwnFunctionOfABuiltinsNameWins) {
    const std::string own =
        std::string(kDeclarations) + "void nop(void)\n{\n x = 1;\n}\n" + "char input_port_a(void)\n{\n return 3;\n}\n";
    std::remove("test.err");
    m_options.m_opt_level = 2;
    compile(own + "void m(void)\n{\nnop();\nn = input_port_a();\n}\n");
    EXPECT_EQ(lines_of_m(), (Lines{"\tcall _nop", "\tcall _input_port_a", "\tmovwf _n"}));
    EXPECT_EQ(reports(), Reports{});
}

// The SX forms, through a target of the SX family: the target's own store
// and clear show the registers that the built-ins pick.
class SXTarget : public zek_test::SXFamilyTarget {
public:
    CLineArrayPtr emit_store_w(const char* name, std::uint16_t) override {
        return make_line_array({std::string("\tmov ") + name + ", w"});
    }
    CLineArrayPtr emit_clear_var(const char* name, std::uint16_t) override {
        return make_line_array({std::string("\tclr ") + name});
    }
    CLineArrayPtr emit_set_bit(const char* name, std::uint16_t bit) override {
        return make_line_array({std::string("\tsetb ") + name + "." + std::to_string(bit)});
    }
    CLineArrayPtr emit_set_bit_named(const char* name, const char* bit) override {
        return make_line_array({std::string("\tsetb ") + name + "." + bit});
    }
};

TEST_F(Builtins, TheSxFamilyHasItsOwnForms) {
    struct Case {
        const char* text;
        Lines lines;
        Reports reports;
    };
    const std::vector<Case> cases = {
        {"set_tris_b(x);", {"\tmovf _x, W", "\tmov !rb, w"}, {}},
        {"output_port_c(x);", {"\tmovf _x, W", "\tmov rc, w"}, {}},
        {"output_port_a(0);", {"\tclr ra"}, {}},
        {"output_high_port_b(2);", {"\tsetb rb.2"}, {}},
        {"x = input_port_a();", {"\tmov w, ra", "\tmov _x, w"}, {}},
        {"x = input_pin_port_c(4);", {"\tclr w", "\tsnb 7.4", "\tmov w, #1", "\tmov _x, w"}, {}},
        {"set_bit(flags, 3);", {"\tsetb _flags.3"}, {}},
        {"set_bit(RA, 1);", {"\tsetb RA.1"}, {}},
        {"clear_wdt();", {"\tclr !wdt"}, {}},
        {"sleep();", {"\tsleep"}, {}},
        {"set_mode(x);", {"\tmovf _x, W", "\tmov m, w"}, {}},
        {"set_option(x);", {"\tmovf _x, W", "\tmov !option, w"}, {}},
        {"enable_interrupt(GIE);", {}, {"Warning: The function 'enable_interrupt' is not implemented for this target"}},
        {"disable_interrupt(3);", {}, {"Warning: The function 'disable_interrupt' is not implemented for this target"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        use_chip("SX28AC");
        make_compiler(new SXTarget);
        compile_body(c.text);
        EXPECT_EQ(lines_of_m(), c.lines);
        EXPECT_EQ(reports(), c.reports);
    }
    // The 18-pin SX chips have no port C.
    use_chip("SX18AC");
    make_compiler(new SXTarget);
    compile_body("set_tris_c(x);");
    EXPECT_EQ(reports(), Reports{kLine + std::string("The chip SX18AC has no port C: set_tris_c cannot be compiled")});
}

TEST_F(Builtins, TheTwelveBitPicsHaveTheirOwnForms) {
    struct Case {
        const char* chip;
        const char* text;
        Lines lines;
        Reports reports;
    };
    const std::vector<Case> cases = {
        {"PIC16C57", "set_tris_a(x);", {"\tmovf _x, W", "\ttris 5"}, {}},
        {"PIC16C57", "set_tris_c(x);", {"\tmovf _x, W", "\ttris 7"}, {}},
        {"PIC16C57", "output_port_c(0);", {"\tclrf PORTC"}, {}},
        {"PIC16C57", "x = input_pin_port_c(4);", {"\tclrw", "\tbtfsc PORTC, D'4'", "\tmovlw D'1'", "\tmovwf _x"}, {}},
        {"PIC16C54", "set_option(x);", {"\tmovf _x, W", "\toption"}, {}},
        {"PIC16C54", "clear_wdt();", {"\tclrwdt"}, {}},
        {"PIC16C54",
         "enable_interrupt(GIE);",
         {},
         {"Warning: The function 'enable_interrupt' is not implemented for this target"}},
        {"PIC16C54", "set_mode(1);", {}, {"Warning: The function 'set_mode' is not implemented for this target"}},
        {"PIC16C54",
         "set_tris_c(x);",
         {},
         {kLine + std::string("The chip PIC16C54 has no port C: set_tris_c cannot be compiled")}},
        {"PIC16C505",
         "set_tris_a(x);",
         {},
         {kLine + std::string("The chip PIC16C505 has no port A: set_tris_a cannot be compiled")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + c.text);
        use_chip(c.chip);
        compile_body(c.text);
        EXPECT_EQ(lines_of_m(), c.lines);
        EXPECT_EQ(reports(), c.reports);
    }
}

}  // namespace
