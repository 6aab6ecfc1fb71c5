// The SX model's clock count and port pins, against counts worked out by
// hand from the SX data sheets' timing. Turbo mode: one clock an
// instruction, three for one that loads the program counter (jmp, call, the
// returns, a write to PC), two for a skip that skips whatever it skips, four
// for iread; bank and page lines are plain one-clock instructions. The
// SX18/28's compatible mode: four clocks a cycle, two cycles for a jump and
// for a skip that skips.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sx_model.h"

namespace {

using zek_test::SxModel;

// Instruction words (the SX's 12-bit encodings).
std::uint16_t nop() { return 0x000; }
std::uint16_t mov_w_lit(unsigned k) { return static_cast<std::uint16_t>(0xC00 | k); }
std::uint16_t mov_f_w(unsigned f) { return static_cast<std::uint16_t>(0x020 | f); }
std::uint16_t jmp(unsigned a) { return static_cast<std::uint16_t>(0xA00 | a); }
std::uint16_t call(unsigned a) { return static_cast<std::uint16_t>(0x900 | a); }
std::uint16_t ret() { return 0x00C; }
std::uint16_t retp() { return 0x00D; }
std::uint16_t retw(unsigned k) { return static_cast<std::uint16_t>(0x800 | k); }
std::uint16_t decsz(unsigned f) { return static_cast<std::uint16_t>(0x2E0 | f); }
std::uint16_t incsz(unsigned f) { return static_cast<std::uint16_t>(0x3E0 | f); }
std::uint16_t snb(unsigned f, unsigned b) { return static_cast<std::uint16_t>(0x600 | b << 5 | f); }
std::uint16_t sb(unsigned f, unsigned b) { return static_cast<std::uint16_t>(0x700 | b << 5 | f); }
std::uint16_t setb(unsigned f, unsigned b) { return static_cast<std::uint16_t>(0x500 | b << 5 | f); }
std::uint16_t clrb(unsigned f, unsigned b) { return static_cast<std::uint16_t>(0x400 | b << 5 | f); }
std::uint16_t page(unsigned n) { return static_cast<std::uint16_t>(0x010 | n); }
std::uint16_t bank(unsigned n) { return static_cast<std::uint16_t>(0x018 | n); }
std::uint16_t iread() { return 0x041; }

constexpr unsigned kRa = 5;
constexpr unsigned kCell = 0x10;  // a register of bank 0

struct CycleCase {
    const char* what;
    std::vector<std::uint16_t> words;  // from address 0
    unsigned stop;                     // the address the run ends at
    bool ra1_high;                     // the level port A's pin 1 reads
    std::uint64_t clocks;              // by hand, in turbo mode
    std::uint64_t compatible_clocks;   // and in compatible mode
};

TEST(SxModelCycles, InstructionsTakeTheDataSheetsClocks) {
    const std::vector<CycleCase> cases = {
        {"plain instructions, bank and page: one each",
         {nop(), mov_w_lit(5), page(0), bank(0), mov_f_w(kCell)},
         5,
         true,
         5,
         20},
        {"jmp: three", {jmp(2), nop(), nop()}, 3, true, 3 + 1, 8 + 4},
        {"call and ret: three each", {call(3), nop(), nop(), ret()}, 1, true, 3 + 3, 8 + 8},
        {"retp and retw: three each", {call(4), call(5), nop(), nop(), retp(), retw(9)}, 2, true, 3 + 3 + 3 + 3, 32},
        {"iread: four", {mov_w_lit(0), iread()}, 2, true, 1 + 4, 4 + 16},
        {"a write to PC: three", {mov_w_lit(3), mov_f_w(2), nop(), nop()}, 4, true, 1 + 3 + 1, 4 + 8 + 4},
        // decsz of 1 skips the jump (two); of 2 it runs on into the jump.
        {"decsz that skips: two",
         {mov_w_lit(1), mov_f_w(kCell), decsz(kCell), jmp(7), nop()},
         5,
         true,
         1 + 1 + 2 + 1,
         4 + 4 + 8 + 4},
        {"decsz that does not skip, then the jump",
         {mov_w_lit(2), mov_f_w(kCell), decsz(kCell), jmp(5), nop(), nop()},
         6,
         true,
         1 + 1 + 1 + 3 + 1,
         4 + 4 + 4 + 8 + 4},
        {"incsz that skips: two",
         {mov_w_lit(255), mov_f_w(kCell), incsz(kCell), jmp(7), nop()},
         5,
         true,
         1 + 1 + 2 + 1,
         20},
        // The pin read through the port's input: snb skips a low pin, sb a
        // high one.
        {"snb of a low pin skips: two", {snb(kRa, 1), jmp(4), nop(), nop()}, 3, false, 2 + 1, 8 + 4},
        {"snb of a high pin runs the jump", {snb(kRa, 1), jmp(3), nop(), nop()}, 4, true, 1 + 3 + 1, 4 + 8 + 4},
        {"sb of a high pin skips: two", {sb(kRa, 1), jmp(4), nop(), nop()}, 3, true, 2 + 1, 8 + 4},
        // The wait loop of the serial routines' receive side: each pass
        // tests and jumps back, four clocks; a low pin leaves it in two.
        {"a bit test loop on a low pin", {snb(kRa, 1), jmp(0), nop()}, 2, false, 2, 8},
    };
    for (const CycleCase& c : cases) {
        for (bool turbo : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (turbo ? "" : " (compatible mode)"));
            SxModel m("SX28AC");
            std::string error;
            ASSERT_TRUE(m.load_words(c.words, &error)) << error;
            m.set_turbo(turbo);
            m.set_pc(0);
            m.set_port_input([&](unsigned port, std::uint8_t written, std::uint64_t) {
                if (port != kRa) return written;
                return static_cast<std::uint8_t>(c.ra1_high ? written | 2 : written & ~2);
            });
            const SxModel::RunResult r = m.run(100, c.stop);
            ASSERT_TRUE(r.reached) << r.error;
            EXPECT_EQ(m.clocks(), turbo ? c.clocks : c.compatible_clocks);
        }
    }
}

// Every write to a port register is kept with the clock its instruction
// began at; a bit operation on a port reads the pins and writes the port.
// The SX52BD's ports D and E (registers 8 and 9) are ports too; on the
// SX28AC register 8 is RAM.
TEST(SxModelCycles, PortWritesCarryTheirClock) {
    SxModel m("SX28AC");
    std::string error;
    ASSERT_TRUE(
        m.load_words({nop(), jmp(2), clrb(kRa, 2), mov_w_lit(0x5A), mov_f_w(6), mov_f_w(8), setb(kRa, 2)}, &error))
        << error;
    m.set_pc(0);
    m.set_ram(kRa, 0xFF);
    ASSERT_TRUE(m.run(100, 7).reached);
    const std::vector<SxModel::PortWrite>& writes = m.port_writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].port, kRa);
    EXPECT_EQ(writes[0].value, 0xFB);
    EXPECT_EQ(writes[0].clock, 4u);  // after the nop (1) and the jmp (3)
    EXPECT_EQ(writes[1].port, 6u);
    EXPECT_EQ(writes[1].value, 0x5A);
    EXPECT_EQ(writes[1].clock, 6u);
    EXPECT_EQ(writes[2].port, kRa);
    EXPECT_EQ(writes[2].value, 0xFF);
    EXPECT_EQ(writes[2].clock, 8u);

    SxModel big("SX52BD");
    ASSERT_TRUE(big.load_words({mov_w_lit(3), mov_f_w(8), mov_f_w(9)}, &error)) << error;
    big.set_pc(0);
    ASSERT_TRUE(big.run(100, 3).reached);
    ASSERT_EQ(big.port_writes().size(), 2u);
    EXPECT_EQ(big.port_writes()[0].port, 8u);
    EXPECT_EQ(big.port_writes()[1].port, 9u);
}

}  // namespace
