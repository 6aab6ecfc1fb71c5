#include "assembler/assembler_adapter.h"

#include "assembler/assembler_switches.h"
#include "assembler/gpasm_messages.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
#include "platform/file.h"
#include "platform/process.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <ostream>
#include <utility>

namespace assembler {

namespace {

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string without_extension(const std::string& path) {
    CStr s(path.c_str());
    strip_extension(s);
    return s.c_str();
}

// The system's reason for the last failed file operation, as ": reason".
std::string reason_of_failure() {
    const std::string problem = platform::last_file_problem();
    return problem.empty() ? std::string() : ": " + problem;
}

CAssemblerEnd end_of(const platform::ProcessResult& run, int timeout_ms) {
    CAssemblerEnd end;
    switch (run.outcome) {
    case platform::ProcessResult::Outcome::NotStarted:
        end.kind = CAssemblerEnd::Kind::NotStarted;
        end.detail = run.problem;
        break;
    case platform::ProcessResult::Outcome::Exited:
        end.kind = CAssemblerEnd::Kind::Exited;
        end.exit_code = run.exit_code;
        break;
    case platform::ProcessResult::Outcome::Signalled:
        end.kind = CAssemblerEnd::Kind::Signalled;
        end.detail = platform::describe_process_end(run);
        break;
    case platform::ProcessResult::Outcome::TimedOut:
        end.kind = CAssemblerEnd::Kind::TimedOut;
        end.detail = platform::describe_process_end(run, timeout_ms);
        break;
    }
    return end;
}

// The HEX files gpasm writes (one, or the low and high bytes apart for
// INHX8S), and where they go beside the source.
struct HexFile {
    const char* gpasm_extension;
    const char* extension;
};
constexpr HexFile HEX_FILES[] = {{"hex", ".HEX"}, {"hxl", ".HXL"}, {"hxh", ".HXH"}};

// The largest source the adapter assembles, as the compiler bounds its own.
constexpr std::int64_t MAX_SOURCE_BYTES = 4 * 1024 * 1024;

class TemporaryFolder {
public:
    TemporaryFolder() : m_path(platform::make_temporary_folder("zek-assembler-")) {}
    ~TemporaryFolder() {
        if (!m_path.empty()) platform::remove_folder_tree(m_path);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A HEX file is whole when its last record is the end record.
bool hex_is_whole(const std::string& text) {
    std::size_t end = text.find_last_not_of("\r\n \t\f");
    if (end == std::string::npos) return false;
    const std::size_t start = text.find_last_of('\n', end);
    std::string last =
        text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
    for (char& c : last) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return last == ":00000001FF";
}

// A listing is whole when its closing counts are there.
bool listing_is_whole(const std::string& text) {
    const std::size_t errors = text.rfind("\nErrors   :");
    return errors != std::string::npos && text.find("\nMessages :", errors) != std::string::npos;
}

// What one run of gpasm left: its listing and HEX files, read back whole.
struct Assembly {
    bool ran = false;        // gpasm ran and ended by itself
    bool succeeded = false;  // ... with exit code 0 and every output whole
    bool cut = false;        // an output was cut short (a file size limit, a full disk)
    std::string listing;
    std::vector<std::pair<const HexFile*, std::string>> hex_files;
    bool has_symbols = false;  // gpasm wrote a symbol file (.COD)
    std::string symbols;
    std::vector<std::string> inputs;  // the source and every file it included
};

// The files gpasm read, from its dependency file: after the first line, one
// path a line (relative to the source's folder, or absolute), each but the
// last ended by " \".
std::vector<std::string> read_dependencies(const std::string& text, const std::string& folder) {
    std::vector<std::string> inputs;
    std::size_t from = text.find('\n');
    while (from != std::string::npos && from < text.size()) {
        std::size_t end = text.find('\n', from + 1);
        std::string line = text.substr(from + 1, end == std::string::npos ? std::string::npos : end - from - 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, " \\") == 0) line.resize(line.size() - 2);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos) {
            line = line.substr(first);
            inputs.push_back(line[0] == '/' ? line : folder + "/" + line);
        }
        from = end;
    }
    return inputs;
}

// The files the source's include lines name ("include", "#include", in any
// case, with the name in quotes, in <> or bare), and theirs in turn, as far
// as they exist: what a run the assembler did not finish may have read.
// Conditions and macros are not weighed: every include line counts.
std::vector<std::string> files_the_source_may_include(const std::string& source) {
    constexpr std::size_t MOST_FILES = 256;
    std::vector<std::string> found;
    std::vector<std::string> to_read{source};
    while (!to_read.empty() && found.size() < MOST_FILES) {
        const std::string path = to_read.back();
        to_read.pop_back();
        std::string text;
        if (platform::read_regular_file(path, text, MAX_SOURCE_BYTES) != platform::ReadResult::Ok) continue;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = std::min(text.find('\n', at), text.size());
            std::string line = text.substr(at, end - at);
            at = end + 1;
            line = line.substr(0, line.find(';'));
            std::size_t word = line.find_first_not_of(" \t\r");
            // A label may stand in front of the directive.
            for (int words = 0; word != std::string::npos && words < 2; ++words) {
                const std::size_t word_end = std::min(line.find_first_of(" \t\r", word), line.size());
                const std::string directive = lower(line.substr(word, word_end - word));
                if (directive != "include" && directive != "#include") {
                    word = line.find_first_not_of(" \t\r", word_end);
                    continue;
                }
                const std::size_t name_at = line.find_first_not_of(" \t\r", word_end);
                if (name_at == std::string::npos) break;
                std::string name = line.substr(name_at);
                const char open = name[0];
                if (open == '"' || open == '<' || open == '\'') {
                    const std::size_t close = name.find(open == '<' ? '>' : open, 1);
                    name = name.substr(1, close == std::string::npos ? std::string::npos : close - 1);
                } else {
                    name = name.substr(0, name.find_first_of(" \t\r"));
                }
                if (name.empty()) break;
                const std::string named = name[0] == '/' ? name : folder_of(path) + "/" + name;
                if (platform::file_exists(named) && std::find(found.begin(), found.end(), named) == found.end()) {
                    found.push_back(named);
                    to_read.push_back(named);
                }
                break;
            }
        }
    }
    return found;
}

void assemble(const CAssemblerRequest& request, const std::string& source, const CAdapterSetting& setting,
              CErrorFileBuilder& builder, Assembly& assembly) {
    std::string text;
    switch (platform::read_regular_file(source, text, MAX_SOURCE_BYTES)) {
    case platform::ReadResult::Ok: break;
    case platform::ReadResult::TooLarge:
        builder.add_error("The source file '" + source + "' is larger than 4 MiB");
        return;
    case platform::ReadResult::Missing: builder.add_error("Can not open source file '" + source + "'"); return;
    case platform::ReadResult::NotRegular:
    case platform::ReadResult::Failed:
        builder.add_error("Can not open source file '" + source + "'" + reason_of_failure());
        return;
    }
    TemporaryFolder work;
    if (work.path().empty()) {
        builder.add_error("Can not create a temporary folder for the assembler");
        return;
    }
    const std::string out_hex = work.path() + "/out.hex";
    std::vector<std::string> argv{GPASM_PROGRAM};
    if (!request.processor.empty()) argv.insert(argv.end(), {"-p", request.processor});
    argv.insert(argv.end(), {"-a", request.hex_format, "-r", request.radix, "-w", std::to_string(request.warning_level),
                             "-M", "-o", out_hex, source});
    platform::ProcessOptions options;
    options.folder = folder_of(source);
    options.output_file = work.path() + "/messages.txt";
    options.timeout_ms = setting.timeout_ms;
    const platform::ProcessResult run = platform::run_process(argv, options, setting.program_folder);

    std::string messages;
    platform::read_whole_file(options.output_file, messages);
    const CAssemblerEnd end = end_of(run, setting.timeout_ms);
    const std::string program = run.program.empty() ? GPASM_PROGRAM : run.program;
    convert_gpasm_output(messages, end, program, options.folder, builder);
    assembly.ran = end.kind == CAssemblerEnd::Kind::Exited;
    // Ended by the file size limit: its files are cut wherever it was.
    assembly.cut = run.outcome == platform::ProcessResult::Outcome::Signalled && run.signal == SIGXFSZ;
    const bool listed = platform::read_whole_file(work.path() + "/out.lst", assembly.listing);
    // What the source read, also when it failed: no output may replace it.
    std::string dependencies;
    if (platform::read_whole_file(work.path() + "/out.d", dependencies))
        assembly.inputs = read_dependencies(dependencies, options.folder);
    if (!assembly.ran || end.exit_code != 0) return;
    // gpasm may end with 0 after writes that failed (a full disk): what it
    // wrote is checked before it takes the place of an earlier run's files.
    if (request.listing_file.enabled && listed && !listing_is_whole(assembly.listing)) {
        builder.add_error("The assembler " + program + " wrote a listing that is cut short");
        assembly.cut = true;
    }
    for (const HexFile& hex : HEX_FILES) {
        const std::string written = work.path() + "/out." + hex.gpasm_extension;
        if (!platform::file_exists(written)) continue;
        std::string data;
        if (!platform::read_whole_file(written, data) || !hex_is_whole(data)) {
            builder.add_error(std::string("The assembler ") + program + " wrote a HEX file that is cut short");
            assembly.cut = true;
            continue;
        }
        assembly.hex_files.emplace_back(&hex, std::move(data));
    }
    // The symbol file, which a simulator loads the program from ("gpsim -s x.COD").
    assembly.has_symbols = platform::read_whole_file(work.path() + "/out.cod", assembly.symbols);
    assembly.succeeded = !assembly.cut && !builder.has_errors();
}

// gpasm names the symbol file it wrote in the file's first block: a length
// byte at 256, then up to 64 characters. It wrote the file in its work
// folder, which is gone once the run ends; the file is named where it is
// kept, as gpasm names a file it writes in place (cut to 64 characters as
// gpasm cuts a long name).
void name_symbol_file(std::string& symbols, const std::string& path) {
    constexpr std::size_t NAME_AT = 256, NAME_LENGTH = 64;
    if (symbols.size() < NAME_AT + 1 + NAME_LENGTH) return;
    const std::size_t length = std::min(path.size(), NAME_LENGTH);
    symbols[NAME_AT] = static_cast<char>(length);
    symbols.replace(NAME_AT + 1, NAME_LENGTH, path.substr(0, length) + std::string(NAME_LENGTH - length, '\0'));
}

}  // namespace

int run_assembler_adapter(const std::vector<std::string>& words, const CAdapterSetting& setting) {
    const CSwitchesResult switches =
        parse_assembler_switches(words, [](const std::string& w) { return platform::file_exists(w); });
    const CAssemblerRequest& request = switches.request;
    if (switches.help && switches.problems.empty() && request.source.empty()) {
        if (setting.out) *setting.out << assembler_switches_help();
        return 0;
    }
    if (request.source.empty()) {
        // Refused as the package's other programs refuse a command line.
        if (setting.err) {
            for (const std::string& p : switches.problems) *setting.err << "mpasmwin: " << p << "\n";
            if (switches.problems.empty()) *setting.err << "mpasmwin: no source file is named\n";
            *setting.err << assembler_switches_help();
        }
        return 1;
    }

    const std::string source = platform::absolute_path(request.source);
    // A device or a pipe (/dev/zero) is no source, and the outputs named
    // after it would go into a folder that is not the user's: nothing is
    // removed or written beside it.
    if (platform::file_exists(source) && !platform::regular_file_exists(source)) {
        if (setting.err) *setting.err << "The source file '" << source << "' is not a regular file\n";
        return 1;
    }
    const std::string base = without_extension(source);
    const std::string error_path = request.error_file.path.empty() ? base + ".ERR" : request.error_file.path;
    const std::string listing_path = request.listing_file.path.empty() ? base + ".LST" : request.listing_file.path;
    std::vector<std::string> outputs{error_path, listing_path};
    for (const HexFile& hex : HEX_FILES) outputs.push_back(base + hex.extension);
    outputs.push_back(base + ".COD");
    CErrorFileBuilder builder;
    for (const std::string& p : switches.problems) builder.add_error(p);
    // Two outputs under one name (/ep.HEX, /lp.ERR) would be written over
    // each other: nothing is run or written.
    const char* const roles[] = {"error file", "listing", "HEX file", "HEX file", "HEX file", "symbol file"};
    bool clash = false;
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t j = i + 1; j < outputs.size(); ++j)
            if (platform::same_path(outputs[i], outputs[j]) || platform::same_file(outputs[i], outputs[j])) {
                builder.add_error(std::string("The ") + roles[i] + " '" + outputs[i] + "' is also the " + roles[j]);
                clash = true;
            }
    // An output under the source's own name ("x.HEX" assembled, or /e naming
    // the source) would destroy it: nothing is run or written over it.
    for (const std::string& output : outputs)
        if (output == source || platform::same_file(output, source)) {
            builder.add_error("The output file '" + output + "' is the source file itself");
            clash = true;
        }
    if (clash) {
        if (setting.err)
            for (const std::string& line : builder.lines()) *setting.err << line << "\n";
        return 1;
    }

    Assembly assembly;
    if (builder.lines().empty()) assemble(request, source, setting, builder, assembly);
    // Nor one under the name of a file the source includes: the run writes
    // nothing then, and every earlier output stays as it was. A run that
    // failed, or never started, names those its include lines name.
    for (const std::string& named : files_the_source_may_include(source)) assembly.inputs.push_back(named);
    for (const std::string& output : outputs) {
        const auto read = std::find_if(assembly.inputs.begin(), assembly.inputs.end(), [&](const std::string& input) {
            return platform::output_is_input(output, input);
        });
        if (read == assembly.inputs.end()) continue;
        builder.add_error("The output file '" + output + "' is a file the source includes (" + *read + ")");
        clash = true;
    }
    if (clash) {
        if (setting.err)
            for (const std::string& line : builder.lines()) *setting.err << line << "\n";
        return 1;
    }

    // The earlier run's outputs are replaced only by whole new ones, each
    // keeping the permissions of the file it replaces. A run that was cut
    // short (a file size limit, a full disk, a killed assembler) leaves them
    // all as they were; a run that failed on the source leaves no HEX file,
    // which a caller would take for this run's.
    if (!assembly.cut) {
        if (request.listing_file.enabled) {
            // Without gpasm's listing the run's errors stand in for it: a caller
            // shows the error file only beside a listing.
            std::string listing = assembly.listing;
            if (listing.empty())
                for (const std::string& line : builder.lines()) listing += line + "\n";
            if (!platform::write_output_file(listing_path, listing)) {
                builder.add_error("Can not write the listing file '" + listing_path + "'" + reason_of_failure());
                assembly.succeeded = false;
            }
        } else {
            platform::remove_file(listing_path);
        }
        for (const HexFile& hex : HEX_FILES) {
            const std::string path = base + hex.extension;
            const auto made = std::find_if(assembly.hex_files.begin(), assembly.hex_files.end(),
                                           [&](const auto& file) { return file.first == &hex; });
            if (assembly.succeeded && made != assembly.hex_files.end()) {
                if (!platform::write_output_file(path, made->second)) {
                    builder.add_error("Can not write the HEX file '" + path + "'" + reason_of_failure());
                    assembly.succeeded = false;
                }
            } else if (!assembly.succeeded || made == assembly.hex_files.end()) {
                platform::remove_file(path);
            }
        }
        const std::string symbols_path = base + ".COD";
        if (assembly.succeeded && assembly.has_symbols) {
            name_symbol_file(assembly.symbols, symbols_path);
            if (!platform::write_output_file(symbols_path, assembly.symbols)) {
                builder.add_error("Can not write the symbol file '" + symbols_path + "'" + reason_of_failure());
                assembly.succeeded = false;
            }
        } else if (!assembly.succeeded) {
            platform::remove_file(symbols_path);
        }
    }
    bool written = true;
    if (request.error_file.enabled) {
        written = platform::write_output_file(error_path, builder.text());
        if (!written && setting.err)
            *setting.err << "Can not write the error file '" << error_path << "'" << reason_of_failure() << "\n";
    } else if (!assembly.cut) {
        platform::remove_file(error_path);
    }
    if (setting.out && !request.quiet)
        for (const std::string& line : builder.lines()) *setting.out << line << "\n";
    if (setting.err && request.quiet && !switches.problems.empty())
        for (const std::string& p : switches.problems) *setting.err << p << "\n";
    return builder.has_errors() || !written ? 1 : 0;
}

}  // namespace assembler
