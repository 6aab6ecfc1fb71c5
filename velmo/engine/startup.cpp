#include "velmo/engine/startup.h"

#include "platform/registry.h"
#include "platform/switches.h"
#include "velmo/engine/config_word.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>


namespace velmo {

namespace {

const char* const USER_KEY = "Software\\Halvorco\\VELMO\\";
const char* const MACHINE_KEY = "Software\\Halvorco\\VELMO\\Default\\";
// What a flag of the settings may hold: any 32-bit number.
constexpr NumberRange ANY_DWORD{0, 0xFFFFFFFFLL};

// A device's name as -dev takes it: letters and digits ("16F877",
// "PIC16F877"), or the same in the device list's brackets.
bool device_name_form(const std::string& word) {
    std::string name = word;
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

bool none_chosen(const std::string& device) {
    std::string lowered = device;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered.empty() || lowered == "[default]";
}

}  // namespace

std::string configuration_key_name(int configSet) {
    return configSet == 0 ? std::string("Configuration") : "Configuration" + std::to_string(configSet);
}

std::string ReadINIValues(Settings& s) {
    const std::string key_name = configuration_key_name(s.configSet);
    platform::RegistryKey key;
    platform::RegistryRoot root = platform::RegistryRoot::CurrentUser;
    std::string key_path = USER_KEY + key_name;
    if (!key.open(root, key_path)) {
        root = platform::RegistryRoot::LocalMachine;
        key_path = MACHINE_KEY + key_name;
        if (!key.open(root, key_path)) {
            s.reset_to_defaults();
            return {};
        }
    }
    // A number that is missing (a file written by hand, or by an older
    // version) is read as its default: no reason to refuse to run. A missing
    // text reads empty.
    const int configSet = s.configSet;
    s.reset_to_defaults();
    s.configSet = configSet;
    std::string error;
    // A number is taken only within what its field holds and its use allows:
    // a value beyond (written by hand, or by another program), or a text in
    // the file that is no 32-bit number, is refused as a value of the wrong
    // type is, before anything is sent. A flag is any number.
    auto dword = [&](const char* name, auto& field, NumberRange range = ANY_DWORD) {
        if (!error.empty()) return;
        const auto value = key.value(name);
        if (!value) {
            return;
        } else if (value->type != platform::RegistryValue::Type::Dword) {
            error = std::string("Invalid data type for '") + name + "'";
        } else if (value->malformed) {
            error = std::string("Invalid number for '") + name + "' (dword:" + value->text +
                    "; a number is 1 to 8 hexadecimal digits)";
        } else if (value->dword < range.lowest || value->dword > range.highest) {
            error = std::string("Value out of range for '") + name + "' (" + std::to_string(value->dword) + "; " +
                    range_text(range) + ")";
        } else {
            using Field = std::remove_reference_t<decltype(field)>;
            if constexpr (std::is_same_v<Field, bool>) {
                field = value->dword != 0;
            } else {
                field = static_cast<Field>(value->dword);
            }
        }
    };
    auto text = [&](const char* name, std::string& field) {
        if (!error.empty()) return;
        const auto value = key.value(name);
        if (value && value->type != platform::RegistryValue::Type::String) {
            error = std::string("Invalid data type for '") + name + "'";
            return;
        }
        field = value ? value->text : std::string();
    };
    dword("watchdog", s.watchdog);
    dword("powerup", s.powerup);
    dword("codeProtect", s.codeProtect);
    dword("cfg", s.cfg, OSCILLATOR_RANGE);
    dword("spinVal", s.spinVal, DELAY_RANGE);
    dword("portVal", s.portVal, PORT_RANGE);
    text("portString", s.portString);
    dword("configWord", s.configWord, CONFIG_WORD_RANGE);
    dword("checkForCable", s.checkForCable);
    dword("Version1", s.Version1);
    dword("useSpinVal", s.useSpinVal);
    dword("IgnoreHEXFuse", s.IgnoreHEXFuse);
    dword("Verify", s.Verify);
    dword("BrownOut", s.BrownOut);
    dword("LVP", s.LVP);
    text("PICtype", s.PICtype);
    dword("maxPICmemory", s.maxPICmemory, MEMORY_RANGE);
    dword("acceptStopProgramming", s.acceptStopProgramming);
    if (!error.empty())
        error += " in the settings file " + platform::registry_file(root) + ", key [" + key_path +
                 "]: nothing has been sent";
    return error;
}

bool write_ini_values(const Settings& s, std::string* problem) {
    // One save of the whole group: a program killed in the middle, or another
    // that saves at the same time, never leaves a mixture of two groups.
    const std::string key = USER_KEY + configuration_key_name(s.configSet);
    platform::RegistryChanges changes(platform::RegistryRoot::CurrentUser);
    auto dword = [&](const char* name, std::uint32_t value) { changes.set_dword(key, name, value); };
    dword("watchdog", s.watchdog);
    dword("powerup", s.powerup);
    dword("codeProtect", s.codeProtect);
    dword("cfg", s.cfg);
    dword("portVal", s.portVal);
    changes.set_string(key, "portString", s.portString);
    dword("spinVal", static_cast<std::uint32_t>(s.spinVal));
    dword("configWord", s.configWord);
    dword("checkForCable", s.checkForCable);
    dword("Version1", s.Version1);
    dword("useSpinVal", s.useSpinVal);
    dword("IgnoreHEXFuse", s.IgnoreHEXFuse);
    dword("Verify", s.Verify);
    dword("BrownOut", s.BrownOut);
    dword("LVP", s.LVP);
    changes.set_string(key, "PICtype", s.PICtype);
    dword("maxPICmemory", static_cast<std::uint32_t>(s.maxPICmemory));
    dword("acceptStopProgramming", s.acceptStopProgramming);
    return changes.commit(problem);
}

CommandLine read_command_line(const std::vector<std::string>& words, Settings& s) {
    CommandLine result;
    bool in_file_name = false;
    for (std::size_t i = 0; i < words.size() && result.error.empty(); ++i) {
        const std::string& word = words[i];
        if (word.empty() || word[0] != '-') {
            // Words that are no options make up the file name, joined by blanks.
            if (in_file_name) result.file += " ";
            result.file += word;
            in_file_name = true;
            continue;
        }
        std::string option = word.substr(1);
        const std::string value = i + 1 < words.size() ? words[i + 1] : std::string();
        bool flag = true;
        if (!option.empty() && option[0] == '!') {
            option.erase(0, 1);
            flag = false;
        }
        // A number option takes the next word whole, within its field, or
        // the command line is refused before anything is started.
        auto number = [&](const char* what, NumberRange range) -> std::optional<std::int64_t> {
            const bool missing = i + 1 >= words.size();
            const WrittenNumber n = read_written_number(value);
            if (!missing) ++i;  // the value is taken, also a refused one
            if (n.within(range)) return n.value;
            const std::string why = missing        ? "the number is missing"
                                    : !n.is_number ? "'" + value + "' is not a number"
                                                   : "'" + value + "' is out of range";
            result.error = "-" + option + " takes " + what + ", a number from " + range_text(range) +
                           ", decimal or 0x hexadecimal: " + why;
            return std::nullopt;
        };
        // An option that takes a value is given or not: "-!cfg 1" would
        // still be the word 1.
        if (!flag && (option == "lpt" || option == "cfg" || option == "cs" || option == "dev")) {
            result.error = "-!" + option + ": -" + option +
                           " cannot be turned off (a '!' turns off -d, -v1, -cbl and -spin); leave it out instead";
        } else if (option == "v1") {
            s.Version1 = flag;
            if (flag) s.checkForCable = false;
        } else if (option == "d") {
            s.debugMode = flag;
        } else if (option == "cbl") {
            s.checkForCable = flag;
        } else if (option == "lpt") {
            if (const auto n = number("the port address", PORT_OPTION_RANGE))
                s.portVal = static_cast<std::uint16_t>(*n);
        } else if (option == "cfg") {
            if (const auto n = number("the configuration word", CONFIG_WORD_RANGE)) {
                s.configWord = static_cast<std::uint16_t>(*n);
                s.configWordGiven = true;
            }
        } else if (option == "cs") {
            if (const auto n = number("the configuration set", CONFIG_SET_RANGE)) {
                s.configSet = static_cast<std::int32_t>(*n);
                result.error = ReadINIValues(s);
                result.settings_error = !result.error.empty();
            }
        } else if (option == "spin") {
            s.useSpinVal = flag;
            if (flag) {
                if (const auto n = number("the delay value", DELAY_RANGE)) s.spinVal = static_cast<std::int32_t>(*n);
            }
        } else if (option == "config") {
            result.config = true;
        } else if (option == "dev") {
            if (i + 1 >= words.size() || value.empty()) {
                result.error = "the option -dev needs the name of a device";
            } else if (!device_name_form(value)) {
                // A file's name or another option is no device: the file
                // would be taken for the chip and never be programmed.
                result.error = "the option -dev needs the name of a device (-dev 16F877), and '" + value + "' is none";
            } else {
                ++i;
                result.device = value;
            }
        } else {
            // A word meant for another program (or mistyped) must not pass as done.
            result.error = platform::unknown_switch(word);
        }
    }
    return result;
}

std::string take_program_device(Settings& s, const std::string& device, const std::vector<std::string>& lines) {
    const std::string refusal = settings_device_refusal(s, lines);
    if (!refusal.empty()) return refusal;
    const std::string wanted = offered_device(lines, device);
    if (wanted.empty())
        return "The program is for the " + device_header(device) +
               ", which is not in velmo's device list (velmo_pic_config.ini): nothing has been sent.";
    if (!none_chosen(s.PICtype)) {
        if (offered_device(lines, s.PICtype) == wanted) return {};
        return "The program is for the " + wanted + ", but velmo is set to the " + s.PICtype +
               ": nothing has been sent. Choose the device in velmo's File > Configuration (\"Select PIC "
               "device\"), or choose [default] there to program each program's own chip.";
    }
    ConfigWordModel model;
    model.memory_size = s.maxPICmemory;
    model.stop_required = s.acceptStopProgramming;
    model.apply_device(lines, wanted);
    s.PICtype = wanted;
    if (model.memory_size > 0) s.maxPICmemory = model.memory_size;
    s.acceptStopProgramming = model.stop_required;
    return {};
}

std::vector<std::string> run_device_list(const std::string& exe_folder) {
    DeviceListFile list = read_device_list_file(exe_folder + "velmo_pic_config.ini");
    return list.lines.empty() ? builtin_device_list() : list.lines;
}

std::string settings_device_refusal(const Settings& s, const std::vector<std::string>& lines) {
    if (none_chosen(s.PICtype) || !offered_device(lines, s.PICtype).empty()) return {};
    return "velmo is set to the device '" + s.PICtype +
           "', which is not in velmo's device list (velmo_pic_config.ini): nothing has been sent. Choose the "
           "device in velmo's File > Configuration (\"Select PIC device\").";
}

std::string config_option_refusal(const Settings& s) {
    const DeviceWords words = device_words(s.PICtype);
    if (!s.configWordGiven || s.configWord <= words.word_mask()) return {};
    char given[16];
    std::snprintf(given, sizeof given, "0x%04X", static_cast<unsigned>(s.configWord));
    const std::string device = none_chosen(s.PICtype) ? std::string("[default]") : s.PICtype;
    return "-cfg " + std::string(given) + ": the configuration word of the " + device + " has " +
           std::to_string(words.bits) + " bits, a number from " +
           range_text({0, static_cast<std::int64_t>(words.word_mask())});
}

}  // namespace velmo
