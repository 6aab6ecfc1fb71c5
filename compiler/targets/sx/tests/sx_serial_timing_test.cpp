// The SX serial routines timed on the word-level SX model, clock by clock:
// putchar('U') sends ten edges whose spacing is measured against the exact
// bit time, and getchar receives bytes from a pin that changes level at the
// exact bit times, sampling each bit near its middle. Every baud rate the
// clock reaches within 2 % gives bits within 1 %; one it cannot reach is
// refused at compile time naming both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pic_harness.h"
#include "sx_compiled_run.h"
#include "sx_model.h"

namespace {

// The default pins: transmit on ra.2, receive on ra.1, true levels.
constexpr unsigned kPortA = 5;
constexpr unsigned kTxPin = 2;
constexpr unsigned kRxPin = 1;

// Enough instructions for three bytes at 2400 baud and 50 MHz.
constexpr std::uint64_t kSteps = 5000000;

// The bytes the pin sends to getchar, one frame after the other.
const std::uint8_t kReceived[] = {0xA3, 0x00, 0xFF};

// With `banked` ten globals come first and fill the general RAM, so that the
// routines' variables and delay_us's parameter land in a bank and every
// access of theirs has its bank line.
// With `compatible` the program asks for the compatible mode's timing (and
// is compiled with a DEVICE line without TURBO).
std::string serial_program(std::uint32_t clock, std::uint32_t baud, bool banked = false, bool compatible = false) {
    std::string globals, fill;
    for (int i = 0; banked && i < 10; ++i) {
        globals += "char f" + std::to_string(i) + ";\n";
        fill += " f" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    }
    return "#pragma CLOCK_FREQ " + std::to_string(clock) + "\n#pragma RS232_BAUD " + std::to_string(baud) + "\n" +
           (compatible ? "#pragma TURBO_MODE 0\n" : "") + globals +
           "char c0, c1, c2;\n"
           "void main(void)\n{\n" +
           fill +
           " putchar('U');\n"
           "asm: {\nafter_putchar\n}\n"
           " c0 = getchar();\n c1 = getchar();\n c2 = getchar();\n"
           "asm: {\nend_of_test\n}\n while (1) ;\n}\n";
}

// A pin driven as a sender with an exact clock drives it: frame j's start
// edge at starts[j], each bit `bit` clocks long, the line high between the
// frames.
struct Sender {
    double bit = 0;
    std::vector<double> starts;
    bool level(std::uint64_t clock) const {
        for (std::size_t j = 0; j < starts.size(); ++j) {
            const double t = static_cast<double>(clock) - starts[j];
            if (t < 0 || t >= 10 * bit) continue;
            const int index = static_cast<int>(t / bit);
            if (index == 0) return false;
            if (index == 9) return true;
            return ((kReceived[j] >> (index - 1)) & 1) != 0;
        }
        return true;
    }
};

class SxSerialTiming : public zek_test::SxCompiledRun {
protected:
    // Compiles and loads the program, port A idle high.
    bool compile_and_load_serial(const std::string& chip, const std::string& source, const std::string& switches) {
        if (!compile_and_load("-O1 " + switches, source, chip)) return false;
        m_model->set_ram(kPortA, 0xFF);
        return true;
    }
};

// The clock at which each write to port A changed the transmit pin.
std::vector<std::uint64_t> tx_edges(const zek_test::SxModel& model) {
    std::vector<std::uint64_t> edges;
    bool level = true;
    for (const zek_test::SxModel::PortWrite& w : model.port_writes()) {
        if (w.port != kPortA) continue;
        const bool now = ((w.value >> kTxPin) & 1) != 0;
        if (now != level) edges.push_back(w.clock);
        level = now;
    }
    return edges;
}

// 2400 to 38400 baud at 4, 10, 20 and 50 MHz, and at 3 MHz, where a bit is
// waited for by the counted loop routines instead of delay_us, on the SX28AC
// and the SX52BD (turbo mode, as their DEVICE lines set it); on the SX28AC
// with the routines' variables in a bank; and on an SX28AC in compatible
// mode (four clocks an instruction) at 4, 20 and 50 MHz. Each chip and mode
// is a case of its own, so that the runs share the machine's cores.
struct SerialSetup {
    const char* name;
    const char* chip;
    bool banked;
    bool compatible;
    std::vector<std::uint32_t> clocks;
};

void PrintTo(const SerialSetup& setup, std::ostream* out) { *out << setup.name; }

class SxSerialBits : public SxSerialTiming, public ::testing::WithParamInterface<SerialSetup> {};

TEST_P(SxSerialBits, BitsWithinOnePercentOfTheBaudRate) {
    ZEK_REQUIRE_GPUTILS();
    zek_test::write_file("compatible.inc", "\tDEVICE PINS28, PAGES4, BANKS8, STACKX\r\n");
    const std::uint32_t bauds[] = {2400, 4800, 9600, 19200, 38400};
    const SerialSetup& setup = GetParam();
    const char* chip = setup.chip;
    // The clocks of an instruction cycle, and the cycles of a jump.
    const double cycle = setup.compatible ? 4 : 1;
    const double jump = setup.compatible ? 2 : 3;
    for (std::uint32_t clock : setup.clocks) {
        for (std::uint32_t baud : bauds) {
            SCOPED_TRACE(std::string(chip) + (setup.banked ? " (banked)" : "") +
                         (setup.compatible ? " (compatible mode)" : "") + " at " + std::to_string(clock) + " Hz, " +
                         std::to_string(baud) + " baud");
            if (!compile_and_load_serial(chip, serial_program(clock, baud, setup.banked, setup.compatible),
                                         setup.compatible ? "-Icompatible.inc" : ""))
                continue;
            // The DEVICE line sets the mode the routines count for.
            ASSERT_EQ(m_model->turbo(), !setup.compatible);
            if (setup.banked) {
                ASSERT_GE(m_address["_counter__zek_putchar"] % 32, 16u) << m_scn;
            }
            // The bit in clocks.
            const double bit = static_cast<double>(clock) / baud;

            // putchar('U'): a start bit, 1 0 1 0 1 0 1 0, the stop bit:
            // ten changes of level one bit apart.
            if (!run_to("after_putchar", kSteps)) continue;
            const std::vector<std::uint64_t> edges = tx_edges(*m_model);
            ASSERT_EQ(edges.size(), 10u);
            for (std::size_t i = 1; i < edges.size(); ++i) {
                const double width = static_cast<double>(edges[i] - edges[i - 1]);
                EXPECT_LE(std::fabs(width - bit), 0.01 * bit) << "bit " << i - 1 << ": " << width << " clocks";
            }
            // The stop bit lasts a bit before putchar is back in main.
            const double stop = static_cast<double>(m_model->clocks() - edges.back());
            EXPECT_LE(std::fabs(stop - bit), 0.01 * bit) << "stop bit: " << stop << " clocks";

            // Three frames from the pin, each starting at another phase
            // of getchar's wait for the start edge.
            Sender sender;
            sender.bit = bit;
            const double first = static_cast<double>(m_model->clocks()) + 40;
            for (int j = 0; j < 3; ++j) sender.starts.push_back(first + j * 11 * bit + j * 7 + 1);
            std::vector<std::uint64_t> reads;
            m_model->set_port_input([&](unsigned port, std::uint8_t written, std::uint64_t at) {
                if (port != kPortA) return written;
                reads.push_back(at);
                const std::uint8_t rx = static_cast<std::uint8_t>(1u << kRxPin);
                return static_cast<std::uint8_t>(sender.level(at) ? written | rx : written & ~rx);
            });
            if (!run_to("end_of_test", kSteps)) continue;
            EXPECT_EQ(value("_c0", false), kReceived[0]);
            EXPECT_EQ(value("_c1", false), kReceived[1]);
            EXPECT_EQ(value("_c2", false), kReceived[2]);
            // From each start edge on: the test that sees it (getchar
            // was waiting, testing once a pass of its wait loop: the
            // test and the jump back), the second test of the start bit
            // and the eight samples; every sample lies near the middle
            // of its bit, give or take half that pass (where the edge
            // fell in it) and a cycle of rounding.
            const double pass = cycle * (1 + jump);
            for (std::size_t j = 0; j < sender.starts.size(); ++j) {
                std::vector<double> in_frame;
                for (std::uint64_t at : reads) {
                    const double t = static_cast<double>(at) - sender.starts[j];
                    if (t >= 0 && in_frame.size() < 10) in_frame.push_back(t);
                }
                ASSERT_EQ(in_frame.size(), 10u) << "frame " << j;
                EXPECT_LT(in_frame[0], pass) << "frame " << j;
                for (int k = 0; k < 8; ++k) {
                    const double middle = (1.5 + k) * bit;
                    EXPECT_LE(std::fabs(in_frame[2 + k] - middle), 0.02 * bit + pass / 2 + cycle)
                        << "frame " << j << " bit " << k << " sampled at " << in_frame[2 + k] / bit << " bits";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    SxSerialTiming, SxSerialBits,
    ::testing::Values(SerialSetup{"SX28AC", "SX28AC", false, false, {3000000, 4000000, 10000000, 20000000, 50000000}},
                      SerialSetup{"SX52BD", "SX52BD", false, false, {3000000, 4000000, 10000000, 20000000, 50000000}},
                      SerialSetup{"SX28AC_Banked", "SX28AC", true, false, {3000000, 4000000, 50000000}},
                      SerialSetup{"SX28AC_Compatible", "SX28AC", false, true, {4000000, 20000000, 50000000}}),
    [](const ::testing::TestParamInfo<SerialSetup>& setup) { return std::string(setup.param.name); });

// A baud rate whose bit is no whole number of clocks within 2 %, or shorter
// than the bit loops themselves, is refused naming the rate and the clock.
TEST_F(SxSerialTiming, UnreachableBaudRatesAreRefusedNamingTheClock) {
    struct Case {
        std::uint32_t clock, baud;
    };
    // 17.4 clocks a bit taken as 17 (2.2 % short); 13 clocks, fewer than
    // the transmit loop runs besides its wait.
    const Case cases[] = {{2000000, 115200}, {3000000, 230400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clock) + " Hz, " + std::to_string(c.baud) + " baud");
        zek_test::write_file("prog.c", serial_program(c.clock, c.baud));
        EXPECT_EQ(run("-PSX28AC -O1 -oprog.scn prog.c"), 1);
        const std::string expected = "Can't reach RS232 baudrate " + std::to_string(c.baud) + " with a clock of " +
                                     std::to_string(c.clock) + " Hz";
        EXPECT_NE(zek_test::read_file("prog.err").find(expected), std::string::npos) << zek_test::read_file("prog.err");
    }
}

}  // namespace
