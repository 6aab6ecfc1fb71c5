// RAM placement: the equ lines on real chip layouts, the first register, the
// reserved variables, the temporaries, the one-local-space sharing, and the
// placement's errors and warnings.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "backend_test_support.h"
#include "compiler/passes/calltree/function_code.h"
#include "compiler/passes/placement/placement.h"
#include "platform/file.h"
#include "platform/profile.h"

namespace {

using backend_test::BackEndFixture;
using backend_test::equ;
using backend_test::split_lines;

// The equ lines of a written file, in order.
std::vector<std::string> equ_lines(const std::string& text) {
    // A line counts as an equ line when it holds " equ 0x" anywhere. File order and duplicates are
    // kept, so comparing this vector also checks the placement order and that no name is declared
    // twice. An empty text, as from a failed build, gives an empty vector.
    std::vector<std::string> out;
    for (const std::string& line : split_lines(text))
        if (line.find(" equ 0x") != std::string::npos) out.push_back(line);
    return out;
}

// Name -> address of the equ lines.
std::map<std::string, unsigned> addresses(const std::string& text) {
    // Duplicates are lost here: a name declared twice keeps its last address. Tests that care
    // about order or about double declarations compare equ_lines() instead.
    std::map<std::string, unsigned> out;
    for (const std::string& line : equ_lines(text)) {
        const std::size_t blank = line.find(' ');
        // The filter in equ_lines() guarantees both the blank and the "0x", so neither find can
        // fail. stoul stops at the first character that is no hex digit, so a line end after the
        // number does no harm.
        out[line.substr(0, blank)] = static_cast<unsigned>(std::stoul(line.substr(line.find("0x") + 2), nullptr, 16));
    }
    return out;
}

// Gives these tests a suite name of their own. The compiler, the options and the report helpers
// they use come from the base fixture.
class Placement : public BackEndFixture {};

TEST_F(Placement, EquLinesOnTheChipLayouts) {
    // The mix of sizes and scopes makes the order visible: the fixed variable comes first, then
    // the 16-bit ones (b, k), then the 8-bit ones in order of declaration, with a parameter before
    // the function's locals. On the first chip b takes 0x0C and 0x0D, k takes 0x0E and 0x0F, and a
    // follows at 0x10.
    const char* program =
        "char a;\n"
        "int b;\n"
        "char c @ 0x30;\n"
        "void f(char p)\n{\n char l;\n int k;\n}\n"
        "void main(void)\n{\n char m;\n asm call _f\n}\n";
    struct Case {
        const char* chip;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        // All of a PIC16F84's RAM (0x0C to 0x4F) is mapped into both banks.
        {"PIC16F84",
         {equ("_c", 0x30), equ("_b", 0x0c), equ("_k_f", 0x0e), equ("_a", 0x10), equ("param00_f", 0x11),
          equ("_l_f", 0x12), equ("_m_main", 0x13)}},
        // A PIC16F877 maps 0x70 to 0x7F into every bank: that region is
        // taken first, then bank 0 from 0x20.
        {"PIC16F877",
         {equ("_c", 0x30), equ("_b", 0x70), equ("_k_f", 0x72), equ("_a", 0x74), equ("param00_f", 0x75),
          equ("_l_f", 0x76), equ("_m_main", 0x77)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        use_chip(c.chip);
        // Compares the complete list, so an extra equ line, a lost one or a changed order fails as
        // surely as a wrong address.
        EXPECT_EQ(equ_lines(build(program)), c.lines);
        EXPECT_EQ(report_state().had_errors, 0) << error_file();
    }
}

TEST_F(Placement, BankRamWhenTheSharedRegionIsFull) {
    use_chip("PIC16F877");
    std::string program;
    // 18 one-byte variables are two more than the 16 cells of 0x70 to 0x7F. v0 to v15 fill that
    // region, and v16 and v17 go on at the start of bank 0.
    for (int i = 0; i < 18; ++i) program += "char v" + std::to_string(i) + ";\n";
    program += "void main(void)\n{\n}\n";
    const std::map<std::string, unsigned> a = addresses(build(program));
    EXPECT_EQ(a.at("_v0"), 0x70u);
    EXPECT_EQ(a.at("_v15"), 0x7Fu);
    EXPECT_EQ(a.at("_v16"), 0x20u);
    EXPECT_EQ(a.at("_v17"), 0x21u);
}

TEST_F(Placement, TheReservedVariablesInOrder) {
    const std::vector<std::string> names = {
        "_int_save_cont_W",
        "_int_save_cont_STATUS",
        "_int_save_cont_FSR",
        "_int_save_cont_PCLATH",
        "_const_ptr__param00",
        "_const_ptr__PCLATH",
        "_ret__lobyte",
        "_const_ptr__W",
        "C5X_tmp",
        "_md__tmp0",
        "_md__tmp1",
        "_md__tmp2",
        "_md__tmp3",
        "_md__tmp4",
        "_md__tmp5",
        "_md__tmp6",
        "_md__isave0",
        "_md__isave1",
        "_md__isave2",
        "_md__isave3",
        "_md__isave4",
        "_md__isave5",
        "_md__isave6",
    };
    // An assertion, not an expectation: the loop below indexes names by the table's count and
    // would read past the vector if the table had grown.
    ASSERT_EQ(names.size(), static_cast<std::size_t>(RESERVED_VARIABLE_COUNT));
    for (int i = 0; i < RESERVED_VARIABLE_COUNT; ++i) EXPECT_EQ(names[i], g_reserved_variable_names[i]);

    // "before" is compiled ahead of the reserved variables but is expected after all of them,
    // which shows that they are placed in a pass of their own. Compiling and generating are
    // separate steps here so that the variables can be added in between.
    compile("char before;\nvoid main(void)\n{\n}\n");
    // Made in the opposite order: the placement order is the table's.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        ASSERT_EQ(compiler().add_variable(new CVariable(8, it->c_str(), nullptr)), 1);
    ASSERT_EQ(generate(), 1) << error_file();
    std::vector<std::string> expected;
    // The written name has one more underscore than the table's. With 23 names the first lies at
    // 0x0C and the last at 0x22, which leaves 0x23 for _before.
    for (std::size_t i = 0; i < names.size(); ++i) expected.push_back(equ("_" + names[i], 0x0c + i));
    expected.push_back(equ("_before", 0x0c + names.size()));
    EXPECT_EQ(equ_lines(zek_test::read_file("out.asm")), expected);
}

TEST_F(Placement, TheFirstRegister) {
    struct Case {
        const char* what;
        // The three sources are tried in order of precedence: the option, then the profile
        // setting, then the chip's own first register.
        std::uint16_t var_start;  // VAR_START_NOT_GIVEN: no -vs
        const char* setting;      // [PIC16F84] VarStart, or null
        unsigned first;
    };
    // The profile value is read as decimal: "40" gives 0x28, not 0x40. The last case gives both
    // sources different values, so the result tells which one won.
    const std::vector<Case> cases = {
        {"the chip's own", VAR_START_NOT_GIVEN, nullptr, 0x0c},
        {"-vs", 0x20, nullptr, 0x20},
        {"zekw.ini", VAR_START_NOT_GIVEN, "40", 0x28},
        {"-vs before zekw.ini", 0x30, "40", 0x30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_compiler.reset();
        // Removes what an earlier case wrote. Without this the setting would still be there for a
        // case whose own setting is null.
        platform::delete_profile_section("PIC16F84", "zekw.ini");
        if (c.setting) {
            ASSERT_TRUE(platform::write_profile_string("PIC16F84", "VarStart", c.setting, "zekw.ini"));
        }
        options_state().var_start = c.var_start;
        EXPECT_EQ(equ_lines(build("char a;\nvoid main(void)\n{\n}\n")), std::vector<std::string>{equ("_a", c.first)});
    }
    // A setting of another chip does not count.
    m_compiler.reset();
    // The last case of the loop left 0x30 in var_start, which would win over any profile setting
    // and hide what is tested here. If the other chip's section were used by mistake, _a would
    // land at 0x40 (decimal 64) instead of 0x0C.
    options_state().var_start = VAR_START_NOT_GIVEN;
    platform::delete_profile_section("PIC16F84", "zekw.ini");
    ASSERT_TRUE(platform::write_profile_string("PIC16F877", "VarStart", "64", "zekw.ini"));
    EXPECT_EQ(equ_lines(build("char a;\nvoid main(void)\n{\n}\n")), std::vector<std::string>{equ("_a", 0x0c)});
}

// Variables at fixed addresses may overlap one another: two at 0x30 are accepted, and so is a char
// at 0x31, the second byte of an int at 0x30. What is refused is a cell that is not RAM. An int at
// 0x4F fails because its second byte would be 0x50, one past the end.
TEST_F(Placement, FixedAddresses) {
    struct Case {
        const char* declarations;
        const char* report;  // empty: placed without error
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"char x @ 0x30;\nchar y @ 0x30;\n", "", {equ("_x", 0x30), equ("_y", 0x30)}},
        {"int x @ 0x30;\nchar y @ 0x31;\n", "", {equ("_x", 0x30), equ("_y", 0x31)}},
        // Past the end of the RAM, or running past it.
        {"char x @ 0x50;\n", "assembler error: Location of '_x' already occupied or not valid", {}},
        {"int x @ 0x4F;\n", "assembler error: Location of '_x' already occupied or not valid", {}},
        {"char x @ 0x200;\n", "assembler error: Location of '_x' already occupied or not valid", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declarations);
        m_compiler.reset();
        // The error flag, the report file and the output file outlive a compile. All are cleared
        // so that a case can't pass or fail on what the one before it left behind.
        report_state().had_errors = 0;
        zek_test::write_file("test.err", "");
        platform::remove_file("out.asm");
        const std::string text = build(std::string(c.declarations) + "void main(void)\n{\n}\n");
        // An empty report string marks a case that must be placed. In the failing cases the build
        // gives an empty text and exactly one report, and the lines member is not looked at.
        if (*c.report) {
            EXPECT_EQ(text, "");
            EXPECT_EQ(reports(), std::vector<std::string>{c.report});
        } else {
            EXPECT_EQ(equ_lines(text), c.lines);
        }
    }
}

// 0x0C is the first cell the search for free RAM would hand out. Since x holds it by its fixed
// address, y must move on to 0x0D.
TEST_F(Placement, FixedCellsAreNotGivenAgain) {
    const std::map<std::string, unsigned> a = addresses(build("char x @ 0x0C;\nchar y;\nvoid main(void)\n{\n}\n"));
    EXPECT_EQ(a.at("_x"), 0x0cu);
    EXPECT_EQ(a.at("_y"), 0x0du);
}

// The chip's RAM from 0x0C to 0x4F is 68 cells, so 69 one-byte objects are one too many. Numbering
// starts at 0, so the one that finds no room is number 68, and the second report line must name it
// together with its kind: global, temporary or local.
TEST_F(Placement, NotEnoughRam) {
    struct Case {
        const char* what;
        std::string program;
        const char* cause;  // the line after "Not enough RAM"
    };
    std::string globals, temporaries;
    for (int i = 0; i < 69; ++i) globals += "char v" + std::to_string(i) + ";\n";
    // All 69 are taken before the first is given back. Taking and giving back in turn would reuse
    // one temporary and never run out of RAM.
    for (int i = 0; i < 69; ++i) temporaries += " asm movwf _code_tmp_T++++\n";
    for (int i = 0; i < 69; ++i) temporaries += " asm movf _code_tmp_T----, W\n";
    const std::vector<Case> cases = {
        {"globals", globals + "void main(void)\n{\n}\n", "The variable 'v68' needs 1 byte, and no RAM is left free"},
        {"temporaries", "void main(void)\n{\n" + temporaries + "}\n",
         "The temporary '_code_tmp_0068' of the generated code needs 1 byte, and no RAM is left free"},
        {"locals", "void main(void)\n{\n" + globals + "}\n",
         "The local variable 'v68' of the function 'main' needs 1 byte, and no RAM is left free"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_compiler.reset();
        report_state().had_errors = 0;
        zek_test::write_file("test.err", "");
        EXPECT_EQ(build(c.program), "");
        // The cause is a report line of its own after the general one. Comparing the whole vector
        // also proves that the placement stops at the first object without room and adds no
        // further reports.
        EXPECT_EQ(reports(), (std::vector<std::string>{"assembler error: Not enough RAM", c.cause}));
    }
}

TEST_F(Placement, TooManyTemporariesForTheSharedRegion) {
    // 17 temporaries live at once; a PIC16F877 shares 16 cells between its
    // banks. A PIC16F874 shares none, so no temporary is "too many" there.
    std::string body;
    for (int i = 0; i < 17; ++i) body += " asm movwf _code_tmp_T++++\n";
    for (int i = 0; i < 17; ++i) body += " asm movf _code_tmp_T----, W\n";
    const std::string program = "void main(void)\n{\n" + body + "}\n";
    for (const char* chip : {"PIC16F877", "PIC16F874"}) {
        SCOPED_TRACE(chip);
        use_chip(chip);
        zek_test::write_file("test.err", "");
        const std::map<std::string, unsigned> a = addresses(build(program));
        ASSERT_EQ(a.size(), 17u);
        // On the PIC16F877 temporaries 0 to 15 fill 0x70 to 0x7F and number 16 falls into bank 0
        // at 0x20. On the PIC16F874 all 17 lie in a row from 0x20, so number 16 is at 0x20 + 16 =
        // 0x30.
        const bool shared = std::string(chip) == "PIC16F877";
        EXPECT_EQ(a.at("_code_tmp_0000"), shared ? 0x70u : 0x20u);
        EXPECT_EQ(a.at("_code_tmp_0016"), shared ? 0x20u : 0x30u);
        // Running out of shared cells is a warning, not an error: the file is written and all 17
        // temporaries have addresses. The line about optimized instructions is reported in both
        // cases and must be part of the expected list.
        const std::vector<std::string> expected =
            shared ? std::vector<std::string>{"Warning: Too many temporary variables", "Optimized 0 instruction"}
                   : std::vector<std::string>{"Optimized 0 instruction"};
        EXPECT_EQ(reports(), expected);
    }
}

TEST_F(Placement, ContextSavesOutsideSharedRam) {
    use_chip("PIC16F874");
    compile("void main(void)\n{\n}\n");
    for (const char* name : {"_int_save_cont_W", "_const_ptr__param00", "_ret__lobyte"})
        ASSERT_EQ(compiler().add_variable(new CVariable(8, name, nullptr)), 1);
    // The missing shared region does not stop the compile: generate() still succeeds, and the
    // three added variables bring two warnings of the same text.
    ASSERT_EQ(generate(), 1);
    // One warning for each of the first two; the fifth reserved name and
    // later ones expect no shared RAM.
    EXPECT_EQ(reports(), (std::vector<std::string>{"Warning: Can't map context saving variables into mapped ram area",
                                                   "Warning: Can't map context saving variables into mapped ram area",
                                                   "Optimized 0 instruction"}));
}

// main's temporaries, all live at once: count placeholders taken, then given
// back.
std::string live_temporaries(int count) {
    // Taking all before giving any back makes count temporaries live at the peak. The two loops
    // balance, so nothing stays taken at the end of the function. A count of 0 gives an empty
    // body.
    std::string body;
    for (int i = 0; i < count; ++i) body += " asm movwf _code_tmp_T++++\n";
    for (int i = 0; i < count; ++i) body += " asm movf _code_tmp_T----, W\n";
    return body;
}

// An interrupt function with an empty body is enough to bring in the saves of W and STATUS, which
// the tests below look up by name.
const char* const SAVING_INTERRUPT = "void interrupt(void)\n{\n}\n";

TEST_F(Placement, TheSavesOfWAndStatusKeepTheirSharedCells) {
    // The interrupt writes W's save before it saves STATUS and may select a
    // bank, and reads it back after STATUS is restored: on a PIC16F877 both
    // saves stay in 0x70 to 0x7F however many temporaries want those cells.
    // While there is room, everything lies where it always did.
    struct Case {
        int temporaries;
        unsigned w, status;
        unsigned last_temporary;
    };
    // With 3 temporaries in 0x70 to 0x72 the saves follow at 0x73 and 0x74. With 14 everything
    // just fits. With 17 the saves keep 0x7E and 0x7F, temporaries 0 to 13 fill 0x70 to 0x7D, and
    // numbers 14 to 16 go to 0x20 to 0x22.
    const std::vector<Case> cases = {
        {3, 0x73, 0x74, 0x72},
        {14, 0x7E, 0x7F, 0x7D},
        {17, 0x7E, 0x7F, 0x22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.temporaries);
        use_chip("PIC16F877");
        report_state().had_errors = 0;
        zek_test::write_file("test.err", "");
        const std::string program =
            std::string(SAVING_INTERRUPT) + "void main(void)\n{\n" + live_temporaries(c.temporaries) + "}\n";
        const std::map<std::string, unsigned> a = addresses(build(program));
        EXPECT_EQ(report_state().had_errors, 0) << error_file();
        EXPECT_EQ(a.at("__int_save_cont_W"), c.w);
        EXPECT_EQ(a.at("__int_save_cont_STATUS"), c.status);
        EXPECT_EQ(a.at("_code_tmp_0000"), 0x70u);
        char last[32];
        // Four digits with leading zeros, as the generated names have them. The 14 characters and
        // the terminator fit the buffer easily.
        std::snprintf(last, sizeof last, "_code_tmp_%04d", c.temporaries - 1);
        EXPECT_EQ(a.at(last), c.last_temporary);
    }
}

TEST_F(Placement, NoRoomForTheSavesOfWAndStatusIsAnError) {
    // Variables at fixed addresses leave one cell of 0x70 to 0x7F: W's save
    // takes it, and STATUS's has none.
    std::string fixed;
    // Stops before 0x7F, so 15 cells are taken and 0x7F stays free. The addresses are written in
    // decimal, and the first declaration is "char f112 @ 112;", which is 0x70.
    for (unsigned cell = 0x70; cell < 0x7F; ++cell)
        fixed += "char f" + std::to_string(cell) + " @ " + std::to_string(cell) + ";\n";
    use_chip("PIC16F877");
    platform::remove_file("out.asm");
    EXPECT_EQ(build(fixed + SAVING_INTERRUPT + "void main(void)\n{\n}\n"), "");
    EXPECT_EQ(reports(), std::vector<std::string>{"assembler error: The interrupt's W and STATUS saves need 2 free "
                                                  "cells of the RAM shared by all banks (0x70 to 0x7f); variables at "
                                                  "fixed addresses take too many of them"});

    // One cell more, and the compile goes through.
    m_compiler.reset();
    report_state().had_errors = 0;
    zek_test::write_file("test.err", "");
    // Cutting off the first line drops the variable at 0x70, so the free cells are now 0x70 and
    // 0x7F. The saves take one each, which shows that they need two shared cells but not two
    // neighbouring ones.
    const std::map<std::string, unsigned> a =
        addresses(build(fixed.substr(fixed.find('\n') + 1) + SAVING_INTERRUPT + "void main(void)\n{\n}\n"));
    EXPECT_EQ(a.at("__int_save_cont_W"), 0x70u);
    EXPECT_EQ(a.at("__int_save_cont_STATUS"), 0x7Fu);
}

TEST_F(Placement, AReservedNameUsedForAFunction) {
    // The last check asks whether the file exists, so a leftover from an earlier build must be
    // gone before this one starts.
    platform::remove_file("out.asm");
    compile("void main(void)\n{\n}\n");
    // The variable and the function are added by hand after the compile, so both exist under the
    // reserved name when generate() runs. The clash is therefore found during generation, which
    // returns 0.
    ASSERT_EQ(compiler().table()->add_variable_to_table(new CVariable(8, "C5X_tmp", nullptr)), 1);
    ASSERT_EQ(compiler().add_function(new CFunction("C5X_tmp", 1, TYPE_VOID, nullptr)), 1);
    EXPECT_EQ(generate(), 0);
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "line    1: The name 'C5X_tmp' is reserved. It can not be used as a function name"});
    // The variable is placed all the same; the compile has failed.
    EXPECT_EQ(global("C5X_tmp")->address(), 0x0c);
    EXPECT_FALSE(platform::file_exists("out.asm"));
}

TEST_F(Placement, NamesThatOnlyBeginLikeReservedOnesArePlaced) {
    // Only the whole names of the outermost scope are the reserved
    // variables; others that begin the same way are ordinary variables.
    const std::map<std::string, unsigned> a =
        addresses(build("char C5X_tmpx;\nchar _md__tmp0x;\nvoid main(void)\n{\n char C5X_tmp;\n}\n"));
    // The local variable has exactly a reserved name, but its scope makes it _C5X_tmp_main in the
    // file. A count of 1 shows that all three got an address and were not passed over as reserved.
    EXPECT_EQ(a.count("_C5X_tmpx"), 1u);
    EXPECT_EQ(a.count("__md__tmp0x"), 1u);
    EXPECT_EQ(a.count("_C5X_tmp_main"), 1u);
}

TEST_F(Placement, AReservedVariableAtAFixedAddressIsDeclaredOnce) {
    const std::string text = build("char C5X_tmp @ 0x20;\nvoid main(void)\n{\n}\n");
    // The variable qualifies twice, as one at a fixed address and as a reserved one. The list is
    // compared rather than the map because addresses() would hide a second equ line for the same
    // name.
    EXPECT_EQ(equ_lines(text), std::vector<std::string>{equ("_C5X_tmp", 0x20)});
}

TEST_F(Placement, NumberingOfTemporaries) {
    // In this text T++++ takes the next temporary, T---- names the last one taken and gives it
    // back, and T==== names it without giving it back. Numbers work like a stack, and a called
    // function starts above the largest number its callers keep.
    const char* program =
        // Taken and given back three times: always the same one.
        "void seq(void)\n{\n"
        " asm { movwf _code_tmp_T++++\n movf _code_tmp_T----, W\n movwf _code_tmp_T++++\n"
        " movf _code_tmp_T----, W\n movwf _code_tmp_T++++\n movf _code_tmp_T----, W\n }\n}\n"
        // Nested: 0, 1, 2 and back in reverse; "T====" names the last one taken.
        "void nest(void)\n{\n"
        " asm { movwf _code_tmp_T++++\n movwf _code_tmp_T++++\n movwf _code_tmp_T++++\n"
        " iorwf _code_tmp_T====, W\n movf _code_tmp_T----, W\n movf _code_tmp_T----, W\n"
        " movf _code_tmp_T----, W\n }\n}\n"
        // Called while main keeps two: its first is the third.
        "void called(void)\n{\n asm movwf _code_tmp_T++++\n asm movf _code_tmp_T----, W\n}\n"
        "void main(void)\n{\n"
        " asm { call _seq\n call _nest\n movwf _code_tmp_T++++\n movwf _code_tmp_T++++\n"
        " call _called\n movf _code_tmp_T----, W\n movf _code_tmp_T----, W\n }\n"
        "}\n";
    const std::string text = build(program);
    // The suffix of a placeholder is replaced by the number and one blank, so the expected lines
    // have a blank before the line end or the comma.
    const std::string seq =
        "_seq__code\r\n_seq\r\n"
        "\tmovwf _code_tmp_0000 \r\n\tmovf _code_tmp_0000 , W\r\n"
        "\tmovwf _code_tmp_0000 \r\n\tmovf _code_tmp_0000 , W\r\n"
        "\tmovwf _code_tmp_0000 \r\n\tmovf _code_tmp_0000 , W\r\n";
    const std::string nest =
        "_nest__code\r\n_nest\r\n"
        "\tmovwf _code_tmp_0000 \r\n\tmovwf _code_tmp_0001 \r\n\tmovwf _code_tmp_0002 \r\n"
        "\tiorwf _code_tmp_0002 , W\r\n\tmovf _code_tmp_0002 , W\r\n"
        "\tmovf _code_tmp_0001 , W\r\n\tmovf _code_tmp_0000 , W\r\n";
    // main calls seq and nest with nothing taken, so both start at 0000. It holds 0000 and 0001
    // when it calls called, whose first temporary is therefore 0002.
    const std::string called = "_called__code\r\n_called\r\n\tmovwf _code_tmp_0002 \r\n\tmovf _code_tmp_0002 , W\r\n";
    for (const std::string& part : {seq, nest, called}) EXPECT_NE(text.find(part), std::string::npos) << part;
    EXPECT_NE(text.find("_main__code\r\n\tcall _seq\r\n\tcall _nest\r\n\tmovwf _code_tmp_0000 \r\n"
                        "\tmovwf _code_tmp_0001 \r\n\tcall _called\r\n"),
              std::string::npos)
        << text;
    // The functions share one pool: the deepest use is three temporaries, so three cells are
    // enough for all four functions.
    EXPECT_EQ(equ_lines(text), (std::vector<std::string>{equ("_code_tmp_0000", 0x0c), equ("_code_tmp_0001", 0x0d),
                                                         equ("_code_tmp_0002", 0x0e)}));
}

TEST_F(Placement, ATemporaryNoInstructionNamesGetsNoRam) {
    // The fourth is named only in a comment line: no instruction uses it.
    const std::string text = build(
        "void main(void)\n{\n"
        " asm { movwf _code_tmp_T++++\n movwf _code_tmp_T++++\n movwf _code_tmp_T++++\n }\n"
        " asm: { \t;movwf _code_tmp_T++++\n }\n"
        " asm { movwf _code_tmp_T++++\n }\n"
        " asm $$$tmp_var_cntrl_str-5\n"
        "}\n");
    EXPECT_EQ(equ_lines(text), (std::vector<std::string>{equ("_code_tmp_0000", 0x0c), equ("_code_tmp_0001", 0x0d),
                                                         equ("_code_tmp_0002", 0x0e), equ("_code_tmp_0004", 0x0f)}));
    // The control line is gone.
    EXPECT_EQ(text.find("$$$"), std::string::npos);
}

// Calls number_temporaries() directly on lines built by hand, since a compiled program would not
// bring these states about. Take, give back and peek have separate error numbers (#1, #2, #3), and
// a line that can't be numbered is left as it was.
TEST_F(Placement, PlaceholdersOutsideAnyFunction) {
    struct Case {
        const char* line;
        const char* report;
    };
    const std::vector<Case> cases = {
        {"\tmovwf _code_tmp_T++++\r\n", "line    1: Internal error currentItem#1"},
        {"\tmovf _code_tmp_T----, W\r\n", "line    1: Internal error currentItem#2"},
        {"\tiorwf _code_tmp_T====, W\r\n", "line    1: Internal error currentItem#3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        report_state().had_errors = 0;
        zek_test::write_file("test.err", "");
        CAsmLineList file;
        // A label without "__code" opens no function, so the placeholder after it belongs to none.
        file.add_line("_somewhere\r\n");
        file.add_line(c.line);
        CFunctionCodeList records;
        number_temporaries(file, records);
        EXPECT_EQ(file.texts(), (std::vector<std::string>{"_somewhere\r\n", c.line}));
        EXPECT_EQ(reports(), std::vector<std::string>{c.report});
    }
    // More given back than taken: there is no temporary to name.
    {
        report_state().had_errors = 0;
        zek_test::write_file("test.err", "");
        CAsmLineList file;
        file.add_line("_f__code\r\n");
        file.add_line("\tmovf _code_tmp_T----, W\r\n");
        CFunctionCodeList records;
        // Here the function is open and has a record, so what fails is the empty stack: nothing
        // was taken before the give-back. The report is the same #2 as outside a function.
        records.add_record(new CFunctionCode("_f"));
        number_temporaries(file, records);
        EXPECT_EQ(file.texts(), (std::vector<std::string>{"_f__code\r\n", "\tmovf _code_tmp_T----, W\r\n"}));
        EXPECT_EQ(reports(), std::vector<std::string>{"line    1: Internal error currentItem#2"});
    }
    // In the start-up code they are numbered from 0 and counted for main.
    CAsmLineList file;
    // This label needs no record of its own: the list is empty, yet the placeholder is numbered
    // and its use is added to main's count. The control line gives the temporary back and is then
    // removed from the text.
    file.add_line("start__code\r\n");
    file.add_line("\tmovwf _code_tmp_T++++\r\n");
    file.add_line("$$$tmp_var_cntrl_str-1\r\n");
    CFunctionCodeList records;
    number_temporaries(file, records);
    EXPECT_EQ(file.texts(), (std::vector<std::string>{"start__code\r\n", "\tmovwf _code_tmp_0000 \r\n"}));
    EXPECT_EQ(records.main_temporaries(), 1);
}

// A label line opens or closes the function whose whole name stands before
// "__code" or "__end", also where one name begins another or holds "__".
TEST_F(Placement, LabelsTellTheirFunctionWhereNamesBeginOneAnother) {
    report_state().had_errors = 0;
    zek_test::write_file("test.err", "");
    CFunctionCodeList records;
    // The bases lie 10 apart so that the number in the output tells which record a label was
    // matched to. If "_f__b__code" were cut at its first "__", it would be taken for _f and give
    // 0000 instead of 0010. "_a___code" must likewise be split so that the name keeps its trailing
    // underscore.
    const std::pair<const char*, int> bases[] = {{"_f", 0}, {"_f__b", 10}, {"_foo", 20}, {"_a_", 30}};
    for (const auto& [name, base] : bases) {
        auto* record = new CFunctionCode(name);
        record->raise_base(CALL_CONTEXT_MAIN, base);
        records.add_record(record);
    }
    CAsmLineList file;
    // After each label one temporary is taken and given back by a control line, so the sections
    // don't influence one another. Under an "__end" label no function is open and the placeholder
    // stays as it is. "_f__endless" is neither kind of label and opens nothing.
    for (const char* line : {"_f__b__code\r\n", "_f__b__end\r\n", "_foo__code\r\n", "_foo__end\r\n", "_a___code\r\n",
                             "_a___end\r\n", "_f__code\r\n", "_f__end\r\n", "_f__endless\r\n"}) {
        file.add_line(line);
        file.add_line("\tmovwf _code_tmp_T++++\r\n");
        file.add_line("$$$tmp_var_cntrl_str-1\r\n");
    }
    number_temporaries(file, records);
    EXPECT_EQ(file.texts(),
              (std::vector<std::string>{
                  "_f__b__code\r\n", "\tmovwf _code_tmp_0010 \r\n", "_f__b__end\r\n", "\tmovwf _code_tmp_T++++\r\n",
                  "_foo__code\r\n", "\tmovwf _code_tmp_0020 \r\n", "_foo__end\r\n", "\tmovwf _code_tmp_T++++\r\n",
                  "_a___code\r\n", "\tmovwf _code_tmp_0030 \r\n", "_a___end\r\n", "\tmovwf _code_tmp_T++++\r\n",
                  "_f__code\r\n", "\tmovwf _code_tmp_0000 \r\n", "_f__end\r\n", "\tmovwf _code_tmp_T++++\r\n",
                  "_f__endless\r\n", "\tmovwf _code_tmp_T++++\r\n"}));
    // One report for each placeholder left in the text: the four after the "__end" labels and the
    // one after "_f__endless". The control lines in those places vanish without a report.
    EXPECT_EQ(reports().size(), 5u);
}

TEST(PlacementNames, IsNameUsed) {
    struct Case {
        const char* line;
        int used;
    };
    // A use needs a line that begins with a tab, the name ahead of any ';', and no name character
    // directly before or after it. An offset such as "+1" still counts, and so does a name that
    // ends the line without a line end.
    const std::vector<Case> cases = {
        {"\tmovwf _code_tmp_0003\r\n", 1},
        {"\tmovf _code_tmp_0003, W\r\n", 1},
        {"\tmovf _code_tmp_0003+1, W\r\n", 1},
        {"\tmovwf _code_tmp_0003", 1},
        // Part of a longer name, before or after.
        {"\tmovwf _code_tmp_00031\r\n", 0},
        {"\tmovwf x_code_tmp_0003\r\n", 0},
        // Comments and lines that are no instruction lines.
        {"\t;movwf _code_tmp_0003\r\n", 0},
        {"\tnop ; _code_tmp_0003\r\n", 0},
        {"_code_tmp_0003\r\n", 0},
        {"label _code_tmp_0003\r\n", 0},
        {"\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CAsmLineList list;
        // The line under test comes second, so a search that looked at the first line alone would
        // miss the uses.
        list.add_line("\tnop\r\n");
        list.add_line(c.line);
        EXPECT_EQ(is_name_used("_code_tmp_0003", &list), c.used);
    }
}

TEST(PlacementNames, SizeClassesAndSizes) {
    CStateScope<CDeviceState> device;
    CVariable c8(8, "a", nullptr), c16(16, "b", nullptr);
    // The size class and the size in bytes are independent. Arrays fall into the class of
    // initialised variables whatever their element width, while their size is elements times
    // element bytes: 10 x 1 = 10 and 3 x 2 = 6.
    CInitScalarVariable array(8, "arr");
    array.resize_elements(10);
    CInitScalarVariable words(16, "w");
    words.resize_elements(3);
    CConstVariable pointer("p", 1);
    EXPECT_EQ(size_class_of(&c8), 8);
    EXPECT_EQ(size_class_of(&c16), 16);
    EXPECT_EQ(size_class_of(&array), SIZE_CLASS_INITIALISED);
    EXPECT_EQ(size_class_of(&pointer), SIZE_CLASS_INITIALISED);
    EXPECT_EQ(variable_size(&c8), 1);
    EXPECT_EQ(variable_size(&c16), 2);
    EXPECT_EQ(variable_size(&array), 10);
    EXPECT_EQ(variable_size(&words), 6);
    EXPECT_EQ(variable_size(&pointer), 1);
}

// One local space: functions that can never be active together share cells.
class OneLocalSpace : public BackEndFixture {
protected:
    // Compiles the program from a clean state with the option off (0) or on (1) and returns the
    // addresses. The option must be set before build(). After a failed build the map is empty, so
    // callers that expect success check had_errors or the names themselves.
    std::map<std::string, unsigned> place(const std::string& program, int one_local_space) {
        m_compiler.reset();
        report_state().had_errors = 0;
        zek_test::write_file("test.err", "");
        m_options.m_one_local_space = one_local_space;
        return addresses(build(program));
    }
};

TEST_F(OneLocalSpace, FunctionsOfOneLevelShareTheirCells) {
    // main calls a and b one after the other, so x and y are never live together, but c runs while
    // a waits for it. d is reached from the interrupt, which can strike at any moment.
    const char* program =
        "void a(void)\n{\n char x;\n asm call _c\n}\n"
        "void b(void)\n{\n char y;\n}\n"
        "void c(void)\n{\n char z;\n}\n"
        "void d(void)\n{\n char w;\n}\n"
        "void interrupt(void)\n{\n asm call _d\n}\n"
        "void main(void)\n{\n char m;\n asm call _a\n asm call _b\n}\n";
    const std::map<std::string, unsigned> apart = place(program, 0);
    std::set<unsigned> cells;
    for (const char* name : {"_x_a", "_y_b", "_z_c", "_w_d", "_m_main"}) cells.insert(apart.at(name));
    EXPECT_EQ(cells.size(), 5u) << "without the option every local has its own cell";

    // With the option on, five locals need four cells: x and y share one, and m, w and z each have
    // one of their own.
    const std::map<std::string, unsigned> shared = place(program, 1);
    // a and b, both at call level 1, share; c at level 2 under a does not.
    EXPECT_EQ(shared.at("_x_a"), shared.at("_y_b"));
    EXPECT_NE(shared.at("_z_c"), shared.at("_x_a"));
    // main (a root) and d (reached from interrupt code) keep their own.
    const std::set<unsigned> own = {shared.at("_m_main"), shared.at("_w_d"), shared.at("_x_a"), shared.at("_z_c")};
    EXPECT_EQ(own.size(), 4u);
}

TEST_F(OneLocalSpace, EveryCallLevelIsPlaced) {
    // main calls f1, f1 calls f2, ..., f7 calls f8: f8 runs at call level 8,
    // the deepest the walk accepts.
    std::string program;
    // Each function but the last calls the next, so all eight are active at once when f8 runs. No
    // two of their locals may share a cell, and the test expects eight different ones. A level
    // left out of the placement would show as a name without an equ line.
    for (int i = 1; i <= 8; ++i) {
        program += "void f" + std::to_string(i) + "(void)\n{\n char l;\n";
        if (i < 8) program += " asm call _f" + std::to_string(i + 1) + "\n";
        program += "}\n";
    }
    program += "void main(void)\n{\n asm call _f1\n}\n";
    const std::map<std::string, unsigned> a = place(program, 1);
    std::set<unsigned> cells;
    for (int i = 1; i <= 8; ++i) {
        const std::string name = "_l_f" + std::to_string(i);
        ASSERT_EQ(a.count(name), 1u) << name << " has no RAM";
        cells.insert(a.at(name));
    }
    EXPECT_EQ(cells.size(), 8u);
    EXPECT_EQ(report_state().had_errors, 0) << error_file();
}

// A program of functions with locals and temporaries that call each other
// (from main and from interrupt code); the written file must never give
// two values that can be live at once the same cell.
std::string live_program(unsigned seed, int n) {
    // A small generator of its own instead of the library's, so that a seed gives the same program
    // on each run and platform with a 32-bit unsigned. The arithmetic wraps, which is well defined
    // for unsigned types. The upper bits are used because the low bits of such a generator repeat
    // after short periods.
    unsigned state = seed * 2654435761u + 1;
    auto next = [&]() {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7FFF;
    };
    std::string text;
    for (int i = 0; i < n; ++i) {
        const std::string f = "f" + std::to_string(i);
        text += "void " + f + "(char p)\n{\n char l1;\n char l2;\n";
        // Counts the temporaries taken so far. A give-back is written just when one is live, and
        // the rest are given back before the closing brace, so the generated functions are
        // balanced.
        int live = 0;
        for (int s = 0; s < 4; ++s) {
            if (next() % 2) {
                text += " asm movwf _code_tmp_T++++\n";
                ++live;
            }
            // The callee's number is 1 to 3 higher than the caller's, so the calls can't form a
            // cycle. With n = 9, f7 may draw 8, 9 or 10, and only f8 exists; the other draws write
            // no call.
            const int callee = i + 1 + static_cast<int>(next() % 3);
            if (callee < n && next() % 3 != 0) text += " asm call _f" + std::to_string(callee) + "\n";
            if (live > 0 && next() % 3 == 0) {
                text += " asm movf _code_tmp_T----, W\n";
                --live;
            }
        }
        while (live-- > 0) text += " asm movf _code_tmp_T----, W\n";
        text += "}\n";
    }
    // The interrupt calls the last function, which can call nothing further, and keeps one
    // temporary over that call. main may reach the same function, so it can belong to both sides.
    text += "void interrupt(void)\n{\n char li;\n asm movwf _code_tmp_T++++\n asm call _f" + std::to_string(n - 1) +
            "\n asm movf _code_tmp_T----, W\n}\n";
    text +=
        "void main(void)\n{\n char lm;\n asm movwf _code_tmp_T++++\n asm call _f0\n asm call _f1\n"
        " asm movf _code_tmp_T----, W\n}\n";
    return text;
}

// What one function's section of the written file names, and whom it calls
// with which temporaries live.
struct Section {
    std::set<std::string> temporaries;
    // One entry for each call instruction, with the temporaries live at that point. The same
    // callee can appear several times with different sets.
    std::vector<std::pair<std::string, std::set<std::string>>> calls;
};

std::map<std::string, Section> sections(const std::string& text) {
    std::map<std::string, Section> out;
    std::string current;
    std::vector<std::string> live;
    for (const std::string& line : split_lines(text)) {
        const std::size_t code = line.find("__code\r\n");
        // "_f3__code" gives "f3": the leading underscore and the suffix are cut off. The start-up
        // label begins with no underscore, so its lines belong to no section. The live stack
        // starts empty with each function.
        if (line[0] == '_' && code != std::string::npos) {
            current = line.substr(1, code - 1);
            live.clear();
            continue;
        }
        if (current.empty()) continue;
        if (line.find("__end\r\n") != std::string::npos) {
            current.clear();
            continue;
        }
        const std::size_t t = line.find("_tmp_");
        if (t != std::string::npos) {
            // "_tmp_" begins 5 characters into "_code_tmp_0003", and the whole name has 14. Any
            // other number of digits would break this cut.
            const std::string name = line.substr(t - 5, 14);
            out[current].temporaries.insert(name);
            // Recovers what is live from the finished text. This works because live_program()
            // writes movwf just to take a temporary and movf just to give one back, in stack
            // order.
            if (line.compare(0, 7, "\tmovwf ") == 0) live.push_back(name);
            if (line.compare(0, 6, "\tmovf ") == 0 && !live.empty()) live.pop_back();
        }
        if (line.compare(0, 7, "\tcall _") == 0) {
            // The prefix "\tcall _" has 7 characters and the line end 2, so size - 9 leaves the
            // bare name, the form used for the keys of the map. A function with neither
            // temporaries nor calls gets no entry, so readers of the map must look it up with find
            // or count.
            const std::string callee = line.substr(7, line.size() - 9);
            out[current].calls.push_back({callee, std::set<std::string>(live.begin(), live.end())});
        }
    }
    return out;
}

// Every function reachable from a function, itself included.
std::set<std::string> reachable(const std::map<std::string, Section>& s, const std::string& from) {
    // A worklist search. A function already seen is not expanded again, so the search would end
    // even on a cycle. A function without an entry in the map is still part of the result but adds
    // no callees.
    std::set<std::string> seen;
    std::vector<std::string> todo = {from};
    while (!todo.empty()) {
        const std::string f = todo.back();
        todo.pop_back();
        if (!seen.insert(f).second) continue;
        auto it = s.find(f);
        if (it == s.end()) continue;
        for (const auto& call : it->second.calls) todo.push_back(call.first);
    }
    return seen;
}

TEST_F(OneLocalSpace, NoTwoLiveValuesShareACell) {
    use_chip("PIC16F877");
    // Twelve programs, each placed with and without the option. A program
    // whose calls nest deeper than the chip's hardware stack is refused for
    // that and replaced by the next seed's.
    int checked = 0;
    for (unsigned seed = 1; checked < 12; ++seed) {
        // Bounds the loop: if nearly all programs were refused, the test would fail here instead
        // of running on.
        ASSERT_LT(seed, 200u) << "too few programs fit the hardware stack";
        place(live_program(seed, 9), 0);
        // Passes over a program for the stack depth alone. One that fails for another reason goes
        // on and is caught by the assertion on had_errors below.
        if (report_state().had_errors && error_file().find("more than the 8-level hardware stack") != std::string::npos)
            continue;
        ++checked;
        for (int one_local_space : {0, 1}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " one local space " + std::to_string(one_local_space));
            const std::string program = live_program(seed, 9);
            const std::map<std::string, unsigned> a = place(program, one_local_space);
            ASSERT_EQ(report_state().had_errors, 0) << error_file() << program;
            // place() returns just the addresses. The calls and the temporaries are read back from
            // the file it has just written, so the checks judge the real output and not the
            // compiler's own records.
            const std::string text = zek_test::read_file("out.asm");
            const std::map<std::string, Section> s = sections(text);

            // The cells of a function's own values: parameter and locals.
            auto cells_of = [&](const std::string& f) {
                std::set<unsigned> cells;
                for (const auto& [name, address] : a) {
                    // A local is written as its name, an underscore and its function, such as
                    // _l1_f0, so a match at the end finds the owner. The length test keeps the
                    // start position from going below zero.
                    const bool mine = name == "param00_" + f ||
                                      (name.size() > f.size() + 1 &&
                                       name.compare(name.size() - f.size() - 1, f.size() + 1, "_" + f) == 0);
                    if (mine) cells.insert(address);
                }
                return cells;
            };
            auto disjoint = [](const std::set<unsigned>& x, const std::set<unsigned>& y) {
                for (unsigned c : x)
                    if (y.count(c)) return false;
                return true;
            };
            // Temporaries and every other named object: one cell each.
            std::set<unsigned> temporary_cells;
            for (const auto& [name, address] : a)
                if (name.find("_tmp_") != std::string::npos) temporary_cells.insert(address);
            for (const auto& [f, section] : s) EXPECT_TRUE(disjoint(cells_of(f), temporary_cells)) << f;

            // A caller's values stay live while everything it reaches runs.
            for (const auto& [f, section] : s) {
                // Reaching is transitive: if f0 calls f2 and f2 calls f5, the values of f0 must
                // survive f5 as well. The function itself is left out because its cells would
                // trivially match.
                for (const std::string& g : reachable(s, f)) {
                    if (g == f) continue;
                    EXPECT_TRUE(disjoint(cells_of(f), cells_of(g))) << f << " reaches " << g;
                }
                // Temporaries are compared by name, which is enough because a name stands for one
                // cell. A section that named a temporary its caller still holds would overwrite
                // it. A function without an entry names none and counts as 0.
                for (const auto& [callee, live] : section.calls)
                    for (const std::string& g : reachable(s, callee))
                        for (const std::string& t : live)
                            EXPECT_EQ(s.count(g) ? s.at(g).temporaries.count(t) : 0u, 0u)
                                << f << " keeps " << t << " live while " << g << " runs";
            }
            // Interrupt code may run inside anything main code runs.
            const std::set<std::string> from_interrupt = reachable(s, "interrupt");
            for (const std::string& i : from_interrupt)
                for (const std::string& m : reachable(s, "main")) {
                    if (from_interrupt.count(m)) continue;
                    EXPECT_TRUE(disjoint(cells_of(i), cells_of(m))) << i << " and " << m;
                }
        }
    }
}

}  // namespace
