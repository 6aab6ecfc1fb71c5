// A simulated SX-Quillet programmer with an SX chip in it, on a pseudo
// terminal: it echoes every byte, answers the hello, keeps the chip's words,
// and can be told to fail in the ways a real link fails.
#pragma once

#include "platform/serial.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillet_test {

struct FakeFaults {
    enum class Hello { Good, Silent, Short, WrongEighth };
    Hello hello = Hello::Good;
    bool echo_after_hello = true;     // false: bytes after the first hello are not echoed
    int erase_status = 0;             // the status the erase reports (sent negated)
    int program_status_delay_ms = 0;  // the status after command 2 comes this late (protocol time)
    int fusex_failures = 0;           // this many FUSEX blocks fail with status 3
    int read_block_short = 0;         // nonzero: a read block answer lacks its status byte
};

// While a simulated programmer is there, the link waits this many times as
// long for each answer as it would for a real one, and the programmer's own
// delays (a late status) are as many times as long: the thread that answers
// may be held back by a loaded machine, and the order of events and the
// failures the protocol sees stay what they are with the protocol's times.
inline constexpr int ANSWER_WAIT_SCALE = 10;

class FakeQuillet {
public:
    explicit FakeQuillet(FakeFaults faults = {});
    ~FakeQuillet();

    const std::string& device() const { return m_pty.slave_path; }

    // What the programmer saw, one event a line: "hello", "erase <t>",
    // "program", "block <n> <t>", "read", "read <n>", "blocks end", "end", "zero".
    std::vector<std::string> events();

    // The chip: word 0 (the first configuration word), FUSEX, FUSE, the ID
    // words and the program words, as the programmer's image orders them.
    std::vector<std::uint16_t> chip();
    void set_chip_word(int index, std::uint16_t word);

private:
    void serve();
    void take(std::uint8_t byte);
    void send(std::vector<std::uint8_t> bytes, int delay_ms = 0);
    void send_status(int status, int delay_ms = 0);
    void log(std::string event);
    int stream_size() const;
    int stream_index(int position) const;

    enum class State { Idle, Hello, EraseTime, ProgramCount, ProgramTime, ProgramData, ReadCount };

    platform::PseudoTerminal m_pty;
    FakeFaults m_faults;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_stop_mutex;
    std::condition_variable m_stopped;
    std::atomic<long> m_bytes_taken{0};
    std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::vector<std::uint16_t> m_chip;
    State m_state = State::Idle;
    bool m_said_hello = false;
    std::vector<std::uint8_t> m_collected;
    int m_block_words = 0;
    int m_block_time = 0;
    int m_position = 0;  // words of the current sequence already passed
    bool m_programming = false;
};

}  // namespace quillet_test
