// The programming engine: the bit-level driver of the parallel-port cable and
// the programming run on top of it (program file, erase, words, configuration
// word, verification). It talks to the screen only through ProgrammerView and
// to the port only through platform::PortIo.
#pragma once

#include "velmo/engine/settings.h"

#include "platform/portio.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmo {

// Largest program file; also the size of the program image.
inline constexpr int MAX_DATA = 100000;

// What the run shows and asks. An unattended run answers without a window.
class ProgrammerView {
public:
    virtual ~ProgrammerView() = default;
    virtual void show_message(const std::string& text) = 0;
    virtual bool ask_yes_no(const std::string& text) = 0;
    // The path picked in place of a missing file, or "" when none is picked.
    virtual std::string select_file(const std::string& missing) = 0;
    virtual void progress_show(const std::string& caption, int maximum) = 0;
    virtual void progress_position(int position) = 0;
    virtual void progress_hide() = 0;
    // Lets pending window messages run (the Cancel button sets cancelRequested).
    virtual void pump() = 0;
    // The listing of the main window changed.
    virtual void listing_changed(const std::string&) {}
    // A byte written to the port, as two hexadecimal digits (debug mode only).
    virtual void port_echo(const std::string&) {}
    // A step the operator does on the board (the switches of version-1
    // hardware): shown, and the run waits until it is confirmed.
    virtual void operator_prompt(const std::string& text) { show_message(text); }
    // False when no one can see a prompt: a run that needs the operator then
    // ends before it touches the chip.
    virtual bool can_ask_operator() const { return true; }
};

// Answers of a run without a window: messages go to standard error, every
// question is answered No, no file is picked and nothing waits; a run that
// needs the operator is refused.
class ConsoleView : public ProgrammerView {
public:
    void show_message(const std::string& text) override;
    bool ask_yes_no(const std::string& text) override;
    bool can_ask_operator() const override { return false; }
    std::string select_file(const std::string&) override { return {}; }
    void progress_show(const std::string&, int) override {}
    void progress_position(int) override {}
    void progress_hide() override {}
    void pump() override {}
};

// A view that shows nothing and answers No: for runs that are measured or
// fed damaged files, where every message is expected.
class QuietView : public ProgrammerView {
public:
    void show_message(const std::string&) override {}
    bool ask_yes_no(const std::string&) override { return false; }
    std::string select_file(const std::string&) override { return {}; }
    void progress_show(const std::string&, int) override {}
    void progress_position(int) override {}
    void progress_hide() override {}
    void pump() override {}
};

// 0-15 for "0"-"9" and "A"-"F", -1 for anything else.
int hexToVal(const std::string& text);

class Programmer {
public:
    Programmer(Settings& settings, platform::PortIo& port, ProgrammerView& view)
        : s(settings), m_port(&port), m_view(&view) {}

    void set_port(platform::PortIo& port) { m_port = &port; }
    void set_view(ProgrammerView& view) { m_view = &view; }

    // Driver.
    void portOut(std::uint16_t address, std::uint8_t value);
    std::uint8_t status_in();
    std::int64_t calibrateDelay();
    void delayMicros(std::int32_t n);
    void delayMillis(std::int32_t n);
    void sendBits(std::uint8_t count, std::int32_t value, bool quiet);
    std::uint16_t readBits(std::uint8_t count, bool quiet);
    void setProgramMode(bool on);
    void send_command(int command, bool quiet = false) { sendBits(6, command, quiet); }
    void programWord(std::uint8_t low, std::uint8_t high);
    void eraseChip();
    void sendConfigWord();
    bool checkCable();
    bool isLoggerConnected();
    // Reads the word at the chip's address with the read frame and moves on to
    // the next address.
    std::uint16_t read_word_and_advance(std::int32_t delay_us);

    // The run.
    void Send(const std::string& file_name);
    // The configuration word alone (File > Send Fuse).
    void send_fuse();
    // Reads the HEX text in the image; the byte length of the program, or -1
    // after a format error (already reported).
    int convertHex(std::vector<std::uint8_t>& image, int text_length);
    bool VerifyProgram(int length, std::vector<std::uint8_t>& image, bool hex);
    // The logger check that starts a run; false when the run must end.
    bool logger_check_passes();
    // False (and the reason shown) when the run needs an operator and none
    // can be asked.
    bool operatorAvailable();

    // True when the run reads every word back and compares the whole chip:
    // the Verify setting, and always in an unattended run.
    bool verifying() const { return s.Verify || s.unattended; }

    const std::string& listing() const { return m_listing; }
    void clear_listing();
    void append_listing(const std::string& text);

private:
    // The steps of a run (Send). A step that refuses the run shows why and
    // gives false (or -1, or nothing); the run's result is then -1.
    bool refuse(const std::string& message);
    // From the port's reset to the report, the configuration word as it was
    // before the run put back after the program.
    bool send_file(const std::string& file_name, std::vector<std::uint8_t>& image, std::uint16_t saved_config);
    // The file to send: the one named, or the operator's choice when it is
    // missing and someone can be asked.
    std::optional<std::string> program_path(const std::string& file_name);
    // Reads the file into the image: its length in bytes.
    int read_program(const std::string& path, std::vector<std::uint8_t>& image);
    // The byte length of the program to write (a HEX file's converted in the
    // image), counting the words used; -1 when it does not fit the chip.
    int program_length(std::vector<std::uint8_t>& image, int length, bool hex);
    // Erases the chip and writes the program and the configuration word.
    void write_program(const std::vector<std::uint8_t>& image, int length, bool hex, std::uint16_t saved_config);
    // Whether all that the run wrote reached the port's far side.
    bool settle_port();
    // The operator's prompt, the port's error and the verification's result.
    void report_run(std::vector<std::uint8_t>& image, int length, bool hex, bool settled);
    void report_verification(std::vector<std::uint8_t>& image, int length, bool hex, const std::string& summary);

    std::uint32_t delay_unit(std::int32_t calls) const;
    void spin(std::uint64_t reads);

    // False (and why shown) when the configuration word to send has more
    // bits than the device's.
    bool config_word_fits();

    Settings& s;
    platform::PortIo* m_port;
    ProgrammerView* m_view;
    std::string m_listing;
    // What the HEX file holds that the run does not program ("" when
    // nothing), for the run's report.
    std::string m_not_programmed;
    // The HEX file's configuration word in place of the one -cfg gave ("" when
    // none), for the run's report.
    std::string m_config_note;
};

}  // namespace velmo
