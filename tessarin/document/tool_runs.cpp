#include "tessarin/document/tool_runs.h"

#include "platform/file.h"
#include "platform/message_format.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/strings.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tessarin {

namespace {

// The messages of this system that the string table does not hold.
const char TOOL_TIMED_OUT[] = "The tool started with %1!s! was still running after %2!d! ms and has been ended.";
const char CONFIGURATION_REFUSED[] =
    "The configuration text cannot be handed to the assembler: it holds the control character %1!d! at "
    "position %2!d!. Change it in the Clock Speed dialog.";

// An error file is read whole up to the limit, a larger one only as far as
// the prefix: only some of its lines are shown.
constexpr std::int64_t ERROR_FILE_WHOLE_LIMIT = 1 << 20;
constexpr std::size_t ERROR_FILE_PREFIX = 64 * 1024;
constexpr int ERROR_LINES_SHOWN = 10;

std::string format(const char* pattern, std::initializer_list<platform::MessageArgument> arguments) {
    return platform::format_message(pattern, arguments);
}

bool is_warning_line(const std::string& line) { return line.rfind("Warning", 0) == 0; }

// The first lines of the error file, or nothing when it cannot be read. When
// they do not all fit, the errors come first, then as many warnings as fit
// (a compile's errors may follow thousands of warnings), and a last line says
// how many were left out.
std::optional<std::string> error_lines(const std::string& error_file) {
    std::string content;
    const platform::ReadResult read = platform::read_regular_file(error_file, content, ERROR_FILE_WHOLE_LIMIT);
    const bool cut = read == platform::ReadResult::TooLarge;
    if (cut) {
        platform::File file;
        if (!file.open(error_file, platform::File::Mode::Read)) return std::nullopt;
        content.resize(ERROR_FILE_PREFIX);
        const std::int64_t got = file.read(content.data(), content.size());
        if (got < 0) return std::nullopt;
        content.resize(static_cast<std::size_t>(got));
    } else if (read != platform::ReadResult::Ok) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < content.size();) {
        std::size_t end = content.find('\n', start);
        const std::size_t next = end == std::string::npos ? content.size() : end + 1;
        if (end == std::string::npos) end = content.size();
        std::string line_text = content.substr(start, end - start);
        if (!line_text.empty() && line_text.back() == '\r') line_text.pop_back();
        lines.push_back(std::move(line_text));
        start = next;
    }
    // A file cut short ends in a part of a line.
    if (cut && !lines.empty()) lines.pop_back();
    std::string text;
    if (lines.size() <= static_cast<std::size_t>(ERROR_LINES_SHOWN) && !cut) {
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }
    std::vector<const std::string*> shown;
    for (const bool warnings : {false, true})
        for (const std::string& line : lines)
            if (!line.empty() && is_warning_line(line) == warnings && shown.size() < std::size_t(ERROR_LINES_SHOWN))
                shown.push_back(&line);
    std::size_t left_errors = 0;
    std::size_t left_warnings = 0;
    for (const std::string& line : lines) {
        if (line.empty() || std::find(shown.begin(), shown.end(), &line) != shown.end()) continue;
        ++(is_warning_line(line) ? left_warnings : left_errors);
    }
    for (const std::string* line : shown) text += *line + "\n";
    const std::size_t left = left_errors + left_warnings;
    if (left > 0)
        text += "... " + std::to_string(left) + (left_errors == 0 ? " more warning" : " more line") +
                (left == 1 ? "" : "s") + " not shown" + (cut ? ", and the rest of the file" : "") + ".\n";
    else if (cut)
        text += "... the rest of the file is not shown.\n";
    return text;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Every existing file whose name equals the path's without regard to case
// (the tools came from a system whose file names ignore case: the assembler
// adapter writes "x.HEX" where "x.hex" is looked for), the exact name first.
std::vector<std::string> files_named(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<std::string> found;
    if (platform::file_exists(path)) found.push_back(path);
    const std::string wanted = lower(name);
    for (const std::string& candidate : platform::files_in_folder(folder))
        if (candidate != name && lower(candidate) == wanted)
            found.push_back(slash == std::string::npos ? candidate : path.substr(0, slash + 1) + candidate);
    return found;
}

// The file as it exists, found without regard to case; the path itself when there is none.
std::string existing_file(const std::string& path) {
    const std::vector<std::string> found = files_named(path);
    return found.empty() ? path : found.front();
}

std::string error_text(const std::string& error_file) {
    return error_lines(existing_file(error_file)).value_or(tessarin_string(IDS_NO_ERROR_INFORMATION));
}

bool contains_ignoring_case(const std::string& text, const std::string& part) {
    const auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    return std::search(text.begin(), text.end(), part.begin(), part.end(), same) != text.end();
}

// The position (from 1) of the first control character, or 0.
std::size_t control_character_at(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return i + 1;
    }
    return 0;
}

// The setting split into words with "%p" expanded in each, then the added words.
ToolCommand command_from_setting(const std::string& setting, const std::string& device,
                                 const std::vector<std::string>& added) {
    ToolCommand command;
    std::optional<std::vector<std::string>> words = platform::split_command_line(setting);
    if (!words || words->empty()) {
        command.text = ExpandDeviceName(setting, device);
        return command;
    }
    for (std::string& w : *words) w = ExpandDeviceName(w, device);
    words->insert(words->end(), added.begin(), added.end());
    command.words = std::move(*words);
    command.text = platform::join_command_line(command.words);
    return command;
}

}  // namespace

std::string ExpandDeviceName(const std::string& text, const std::string& device) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'p') {
            out += device;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool ReadErrFile(const std::string& error_file, const std::string& expected_output, std::string& text) {
    if (platform::file_exists(existing_file(expected_output))) return true;
    text = error_text(error_file);
    return false;
}

bool CompareFileTimes(const std::string& first, const std::string& second) {
    std::int64_t first_time = 0;
    std::int64_t second_time = 0;
    if (!platform::file_write_time(existing_file(first), first_time) ||
        !platform::file_write_time(existing_file(second), second_time))
        return true;
    return second_time > first_time;
}

namespace {

// The value of the two hex digits at the place, or none.
std::optional<unsigned> hex_byte(const std::string& line, std::size_t at) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + 2; ++i) {
        if (i >= line.size() || !std::isxdigit(static_cast<unsigned char>(line[i]))) return std::nullopt;
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
        value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return value;
}

}  // namespace

std::optional<unsigned> compiled_configuration_word(const std::string& c_file) {
    constexpr unsigned CONFIGURATION_BYTE = 0x2007 * 2;
    std::string text;
    if (!platform::read_whole_file(existing_file(tool_run_files(c_file).hex), text)) return std::nullopt;
    std::optional<unsigned> low;
    std::optional<unsigned> high;
    unsigned upper = 0;  // the extended linear address of the records that follow
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // ":" count, address, type, data, checksum: each byte two hex digits
        // and the whole record summing to 0.
        if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0) return std::nullopt;
        std::vector<unsigned> bytes;
        for (std::size_t at = 1; at < line.size(); at += 2) {
            const std::optional<unsigned> b = hex_byte(line, at);
            if (!b) return std::nullopt;
            bytes.push_back(*b);
        }
        unsigned sum = 0;
        for (const unsigned b : bytes) sum += b;
        if (bytes.size() != bytes[0] + 5u || (sum & 0xFF) != 0) return std::nullopt;
        const unsigned type = bytes[3];
        if (type == 1) break;
        if (type == 4 && bytes[0] == 2) upper = (bytes[4] << 8 | bytes[5]) << 16;
        if (type != 0) continue;
        const unsigned address = upper + (bytes[1] << 8 | bytes[2]);
        for (unsigned i = 0; i < bytes[0]; ++i) {
            if (address + i == CONFIGURATION_BYTE) low = bytes[4 + i];
            if (address + i == CONFIGURATION_BYTE + 1) high = bytes[4 + i];
        }
    }
    if (!low || !high) return std::nullopt;
    return *low | *high << 8;
}

ToolRunFiles tool_run_files(const std::string& named) {
    // A name that begins with '-' is given to the tools as "./-name": no tool
    // can take it for a switch.
    const std::string c_file = !named.empty() && named[0] == '-' ? "./" + named : named;
    // The extension is cut from the file's own name, never from a folder's.
    const std::size_t slash = c_file.find_last_of('/');
    const std::size_t dot = c_file.find_last_of('.');
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string base = has_extension ? c_file.substr(0, dot) : c_file;
    ToolRunFiles files{c_file, base + ".asm", base + ".err", base + ".hex", {}};
    files.written = {files.c_source, files.assembly, files.errors, files.hex};
    for (const char* extension : {".lst", ".cod", ".hxl", ".hxh"}) files.written.push_back(base + extension);
    return files;
}

bool names_config_programmer(const ToolRunRequest& request) {
    return !request.config_programmer.empty() &&
           contains_ignoring_case(request.settings.programmer, request.config_programmer);
}

bool passes_configuration(const ToolRunRequest& request) {
    return !request.configuration.empty() &&
           !contains_ignoring_case(request.settings.programmer, request.config_programmer);
}

ToolCommand compiler_command(const ToolRunRequest& request, const ToolRunFiles& files) {
    std::vector<std::string> added;
    const std::string include = ExpandDeviceName(request.settings.include, request.device);
    if (!include.empty() && platform::file_exists(include)) added.push_back("-I" + include);
    added.push_back("-o" + files.assembly);
    added.push_back(files.c_source);
    return command_from_setting(request.settings.compiler, request.device, added);
}

ToolCommand assembler_command(const ToolRunRequest& request, const ToolRunFiles& files) {
    std::vector<std::string> added;
    if (passes_configuration(request)) {
        // Control characters are refused before a run starts; blanks part the words.
        const std::string& text = request.configuration;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = std::min(text.find(' ', start), text.size());
            if (end > start) added.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    added.push_back(files.assembly);
    return command_from_setting(request.settings.assembler, request.device, added);
}

ToolCommand programmer_command(const ToolRunRequest& request, const ToolRunFiles& files) {
    std::vector<std::string> added;
    // The configurable programmer (velmo) programs the chip the flowchart was
    // compiled for; it takes its configuration word from the HEX file.
    if (names_config_programmer(request)) added = {"-dev", request.device};
    added.push_back(existing_file(files.hex));
    return command_from_setting(request.settings.programmer, request.device, added);
}

std::shared_ptr<ToolRun> ToolRun::start(ToolRunRequest request, IToolRunHost& host, Finished finished) {
    auto run = std::make_shared<ToolRun>(Token{}, std::move(request), host, std::move(finished));
    run->begin();
    return run;
}

ToolRun::ToolRun(Token, ToolRunRequest request, IToolRunHost& host, Finished finished)
    : m_request(std::move(request)), m_files(tool_run_files(m_request.c_file)), m_host(host),
      m_finished(std::move(finished)) {}

// Ends a tool that is still running.
ToolRun::~ToolRun() {
    if (!m_output_folder.empty()) platform::remove_folder_tree(m_output_folder);
}

void ToolRun::begin() {
    // An unreadable setting is not empty: it is reported when it cannot start.
    const std::optional<std::vector<std::string>> compiler = platform::split_command_line(m_request.settings.compiler);
    if (compiler && compiler->empty()) return end(End::Stopped);
    if (passes_configuration(m_request)) {
        if (const std::size_t at = control_character_at(m_request.configuration)) {
            const auto code = static_cast<unsigned char>(m_request.configuration[at - 1]);
            return end(End::Failed,
                       format(CONFIGURATION_REFUSED, {static_cast<long long>(code), static_cast<long long>(at)}));
        }
    }
    launch(Step::Compiler);
}

// A file left by an earlier run would pass for this run's output. It is not
// removed (the tools replace it, keeping the permissions its owner gave it):
// only a file a tool wrote counts as its output or its report.
void ToolRun::note_earlier_outputs() {
    m_earlier_outputs.clear();
    for (const std::string& name : m_files.written) {
        if (name == m_files.c_source) continue;
        for (const std::string& file : files_named(name))
            m_earlier_outputs.emplace_back(file, platform::file_identity(file));
    }
}

std::string ToolRun::written_by_the_tool(const std::string& path) const {
    for (const std::string& file : files_named(path)) {
        const platform::FileIdentity now = platform::file_identity(file);
        if (!now.exists) continue;
        const auto earlier = std::find_if(m_earlier_outputs.begin(), m_earlier_outputs.end(),
                                          [&](const auto& noted) { return noted.first == file; });
        if (earlier == m_earlier_outputs.end() || !(earlier->second == now)) return file;
    }
    return {};
}

void ToolRun::launch(Step step) {
    static const int NOT_STARTED[] = {IDS_COMPILER_NOT_STARTED, IDS_ASSEMBLER_NOT_STARTED, IDS_PROGRAMMER_NOT_STARTED};
    m_command = step == Step::Compiler    ? compiler_command(m_request, m_files)
                : step == Step::Assembler ? assembler_command(m_request, m_files)
                                          : programmer_command(m_request, m_files);
    // Each tool reports into the one error file, as if it wrote it anew.
    note_earlier_outputs();
    const std::string not_started = format(tessarin_string(NOT_STARTED[static_cast<int>(step)]), {m_command.text});
    if (m_command.words.empty()) return end(End::Failed, not_started);

    platform::ProcessOptions options;
    options.timeout_ms = m_request.timeout_ms;
    // What the tool says on its standard output and error, for the message
    // when it fails without a report of its own.
    if (!m_output_folder.empty()) platform::remove_folder_tree(m_output_folder);
    m_output_folder = platform::make_temporary_folder("tessarin-tool-");
    if (!m_output_folder.empty()) options.output_file = m_output_folder + "/output.txt";
    IToolRunHost* host = &m_host;
    std::weak_ptr<ToolRun> self = weak_from_this();
    m_process = std::make_unique<platform::ProcessRun>(m_command.words, options, m_request.program_folder,
                                                       [host, self, step](const platform::ProcessResult& r) {
                                                           host->post_to_ui([self, step, r] {
                                                               if (std::shared_ptr<ToolRun> run = self.lock())
                                                                   run->tool_ended(step, r);
                                                           });
                                                       });
    if (!m_process->started()) end(End::Failed, not_started);
}

void ToolRun::tool_ended(Step step, const platform::ProcessResult& result) {
    if (m_ended) return;
    const std::shared_ptr<ToolRun> keep = shared_from_this();
    m_process.reset();
    if (result.outcome == platform::ProcessResult::Outcome::TimedOut)
        return end(End::Failed, format(TOOL_TIMED_OUT, {m_command.text, static_cast<long long>(m_request.timeout_ms)}));
    const bool exited_well = result.outcome == platform::ProcessResult::Outcome::Exited && result.exit_code == 0;
    // The tool's own reason, when it gave one.
    std::string reason;
    if (!m_output_folder.empty()) {
        reason = error_lines(m_output_folder + "/output.txt").value_or("");
        platform::remove_folder_tree(m_output_folder);
        m_output_folder.clear();
    }
    if (step == Step::Programmer) {
        if (exited_well) return end(End::Done);
        const std::string failed = tessarin_string(IDS_PROGRAMMER_FAILED);
        return end(End::Failed, reason.empty() ? failed : failed + "\n\n" + reason);
    }

    const bool compiled = step == Step::Compiler;
    std::string errors;
    const std::string output = compiled ? m_files.assembly : m_files.hex;
    const bool written = !written_by_the_tool(output).empty() && ReadErrFile(m_files.errors, output, errors);
    if (!exited_well || !written) {
        // The tool's report, when it wrote one (an earlier run's is not this
        // run's), else what it said when it could write none.
        const std::string report = written_by_the_tool(m_files.errors);
        errors = !report.empty()  ? error_text(report)
                 : reason.empty() ? tessarin_string(IDS_NO_ERROR_INFORMATION)
                                  : reason;
        const int id = compiled ? IDS_COMPILER_ERRORS : IDS_ASSEMBLER_ERRORS;
        return end(End::Failed, format(tessarin_string(id), {errors}));
    }
    if (compiled) return launch(Step::Assembler);
    if (m_request.goal == ToolRunRequest::Goal::Asm) return end(End::Done);
    if (CompareFileTimes(m_files.hex, m_files.assembly)) return end(End::Stopped);
    launch(Step::Programmer);
}

void ToolRun::cancel() {
    if (m_ended) return;
    const std::shared_ptr<ToolRun> keep = shared_from_this();
    if (m_process) m_process->cancel();
    end(End::Cancelled);
}

void ToolRun::end(End how, const std::string& message) {
    m_ended = true;
    if (!message.empty()) Requests().Message(message, RequestIcon::Stop);
    if (Finished finished = std::move(m_finished)) finished(how);
}

namespace {

std::shared_ptr<ToolRun> compile(ToolRunRequest::Goal goal, const std::string& c_file, const std::string& device,
                                 const std::string& configuration, const ToolDefaults& defaults, IToolRunHost& host,
                                 ToolRun::Finished finished) {
    ToolRunRequest request;
    request.goal = goal;
    request.c_file = c_file;
    request.device = device;
    request.configuration = configuration;
    request.settings = read_compiler_settings(defaults);
    request.config_programmer = defaults.config_programmer;
    request.program_folder = platform::program_folder();
    return ToolRun::start(std::move(request), host, std::move(finished));
}

}  // namespace

std::shared_ptr<ToolRun> CompileToAsm(const std::string& c_file, const std::string& device,
                                      const std::string& configuration, const ToolDefaults& defaults,
                                      IToolRunHost& host, ToolRun::Finished finished) {
    return compile(ToolRunRequest::Goal::Asm, c_file, device, configuration, defaults, host, std::move(finished));
}

std::shared_ptr<ToolRun> CompileToPic(const std::string& c_file, const std::string& device,
                                      const std::string& configuration, const ToolDefaults& defaults,
                                      IToolRunHost& host, ToolRun::Finished finished) {
    return compile(ToolRunRequest::Goal::Pic, c_file, device, configuration, defaults, host, std::move(finished));
}

}  // namespace tessarin
