// A 14-bit PIC in serial programming mode, wired to a parallel port the way
// the programmer's cable wires it: D0 carries data to the chip, D1 the clock,
// D4 switches program mode on; status bit 6 carries data from the chip and
// status bit 7 reads the inverse of D4 on a powered board. The chip decodes
// the lines into commands and data frames on its own, keeps program and
// configuration memory and checks the length of every write cycle, so a test
// sees what a real chip would have been left with.
#pragma once

#include "platform/portio.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class SimulatedPic : public PortIo {
public:
    static constexpr std::uint16_t ERASED = 0x3FFF;
    static constexpr int PROGRAM_WORDS = 8192;
    static constexpr int CONFIG_WORDS = 8;

    // Faults a test can ask for.
    struct Faults {
        bool no_power = false;     // the board is dead: bit 7 reads 0, nothing answers
        bool contention = false;   // status bit 6 stuck at 1 while D4 is high
        bool data_logger = false;  // another device answers: bit 6 follows D0, bit 7 is not D4
        int stuck_address = -1;    // this word never takes a new value
        int wrong_address = -1;    // this word reads back with bit 0 inverted
        int fading_address = -1;   // this word loses bit 0 when program mode ends
    };

    // What the chip saw.
    struct Record {
        int erases = 0;                       // bulk erases carried out
        int words_written = 0;                // program words stored
        int config_writes = 0;                // configuration-area words stored
        int short_cycles = 0;                 // write cycles refused for being shorter than the minimum
        std::uint64_t shortest_cycle_ns = 0;  // shortest write cycle seen (0 when none)
        std::uint64_t first_event_ns = 0;     // time of the first and the last port write
        std::uint64_t last_event_ns = 0;
        bool any_event = false;
    };

    // base: the port address the chip answers at. With a real clock the chip
    // times itself on the steady clock; otherwise every clock read advances its
    // virtual time by ns_per_clock_read.
    explicit SimulatedPic(std::uint16_t base = 0x378, bool real_clock = false);

    std::uint8_t read(std::uint16_t address) override;
    void write(std::uint16_t address, std::uint8_t value) override;
    int error_state(std::string& text) const override;
    std::uint32_t clock_ms() override;

    Faults faults;
    // The shortest write cycle the chip accepts.
    std::uint64_t min_write_ns = 10'000'000;
    std::uint64_t ns_per_clock_read = 1000;

    std::vector<std::uint16_t>& program() { return m_program; }
    std::vector<std::uint16_t>& config() { return m_config; }  // 0x2000-0x2007
    std::uint16_t config_word() const { return m_config[7]; }
    const Record& record() const { return m_record; }
    std::uint8_t data_lines() const { return m_data; }
    bool in_program_mode() const { return m_program_mode; }

    // The chip as text (memory, faults, record) and back, so that a separate
    // process can be pointed at a chip and a test can look at it afterwards.
    std::string save() const;
    bool load(const std::string& text);

private:
    enum class Phase { Command, Load, Read };
    std::uint64_t now_ns();
    void falling_edge(bool bit);
    void run_command(int command);
    void settle_write();
    std::uint16_t read_word() const;

    std::uint16_t m_base;
    bool m_real_clock;
    std::uint64_t m_virtual_ns = 0;
    std::uint64_t m_clock_origin_ns = 0;
    std::uint8_t m_data = 0;
    bool m_program_mode = false;
    Phase m_phase = Phase::Command;
    int m_bits = 0;
    int m_command = 0;
    std::uint16_t m_latch = ERASED;
    std::uint16_t m_out = 0;
    bool m_out_bit = false;
    std::uint32_t m_address = 0;
    int m_last_commands[2] = {-1, -1};
    enum class Pending { None, Word, Erase } m_pending = Pending::None;
    std::uint64_t m_pending_since = 0;
    std::uint32_t m_pending_address = 0;
    std::uint16_t m_pending_value = 0;
    std::vector<std::uint16_t> m_program;
    std::vector<std::uint16_t> m_config;
    Record m_record;
};

}  // namespace platform
