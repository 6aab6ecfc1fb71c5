#include "velmo/engine/programmer.h"

#include "compiler/devices/catalogue.h"
#include "velmo/engine/config_word.h"
#include "velmo/engine/startup.h"

#include "platform/file.h"
#include "platform/ui.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

namespace velmo {

namespace {

constexpr std::uint8_t MODE_LINE = 0x08;  // D3: raised first when program mode starts
constexpr std::uint8_t PROG_LINE = 0x10;  // D4: on for as long as program mode is on
constexpr std::uint8_t CLOCK = 0x02;      // D1

enum Command {
    LOAD_CONFIGURATION = 0,
    UNPROTECT_1 = 1,
    LOAD_DATA = 2,
    READ_DATA = 4,
    INCREMENT_ADDRESS = 6,
    UNPROTECT_2 = 7,
    BEGIN_PROGRAMMING = 8,
    END_PROGRAMMING = 14,
};

const char* const SEPARATOR = "\r\n       -----------------------------------       ";
const char* const OPERATOR_PROGRAM_MODE =
    "Make sure the PICmicro is in program mode (put switches S1, S3 and S4 down), momentarily press the reset "
    "switch (S2) and then click OK.";

std::string hex2(unsigned value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", value & 0xFF);
    return buf;
}

// "0x3FFF"
std::string hex4(unsigned value) { return "0x" + hex2(value >> 8) + hex2(value); }

// The device as a message names it: settings without one are those of no
// device chosen.
std::string device_text(const std::string& device) { return device.empty() ? std::string("[default]") : device; }

// Why a word does not fit the device's: "the word at 0x0000-0x0001 is
// 0x7005, more bits than the 14 of a [16F84] word (0x3FFF at most)".
std::string wider_than(const std::string& what, unsigned value, const DeviceWords& words, const std::string& device,
                       const char* kind) {
    return what + " is " + hex4(value) + ", more bits than the " + std::to_string(words.bits) + " of a " +
           device_text(device) + " " + kind + " (" + hex4(words.word_mask()) + " at most): nothing has been sent";
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

struct HexRecord {
    int line = 0;  // of the HEX file, for what is said of it
    int count = 0;
    int address = 0;
    int type = 0;
    std::vector<std::uint8_t> data;
};

// A name ending in ".hex", in any case.
bool named_as_hex(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ending = path.substr(path.size() - 4);
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending == ".hex";
}

constexpr int MAX_RECORD_BYTES = 31;
constexpr int PROGRAM_BYTE_END = 0x4000;
// A raw file is programmed behind a jump to address 5 and three blank words.
constexpr int RAW_PREFIX_WORDS = 4;

// Where a 14-bit PICmicro's HEX file puts what velmo does not program, by
// byte address: the ID locations (words 0x2000-0x2003), the rest of the
// configuration area beside the configuration word (0x2004-0x2006, and from
// 0x2008, where some chips keep a second configuration word, to the data
// EEPROM) and the data EEPROM (words 0x2100-0x21FF). Any other address from
// 0x4000 up is memory of no chip.
constexpr int ID_BYTES_END = 0x4008;
constexpr int CONFIG_AREA_BYTES_END = 0x4200;
constexpr int EEPROM_BYTES = 0x4200;
constexpr int EEPROM_BYTES_END = 0x4400;

// The bytes of a HEX file that a run passes over, as ranges of each kind.
class HexLeftOut {
public:
    void add(int at) {
        auto& ranges = m_kinds[kind_of(at)];
        if (!ranges.empty() && ranges.back().second + 1 == at) {
            ranges.back().second = at + 1;
        } else {
            ranges.emplace_back(at, at + 1);
        }
    }
    // "" when nothing was passed over; else what and where, for the run's report.
    std::string text(const CDeviceInfo* chip) const {
        static const char* const NAMES[] = {"ID location bytes",
                                            "configuration-area bytes beside the configuration word",
                                            "data EEPROM bytes", "bytes"};
        std::vector<std::string> parts;
        for (int kind = 0; kind < KINDS; ++kind) {
            const auto& ranges = m_kinds[kind];
            if (ranges.empty()) continue;
            std::string part = std::string(NAMES[kind]) + " at ";
            for (std::size_t i = 0; i < ranges.size(); ++i) {
                char range[32];
                std::snprintf(range, sizeof range, "0x%04X-0x%04X", static_cast<unsigned>(ranges[i].first),
                              static_cast<unsigned>(ranges[i].second));
                part += (i ? ", " : "") + std::string(range);
            }
            if (kind == EEPROM && chip && !has_data_eeprom(*chip))
                part += std::string(" (the ") + chip->name + " has no data EEPROM)";
            if (kind == NO_CHIP) part += ranges.size() > 1 ? ", addresses no chip has" : ", an address no chip has";
            parts.push_back(part);
        }
        if (parts.empty()) return {};
        std::string joined;
        for (std::size_t i = 0; i < parts.size(); ++i)
            joined += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
        return "Not programmed: the HEX holds " + joined +
               "; velmo programs program memory and the configuration word only.";
    }

private:
    enum Kind { ID_LOCATIONS, CONFIG_AREA, EEPROM, NO_CHIP, KINDS };
    static Kind kind_of(int at) {
        if (at < ID_BYTES_END) return ID_LOCATIONS;
        if (at < CONFIG_AREA_BYTES_END) return CONFIG_AREA;
        if (at >= EEPROM_BYTES && at < EEPROM_BYTES_END) return EEPROM;
        return NO_CHIP;
    }
    static bool has_data_eeprom(const CDeviceInfo& chip) {
        return chip.registers && chip.registers->eeprom_flag != CEepromFlag::NONE;
    }
    std::vector<std::pair<int, int>> m_kinds[KINDS];
};

}  // namespace

void ConsoleView::show_message(const std::string& text) { platform::message_box(text, "VELMO"); }

bool ConsoleView::ask_yes_no(const std::string& text) {
    platform::message_box(text + " (answered No: nobody is there to answer)", "VELMO");
    return false;
}

int hexToVal(const std::string& text) {
    if (text.size() != 1) return -1;
    const char c = text[0];
    if (c >= 'a' && c <= 'f') return -1;
    return hex_digit(c);
}

void Programmer::clear_listing() {
    m_listing.clear();
    m_view->listing_changed(m_listing);
}

void Programmer::append_listing(const std::string& text) {
    m_listing += text;
    m_view->listing_changed(m_listing);
}

// ---- driver ---------------------------------------------------------------

void Programmer::portOut(std::uint16_t address, std::uint8_t value) {
    if (address == 0) return;
    m_port->write(address, value);
    if (s.debugMode) m_view->port_echo(hex2(value));
}

std::uint8_t Programmer::status_in() {
    if (s.portVal == 0) return 0;
    return m_port->read(static_cast<std::uint16_t>(s.portVal + 1));
}

std::int64_t Programmer::calibrateDelay() {
    const std::uint32_t t0 = m_port->clock_ms();
    std::int64_t count = 0;
    for (;;) {
        const std::uint32_t now = m_port->clock_ms();
        ++count;
        if (now - t0 >= 1000) break;
    }
    s.callsPerMs = static_cast<std::int32_t>(count / 1000);
    s.callsPerUs = static_cast<std::int32_t>(count / 1000000);
    return count;
}

std::uint32_t Programmer::delay_unit(std::int32_t calls) const {
    // A negative delay value counts as none, so that every delay stays finite.
    std::int64_t unit = std::max<std::int32_t>(calls, 0);
    if (s.useSpinVal) unit += std::max<std::int32_t>(s.spinVal, 0);
    return static_cast<std::uint32_t>(std::min<std::int64_t>(unit, 0xFFFFFFFF));
}

void Programmer::spin(std::uint64_t reads) {
    volatile std::uint32_t sink = m_port->clock_ms();
    for (std::uint64_t i = 0; i < reads; ++i) sink = m_port->clock_ms();
    (void)sink;
}

void Programmer::delayMicros(std::int32_t n) {
    spin(static_cast<std::uint64_t>(std::max(n, 0) + 1) * delay_unit(s.callsPerUs));
}

void Programmer::delayMillis(std::int32_t n) {
    const std::uint32_t start = m_port->clock_ms();
    spin(static_cast<std::uint64_t>(std::max(n, 0) + 1) * delay_unit(s.callsPerMs));
    // The calibration is taken once; when the machine has got faster since
    // (less load), the counted reads pass sooner. A chip's write cycle must
    // never be cut short, so the wait also lasts until the clock has moved
    // on by n whole milliseconds (n + 1 ticks of a millisecond clock).
    const std::uint32_t ticks = static_cast<std::uint32_t>(std::max(n, 0)) + 1;
    while (m_port->clock_ms() - start < ticks) {
    }
}

void Programmer::sendBits(std::uint8_t count, std::int32_t value, bool quiet) {
    if (!quiet) m_view->progress_position(s.progressCount++);
    if (s.portVal == 0) return;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t bit = value & 1;
        portOut(s.portVal, static_cast<std::uint8_t>(bit | CLOCK | PROG_LINE));
        delayMicros(0);
        portOut(s.portVal, static_cast<std::uint8_t>(bit | PROG_LINE));
        delayMicros(0);
        value >>= 1;
    }
}

std::uint16_t Programmer::readBits(std::uint8_t count, bool quiet) {
    if (!quiet) m_view->progress_position(s.progressCount++);
    if (s.portVal == 0) return 0;
    std::uint16_t result = 0, weight = 1;
    for (int i = 0; i < count; ++i) {
        portOut(s.portVal, CLOCK | PROG_LINE);
        delayMicros(0);
        portOut(s.portVal, PROG_LINE);
        if (status_in() & 0x40) result = static_cast<std::uint16_t>(result + weight);
        delayMicros(0);
        weight = static_cast<std::uint16_t>(weight * 2);
    }
    return result;
}

void Programmer::setProgramMode(bool on) {
    if (!on) {
        portOut(s.portVal, 0x00);
        return;
    }
    portOut(s.portVal, MODE_LINE);
    delayMillis(10);
    portOut(s.portVal, MODE_LINE | PROG_LINE);
    portOut(s.portVal, PROG_LINE);
    delayMillis(10);
}

std::uint16_t Programmer::read_word_and_advance(std::int32_t delay_us) {
    send_command(READ_DATA);
    sendBits(1, 0, false);
    const std::uint16_t low = readBits(8, false);
    const std::uint16_t high = readBits(6, false);
    sendBits(1, 0, false);
    delayMicros(delay_us);
    send_command(INCREMENT_ADDRESS);
    return static_cast<std::uint16_t>(low | (high << 8));
}

void Programmer::programWord(std::uint8_t low, std::uint8_t high) {
    const std::int32_t saved_ms = s.callsPerMs, saved_us = s.callsPerUs;
    // Listed as the chip holds the word, most significant digit first: a
    // word the program leaves unused is the erased value (3FFF on a 14-bit
    // chip), not the file's filler.
    const unsigned listed = static_cast<unsigned>(high << 8 | low) & device_words(s.PICtype).word_mask();
    append_listing(hex2(listed >> 8) + hex2(listed));
    bool good = false, retried = false;
    for (int attempt = 0; attempt < 3 && !good; ++attempt) {
        const bool quiet = attempt > 0;
        send_command(LOAD_DATA, quiet);
        sendBits(1, 0, quiet);
        sendBits(8, low, quiet);
        sendBits(6, high, quiet);
        sendBits(1, 0, quiet);
        send_command(BEGIN_PROGRAMMING, quiet);
        delayMillis(10);
        if (s.acceptStopProgramming) send_command(END_PROGRAMMING, quiet);
        if (s.Version1 || !verifying()) {
            good = true;
            break;
        }
        send_command(READ_DATA, true);
        sendBits(1, 0, true);
        const std::uint16_t low_read = readBits(8, true);
        const std::uint16_t high_read = readBits(6, true);
        good = low_read == low && high_read == (high & 0x3F);
        if (!good) {
            retried = true;
            s.callsPerUs += 2;
            s.callsPerMs *= 2;
        }
        // The chip counts 16 clocks for a read frame: the stop bit ends it.
        sendBits(1, 0, true);
        delayMicros(2);
    }
    append_listing(retried ? ". " : "  ");
    send_command(INCREMENT_ADDRESS);
    s.callsPerMs = saved_ms;
    s.callsPerUs = saved_us;
    if (!good) s.wordFailed = true;
}

void Programmer::eraseChip() {
    if (s.Version1) m_view->operator_prompt(OPERATOR_PROGRAM_MODE);
    setProgramMode(true);
    send_command(LOAD_CONFIGURATION);
    sendBits(1, 0, false);
    sendBits(14, 0x3FFF, false);
    sendBits(1, 0, false);
    for (int i = 0; i < 7; ++i) send_command(INCREMENT_ADDRESS);
    send_command(UNPROTECT_1);
    send_command(UNPROTECT_2);
    send_command(BEGIN_PROGRAMMING);
    delayMillis(10);
    send_command(UNPROTECT_1);
    send_command(UNPROTECT_2);
    setProgramMode(false);
    if (s.Version1)
        m_view->operator_prompt(
            "PIC has been erased. Briefly press the reset switch (S2) and press enter to send the program.");
    delayMillis(10);
}

void Programmer::sendConfigWord() {
    send_command(LOAD_CONFIGURATION);
    sendBits(1, 0, false);
    sendBits(14, 0x3FFF, false);
    sendBits(1, 0, false);
    for (int i = 0; i < 7; ++i) send_command(INCREMENT_ADDRESS);
    send_command(LOAD_DATA);
    sendBits(1, 0, false);
    sendBits(14, s.configWord, false);
    sendBits(1, 0, false);
    send_command(BEGIN_PROGRAMMING);
    delayMillis(10);
    send_command(END_PROGRAMMING);
}

bool Programmer::checkCable() {
    bool cable = true, contention = false;
    std::string report;
    static const std::uint8_t patterns[] = {0x00, 0x08, 0x10, 0x18};
    for (std::uint8_t pattern : patterns) {
        portOut(s.portVal, pattern);
        delayMillis(1);
        const std::uint8_t status = status_in();
        report += "out(0x" + hex2(pattern) + ") = " + hex2(status) + "\n";
        if (!(pattern & PROG_LINE)) {
            if (!(status & 0x80)) {
                cable = false;
                report += "*\n";
            }
        } else if (status & 0xC0) {
            contention = true;
            report += "*\n";
        }
    }
    portOut(s.portVal, 0x00);
    if (s.debugMode && (!cable || contention)) m_view->show_message(report);
    if (contention && cable) {
        m_view->show_message("RB7 contention");
        s.runError = true;
    }
    return cable;
}

bool Programmer::isLoggerConnected() {
    static const std::uint8_t patterns[] = {0x00, 0x10, 0x01, 0x11};
    static const std::uint8_t logger_answers[] = {0x80, 0x00, 0xC0, 0x40};
    std::uint8_t status[4];
    for (int i = 0; i < 4; ++i) {
        portOut(s.portVal, patterns[i]);
        delayMillis(1);
        status[i] = status_in();
        delayMillis(1);
    }
    portOut(s.portVal, 0x00);
    for (int i = 0; i < 4; ++i)
        if ((status[i] & 0xC0) != logger_answers[i]) return false;
    return true;
}

// ---- the run ----------------------------------------------------------------

bool Programmer::operatorAvailable() {
    if (!s.Version1 || m_view->can_ask_operator()) return true;
    m_view->show_message(
        "ERROR: version-1 hardware needs the operator to set its switches, and no one can be asked: nothing has "
        "been sent. Start VELMO where it can show its windows.");
    return false;
}

bool Programmer::logger_check_passes() {
    if (!isLoggerConnected()) return true;
    if (s.debugMode) return m_view->ask_yes_no("Brasket is connected. Send anyway?");
    m_view->show_message("Failed - Brasket is connected!");
    return false;
}

void Programmer::Send(const std::string& file_name) {
    if (!operatorAvailable() || !logger_check_passes()) {
        s.runResult = -1;
        return;
    }
    s.cancelRequested = s.wordFailed = s.runError = false;
    m_not_programmed.clear();
    m_config_note.clear();
    const std::uint16_t saved_config = s.configWord;
    std::vector<std::uint8_t> image(MAX_DATA, 0x00);
    clear_listing();
    if (!send_file(file_name, image, saved_config)) s.runResult = -1;
    s.configWord = saved_config;
    if (s.runError) s.runResult = -1;
}

bool Programmer::refuse(const std::string& message) {
    m_view->show_message(message);
    return false;
}

bool Programmer::send_file(const std::string& file_name, std::vector<std::uint8_t>& image, std::uint16_t saved_config) {
    if (s.portVal == 0) return refuse("Port address is in the wrong format");
    const std::string device_refusal = settings_device_refusal(s, run_device_list(s.exeFolder));
    if (!device_refusal.empty()) return refuse("ERROR: " + device_refusal);
    portOut(s.portVal, 0x00);
    const std::optional<std::string> path = program_path(file_name);
    if (!path) return false;
    int length = read_program(*path, image);
    if (length < 0) return false;
    // A file that begins as a HEX file is one, and so is every file named
    // as one: if any of its records is damaged the file is refused, never
    // sent as a raw file of its text.
    const bool hex = image[0] == ':' || named_as_hex(*path);
    length = program_length(image, length, hex);
    if (length < 0) return false;
    if (!config_word_fits()) return false;
    const int maximum = static_cast<int>(length * 3.5 + 16 + 16) + (hex ? 0 : 28);
    s.progressCount = 0;
    if (!checkCable() && s.checkForCable) return refuse("Cable is not connected or the board has no power.");
    m_view->progress_show("Sending to the PICmicro", maximum);
    m_view->pump();
    write_program(image, length, hex, saved_config);
    report_run(image, length, hex, settle_port());
    return true;
}

std::optional<std::string> Programmer::program_path(const std::string& file_name) {
    if (platform::folder_exists(file_name)) {
        refuse("ERROR: cannot open file. \"" + file_name + "\" is a folder, not a file.");
        return std::nullopt;
    }
    if (platform::file_exists(file_name)) return file_name;
    if (s.unattended) {
        // No one is there to choose another file: the caller hears why at once.
        refuse("ERROR: cannot open file. \"" + file_name + "\" does not exist.");
        return std::nullopt;
    }
    m_view->show_message(
        "Either the file does not exist or it has been converted to a 'short filename' (i.e. 8.3 format). "
        "\nYou will need to select the appropriate file manually...");
    return m_view->select_file(file_name);
}

int Programmer::read_program(const std::string& path, std::vector<std::uint8_t>& image) {
    std::string text;
    const auto read = path.empty() || path.size() > 259 ? platform::ReadResult::Failed
                                                        : platform::read_regular_file(path, text, MAX_DATA - 1);
    if (read == platform::ReadResult::TooLarge) {
        // No program file of these chips comes near the bound: it is no
        // fault of the program that support could mend.
        refuse("ERROR: File is bigger than MAX_DATA (" + std::to_string(MAX_DATA - 1) +
               " bytes): it is no program file that velmo can send.");
        return -1;
    }
    if (read != platform::ReadResult::Ok) {
        refuse("ERROR: cannot open file.");
        return -1;
    }
    if (text.empty()) {
        // An empty file is what a failed assembler leaves: erasing the chip
        // for it would destroy the program on it and report success.
        refuse("ERROR: the file is empty - there is nothing to send.");
        return -1;
    }
    std::copy(text.begin(), text.end(), image.begin());
    return static_cast<int>(text.size());
}

int Programmer::program_length(std::vector<std::uint8_t>& image, int length, bool hex) {
    s.wordsUsed = -1;
    if (hex) {
        length = convertHex(image, length);
        if (length < 0) return -1;
    } else {
        // A raw file's words follow the four words of its prefix (a jump
        // and three blanks): those are used too, and an odd last byte
        // fills a word of its own (its low byte 0).
        const DeviceWords words = device_words(s.PICtype);
        for (int pos = 0; pos < length; pos += 2) {
            const unsigned value = static_cast<unsigned>(image[static_cast<std::size_t>(pos)] << 8 |
                                                         image[static_cast<std::size_t>(pos + 1)]);
            if (value > words.word_mask()) {
                refuse(wider_than("ERROR: the raw file's word at byte " + hex4(static_cast<unsigned>(pos)), value,
                                  words, s.PICtype, "word"));
                return -1;
            }
        }
        s.wordsUsed = RAW_PREFIX_WORDS + (length + 1) / 2;
    }
    const int words = hex ? length / 2 : s.wordsUsed;
    if (words > s.maxPICmemory) {
        // Settings without a device name are those of no device chosen.
        const std::string device = s.PICtype.empty() ? std::string("[default]") : s.PICtype;
        refuse("ERROR: Program is larger than " + device + " program memory space. It needs " + std::to_string(words) +
               " words; the " + device + " has " + std::to_string(s.maxPICmemory) + ".");
        return -1;
    }
    return length;
}

void Programmer::write_program(const std::vector<std::uint8_t>& image, int length, bool hex,
                               std::uint16_t saved_config) {
    eraseChip();
    setProgramMode(true);
    if (!hex) {
        // A raw file's words start at address 4, behind a jump over the gap,
        // in the words of the chip's core.
        const DeviceWords words = device_words(s.PICtype);
        const unsigned jump = words.jump_to(RAW_PREFIX_WORDS + 1);
        programWord(static_cast<std::uint8_t>(jump), static_cast<std::uint8_t>(jump >> 8));
        for (int i = 1; i < RAW_PREFIX_WORDS; ++i)
            programWord(static_cast<std::uint8_t>(words.word_mask()),
                        static_cast<std::uint8_t>(words.word_mask() >> 8));
    }
    for (int pos = 0; pos < length; pos += 2) {
        programWord(image[static_cast<std::size_t>(pos + 1)], image[static_cast<std::size_t>(pos)]);
        m_view->pump();
        if (s.cancelRequested) {
            m_view->show_message("Programming cancelled");
            break;
        }
        if (s.wordFailed) {
            m_view->show_message("Programming failed");
            s.runError = true;
            break;
        }
    }
    m_view->progress_hide();
    sendConfigWord();
    s.configWord = saved_config;
    setProgramMode(false);
}

bool Programmer::settle_port() {
    // Nothing is reported as sent before all that the run writes is
    // written (the simulated chip's file).
    std::string unsettled;
    if (m_port->settle(unsettled)) return true;
    m_view->show_message(unsettled);
    s.runError = true;
    return false;
}

void Programmer::report_run(std::vector<std::uint8_t>& image, int length, bool hex, bool settled) {
    char used[96];
    std::snprintf(used, sizeof used, "%d out of %d words used", s.wordsUsed, s.maxPICmemory);
    // What of the file was passed over, and a -cfg word the file's own
    // replaced, are told with every outcome.
    std::string summary = used;
    for (const std::string* note : {&m_config_note, &m_not_programmed})
        if (!note->empty()) summary += "\n\n" + *note;
    if (s.Version1 && settled)
        m_view->operator_prompt(
            "Program transfer complete.\nPut switches S1, S3 and S4 back up and then press the reset switch "
            "(S2) to run program.\n\n" +
            summary);
    std::string port_error;
    const bool port_failed = m_port->error_state(port_error) != 0;
    if (port_failed) {
        s.runResult = -1;
        m_view->show_message(port_error);
    }
    if (!s.Version1 && !s.cancelRequested && !s.wordFailed && settled && !port_failed && !verifying())
        // Sent, but nothing was read back: said so, not passed off as checked.
        m_view->show_message(
            "Program has been sent; it was not read back (\"Verify PIC contents\" is off in "
            "File > Configuration).\n\n" +
            summary);
    if (!s.Version1 && !s.cancelRequested && !s.wordFailed && settled && verifying())
        report_verification(image, length, hex, summary);
    // A run that was cancelled did not program the chip: its caller must hear so.
    if (s.cancelRequested) s.runError = true;
}

void Programmer::report_verification(std::vector<std::uint8_t>& image, int length, bool hex,
                                     const std::string& summary) {
    const bool equal = VerifyProgram(length, image, hex);
    if (s.cancelRequested || s.wordFailed) return;
    if (equal) {
        m_view->show_message("Program has been sent correctly.\n\n" + summary);
        s.runResult = 0;
        return;
    }
    m_view->show_message(
        "The program has NOT been sent correctly. (NOTE: if the PIC is code-protected, this message "
        "will be displayed even if the program has been sent correctly)\n\n" +
        summary);
    s.runResult = -1;
    s.runError = true;
}

int Programmer::convertHex(std::vector<std::uint8_t>& image, int text_length) {
    std::vector<HexRecord> records;
    std::string error;
    bool ended = false;
    int line_number = 0;
    int pos = 0;
    auto fail = [&](const std::string& why) { error = "HEX file line " + std::to_string(line_number) + ": " + why; };
    while (pos < text_length && error.empty()) {
        int end = pos;
        while (end < text_length && image[static_cast<std::size_t>(end)] != '\r' &&
               image[static_cast<std::size_t>(end)] != '\n')
            ++end;
        ++line_number;
        const std::string line(image.begin() + pos, image.begin() + end);
        // Any line end: CR LF, LF or CR alone.
        pos = end;
        if (pos < text_length && image[static_cast<std::size_t>(pos)] == '\r') ++pos;
        if (pos < text_length && image[static_cast<std::size_t>(pos)] == '\n') ++pos;
        if (line.empty()) continue;
        if (ended) {
            // What follows the end record is never programmed: only blanks
            // and an end-of-file character of old editors may stand there.
            if (line.find_first_not_of(" \t\x1A") == std::string::npos) continue;
            fail("there is more after the end record, which would not be programmed");
            break;
        }
        if (line[0] != ':') {
            fail("Record does not begin with ':'");
            break;
        }
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 1; i < line.size(); i += 2) {
            const int hi = hex_digit(line[i]);
            const int lo = i + 1 < line.size() ? hex_digit(line[i + 1]) : 0;
            if (hi < 0 || lo < 0) {
                const auto bad = static_cast<unsigned char>(hi < 0 ? line[i] : line[i + 1]);
                fail(bad >= 0x20 && bad < 0x7F
                         ? std::string("'") + static_cast<char>(bad) + "' is not a hexadecimal digit"
                         : "the byte 0x" + hex2(bad) + " is not a hexadecimal digit");
                break;
            }
            if (i + 1 >= line.size()) {
                fail("the record ends in half a byte");
                break;
            }
            bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        }
        if (!error.empty()) break;
        if (bytes.size() < 5 || bytes.size() < static_cast<std::size_t>(bytes[0]) + 5) {
            fail("the record is truncated");
            break;
        }
        if (bytes.size() > static_cast<std::size_t>(bytes[0]) + 5) {
            fail("the record is longer than its byte count says");
            break;
        }
        HexRecord record;
        record.count = bytes[0];
        record.address = bytes[1] * 256 + bytes[2];
        record.type = bytes[3];
        if (record.count > MAX_RECORD_BYTES) {
            fail("a record of " + std::to_string(record.count) + " data bytes is more than the " +
                 std::to_string(MAX_RECORD_BYTES) + " a record may hold");
            break;
        }
        unsigned sum = 0;
        for (auto b : bytes) sum += b;
        if ((sum & 0xFF) != 0) {
            fail("bad checksum " + hex2(bytes.back()) + " (the record needs " + hex2((bytes.back() - sum) & 0xFF) +
                 ")");
            break;
        }
        if (record.type != 0 && record.type != 1) {
            fail("Record type is not '00' or '01' - make sure INHX8M format is selected");
            break;
        }
        if (record.type == 1 && record.count != 0) {
            fail("the end record holds " + std::to_string(record.count) +
                 " data bytes, which an end record never holds and velmo would not program");
            break;
        }
        if (record.count % 2 != 0) {
            // Every place velmo writes holds 14-bit words of two bytes: a
            // lone byte is half a word, and neither half can be guessed.
            fail("a record of " + std::to_string(record.count) +
                 " data bytes ends in half a word (a word is 2 bytes, low byte first)");
            break;
        }
        if (record.address % 2 != 0 && record.type == 0) {
            fail("a record at the odd byte address 0x" + hex2(record.address >> 8) + hex2(record.address) +
                 " starts in the middle of a word (a word is 2 bytes, low byte first)");
            break;
        }
        record.line = line_number;
        record.data.assign(bytes.begin() + 4, bytes.end() - 1);
        ended = record.type == 1;
        records.push_back(std::move(record));
    }
    if (error.empty() && !ended) error = "HEX file has no end record";
    s.wordsUsed = 0;
    if (!error.empty()) {
        m_view->show_message(error);
        return -1;
    }

    std::fill(image.begin(), image.end(), 0xFF);
    int length = 0;
    // The chip's own words: their bits and where its configuration word is.
    const DeviceWords words = device_words(s.PICtype);
    const auto config_byte = static_cast<int>(words.config_byte_address);
    HexLeftOut left_out;
    // The line that gave each word velmo writes (program memory, then the
    // configuration word): a word given twice must be given alike, or one
    // of the two would be dropped with the run reported done.
    std::vector<int> given_on(PROGRAM_BYTE_END / 2 + 1, 0);
    std::vector<std::uint16_t> given(given_on.size(), 0);
    for (const auto& r : records) {
        for (int j = 0; j < r.count / 2; ++j) {
            const int at = r.address + 2 * j;
            const std::uint8_t low = r.data[static_cast<std::size_t>(2 * j)];
            const std::uint8_t high = r.data[static_cast<std::size_t>(2 * j + 1)];
            const bool config = at == config_byte;
            if (at >= PROGRAM_BYTE_END && !config) {
                // The programming sequence has no step for these: passed
                // over, and the run's report says so.
                left_out.add(at);
                continue;
            }
            const std::size_t word = config ? given.size() - 1 : static_cast<std::size_t>(at / 2);
            const auto value = static_cast<std::uint16_t>(low | high << 8);
            if (value > words.word_mask()) {
                // Cut to the chip's bits it would be another word, passed
                // off as the file's.
                const std::string what = config ? std::string("the configuration word")
                                                : "the word at " + hex4(static_cast<unsigned>(at)) + "-" +
                                                      hex4(static_cast<unsigned>(at + 1));
                m_view->show_message("HEX file line " + std::to_string(r.line) + ": " +
                                     wider_than(what, value, words, s.PICtype, config ? "configuration word" : "word"));
                s.wordsUsed = 0;
                return -1;
            }
            if (given_on[word] != 0) {
                if (given[word] == value) continue;
                m_view->show_message("HEX file line " + std::to_string(r.line) + ": the bytes at 0x" + hex2(at >> 8) +
                                     hex2(at) + "-0x" + hex2((at + 1) >> 8) + hex2(at + 1) +
                                     " were given other values on line " + std::to_string(given_on[word]));
                s.wordsUsed = 0;
                return -1;
            }
            given_on[word] = r.line;
            given[word] = value;
            if (!config) {
                ++s.wordsUsed;
                image[static_cast<std::size_t>(at)] = high;
                image[static_cast<std::size_t>(at + 1)] = low;
                length = std::max(length, at + 2);
            } else if (!s.IgnoreHEXFuse) {
                if (s.configWordGiven && value != s.configWord)
                    m_config_note = "The HEX file's configuration word " + hex4(value) + " (line " +
                                    std::to_string(r.line) + ") was programmed, not the " + hex4(s.configWord) +
                                    " of -cfg; with \"Ignore HEX fuse data\" ticked in File > Configuration the "
                                    "run programs -cfg's.";
                s.configWord = value;
            }
        }
    }
    m_not_programmed = left_out.text(catalogue_chip(s.PICtype));
    return length;
}

bool Programmer::VerifyProgram(int length, std::vector<std::uint8_t>& image, bool hex) {
    bool equal = true;
    m_view->progress_show("Reading from the PICmicro", length * 3 + (hex ? 0 : 24));
    s.progressCount = 0;
    m_view->pump();
    setProgramMode(true);
    append_listing(SEPARATOR);
    if (!hex) {
        for (int i = 0; i < 4; ++i) {
            const std::uint16_t word = read_word_and_advance(1);
            append_listing(hex2(word >> 8) + hex2(word) + "  ");
        }
    }
    for (int pos = 0; pos < length; pos += 2) {
        auto& high = image[static_cast<std::size_t>(pos)];
        const std::uint8_t low = image[static_cast<std::size_t>(pos + 1)];
        high &= 0x3F;
        const std::uint16_t word = read_word_and_advance(2);
        std::string entry = hex2(word >> 8) + hex2(word) + "  ";
        if ((word & 0xFF) != low || (word >> 8) != high) {
            entry += "<" + hex2(high) + hex2(low) + ">  ";
            equal = false;
        }
        append_listing(entry);
        m_view->pump();
        if (s.cancelRequested) {
            m_view->show_message("Verifying cancelled");
            break;
        }
    }
    m_view->progress_hide();
    setProgramMode(false);
    std::string ignored;
    m_port->error_state(ignored);
    return equal;
}

bool Programmer::config_word_fits() {
    const DeviceWords words = device_words(s.PICtype);
    if (s.configWord <= words.word_mask()) return true;
    return refuse(
        "ERROR: " + wider_than("the configuration word", s.configWord, words, s.PICtype, "configuration word") +
        ". Choose it in File > Configuration.");
}

void Programmer::send_fuse() {
    if (!config_word_fits() || !operatorAvailable() || !logger_check_passes()) return;
    if (!checkCable() && s.checkForCable) {
        m_view->show_message("Cable is not connected or the board has no power.");
        return;
    }
    if (s.Version1) m_view->operator_prompt(OPERATOR_PROGRAM_MODE);
    setProgramMode(true);
    sendConfigWord();
    setProgramMode(false);
    if (s.Version1)
        m_view->operator_prompt(
            "Fuse data sent.\nPut switches S1, S3 and S4 back up and then press the reset switch (S2) to run "
            "program.");
}

}  // namespace velmo
