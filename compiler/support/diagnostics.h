// The compiler's four reporters. In the development environment a report is a
// line of the Output window; in a command-line compile it is a line appended to
// the error file named by report_state().error_file, which callers read back.
#pragma once

#include <string>
#include <vector>

class CStr;

// Where the development environment shows its reports. The Output window
// installs itself as the output_window of the reporting state while it exists.
class COutputSink {
public:
    virtual ~COutputSink() = default;
    virtual void append_report_line(const std::string& line) = 0;
};

// The reporting state of one compile.
struct CReportState {
    int command_line_mode = 0;             // non-zero: reports go to the error file
    std::string error_file;                // path of the error file; empty: nothing is written
    int had_errors = 0;                    // set by every error report; the back end runs only while 0
    int in_library = 0;                    // non-zero while a library's code is compiled
    COutputSink* output_window = nullptr;  // the reports outside the command line
    // While a command-line compile runs, the error file's entries are kept
    // here and the file is written whole when it ends (end_error_file_batch).
    bool batching = false;
    bool batched_any = false;
    std::string batched_entries;
    // The files that lines belong to: [0] the source being compiled (as the
    // compile named it), then the included files by their numbers.
    std::vector<std::string> source_files = {std::string()};
    // The file whose name stands last above the reports (0: the source).
    int named_file = 0;
};

// The reporting state of the compile (or the environment's session) running
// on this thread.
CReportState& report_state();

// From here on the entries for the error file are kept, and written at the
// end: the file is then replaced whole through a temporary, as the other
// outputs are, so two compiles of one source at once never mix their entries
// and a file made private stays private.
void begin_error_file_batch();
// Writes the kept entries into report_state().error_file (when one is named),
// or removes an older error file when nothing was reported; the message box
// "Can not create error file" when it cannot be written. False when the file
// holds no record of this compile: it could not be written (or an older one
// removed), which fails the compile.
bool end_error_file_batch();

// The longest report line; longer lines are cut to it.
inline constexpr int REPORT_LINE_MAX = 511;

// Lines of an included file are numbered in that file and carry the file's
// number (1 to MAX_INCLUDED_FILE_NUMBER) above INCLUDED_LINE_BITS; a report of
// such a line is made under a plain line that names the file (its whole
// path), and the next report of the source names the source again, so that
// every report stands below the name of the file it is in.
inline constexpr int INCLUDED_LINE_BITS = 23;
inline constexpr int MAX_INCLUDED_FILE_NUMBER = 255;
// The line of an included file.
int included_file_line(int file_number, int line_in_file);
// The line in its own file, and the number of that file (0: the source).
int line_in_file(int line);
int file_number_of_line(int line);
// The number of an included file for its lines (the same number for the same
// path); 0 when no number is left, and its lines then count on from the
// including file's.
int number_included_file(const std::string& path);
// The source whose reports follow, as the compile named it on a plain line.
void begin_source_reports(const std::string& source);

// line counted from 0; -1 is a plain line that is no error, -2 an error whose
// line is not known.
void report_error(int line, const char* text);
// line counted from 0, a negative value meaning no line. Never sets report_state().had_errors.
void report_warning(int line, const char* text);
void report_assembler_error(const char* text);
void report_internal_error(int line, const char* text);

// Cuts a path at its last '.', but not past a '\\' or '/'.
void strip_extension(CStr& path);

// The text of one error-file entry as report_error writes it (with its leading
// line end), for the given state. Exposed for tests.
std::string format_error_file_entry(int line, const char* text, bool in_library);
// The same entry as the Output window shows it (no line end).
std::string format_output_window_entry(int line, const char* text, bool in_library);
// The text report_warning hands on as a plain line.
std::string format_warning_text(int line, const char* text, bool in_library);
