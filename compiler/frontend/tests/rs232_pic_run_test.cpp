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
std::vector<int> decode_frames(const std::vector<Level>& levels, int idle, double bit_cycles = kBitCycles) {
    std::vector<int> bytes;
    double after = -1;
    for (std::uint64_t start : edges(levels, idle)) {
        if (static_cast<double>(start) <= after || level_at(levels, static_cast<double>(start), idle) == idle) continue;
        int byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const int level = level_at(levels, static_cast<double>(start) + (bit + 1.5) * bit_cycles, idle);
            if (level != idle) continue;  // a 1 is the idle level
            byte |= 1 << bit;
        }
        const double stop = static_cast<double>(start) + 9.5 * bit_cycles;
        bytes.push_back(level_at(levels, stop, idle) == idle ? byte : -1);
        after = stop;
    }
    return bytes;
}

// 'U' = 01010101 sent first: the start bit and the eight data bits each
// change the level, the stop bit goes back to idle: ten edges, nine bit
// times, each within the tolerance (a fraction of a bit) of one bit.
void expect_bit_times_of_u(const std::vector<Level>& levels, int idle, double bit_cycles, double tolerance) {
    const std::vector<std::uint64_t> e = edges(levels, idle);
    ASSERT_GE(e.size(), 10u);
    for (std::size_t bit = 0; bit < 9; ++bit) {
        const double width = static_cast<double>(e[bit + 1] - e[bit]);
        EXPECT_LE(std::fabs(width - bit_cycles), tolerance * bit_cycles)
            << (bit == 0 ? std::string("start bit") : "data bit " + std::to_string(bit - 1)) << " is " << width
            << " cycles long, one bit is " << bit_cycles;
    }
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
    const char* port;  // the register as the C program names it
    const char* tris;
    const char* gpsim_port;
    int pin;
    int idle;  // the line's idle level on the pin
};

class Rs232Transmit : public ::testing::TestWithParam<TransmitCase> {};

TEST_P(Rs232Transmit, StartBitEightDataBitsLsbFirstAndStopBitEachOneBitTimeLong) {
    ZEK_REQUIRE_GPUTILS();
    const TransmitCase& c = GetParam();
    zek_test::RunOptions options;
    options.max_cycles = 20000;
    options.log_writes = {c.gpsim_port};
    auto r = zek_test::compile_and_run(c.chip, transmit_program(c.pragmas, c.port, c.tris, c.idle ? 0xFF : 0), {},
                                       {"_done"}, options);
    ASSERT_TRUE(r.ok()) << r.error << r.compiler_messages;
    EXPECT_EQ(r["_done"], 1u);

    const std::vector<Level> levels = pin_levels(r.sim.writes, c.gpsim_port, c.pin);
    ASSERT_FALSE(levels.empty());
    expect_bit_times_of_u(levels, c.idle, kBitCycles, 0.02);
    EXPECT_EQ(decode_frames(levels, c.idle), (std::vector<int>{0x55, 0xA3}));
}

INSTANTIATE_TEST_SUITE_P(Chips, Rs232Transmit,
                         ::testing::Values(TransmitCase{"defaults", "PIC16F84", "", "PORTA", "TRISA", "porta", 2, 1},
                                           TransmitCase{"inverted", "PIC16F84", "#pragma TRUE_RS232 0\n", "PORTA",
                                                        "TRISA", "porta", 2, 0}),
                         [](const auto& p) { return std::string(p.param.what); });

// The 8-pin PICs have one port, GPIO, where the others have port A: the
// serial line's default pins are its GP2 and GP1. (gpsim models the 12-bit
// ones; the PIC12C671's default is checked among the routines' ports.)
TEST(Rs232TransmitOnGpio, TheEightPinPicsSendOnTheirOnePortByDefault) {
    ZEK_REQUIRE_GPUTILS();
    const std::string program =
        "char done;\nvoid main(void)\n{\n    asm {\n\tmovlw 0\n\ttris GPIO\n    }\n"
        "    GPIO = 0xFF;\n    putchar('U');\n    putchar(0xA3);\n    done = 1;\n" +
        std::string(kStop) + "}\n";
    for (const char* chip : {"PIC12C508", "PIC12C509"}) {
        SCOPED_TRACE(chip);
        zek_test::RunOptions options;
        options.max_cycles = 20000;
        options.log_writes = {"gpio"};
        auto r = zek_test::compile_and_run(chip, program, {}, {"_done"}, options);
        ASSERT_TRUE(r.ok()) << r.error << r.compiler_messages;
        EXPECT_EQ(r["_done"], 1u);
        const std::vector<Level> levels = pin_levels(r.sim.writes, "gpio", 2);
        ASSERT_FALSE(levels.empty());
        EXPECT_EQ(decode_frames(levels, 1), (std::vector<int>{0x55, 0xA3}));
    }
}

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
    ::testing::Values(TransmitCase{"portb", "PIC16F877", "#pragma RS232_TXPORT PORTB\n#pragma RS232_TXPIN 5\n", "PORTB",
                                   "TRISB", "portb", 5, 1},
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
            changes.push_back(
                {static_cast<std::uint64_t>(std::llround(start + static_cast<double>(i) * kBitCycles)), level});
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

INSTANTIATE_TEST_SUITE_P(Chips, Rs232Receive,
                         ::testing::Values(ReceiveCase{"defaults", "PIC16F84", "", "porta1", 1},
                                           ReceiveCase{"inverted", "PIC16F84", "#pragma TRUE_RS232 0\n", "porta1", 0},
                                           ReceiveCase{"portb", "PIC16F877",
                                                       "#pragma RS232_RXPORT PORTB\n#pragma RS232_RXPIN 0\n", "portb0",
                                                       1}),
                         [](const auto& p) { return std::string(p.param.what); });

// ---------------------------------------------------------------------------
// Bit times across baud rates and clocks

// A receiving line whose every data bit holds its level only near the middle
// of its bit time and the opposite level elsewhere: within a few cycles (the
// wait for the start edge polls the pin) and 1 % of the time since the start
// edge. A receiver reads the byte only when each of its samples falls there,
// one bit time after the other as a sender sends them.
std::vector<std::pair<std::uint64_t, int>> narrow_frame(int byte, double start, double bit_cycles) {
    std::vector<std::pair<double, int>> wanted = {{start, 0}};
    for (int bit = 0; bit < 8; ++bit) {
        const int level = byte >> bit & 1;
        const double middle = start + (bit + 1.5) * bit_cycles;
        const double reach = 4 + 0.01 * (bit + 1.5) * bit_cycles;
        wanted.push_back({start + (bit + 1) * bit_cycles, 1 - level});
        wanted.push_back({middle - reach, level});
        wanted.push_back({middle + reach, 1 - level});
    }
    wanted.push_back({start + 9 * bit_cycles, 1});
    std::vector<std::pair<std::uint64_t, int>> changes;
    for (const auto& [cycle, level] : wanted) {
        const auto at = static_cast<std::uint64_t>(std::llround(cycle));
        if (!changes.empty() && changes.back().second == level) continue;
        if (!changes.empty() && changes.back().first >= at) changes.pop_back();
        changes.push_back({at, level});
    }
    return changes;
}

struct SerialCase {
    const char* chip;
    std::uint32_t clock;
    std::uint32_t baud;
    const char* refusal;  // the compile's error, or null when the baud rate is reached
};

std::string serial_case_name(const SerialCase& c) {
    return std::string(c.chip) + "_" + std::to_string(c.clock / 1000000) + "MHz_" + std::to_string(c.baud);
}

class SerialBitTimes : public ::testing::TestWithParam<SerialCase> {};

// One run per case: 'U' sent (every bit a change of level), then two bytes
// received from narrow frames on pin 1.
TEST_P(SerialBitTimes, EveryBitWithinOnePercentOrTheBaudRateRefused) {
    ZEK_REQUIRE_GPUTILS();
    const SerialCase& c = GetParam();
    const double bit = c.clock / (4.0 * c.baud);
    // Port B: on some chips port A's pins read as analog inputs.
    const std::string program = "#pragma CLOCK_FREQ " + std::to_string(c.clock) + "\n#pragma RS232_BAUD " +
                                std::to_string(c.baud) +
                                "\n#pragma RS232_TXPORT PORTB\n#pragma RS232_RXPORT PORTB\n"
                                "char r0, r1;\nvoid main(void)\n{\n    set_tris_b(2);\n    PORTB = 0xFF;\n"
                                "    putchar('U');\n    r0 = getchar();\n    r1 = getchar();\n" +
                                kStop + "}\n";
    zek_test::RunOptions options;
    options.max_cycles = static_cast<std::uint64_t>(40 * bit) + 2000;
    options.log_writes = {"portb"};
    const double first = 12 * bit + 200;
    std::vector<std::pair<std::uint64_t, int>> line = narrow_frame(0xA5, first, bit);
    for (const auto& change : narrow_frame(0x3C, first + 12 * bit, bit)) line.push_back(change);
    options.stimuli = {{"portb1", 1, line}};
    auto r = zek_test::compile_and_run(c.chip, program, {}, {"_r0", "_r1"}, options);
    if (c.refusal) {
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.compiler_messages.find(c.refusal), std::string::npos) << r.compiler_messages;
        return;
    }
    ASSERT_TRUE(r.ok()) << r.error << r.compiler_messages;
    EXPECT_EQ(r.compiler_messages.find("Warning"), std::string::npos) << r.compiler_messages;

    const std::vector<Level> levels = pin_levels(r.sim.writes, "portb", 2);
    expect_bit_times_of_u(levels, 1, bit, 0.01);
    EXPECT_EQ(decode_frames(levels, 1, bit), std::vector<int>{0x55});
    EXPECT_EQ(r["_r0"], 0xA5u);
    EXPECT_EQ(r["_r1"], 0x3Cu);
}

// Every baud rate from 2400 to 38400 at 4, 10 and 20 MHz on a 14-bit chip of
// one page, one of several pages and banks, and a 12-bit chip; then rates
// beyond what the loops around the bit delay leave room for.
std::vector<SerialCase> serial_cases() {
    std::vector<SerialCase> cases;
    for (const char* chip : {"PIC16F84", "PIC16F877", "PIC16C54", "PIC16C56"})
        for (std::uint32_t clock : {4000000u, 10000000u, 20000000u})
            for (std::uint32_t baud : {2400u, 4800u, 9600u, 19200u, 38400u})
                cases.push_back({chip, clock, baud, nullptr});
    cases.push_back({"PIC16F84", 20000000, 57600, nullptr});
    cases.push_back({"PIC16F877", 20000000, 115200, nullptr});
    cases.push_back({"PIC16F84", 20000000, 250000, nullptr});
    cases.push_back({"PIC16F84", 40000000, 2400, nullptr});
    cases.push_back({"PIC16F877", 40000000, 9600, nullptr});
    cases.push_back({"PIC16F84", 4000000, 125000, "Can't reach RS232 baudrate 125000 with a clock of 4000000 Hz"});
    cases.push_back({"PIC16F877", 20000000, 500000, "Can't reach RS232 baudrate 500000 with a clock of 20000000 Hz"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BaudRatesAndClocks, SerialBitTimes, ::testing::ValuesIn(serial_cases()),
                         [](const auto& p) { return serial_case_name(p.param); });

}  // namespace
