#include "velmo/engine/startup.h"

#include "platform/registry.h"
#include "platform/switches.h"
#include "velmo/engine/config_word.h"

#include <cmath>
#include <cstdlib>

namespace velmo {

namespace {

const char* const USER_KEY = "Software\\Halvorco\\VELMO\\";
const char* const MACHINE_KEY = "Software\\Halvorco\\VELMO\\Default\\";

// A decimal number, any fraction cut off; false when the text is no number.
bool read_number(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return false;
    out = std::trunc(value);
    return true;
}

int read_int_or_zero(const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return text.empty() || *end ? 0 : static_cast<int>(value);
}

}  // namespace

std::string configuration_key_name(int configSet) {
    return configSet == 0 ? std::string("Configuration") : "Configuration" + std::to_string(configSet);
}

std::string ReadINIValues(Settings& s) {
    const std::string key_name = configuration_key_name(s.configSet);
    platform::RegistryKey key;
    if (!key.open(platform::RegistryRoot::CurrentUser, USER_KEY + key_name) &&
        !key.open(platform::RegistryRoot::LocalMachine, MACHINE_KEY + key_name)) {
        s.reset_to_defaults();
        return {};
    }
    // A number that is missing (a file written by hand, or by an older
    // version) is read as its default: no reason to refuse to run. A missing
    // text reads empty.
    const int configSet = s.configSet;
    s.reset_to_defaults();
    s.configSet = configSet;
    std::string error;
    // A number is taken only within what its field holds and its use allows:
    // a value beyond (written by hand, or by another program) is refused as
    // a value of the wrong type is, before anything is sent.
    auto dword = [&](const char* name, auto& field, std::uint32_t highest = 0xFFFFFFFFu) {
        if (!error.empty()) return;
        const auto value = key.value(name);
        if (!value) {
            return;
        } else if (value->type != platform::RegistryValue::Type::Dword) {
            error = std::string("Invalid data type for '") + name + "'";
        } else if (value->dword > highest) {
            error = std::string("Value out of range for '") + name + "' (" + std::to_string(value->dword) +
                    "; at most " + std::to_string(highest) + ")";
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
    dword("cfg", s.cfg, HIGHEST_OSCILLATOR);
    // Any 32-bit number: a negative delay (the dialog takes one) is kept as
    // its 32-bit pattern, and the driver waits no less than without one.
    dword("spinVal", s.spinVal);
    dword("portVal", s.portVal, 0xFFFFu);
    text("portString", s.portString);
    dword("configWord", s.configWord, HIGHEST_CONFIG_WORD);
    dword("checkForCable", s.checkForCable);
    dword("Version1", s.Version1);
    dword("useSpinVal", s.useSpinVal);
    dword("IgnoreHEXFuse", s.IgnoreHEXFuse);
    dword("Verify", s.Verify);
    dword("BrownOut", s.BrownOut);
    dword("LVP", s.LVP);
    text("PICtype", s.PICtype);
    dword("maxPICmemory", s.maxPICmemory, static_cast<std::uint32_t>(LARGEST_PROGRAM_MEMORY));
    dword("acceptStopProgramming", s.acceptStopProgramming);
    return error;
}

bool write_ini_values(const Settings& s) {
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
    return changes.commit();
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
        auto number = [&](double& out) {
            if (read_number(value, out)) {
                ++i;  // the value is taken
                return true;
            }
            result.error = "the option -" + option + " needs a decimal number, not '" + value + "'";
            return false;
        };
        double n = 0;
        if (option == "v1") {
            s.Version1 = flag;
            if (flag) s.checkForCable = false;
        } else if (option == "d") {
            s.debugMode = flag;
        } else if (option == "cbl") {
            s.checkForCable = flag;
        } else if (option == "lpt") {
            if (number(n)) s.portVal = static_cast<std::uint16_t>(static_cast<long long>(n));
        } else if (option == "cfg") {
            if (number(n)) s.configWord = static_cast<std::uint16_t>(static_cast<long long>(n));
        } else if (option == "cs") {
            ++i;
            s.configSet = read_int_or_zero(value);
            result.error = ReadINIValues(s);
        } else if (option == "spin") {
            s.useSpinVal = flag;
            if (flag && number(n)) s.spinVal = static_cast<std::int32_t>(n);
        } else if (option == "config") {
            result.config = true;
        } else if (option == "dev") {
            if (value.empty()) {
                result.error = "the option -dev needs the name of a device";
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
    const std::string wanted = device_header(device);
    const std::string chosen = s.PICtype.empty() ? std::string("[default]") : s.PICtype;
    const bool none_chosen = device_header(chosen) == device_header("[default]");
    if (!none_chosen) {
        if (device_header(chosen) == wanted) return {};
        return "The program is for the " + wanted + ", but velmo is set to the " + chosen +
               ": nothing has been sent. Choose the device in velmo's File > Configuration (\"Select PIC "
               "device\"), or choose [default] there to program each program's own chip.";
    }
    if (!device_listed(lines, wanted))
        return "The program is for the " + wanted +
               ", which is not in velmo's device list (velmo_pic_config.ini): nothing has been sent.";
    ConfigWordModel model;
    model.memory_size = s.maxPICmemory;
    model.stop_required = s.acceptStopProgramming;
    model.apply_device(lines, wanted);
    s.PICtype = wanted;
    if (model.memory_size > 0) s.maxPICmemory = model.memory_size;
    s.acceptStopProgramming = model.stop_required;
    return {};
}

}  // namespace velmo
