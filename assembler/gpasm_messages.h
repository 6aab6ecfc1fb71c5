// gpasm's console output turned, line by line, into the lines of an error file
// that reads back like the compiler's: errors as "line %4d: ...", warnings
// and messages as "Warning in line %d: ...", each group of positioned reports
// after a plain line naming its file, and anything without a position as an
// "assembler error" line when the run failed.
#pragma once

#include <string>
#include <vector>

namespace assembler {

struct CGpasmMessage {
    enum class Kind { Error, Warning, Message, Other };
    Kind kind = Kind::Other;
    std::string file;  // empty when the line names no place
    int line = 0;      // counted from 1; 0 when none
    std::string text;  // "Error[113] Symbol not previously defined: \"foo\"", or the line itself
};

// One line of gpasm's output read as a message.
CGpasmMessage parse_gpasm_line(const std::string& line);

// How the assembler run ended, as the error file tells it.
struct CAssemblerEnd {
    enum class Kind { Exited, NotStarted, Signalled, TimedOut };
    Kind kind = Kind::Exited;
    int exit_code = 0;
    std::string detail;  // why it did not start, or the signal's name
};

// Builds the error file's text. Each entry begins with CR LF, as every error
// file of the package does.
class CErrorFileBuilder {
public:
    void add_message(const CGpasmMessage& message, bool run_failed);
    void add_error(const std::string& text);  // an "assembler error" line
    const std::string& text() const { return m_text; }
    bool has_errors() const { return m_errors > 0; }
    // The entries as lines (without line ends), for the console.
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    void add_entry(const std::string& entry);

    std::string m_text;
    std::vector<std::string> m_lines;
    std::string m_named_file;  // the file of the positioned reports just above; empty after any other line
    int m_errors = 0;
};

// The whole conversion: gpasm's output, then a line for an end that is not a
// clean exit (a program that could not be started, a signal, a time limit, a
// failure that printed no error), never a silent success.
// A file named relative (gpasm names included files as it found them) is
// taken from folder, where gpasm ran.
void convert_gpasm_output(const std::string& output, const CAssemblerEnd& end, const std::string& assembler_name,
                          const std::string& folder, CErrorFileBuilder& builder);

}  // namespace assembler
