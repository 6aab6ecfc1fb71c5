/*
 * Turns a chip and its stored settings into compile options, derives output names, and runs one
 * build from a filled-in job. Settings are read beforehand into a CBuildSettings that travels
 * inside the job, so run_build itself reads no setting. run_build first opens a compile context
 * and points its state at the job's chip and sink, then fills a CCommandLine and hands it to
 * compile. The result comes back as a CBuildOutcome, while the messages go to the sink.
 */
#include "compiler/ide/build/build_job.h"

#include <strings.h>

#include <cstring>
#include <memory>

#include "compiler/devices/catalogue.h"
#include "compiler/driver/compile_context.h"
#include "compiler/driver/driver.h"
#include "compiler/frontend/library/library_file.h"
#include "compiler/ide/settings/settings_file.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
#include "platform/file.h"
#include "platform/text.h"

namespace {

constexpr int DEFAULT_LIBRARY_COUNT = 5;
constexpr std::size_t SETTING_BUFFER = 256;

const char BUILD_FAILED[] = "Build failed";

void plain(const std::string& text) { report_error(-1, text.c_str()); }

void plain_with(const char* format, const std::string& value) { plain(format_whole(format, value)); }

// The length test comes first, so the pointer never starts before the text. For "x.LIB" and
// ".lib", 5 - 4 = 1 and the comparison starts at ".LIB", which matches.
bool ends_with_without_case(const std::string& text, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return text.size() >= n && ::strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

}  // namespace

CBuildSettings read_build_settings(const CDeviceInfo& chip) {
    CBuildSettings s;
    init_compile_options(&s.options);
    s.options.m_one_local_space = read_setting_int("Compile options", "OneLocalSpace", 0);
    s.options.m_default_interrupt = read_setting_int("Compile options", "DefInterrupt", 1);
    s.options.m_save_context = read_setting_int("Compile options", "SaveContext", 1);
    s.options.m_native_const_sx = read_setting_int("Compile options", "NativeConstSX", 0);
    s.options.m_smart_calls = read_setting_int("Compile options", "SmartCalls", 1);
    s.options.m_inline_mul_div = read_setting_int("Optimization", "InlineMulDiv", 1);
    s.options.m_opt_level = static_cast<std::int16_t>(read_setting_int("Compile options", "Extended", 1));
    // Any non-zero value is stored as 1, so a setting of 5 gives 1.
    s.insert_c_sources = read_setting_int("Compile options", "InsertCSources", 0) != 0 ? 1 : 0;
    const std::string include = chip_include_setting(chip);
    // strncpy writes no terminator when the name fills the count, so the last element is set by
    // hand; longer names are cut.
    std::strncpy(s.options.m_include_file, include.c_str(), MAX_PATH_LENGTH);
    s.options.m_include_file[MAX_PATH_LENGTH] = '\0';
    // Empty slots are skipped and the order is kept: with only Library2 and Library5 set, the list
    // holds those two.
    for (int n = 1; n <= DEFAULT_LIBRARY_COUNT; ++n) {
        std::string library = read_setting("DefLibs", "Library" + std::to_string(n), "", SETTING_BUFFER);
        if (!library.empty()) s.default_libraries.push_back(std::move(library));
    }
    s.compile = read_setting_int("Build options", "Compile", 1) != 0;
    s.assemble_after = read_setting_int("Build options", "Assemble", 1) != 0;
    return s;
}

std::string chip_include_setting(const CDeviceInfo& chip) {
    std::string fallback = device_include_file(chip.id);
    // Only the SX family loses a fallback that is not on disk; other chips keep the name
    // unchecked.
    if (chip.family == FAMILY_SX && !platform::file_exists(fallback)) fallback.clear();
    return read_setting(chip.name, "Include", fallback, SETTING_BUFFER);
}

std::string c_file_output_name(const std::string& path, const CDeviceInfo& chip) {
    CStr base(path.c_str());
    strip_extension(base);
    return std::string(base.c_str()) + (chip.family == FAMILY_SX ? ".SCN" : ".ASM");
}

std::string begin_library_output(const std::string& output) {
    // The name is checked before anything is written, so a refused extension leaves no file
    // behind.
    if (!ends_with_without_case(output, ".lib")) return "The output file extension must be 'lib' for a library.";
    if (!write_library_header(output.c_str())) return format_whole("Can not open file '%s'", output);
    return {};
}

CBuildOutcome run_build(const CBuildJob& job, COutputSink* sink) {
    // Must precede the state assignments below, which are meant for this build's own context.
    CCompileContext context;
    device_state().current_device = job.chip;
    report_state().command_line_mode = 0;
    report_state().output_window = sink;
    options_state().insert_c_sources = job.settings.insert_c_sources;
    CBuildOutcome outcome;
    outcome.output = job.output;
    // Tested after the sink is set, so that the refusal reaches it.
    if (!job.chip) {
        plain_with("The code generator for the chip '%s' is not available in this build", "?");
        plain(BUILD_FAILED);
        return outcome;
    }
    // The build is the command line's compile, with what the windows add:
    // the texts as edited, the default libraries, the line before the link.
    CCommandLine cl;
    cl.m_options = job.settings.options;
    cl.m_chip_given = 1;
    cl.m_output = job.output;
    cl.m_library_mode = job.kind == BuildKind::LibraryProject ? 1 : 0;
    cl.m_library_reader = LibraryReader::Environment;
    cl.m_assemble_sx = 0;
    for (const CBuildSource& source : job.sources) {
        cl.m_inputs.push_back(source.path);
        // Pushed in step with m_inputs, so that both lists share one index per source.
        cl.m_texts.push_back(source.text);
    }
    if (!cl.m_library_mode)
        for (const std::string& library : job.settings.default_libraries)
            // A project never links its own output into itself.
            if (job.kind != BuildKind::ProgramProject || !platform::equal_ignoring_case(library, job.output))
                cl.m_default_libraries.push_back(library);
    cl.m_after_preprocess = job.after_preprocess;
    if (job.kind != BuildKind::File) cl.m_before_link = [] { plain("Linking..."); };
    try {
        outcome.succeeded = compile(cl).exit_status == 0;
        plain(outcome.succeeded ? "No errors" : BUILD_FAILED);
    } catch (...) {
        // Whatever went wrong inside, the build ends and says so.
        report_assembler_error("Internal compiler error");
        // Needed because the exception may come from the closing report, after succeeded was
        // already set to true.
        outcome.succeeded = false;
    }
    return outcome;
}
