/*
 * Simulates a PIC chip in a programmer, seen through a data register at the base address and a
 * status register just above it. Each write is compared with the last one to find edges: D4 starts
 * and ends program mode, and falling edges of D1 clock in six-bit commands, some followed by a
 * 16-clock load or read frame. Programming is only noted when commanded and takes effect when it
 * is settled later, so its duration can be checked against min_write_ns. Fault settings alter what
 * is stored or read back.
 */
#include "platform/simulated_pic.h"

#include <chrono>
#include <cstdio>
#include <sstream>

namespace platform {

namespace {

// D0 carries data to the chip, D1 is the clock, and D4 high means program mode.
constexpr std::uint8_t D0 = 0x01, D1 = 0x02, D4 = 0x10;
constexpr std::uint8_t STATUS_DATA = 0x40, STATUS_POWER = 0x80;
// Status lines 0-2 are not wired to the chip and float high.
constexpr std::uint8_t STATUS_IDLE = 0x07;
constexpr std::uint32_t CONFIG_BASE = 0x2000;

std::uint64_t steady_ns() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

SimulatedPic::SimulatedPic(std::uint16_t base, bool real_clock)
    : m_base(base), m_real_clock(real_clock), m_program(PROGRAM_WORDS, ERASED), m_config(CONFIG_WORDS, ERASED) {
    if (m_real_clock) m_clock_origin_ns = steady_ns();
}

std::uint64_t SimulatedPic::now_ns() { return m_real_clock ? steady_ns() - m_clock_origin_ns : m_virtual_ns; }

std::uint32_t SimulatedPic::clock_ms() {
    // The time is taken before the virtual clock moves on, and each call moves it by
    // ns_per_clock_read, so a loop that polls for a delay ends without real waiting.
    const std::uint64_t now = now_ns();
    if (!m_real_clock) m_virtual_ns += ns_per_clock_read;
    return static_cast<std::uint32_t>(now / 1'000'000);
}

int SimulatedPic::error_state(std::string& text) const {
    text.clear();
    return 0;
}

// The power bit is the inverse of D4. Without faults, D4 low reads 0x87; D4 high reads 0x47 while
// the chip sends a 1 and 0x07 while it sends a 0. A data logger echoes D0 on the data bit instead.
std::uint8_t SimulatedPic::read(std::uint16_t address) {
    if (address != m_base + 1) return 0xFF;
    const bool d4 = (m_data & D4) != 0;
    if (faults.data_logger) {
        return static_cast<std::uint8_t>(0x3F | ((m_data & D0) ? STATUS_DATA : 0) | (d4 ? 0 : STATUS_POWER));
    }
    if (faults.no_power) return STATUS_IDLE;
    std::uint8_t status = STATUS_IDLE;
    if (!d4) status |= STATUS_POWER;
    if (d4 && (m_out_bit || faults.contention)) status |= STATUS_DATA;
    return status;
}

void SimulatedPic::write(std::uint16_t address, std::uint8_t value) {
    if (address != m_base) return;
    const std::uint64_t now = now_ns();
    if (!m_record.any_event) m_record.first_event_ns = now;
    m_record.any_event = true;
    m_record.last_event_ns = now;

    const std::uint8_t before = m_data;
    m_data = value;
    if (faults.no_power || faults.data_logger) return;

    // A write that moves D4 is handled for that alone; a clock edge in the same byte is not seen.
    const bool d4_rose = !(before & D4) && (value & D4);
    const bool d4_fell = (before & D4) && !(value & D4);
    if (d4_fell) {
        settle_write();
        // The fading word loses bit 0 as program mode ends, after the pending write has landed:
        // 0x3FFF verifies in this session and reads 0x3FFE in the next.
        if (faults.fading_address >= 0 && faults.fading_address < PROGRAM_WORDS)
            m_program[static_cast<std::size_t>(faults.fading_address)] &= 0x3FFE;
        m_program_mode = false;
        m_out_bit = false;
        return;
    }
    if (d4_rose) {
        // Entering program mode resets the chip's address and its decoder.
        m_program_mode = true;
        m_address = 0;
        m_phase = Phase::Command;
        m_bits = 0;
        m_command = 0;
        m_out_bit = false;
        m_last_commands[0] = m_last_commands[1] = -1;
        return;
    }
    if (!m_program_mode) return;

    const bool clock_rose = !(before & D1) && (value & D1);
    const bool clock_fell = (before & D1) && !(value & D1);
    if (clock_rose && m_phase == Phase::Read) {
        // The chip drives the frame's bit k (start bit, 14 data bits, stop bit)
        // from the rising edge of clock k.
        m_out_bit = m_bits >= 1 && m_bits <= 14 && ((m_out >> (m_bits - 1)) & 1) != 0;
    }
    if (clock_fell) falling_edge((value & D0) != 0);
}

void SimulatedPic::falling_edge(bool bit) {
    switch (m_phase) {
    case Phase::Command:
        // Any next command ends a running write or erase at its first falling clock edge, so the
        // cycle is measured up to here.
        if (m_bits == 0) settle_write();
        // Bits arrive lowest first: 0, 1, 1, 0, 0, 0 makes 2 + 4 = 6, increment address.
        if (bit) m_command |= 1 << m_bits;
        if (++m_bits == 6) {
            const int command = m_command;
            m_bits = 0;
            m_command = 0;
            run_command(command);
        }
        break;
    case Phase::Load:
        // Clocks 0 and 15 are the start and stop bits; the 14 between them fill the latch, lowest
        // bit first.
        if (m_bits >= 1 && m_bits <= 14 && bit) m_latch |= static_cast<std::uint16_t>(1u << (m_bits - 1));
        if (++m_bits == 16) {
            m_bits = 0;
            m_phase = Phase::Command;
        }
        break;
    case Phase::Read:
        if (++m_bits == 16) {
            m_bits = 0;
            m_out_bit = false;
            m_phase = Phase::Command;
        }
        break;
    }
}

void SimulatedPic::run_command(int command) {
    // Tested before the history shifts, so 1, 7, 8 erases while 1, 7, 2, 8 writes a word. Commands
    // 1 and 7 do nothing else.
    const bool unlock = m_last_commands[0] == 1 && m_last_commands[1] == 7;
    m_last_commands[0] = m_last_commands[1];
    m_last_commands[1] = command;
    switch (command) {
    case 0:  // load configuration
        m_address = CONFIG_BASE;
        m_latch = 0;
        m_phase = Phase::Load;
        break;
    case 2:  // load data
        m_latch = 0;
        m_phase = Phase::Load;
        break;
    case 4:  // read data
        m_out = read_word();
        m_phase = Phase::Read;
        break;
    case 6:  // increment address
        // Both ranges wrap to 0: 0x1FFF + 1 modulo 0x2000, and 0x3FFF + 1 masked with 0x3FFF.
        m_address = m_address < CONFIG_BASE ? (m_address + 1) % CONFIG_BASE : (m_address + 1) & 0x3FFF;
        break;
    case 8:  // begin programming: after 1, 7 a bulk erase, else a write of the latch
        m_pending = unlock ? Pending::Erase : Pending::Word;
        m_pending_since = now_ns();
        m_pending_address = m_address;
        m_pending_value = m_latch;
        break;
    case 14:  // end programming
        settle_write();
        break;
    default: break;
    }
}

// Finishes the noted write or erase, at most once, since the pending mark is cleared first. A
// cycle below min_write_ns is counted as short and leaves memory untouched; shortest_cycle_ns
// covers the long enough ones, with 0 meaning none yet.
void SimulatedPic::settle_write() {
    if (m_pending == Pending::None) return;
    const Pending pending = m_pending;
    m_pending = Pending::None;
    const std::uint64_t cycle = now_ns() - m_pending_since;
    if (cycle < min_write_ns) {
        ++m_record.short_cycles;
        return;
    }
    if (m_record.shortest_cycle_ns == 0 || cycle < m_record.shortest_cycle_ns) m_record.shortest_cycle_ns = cycle;
    if (pending == Pending::Erase) {
        m_program.assign(PROGRAM_WORDS, ERASED);
        m_config.assign(CONFIG_WORDS, ERASED);
        ++m_record.erases;
        return;
    }
    const std::uint16_t value = m_pending_value & 0x3FFF;
    if (m_pending_address < CONFIG_BASE) {
        // A stuck word keeps its old value and is not counted as written.
        if (static_cast<int>(m_pending_address) == faults.stuck_address) return;
        m_program[m_pending_address] = value;
        ++m_record.words_written;
    } else if (m_pending_address - CONFIG_BASE < CONFIG_WORDS) {
        m_config[m_pending_address - CONFIG_BASE] = value;
        ++m_record.config_writes;
    }
}

std::uint16_t SimulatedPic::read_word() const {
    if (m_address < CONFIG_BASE) {
        std::uint16_t value = m_program[m_address];
        // The fault flips bit 0 of the word sent out; the stored word stays as it is.
        if (static_cast<int>(m_address) == faults.wrong_address) value ^= 1;
        return value;
    }
    if (m_address - CONFIG_BASE < CONFIG_WORDS) return m_config[m_address - CONFIG_BASE];
    return ERASED;
}

// Holds memory, faults and counters, but not the line levels, the command phase or a pending
// write.
std::string SimulatedPic::save() const {
    std::ostringstream out;
    out << "min_write_ns " << min_write_ns << "\n";
    out << "faults " << faults.no_power << ' ' << faults.contention << ' ' << faults.data_logger << ' '
        << faults.stuck_address << ' ' << faults.wrong_address << ' ' << faults.fading_address << "\n";
    out << "record " << m_record.erases << ' ' << m_record.words_written << ' ' << m_record.config_writes << ' '
        << m_record.short_cycles << ' ' << m_record.shortest_cycle_ns << "\n";
    out << "config";
    for (auto w : m_config) out << ' ' << w;
    out << "\nprogram";
    for (auto w : m_program) out << ' ' << w;
    out << "\n";
    return out.str();
}

// Values go straight into the members, so a false result can leave some already replaced. Sections
// may come in any order and an absent one keeps its present values. A list that is one word short
// fails, because the next section's name is then read as a number.
bool SimulatedPic::load(const std::string& text) {
    std::istringstream in(text);
    std::string key;
    while (in >> key) {
        if (key == "min_write_ns") {
            in >> min_write_ns;
        } else if (key == "faults") {
            in >> faults.no_power >> faults.contention >> faults.data_logger >> faults.stuck_address >>
                faults.wrong_address >> faults.fading_address;
        } else if (key == "record") {
            in >> m_record.erases >> m_record.words_written >> m_record.config_writes >> m_record.short_cycles >>
                m_record.shortest_cycle_ns;
        } else if (key == "config") {
            for (auto& w : m_config) in >> w;
        } else if (key == "program") {
            for (auto& w : m_program) in >> w;
        } else {
            return false;
        }
        if (!in) return false;
    }
    return true;
}

}  // namespace platform
