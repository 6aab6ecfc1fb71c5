// The serial link to an SX-Quillet programmer and the protocol operations on
// it. Every byte sent to the programmer comes back as an echo before anything
// else; every status and data byte the programmer sends arrives negated.
#pragma once

#include <cstdint>
#include <string>

#include "platform/serial.h"

namespace quillet {

// Result codes of every operation and export.
enum : std::int32_t {
    RESULT_OK = 0,
    RESULT_CANCELLED = 1,
    RESULT_VPP = 2,
    RESULT_CONNECTION = 3,
    RESULT_PROGRAMMING = 4,
    RESULT_BUSY = 5,
    RESULT_PORT = 6,
    RESULT_NO_ANSWER = 7,
    RESULT_FAILURE = 8,
};

// The settings section of the caller's settings file, read on every use so
// that a change in the options dialog applies to the next run.
inline constexpr const char* SETTINGS_SECTION = "SX-Quillet";
int setting_port(const std::string& settings_file);
int setting_erase_time(const std::string& settings_file);
int setting_programming_time(const std::string& settings_file);

// The hello of the programmer's firmware. These bytes are ours: they have not
// been tried against a device (see README.md beside this folder).
inline constexpr std::uint8_t HELLO_REQUEST[7] = {0x5A, 'S', 'X', 'Q', 'U', 'I', 'L'};
inline constexpr std::uint8_t HELLO_REPLY[8] = {'S', 'X', '-', 'Q', 'U', 'I', 'L', 'L'};

// Time-outs of a read: one millisecond per byte asked plus this many in all,
// and the most that may pass between two bytes of one answer.
inline constexpr int READ_TOTAL_MS = 100;
inline constexpr int READ_GAP_MS = 5;

// Every time the link waits for an answer (a read's time-outs, a status)
// is this many times as long; 1, the protocol's own times, unless changed.
// The pauses it makes before reading do not change. A simulated programmer
// answers from a thread that a loaded machine may hold back far longer than
// a real programmer takes: its tests wait longer, and keep the protocol's
// order of events and its failures for an answer that never comes or comes
// too late.
void set_answer_wait_scale(int scale);
int answer_wait_scale();

// A serial port as the protocol sees it.
class CRS232 {
public:
    CRS232() = default;
    CRS232(const CRS232&) = delete;
    CRS232& operator=(const CRS232&) = delete;
    virtual ~CRS232();

    virtual std::int32_t configure(int baud);
    virtual std::int32_t open(int port_number);
    virtual std::int32_t close();
    // count in: how many to read (0: up to 256); out: how many came.
    virtual std::int32_t read(std::uint8_t* buffer, int& count);
    // count in: how many to write; out: how many went.
    virtual std::int32_t write(const std::uint8_t* buffer, int& count);

    bool is_open() const { return m_port.is_open(); }

protected:
    platform::SerialPort m_port;
};

// The programmer's link: every write is checked against its echo, and the
// link ends with a 0 byte.
class CSX_Quillet : public CRS232 {
public:
    std::int32_t close() override;
    std::int32_t write(const std::uint8_t* buffer, int& count) override;
};

// The port and device the last failed open named, and why it failed, e.g.
// "COM1 (/dev/ttyS0): No such file or directory"; empty after an open that
// succeeded.
const std::string& last_port_error();

std::uint8_t quillet_negate(std::uint8_t byte);
std::int32_t quillet_status_code(std::uint8_t byte);
// Sends the bytes through the link's echo-checked write; 8 unless all went.
std::int32_t quillet_send(CRS232& link, const std::uint8_t* bytes, int count);
std::int32_t quillet_send_byte(CRS232& link, std::uint8_t byte);
// Waits until one byte has arrived (0) or more than ms have passed (8).
std::int32_t quillet_wait_status(CRS232& link, std::uint8_t& byte, int ms);
// Waits for a status byte and gives its code.
std::int32_t quillet_status(CRS232& link, int ms);
std::int32_t quillet_hello(CRS232& link, std::uint8_t* version = nullptr);
std::int32_t quillet_erase(CRS232& link, int erase_time);
std::int32_t quillet_write_block(CRS232& link, const std::uint16_t* words, int count, int programming_time,
                                 int extra_ms);
std::int32_t quillet_read_block(CRS232& link, std::uint16_t* words, int count);
std::int32_t quillet_read_chip(CRS232& link, std::uint16_t& chip_fusex);
std::int32_t quillet_end(CRS232& link);
std::int32_t quillet_send_zero(CRS232& link);
// The byte 0 that closes a block sequence and the three bytes that answer it.
std::int32_t quillet_close_blocks(CRS232& link);

// The time byte of a block write: the setting plus extra, at most 255.
int quillet_time_byte(int programming_time, int extra_ms);
// Program words of the chip for a FUSEX value.
std::uint16_t quillet_memory_words(std::uint16_t fusex);
// Program words to send from an image. The plug-in is not told the chip, and
// for two FUSEX settings the first parts and the later ones have different
// memory sizes; the assembler puts the reset jump on the last word of its
// part's memory, so the size whose last word holds a jump is the part's.
std::uint16_t quillet_image_memory_words(const std::uint16_t* image);

// Erases the chip without a dialog: open, hello, erase. The port is closed
// without the end command or a closing byte.
std::int32_t quillet_erase_chip(const std::string& settings_file);

}  // namespace quillet
