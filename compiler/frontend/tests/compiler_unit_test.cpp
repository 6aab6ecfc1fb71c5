// The compiler object and the compile unit: predefined macros, the chip's
// registers per family, counters and globals carried from unit to unit, the
// end of a compile.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compile_test_support.h"
#include "compiler/devices/rammap.h"
#include "compiler/codegen/target/target.h"
#include "platform/paths.h"

namespace {

using zek_test::CompilerFixture;

// These tests run short C texts through the compiler and compare the resulting macros, variables,
// body lines and reports with exact expectations. A text enters through the fixture's compile(),
// which preprocesses it and hands it to the compiler object as one unit. That object, the options
// and the counters stay alive between calls, so several compile() calls in one test act as
// successive units of one program. make_compiler() and use_chip() discard the object, so a special
// target or chip has to be chosen before the units that depend on it. Reports pile up in one error
// file for the length of a test.
std::vector<std::string> macro_names(const CDefineTable* table) {
    std::vector<std::string> out;
    for (CListNode* n = table->first_macro(); n; n = table->next_macro(n))
        out.push_back(CDefineTable::entry_at(n)->m_name.c_str());
    return out;
}

// The entries take effect when make_compiler() defines the predefined macros, so the file must be
// written before that call. The folder is created first because the file is written inside it.
void write_settings(const std::string& text) {
    std::filesystem::create_directories(platform::config_folder());
    zek_test::write_file(platform::config_file_path("zekw.ini"), text);
}

// Gives every return line a label of the compile's label counter, as the
// generators that take labels do.
class LabellingTarget : public CPICTarget {
public:
    // The base class fills the buffer first and the label is appended, so each generated return
    // line uses up one label and shows its number in the body text, as in "return ; label_0000".
    void line_return(std::string& buffer, std::int32_t interrupt) override {
        CPICTarget::line_return(buffer, interrupt);
        buffer += " ; " + target_new_label();
    }
};

class PredefinedMacros : public CompilerFixture {};

TEST_F(PredefinedMacros, FamilyMacroAndSettingsEntriesFollowTheTwoFixedOnes) {
    EXPECT_EQ(macro_names(make_compiler().define_list()), (std::vector<std::string>{"_ZEK_", "_EXT_VERSION_", "_PIC"}));
    EXPECT_EQ(macro_names(make_compiler(new zek_test::SXFamilyTarget).define_list()),
              (std::vector<std::string>{"_ZEK_", "_EXT_VERSION_", "_SX"}));

    // Number limits how many entries are taken: with Number=2, DEF_0 and DEF_1 become macros and
    // DEF_2 is left out although it is present.
    write_settings("[Defines]\nNumber=2\nDEF_0=FOO\nDEF_1=BAR\nDEF_2=BAZ\n");
    EXPECT_EQ(macro_names(make_compiler().define_list()),
              (std::vector<std::string>{"_ZEK_", "_EXT_VERSION_", "_PIC", "FOO", "BAR"}));

    // A missing entry is appended as it is; a long one is cut to 127 characters.
    write_settings("[Defines]\nNumber=3\nDEF_0=ONE\nDEF_2=" + std::string(200, 'L') + "\n");
    EXPECT_EQ(macro_names(make_compiler().define_list()),
              (std::vector<std::string>{"_ZEK_", "_EXT_VERSION_", "_PIC", "ONE", "", std::string(127, 'L')}));

    // A negative count adds nothing, which leaves the two fixed macros and the family macro: 3 in
    // all.
    write_settings("[Defines]\nNumber=-4\nDEF_0=NO\n");
    EXPECT_EQ(macro_names(make_compiler().define_list()).size(), 3u);
    // compiler() returns the object made just above, which has compiled no unit yet: nothing
    // saved, and a line list that exists but is empty.
    EXPECT_EQ(compiler().instructions_saved(), 0);
    ASSERT_NE(compiler().lines(), nullptr);
    EXPECT_EQ(compiler().lines()->count(), 0);
}

TEST_F(PredefinedMacros, TheSourceSeesThemAndTheCommandLineMacrosAfterThem) {
    CCompiler& c = compiler();
    // The macro has to be added before compile(), which installs this list as the preprocessor's
    // define table for the unit.
    c.define_list()->define_macro("FROM_COMMAND_LINE", "");
    // Each bad word sits in a branch that is skipped only when its macro is in the expected state.
    // A wrong state would let the word through to the compiler and produce a report.
    compile(
        "#ifndef _ZEK_\nbad1\n#endif\n#ifndef _PIC\nbad2\n#endif\n#ifdef _SX\nbad3\n#endif\n"
        "#ifndef FROM_COMMAND_LINE\nbad4\n#endif\nchar x;\n");
    EXPECT_TRUE(reports().empty());
    // The unit leaves the preprocessor's table pointer null, yet the compiler's own list still
    // holds the macros, ready to be installed for the next unit.
    EXPECT_EQ(define_state().define_table, nullptr);
    EXPECT_EQ(macro_names(c.define_list()).back(), "FROM_COMMAND_LINE");
}

class PredefinedRegisters : public CompilerFixture {
protected:
    // name -> address of the registers that a unit left among the program's variables.
    std::vector<std::pair<std::string, int>> registers() {
        std::vector<std::pair<std::string, int>> out;
        // The list object itself serves as the head node, so the walk starts at the node after it.
        // Entries come out in list order, which the expectations therefore fix as well.
        for (CListNode* n = next_node(&compiler().program_variables()); n; n = next_node(n)) {
            // An address that was never set is turned into -1, so that expected lists can tell it
            // from INDF at address 0.
            const CVariable* v = CNamedList::variable_at(n);
            out.emplace_back(v->name(), v->address() == ADDRESS_NOT_SET ? -1 : v->address());
        }
        return out;
    }
};

TEST_F(PredefinedRegisters, EachFamilyEntersItsOwn) {
    using Regs = std::vector<std::pair<std::string, int>>;
    // An empty source is enough, since the registers are entered by the unit itself and not by
    // declarations in the text.
    compile("");
    EXPECT_EQ(registers(), (Regs{{"TMR0", 1},
                                 {"PCL", 2},
                                 {"STATUS", 3},
                                 {"FSR", 4},
                                 {"INDF", 0},
                                 {"PORTA", 5},
                                 {"PORTB", 6},
                                 {"EEDATA", 8},
                                 {"EEADR", 9},
                                 {"PCLATH", 10},
                                 {"INTCON", 11},
                                 {"OPTION_REG", 0x81},
                                 {"TRISA", 0x85},
                                 {"TRISB", 0x86},
                                 {"EECON1", 0x88},
                                 {"EECON2", 0x89}}));
    EXPECT_EQ(m_options.m_default_interrupt, 1);
    EXPECT_EQ(compiler().is_entered_register("TRISB"), 1);
    EXPECT_EQ(compiler().is_entered_register("C5X_tmp"), 0);

    // The 12-bit chips: no EEPROM, option or tris registers, a scratch byte
    // instead, and no default interrupt handler.
    use_chip("PIC16C54");
    compile("");
    EXPECT_EQ(registers(), (Regs{{"TMR0", 1},
                                 {"PCL", 2},
                                 {"STATUS", 3},
                                 {"FSR", 4},
                                 {"INDF", 0},
                                 {"PORTA", 5},
                                 {"PORTB", 6},
                                 {"_C5X_tmp", -1}}));
    // The options still held the 1 of the previous unit, so this 0 shows that a unit for this chip
    // clears the setting.
    EXPECT_EQ(m_options.m_default_interrupt, 0);
    // The query takes the name without the leading underscore under which the byte is listed.
    EXPECT_EQ(compiler().is_entered_register("C5X_tmp"), 1);
    EXPECT_EQ(compiler().is_entered_register("TRISB"), 0);

    use_chip("SX28AC");
    // The options are reset so that the 0 left by the 12-bit chip does not carry over. The target
    // must come after use_chip(), which drops the compiler; otherwise compile() would make one
    // with the default PIC target.
    init_compile_options(&m_options);
    make_compiler(new zek_test::SXFamilyTarget);
    compile("");
    EXPECT_EQ(registers(),
              (Regs{{"RTCC", 1}, {"PC", 2}, {"STATUS", 3}, {"FSR", 4}, {"RA", 5}, {"RB", 6}, {"RC", 7}, {"INDF", 0}}));
    EXPECT_EQ(m_options.m_default_interrupt, 1);
    EXPECT_EQ(compiler().is_entered_register("RA"), 1);
    EXPECT_EQ(compiler().is_entered_register("ra"), 0);
    EXPECT_TRUE(reports().empty());
}

TEST_F(PredefinedRegisters, EveryUnitEntersThemAgainAndTheMergeDropsTheCopies) {
    compile("char a;\n");
    compile("char b;\n");
    auto regs = registers();
    // 16 registers and the two globals make 18. The first unit leaves the registers at 0 to 15 and
    // _a at 16; the second adds only _b, at 17.
    EXPECT_EQ(regs.size(), 18u);
    EXPECT_EQ(regs[16].first, "_a");
    EXPECT_EQ(regs[17].first, "_b");
    EXPECT_TRUE(reports().empty());
}

TEST_F(PredefinedRegisters, AUnitCanDeclareAVariableAtARegistersAddress) {
    // 0x86 is also the address of TRISB on this chip. Sharing an address is accepted without a
    // report; only a clash of names is refused.
    compile("char shadow @ 0x86;\n");
    CVariable* v = global("shadow");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->address(), 0x86);
    // A register's own name is taken.
    compile("char TRISB;\n");
    EXPECT_EQ(reports(), std::vector<std::string>{"line    1: Redefinition of variable TRISB"});
}

class CompileUnits : public CompilerFixture {};

TEST_F(CompileUnits, LabelsKeepCountingAcrossUnits) {
    make_compiler(new LabellingTarget);
    compile("void f(void)\n{\n}\n");
    compile("void g(void)\n{\n}\n");
    EXPECT_EQ(body("f").back(), "\treturn ; label_0000\r\n");
    EXPECT_EQ(body("g").back(), "\treturn ; label_0001\r\n");
    // The counter holds the number of the next label: after label_0000 and label_0001 it stands at
    // 2. Setting it to 40 makes the next unit start at label_0040 and leave 41.
    EXPECT_EQ(m_counters.m_values[0], 2);
    // The counters given to a unit are the ones it continues.
    m_counters.m_values[0] = 40;
    compile("void h(void)\n{\n}\n");
    EXPECT_EQ(body("h").back(), "\treturn ; label_0040\r\n");
    EXPECT_EQ(m_counters.m_values[0], 41);
}

TEST_F(CompileUnits, GlobalsAndFunctionsOfEarlierUnits) {
    compile("char x;\nextern int y;\nvoid f(void)\n{\n}\n");
    CVariable* first_x = global("x");
    ASSERT_NE(first_x, nullptr);
    // A unit does not see the globals of the units before it: x again is no
    // redefinition, and the earlier x stays. The definition of y replaces
    // the earlier extern declaration.
    compile("char x;\nint y;\n");
    EXPECT_TRUE(reports().empty());
    // The pointers are compared, not just the names: the object from the first unit must survive
    // the merge, so pointers to it stay valid.
    EXPECT_EQ(global("x"), first_x);
    ASSERT_NE(global("y"), nullptr);
    EXPECT_EQ(global("y")->is_extern(), 0);
    EXPECT_EQ(global("y")->bit_width(), 16);

    // Functions stay visible: a variable of a function's name is refused, a
    // second definition is reported.
    compile("char f;\n");
    compile("void f(void)\n{\n}\nvoid g(void)\n{\n}\n");
    EXPECT_EQ(reports(), (std::vector<std::string>{"line    1: Redefinition of variable f",
                                                   "line    2: The function 'f' is already defined"}));
    EXPECT_NE(function("g"), nullptr);
}

TEST_F(CompileUnits, TurboModeIsIgnoredWithAWarningPerUnitOnThePic) {
    compile("#pragma TURBO_MODE 1\nchar x;\n");
    compile("char y;\n");
    compile("#pragma TURBO_MODE 1\n");
    EXPECT_EQ(reports(), (std::vector<std::string>{"Warning: #pragma TURBO_MODE ignored for the PIC target",
                                                   "Warning: #pragma TURBO_MODE ignored for the PIC target"}));
    EXPECT_EQ(report_state().had_errors, 0);
    EXPECT_EQ(define_state().define_table, nullptr);

    use_chip("SX28AC");
    make_compiler(new zek_test::SXFamilyTarget);
    compile("#pragma TURBO_MODE 1\n");
    // The error file still holds the two warnings from before, so an unchanged count means that
    // the SX unit added none.
    EXPECT_EQ(reports().size(), 2u);
}

TEST_F(CompileUnits, AsmBlocksAtTheTopGoToTheGlobalLines) {
    // Instructions of the block come out with a leading tab, while the one-line form gives its
    // text without one, so it can hold a label.
    compile("asm\n{\n nop\n clrw\n}\nasm: label\n");
    EXPECT_EQ(zek_test::lines_of(compiler().lines()),
              (std::vector<std::string>{"\tnop\r\n", "\tclrw\r\n", "label\r\n"}));
}

TEST_F(CompileUnits, DestroyingTheCompilerEndsTheCompile) {
    compile("char x;\nvoid f(char a)\n{\n char l;\n}\nvoid interrupt(void)\n{\n}\n");
    // A finished unit leaves no define table behind, so one is installed again, and a RAM map is
    // created by hand. Without them the null checks after the reset would prove nothing about the
    // destructor.
    replace_define_table(&define_state().define_table, compiler().define_list());
    device_state().ram_map = create_ram_map(device_state().current_device->id);
    ASSERT_EQ(compiler_state().current_compiler, m_compiler.get());
    ASSERT_NE(current_target(), nullptr);
    m_compiler.reset();
    // The leak check of the sanitizer build shows that everything went with it.
    EXPECT_EQ(compiler_state().current_compiler, nullptr);
    EXPECT_EQ(define_state().define_table, nullptr);
    EXPECT_EQ(device_state().ram_map, nullptr);
    EXPECT_EQ(codegen_state().compile, nullptr);
}

}  // namespace
