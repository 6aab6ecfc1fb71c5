/*
 * Builds the tools' command texts in layers: built-in texts at the bottom, machine-wide registry
 * values over them, and the user's own section on top. A caller passes the result of
 * read_tool_defaults to read_compiler_settings, where each text serves as the fallback for the
 * matching setting. An installation composes its texts, can have them tested for surviving a write
 * and a read, and then stores them. Two tables tie registry value names to struct members, so
 * reading and writing walk the same rows. Nothing is cached: each read opens its key again.
 */
#include "tessarin/document/tool_settings.h"

#include "platform/process.h"
#include "tessarin/document/tool_runs.h"
#include "platform/registry.h"

#include <optional>
#include <utility>

namespace tessarin {

const char* const TOOL_DEFAULTS_KEY = "Software\\Halvorco\\Tessarin";
const char* const COMPILER_SETTINGS_KEY = "Software\\Tessarin\\Tessarin\\Compiler";

namespace {

// The machine-wide values were read into buffers of 256 bytes.
constexpr std::size_t LONGEST_DEFAULT = 255;

// A registry value name with the field of the defaults it fills, in the order
// they are read and written.
struct DefaultValue {
    const char* name;
    std::string ToolDefaults::*field;
};
// Both read_tool_defaults and write_tool_defaults loop over these rows, so a member without a row
// is neither loaded nor stored and keeps its built-in text.
constexpr DefaultValue DEFAULT_VALUES[] = {
    {"DefaultCompiler", &ToolDefaults::compiler},           {"DefaultInclude", &ToolDefaults::include},
    {"DefaultAssembler", &ToolDefaults::assembler},         {"DefaultProgrammer", &ToolDefaults::programmer},
    {"ConfigProgrammer", &ToolDefaults::config_programmer}, {"ConfigCommand", &ToolDefaults::config_command},
};

struct SettingValue {
    const char* name;
    std::string CompilerSettings::*setting;
    std::string ToolDefaults::*fallback;
};
// The configurable programmer and its argument have no row here: they exist machine-wide only, so
// a user's section cannot override them.
constexpr SettingValue SETTING_VALUES[] = {
    {"Compiler", &CompilerSettings::compiler, &ToolDefaults::compiler},
    {"Include", &CompilerSettings::include, &ToolDefaults::include},
    {"Assembler", &CompilerSettings::assembler, &ToolDefaults::assembler},
    {"Programmer", &CompilerSettings::programmer, &ToolDefaults::programmer},
};

// A stored empty text counts as a value and is returned, so a user can blank a setting without
// getting the fallback. With a longest of 255, a text of 255 characters is taken and one of 256 is
// dropped whole, not cut.
std::string text_value(const platform::RegistryKey& key, const char* name, const std::string& fallback,
                       std::size_t longest) {
    const std::optional<platform::RegistryValue> value = key.value(name);
    if (!value || value->type != platform::RegistryValue::Type::String || value->text.size() > longest) return fallback;
    return value->text;
}

}  // namespace

ToolDefaults builtin_tool_defaults() {
    ToolDefaults d;
    d.compiler = "C:\\Halvor\\Crandle\\zek\\zekw.exe -vs12 -PPIC%p";
    d.include = "C:\\Program Files\\MPLAB\\P%p.inc";
    d.assembler = "C:\\Program Files\\MPLAB\\Mpasmwin.exe  /aINHX8M /p%p /rHEX /w2 /q";
    d.programmer = "C:\\Halvor\\Crandle\\velmo\\velmo.exe";
    d.config_programmer = "velmo.exe";
    d.config_command = "-config";
    return d;
}

ToolDefaults read_tool_defaults() {
    ToolDefaults defaults = builtin_tool_defaults();
    platform::RegistryKey key;
    if (!key.open(platform::RegistryRoot::LocalMachine, TOOL_DEFAULTS_KEY)) return defaults;
    // Each member still holds its built-in text when it is passed as the fallback, so one bad
    // value costs only its own row.
    for (const DefaultValue& v : DEFAULT_VALUES)
        defaults.*v.field = text_value(key, v.name, defaults.*v.field, LONGEST_DEFAULT);
    return defaults;
}

ToolDefaults installed_tool_defaults(const std::string& program_folder) {
    std::string folder = program_folder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // Only the path is quoted; the switches are appended outside the quotes so that they split
    // into words of their own.
    auto program = [&](const char* name) { return platform::quote_for_command_line(folder + name); };
    ToolDefaults d;
    d.compiler = program("zekw") + " -vs12 -PPIC%p";
    d.include.clear();
    d.assembler = program("mpasmwin") + " /aINHX8M /p%p /rHEX /w2 /q";
    d.programmer = program("velmo");
    d.config_programmer = "velmo";
    d.config_command = "-config";
    return d;
}

std::string installed_tool_defaults_problem(const std::string& program_folder) {
    for (const char c : program_folder)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "its name holds a line break or another control character, which the settings cannot hold";
    std::string folder = program_folder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const ToolDefaults defaults = installed_tool_defaults(program_folder);
    const std::pair<const char*, const std::string*> commands[] = {
        {"zekw", &defaults.compiler}, {"mpasmwin", &defaults.assembler}, {"velmo", &defaults.programmer}};
    for (const auto& [program, command] : commands) {
        // A longer text could be written, but text_value would refuse it on reading and the
        // built-in text would come back in its place.
        if (command->size() > LONGEST_DEFAULT)
            return "the command line naming its " + std::string(program) + " would be " +
                   std::to_string(command->size()) + " characters long, and the settings hold " +
                   std::to_string(LONGEST_DEFAULT);
        // Read back as a run reads it: split into words, the chip's name put
        // for each "%p".
        const std::optional<std::vector<std::string>> words = platform::split_command_line(*command);
        // A folder "/opt/%p" shows what this catches: the first word expands to "/opt/16F84/zekw",
        // which differs from the "/opt/%p/zekw" that was meant.
        if (!words || words->empty() || ExpandDeviceName(words->front(), "16F84") != folder + program)
            return command->find("%p") != std::string::npos
                       ? "\"%p\" in its name would be replaced by the chip's name in every command line"
                       : "its name does not read back from the command line naming its " + std::string(program);
    }
    return {};
}

bool write_tool_defaults(const ToolDefaults& defaults, std::string& problem) {
    // One save: two setups at once leave one run's values whole.
    platform::RegistryChanges changes(platform::RegistryRoot::LocalMachine);
    changes.create_key(TOOL_DEFAULTS_KEY);
    for (const DefaultValue& v : DEFAULT_VALUES) changes.set_string(TOOL_DEFAULTS_KEY, v.name, defaults.*v.field);
    return changes.commit(&problem);
}

CompilerSettings read_compiler_settings(const ToolDefaults& defaults) {
    CompilerSettings settings;
    platform::RegistryKey key;
    const bool has_key = key.open(platform::RegistryRoot::CurrentUser, COMPILER_SETTINGS_KEY);
    for (const SettingValue& v : SETTING_VALUES) {
        const std::string& fallback = defaults.*v.fallback;
        // Per-user texts have no length limit, unlike the machine-wide ones.
        settings.*v.setting = has_key ? text_value(key, v.name, fallback, std::string::npos) : fallback;
    }
    return settings;
}

bool write_compiler_settings(const CompilerSettings& settings) {
    platform::RegistryChanges changes(platform::RegistryRoot::CurrentUser);
    changes.create_key(COMPILER_SETTINGS_KEY);
    // All four are stored, even those equal to the defaults, so later changes to the defaults no
    // longer reach this user.
    for (const SettingValue& v : SETTING_VALUES) changes.set_string(COMPILER_SETTINGS_KEY, v.name, settings.*v.setting);
    return changes.commit();
}

}  // namespace tessarin
