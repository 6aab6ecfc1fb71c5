// zekw's command-line compile: switches, chip, output and error file names,
// inputs, and the run of the compile stages over them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/codegen/options/options.h"
#include "compiler/frontend/library/library_file.h"

struct CDeviceInfo;
class CDefineTable;


// What the switches of a command line set for the rest of its compile.
struct CDriverState {
    // Receives the -D macros while a command line is read. When it is null,
    // compile_command_line makes a table of its own for the call.
    CDefineTable* command_line_defines = nullptr;
};

// The driver state of the compile running on this thread.
CDriverState& driver_state();

inline constexpr int MAX_INPUT_FILES = 32;

// What one command line asked for.
struct CCommandLine {
    std::vector<std::string> m_inputs;  // at most MAX_INPUT_FILES
    std::string m_output;               // empty until -o
    int m_include_given = 0;            // -I was read
    int m_library_mode = 0;             // -lib
    CCompileOptions m_options;
    std::vector<std::string> m_defines;           // -D names, in command-line order
    std::vector<std::string> m_warnings;          // issued while the switches were read
    std::vector<std::string> m_errors;            // switch faults that refuse the compile (an unknown chip)
    int m_chip_given = 0;                         // a chip switch named a known chip
    std::string m_too_long;                       // the first name that does not fit its field
    int m_too_many_inputs = 0;                    // a 33rd input name was read (and dropped)
    std::vector<std::string> m_unknown_switches;  // words that begin with '-' and are no switch

    // What the development environment's build adds to the record of its
    // compile (a command line leaves these as they are).
    // The text of an input as edited in a window, by the input's index; an
    // input without one is read from its file.
    std::vector<std::optional<std::string>> m_texts;
    // Libraries linked after the inputs, in order ([DefLibs]).
    std::vector<std::string> m_default_libraries;
    // Who reads the libraries, which decides how their faults are told.
    LibraryReader m_library_reader = LibraryReader::CommandLine;
    // An SX chip's assembly goes on through the internal assembler (the
    // environment assembles it with its own command instead).
    int m_assemble_sx = 1;
    // Called after each C input was preprocessed, before it is compiled.
    std::function<void(const std::string& path)> m_after_preprocess;
    // Called once the inputs are read, before the libraries are linked.
    std::function<void()> m_before_link;
    // The process ends with this compile: what the compile built (its
    // functions, code lines, symbols) is left for the end of the process
    // rather than freed block by block.
    bool m_process_ends = false;
};

enum ScanResult {
    SCAN_OK = 0,
    SCAN_TOO_MANY_INPUTS = 1,
    SCAN_NAME_TOO_LONG = 2,
};

// The code generator a chip needs.
enum class TargetKind { SX, PIC12C5XX, PIC16C5X, PIC14 };
TargetKind target_kind_for(const CDeviceInfo& device);

// The lines of "zekw -?": the command line's form, then each switch.
inline constexpr int HELP_LINE_COUNT = 15;
extern const char* const g_help_lines[HELP_LINE_COUNT];
inline constexpr const char* HELP_CAPTION = "Zek command line options";
// The help lines, each ended by a line end.
std::string help_text();
// A command line that begins with "-?" or "-h", or is "--help".
bool is_help_request(const char* text);
// Command-line words that ask for the help: the first beginning with "-?" or
// "-h", or any word that is "-?", "-h" or "--help".
bool is_help_request(const std::vector<std::string>& words);

// Reads the switches and names of one command line. Chip (-P), -vs and -SRC go
// into the current compile's chip and driver state, -D also into its
// command_line_defines (when there is one), everything else into *out. The chip switch may be written -P or -p, and its
// chip name in any case ("-ppic16f84" is the PIC16F84); a name that no chip
// has is an error of the command line (m_errors), not a silent fall-back to
// the chip chosen before. A word that begins with '-' and is no switch is
// kept in m_unknown_switches, never taken for an input name.
int scan_command_line(const char* text, CCommandLine* out);
// The same for a command line given as words (a process's arguments): each
// word is read on its own, a switch's argument runs to the end of its word
// and any other word is one input name, blanks included.
int scan_command_words(const std::vector<std::string>& words, CCommandLine* out);

// What a compile ends with: the process exit code (0: the output was written,
// 1: the compile failed) and its reports in the order they were made (the
// error file's entries, or the Output window's lines, without line ends).
struct CCompileResult {
    int exit_status = 1;
    std::vector<std::string> reports;
};

// The one compile of zekw: the command line, the development environment's
// builds, the benchmarks and the tests all come through it. It compiles the
// record's inputs in the context current on this thread, with its chip; the
// reports go to the error file in command-line mode (report_state()), else to
// the Output window. Whatever the record asks for that a command line would
// be refused for is refused the same way.
CCompileResult compile(CCommandLine& cl);

// Compiles the inputs of one command line into one program (or library), in a
// context of its own: it starts from the SX52BD chip, no macros and no errors,
// whatever compiles ran before it, and may run on several threads at once.
// The outcome is the error file beside the output; the result is the process
// exit code: 0 when the compile succeeded, 1 when it failed.
int compile_command_line(const char* text);
// The same compile in the context that is current on this thread, which keeps
// what the compile left (its chip, its error flag) for the caller to look at.
int compile_in_current_context(const char* text);
// The same two for a command line given as words (see scan_command_words).
int compile_command_words(const std::vector<std::string>& words);
int compile_words_in_current_context(const std::vector<std::string>& words);
// compile_command_words for a process that ends after it (zekw's command
// line): the same compile, files and exit code; its context and what it built
// are never freed, which the end of the process does at once.
int compile_command_words_then_end(const std::vector<std::string>& words);
