#include "compiler/driver/driver.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiler/driver/target_registry.h"
#include "compiler/devices/catalogue.h"
#include "compiler/passes/writer/generate_asm.h"
#include "compiler/sxasm/sx_image.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/driver/compile_context.h"
#include "compiler/frontend/library/library_file.h"
#include "compiler/frontend/lexer/lexer.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/preprocessor/condition_stack.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/frontend/preprocessor/preprocessor.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/support/binstream.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"
#include "platform/file.h"
#include "platform/switches.h"
#include "platform/ui.h"

CDriverState& driver_state() { return CCurrentState<CDriverState>::get(); }

const char* const g_help_lines[HELP_LINE_COUNT] = {
    "usage: zekw [switches] file.c ...\tcompiles the C files and libraries into one program",
    "-P<chip>\ttarget chip: -PPIC16F84, -PSX28AC, ... (without it SX52BD)",
    "-I<include file>\tassembler include file name",
    "-o<output file>\toutput file name",
    "-vs<num>\t\tvariable start address",
    "-ndi\t\tno default interrupt handler",
    "-ols\t\tone local space",
    "-lib\t\toutput is a library",
    "-md\t\tmul/div as separate functions(not inline)",
    "-nosc\t\tgenerate code for all functions",
    "-Ox\t\textra optimization levels(0,1 or 2)",
    "-SRC\t\tinsert C-code into assembler",
    "-D<string>\t\tdefines the <string>",
    "-nsc\t\tdon't save context during interrupt",
    "-?, -h or --help\tthis help",
};

std::string help_text() {
    std::string text;
    for (const char* line : g_help_lines) text += std::string(line) + "\n";
    return text;
}

namespace {

// What the compile says of the chip of a command line without a chip switch.
const char NO_CHIP_WARNING[] =
    "No chip was named with -P<chip>: the chip is %s; name the chip as -PPIC16F84 or -PSX28AC (zekw -? lists the "
    "switches)";

// Separators between the words of a command line.
bool is_blank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

std::size_t word_end(const char* text, std::size_t from) {
    while (text[from] != '\0' && !is_blank(text[from])) ++from;
    return from;
}

// Where a name ends: a switch's argument or an input name. A command line
// given as one text parts its names at blanks; one given as words (a
// process's arguments) has one name per word, blanks and all, so that a path
// with a blank in it reaches the compile whole.
enum class NameEnd { AtBlank, AtWordEnd };

std::size_t name_end(const char* text, std::size_t from, NameEnd mode) {
    return mode == NameEnd::AtBlank ? word_end(text, from) : from + std::strlen(text + from);
}

enum SwitchId {
    SW_VAR_START,
    SW_NO_DEF_INT,
    SW_NO_SAVE_CONTEXT,
    SW_MPLAB,
    SW_RV,
    SW_16C5X,
    SW_SX,
    SW_CHIP,
    SW_SRC,
    SW_O0,
    SW_O1,
    SW_O2,
    SW_LIB,
    SW_NO_SMART_CALLS,
    SW_ONE_LOCAL_SPACE,
    SW_MUL_DIV,
    SW_OUTPUT,
    SW_DEFINE,
    SW_INCLUDE,
};

struct SwitchSpec {
    const char* name;  // without its prefix
    SwitchId id;
};

// Tried in this order at every position, each with '-' and then '/': a
// switch that is the beginning of a later one must come first.
const SwitchSpec SWITCHES[] = {
    {"vs", SW_VAR_START},
    {"ndi", SW_NO_DEF_INT},
    {"nsc", SW_NO_SAVE_CONTEXT},
    {"mplab", SW_MPLAB},
    {"rv", SW_RV},
    {"16C5X", SW_16C5X},
    {"SX", SW_SX},
    {"P", SW_CHIP},
    {"p", SW_CHIP},
    {"SRC", SW_SRC},
    {"O0", SW_O0},
    {"O1", SW_O1},
    {"O2", SW_O2},
    {"lib", SW_LIB},
    {"nosc", SW_NO_SMART_CALLS},
    {"ols", SW_ONE_LOCAL_SPACE},
    {"md", SW_MUL_DIV},
    {"o", SW_OUTPUT},
    {"D", SW_DEFINE},
    {"I", SW_INCLUDE},
};

// The switch that begins at text, or null. A word that begins with '/' and
// names an existing file is a path, not a switch.
const SwitchSpec* match_switch(const char* text, NameEnd mode, std::size_t* prefix_length) {
    if (text[0] != '-' && text[0] != '/') return nullptr;
    if (text[0] == '/') {
        std::string word(text, name_end(text, 0, mode));
        if (platform::file_exists(word)) return nullptr;
    }
    for (const SwitchSpec& s : SWITCHES) {
        std::size_t n = std::strlen(s.name);
        for (const char* prefix : {"-", "/"}) {
            std::string full = std::string(prefix) + s.name;
            if (compare_prefix(text, full.c_str(), static_cast<std::int16_t>(full.size())) == 0) {
                *prefix_length = n + 1;
                return &s;
            }
        }
    }
    return nullptr;
}

// Reads the address an -vs switch gives: decimal digits, or hexadecimal ones
// after "0x" or "0X", from 0 to 65534 (65535 stands for no -vs). Empty when
// it is one, else why it is none, in the words of the switch's refusal.
std::string read_var_start(const std::string& text, std::uint16_t* start) {
    if (text.empty()) return "the number is missing";
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    unsigned value = 0;
    bool too_large = false;
    for (char c : hex ? text.substr(2) : text) {
        const int d = c >= '0' && c <= '9'          ? c - '0'
                      : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                    : -1;
        if (d < 0) return "'" + text + "' is not a number";
        if (!too_large) value = value * (hex ? 16 : 10) + static_cast<unsigned>(d);
        too_large = too_large || value >= VAR_START_NOT_GIVEN;
    }
    if (too_large) return "'" + text + "' is out of range";
    *start = static_cast<std::uint16_t>(value);
    return {};
}

// A macro's name as -D takes it: a letter or '_', then letters, digits and '_'.
bool is_macro_name(const std::string& text) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool is_chip_name_char(char c) {
    auto u = static_cast<unsigned char>(c);
    return u > ' ' && u < 127;
}

// The chip of that name: the exact name first, else the first whose name
// differs only in case.
const CDeviceInfo* find_chip(const std::string& name) {
    if (const CDeviceInfo* device = find_device_by_name(name.c_str())) return device;
    for (const CDeviceInfo& device : g_device_table)
        if (equal_nocase(device.name, name)) return &device;
    return nullptr;
}

// Why a chip switch names no chip, with the likely name when the switch
// left out the "PIC" in front.
std::string unknown_chip_message(const std::string& name) {
    if (name.empty()) return "The switch -P names no chip (it is written like -PPIC16F84)";
    std::string message = "Unknown chip '" + name + "' in the switch -P";
    if (const CDeviceInfo* meant = find_chip("PIC" + name))
        message += std::string(" (did you mean ") + meant->name + "?)";
    return message;
}

// Applies the chip switch for the name; false when no chip has that name.
bool select_chip(const std::string& name, CCommandLine* cl) {
    const CDeviceInfo* device = find_chip(name);
    if (!device) return false;
    cl->m_chip_given = 1;
    device_state().current_device = device;
    CCompileOptions& o = cl->m_options;
    if (o.m_include_file[0] == '\0') {
        std::string inc = device_include_file(device->id);
        std::snprintf(o.m_include_file, sizeof o.m_include_file, "%s", inc.c_str());
    }
    if (device->family == FAMILY_SX && !cl->m_include_given) o.m_include_file[0] = '\0';
    return true;
}

// Copies a name into a field of PATH_FIELD_SIZE; false when it does not fit.
bool fits_field(const std::string& name, CCommandLine* cl) {
    if (name.size() <= static_cast<std::size_t>(MAX_PATH_LENGTH)) return true;
    if (cl->m_too_long.empty()) cl->m_too_long = name;
    return false;
}

// Applies one switch whose text (after its prefix) starts at arg; returns the
// number of characters it consumed after the prefix.
std::size_t apply_switch(SwitchId id, const char* arg, std::size_t name_length, NameEnd mode, CCommandLine* cl) {
    const char* rest = arg + name_length;
    std::size_t rest_end = name_end(rest, 0, mode);
    std::string word(rest, rest_end);
    CCompileOptions& o = cl->m_options;
    switch (id) {
    case SW_VAR_START: {
        std::uint16_t start = 0;
        if (const std::string why = read_var_start(word, &start); why.empty())
            options_state().var_start = start;
        else
            cl->m_errors.push_back(
                "-vs takes the variable start address, a number from 0 to 65534, decimal or 0x "
                "hexadecimal: " +
                why);
        return name_length + rest_end;
    }
    case SW_NO_DEF_INT: o.m_default_interrupt = 0; break;
    case SW_NO_SAVE_CONTEXT: o.m_save_context = 0; break;
    case SW_MPLAB: break;
    case SW_RV: cl->m_warnings.push_back("Obsolete switch -rv"); return name_length + rest_end;
    case SW_16C5X: cl->m_warnings.push_back("Obsolete switch -16C5X"); break;
    case SW_SX:
        for (const char* w : {"Obsolete switch -SX, use one of:", "  -PSX18", "  -PSX28", "  -PSX18L", "  -PSX28L"})
            cl->m_warnings.push_back(w);
        break;
    case SW_CHIP: {
        std::size_t n = 0;
        while (is_chip_name_char(rest[n])) ++n;
        std::string name(rest, n);
        if (!select_chip(name, cl)) cl->m_errors.push_back(unknown_chip_message(name));
        return name_length + n;
    }
    case SW_SRC: options_state().insert_c_sources = 1; break;
    case SW_O0: o.m_opt_level = 0; break;
    case SW_O1: o.m_opt_level = 1; break;
    case SW_O2: o.m_opt_level = 2; break;
    case SW_LIB: cl->m_library_mode = 1; break;
    case SW_NO_SMART_CALLS: o.m_smart_calls = 0; break;
    case SW_ONE_LOCAL_SPACE: o.m_one_local_space = 1; break;
    case SW_MUL_DIV: o.m_inline_mul_div = 0; break;
    case SW_OUTPUT:
        if (fits_field(word, cl)) cl->m_output = word;
        return name_length + rest_end;
    case SW_DEFINE:
        if (!is_macro_name(word)) {
            cl->m_errors.push_back("-D takes the name of a macro, which it defines empty: " +
                                   (word.empty() ? std::string("the name is missing") : "'" + word + "' is no name"));
        } else {
            cl->m_defines.push_back(word);
            if (driver_state().command_line_defines)
                driver_state().command_line_defines->define_macro(word.c_str(), "");
        }
        return name_length + rest_end;
    case SW_INCLUDE:
        if (word.empty()) {
            // An -I without a name would leave the assembly without the
            // chip's include file, which the assembler cannot do without.
            cl->m_warnings.push_back("The switch -I names no include file: it is ignored");
            return name_length;
        }
        cl->m_include_given = 1;
        if (fits_field(word, cl)) std::snprintf(o.m_include_file, sizeof o.m_include_file, "%s", word.c_str());
        return name_length + rest_end;
    }
    return name_length;
}

std::string without_extension(const std::string& path) {
    CStr s(path.c_str());
    strip_extension(s);
    return s.c_str();
}

// True when the output is a device or a pipe (-o/dev/null), or a link to one.
bool output_is_device(const CCommandLine& cl) {
    return platform::file_exists(cl.m_output) && !platform::regular_file_exists(cl.m_output);
}

// What the files made beside the output (the error file, an SX chip's
// listing and HEX file) are named after: the output, except when it is a
// device or a pipe: no file is made in the device's folder, and they go
// beside the first source, where the user reads them.
std::string side_files_named_after(const CCommandLine& cl) {
    return output_is_device(cl) ? cl.m_inputs[0] : cl.m_output;
}

std::string error_file_of(const CCommandLine& cl) { return without_extension(side_files_named_after(cl)) + ".err"; }

bool ends_with_lib(const std::string& name) {
    if (name.size() < 4) return false;
    return compare_prefix_nocase(name.c_str() + name.size() - 4, ".lib", 4) == 0;
}

// Whether the file is one of the inputs, or an include file they read: the
// same name, or another name of the same file (a link, a path through another
// folder).
bool is_an_input(const CCommandLine& cl, const std::string& file) {
    for (const std::string& in : cl.m_inputs)
        if (in == file || platform::same_file(in, file)) return true;
    for (const std::string& in : lexer_state().included_files)
        if (platform::output_is_input(file, in)) return true;
    return false;
}

// The files named by the #include lines of the inputs and, in turn, of the
// files they name, as the preprocessor would open them: what a compile
// refused before it read its sources would have read. Conditions and macros
// are not weighed: every include line counts.
std::vector<std::string> files_the_inputs_may_include(const CCommandLine& cl) {
    constexpr std::size_t MOST_FILES = 256;
    std::vector<std::string> found;
    std::vector<std::pair<std::string, int>> to_read;
    for (const std::string& input : cl.m_inputs)
        if (!ends_with_lib(input)) to_read.emplace_back(input, 0);
    while (!to_read.empty() && found.size() < MOST_FILES) {
        const auto [path, depth] = to_read.back();
        to_read.pop_back();
        std::string text;
        if (depth > MAX_INCLUDE_LEVEL ||
            platform::read_regular_file(path, text, MAX_SOURCE_BYTES) != platform::ReadResult::Ok)
            continue;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::size_t i = text.find_first_not_of(" \t", at);
            if (i < end && text[i] == '#') {
                i = text.find_first_not_of(" \t", i + 1);
                if (i < end && text.compare(i, 7, "include") == 0) {
                    i = text.find_first_not_of(" \t", i + 7);
                    if (i < end && (text[i] == '"' || text[i] == '<')) {
                        const std::size_t close = text.find(text[i] == '"' ? '"' : '>', i + 1);
                        if (close < end) {
                            std::string name = text.substr(i + 1, close - i - 1);
                            if (std::find(found.begin(), found.end(), name) == found.end()) {
                                found.push_back(name);
                                to_read.emplace_back(name, depth + 1);
                            }
                        }
                    }
                }
            }
            at = end + 1;
        }
    }
    return found;
}

// Where a command line that cannot be compiled at all leaves its reason when
// it has no error file: the file "error" in the current folder, where callers
// look when no output was named, unless something stands under that name
// already (never replaced) or it is one of the inputs or a file they include.
// The reason is always said on standard error too, where a caller that reads
// the error file it named finds it.
void report_without_error_file(const CCommandLine& cl, const std::string& message) {
    platform::message_box(message, {}, platform::MessageIcon::Stop);
    constexpr const char* FALLBACK = "error";
    bool an_input = is_an_input(cl, FALLBACK);
    for (const std::string& included : files_the_inputs_may_include(cl))
        if (!an_input && platform::output_is_input(FALLBACK, included)) an_input = true;
    if (an_input) {
        platform::message_box(message_ring().format_str(
                                  "The error file '%s' is one of the input files: the reports are not kept", FALLBACK),
                              {}, platform::MessageIcon::Stop);
        return;
    }
    // Only a name nothing stands under: a file there is the user's, or an
    // earlier run's that a caller may still read.
    if (platform::name_taken(FALLBACK)) {
        platform::message_box(
            message_ring().format_str("The file '%s' in the current folder is kept: the reports are not", FALLBACK), {},
            platform::MessageIcon::Stop);
        return;
    }
    if (!platform::write_output_file(FALLBACK, message)) {
        const std::string reason = platform::last_file_problem();
        const std::string text = message_ring().format_str("Can not create error file '%s'", FALLBACK);
        platform::message_box(reason.empty() ? text : text + ": " + reason, {}, platform::MessageIcon::Stop);
    }
}

// A compile that failed or was refused before it began leaves no output, not
// even an earlier one, which a caller would take for this one's: on an SX chip
// neither the listing and HEX file the assembly goes on to. An output that is
// also an input stays.
void remove_stale_output(const CCommandLine& cl) {
    std::vector<std::string> outputs{cl.m_output};
    if (!cl.m_library_mode && current_chip().family == FAMILY_SX && !cl.m_inputs.empty())
        for (const std::string& file : sx_output_files(side_files_named_after(cl).c_str())) outputs.push_back(file);
    for (const std::string& file : outputs)
        if (!is_an_input(cl, file)) platform::remove_file(file);
}

// Whether two names are one file: the same name, or names of one existing file.
bool one_file(const std::string& a, const std::string& b) {
    return platform::same_path(a, b) || platform::same_file(a, b);
}

// Why the output cannot be written under its name because another file of
// the compile has that name too (-op.err, an SX chip's -op.hex), or empty:
// each would be written over the other.
std::string shared_output_name(const CCommandLine& cl, const std::string& error_file) {
    if (!error_file.empty() && one_file(cl.m_output, error_file))
        return format_whole("The output file '%s' is also the error file: give the output another extension",
                            cl.m_output);
    if (cl.m_library_mode || !cl.m_assemble_sx || current_chip().family != FAMILY_SX || cl.m_inputs.empty()) return {};
    const auto [listing, hex] = sx_output_files(side_files_named_after(cl).c_str());
    if (one_file(cl.m_output, listing))
        return format_whole("The output file '%s' is also the listing: give the output another extension", cl.m_output);
    if (one_file(cl.m_output, hex))
        return format_whole("The output file '%s' is also the HEX file: give the output another extension",
                            cl.m_output);
    return {};
}

// Why a command line that names its outputs cannot be compiled, or empty.
// Checked before anything is deleted or written: an output or error file
// that is one of the inputs would replace the user's source (or delete it
// when the compile fails).
std::string refusal_of(const CCommandLine& cl, int scan, const std::string& error_file) {
    if (scan == SCAN_TOO_MANY_INPUTS) return "Too many input files.";
    if (is_an_input(cl, cl.m_output))
        return format_whole(cl.m_library_mode ? "The output library '%s' is one of the input files"
                                              : "The output file '%s' is one of the input files",
                            cl.m_output);
    if (platform::folder_exists(cl.m_output)) return format_whole("The output file '%s' is a folder", cl.m_output);
    if (is_an_input(cl, error_file)) return format_whole("The error file '%s' is one of the input files", error_file);
    if (platform::folder_exists(error_file)) return format_whole("The error file '%s' is a folder", error_file);
    return shared_output_name(cl, error_file);
}

// Gives the call a -D table when its caller made none, and takes it away again.
class CommandLineDefinesScope {
public:
    CommandLineDefinesScope() {
        if (!driver_state().command_line_defines) {
            m_own = std::make_unique<CDefineTable>();
            driver_state().command_line_defines = m_own.get();
        }
    }
    ~CommandLineDefinesScope() {
        if (m_own) driver_state().command_line_defines = nullptr;
    }
    CommandLineDefinesScope(const CommandLineDefinesScope&) = delete;
    CommandLineDefinesScope& operator=(const CommandLineDefinesScope&) = delete;

private:
    std::unique_ptr<CDefineTable> m_own;
};

// The active define table lives for the compile and goes with it.
class ActiveDefineTableScope {
public:
    ActiveDefineTableScope() = default;
    ~ActiveDefineTableScope() {
        delete define_state().define_table;
        define_state().define_table = nullptr;
    }
    ActiveDefineTableScope(const ActiveDefineTableScope&) = delete;
    ActiveDefineTableScope& operator=(const ActiveDefineTableScope&) = delete;
};

// Preprocesses one C source into a token list with a fresh define table made
// from the compile's define list, and compiles the list into the program. A
// library's source (library_form given) is read twice: once in the library
// form, whose tokens go into library_form for the library, and once in the
// normal form, which is compiled. 1 when the source was preprocessed.
int compile_source(const char* text, CCompiler& compiler, CCompileOptions* options, CUnitCounters* counters,
                   CTokenList* library_form, const std::function<void()>& after_preprocess) {
    const CDefineTable* define_list = compiler.define_list();
    replace_define_table(&define_state().define_table, define_list);
    CConditionStack stack;
    std::int32_t line = 0;
    if (library_form) {
        const bool read = preprocess(library_form, text, &line, 0, 0, 1, &stack) != 0;
        after_preprocess();
        if (!read) return 0;
        replace_define_table(&define_state().define_table, define_list);
    }

    CConditionStack normal_stack;
    CTokenList normal;
    std::int32_t normal_line = 0;
    // A library's source was checked by its library-form reading already.
    const bool read = preprocess(&normal, text, &normal_line, 0, 1, 0, &normal_stack) != 0;
    if (!library_form) after_preprocess();
    if (!read && !library_form) return 0;
    if (CListNode* first = next_node(&normal)) compiler.compile_unit(first, options, counters);
    return 1;
}

// Where a library input goes: the output library in library mode.
const char* library_output(const CCommandLine& cl) { return cl.m_library_mode ? cl.m_output.c_str() : nullptr; }

enum class StoreResult { Stored, Refused, Failed };

// Appends the library form of a source to the output library. A unit too large
// for a record is refused (the compile goes on to report the other inputs'
// faults, but leaves no library); a library that cannot be written ends the
// compile.
StoreResult store_in_library(const CCommandLine& cl, const std::string& input, const CTokenList& library_form) {
    if (library_image_size(library_form) > CRecord::MAX_LENGTH) {
        report_error(-1, format_whole("The unit '%s' is too large for a library", input).c_str());
        return StoreResult::Refused;
    }
    if (append_library_record(cl.m_output.c_str(), library_form)) return StoreResult::Stored;
    report_error(-1, format_whole("Can not open file '%s'", cl.m_output).c_str());
    return StoreResult::Failed;
}

}  // namespace

TargetKind target_kind_for(const CDeviceInfo& device) {
    if (device.family == FAMILY_SX) return TargetKind::SX;
    if (is_pic12c5xx_device(&device)) return TargetKind::PIC12C5XX;
    if (is_pic16c5x_device(&device)) return TargetKind::PIC16C5X;
    return TargetKind::PIC14;
}

bool is_help_request(const char* text) { return platform::is_help_switch(std::string(text, word_end(text, 0))); }

bool is_help_request(const std::vector<std::string>& words) {
    if (words.empty()) return false;
    if (is_help_request(words.front().c_str())) return true;
    return std::any_of(words.begin(), words.end(), [](const std::string& w) { return platform::is_help_switch(w); });
}

namespace {

// Reads the switches and names of one text into cl.
void scan_text(const char* text, NameEnd mode, CCommandLine* cl) {
    std::size_t length = std::strlen(text);
    std::size_t pos = 0;
    // Every word is read, the last one too, however short.
    while (pos < length) {
        const char* at = text + pos;
        std::size_t prefix = 0;
        if (const SwitchSpec* s = match_switch(at, mode, &prefix)) {
            pos += 1 + apply_switch(s->id, at + 1, prefix - 1, mode, cl);
            continue;
        }
        if (is_blank(*at)) {
            ++pos;
            continue;
        }
        std::size_t end = name_end(text, pos, mode);
        std::string name(at, end - pos);
        pos = end;
        // A misspelt switch is no file name: it would become the name of the
        // output and of the error file. A word of one '/' and a name that is
        // no file (/?, /h) is a switch too, not a file at the top of the file
        // system that the outputs would be named after.
        if (name[0] == '-' ||
            (name[0] == '/' && name.find('/', 1) == std::string::npos && !platform::file_exists(name))) {
            cl->m_unknown_switches.push_back(name);
            continue;
        }
        // The scan goes on past a 33rd name, so that an -o after it still
        // names the output (and with it the error file).
        if (cl->m_inputs.size() >= static_cast<std::size_t>(MAX_INPUT_FILES)) {
            cl->m_too_many_inputs = 1;
            continue;
        }
        fits_field(name, cl);
        cl->m_inputs.push_back(name);
    }
}

int scan_result(const CCommandLine& cl) {
    if (!cl.m_too_long.empty()) return SCAN_NAME_TOO_LONG;
    return cl.m_too_many_inputs ? SCAN_TOO_MANY_INPUTS : SCAN_OK;
}

}  // namespace

int scan_command_line(const char* text, CCommandLine* cl) {
    init_compile_options(&cl->m_options);
    scan_text(text, NameEnd::AtBlank, cl);
    return scan_result(*cl);
}

int scan_command_words(const std::vector<std::string>& words, CCommandLine* cl) {
    init_compile_options(&cl->m_options);
    for (const std::string& word : words) scan_text(word.c_str(), NameEnd::AtWordEnd, cl);
    return scan_result(*cl);
}

namespace {

// Room the preprocessor may read past the end of a text handed in as edited.
constexpr std::size_t TEXT_SLACK = 101;

std::unique_ptr<char[]> padded_copy(const std::string& text) {
    auto copy = std::make_unique<char[]>(text.size() + TEXT_SLACK);
    std::memcpy(copy.get(), text.data(), text.size());
    std::memset(copy.get() + text.size(), 0, TEXT_SLACK);
    return copy;
}

// Keeps the lines the Output window is given, and hands them on.
class CCollectingSink : public COutputSink {
public:
    CCollectingSink(COutputSink* next, std::vector<std::string>& lines) : m_next(next), m_lines(lines) {}
    void append_report_line(const std::string& line) override {
        m_lines.push_back(line);
        if (m_next) m_next->append_report_line(line);
    }

private:
    COutputSink* m_next;
    std::vector<std::string>& m_lines;
};

// The entries of an error file, without their line ends.
std::vector<std::string> error_file_entries(const std::string& path) {
    std::vector<std::string> entries;
    std::string text;
    if (path.empty() || !platform::read_whole_file(path, text)) return entries;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find("\r\n", from);
        if (end == std::string::npos) end = text.size();
        if (end > from) entries.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return entries;
}

// What a compile that ends the process leaves for the end of the process,
// kept where a leak checker sees it still reachable.
struct CLeftToTheEnd {
    CCompileContext* context = nullptr;
    CCompiler* compiler = nullptr;
};
[[gnu::used]] CLeftToTheEnd g_left_to_the_end;

// The error file is written whole when the compile ends, however it ends.
class ErrorFileBatch {
public:
    explicit ErrorFileBatch(bool on) : m_active(on) {
        if (m_active) begin_error_file_batch();
    }
    ~ErrorFileBatch() { finish(); }
    ErrorFileBatch(const ErrorFileBatch&) = delete;
    ErrorFileBatch& operator=(const ErrorFileBatch&) = delete;
    // Writes the file; false when it holds no record of this compile, which
    // then failed: the reason has been told on standard error.
    bool finish() {
        if (!m_active) return true;
        m_active = false;
        return end_error_file_batch();
    }

private:
    bool m_active;
};

// How a compile refuses its command line before it has an error file.
class CEarlyRefusal {
public:
    CEarlyRefusal(bool command_line, std::vector<std::string>& early_reports)
        : m_command_line(command_line), m_early_reports(early_reports) {}
    // A refusal that has no error file to go into goes into the file "error"
    // on the command line (and to standard error), or to the Output window.
    void without_error_file(const CCommandLine& cl, const std::string& message) {
        m_early_reports.push_back(message);
        if (m_command_line)
            report_without_error_file(cl, message);
        else
            report_error(-1, message.c_str());
    }
    // A name too long to use is said on the spot: the file "error" would be
    // written in a folder the command line did not name.
    void name_too_long(const std::string& name) {
        const char* msg = message_ring().format_str("File name is too long: '%s'", name.c_str());
        m_early_reports.push_back(msg);
        if (m_command_line)
            platform::message_box(msg, {}, platform::MessageIcon::Stop);
        else
            report_error(-1, msg);
    }

private:
    bool m_command_line;
    std::vector<std::string>& m_early_reports;
};

// The checks of a command line before anything is compiled: an input, the
// output named (after the first input unless the user named it), names that
// fit, the error file started with what the switches had to say. True when
// the compile goes on; otherwise the reason has been given.
bool accept_command_line(CCommandLine& cl, int scan, bool command_line, CEarlyRefusal& refuse) {
    if (scan == SCAN_NAME_TOO_LONG) {
        refuse.name_too_long(cl.m_too_long);
        return false;
    }

    // Without an input there is nothing to compile, nor a name to derive.
    if (cl.m_inputs.empty()) {
        refuse.without_error_file(cl, "Input file is not specified");
        return false;
    }

    // The output is named after the first input unless the user named it.
    if (cl.m_output.empty()) {
        const char* ext = cl.m_library_mode                                     ? ".lib"
                          : device_state().current_device->family == FAMILY_PIC ? ".asm"
                                                                                : ".scn";
        cl.m_output = without_extension(cl.m_inputs[0]) + ext;
    }
    // Only the command line writes an error file; the environment's reports
    // go to its Output window.
    const std::string error_file = command_line ? error_file_of(cl) : std::string();
    if (cl.m_output.size() > static_cast<std::size_t>(MAX_PATH_LENGTH) ||
        error_file.size() > static_cast<std::size_t>(MAX_PATH_LENGTH)) {
        refuse.name_too_long(cl.m_output.size() > static_cast<std::size_t>(MAX_PATH_LENGTH) ? cl.m_output : error_file);
        return false;
    }

    // A command line that cannot be compiled leaves its reason in the error
    // file, or in the file "error" when the error file cannot be used.
    if (std::string refusal = refusal_of(cl, scan, error_file); !refusal.empty()) {
        if (scan == SCAN_TOO_MANY_INPUTS && command_line)
            platform::message_box(refusal.c_str(), {}, platform::MessageIcon::Stop);
        if (command_line &&
            (is_an_input(cl, error_file) || platform::folder_exists(error_file) || one_file(cl.m_output, error_file))) {
            refuse.without_error_file(cl, refusal);
            return false;
        }
        report_state().error_file = error_file;
        report_error(-1, refusal.c_str());
        return false;
    }

    // The error file starts empty; what the switches had to say goes in first.
    report_state().error_file = error_file;
    for (const std::string& w : cl.m_warnings) report_warning(-1, w.c_str());
    // A chip the compile cannot know is no ground for compiling for another.
    if (!cl.m_errors.empty()) {
        for (const std::string& e : cl.m_errors) report_error(-1, e.c_str());
        remove_stale_output(cl);
        return false;
    }
    // The chip a compile starts with is no choice of the user's: say so, and
    // how to choose, also where the user sees it at once.
    if (!cl.m_chip_given && device_state().current_device == find_device_by_name(START_CHIP)) {
        const char* warning = message_ring().format_str(NO_CHIP_WARNING, device_state().current_device->name);
        report_warning(-1, warning);
        if (command_line) std::fprintf(stderr, "zekw: warning: %s\n", warning);
    }
    return true;
}

// A library that cannot be read ends the compile: what follows may depend on
// it. The environment's reader leaves its faults to be told here. True when
// the compile goes on.
bool import_into(CCompiler& compiler, CCommandLine& cl, CUnitCounters& counters, const std::string& path,
                 const char* output_library) {
    const int result =
        import_library(output_library, path.c_str(), compiler, &cl.m_options, &counters, cl.m_library_reader);
    if (result == LIBRARY_IMPORTED) return true;
    if (cl.m_library_reader == LibraryReader::Environment) {
        const char* format = result == LIBRARY_DAMAGED      ? "This is not a library file or it is corrupted (%s)"
                             : result == LIBRARY_UNOPENABLE ? "Can not open input file '%s'"
                                                            : nullptr;
        if (format) report_error(-1, format_whole(format, path).c_str());
        if (result == LIBRARY_APPEND_FAILED) {
            if (!output_library) return true;
            report_error(-1, format_whole("Can not open file '%s'", output_library).c_str());
        }
    }
    return false;
}

// The inputs, in the order given: a later one sees the earlier ones' names.
// A source is preprocessed and compiled (and, for a library, stored in it); a
// library is imported. 1 when one of them failed.
int compile_inputs(CCompiler& compiler, CCommandLine& cl, CUnitCounters& counters) {
    int failed = 0;
    for (std::size_t index = 0; index < cl.m_inputs.size(); ++index) {
        const std::string& input = cl.m_inputs[index];
        if (ends_with_lib(input)) {
            if (platform::folder_exists(input)) {
                report_error(0, format_whole("The input file '%s' is a folder", input).c_str());
                continue;
            }
            if (!platform::file_exists(input)) {
                report_error(0, format_whole("Can not find input file '%s'", input).c_str());
                continue;
            }
            if (!import_into(compiler, cl, counters, input, library_output(cl))) {
                failed = 1;
                break;
            }
            continue;
        }
        const bool edited = index < cl.m_texts.size() && cl.m_texts[index].has_value();
        std::unique_ptr<char[]> source = edited ? padded_copy(*cl.m_texts[index]) : read_source_file(input.c_str(), 0);
        if (!source) continue;
        report_error(-1, input.c_str());
        // Reports of its lines stand below this name; those of its included files below theirs.
        begin_source_reports(input);
        // A source that fails to preprocess is not compiled; its errors are
        // in the error file.
        CTokenList library_form;
        const auto after_preprocess = [&] {
            if (cl.m_after_preprocess) cl.m_after_preprocess(input);
        };
        if (!compile_source(source.get(), compiler, &cl.m_options, &counters,
                            cl.m_library_mode ? &library_form : nullptr, after_preprocess)) {
            failed = 1;
            continue;
        }
        if (!cl.m_library_mode) continue;
        const StoreResult stored = store_in_library(cl, input, library_form);
        if (stored != StoreResult::Stored) failed = 1;
        if (stored == StoreResult::Failed) break;
    }
    return failed;
}

// What the output may not be: the file of a program without main, or a file
// named like an input (an include file is an input too: an output named like
// one would replace the user's text). 1 when it was reported.
int refuse_output(CCompiler& compiler, const CCommandLine& cl) {
    // A program runs from main: without it the file would hold no start-up
    // code and no end, and assemble to nothing that runs.
    if (!report_state().had_errors && !cl.m_library_mode && !compiler.find_function("main")) {
        report_error(-1, "The program has no function 'main'");
        return 1;
    }
    if (!report_state().had_errors && is_an_input(cl, cl.m_output)) {
        report_error(-1, format_whole("The output file '%s' is one of the input files", cl.m_output).c_str());
        return 1;
    }
    return 0;
}

// The listing and HEX file of an assembled SX chip may not be named like an
// input either. 1 when it was reported.
int refuse_sx_output_files(const CCommandLine& cl, const std::string& side_files) {
    for (const std::string& file : sx_output_files(side_files.c_str()))
        if (is_an_input(cl, file)) {
            report_error(-1, format_whole("The output file '%s' is one of the input files", file).c_str());
            return 1;
        }
    return 0;
}

// The compile of a command line whose error file has been started.
int compile_steps(CCommandLine& cl, std::vector<std::string>& early_reports, int scan);

int compile_record(CCommandLine& cl, std::vector<std::string>& early_reports) {
    const bool command_line = report_state().command_line_mode != 0;
    ActiveDefineTableScope active_define_table;
    lexer_state().included_files.clear();
    // The files of this compile's lines, numbered afresh.
    report_state().source_files.assign(1, std::string());
    report_state().named_file = 0;
    const int scan = scan_result(cl);
    report_state().error_file.clear();
    ErrorFileBatch error_file_batch(command_line);
    int failed = compile_steps(cl, early_reports, scan);
    // The error file may not replace a file the sources include either,
    // which only the compile can tell.
    const std::string error_file = report_state().error_file;
    if (command_line && !error_file.empty() && is_an_input(cl, error_file)) {
        report_state().error_file.clear();
        error_file_batch.finish();
        platform::message_box(format_whole("The error file '%s' is one of the input files", error_file), {},
                              platform::MessageIcon::Stop);
        remove_stale_output(cl);
        return 1;
    }
    // A compile whose error file could not be written failed: the file
    // under that name, if any, is an earlier compile's, and the outputs go
    // as those of any failed compile.
    if (!error_file_batch.finish()) {
        if (!failed) remove_stale_output(cl);
        failed = 1;
    }
    return failed;
}

int compile_steps(CCommandLine& cl, std::vector<std::string>& early_reports, int scan) {
    const bool command_line = report_state().command_line_mode != 0;
    CEarlyRefusal refuse(command_line, early_reports);
    if (!accept_command_line(cl, scan, command_line, refuse)) return 1;

    int failed = 0;
    // A library is written as the inputs are read, so its file opens first.
    if (cl.m_library_mode) {
        options_state().insert_c_sources = 0;
        // Made afresh under its name, keeping an earlier library's
        // permissions; one its owner made read-only is refused and kept.
        if (!write_library_header(cl.m_output.c_str())) {
            report_error(-1, format_whole("Can not open file '%s'", cl.m_output).c_str());
            return 1;
        }
    }

    // Then the code generator of the chip, the compiler object, and the macros
    // every source starts with: the predefined ones, then those of the
    // command line, in their order.
    CTarget* target = make_target(target_kind_for(*device_state().current_device));
    if (!target) {
        report_error(-1,
                     message_ring().format_str("The code generator for the chip '%s' is not available in this build",
                                               device_state().current_device->name));
        remove_stale_output(cl);
        return 1;
    }
    auto* const compiler_object = new CCompiler(new CNamedList(""), target);
    const std::unique_ptr<CCompiler> compiler_owner(cl.m_process_ends ? nullptr : compiler_object);
    if (cl.m_process_ends) g_left_to_the_end.compiler = compiler_object;
    CCompiler& compiler = *compiler_object;
    compiler.define_predefined_macros();
    for (const std::string& name : cl.m_defines) compiler.define_list()->define_macro(name.c_str(), "");
    CUnitCounters counters;

    failed = compile_inputs(compiler, cl, counters);
    // Only a compile that went well goes on to the link.
    if (!failed && !report_state().had_errors && cl.m_before_link) cl.m_before_link();
    if (!failed && !cl.m_library_mode)
        for (const std::string& library : cl.m_default_libraries)
            if (!import_into(compiler, cl, counters, library, nullptr)) {
                failed = 1;
                break;
            }

    // The output.
    if (!failed) failed = refuse_output(compiler, cl);
    // An SX chip's assembly goes on through the internal assembler to a
    // listing and a HEX file beside it. When the assembler fails, the error
    // file holds each line it refused.
    // Named before the output is written: a pipe's reader may be gone after.
    const std::string side_files = side_files_named_after(cl);
    const bool assembles_sx = !cl.m_library_mode && cl.m_assemble_sx && current_chip().family == FAMILY_SX;
    if (!report_state().had_errors && !failed && assembles_sx) failed = refuse_sx_output_files(cl, side_files);
    if (!report_state().had_errors && !failed && !cl.m_library_mode) {
        std::string assembly;
        if (!generate_asm_file(compiler, cl.m_output.c_str(), &cl.m_options, &assembly) || report_state().had_errors)
            failed = 1;
        else if (assembles_sx && !assemble_sx_text(assembly, side_files.c_str(), [&compiler](const char* line) {
                     return compiler.inline_line_of(line);
                 }))
            failed = 1;
    }
    if (!report_state().had_errors && !failed && cl.m_library_mode) {
        if (!append_library_end_marker(cl.m_output.c_str())) {
            report_error(-1, format_whole("Can not open file '%s'", cl.m_output).c_str());
            failed = 1;
        }
    }

    if (report_state().had_errors || failed) {
        remove_stale_output(cl);
        return 1;
    }
    return 0;
}

// The compile of a command line that scan reads into its record; help_asked
// when the command line asks for the help instead.
int compile_scanned(bool help_asked, const std::function<int(CCommandLine*)>& scan_into, bool process_ends = false) {
    report_state().command_line_mode = 1;
    // A command-line run never opens a window: the help goes to standard output.
    if (help_asked) return platform::print_usage(help_text());

    CommandLineDefinesScope command_line_defines;
    CCommandLine cl;
    scan_into(&cl);
    // Refused before any file is named, written or removed.
    if (!cl.m_unknown_switches.empty())
        return platform::refuse_command_line("zekw", platform::unknown_switch(cl.m_unknown_switches.front()),
                                             help_text());
    cl.m_process_ends = process_ends;
    // Only the exit status is wanted here: the error file is not read back
    // for the reports, as compile does for its callers.
    std::vector<std::string> early_reports;
    const int status = compile_record(cl, early_reports);
    // The error file of an output that is a device or a pipe stands beside
    // the first source: a failed compile says where, as no file is beside
    // the output.
    const std::string& error_file = report_state().error_file;
    if (status != 0 && !cl.m_output.empty() && !cl.m_inputs.empty() && output_is_device(cl) && !error_file.empty() &&
        platform::regular_file_exists(error_file)) {
        platform::message_box("The output '" + cl.m_output + "' is not a file: the reports are in '" + error_file + "'",
                              "zekw", platform::MessageIcon::Information);
    }
    return status;
}

}  // namespace

CCompileResult compile(CCommandLine& cl) {
    CCompileResult result;
    std::vector<std::string> early;
    if (report_state().command_line_mode) {
        result.exit_status = compile_record(cl, early);
        result.reports = error_file_entries(report_state().error_file);
        result.reports.insert(result.reports.begin(), early.begin(), early.end());
        return result;
    }
    COutputSink* const window = report_state().output_window;
    CCollectingSink collecting(window, result.reports);
    report_state().output_window = &collecting;
    struct CRestore {
        COutputSink* window;
        ~CRestore() { report_state().output_window = window; }
    } restore{window};
    result.exit_status = compile_record(cl, early);
    return result;
}

int compile_in_current_context(const char* text) {
    return compile_scanned(is_help_request(text), [text](CCommandLine* cl) { return scan_command_line(text, cl); });
}

int compile_words_in_current_context(const std::vector<std::string>& words) {
    return compile_scanned(is_help_request(words),
                           [&words](CCommandLine* cl) { return scan_command_words(words, cl); });
}

int compile_command_line(const char* text) {
    CCompileContext context;
    return compile_in_current_context(text);
}

int compile_command_words(const std::vector<std::string>& words) {
    CCompileContext context;
    return compile_words_in_current_context(words);
}

int compile_command_words_then_end(const std::vector<std::string>& words) {
    g_left_to_the_end.context = new CCompileContext;  // installed for good
    return compile_scanned(
        is_help_request(words), [&words](CCommandLine* cl) { return scan_command_words(words, cl); }, true);
}
