/*
 * Plays the programmer's end of the serial line on a pseudo terminal. A thread running serve()
 * reads what the link writes, echoes it and hands it byte by byte to take(), whose state tells
 * whether the next byte is a command, a count, a time or data. m_position runs through a whole
 * program or read sequence, and stream_index() maps it to a word of m_chip. The test's thread
 * shares m_chip and m_events with that thread under m_mutex, while m_stop_mutex serves to cut a
 * delayed answer short.
 */
#include "zekquillet/tests/fake_quillet.h"

#include "zekquillet/link/quillet_link.h"
#include "zekquillet/link/quillet_machine.h"

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace quillet_test {

namespace {

constexpr int CHIP_WORDS = quillet::IMAGE_PROGRAM + 4096;

// For 0 the subtraction gives 256, which the cast brings back to 0; 1 becomes 0xFF.
std::uint8_t negated(int value) { return static_cast<std::uint8_t>(256 - (value & 0xFF)); }

}  // namespace

FakeQuillet::FakeQuillet(FakeFaults faults) : m_faults(faults), m_chip(CHIP_WORDS, 0x0FFF) {
    quillet::set_answer_wait_scale(ANSWER_WAIT_SCALE);
    m_pty.open();
    m_chip[quillet::IMAGE_CONFIG] = 0x0123;
    m_chip[quillet::IMAGE_FUSEX] = 0x0F83;
    m_chip[quillet::IMAGE_FUSE] = 0x0FFF;
    // Started last: from here on serve() uses the terminal and the chip words, so m_chip needs the
    // lock.
    m_thread = std::thread([this] { serve(); });
}

FakeQuillet::~FakeQuillet() {
    {
        // Set under the mutex so that send() cannot miss the notify between testing m_stop and
        // going to sleep.
        std::lock_guard<std::mutex> lock(m_stop_mutex);
        m_stop = true;
    }
    m_stopped.notify_all();
    m_thread.join();
    quillet::set_answer_wait_scale(1);
}

std::vector<std::string> FakeQuillet::events() {
    // The last bytes of a run (the closing 0) may still be on their way.
    for (long seen = -1; seen != m_bytes_taken;) {
        seen = m_bytes_taken;
        // A count unchanged for 400 ms ends the loop; seen starts at -1, so there is at least one
        // such wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(40 * ANSWER_WAIT_SCALE));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

std::vector<std::uint16_t> FakeQuillet::chip() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_chip;
}

void FakeQuillet::set_chip_word(int index, std::uint16_t word) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_chip[static_cast<std::size_t>(index)] = word;
}

void FakeQuillet::log(std::string event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(std::move(event));
}

void FakeQuillet::serve() {
    while (!m_stop) {
        pollfd p{m_pty.master, POLLIN, 0};
        // The 5 ms limit lets the loop see m_stop when no bytes come.
        if (::poll(&p, 1, 5) <= 0) continue;
        std::uint8_t buffer[512];
        ssize_t n = ::read(m_pty.master, buffer, sizeof buffer);
        if (n <= 0) continue;
        // The echo must be out before take() answers. With the echo fault set, the first hello is
        // still echoed, because take() sets m_said_hello only afterwards.
        if (!m_said_hello || m_faults.echo_after_hello) send(std::vector<std::uint8_t>(buffer, buffer + n));
        for (ssize_t i = 0; i < n; ++i) take(buffer[i]);
        // Counted after take(), so the events of counted bytes are already in the log.
        m_bytes_taken += n;
    }
}

void FakeQuillet::send(std::vector<std::uint8_t> bytes, int delay_ms) {
    if (delay_ms > 0) {
        // The programmer going away ends its wait.
        std::unique_lock<std::mutex> lock(m_stop_mutex);
        if (m_stopped.wait_for(lock, std::chrono::milliseconds(delay_ms * ANSWER_WAIT_SCALE),
                               [this] { return m_stop.load(); }))
            return;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(m_pty.master, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void FakeQuillet::send_status(int status, int delay_ms) { send({negated(status)}, delay_ms); }

// The words of a program or read sequence: (word 0 when reading), FUSEX, FUSE,
// the program words for the chip's FUSEX, then the ID words.
int FakeQuillet::stream_size() const {
    // This and stream_index() read m_chip without locking, because take() calls them with the
    // non-recursive m_mutex already held. A 512-word chip gives 530 words to program and 531 to
    // read.
    return (m_programming ? 2 : 3) + quillet::quillet_memory_words(m_chip[quillet::IMAGE_FUSEX]) + 16;
}

// Reading a 512-word chip, position 2 is FUSE, 3 to 514 are image words 19 to 530, and 515 to 530
// are the ID words at 3 to 18.
int FakeQuillet::stream_index(int position) const {
    const int head = m_programming ? 2 : 3;
    const int first = m_programming ? 1 : 0;
    if (position < head) return first + position;
    const int program = quillet::quillet_memory_words(m_chip[quillet::IMAGE_FUSEX]);
    if (position < head + program) return quillet::IMAGE_PROGRAM + position - head;
    return quillet::IMAGE_ID + position - head - program;
}

void FakeQuillet::take(std::uint8_t byte) {
    switch (m_state) {
    case State::Idle:
        if (byte == quillet::HELLO_REQUEST[0]) {
            m_collected.assign(1, byte);
            m_state = State::Hello;
        } else if (byte == 1) {
            m_state = State::EraseTime;
        } else if (byte == 2 || byte == 3) {
            m_programming = byte == 2;
            m_position = 0;
            log(m_programming ? "program" : "read");
            send_status(0, m_programming ? m_faults.program_status_delay_ms : 0);
            m_state = m_programming ? State::ProgramCount : State::ReadCount;
        } else if (byte == 4) {
            log("end");
            send_status(0);
        } else if (byte == 0) {
            log("zero");
        }
        return;
    case State::Hello:
        m_collected.push_back(byte);
        if (m_collected.size() < sizeof quillet::HELLO_REQUEST) return;
        m_state = State::Idle;
        // A wrong request gets no answer and leaves the programmer idle.
        if (!std::equal(m_collected.begin(), m_collected.end(), quillet::HELLO_REQUEST)) return;
        log("hello");
        m_said_hello = true;
        {
            std::vector<std::uint8_t> reply(quillet::HELLO_REPLY, quillet::HELLO_REPLY + 8);
            reply.push_back(0x12);
            switch (m_faults.hello) {
            case FakeFaults::Hello::Good: send(reply); break;
            case FakeFaults::Hello::Silent: break;
            case FakeFaults::Hello::Short:
                reply.resize(5);
                send(reply);
                break;
            case FakeFaults::Hello::WrongEighth:
                reply[7] ^= 0x20;
                send(reply);
                break;
            }
        }
        return;
    case State::EraseTime: {
        log("erase " + std::to_string(byte));
        m_state = State::Idle;
        if (m_faults.erase_status == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Words 0 to 2, FUSEX among them, survive the erase; an erase told to fail changes
            // nothing.
            std::fill(m_chip.begin() + quillet::IMAGE_ID, m_chip.end(), 0x0FFF);
        }
        send_status(m_faults.erase_status);
        return;
    }
    case State::ProgramCount:
    case State::ReadCount:
        // A 0 in place of a count closes the sequence; its three answer bytes go out as they are,
        // not negated.
        if (byte == 0) {
            log("blocks end");
            m_state = State::Idle;
            send({0x11, 0x22, 0x33});
            return;
        }
        m_block_words = byte;
        if (m_state == State::ReadCount) {
            log("read " + std::to_string(byte));
            std::vector<std::uint8_t> answer;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // m_position is kept between blocks, so a read goes on where the last one stopped.
                // The low byte goes first: 0x0123 is sent as 0xDD, 0xFF.
                for (int i = 0; i < byte; ++i, ++m_position) {
                    const std::uint16_t word =
                        m_position < stream_size() ? m_chip[static_cast<std::size_t>(stream_index(m_position))] : 0;
                    answer.push_back(negated(word & 0xFF));
                    answer.push_back(negated(word >> 8));
                }
            }
            // A status byte follows the words, so three words make seven bytes, or six with the
            // fault.
            if (m_faults.read_block_short == 0) answer.push_back(negated(0));
            send(answer);
            return;
        }
        m_state = State::ProgramTime;
        return;
    case State::ProgramTime:
        m_block_time = byte;
        log("block " + std::to_string(m_block_words) + " " + std::to_string(byte));
        m_collected.clear();
        m_state = State::ProgramData;
        return;
    case State::ProgramData: {
        m_collected.push_back(byte);
        if (static_cast<int>(m_collected.size()) < 2 * m_block_words) return;
        // Position 0 is the FUSEX word. A failed one is not stored and drops the sequence, so
        // command 2 must come again before another try.
        if (m_position == 0 && m_faults.fusex_failures > 0) {
            --m_faults.fusex_failures;
            m_state = State::Idle;
            send_status(3);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int i = 0; i < m_block_words; ++i, ++m_position) {
                // Words past the chip's size are dropped but still counted. The size follows the
                // FUSEX stored at position 0 of this same sequence.
                if (m_position >= stream_size()) continue;
                const std::uint16_t word =
                    static_cast<std::uint16_t>(m_collected[2 * i] | (m_collected[2 * i + 1] << 8));
                m_chip[static_cast<std::size_t>(stream_index(m_position))] = word;
            }
        }
        m_state = State::ProgramCount;
        send_status(0);
        return;
    }
    }
}

}  // namespace quillet_test
