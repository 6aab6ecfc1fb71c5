// Variables in every RAM bank of a chip, compiled by zekw, assembled by gpasm
// and run in gpsim: the compiler places globals, parameters and locals past
// bank 0 and selects the bank of each one that an instruction names, so every
// value that the program writes lands in its own cell and reads back as the
// host computes it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "compiler/passes/tests/e2e_support.h"
#include "testsupport/pic_harness.h"

namespace {

using e2e::hex8;

struct Chip {
    const char* name;
    int banks;    // RAM banks holding general-purpose registers
    int globals;  // char globals: enough to fill bank 0 and reach the last bank
};

void PrintTo(const Chip& chip, std::ostream* out) { *out << chip.name; }

std::string chip_name(const ::testing::TestParamInfo<Chip>& info) { return info.param.name; }

// The distance between banks and the region every bank maps (both chips).
constexpr unsigned STRIDE = 0x80;
constexpr unsigned SHARED_FIRST = 0x70;

unsigned bank_of(unsigned address) { return address % STRIDE >= SHARED_FIRST ? 0 : address / STRIDE; }

// Chained functions put0 .. put(FUNCTIONS - 1): each writes its share of
// the globals, fills its locals, calls the next, and after the return copies
// locals into globals. All the chain's locals are live at once, so each has a
// cell of its own and keeps its value to the end of the run.
constexpr int FUNCTIONS = 6;
constexpr unsigned FIRST_ARGUMENT = 0x5C;
// 16-bit globals, declared among the char globals.
constexpr int WORDS = 8;
// The check values are declared after this many char globals.
constexpr int CHECKS_AFTER = 19;

// A program and the value that each of its variables must hold at the end.
struct Program {
    std::string source;
    std::map<std::string, unsigned> bytes;  // symbol -> value
    std::map<std::string, unsigned> words;  // 16-bit symbol -> value
    std::set<std::string> locals;           // symbols of parameters and locals
};

unsigned swap_nibbles(unsigned v) { return ((v << 4) | (v >> 4)) & 0xFF; }

// The writes of one global: a few instructions of every kind that names a
// file register, each leaving a known value. final holds the values already
// written, so that a global can be copied from one written before it (most
// often in another bank), or changed by a skip that tests one.
std::string write_global(int i, std::vector<unsigned>& final) {
    const std::string g = "_v" + std::to_string(i);
    const unsigned v = (static_cast<unsigned>(i) * 37 + 11) & 0xFF;
    std::string s;
    unsigned result = v;
    const int far = i >= 97 ? i - 97 : -1;  // a global about one bank before this one
    switch (far >= 0 ? i % 16 : i % 14) {
    case 0: s = " movlw " + hex8(v) + "\n movwf " + g + "\n"; break;
    case 1: s = " movlw " + hex8(v - 1) + "\n movwf " + g + "\n incf " + g + ", F\n"; break;
    case 2: s = " movlw " + hex8(v + 1) + "\n movwf " + g + "\n decf " + g + ", F\n"; break;
    case 3: s = " movlw " + hex8(~v) + "\n movwf " + g + "\n comf " + g + ", F\n"; break;
    case 4: s = " movlw " + hex8(swap_nibbles(v)) + "\n movwf " + g + "\n swapf " + g + ", F\n"; break;
    case 5: s = " clrf " + g + "\n movlw " + hex8(v) + "\n iorwf " + g + ", F\n"; break;
    case 6: s = " movlw " + hex8(v ^ 0x5A) + "\n movwf " + g + "\n movlw 0x5a\n xorwf " + g + ", F\n"; break;
    case 7: s = " movlw " + hex8(v - 0x21) + "\n movwf " + g + "\n movlw 0x21\n addwf " + g + ", F\n"; break;
    case 8:
        s = " movlw " + hex8(v ^ 0x90) + "\n movwf " + g + "\n" + (v & 0x10 ? " bsf " : " bcf ") + g + ", 4\n" +
            (v & 0x80 ? " bsf " : " bcf ") + g + ", 7\n";
        break;
    case 9:
        s = " movlw " + hex8(v >> 1) + "\n movwf " + g + "\n" + (v & 1 ? " bsf" : " bcf") + " STATUS, C\n";
        s += " rlf " + g + ", F\n";
        break;
    case 10:
        s = " movlw " + hex8(v << 1 | 1) + "\n movwf " + g + "\n" + (v & 0x80 ? " bsf" : " bcf") + " STATUS, C\n";
        s += " rrf " + g + ", F\n";
        break;
    case 11: s = " movlw " + hex8(v + 1) + "\n movwf " + g + "\n decfsz " + g + ", F\n nop\n"; break;
    case 12: s = " movlw " + hex8(v + 0x13) + "\n movwf " + g + "\n movlw 0x13\n subwf " + g + ", F\n"; break;
    case 13: s = " movlw 0xff\n movwf " + g + "\n movlw " + hex8(v) + "\n andwf " + g + ", F\n"; break;
    case 14: {
        // A copy from another bank.
        const std::string from = "_v" + std::to_string(far);
        s = " movf " + from + ", W\n movwf " + g + "\n";
        result = final[static_cast<std::size_t>(far)];
        break;
    }
    case 15: {
        // Instructions on this global guarded by bit tests of one in
        // another bank: one of the two runs, whatever the bit is.
        const std::string from = "_v" + std::to_string(far);
        s = " movlw " + hex8(v - 1) + "\n movwf " + g + "\n btfss " + from + ", 0\n incf " + g + ", F\n btfsc " + from +
            ", 0\n incf " + g + ", F\n";
        break;
    }
    }
    final.push_back(result & 0xFF);
    return s;
}

Program bank_program(const Chip& chip) {
    Program p;
    std::string& s = p.source;
    std::vector<unsigned> final;
    // The globals, with the 16-bit ones spread among them.
    for (int i = 0; i < chip.globals; ++i) {
        s += "char v" + std::to_string(i) + ";\n";
        if (i % (chip.globals / WORDS) == chip.globals / WORDS - 1 && i / (chip.globals / WORDS) < WORDS)
            s += "int w" + std::to_string(i / (chip.globals / WORDS)) + ";\n";
        // In bank 0, past the shared cells: each function writes its check
        // value last, so it returns with bank 0 selected to a caller whose
        // variables lie in a higher bank.
        if (i == CHECKS_AFTER)
            for (int k = 0; k < FUNCTIONS; ++k) s += "char chk" + std::to_string(k) + ";\n";
    }

    const int share = chip.globals / FUNCTIONS;
    unsigned argument = FIRST_ARGUMENT;
    std::vector<std::string> functions;
    for (int k = 0; k < FUNCTIONS; ++k) {
        const std::string f = "put" + std::to_string(k);
        auto local = [&](const char* name) { return std::string("_") + name + "_" + f; };
        std::string body = "void " + f +
                           "(char p)\n{\n char a;\n char b;\n char c;\n char d;\n char e;\n"
                           " int t;\n asm {\n";
        const int first = k * share;
        const int last = k == FUNCTIONS - 1 ? chip.globals : first + share;
        for (int i = first; i < last; ++i) body += write_global(i, final);
        for (int w = k; w < WORDS; w += FUNCTIONS) {
            const unsigned value = 0x1357u * static_cast<unsigned>(w + 1) & 0xFFFF;
            const std::string name = "_w" + std::to_string(w);
            body += " movlw " + hex8(value) + "\n movwf " + name + "\n";
            body += " movlw " + hex8(value >> 8) + "\n movwf " + name + "+1\n";
            p.words[name] = value;
        }
        // The locals: from the parameter, from a global of this share, and
        // from each other.
        const int source_global = first + share / 2;
        const unsigned a = argument, b = final[static_cast<std::size_t>(source_global)];
        const unsigned c = swap_nibbles(a), d = a ^ b, e = ~a & 0xFF;
        const unsigned next = (a + b) & 0xFF;
        body += " movf param00_" + f + ", W\n movwf " + local("a") + "\n";
        body += " movf _v" + std::to_string(source_global) + ", W\n movwf " + local("b") + "\n";
        body += " swapf " + local("a") + ", W\n movwf " + local("c") + "\n";
        body += " movf " + local("a") + ", W\n xorwf " + local("b") + ", W\n movwf " + local("d") + "\n";
        body += " comf " + local("a") + ", W\n movwf " + local("e") + "\n";
        body += " movf " + local("e") + ", W\n movwf " + local("t") + "\n movf " + local("c") + ", W\n movwf " +
                local("t") + "+1\n";
        p.bytes["param00_" + f] = a;
        p.bytes[local("a")] = a;
        p.bytes[local("b")] = b;
        p.bytes[local("c")] = c;
        p.bytes[local("d")] = d;
        p.bytes[local("e")] = e;
        p.words[local("t")] = c << 8 | e;
        for (const char* name : {"a", "b", "c", "d", "e", "t"}) p.locals.insert(local(name));
        p.locals.insert("param00_" + f);
        if (k + 1 < FUNCTIONS) {
            const std::string callee = "put" + std::to_string(k + 1);
            body += " movf " + local("a") + ", W\n addwf " + local("b") + ", W\n movwf param00_" + callee + "\n";
            body += " call _" + callee + "\n";
        }
        // After the deeper calls, this function's locals are still its own.
        body += " movf " + local("d") + ", W\n movwf _chk" + std::to_string(k) + "\n";
        p.bytes["_chk" + std::to_string(k)] = d;
        body += " }\n}\n";
        functions.push_back(body);
        argument = next;
    }
    // Callees are declared before their callers.
    for (auto it = functions.rbegin(); it != functions.rend(); ++it) s += *it;
    s += "void main(void)\n{\n asm {\n movlw " + hex8(FIRST_ARGUMENT) + "\n movwf param00_put0\n call _put0\n }\n";
    s += e2e::stop_loop() + "}\n";
    for (int i = 0; i < chip.globals; ++i) p.bytes["_v" + std::to_string(i)] = final[static_cast<std::size_t>(i)];
    return p;
}

class VariablesInEveryBank : public ::testing::TestWithParam<Chip> {};

TEST_P(VariablesInEveryBank, ReadBackAsWrittenAtTheirPlacedAddresses) {
    ZEK_REQUIRE_GPUTILS();
    const Chip& chip = GetParam();
    const Program program = bank_program(chip);
    std::vector<zek_test::Var> vars;
    for (const auto& [name, value] : program.bytes) vars.emplace_back(name);
    for (const auto& [name, value] : program.words) vars.push_back(zek_test::word(name));
    zek_test::RunOptions options;
    options.stop = e2e::kStop;
    options.max_cycles = 20000;
    const zek_test::RunResult r = zek_test::compile_and_run(chip.name, program.source, {}, vars, options);
    ASSERT_TRUE(r.ok()) << e2e::why(r);

    // The program reaches what it is meant to: globals in every bank, and
    // parameters or locals in the last one.
    std::map<int, int> globals_in_bank, locals_in_bank;
    for (const zek_test::Var& v : vars) {
        const unsigned address = r.assembly.symbols.at(v.name);
        (program.locals.count(v.name) ? locals_in_bank : globals_in_bank)[static_cast<int>(bank_of(address))]++;
    }
    for (int bank = 0; bank < chip.banks; ++bank) EXPECT_GT(globals_in_bank[bank], 0) << "no global in bank " << bank;
    EXPECT_GT(locals_in_bank[chip.banks - 1], 0) << "no parameter or local in the last bank";
    // The callees return with bank 0 selected to callers whose locals lie
    // in another bank.
    EXPECT_EQ(bank_of(r.assembly.symbols.at("_chk0")), 0u);
    EXPECT_NE(bank_of(r.assembly.symbols.at("_d_put0")), 0u);

    int wrong = 0;
    for (const auto& [name, value] : program.bytes) {
        if (r[name] == value) continue;
        ADD_FAILURE() << name << " at 0x" << std::hex << r.assembly.symbols.at(name) << " holds 0x" << r[name]
                      << ", not 0x" << value;
        if (++wrong == 20) break;
    }
    for (const auto& [name, value] : program.words)
        EXPECT_EQ(r[name], value) << name << " at 0x" << std::hex << r.assembly.symbols.at(name);
}

INSTANTIATE_TEST_SUITE_P(Chips, VariablesInEveryBank,
                         ::testing::Values(Chip{"PIC16F877", 4, 290}, Chip{"PIC16F628", 3, 150}), chip_name);

}  // namespace

namespace {

// The registers of bank 1 (TRISB, OPTION_REG) written from C reach bank 1
// also on chips whose variables all lie in shared RAM, and the port and the
// variables written after them still reach bank 0.
TEST(RegistersInBankOne, WrittenFromCReachTheirBank) {
    ZEK_REQUIRE_GPUTILS();
    for (const char* chip : {"PIC16F84", "PIC16F877"}) {
        SCOPED_TRACE(chip);
        const std::string source = std::string("char seen;\nchar after;\nvoid main(void)\n{\n") +
                                   " TRISB = 0x0F;\n OPTION_REG = 0x08;\n PORTB = 0xA0;\n seen = TRISB;\n"
                                   " after = 0x5A;\n" +
                                   e2e::stop_loop() + "}\n";
        zek_test::RunOptions options;
        options.stop = e2e::kStop;
        options.max_cycles = 2000;
        const zek_test::RunResult r = zek_test::compile_and_run(chip, source, {}, {"_seen", "_after"}, options);
        ASSERT_TRUE(r.ok()) << r.error << "\n" << r.compiler_messages;
        EXPECT_EQ(r.sim.ram[0x86], 0x0F);  // TRISB
        EXPECT_EQ(r.sim.ram[0x81], 0x08);  // OPTION_REG
        EXPECT_EQ(r["_seen"], 0x0Fu);
        EXPECT_EQ(r["_after"], 0x5Au);
    }
}

}  // namespace

namespace {

// The PIC16C62x chips whose RAM lies all in bank 0 still keep OPTION_REG,
// TRISA and TRISB in bank 1. gpsim models none of them: they run on the
// PIC16F628, which has their core, registers and RAM (0x20-0x7F, 0x70-0x7F
// mapped into every bank) at the same addresses; the PIC16C620 and PIC16C621,
// which lack 0x70-0x7F, use none of it.
struct BankZeroChip {
    const char* name;
    bool shared;  // 0x70-0x7F is RAM, mapped into bank 1: interrupts can save W there
};

void PrintTo(const BankZeroChip& chip, std::ostream* out) { *out << chip.name; }

const BankZeroChip kBankZeroRamChips[] = {
    {"PIC16C620", false}, {"PIC16C621", false}, {"PIC16C620A", true}, {"PIC16CR620A", true},
    {"PIC16C621A", true}, {"PIC16CE623", true}, {"PIC16CE624", true},
};

constexpr const char* kStandIn = "PIC16F628";

class BankOneRegisters : public ::testing::TestWithParam<BankZeroChip> {};

zek_test::RunOptions stand_in_run(std::uint64_t max_cycles) {
    zek_test::RunOptions options;
    options.stop = e2e::kStop;
    options.max_cycles = max_cycles;
    options.simulated_chip = kStandIn;
    return options;
}

// TMR0 counts the instruction clock only once OPTION_REG = 0x88 reaches bank
// 1: written into bank 0 it lands on TMR0 and the timer never overflows.
TEST_P(BankOneRegisters, TimerZeroOverflowsAfterOptionRegIsSet) {
    ZEK_REQUIRE_GPUTILS();
    const BankZeroChip& chip = GetParam();
    const std::string source = std::string("char ticks;\nchar seen;\nvoid main(void)\n{\n") +
                               " TRISB = 0x0F;\n OPTION_REG = 0x88;\n TMR0 = 0;\n INTCON = 0;\n"
                               " while (ticks != 5) {\n  if (INTCON & 4) {\n   INTCON = 0;\n   ticks++;\n  }\n }\n"
                               " seen = OPTION_REG;\n" +
                               e2e::stop_loop() + "}\n";
    for (const char* level : {"-O0", "-O2"}) {
        SCOPED_TRACE(level);
        const zek_test::RunResult r =
            zek_test::compile_and_run(chip.name, source, {level}, {"_ticks", "_seen"}, stand_in_run(20000));
        ASSERT_TRUE(r.ok()) << e2e::why(r);
        EXPECT_EQ(r["_ticks"], 5u);
        EXPECT_EQ(r["_seen"], 0x88u);
        EXPECT_EQ(r.sim.ram[0x81], 0x88);  // OPTION_REG
        EXPECT_EQ(r.sim.ram[0x86], 0x0F);  // TRISB
    }
}

// Five timer-0 interrupts, counted by the interrupt function; its saves of W
// and STATUS lie in the RAM both banks map.
TEST_P(BankOneRegisters, FiveTimerInterruptsAreCounted) {
    ZEK_REQUIRE_GPUTILS();
    const BankZeroChip& chip = GetParam();
    const std::string source =
        std::string("char ticks;\nvoid interrupt(void)\n{\n clear_bit(INTCON, 2);\n ticks++;\n}\n") +
        "void main(void)\n{\n OPTION_REG = 0x88;\n TMR0 = 0;\n INTCON = 0xA0;\n"
        " while (ticks != 5) ;\n INTCON = 0;\n" +
        e2e::stop_loop() + "}\n";
    if (!chip.shared) {
        // No cell is reached from both banks: W cannot be saved.
        const e2e::Compile c = e2e::compile_only(chip.name, source);
        EXPECT_EQ(c.exit_code, 1) << c.err;
        EXPECT_NE(c.err.find("The interrupt's context can not be saved on " + std::string(chip.name) +
                             ": no RAM is shared by all its banks"),
                  std::string::npos)
            << c.err;
        return;
    }
    for (const char* level : {"-O0", "-O2"}) {
        SCOPED_TRACE(level);
        const zek_test::RunResult r =
            zek_test::compile_and_run(chip.name, source, {level}, {"_ticks"}, stand_in_run(20000));
        ASSERT_TRUE(r.ok()) << e2e::why(r);
        EXPECT_EQ(r["_ticks"], 5u);
        for (const char* save : {"__int_save_cont_W", "__int_save_cont_STATUS"}) {
            ASSERT_EQ(r.assembly.symbols.count(save), 1u) << save;
            EXPECT_GE(r.assembly.symbols.at(save), 0x70u) << save;
            EXPECT_LE(r.assembly.symbols.at(save), 0x7Fu) << save;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ChipsWithAllRamInBankZero, BankOneRegisters, ::testing::ValuesIn(kBankZeroRamChips),
                         [](const ::testing::TestParamInfo<BankZeroChip>& chip) {
                             return std::string(chip.param.name);
                         });

}  // namespace
