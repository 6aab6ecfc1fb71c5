// The software serial port run for real: putchar and getchar compiled by
// zekw, assembled by gpasm and run by gpsim. The transmit pin's level is read
// from gpsim's log of the port register's writes, with their instruction
// cycles; the receive pin is driven by a gpsim stimulus that changes level at
// the instruction cycles of a frame sent at the baud rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pic_harness.h"

namespace {

const char* const kStop = "asm: {\nend_of_test\n}\n asm goto end_of_test\n";

// 4 MHz, one instruction cycle a microsecond; 9600 baud.
constexpr double kBitCycles = 1000000.0 / 9600.0;

// The level of one pin after each write of its port register.
struct Level {
    std::uint64_t cycle;
    int high;
};

std::vector<Level> pin_levels(const std::vector<zek_test::RegisterWrite>& writes, const std::string& port, int pin) {
    std::vector<Level> out;
    for (const zek_test::RegisterWrite& w : writes)
        if (w.name == port) out.push_back({w.cycle, static_cast<int>(w.value >> pin & 1u)});
    return out;
}

// The level at a cycle: that of the last write at or before it.
int level_at(const std::vector<Level>& levels, double cycle, int idle) {
    int level = idle;
    for (const Level& l : levels)
        if (static_cast<double>(l.cycle) <= cycle) level = l.high;
    return level;
}

// The cycles at which the pin changed level, from the first write on.
std::vector<std::uint64_t> edges(const std::vector<Level>& levels, int idle) {
    std::vector<std::uint64_t> out;
    int level = idle;
    for (const Level& l : levels) {
        if (l.high != level) out.push_back(l.cycle);
        level = l.high;
    }
    return out;
}

// The frames on the pin: at each start edge (away from the idle level) the
// eight data bits sampled in the middle of their bit times, least
// significant first, and the stop bit; the next frame is looked for after
// it. -1 for a frame whose stop bit is not at the idle level.
std::vector<int> decode_frames(const std::vector<Level>& levels, int idle) {
    std::vector<int> bytes;
    double after = -1;
    for (std::uint64_t start : edges(levels, idle)) {
        if (static_cast<double>(start) <= after || level_at(levels, static_cast<double>(start), idle) == idle) continue;
        int byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const int level = level_at(levels, static_cast<double>(start) + (bit + 1.5) * kBitCycles, idle);
            if (level != idle) continue;  // a 1 is the idle level
            byte |= 1 << bit;
        }
        const double stop = static_cast<double>(start) + 9.5 * kBitCycles;
        bytes.push_back(level_at(levels, stop, idle) == idle ? byte : -1);
        after = stop;
    }
    return bytes;
}

// The TX program: the port idle, then 'U' (every bit a change of level) and
// 0xA3 sent back to back.
std::string transmit_program(const std::string& pragmas, const char* port, const char* tris, int idle_value) {
    return pragmas + "char done;\nvoid main(void)\n{\n    " + tris + " = 0;\n    " + port + " = " +
           std::to_string(idle_value) + ";\n    putchar('U');\n    putchar(0xA3);\n    done = 1;\n" + kStop + "}\n";
}

struct TransmitCase {
    const char* what;
    const char* chip;
    std::string pragmas;
    const char* port;   // the register as the C program names it
    const char* tris;
    const char* gpsim_port;
    int pin;
    int idle;           // the line's idle level on the pin
};

class Rs232Transmit : public ::testing::TestWithParam<TransmitCase> {};

TEST_P(Rs232Transmit, StartBitEightDataBitsLsbFirstAndStopBitEachOneBitTimeLong) {
    ZEK_REQUIRE_GPUTILS();
    const TransmitCase& c = GetParam();
    zek_test::RunOptions options;
    options.max_cycles = 20000;
    options.log_writes = {c.gpsim_port};
    auto r = zek_test::compile_and_run(c.chip, transmit_program(c.pragmas, c.port, c.tris, c.idle ? 0xFF : 0),
                                       {}, {"_done"}, options);
    ASSERT_TRUE(r.ok()) << r.error << r.compiler_messages;
    EXPECT_EQ(r["_done"], 1u);

    const std::vector<Level> levels = pin_levels(r.sim.writes, c.gpsim_port, c.pin);
    ASSERT_FALSE(levels.empty());
    // 'U' = 01010101: the start bit and the eight data bits each change the
    // level, the stop bit goes back to idle: ten edges, nine bit times.
    const std::vector<std::uint64_t> e = edges(levels, c.idle);
    ASSERT_GE(e.size(), 10u);
    for (std::size_t bit = 0; bit < 9; ++bit) {
        const double width = static_cast<double>(e[bit + 1] - e[bit]);
        EXPECT_LE(std::fabs(width - kBitCycles), 0.02 * kBitCycles)
            << (bit == 0 ? std::string("start bit") : "data bit " + std::to_string(bit - 1)) << " is " << width
            << " cycles long, one bit is " << kBitCycles;
    }
    EXPECT_EQ(decode_frames(levels, c.idle), (std::vector<int>{0x55, 0xA3}));
}

INSTANTIATE_TEST_SUITE_P(
    Chips, Rs232Transmit,
    ::testing::Values(TransmitCase{"defaults", "PIC16F84", "", "PORTA", "TRISA", "porta", 2, 1},
                      TransmitCase{"inverted", "PIC16F84", "#pragma TRUE_RS232 0\n", "PORTA", "TRISA", "porta", 2, 0}),
    [](const auto& p) { return std::string(p.param.what); });

// Chips with several code pages and RAM banks: the page instructions around
// the call of the bit delay and the second bank bit of the pin's bank
// selection are counted in every bit, and the routines' variables lie in
// shared RAM, where no bank selection reaches them; without that, the
// globals that fill the shared RAM and the first bank here would push them
// into bank 1.
const std::string kBankFillers = [] {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "char filler" + std::to_string(i) + ";\n";
    return text + "void touch_fillers(void)\n{\n    filler0 = 1;\n    filler99 = 1;\n}\n";
}();

INSTANTIATE_TEST_SUITE_P(
    PagedChips, Rs232Transmit,
    ::testing::Values(TransmitCase{"portb", "PIC16F877", "#pragma RS232_TXPORT PORTB\n#pragma RS232_TXPIN 5\n",
                                   "PORTB", "TRISB", "portb", 5, 1},
                      TransmitCase{"filled_banks", "PIC16F877",
                                   "#pragma RS232_TXPORT PORTB\n#pragma RS232_TXPIN 5\n" + kBankFillers, "PORTB",
                                   "TRISB", "portb", 5, 1},
                      TransmitCase{"filled_banks_876", "PIC16F876",
                                   "#pragma RS232_TXPORT PORTB\n#pragma RS232_TXPIN 5\n" + kBankFillers, "PORTB",
                                   "TRISB", "portb", 5, 1}),
    [](const auto& p) { return std::string(p.param.what); });

// ---------------------------------------------------------------------------
// Receiving

// The changes of level of a line that sends the bytes, the first start bit
// at the cycle given and each next frame two bit times after the last stop
// bit began.
std::vector<std::pair<std::uint64_t, int>> frames_on_line(const std::vector<int>& bytes, double first, int idle) {
    std::vector<std::pair<std::uint64_t, int>> changes;
    double start = first;
    for (int byte : bytes) {
        std::vector<int> bits = {0};
        for (int i = 0; i < 8; ++i) bits.push_back(byte >> i & 1);
        bits.push_back(1);
        for (std::size_t i = 0; i < bits.size(); ++i) {
            const int level = idle ? bits[i] : 1 - bits[i];
            changes.push_back({static_cast<std::uint64_t>(std::llround(start + static_cast<double>(i) * kBitCycles)), level});
        }
        start += 11 * kBitCycles;
    }
    return changes;
}

struct ReceiveCase {
    const char* what;
    const char* chip;
    std::string pragmas;
    const char* gpsim_pin;
    int idle;
};

class Rs232Receive : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(Rs232Receive, BytesSentAtTheBaudRateAreReadIntoRam) {
    ZEK_REQUIRE_GPUTILS();
    const ReceiveCase& c = GetParam();
    const std::vector<int> sent = {0xA5, 0x3C, 0x00, 0xFF};
    const std::string program = c.pragmas +
                                "char r0, r1, r2, r3;\nvoid main(void)\n{\n"
                                "    r0 = getchar();\n    r1 = getchar();\n    r2 = getchar();\n    r3 = getchar();\n" +
                                kStop + "}\n";
    zek_test::RunOptions options;
    options.max_cycles = 20000;
    options.stimuli = {{c.gpsim_pin, c.idle, frames_on_line(sent, 500, c.idle)}};
    auto r = zek_test::compile_and_run(c.chip, program, {}, {"_r0", "_r1", "_r2", "_r3"}, options);
    ASSERT_TRUE(r.ok()) << r.error << r.compiler_messages;
    EXPECT_EQ(r["_r0"], 0xA5u);
    EXPECT_EQ(r["_r1"], 0x3Cu);
    EXPECT_EQ(r["_r2"], 0x00u);
    EXPECT_EQ(r["_r3"], 0xFFu);
}

INSTANTIATE_TEST_SUITE_P(
    Chips, Rs232Receive,
    ::testing::Values(ReceiveCase{"defaults", "PIC16F84", "", "porta1", 1},
                      ReceiveCase{"inverted", "PIC16F84", "#pragma TRUE_RS232 0\n", "porta1", 0},
                      ReceiveCase{"portb", "PIC16F877", "#pragma RS232_RXPORT PORTB\n#pragma RS232_RXPIN 0\n",
                                  "portb0", 1}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
