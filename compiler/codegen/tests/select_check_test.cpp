// The page and bank check of finished programs: the walk over hand-made
// programs (paths that meet, routines that do or do not change the select
// bits, table entries), and whole compiles whose inline assembly changes a
// select bit behind the compiler's back, on each family.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compiler/codegen/check/select_check.h"
#include "compiler/devices/catalogue.h"
#include "compiler/driver/tests/driver_fixture.h"
#include "compiler/support/diagnostics.h"
#include "test_support.h"

namespace {

using Flow = CSelectInstruction::Flow;

// A small program of the walk's instructions, one word each from address 0.
class ProgramBuilder {
public:
    ProgramBuilder& label(const std::string& name) {
        m_program.labels.emplace_back(name, static_cast<int>(m_program.code.size()));
        return *this;
    }
    ProgramBuilder& add(CSelectInstruction insn) {
        insn.address = static_cast<std::int32_t>(m_program.code.size()) + m_base;
        insn.line = static_cast<int>(m_program.code.size()) + 1;
        insn.w = CSelectInstruction::W::keep;
        m_program.code.push_back(std::move(insn));
        return *this;
    }
    ProgramBuilder& plain() { return add({}); }
    ProgramBuilder& page(int page) {
        CSelectInstruction insn;
        insn.set_mask = 0x3;
        insn.set_value = static_cast<std::uint8_t>(page & 3);
        return add(insn);
    }
    ProgramBuilder& bank(int bank) {
        CSelectInstruction insn;
        insn.set_mask = 0x18;
        insn.set_value = static_cast<std::uint8_t>((bank & 3) << SELECT_BANK0);
        return add(insn);
    }
    ProgramBuilder& uses_bank(int bank) {
        CSelectInstruction insn;
        insn.bank = bank;
        insn.operand = "_v";
        return add(insn);
    }
    ProgramBuilder& flow(Flow flow, const std::string& target = "", bool skip = false) {
        CSelectInstruction insn;
        insn.flow = flow;
        insn.target = target;
        insn.skip = skip;
        return add(insn);
    }
    ProgramBuilder& skip() { return flow(Flow::next, "", true); }
    // The next instructions start at this address.
    ProgramBuilder& at(std::int32_t address) {
        m_base = address - static_cast<std::int32_t>(m_program.code.size());
        return *this;
    }

    const CSelectProgram& program() const { return m_program; }

private:
    CSelectProgram m_program;
    std::int32_t m_base = 0;
};

class SelectCheck : public zek_test::ReporterFixture {
protected:
    // Runs the walk with 512-word pages, two page and two bank bits, and
    // the reset at the first instruction; the error text, empty when none.
    std::string check(const ProgramBuilder& builder, std::uint8_t cleared = 0x1B) {
        CSelectSetup setup;
        setup.page_bits = 2;
        setup.bank_bits = 2;
        setup.page_words = 512;
        setup.cleared_at_reset = cleared;
        setup.reset = 0;
        bool ok = false;
        const std::string errors =
            zek_test::kept_reports([&] { return check_select_bits(builder.program(), setup); }, &ok);
        EXPECT_EQ(ok, errors.empty()) << errors;
        return errors;
    }
};

TEST_F(SelectCheck, JumpsNeedTheTargetsPageOnEveryPath) {
    // Straight code that selects page 1 before its jump there is right.
    ProgramBuilder right;
    right.page(1).flow(Flow::jump, "far").at(512).label("far").flow(Flow::jump, "far");
    EXPECT_EQ(check(right), "");

    // Without the select the jump lands in page 0.
    ProgramBuilder missing;
    missing.plain().flow(Flow::jump, "far").at(512).label("far").flow(Flow::jump, "far");
    EXPECT_NE(check(missing).find("line 2 ('') reaches far in page 1 while page 0 is selected"), std::string::npos);

    // Two paths meet at a label with different pages selected: a jump
    // behind it knows no page.
    ProgramBuilder meeting;
    meeting.skip()
        .flow(Flow::jump, "join")
        .page(1)
        .label("join")
        .flow(Flow::jump, "far")
        .at(512)
        .label("far")
        .flow(Flow::jump, "far");
    EXPECT_NE(check(meeting).find("reaches far in page 1 while no known page is selected"), std::string::npos);
}

TEST_F(SelectCheck, CallsKeepWhatTheRoutineLeavesAlone) {
    // A routine that selects no page leaves the caller's selection.
    ProgramBuilder leaf;
    leaf.flow(Flow::call, "table")
        .flow(Flow::jump, "loop")
        .label("loop")
        .flow(Flow::jump, "loop")
        .label("table")
        .flow(Flow::leave);
    EXPECT_EQ(check(leaf), "");

    // One that selects another page, also through a routine it calls,
    // leaves no page the caller may rely on.
    ProgramBuilder paging;
    paging.flow(Flow::call, "outer")
        .flow(Flow::jump, "loop")
        .label("loop")
        .flow(Flow::jump, "loop")
        .label("outer")
        .flow(Flow::call, "inner")
        .flow(Flow::leave)
        .label("inner")
        .page(1)
        .flow(Flow::leave);
    EXPECT_NE(check(paging).find("line 2 ('') reaches loop in page 0 while no known page is selected"),
              std::string::npos);

    // A routine's entry knows the page of its call and nothing of the bank.
    ProgramBuilder entry;
    entry.flow(Flow::call, "routine")
        .label("stop")
        .flow(Flow::jump, "stop")
        .label("routine")
        .flow(Flow::jump, "body")
        .label("body")
        .uses_bank(0)
        .flow(Flow::leave);
    EXPECT_NE(check(entry).find("works on _v in bank 0 while no known bank is selected"), std::string::npos);
}

TEST_F(SelectCheck, BanksFollowTheSelectsAndTheReset) {
    ProgramBuilder program;
    program.uses_bank(0).bank(2).uses_bank(2).uses_bank(1);
    // The reset clears the bank bits on the 14-bit chips...
    EXPECT_NE(check(program).find("line 4 ('') works on _v in bank 1 while bank 2 is selected"), std::string::npos);
    // ...and leaves them as they were where FSR holds them.
    EXPECT_NE(check(program, 0x03).find("line 1 ('') works on _v in bank 0 while no known bank is selected"),
              std::string::npos);
}

TEST_F(SelectCheck, ComputedJumpsLandOnEachTableEntry) {
    // The entries after a computed jump run with its selection: an entry that
    // jumps on needs the page the code selected before the jump.
    ProgramBuilder program;
    CSelectInstruction computed;
    computed.computed = true;
    program.page(1)
        .add(computed)
        .flow(Flow::jump, "far")
        .flow(Flow::jump, "near")
        .label("near")
        .flow(Flow::jump, "near")
        .at(512)
        .label("far")
        .flow(Flow::jump, "far");
    EXPECT_NE(check(program).find("line 4 ('') reaches near in page 0 while page 1 is selected"), std::string::npos);
}

// Whole compiles: inline assembly that changes a select bit behind the
// compiler's back leaves code that the check refuses, naming the line.
class SelectCheckCompile : public zek_test::DriverFixture {
protected:
    std::string compile(const std::string& chip, const std::string& level, const std::string& source,
                        const std::string& out) {
        zek_test::write_file("prog.c", source);
        const int result = run("-P" + chip + " " + level + " -o" + out + " prog.c");
        const std::string err = zek_test::read_file("prog.err");
        if (result == 0) return "";
        EXPECT_FALSE(std::filesystem::exists(out)) << "a failed compile leaves no assembly";
        return err;
    }
};

TEST_F(SelectCheckCompile, RefusesCodeWhoseSelectBitsWereChangedBehindItsBack) {
    // Eighteen globals fill the 16F877's shared RAM, so a and b lie in bank 0.
    // A bank bit that inline code sets is read, not changed behind the
    // compiler's back: b gets its bank selected again.
    std::string globals = "char ";
    for (int i = 0; i < 18; ++i) globals += "p" + std::to_string(i) + ", ";
    const std::string uses =
        " p0 = 1; p1 = 1; p2 = 1; p3 = 1; p4 = 1; p5 = 1; p6 = 1; p7 = 1; p8 = 1; p9 = 1;\n"
        " p10 = 1; p11 = 1; p12 = 1; p13 = 1; p14 = 1; p15 = 1; p16 = 1; p17 = 1;\n";
    const std::string bank_changed =
        globals + "a, b;\nvoid main(void)\n{\n" + uses + " a = 1;\n asm bsf STATUS, RP0\n b = 2;\n while (1) ;\n}\n";
    EXPECT_EQ(compile("PIC16F877", "-O2", bank_changed, "prog.asm"), "");
    // So is a page bit: the jump after it selects its page again.
    for (const auto& [chip, line] :
         {std::pair{"PIC16C57", "asm bsf STATUS, PA0"}, {"PIC16F877", "asm bsf PCLATH, 4"}}) {
        SCOPED_TRACE(chip);
        const std::string source =
            std::string("char a;\nvoid main(void)\n{\n a = 1;\n ") + line + "\n while (1) ;\n}\n";
        EXPECT_EQ(compile(chip, "-O2", source, "prog.asm"), "");
    }

    struct Case {
        const char* chip;
        const char* asm_line;
        const char* out;
        const char* report;  // how the report begins
        const char* expected;
    };
    const Case cases[] = {
        // The SX page fixer selects the page again after a write to STATUS,
        // but cannot between a skip that writes it and the jump it guards:
        // such a skip is refused before the pages are fixed.
        {"SX28AC", "asm decsz 3", "prog.scn", "assembler error: 'decsz 3' changes the page bits of STATUS",
         "skips a jump or call: no page line can select that one's page"},
        {"SX52BD", "asm incsz STATUS", "prog.scn", "assembler error: 'incsz STATUS' changes the page bits of STATUS",
         "skips a jump or call: no page line can select that one's page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        const std::string source =
            std::string("char a;\nvoid main(void)\n{\n a = 1;\n ") + c.asm_line + "\n while (1) ;\n}\n";
        const std::string text = compile(c.chip, "-O2", source, c.out);
        EXPECT_NE(text.find(c.report), std::string::npos) << text;
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
}

// On every 14-bit chip, those whose RAM lies all in one bank or is all
// shared included, OPTION_REG lies in bank 1: a write of it after inline code
// selected bank 0 selects bank 1 again, and the bank proof takes the code.
TEST_F(SelectCheckCompile, ARegisterWrittenAfterInlineCodeChangedTheBankFindsItsBankOnEveryChip) {
    const std::string source =
        "void main(void)\n{\n OPTION_REG = 1;\n asm bcf STATUS, RP0\n OPTION_REG = 2;\n while (1) ;\n}\n";
    for (const CDeviceInfo& chip : g_device_table) {
        if (chip.family != FAMILY_PIC || is_pic16c5x_device(&chip) || is_pic12c5xx_device(&chip)) continue;
        SCOPED_TRACE(chip.name);
        ASSERT_EQ(compile(chip.name, "-O2", source, "prog.asm"), "");
        const std::string text = zek_test::read_file("prog.asm");
        const std::size_t inline_line = text.find("\tbcf STATUS, RP0\r\n\tmovlw D'2'");
        ASSERT_NE(inline_line, std::string::npos) << text;
        const std::size_t store = text.find("movwf OPTION_REG", inline_line);
        ASSERT_NE(store, std::string::npos) << text;
        EXPECT_NE(text.substr(inline_line, store - inline_line).find("bsf STATUS, RP0"), std::string::npos) << text;
    }
}

}  // namespace
