/*
 * Translates the text gpasm printed, and the way its run ended, into the entries of the error
 * file. convert_gpasm_output cuts the text into lines, parse_gpasm_line takes each apart, and
 * CErrorFileBuilder turns the result into entries while counting errors and remembering which file
 * was named last. How the run ended is added after the printed lines, because a bare exit code is
 * reported only when nothing else was.
 */
#include "assembler/gpasm_messages.h"

#include "compiler/support/diagnostics.h"

#include <regex>

namespace assembler {

namespace {

const char CRLF[] = "\r\n";

// gpasm lists every processor it knows after this line when the one asked for
// is unknown; the line before it says which, the list says nothing more.
const char PROCESSOR_LIST_HEAD[] = "Here are the supported processors:";

}  // namespace

CGpasmMessage parse_gpasm_line(const std::string& line) {
    static const std::regex positioned(R"(^(.+):([0-9]+):(Error|Warning|Message)\s*\[([0-9]+)\]\s*(.*)$)");
    CGpasmMessage message;
    std::smatch m;
    if (!std::regex_match(line, m, positioned)) {
        message.text = line;
        return message;
    }
    const std::string kind = m[3];
    message.kind = kind == "Error"     ? CGpasmMessage::Kind::Error
                   : kind == "Warning" ? CGpasmMessage::Kind::Warning
                                       : CGpasmMessage::Kind::Message;
    message.file = m[1];
    // Nine digits at most always fit a 32-bit int; a longer number would make std::stoi throw.
    message.line = std::stoi(m[2].str().substr(0, 9));
    message.text = kind + "[" + m[4].str() + "] " + m[5].str();
    return message;
}

void CErrorFileBuilder::add_entry(const std::string& entry) {
    // Entries of the reporters' format begin with their line end.
    m_text += entry;
    // The text keeps the leading line end, while the separate line drops those two characters, as
    // callers add their own.
    m_lines.push_back(entry.substr(entry.rfind(CRLF, 0) == 0 ? 2 : 0));
}

void CErrorFileBuilder::add_error(const std::string& text) {
    add_entry(std::string(CRLF) + "assembler error: " + text);
    // This entry is no report, so the next report must name its file again, even if it is the same
    // one.
    m_named_file.clear();
    ++m_errors;
}

void CErrorFileBuilder::add_message(const CGpasmMessage& message, bool run_failed) {
    if (message.kind == CGpasmMessage::Kind::Other) {
        if (message.text.empty()) return;
        // In a failed run an unrecognised line may be the only reason given, so it counts as an
        // error; after exit code 0 it is kept as plain text.
        if (run_failed) {
            add_error(message.text);
        } else {
            add_entry(format_error_file_entry(-1, message.text.c_str(), false));
            m_named_file.clear();
        }
        return;
    }
    // A reader finds a report's file as the nearest line above that is no
    // report, so each run of reports of one file follows that file's name.
    if (m_named_file != message.file) {
        add_entry(format_error_file_entry(-1, message.file.c_str(), false));
        m_named_file = message.file;
    }
    const int line = message.line > 0 ? message.line - 1 : -2;
    if (message.kind == CGpasmMessage::Kind::Error) {
        add_entry(format_error_file_entry(line, message.text.c_str(), false));
        ++m_errors;
    } else {
        // Warnings and messages share this form and leave m_errors alone, so they do not make a
        // run count as failed.
        const std::string warning = format_warning_text(line, message.text.c_str(), false);
        add_entry(format_error_file_entry(-1, warning.c_str(), false));
    }
}

void convert_gpasm_output(const std::string& output, const CAssemblerEnd& end, const std::string& assembler_name,
                          const std::string& folder, CErrorFileBuilder& builder) {
    const bool failed = !(end.kind == CAssemblerEnd::Kind::Exited && end.exit_code == 0);
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t stop = output.find('\n', start);
        // A last line without a newline runs to the end of the text; start then lies past the end
        // and the loop stops.
        if (stop == std::string::npos) stop = output.size();
        std::string line = output.substr(start, stop - start);
        start = stop + 1;
        // A trailing '\r' would keep the line from equalling the list head and from matching the
        // pattern, whose '.' does not match it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == PROCESSOR_LIST_HEAD) break;
        CGpasmMessage message = parse_gpasm_line(line);
        // Done before the message is added, as the builder compares and writes the full name:
        // "x.asm" in "/home/u" becomes "/home/u/x.asm".
        if (!message.file.empty() && message.file[0] != '/' && !folder.empty())
            message.file = folder + "/" + message.file;
        builder.add_message(message, failed);
    }
    const std::string name = "'" + assembler_name + "'";
    switch (end.kind) {
    case CAssemblerEnd::Kind::NotStarted:
        builder.add_error("Can not start the assembler " + name + ": " + end.detail);
        break;
    case CAssemblerEnd::Kind::Signalled:
        builder.add_error("The assembler " + name + " was ended by " + end.detail);
        break;
    case CAssemblerEnd::Kind::TimedOut:
        builder.add_error("The assembler " + name + " did not end in time and was stopped (" + end.detail + ")");
        break;
    case CAssemblerEnd::Kind::Exited:
        // The exit code says less than gpasm's own errors, so it is reported only if the builder
        // holds none.
        if (end.exit_code != 0 && !builder.has_errors())
            builder.add_error("The assembler " + name + " failed with exit code " + std::to_string(end.exit_code));
        break;
    }
}

}  // namespace assembler
