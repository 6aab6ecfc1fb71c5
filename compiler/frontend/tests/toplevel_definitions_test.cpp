// Top-level declarations and function definitions: headers and parameter
// variables, prototypes, fixed addresses, bodies and their returns, the
// interrupt function with its context save, global and local declarations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "compile_test_support.h"
#include "compiler/devices/rammap.h"

namespace {

using zek_test::CompilerFixture;
using Lines = std::vector<std::string>;
using Reports = std::vector<std::string>;

// W goes first, because each later register is read through W. swapf and movwf leave the STATUS
// flags alone, where movf would change Z. The saved W is swapped once in its cell so that the
// single swapf of the restore puts it right: W = 0x3A is stored as 0x3A, becomes 0xA3 in the cell
// and is read back as 0x3A.
const Lines SAVE_CONTEXT = {
    "\tmovwf __int_save_cont_W\r\n",
    "\tswapf __int_save_cont_W, F\r\n",
    "\tswapf STATUS, W\r\n",
    "\tmovwf __int_save_cont_STATUS\r\n",
    "\tswapf FSR, W\r\n",
    "\tmovwf __int_save_cont_FSR\r\n",
    "\tswapf PCLATH, W\r\n",
    "\tmovwf __int_save_cont_PCLATH\r\n",
};
// The order is the save's in reverse. W comes last, since the other three are loaded through it,
// and after STATUS is back only a swapf follows, which changes no flag. Each swap undoes the swap
// made while saving.
const Lines RESTORE_CONTEXT = {
    "\tswapf __int_save_cont_PCLATH, W\r\n", "\tmovwf PCLATH\r\n",
    "\tswapf __int_save_cont_FSR, W\r\n",    "\tmovwf FSR\r\n",
    "\tswapf __int_save_cont_STATUS, W\r\n", "\tmovwf STATUS\r\n",
    "\tswapf __int_save_cont_W, W\r\n",
};

// Appends the parts in the order given, so an expected body can be put together from single lines
// and the two context blocks.
Lines joined(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The first catalogue chip of the PIC family with the given code pages and
// with or without a RAM region shared by all banks.
const char* pic_chip(bool shared, bool paged) {
    for (const CDeviceInfo& d : g_device_table) {
        // The 12-bit families are passed over: they have no interrupts, so the interrupt tests
        // could not use them.
        if (d.family != FAMILY_PIC || is_pic16c5x_device(&d) || is_pic12c5xx_device(&d)) continue;
        CRamMap* map = create_ram_map(d.id);
        // The size has to be read before the map is deleted; the map belongs to this loop.
        bool has_shared = map->shared_size() != 0;
        delete map;
        // More than one code page counts as paged, and both wishes must match exactly: a chip with
        // shared RAM is no answer when none is asked for.
        if (has_shared == shared && (d.pages > 1) == paged) return d.name;
    }
    // The tests assert on this null before they hand the name to use_chip.
    return nullptr;
}

// gtest builds a new fixture object for each test, so a function compiled in one test is not there
// in the next.
class Definitions : public CompilerFixture {};

TEST_F(Definitions, ParametersBecomeVariablesOfTheBody) {
    // f and g both return int, which gives two 16-bit results for the count of return cells
    // further down.
    compile("int f(char a, int b)\n{\n}\nint g(void)\n{\n}\n");
    EXPECT_TRUE(reports().empty());
    CFunction* f = function("f");
    ASSERT_NE(f, nullptr);
    // int is a 16-bit type here and is recorded as TYPE_SHORT, which is why the signature prints
    // short for it.
    EXPECT_EQ(f->result_type(), TYPE_SHORT);
    EXPECT_EQ(f->param_count(), 2);
    char signature[64];
    f->signature_text(signature, sizeof signature);
    EXPECT_STREQ(signature, "f( char , short )");

    // The lookup goes by the source name, while the assembler name is built from the parameter's
    // position and its function: the second parameter of f becomes param01_f.
    CNamedList* locals = f->body()->table();
    CVariable* a = locals->find_variable("a", 0);
    CVariable* b = locals->find_variable("b", 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a->table_name(), "param00_f");
    EXPECT_STREQ(b->table_name(), "param01_f");
    EXPECT_EQ(a->bit_width(), 8);
    EXPECT_EQ(b->bit_width(), 16);
    EXPECT_EQ(a->array_extent(), 1);
    EXPECT_EQ(body("f"), (Lines{"_f\r\n", "\treturn\r\n"}));

    // One return cell for the high byte, however many 16-bit functions.
    int cells = 0;
    // The list itself serves as the starting node, so the first next_node call yields the first
    // variable.
    for (CListNode* n = next_node(&compiler().program_variables()); n; n = next_node(n))
        if (std::string(CNamedList::variable_at(n)->name()) == "__ret__hibyte") ++cells;
    EXPECT_EQ(cells, 1);
}

TEST_F(Definitions, TheConstCharPointerParameter) {
    struct Case {
        const char* source;
        Reports reports;
    };
    // The rows pin down the order rule as well: a const char pointer is accepted after a char, but
    // refused with another parameter behind it, even when it is the only pointer in the header.
    const std::vector<Case> cases = {
        {"void f(const char *s)\n{\n}\n", {}},
        {"void f(char a, const char *s)\n{\n}\n", {}},
        {"void f(const char *s, char a)\n{\n}\n", {"line    1: Function can have only one 'const char*' parameter"}},
        {"void f(char *p)\n{\n}\n", {"line    1: Function can not have pointer as a parameter"}},
        {"void f(const char **p)\n{\n}\n", {"line    1: Only one pointer level supported"}},
        {"void f(const int *p)\n{\n}\n", {"line    1: Function can have only 'const char*' pointer parameter type"}},
        {"void f(const char s)\n{\n}\n", {"line    1: 'const char*' parameter expected"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The rows all define f, and a second definition in the same compiler would be reported.
        // The new compiler and the removed report file leave only this row's reports to compare.
        make_compiler();
        std::remove("test.err");
        compile(c.source);
        EXPECT_EQ(reports(), c.reports);
    }
    make_compiler();
    compile("void f(const char *s)\n{\n}\n");
    CVariable* s = function("f")->body()->table()->find_variable("s", 0);
    ASSERT_NE(s, nullptr);
    // The pointer parameter is held as a constant array with extent 1, the same extent that a
    // plain char parameter has.
    EXPECT_EQ(s->is_array(), 1);
    EXPECT_EQ(s->is_const(), 1);
    EXPECT_EQ(s->array_extent(), 1);
    EXPECT_STREQ(s->table_name(), "param00_f");
    // A parameter is no program-memory object of the body: it stays there.
    EXPECT_EQ(compiler().program_variables().find_variable("s", 0), nullptr);
}

TEST_F(Definitions, PrototypesNamesAndFixedAddresses) {
    // The addresses are compared in decimal below: 0x100 is 256 and 0x200 is 512.
    compile("void p(char);\nextern void q(int x);\nvoid r(void) @ 0x100;\nvoid s(void) @ 0x200\n{\n}\n");
    EXPECT_TRUE(reports().empty());
    ASSERT_NE(function("p"), nullptr);
    // A function known only from its prototype has a null body, so code that walks functions has
    // to test for it.
    EXPECT_EQ(function("p")->body(), nullptr);
    EXPECT_EQ(function("q")->extern_flag(), 1u);
    EXPECT_EQ(function("r")->fixed_address(), 256);
    EXPECT_EQ(function("s")->fixed_address(), 512);
    EXPECT_EQ(function("p")->fixed_address(), NO_FIXED_ADDRESS);

    // A prototype followed by the definition keeps the prototype's records;
    // the definition names the parameters.
    compile("void p(char c)\n{\n}\nvoid q(int x)\n{\n}\n");
    // This second source went through the same compiler, so p and q were already on record from
    // their prototypes when their bodies came.
    char signature[64];
    function("p")->signature_text(signature, sizeof signature);
    EXPECT_STREQ(signature, "p( char )");
    EXPECT_NE(function("p")->body()->table()->find_variable("c", 0), nullptr);
    // A definition is no extern declaration any more.
    EXPECT_EQ(function("q")->extern_flag(), 0u);

    compile("void t(char)\n{\n}\n");
    EXPECT_EQ(reports(), Reports{"line    2: Parameter name was not given"});
}

TEST_F(Definitions, ReturnsAtTheEndOfABody) {
    compile(
        "void empty(void)\n{\n}\n"
        "void returns(void)\n{\n return;\n}\n"
        "void main(void)\n{\n}\n"
        "char byte(void)\n{\n asm goto away\n}\n");
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(body("empty"), (Lines{"_empty\r\n", "\treturn\r\n"}));
    // The written return serves as the final one; no second return is added behind it.
    EXPECT_EQ(body("returns"), (Lines{"_returns\r\n", "\treturn\r\n"}));
    // main gets no return at its end, unlike the other empty function.
    EXPECT_EQ(body("main"), (Lines{"_main\r\n"}));
    // At optimisation level 2 a body that ends in a jump needs no return.
    EXPECT_EQ(body("byte"), (Lines{"_byte\r\n", "\tgoto away\r\n"}));

    // The level is set before make_compiler so that the new compiler works with it. At level 1 the
    // return is written even behind the jump.
    m_options.m_opt_level = 1;
    make_compiler();
    compile("char byte(void)\n{\n asm goto away\n}\n");
    EXPECT_EQ(body("byte"), (Lines{"_byte\r\n", "\tgoto away\r\n", "\treturn\r\n"}));
}

TEST_F(Definitions, ASecondDefinitionReplacesTheFirstAndParsingGoesOn) {
    compile("void f(void)\n{\n asm nop\n}\nvoid f(void)\n{\n asm clrw\n}\nvoid g(void)\n{\n}\n");
    EXPECT_EQ(reports(), Reports{"line    6: The function 'f' is already defined"});
    // Only clrw is left: the nop of the first body must not remain in front of it.
    EXPECT_EQ(body("f"), (Lines{"_f\r\n", "\tclrw\r\n", "\treturn\r\n"}));
    EXPECT_NE(function("g"), nullptr);
    EXPECT_NE(function("g")->body(), nullptr);
}

TEST_F(Definitions, BodyStatementsOfThisBuild) {
    compile(
        "void f(void)\n{\n char x, y;\n ;\n asm movlw 1\n asm\n {\n  nop\n  clrw\n }\n"
        "#pragma CLOCK_FREQ 4000000\n int z @ 0x40;\n return;\n}\n");
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(body("f"), (Lines{"_f\r\n", "\tmovlw 1\r\n", "\tnop\r\n", "\tclrw\r\n", "\treturn\r\n"}));
    CNamedList* locals = function("f")->body()->table();
    // The function's name is part of a local's table name, so an x in another function gets a
    // different one.
    EXPECT_STREQ(locals->find_variable("x", 0)->table_name(), "_x_f");
    EXPECT_STREQ(locals->find_variable("y", 0)->table_name(), "_y_f");
    EXPECT_EQ(locals->find_variable("z", 0)->address(), 0x40);
    EXPECT_EQ(locals->find_variable("z", 0)->bit_width(), 16);
}

TEST_F(Definitions, BodiesHoldStatementsOfEveryKind) {
    compile(
        "char x;\nvoid f(void)\n{\n x = 1;\n if (x) { x = 2; } else { x = 3; }\n"
        " while (x) x--;\n for (x = 0; x < 3; x++) { }\n { char y; }\n end: x++;\n goto end;\n"
        " switch (x) { case 1: break; }\n ++x;\n asm nop\n}\n");
    EXPECT_EQ(reports(), Reports{});
    // The statements around them are still compiled.
    const Lines lines = body("f");
    // The two slices below take three lines from each end. With fewer than six lines they would
    // overlap or run out of range.
    ASSERT_GE(lines.size(), 6u);
    // Only the ends are pinned down: the first assignment at the start, then the last increment,
    // the nop and the return. The code of the loops and branches between them may change without
    // failing this test.
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), (Lines{"_f\r\n", "\tmovlw D'1'\r\n", "\tmovwf _x\r\n"}));
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()), (Lines{"\tincf _x, F\r\n", "\tnop\r\n", "\treturn\r\n"}));
}

TEST_F(Definitions, ReturnStatements) {
    struct Case {
        const char* source;
        Reports reports;
    };
    // A valued return in the middle of a body draws no report, and neither does the code after it.
    // In the last row the semicolon is missing too, yet the void function's report is the only
    // one.
    const std::vector<Case> cases = {
        {"int f(void)\n{\n return;\n}\n", {"line    3: The function 'f' must return a value"}},
        {"void f(void)\n{\n return 1;\n}\n",
         {"line    3: The function 'f' is void and returns no value: write return; alone, or give the function a result type (char or int)"}},
        {"char f(void)\n{\n return 1 + 2;\n asm nop\n}\n", {}},
        {"void f(void)\n{\n return 1\n}\n",
         {"line    3: The function 'f' is void and returns no value: write return; alone, or give the function a result type (char or int)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        make_compiler();
        std::remove("test.err");
        compile(c.source);
        EXPECT_EQ(reports(), c.reports);
        // The body is laid out to its end whatever the return did.
        EXPECT_NE(function("f")->body(), nullptr);
    }
}

class InterruptFunction : public CompilerFixture {};

TEST_F(InterruptFunction, SavesAndRestoresTheContextInSharedRam) {
    compile("void interrupt(void)\n{\n asm nop\n}\n");
    EXPECT_TRUE(reports().empty());
    // The whole order matters: the label, the save, the body, the restore, and retfie in place of
    // return.
    EXPECT_EQ(body("interrupt"),
              joined({{"_interrupt\r\n"}, SAVE_CONTEXT, {"\tnop\r\n"}, RESTORE_CONTEXT, {"\tretfie\r\n"}}));
    // These are the variables' own names. In the code lines they carry one more underscore in
    // front, just as x appears as _x.
    for (const char* cell :
         {"_int_save_cont_W", "_int_save_cont_STATUS", "_int_save_cont_FSR", "_int_save_cont_PCLATH"}) {
        CVariable* v = global(cell);
        ASSERT_NE(v, nullptr) << cell;
        EXPECT_EQ(v->bit_width(), 8);
    }
    // The interrupt function counts as used once although nothing in the source calls it.
    EXPECT_EQ(function("interrupt")->use_count(), 1);

    // A return statement restores the context itself: no second return.
    make_compiler();
    compile("void interrupt(void)\n{\n return;\n}\n");
    EXPECT_EQ(body("interrupt"), joined({{"_interrupt\r\n"}, SAVE_CONTEXT, RESTORE_CONTEXT, {"\tretfie\r\n"}}));
}

TEST_F(InterruptFunction, WithoutSavingOrWithoutSharedRam) {
    m_options.m_save_context = 0;
    compile("void interrupt(void)\n{\n}\n");
    // With saving switched off only the label and retfie are left, and the cells are not created
    // either.
    EXPECT_EQ(body("interrupt"), (Lines{"_interrupt\r\n", "\tretfie\r\n"}));
    EXPECT_EQ(global("_int_save_cont_W"), nullptr);

    // On a chip with banks and no RAM that they all share, W's save would
    // need a bank selected first, which changes STATUS before it is saved:
    // the compile fails rather than leave the interrupted code a changed W
    // and STATUS.
    const char* unshared = pic_chip(false, false);
    ASSERT_NE(unshared, nullptr);
    use_chip(unshared);
    m_options.m_save_context = 1;
    compile("void interrupt(void)\n{\n asm nop\n}\n");
    // The body is still laid out, with neither the save nor the restore around it, so the failure
    // shows in the report and in had_errors and not in missing code.
    EXPECT_EQ(body("interrupt"), (Lines{"_interrupt\r\n", "\tnop\r\n", "\tretfie\r\n"}));
    EXPECT_EQ(reports(), Reports{"line    3: The interrupt's context can not be saved on " + std::string(unshared) +
                                 ": no RAM is shared by all its banks (with -nsc the interrupt function saves it "
                                 "itself)"});
    EXPECT_EQ(report_state().had_errors, 1);
    EXPECT_EQ(global("_int_save_cont_W"), nullptr);
}

// A target that writes no saving code (its chips save the context
// themselves) keeps the warning alone on such a chip.
class TargetSavingNothing : public CPICTarget {
public:
    // A null result stands for no saving code. The cells then need no place in shared RAM, and the
    // compile may succeed.
    CLineArrayPtr emit_save_context() override { return nullptr; }
};

TEST_F(InterruptFunction, ATargetThatSavesNothingOnlyWarns) {
    const char* unshared = pic_chip(false, false);
    ASSERT_NE(unshared, nullptr);
    use_chip(unshared);
    make_compiler(new TargetSavingNothing);
    compile("void interrupt(void)\n{\n}\n");
    EXPECT_EQ(body("interrupt"), (Lines{"_interrupt\r\n", "\tretfie\r\n"}));
    // The warning carries no line number, and had_errors stays 0, unlike the error in the test
    // before.
    EXPECT_EQ(reports(), Reports{"Warning: Can't map context saving variables into mapped ram area"});
    EXPECT_EQ(report_state().had_errors, 0);
}

TEST_F(InterruptFunction, PagedChipsClearPclathOnEntry) {
    const char* paged = pic_chip(true, true);
    ASSERT_NE(paged, nullptr);
    use_chip(paged);
    compile("void interrupt(void)\n{\n}\n");
    // PCLATH is cleared only after it has been saved; cleared earlier, the interrupted code's
    // value would be lost. The clear stands even in an empty body.
    EXPECT_EQ(body("interrupt"),
              joined({{"_interrupt\r\n"}, SAVE_CONTEXT, {"\tclrf PCLATH\r\n"}, RESTORE_CONTEXT, {"\tretfie\r\n"}}));
}

TEST_F(InterruptFunction, FaultsOfItsHeader) {
    struct Case {
        const char* chip;
        const char* source;
        Reports reports;
    };
    const std::vector<Case> cases = {
        // The refused body is passed over as a whole: one report.
        {"PIC16F84",
         "void interrupt(char a)\n{\n char x;\n x = 1;\n}\nvoid f(void)\n{\n}\n",
         {"line    2: Interrupt must have no parameters"}},
        {"PIC16F84",
         "int interrupt(void)\n{\n}\nvoid f(void)\n{\n}\n",
         {"line    2: Interrupt must have void return type"}},
        {"PIC16C54",
         "void interrupt(void)\n{\n}\n",
         {"line    1: Unexpected identifier 'interrupt': the 12-bit PIC chips have no interrupts"}},
        {"PIC16C54",
         "void interrupt(void);\n",
         {"line    1: Unexpected identifier 'interrupt': the 12-bit PIC chips have no interrupts"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        use_chip(c.chip);
        std::remove("test.err");
        compile(c.source);
        EXPECT_EQ(reports(), c.reports);
    }
    use_chip("PIC16F84");
    compile("void interrupt(char a)\n{\n}\nvoid f(void)\n{\n}\n");
    // The refused function leaves no record behind, while f, which follows it, is compiled as
    // usual.
    EXPECT_EQ(function("interrupt"), nullptr);
    EXPECT_NE(function("f"), nullptr);
}

TEST_F(InterruptFunction, DefinedTwiceIsAnErrorAndTheSecondBodyWins) {
    compile(
        "void interrupt(void);\nvoid interrupt(void)\n{\n asm nop\n}\nvoid interrupt(void)\n{\n asm "
        "clrw\n}\n");
    EXPECT_EQ(reports(), Reports{"line    7: Internal error #g9"});
    EXPECT_EQ(report_state().had_errors, 1);
    Lines lines = body("interrupt");
    ASSERT_GT(lines.size(), 10u);
    // Index 9 is the first body line: the label takes index 0 and the eight saving lines take 1 to
    // 8.
    EXPECT_EQ(lines[9], "\tclrw\r\n");
}

class GlobalDeclarations : public CompilerFixture {};

TEST_F(GlobalDeclarations, ScalarsWithExternAndFixedAddresses) {
    // An address belongs to its own declarator only: c gets 0x20 and d stays unset. Repeating the
    // same extern declaration is no fault, and long is 16 bits wide like int and short.
    compile("char a, b;\nint c @ 0x20, d;\nextern char e;\nextern char e;\nlong f;\nshort g @ 0x31;\n");
    EXPECT_TRUE(reports().empty());
    struct Expect {
        const char* name;
        std::uint16_t width;
        std::uint16_t address;
        int is_extern;
    };
    for (const Expect& e : std::vector<Expect>{{"a", 8, ADDRESS_NOT_SET, 0},
                                               {"b", 8, ADDRESS_NOT_SET, 0},
                                               {"c", 16, 0x20, 0},
                                               {"d", 16, ADDRESS_NOT_SET, 0},
                                               {"e", 8, ADDRESS_NOT_SET, 1},
                                               {"f", 16, ADDRESS_NOT_SET, 0},
                                               {"g", 16, 0x31, 0}}) {
        SCOPED_TRACE(e.name);
        CVariable* v = global(e.name);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->bit_width(), e.width);
        EXPECT_EQ(v->address(), e.address);
        EXPECT_EQ(v->is_extern(), e.is_extern);
    }
}

TEST_F(GlobalDeclarations, AnInitialisedExternEndsTheUnit) {
    compile("char *p;\nchar a[4];\nconst char k = 5;\nchar x = 3;\nextern char y = 1;\nchar after;\n");
    EXPECT_EQ(reports(), (Reports{"line    5: Extern variable can not been initialised"}));
    // The declaration after the refused extern initialiser is not read: the
    // unit's parse ends there.
    EXPECT_EQ(global("after"), nullptr);
    EXPECT_NE(global("x"), nullptr);
}

TEST_F(GlobalDeclarations, TopLevelFaultsThatDoNotEndTheUnit) {
    // Four faults on four lines give one report each, and the declaration of b after them is still
    // read.
    compile("extern extern char a;\nend:\ngoto end;\n}\nchar b;\n");
    EXPECT_EQ(reports(), (Reports{"line    1: Unexpected keyword 'extern'", "line    2: Wrong place for label",
                                  "line    3: Wrong place for 'goto'",
                                  "line    4: General error: this '}' closes no block (one '}' too many, or a '{' "
                                  "missing before it)"}));
    // The doubled keyword is reported, but the variable is declared as extern all the same.
    EXPECT_EQ(global("a")->is_extern(), 1);
    EXPECT_NE(global("b"), nullptr);
}

class SourceEcho : public CompilerFixture {};

TEST_F(SourceEcho, EchoedLinesStandBeforeTheCodeOfTheirFunction) {
    // The header of f is spread over two lines on purpose, to show on which side of the label each
    // of them lands.
    options_state().insert_c_sources = 1;
    compile(
        "// head\nchar x;\nvoid f(char a,\n  int b) @ 0x10\n{\n  asm nop\n  return;\n}\nvoid "
        "main(void)\n{\n}\n");
    EXPECT_TRUE(reports().empty());
    // The lines before the header stand before the label; those of the
    // header's other lines and of the brace after it.
    EXPECT_EQ(body("f"), (Lines{"\t;;;;;;;;void f(char a,\r\n", "_f\r\n", "\t;;;;;;;;  int b) @ 0x10\r\n",
                                "\t;;;;;;;;{\r\n", "\t;;;;;;;;  asm nop\r\n", "\tnop\r\n", "\t;;;;;;;;  return;\r\n",
                                "\treturn\r\n", "\t;;;;;;;;}\r\n"}));
    EXPECT_EQ(body("main"),
              (Lines{"\t;;;;;;;;void main(void)\r\n", "_main\r\n", "\t;;;;;;;;{\r\n", "\t;;;;;;;;}\r\n"}));
    // The lines of the global declarations go with the global lines.
    EXPECT_EQ(zek_test::lines_of(compiler().lines()),
              (Lines{"\t;;;;;;;;// head\r\n", "\t;;;;;;;;char x;\r\n", "\t;;;;;;;;\r\n"}));
    EXPECT_EQ(function("f")->fixed_address(), 0x10);
}

}  // namespace
