#include "compiler/support/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/support/str.h"
#include "platform/file.h"
#include "platform/ui.h"

CReportState& report_state() { return CCurrentState<CReportState>::get(); }

namespace {

const char* const CRLF = "\r\n";
const char* const INTERNAL_ERROR_REQUEST =
    "Please report this internal error to Halvorco, together with the source that caused it";

// A report line never grows past REPORT_LINE_MAX characters.
std::string cut_line(std::string s) {
    if (s.size() > static_cast<std::size_t>(REPORT_LINE_MAX)) s.resize(REPORT_LINE_MAX);
    return s;
}

std::string printf_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string printf_line(const char* fmt, ...) {
    char buf[REPORT_LINE_MAX + 1];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// With the system's reason, which the user needs to put it right.
void tell_error_file_not_created() {
    const std::string reason = platform::last_file_problem();
    const std::string message =
        message_ring().format_str("Can not create error file '%s'", report_state().error_file.c_str());
    platform::message_box(reason.empty() ? message : message + ": " + reason, {}, platform::MessageIcon::Stop);
}

// Appends one entry to the error file; false when it could not be written.
bool append_to_error_file(const std::string& entry) {
    if (report_state().error_file.empty()) return false;
    if (report_state().batching) {
        report_state().batched_any = true;
        report_state().batched_entries += entry;
        return true;
    }
    platform::File f;
    bool existed = platform::file_exists(report_state().error_file);
    if (existed) {
        if (!f.open(report_state().error_file, platform::File::Mode::ReadWrite)) {
            platform::message_box(
                message_ring().format_str("Can not open file '%s'", report_state().error_file.c_str()), {},
                platform::MessageIcon::Stop);
            return false;
        }
        f.seek(0, platform::File::Whence::End);
    } else if (!f.open(report_state().error_file, platform::File::Mode::CreateOutput)) {
        tell_error_file_not_created();
        return false;
    }
    return f.write(entry.data(), entry.size()) == static_cast<std::int64_t>(entry.size());
}

void append_to_output_window(const std::string& line) {
    if (report_state().output_window) report_state().output_window->append_report_line(line);
}

// A plain line, wherever reports go.
void append_plain(const std::string& text) {
    if (report_state().command_line_mode)
        append_to_error_file(format_error_file_entry(-1, text.c_str(), false));
    else
        append_to_output_window(format_output_window_entry(-1, text.c_str(), false));
}

// Before a report of the line: the name of its file, when the reports just
// above belong to another. A line of a library names no file.
void name_file_of(int line) {
    CReportState& state = report_state();
    if (line < 0 || state.in_library) return;
    const int file = file_number_of_line(line);
    if (file == state.named_file || static_cast<std::size_t>(file) >= state.source_files.size()) return;
    const std::string name = state.source_files[static_cast<std::size_t>(file)];
    if (name.empty()) return;
    state.named_file = file;
    append_plain(name);
}

// The line as the reports show it: in its own file.
int shown_line(int line) { return line < 0 ? line : line_in_file(line); }

}  // namespace

int included_file_line(int file_number, int line_in_file) { return (file_number << INCLUDED_LINE_BITS) + line_in_file; }

int line_in_file(int line) { return line < 0 ? line : line & ((1 << INCLUDED_LINE_BITS) - 1); }

int file_number_of_line(int line) { return line < 0 ? 0 : line >> INCLUDED_LINE_BITS; }

int number_included_file(const std::string& path) {
    std::vector<std::string>& files = report_state().source_files;
    if (files.empty()) files.emplace_back();
    for (std::size_t i = 1; i < files.size(); ++i)
        if (files[i] == path) return static_cast<int>(i);
    if (files.size() > static_cast<std::size_t>(MAX_INCLUDED_FILE_NUMBER)) return 0;
    files.push_back(path);
    return static_cast<int>(files.size() - 1);
}

void begin_source_reports(const std::string& source) {
    CReportState& state = report_state();
    if (state.source_files.empty()) state.source_files.emplace_back();
    state.source_files[0] = source;
    state.named_file = 0;
}

void begin_error_file_batch() {
    CReportState& state = report_state();
    state.batching = true;
    state.batched_any = false;
    state.batched_entries.clear();
}

bool end_error_file_batch() {
    CReportState& state = report_state();
    if (!state.batching) return true;
    state.batching = false;
    std::string entries = std::move(state.batched_entries);
    state.batched_entries.clear();
    if (state.error_file.empty()) return true;
    if (!state.batched_any) {
        if (platform::remove_file(state.error_file)) return true;
        const std::string reason = platform::last_file_problem();
        const std::string message = message_ring().format_str(
            "Can not remove the error file '%s' of an earlier compile", state.error_file.c_str());
        platform::message_box(reason.empty() ? message : message + ": " + reason, {}, platform::MessageIcon::Stop);
        return false;
    }
    if (!platform::write_output_file(state.error_file, entries)) {
        tell_error_file_not_created();
        // What the file would have said is not lost: each entry is told on
        // the console (or in a box) instead, as the file would have said it:
        // a file's name, a warning or the closing count is no error.
        std::size_t from = 0;
        while (from < entries.size()) {
            std::size_t end = entries.find(CRLF, from);
            if (end == std::string::npos) end = entries.size();
            if (end > from)
                platform::message_box(entries.substr(from, end - from), "zekw", platform::MessageIcon::Information);
            from = end + 2;
        }
        return false;
    }
    return true;
}

std::string format_output_window_entry(int line, const char* text, bool in_library) {
    if (line == -1) return cut_line(text);
    if (in_library) return printf_line("%s (%s): %s", "line", "library", text);
    if (line == -2) return printf_line("%s ???: %s", "line", text);
    return printf_line("%s %4d: %s", "line", line + 1, text);
}

std::string format_error_file_entry(int line, const char* text, bool in_library) {
    // In the error file a plain line written while a library is compiled carries
    // the library prefix too.
    if (in_library) return printf_line("%s%s (%s): %s", CRLF, "line", "library", text);
    if (line == -1) return printf_line("%s%s", CRLF, text);
    if (line == -2) return printf_line("%s%s ???: %s", CRLF, "line", text);
    return printf_line("%s%s %4d: %s", CRLF, "line", line + 1, text);
}

std::string format_warning_text(int line, const char* text, bool in_library) {
    std::string prefix;
    if (in_library)
        prefix = "Warning in a library: ";
    else if (line < 0)
        prefix = "Warning: ";
    else
        prefix = "Warning in line " + std::to_string(static_cast<long long>(line) + 1) + ": ";
    return cut_line(prefix + text);
}

void report_error(int line, const char* text) {
    if (!text) text = "";
    // An error marks the compile failed even when its line cannot be written
    // anywhere: the caller must never take a failed compile for a good one.
    if (line != -1) report_state().had_errors = 1;
    // A plain line of the compile (a file's name, a notice) stands between
    // the reports and their names.
    if (line == -1) report_state().named_file = 0;
    name_file_of(line);
    if (report_state().command_line_mode)
        append_to_error_file(format_error_file_entry(shown_line(line), text, report_state().in_library != 0));
    else
        append_to_output_window(format_output_window_entry(shown_line(line), text, report_state().in_library != 0));
}

void report_warning(int line, const char* text) {
    if (!text) text = "";
    name_file_of(line);
    CReportState& state = report_state();
    if (state.command_line_mode && state.batching && !state.error_file.empty() && !state.in_library) {
        // The common case, written straight into the kept entries: the entry
        // format_error_file_entry gives the warning text as a plain line
        // (a line end, then the text; the whole cut to REPORT_LINE_MAX).
        // Its plain line leaves the named file as it was.
        std::string& entries = state.batched_entries;
        const std::size_t start = entries.size();
        entries += CRLF;
        const int shown = shown_line(line);
        if (shown < 0) {
            entries += "Warning: ";
        } else {
            entries += "Warning in line ";
            entries += std::to_string(static_cast<long long>(shown) + 1);
            entries += ": ";
        }
        entries += text;
        if (entries.size() - start > static_cast<std::size_t>(REPORT_LINE_MAX))
            entries.resize(start + static_cast<std::size_t>(REPORT_LINE_MAX));
        state.batched_any = true;
        return;
    }
    // A warning takes the form and the sink of a plain line, but stays below its file's name.
    const int named = report_state().named_file;
    std::string w = format_warning_text(shown_line(line), text, report_state().in_library != 0);
    report_error(-1, w.c_str());
    report_state().named_file = named;
}

void report_assembler_error(const char* text) {
    if (!text) text = "";
    report_state().had_errors = 1;
    if (report_state().command_line_mode)
        append_to_error_file(printf_line("%s%s: %s", CRLF, "assembler error", text));
    else
        append_to_output_window(printf_line("%s: %s", "assembler error", text));
}

void report_internal_error(int line, const char* text) {
    report_error(line, text);
    report_error(line, INTERNAL_ERROR_REQUEST);
}

void strip_extension(CStr& path) {
    std::string s = path.c_str();
    for (std::size_t i = s.size(); i > 0; --i) {
        char c = s[i - 1];
        if (c == '\\' || c == '/') return;
        if (c == '.') {
            s.resize(i - 1);
            path.assign(s.c_str());
            return;
        }
    }
}
