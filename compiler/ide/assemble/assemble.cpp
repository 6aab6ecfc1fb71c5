/*
 * Takes one assembler source through assembling and, if asked, through programming a chip. The
 * settings decide between an outside assembler program and the built-in SX assembler; both roads
 * meet in finish_assembling, which shows the new result files and then settles the programming.
 * PIC chips are programmed by a separate program that gets the HEX file, SX chips by a plug-in
 * that gets the memory image. The identity of the old listing must be taken before the assembler
 * runs, because the last step tells fresh results from stale ones by it. The reporter hears of
 * progress and of the road's end.
 */
#include "compiler/ide/assemble/assemble.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "compiler/devices/catalogue.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
#include "compiler/sxasm/result_text.h"
#include "compiler/sxasm/source_reader.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/plugin.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/ui.h"

namespace {

// Settings texts the steps read hold at most 255 characters.
constexpr std::size_t SETTING_BUFFER = 256;

// The settings file name handed to the plug-in; it keeps the pointer.
const char PLUGIN_SETTINGS_FILE[] = "zekw.ini";

using PluginInit = std::int32_t (*)(const char*);
using PluginProgram = std::int32_t (*)(std::uint16_t*);
using PluginPortError = const char* (*)();

// Tidies a command for the messages only; the command that is run is split from the untrimmed
// setting.
std::string without_trailing_blanks(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

bool ends_with_without_case(const std::string& text, const char* tail) {
    const std::size_t n = std::char_traits<char>::length(tail);
    // The length is compared first: for a text shorter than the tail the pointer would start
    // before the text.
    return text.size() >= n && ::strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

// The name of a path (after its last '/' or '\') and its folder ("" for none).
std::pair<std::string, std::string> split_path(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return {std::string(), path};
    // A slash at position 0 is kept as the folder: /a.asm gives "/" and a.asm. An empty folder
    // would mean that the path names none.
    return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

std::string formatted(const char* format, const std::string& text) { return format_whole(format, text); }

void stop_box(const std::string& text, const char* caption) {
    platform::message_box(text, caption, platform::MessageIcon::Stop);
}

// The words of an assembly line before its comment, upper case, split at
// blanks, tabs and commas.
std::vector<std::string> line_words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ';') break;
        // The carriage return separates words too, because callers cut the text at the newline
        // only and a CRLF file leaves it at the line's end.
        if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
            // A moved-from string has no promised content, so the word is cleared before the next
            // one is collected.
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
            continue;
        }
        // toupper is defined only for unsigned char values and EOF, so a plain char above 127 has
        // to be cast first.
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The one chip of the family that fits, or null when none or several do.
template <typename Fits>
const CDeviceInfo* only_chip(std::uint32_t family, Fits fits) {
    const CDeviceInfo* found = nullptr;
    for (const CDeviceInfo& row : g_device_table) {
        if (row.family != family || !fits(row)) continue;
        // A second fit makes the name ambiguous. Null is returned then, so that the first row of
        // the table is not taken by chance.
        if (found) return nullptr;
        found = &row;
    }
    return found;
}

// The PIC a LIST P= or PROCESSOR names: 16F877 or PIC16F877.
const CDeviceInfo* pic_named(std::string name) {
    // The name must arrive in upper case, as line_words delivers it; only the table's name is
    // converted. Both 16F877 and PIC16F877 end up as PIC16F877.
    if (name.rfind("PIC", 0) != 0) name = "PIC" + name;
    return only_chip(FAMILY_PIC, [&](const CDeviceInfo& row) { return upper(row.name) == name; });
}

// The chip whose register file an include names (its name without folder and quotes).
const CDeviceInfo* chip_of_include(std::string name) {
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    name.erase(std::remove(name.begin(), name.end(), '<'), name.end());
    name.erase(std::remove(name.begin(), name.end(), '>'), name.end());
    name = upper(split_path(name).second);
    if (const CDeviceInfo* pic =
            only_chip(FAMILY_PIC, [&](const CDeviceInfo& row) { return upper(device_include_file(row.id)) == name; }))
        return pic;
    // Reached when no PIC, or more than one, uses the include file. A row named SX28AC answers to
    // PSX28AC.INC.
    return only_chip(FAMILY_SX, [&](const CDeviceInfo& row) { return "P" + upper(row.name) + ".INC" == name; });
}

// The SX chip whose DEVICE line begins with the word (SX28L: the SX28AC).
const CDeviceInfo* sx_of_device_word(const std::string& word) {
    return only_chip(FAMILY_SX, [&](const CDeviceInfo& row) {
        // A row without SX data yields no words and therefore never fits.
        const std::vector<std::string> words = line_words(row.sx ? row.sx->device_text : "");
        return !words.empty() && words.front() == word;
    });
}

const char* family_words(std::uint32_t family) { return family == FAMILY_SX ? "an SX chip" : "a PIC chip"; }

}  // namespace

std::string default_tool(const CDeviceInfo& chip, const std::string& key) {
    // Only PIC chips have default tools. For an SX chip an unset programmer stays empty, which
    // start_program takes as no programmer at all.
    if (chip.family != FAMILY_PIC) return {};
    if (key == "Programmer") return DEFAULT_PROGRAMMER;
    if (key == "Simulator") return DEFAULT_SIMULATOR;
    return {};
}

std::string read_tool_setting(const CDeviceInfo& chip, const std::string& key, const std::string& file) {
    // The two families keep their tools in separate sections, so changing the programmer of one
    // leaves the other's alone.
    return platform::get_profile_string(chip.family == FAMILY_SX ? "SXTools" : "Tools", key, default_tool(chip, key),
                                        file, SETTING_BUFFER);
}

// Compares the bare file name, without folder, .exe or regard to case. start_program uses the
// answer to decide whether the chip's name is passed along and whether an SX chip is refused.
bool starts_pic_programmer(const std::string& program) {
    std::string name = split_path(program).second;
    if (ends_with_without_case(name, ".exe")) name.resize(name.size() - 4);
    return ::strcasecmp(name.c_str(), DEFAULT_PROGRAMMER) == 0;
}

// Reads the source line by line and stops at the first chip it can identify. A file may also end
// up with a family and no chip, when the name is unknown or fits several chips.
CAsmFileChip asm_file_chip(const std::string& path, const std::string& text) {
    CAsmFileChip found;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        // The last line may lack its newline; it then runs to the end of the text.
        if (end == std::string::npos) end = text.size();
        const std::vector<std::string> words = line_words(text.substr(from, end - from));
        from = end + 1;
        if (words.empty()) continue;
        const std::string& first = words.front();
        std::uint32_t family = 0;
        const CDeviceInfo* chip = nullptr;
        if (first == "DEVICE") {
            family = FAMILY_SX;
            // The word DEVICE alone already settles the SX family; the chip follows only if the
            // next word is known.
            if (words.size() > 1) chip = sx_of_device_word(words[1]);
        } else if (first == "PROCESSOR" && words.size() > 1) {
            family = FAMILY_PIC;
            chip = pic_named(words[1]);
        } else if (first == "LIST") {
            // The P= entry may stand anywhere among the LIST options, so LIST R=DEC, P=16F877 is
            // understood as well. The family is PIC even if the chip's name is not found.
            for (const std::string& word : words)
                if (word.rfind("P=", 0) == 0) {
                    family = FAMILY_PIC;
                    chip = pic_named(word.substr(2));
                }
        } else if ((first == "INCLUDE" || first == "#INCLUDE") && words.size() > 1) {
            // An include counts only if it is a chip's register file. Other includes leave the
            // family at 0, and the line is passed over.
            chip = chip_of_include(words[1]);
            if (chip) family = chip->family;
        }
        if (family == 0) continue;
        // The first chip line gives the family; a later one may still name the chip.
        if (found.family == 0) found.family = family;
        // A line for the other family is ignored once the family is settled, so a PIC file with a
        // stray DEVICE line stays a PIC file.
        if (family == found.family && chip && !found.chip) found.chip = chip;
        if (found.chip) return found;
    }
    // The file's extension is asked only when no line of the text has given a family.
    if (found.family == 0 && (ends_with_without_case(path, ".scn") || ends_with_without_case(path, ".src")))
        found.family = FAMILY_SX;
    return found;
}

const CDeviceInfo* chip_for_asm_file(const std::string& path, const std::string& text, const CDeviceInfo& target,
                                     std::string& refusal) {
    const CAsmFileChip file = asm_file_chip(path, text);
    // Within the target's family the target wins, even if the file names another chip: a file for
    // the 16F877 is treated as a PIC16F84 file when that is the target. The result points at the
    // caller's own target, which must outlive it.
    if (file.family == 0 || file.family == target.family) return &target;
    if (file.chip) return file.chip;
    // refusal is written on this path only, so it has a meaning only when null is returned.
    refusal = "The file '" + split_path(path).second + "' is for " + family_words(file.family) +
              " and the target is the " + target.name +
              ": nothing has been assembled or programmed. Name the chip in the file, or choose " +
              family_words(file.family) + " as the target (Project > Target...)";
    return nullptr;
}

// Gathers what one run needs from the settings file. The setup keeps a pointer to the chip, which
// must therefore live as long as the setup does.
CAssembleSetup read_assemble_setup(const CDeviceInfo& chip, const std::string& file) {
    CAssembleSetup setup;
    setup.chip = &chip;
    setup.sx_family = chip.family == FAMILY_SX;
    // Internal is looked up for SX chips only; a PIC always goes to an outside assembler.
    setup.internal = setup.sx_family && platform::get_profile_int("SXTools", "Internal", 0, file) != 0;
    if (setup.internal) {
        setup.assembler = platform::get_profile_string("SXTools", "InternalDLL", "", file, SETTING_BUFFER);
        // The underscore stands for the built-in assembler without a plug-in. It keeps the setting
        // from being empty, which assemble would take as no assembler at all.
        if (setup.assembler.empty()) setup.assembler = "_";
    } else {
        // Outside assemblers are stored under the chip's own name, so two PICs can use different
        // ones. An SX chip has no default here, and its setting can stay empty.
        const std::string def = setup.sx_family ? std::string() : default_assembler_command(chip.id);
        setup.assembler = platform::get_profile_string(chip.name, "Assembler", def, file, SETTING_BUFFER);
    }
    setup.programmer = read_tool_setting(chip, "Programmer", file);
    setup.program_after_build = platform::get_profile_int("Build options", "Program", 0, file) != 0;
    return setup;
}

// Derives the three output names from the source: work/blink.asm gives work/blink.LST,
// work/blink.ERR and work/blink.HEX. The extensions are upper case, which matters where file names
// are case-sensitive.
CAssembleFiles::CAssembleFiles(const std::string& asm_path) : source(asm_path) {
    CStr base(asm_path.c_str());
    strip_extension(base);
    const std::string stem = base.c_str();
    listing = stem + ".LST";
    errors = stem + ".ERR";
    hex = stem + ".HEX";
}

// Splits text at newlines for the reporter, dropping a carriage return at a line's end and
// skipping empty lines: "a\r\n\r\nb" gives a and b.
std::vector<std::string> report_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
        from = end + 1;
    }
    return lines;
}

// Turns the plug-in setting into a bare file name inside the program folder. An empty result means
// that the setting is refused, and callers must not try to open it.
std::string plugin_file_name(const std::string& setting, const std::string& program_folder) {
    auto [folder, name] = split_path(setting);
    // Only the program folder is ever searched: a library named elsewhere
    // (the current folder, a download folder) is never loaded.
    if (!folder.empty() && !platform::same_file(folder, program_folder)) return {};
    if (name.empty() || name == "." || name == "..") return {};
    if (ends_with_without_case(name, ".dll")) {
        // A setting with a Windows name is mapped to the shared library: prog.dll becomes prog.so,
        // or libprog.so if only that one exists. If neither does, prog.so is returned and the
        // failure shows when it is opened.
        name = name.substr(0, name.size() - 4) + ".so";
        if (!platform::file_exists(program_folder + "/" + name) &&
            platform::file_exists(program_folder + "/lib" + name))
            name = "lib" + name;
    }
    return name;
}

// Checks a setting without using the plug-in: the library has to open under the same name rule as
// in run_plugin and have each expected export, but none of them is called. An empty text means
// that there is no problem.
std::string plugin_library_problem(const std::string& setting, const std::string& program_folder) {
    const std::string name = plugin_file_name(setting, program_folder);
    platform::PluginLibrary library;
    if (name.empty() || !library.open(name, program_folder)) return "Wrong library";
    for (const char* exported : PLUGIN_EXPORTS)
        if (!library.symbol(exported)) return "Wrong library";
    return {};
}

CAsmCommands::CAsmCommands(std::string asm_path, CAssembleSetup setup, CAssembleReporter& reporter,
                           CAssembleOptions options)
    : m_files(asm_path), m_setup(std::move(setup)), m_reporter(reporter), m_options(std::move(options)) {}

std::string CAsmCommands::folder() const {
    // The folder from the options takes precedence. It is handed to the outside programs and is
    // also the one place where the plug-in is looked for.
    return m_options.program_folder.empty() ? platform::program_folder() : m_options.program_folder;
}

// The blocking road: an outside assembler is waited for here, while start_outside returns at once.
// Both pass their result through outside_ended, so the outcome is judged in one place.
void CAsmCommands::assemble(bool build) {
    m_assembled = false;
    // The listing is replaced whole (keeping its permissions), never removed
    // first: one that is still the earlier run's is not shown afterwards.
    m_listing_before = platform::file_identity(m_files.listing);
    // Without an assembler there is nothing to do, and the method leaves before the reporter is
    // told of a start.
    if (m_setup.assembler.empty()) return;
    m_reporter.assembling_starts();
    if (!assembles_outside()) {
        assemble_inside(build);
        finish_assembling(build);
        return;
    }
    outside_ended(platform::run_command_line(m_setup.assembler, {m_files.source}, outside_options(), folder()), build);
}

bool CAsmCommands::assembles_outside() const {
    return !m_setup.assembler.empty() && !(m_setup.sx_family && m_setup.internal);
}

platform::ProcessOptions CAsmCommands::outside_options() const {
    platform::ProcessOptions options;
    options.timeout_ms = m_options.timeout_ms;
    return options;
}

// Starts the assembler and returns while it runs; the caller then has to pass the result to
// outside_ended. Null means that the start failed and outside_ended has already run, so the caller
// must not end the road again.
std::unique_ptr<platform::ProcessRun> CAsmCommands::start_outside(platform::ProcessRun::Completion on_end) {
    m_assembled = false;
    m_listing_before = platform::file_identity(m_files.listing);
    std::optional<std::vector<std::string>> words = platform::split_command_line(m_setup.assembler);
    std::unique_ptr<platform::ProcessRun> run;
    if (words && !words->empty()) {
        m_reporter.assembling_starts();
        // The source is added as a word of its own after the split, so blanks in its path do not
        // cut it in two.
        words->push_back(m_files.source);
        run = std::make_unique<platform::ProcessRun>(*words, outside_options(), folder(), std::move(on_end));
        if (run->started()) return run;
    }
    // If the command could not be split there is no run to ask, and a default result is passed on
    // in its place.
    outside_ended(run ? *run->result() : platform::ProcessResult{}, false);
    return nullptr;
}

void CAsmCommands::outside_ended(const platform::ProcessResult& result, bool build) {
    const std::string trimmed = without_trailing_blanks(m_setup.assembler);
    m_started = result.outcome != platform::ProcessResult::Outcome::NotStarted;
    if (!m_started) {
        // An assembler that could not start: its box, and the road ends there.
        const std::string text = formatted("The assembler file '%s' is not found", trimmed);
        stop_box(text, "Error");
        m_reporter.report_line(text);
        m_reporter.road_ended(false);
        return;
    }
    // A stopped run is handled before the exit code is looked at, and it skips finish_assembling,
    // so no listing is shown and no programming is asked for.
    if (result.outcome == platform::ProcessResult::Outcome::TimedOut || result.cancelled) {
        // Half-written outputs of a stopped run must not pass for results.
        for (const std::string* path : {&m_files.listing, &m_files.errors, &m_files.hex}) platform::remove_file(*path);
        m_reporter.report_line(result.cancelled
                                   ? "The assembler '" + trimmed + "' was stopped; its output files were deleted"
                                   : "The assembler '" + trimmed + "' did not end within " +
                                         std::to_string(m_options.timeout_ms) +
                                         " ms and was stopped; its output files were deleted");
        m_reporter.road_ended(false);
        return;
    }
    // Only an assembler that reported success and left a HEX file has
    // something to program; a HEX file of an earlier run is not that.
    m_assembled = result.outcome == platform::ProcessResult::Outcome::Exited && result.exit_code == 0 &&
                  platform::file_exists(m_files.hex);
    finish_assembling(build);
}

void CAsmCommands::finish_assembling(bool build) {
    // A false build does not take back an earlier request. The flag is cleared in after_assemble,
    // once an error file has been shown.
    if (build) m_program_after = true;
    after_assemble();
}

bool CAsmCommands::assemble_image(SXprgImage& image) {
    std::unique_ptr<CAsmSourceLines> lines = read_asm_source(m_files.source.c_str());
    // An unreadable source leaves before any output file is touched.
    if (!lines) return false;
    // The assembler lays out the program memory of the file's chip, not of
    // whichever chip the session's state last held.
    CDeviceState device = CCurrentState<CDeviceState>::installed() ? device_state() : CDeviceState{};
    if (m_setup.chip) device.current_device = m_setup.chip;
    // The changed copy of the device state stays installed for the rest of this method, because
    // assemble_sx_image takes no chip as an argument.
    const CInstalledState<CDeviceState> installed(device);
    const bool assembled = assemble_sx_image(*lines, m_files.listing.c_str(), m_files.hex.c_str(), image);
    // An error file of an earlier run would otherwise be shown as this run's. It has to go before
    // run_plugin, which may write its own failure text under the same name.
    platform::remove_file(m_files.errors);
    // The return value says whether the image is usable, while m_assembled also demands that the
    // HEX file is on disk.
    m_assembled = assembled && platform::file_exists(m_files.hex);
    return assembled;
}

void CAsmCommands::assemble_inside(bool build) {
    // after_assemble reports whatever outcome is stored here, so one from an earlier Build has to
    // be dropped first.
    m_plugin_outcome.reset();
    SXprgImage image;
    const bool assembled = assemble_image(image);
    // The plug-in programs the chip: only for a Build with Program ticked, as
    // the programmer of the PICs.
    if (!assembled || m_setup.assembler == "_" || !build || !m_setup.program_after_build) return;
    m_reporter.image_ready(image);
    m_plugin_outcome = run_plugin(image);
}

// Programs the chip without a Build. The plug-in takes the memory image and not the HEX file, so
// the source is assembled anew each time.
void CAsmCommands::program_with_plugin() {
    if (m_setup.assembler == "_") {
        m_reporter.report_line(
            "No programmer plug-in is set for the SX chips: nothing has been programmed. Name one "
            "in Options > Options... (Alternative, Plug-in library)");
        m_reporter.road_ended(false);
        return;
    }
    m_assembled = false;
    platform::remove_file(m_files.listing);
    SXprgImage image;
    if (!assemble_image(image)) {
        m_reporter.report_line("The assembling failed: nothing has been programmed");
        m_reporter.road_ended(false);
        return;
    }
    m_reporter.report_line("Programming " + m_files.hex + " through the plug-in " + m_setup.assembler);
    m_reporter.image_ready(image);
    const CPluginOutcome outcome = run_plugin(image);
    // This road shows no error file, so a failure is always spelled out here; plugin_outcome_line
    // would return an empty text once the file was written.
    m_reporter.report_line(outcome.programmed || outcome.cancelled ? plugin_outcome_line(outcome)
                                                                   : "Programming failed: " + outcome.problem);
    // A cancelled run ends the road as unsuccessful, although its line does not call it a failure.
    m_reporter.road_ended(outcome.programmed);
}

std::string CAsmCommands::plugin_outcome_line(const CPluginOutcome& outcome) const {
    if (outcome.programmed) return "The plug-in " + m_setup.assembler + " has programmed the chip";
    if (outcome.cancelled) return "Programming was cancelled in the plug-in";
    // A failure the plug-in answered is the error file's whole text; a plug-in
    // that could not be used wrote none.
    if (outcome.wrote_error_file) return {};
    return "Programming failed: " + outcome.problem;
}

// Loads the library, calls Init and then Program, and turns the answer into an outcome. The
// outcome starts as not programmed, and the early refusals leave it that way with their text in
// problem.
CAsmCommands::CPluginOutcome CAsmCommands::run_plugin(SXprgImage& image) {
    const std::string& setting = m_setup.assembler;
    const std::string name = plugin_file_name(setting, folder());
    platform::PluginLibrary library;
    CPluginOutcome outcome;
    // Each failure stops the step after its box.
    auto refuse = [&outcome](const std::string& text) {
        stop_box(text, "Programmer error");
        outcome.problem = text;
        return outcome;
    };
    auto missing = [&](const char* procedure) {
        return refuse(std::string("Can't find the '") + procedure + "' procedure\rin the library '" + setting + "'");
    };
    if (name.empty() || !library.open(name, folder())) return refuse(formatted("Can't load library '%s'", setting));
    const auto init = reinterpret_cast<PluginInit>(library.symbol("SXprg_Init"));
    if (!init) return missing("Init");
    // The two calls answer in opposite senses: 0 from Init is a failure, whereas 0 from Program is
    // success.
    if (init(PLUGIN_SETTINGS_FILE) == 0) return refuse(formatted("Can't initialize the library '%s'", setting));
    const auto program = reinterpret_cast<PluginProgram>(library.symbol("SXprg_Program"));
    if (!program) return missing("Program");
    const std::int32_t result = program(image.data());
    outcome.programmed = result == 0;
    outcome.cancelled = result == 1;
    // Success and cancelling by the user write no error file and show no box here.
    if (result == 0 || result == 1) return outcome;
    // A plug-in that can say which device it could not open names it.
    std::string detail;
    if (result == 6) {
        const auto port_error = reinterpret_cast<PluginPortError>(library.symbol("SXprg_PortError"));
        // The export is optional and may itself answer null; in both cases the detail stays empty
        // and the general text is used.
        if (const char* said = port_error ? port_error() : nullptr) detail = said;
    }
    const char* known = sxprg_result_text(result, detail);
    std::string text;
    if (known) {
        text = sxprg_result_message(result, detail);
    } else {
        // A code the plug-in interface does not have still fails the step.
        text = "Unknown programming result " + std::to_string(result);
        stop_box(text, "Programming error");
    }
    outcome.problem = text;
    // The failure is the whole content of the error file, which the Output
    // window then shows.
    outcome.wrote_error_file = platform::write_output_file(m_files.errors, text);
    // If the file could not be written, the flag stays false and plugin_outcome_line reports the
    // problem as a line, so the failure is not lost.
    if (!outcome.wrote_error_file) m_reporter.report_line(formatted("Can not create error file '%s'", m_files.errors));
    return outcome;
}

void CAsmCommands::after_assemble() {
    const platform::FileIdentity listing = platform::file_identity(m_files.listing);
    // The listing counts as new only if its identity differs from the one taken before the run.
    // The error file is trusted only together with a new listing, since it could be a leftover
    // too.
    const bool listed = listing.exists && !(listing == m_listing_before);
    const bool errors = listed && platform::file_exists(m_files.errors);
    if (listed) m_reporter.show_listing(m_files.listing);
    if (errors) m_reporter.show_error_file(m_files.errors);
    // A Build with Program: the plug-in has programmed the chip of an SX
    // file assembled inside already; a programmer program is started on a
    // HEX file that the assembler wrote with its error file, and its end
    // ends the road.
    const bool program_asked = m_program_after && m_setup.program_after_build;
    // The request was copied into program_asked just above, so clearing the flag here does not
    // cancel the programming of this run.
    if (errors) m_program_after = false;
    if (programs_with_plugin()) {
        bool ok = m_assembled;
        if (m_plugin_outcome) {
            if (const std::string line = plugin_outcome_line(*m_plugin_outcome); !line.empty())
                m_reporter.report_line(line);
            // The plug-in's result replaces that of the assembling: a file that assembled well but
            // was not programmed ends the road as failed.
            ok = m_plugin_outcome->programmed;
        } else if (program_asked && !m_assembled && m_setup.assembler != "_") {
            m_reporter.report_line("The assembling failed: nothing has been programmed");
        }
        m_reporter.road_ended(ok);
        return;
    }
    // An outside assembler must have left a new listing with an error file beside it. Without them
    // no programmer is asked for, even when a HEX file is there.
    const bool programs = errors && program_asked && !m_setup.programmer.empty();
    if (programs && m_assembled) {
        // The road is not ended here: the programmer's run takes it over, and start_program or
        // program_ended reports the end.
        m_reporter.request_program();
        return;
    }
    if (programs) m_reporter.report_line("The assembling failed: nothing has been programmed");
    m_reporter.road_ended(m_assembled);
}

// The common end of the refusals in start_program: box, line and end of the road. The caller only
// has to return null afterwards.
void CAsmCommands::refuse_programming(const std::string& text) {
    stop_box(text, "Error");
    m_reporter.report_line(text);
    m_reporter.road_ended(false);
}

std::unique_ptr<platform::ProcessRun> CAsmCommands::start_program(const std::string& output_file,
                                                                  platform::ProcessRun::Completion on_end) {
    // With no programmer set, null is returned in silence. Every other null from this method comes
    // after refuse_programming has ended the road.
    if (m_setup.programmer.empty()) return nullptr;
    std::optional<std::vector<std::string>> words = platform::split_command_line(m_setup.programmer);
    if (words && !words->empty()) {
        if (starts_pic_programmer(words->front())) {
            const std::string chip = m_setup.chip ? m_setup.chip->name : "";
            // The default programmer handles PICs only, so an SX chip is refused before anything
            // is started.
            if (m_setup.sx_family) {
                refuse_programming("The programmer '" + without_trailing_blanks(m_setup.programmer) +
                                   "' programs PIC chips, not the " + chip +
                                   ": nothing has been programmed. SX chips are programmed through the plug-in "
                                   "(Options > Options..., Alternative).");
                return nullptr;
            }
            // The programmer programs the chip the file was made for.
            if (!chip.empty()) words->insert(words->end(), {"-dev", chip});
        }
        // A file never assembled has no image to send: no programmer is
        // started on a name that is not there.
        if (!platform::file_exists(m_files.hex)) {
            refuse_programming(formatted(
                "The programmer can not open '%s': the file does not exist. Assemble the program first.", m_files.hex));
            return nullptr;
        }
        // The HEX file comes last, behind the user's own words and any added -dev pair: "prog -x"
        // for a PIC16F84 is run as prog -x -dev PIC16F84 blink.HEX if prog is the default
        // programmer.
        words->push_back(m_files.hex);
        platform::ProcessOptions options;
        // The programmer's output is collected in this file; program_ended has to be given the
        // same name to read it back.
        options.output_file = output_file;
        auto run = std::make_unique<platform::ProcessRun>(*words, options, folder(), std::move(on_end));
        if (run->started()) {
            m_reporter.report_line("Programming " + m_files.hex);
            return run;
        }
    }
    // Reached when the command can not be split, is empty or does not start.
    refuse_programming(formatted("The programmer file '%s' is not found", m_setup.programmer));
    return nullptr;
}

void CAsmCommands::program_ended(const platform::ProcessResult& result, const std::string& output_file) {
    std::string text;
    // The programmer's own lines are reported before the verdict. If the file yields no text, the
    // verdict stands alone.
    platform::read_whole_file(output_file, text);
    for (const std::string& line : report_lines(text)) m_reporter.report_line(line);
    const std::string trimmed = without_trailing_blanks(m_setup.programmer);
    // Both conditions are needed: a process that was stopped or never started has not succeeded,
    // whatever its exit code holds.
    const bool ok = result.outcome == platform::ProcessResult::Outcome::Exited && result.exit_code == 0;
    if (ok)
        m_reporter.report_line("The programmer '" + trimmed + "' has ended without error");
    else
        m_reporter.report_line("Programming failed: the programmer '" + trimmed + "' ended with " +
                               platform::describe_process_end(result));
    m_reporter.road_ended(ok);
}
