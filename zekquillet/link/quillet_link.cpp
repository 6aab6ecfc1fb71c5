/*
 * Holds the serial conversation with a chip programmer: it opens the port, sends commands, reads
 * back echoes, data and negated status bytes, and turns the outcome into RESULT_ codes. The larger
 * steps are built from quillet_send, quillet_status and the block functions, and hand back the
 * first code that is not RESULT_OK. quillet_hello has to come first, as it sets the line speed.
 * Blocks follow a command and end with a count of zero. The wait scale and the last port error are
 * shared by all links.
 */
#include "zekquillet/link/quillet_link.h"

#include "compiler/sxasm/sx_memory.h"
#include "zekquillet/link/quillet_machine.h"
#include "platform/profile.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace quillet {

namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Why the last port could not be opened; the plug-in is used by one thread.
std::string g_port_error;

// Stretches the read timeouts and the status deadlines; the fixed pauses are not scaled.
int g_answer_wait_scale = 1;

}  // namespace

// Zero or a negative scale becomes 1, so waits can be lengthened but not shortened.
void set_answer_wait_scale(int scale) { g_answer_wait_scale = std::max(scale, 1); }
int answer_wait_scale() { return g_answer_wait_scale; }

int setting_port(const std::string& file) { return platform::get_profile_int(SETTINGS_SECTION, "Port", 1, file); }
int setting_erase_time(const std::string& file) {
    return platform::get_profile_int(SETTINGS_SECTION, "EraseTime", 200, file);
}
int setting_programming_time(const std::string& file) {
    return platform::get_profile_int(SETTINGS_SECTION, "ProgrammingTime", 60, file);
}

// Names the class because a destructor does not reach an override in a derived class: the closing
// byte of CSX_Quillet::close is not sent from here. On a closed port this does nothing.
CRS232::~CRS232() { CRS232::close(); }

std::int32_t CRS232::configure(int baud) {
    if (!m_port.is_open()) return RESULT_PORT;
    return m_port.configure(baud) ? RESULT_OK : RESULT_FAILURE;
}

// A link that is already open is refused and keeps its port. The error text is replaced only when
// an open was really tried, and cleared when it succeeds.
std::int32_t CRS232::open(int port_number) {
    if (m_port.is_open()) return RESULT_PORT;
    const std::string device = platform::serial_device_path(port_number);
    if (!m_port.open(device)) {
        m_port.close();
        g_port_error = "COM" + std::to_string(port_number) + " (" + device + "): " + m_port.open_error();
        return RESULT_FAILURE;
    }
    g_port_error.clear();
    return RESULT_OK;
}

const std::string& last_port_error() { return g_port_error; }

std::int32_t CRS232::close() {
    if (!m_port.is_open()) return RESULT_PORT;
    m_port.purge(false);
    m_port.close();
    return RESULT_OK;
}

// count goes in as the number wanted and comes out as the number read. Zero or less asks for 256,
// so the buffer must then hold that many. Silence is no failure: the result is RESULT_OK with a
// count of 0, which callers have to check. The total timeout grows by a millisecond per byte
// wanted, before scaling.
std::int32_t CRS232::read(std::uint8_t* buffer, int& count) {
    if (!m_port.is_open()) return RESULT_PORT;
    const int wanted = count <= 0 ? 256 : count;
    long got = m_port.read(buffer, static_cast<std::size_t>(wanted), (READ_TOTAL_MS + wanted) * g_answer_wait_scale,
                           READ_GAP_MS * g_answer_wait_scale);
    if (got < 0) {
        count = 0;
        return RESULT_FAILURE;
    }
    count = static_cast<int>(got);
    if (got == 0) buffer[0] = 0;
    return RESULT_OK;
}

// A short write still returns RESULT_OK, with count lowered to what went out; callers compare it
// with what they asked for.
std::int32_t CRS232::write(const std::uint8_t* buffer, int& count) {
    if (!m_port.is_open()) return RESULT_PORT;
    long went = m_port.write(buffer, static_cast<std::size_t>(count));
    if (went < 0) {
        count = 0;
        return RESULT_FAILURE;
    }
    count = static_cast<int>(went);
    return RESULT_OK;
}

// Expects the line to return the bytes just sent. The echo has to be taken off here, or the next
// read would mistake it for the programmer's answer. A missing, short or different echo is a
// failure.
std::int32_t CSX_Quillet::write(const std::uint8_t* buffer, int& count) {
    const int asked = count;
    std::int32_t r = CRS232::write(buffer, count);
    if (r != RESULT_OK) return r;
    if (count != asked) return RESULT_FAILURE;
    pause_ms(10);
    std::vector<std::uint8_t> echo(static_cast<std::size_t>(asked) + 1);
    int got = asked;
    r = CRS232::read(echo.data(), got);
    if (r != RESULT_OK) return r;
    if (got != asked || !std::equal(buffer, buffer + asked, echo.begin())) return RESULT_FAILURE;
    return RESULT_OK;
}

std::int32_t CSX_Quillet::close() {
    if (!is_open()) return RESULT_PORT;
    const std::uint8_t zero = 0;
    int one = 1;
    // Sent with the plain write, so no echo is awaited, and the result is ignored so that the port
    // is closed in either case.
    CRS232::write(&zero, one);
    return CRS232::close();
}

// Negation modulo 256, which undoes itself: 0 stays 0, 255 becomes 1 and 254 becomes 2.
std::uint8_t quillet_negate(std::uint8_t byte) { return static_cast<std::uint8_t>(256 - byte); }

std::int32_t quillet_status_code(std::uint8_t byte) {
    switch (byte) {
    case 0: return RESULT_OK;
    case 1: return RESULT_VPP;
    case 2: return RESULT_CONNECTION;
    case 3: return RESULT_PROGRAMMING;
    default: return RESULT_FAILURE;
    }
}

std::int32_t quillet_send(CRS232& link, const std::uint8_t* bytes, int count) {
    int went = count;
    std::int32_t r = link.write(bytes, went);
    if (r != RESULT_OK) return r;
    return went == count ? RESULT_OK : RESULT_FAILURE;
}

std::int32_t quillet_send_byte(CRS232& link, std::uint8_t byte) { return quillet_send(link, &byte, 1); }

// Polls until one byte arrives. The deadline is looked at only after an empty read, so there is at
// least one read, and the wait can overrun by the length of one.
std::int32_t quillet_wait_status(CRS232& link, std::uint8_t& byte, int ms) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    ms *= g_answer_wait_scale;
    for (;;) {
        // Set anew in each round: an empty read leaves 0 here, which would ask for 256 bytes into
        // a single one.
        int count = 1;
        std::int32_t r = link.read(&byte, count);
        if (r != RESULT_OK) return r;
        if (count == 1) return RESULT_OK;
        if (std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count() > ms)
            return RESULT_FAILURE;
    }
}

// The status travels negated: a received 255 becomes 1 and is reported as RESULT_VPP.
std::int32_t quillet_status(CRS232& link, int ms) {
    std::uint8_t byte = 0;
    std::int32_t r = quillet_wait_status(link, byte, ms);
    if (r != RESULT_OK) return r;
    return quillet_status_code(quillet_negate(byte));
}

std::int32_t quillet_hello(CRS232& link, std::uint8_t* version) {
    std::int32_t r = link.configure(57600);
    if (r != RESULT_OK) return r;
    r = quillet_send(link, HELLO_REQUEST, sizeof HELLO_REQUEST);
    // A failed exchange at this point means that nobody answers properly; a port that is not open
    // keeps its own code.
    if (r == RESULT_FAILURE) return RESULT_NO_ANSWER;
    if (r != RESULT_OK) return r;
    std::uint8_t reply[256] = {};
    // Asks for up to 256 bytes, so that a reply longer than the nine expected is noticed too.
    int count = 0;
    r = link.read(reply, count);
    if (r == RESULT_FAILURE) return RESULT_NO_ANSWER;
    if (r != RESULT_OK) return r;
    if (count == 0) return RESULT_NO_ANSWER;
    if (count != 9) return RESULT_FAILURE;
    if (!std::equal(HELLO_REPLY, HELLO_REPLY + 8, reply)) return RESULT_NO_ANSWER;
    // The ninth byte is not compared but handed out; callers that do not need it pass null.
    if (version) *version = reply[8];
    return RESULT_OK;
}

std::int32_t quillet_erase(CRS232& link, int erase_time) {
    std::int32_t r = quillet_send_byte(link, 1);
    if (r != RESULT_OK) return r;
    // A stored time over 255 would wrap into a short one; the longest the
    // programmer can be told is safer.
    const std::uint8_t time = static_cast<std::uint8_t>(std::clamp(erase_time, 0, 255));
    r = quillet_send_byte(link, time);
    if (r != RESULT_OK) return r;
    // The wait follows the erase time: 200 allows 300 ms, before scaling.
    return quillet_status(link, time + 100);
}

// The time travels as one byte, so the sum stops at 255: 60 and 10 give 70, 250 and 10 give 255.
int quillet_time_byte(int programming_time, int extra_ms) {
    return std::min(std::clamp(programming_time, 0, 255) + extra_ms, 255);
}

// Sends the count, the time and then the words, low byte first: 0x0A12 goes out as 0x12, 0x0A. The
// count is one byte and zero ends the blocks, so it must be 1 to 255.
std::int32_t quillet_write_block(CRS232& link, const std::uint16_t* words, int count, int programming_time,
                                 int extra_ms) {
    std::int32_t r = quillet_send_byte(link, static_cast<std::uint8_t>(count));
    if (r != RESULT_OK) return r;
    const int time = quillet_time_byte(programming_time, extra_ms);
    r = quillet_send_byte(link, static_cast<std::uint8_t>(time));
    if (r != RESULT_OK) return r;
    std::vector<std::uint8_t> data;
    data.reserve(static_cast<std::size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        data.push_back(static_cast<std::uint8_t>(words[i] & 0xFF));
        data.push_back(static_cast<std::uint8_t>(words[i] >> 8));
    }
    r = quillet_send(link, data.data(), static_cast<int>(data.size()));
    if (r != RESULT_OK) return r;
    // Allows twice the time for each word: 16 words at 60 with nothing extra wait 60 * 2 * 16 +
    // 100 = 2020 ms, before scaling.
    return quillet_status(link, time * 2 * count + extra_ms + 100);
}

// The answer is two bytes a word and a status byte, all negated, so 3 words take 7 bytes. A short
// answer leaves words untouched, but a bad status is returned after they have been filled.
std::int32_t quillet_read_block(CRS232& link, std::uint16_t* words, int count) {
    std::int32_t r = quillet_send_byte(link, static_cast<std::uint8_t>(count));
    if (r != RESULT_OK) return r;
    pause_ms(100);
    const int wanted = 2 * count + 1;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(wanted));
    int got = wanted;
    r = link.read(data.data(), got);
    if (r != RESULT_OK) return r;
    if (got != wanted) return RESULT_FAILURE;
    for (auto& b : data) b = quillet_negate(b);
    for (int i = 0; i < count; ++i) words[i] = static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return quillet_status_code(data[static_cast<std::size_t>(2 * count)]);
}

// A count of zero ends the blocks. Three bytes must then arrive; their values are not examined,
// but leaving them unread would upset the next exchange.
std::int32_t quillet_close_blocks(CRS232& link) {
    std::int32_t r = quillet_send_byte(link, 0);
    if (r != RESULT_OK) return r;
    std::uint8_t byte = 0;
    for (int ms : {100, 10, 100}) {
        r = quillet_wait_status(link, byte, ms);
        if (r != RESULT_OK) return r;
    }
    return RESULT_OK;
}

std::int32_t quillet_read_chip(CRS232& link, std::uint16_t& chip_fusex) {
    std::int32_t r = quillet_send_byte(link, 3);
    if (r != RESULT_OK) return r;
    r = quillet_status(link, 100);
    if (r != RESULT_OK) return r;
    std::uint16_t words[3] = {};
    r = quillet_read_block(link, words, 3);
    if (r != RESULT_OK) return r;
    // Stored before the blocks are closed, so it may be set although the function returns an
    // error.
    chip_fusex = words[1];
    return quillet_close_blocks(link);
}

std::int32_t quillet_end(CRS232& link) {
    std::int32_t r = quillet_send_byte(link, 4);
    if (r != RESULT_OK) return r;
    return quillet_status(link, 100);
}

// Unlike quillet_close_blocks, this reads no status and just gives the programmer time.
std::int32_t quillet_send_zero(CRS232& link) {
    std::int32_t r = quillet_send_byte(link, 0);
    if (r != RESULT_OK) return r;
    pause_ms(100);
    return RESULT_OK;
}

std::uint16_t quillet_memory_words(std::uint16_t fusex) {
    // The plug-in is not told the chip; the programmer's parts use the table
    // of the SX18/SX28 family.
    return sx_memory_words_for(fusex, true);
}

std::uint16_t quillet_image_memory_words(const std::uint16_t* image) {
    const std::uint16_t fusex = image[IMAGE_FUSEX];
    const std::uint16_t first_parts = sx_memory_words_for(fusex, true);
    const std::uint16_t later_parts = sx_memory_words_for(fusex, false);
    // Tests the top three bits of a 12-bit word in the last place of a memory of that size: 0xBFF
    // passes, a blank 0xFFF does not.
    const auto ends_with_jump = [&](std::uint16_t size) {
        return (image[IMAGE_PROGRAM + size - 1] & 0xE00) == 0xA00;  // jmp
    };
    // The later table wins only if the jump sits at its end alone; with jumps at both ends or at
    // neither, the first stays.
    if (later_parts != first_parts && ends_with_jump(later_parts) && !ends_with_jump(first_parts)) return later_parts;
    return first_parts;
}

std::int32_t quillet_erase_chip(const std::string& settings_file) {
    CSX_Quillet link;
    if (link.open(setting_port(settings_file)) != RESULT_OK) return RESULT_PORT;
    std::int32_t r = quillet_hello(link);
    // Returning early still closes the port, through the link's destructor.
    if (r != RESULT_OK) return r;
    r = quillet_erase(link, setting_erase_time(settings_file));
    // The plain close: no end command and no closing byte after an erase.
    link.CRS232::close();
    return r;
}

}  // namespace quillet
