#include "assembler/assembler_adapter.h"

#include "assembler/assembler_switches.h"
#include "assembler/gpasm_messages.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
#include "platform/file.h"
#include "platform/process.h"

#include <ostream>

namespace assembler {

namespace {

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string without_extension(const std::string& path) {
    CStr s(path.c_str());
    strip_extension(s);
    return s.c_str();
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

// Copies a file gpasm wrote to its final place; false when it was written
// but could not be copied.
bool deliver(const std::string& from, const std::string& to, CErrorFileBuilder& builder, const char* what) {
    std::string data;
    if (!platform::read_whole_file(from, data)) return false;
    if (platform::write_output_file(to, data)) return true;
    builder.add_error(std::string("Can not write the ") + what + " file '" + to + "'");
    return false;
}

// The HEX files gpasm writes (one, or the low and high bytes apart for
// INHX8S), and where they go beside the source.
struct HexFile {
    const char* gpasm_extension;
    const char* extension;
};
constexpr HexFile HEX_FILES[] = {{"hex", ".HEX"}, {"hxl", ".HXL"}, {"hxh", ".HXH"}};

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

void assemble(const CAssemblerRequest& request, const std::string& source, const std::string& base,
              const CAdapterSetting& setting, CErrorFileBuilder& builder, std::string& listing) {
    if (!platform::file_exists(source)) {
        builder.add_error("Can not open source file '" + source + "'");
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
                             "-o", out_hex, source});
    platform::ProcessOptions options;
    options.folder = folder_of(source);
    options.output_file = work.path() + "/messages.txt";
    options.timeout_ms = setting.timeout_ms;
    const platform::ProcessResult run = platform::run_process(argv, options, setting.program_folder);

    std::string messages;
    platform::read_whole_file(options.output_file, messages);
    const CAssemblerEnd end = end_of(run, setting.timeout_ms);
    convert_gpasm_output(messages, end, run.program.empty() ? GPASM_PROGRAM : run.program, options.folder, builder);
    if (end.kind == CAssemblerEnd::Kind::Exited && end.exit_code == 0)
        for (const HexFile& hex : HEX_FILES)
            if (platform::file_exists(work.path() + "/out." + hex.gpasm_extension))
                deliver(work.path() + "/out." + hex.gpasm_extension, base + hex.extension, builder, "HEX");
    // The symbol file, which a simulator loads the program from ("gpsim -s x.COD").
    if (end.kind == CAssemblerEnd::Kind::Exited && end.exit_code == 0 && platform::file_exists(work.path() + "/out.cod"))
        deliver(work.path() + "/out.cod", base + ".COD", builder, "COD");
    platform::read_whole_file(work.path() + "/out.lst", listing);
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
        if (setting.err) {
            for (const std::string& p : switches.problems) *setting.err << p << "\n";
            *setting.err << "No source file given\n" << assembler_switches_help();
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
    CErrorFileBuilder builder;
    for (const std::string& p : switches.problems) builder.add_error(p);
    // An output under the source's own name ("x.HEX" assembled, or /e naming
    // the source) would destroy it: nothing is run or written over it.
    bool clash = false;
    for (const std::string& output : outputs)
        if (output == source || platform::same_file(output, source)) {
            builder.add_error("The output file '" + output + "' is the source file itself");
            clash = true;
        }
    // A caller decides by these files' presence what to show: none may be left
    // over from an earlier run.
    if (!clash)
        for (const std::string& stale : outputs) platform::remove_file(stale);

    std::string listing;
    if (builder.lines().empty()) assemble(request, source, base, setting, builder, listing);

    if (clash) {
        if (setting.err)
            for (const std::string& line : builder.lines()) *setting.err << line << "\n";
        return 1;
    }
    if (request.listing_file.enabled) {
        // Without gpasm's listing the run's errors stand in for it: a caller
        // shows the error file only beside a listing.
        if (listing.empty())
            for (const std::string& line : builder.lines()) listing += line + "\n";
        if (!platform::write_output_file(listing_path, listing))
            builder.add_error("Can not write the listing file '" + listing_path + "'");
    }
    bool written = true;
    if (request.error_file.enabled) written = platform::write_output_file(error_path, builder.text());
    if (!written && setting.err) *setting.err << "Can not write the error file '" << error_path << "'\n";
    if (setting.out && !request.quiet)
        for (const std::string& line : builder.lines()) *setting.out << line << "\n";
    if (setting.err && request.quiet && !switches.problems.empty())
        for (const std::string& p : switches.problems) *setting.err << p << "\n";
    return builder.has_errors() || !written ? 1 : 0;
}

}  // namespace assembler
