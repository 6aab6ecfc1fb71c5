/*
 * Turns the words of the command line into a CAssemblerRequest plus a list of problems. Each word
 * is sorted as source path, help request or switch; a switch is split into its letter and the
 * value behind it, and the small readers below check that value and store it. A reader that
 * refuses a value makes the parser build a refusal text and go on with the next word, so one pass
 * reports every refused word. Nothing is printed here: the caller decides what to do with problems
 * and help.
 */
#include "assembler/assembler_switches.h"

#include <cctype>
#include <initializer_list>

#include "platform/switches.h"

namespace assembler {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a char
// above 127 can be.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "/e", "/e+", "/e-" or "/e<path>".
void read_output_choice(const std::string& value, COutputChoice& choice) {
    // Both fields are set each time, so a later switch replaces an earlier one whole: "/ex.err
    // /e+" ends enabled with no path.
    choice.enabled = value != "-";
    choice.path = (value.empty() || value == "+" || value == "-") ? std::string() : value;
}

// One of the names (read without regard to case) into choice.
bool read_choice(const std::string& value, std::initializer_list<const char*> names, std::string& choice) {
    // Only the value is lowered, so the names passed in must be lower case already. On a refusal
    // choice keeps what it held, such as the default.
    const std::string name = lower(value);
    for (const char* n : names)
        if (name == n) {
            choice = name;
            return true;
        }
    return false;
}

// Unlike an output choice, other text is refused here and flag stays unchanged.
bool read_on_off(const std::string& value, bool& flag) {
    if (value.empty() || value == "+")
        flag = true;
    else if (value == "-")
        flag = false;
    else
        return false;
    return true;
}

// Why a word is refused, in the words of the package's other programs: an
// unknown switch, or a known one with the field it takes and why the value
// is none of it.
std::string switch_refusal(const std::string& word, char letter, const std::string& value) {
    const char* field = letter == 'a'   ? "the HEX format, INHX8M, INHX8S or INHX32"
                        : letter == 'p' ? "the processor, as /p16F84"
                        : letter == 'r' ? "the default radix, HEX, DEC or OCT"
                        : letter == 'w' ? "the warning level, 0, 1 or 2"
                        : letter == 'q' ? "+, - or nothing"
                                        : nullptr;
    // A letter without a field text, such as 'h' in "-help", is reported as an unknown switch.
    if (!field || word.size() < 2) return platform::unknown_switch(word);
    const std::string why = value.empty() ? "the value is missing" : "'" + value + "' is none of them";
    // The first two characters are kept as typed: "-W5" gives "-W takes the warning level, 0, 1 or
    // 2: '5' is none of them".
    return word.substr(0, 2) + " takes " + field + ": " + why;
}

}  // namespace

CSwitchesResult parse_assembler_switches(const std::vector<std::string>& words,
                                         const std::function<bool(const std::string&)>& is_file) {
    CSwitchesResult result;
    CAssemblerRequest& r = result.request;
    for (const std::string& word : words) {
        // A switch's value never begins a folder, so only a word with a second
        // '/' can be a path.
        const bool is_path = word[0] == '/' && word.find('/', 1) != std::string::npos && is_file(word);
        // A lone "-" or "/" is too short for a switch and is taken as a source name.
        const bool is_switch = word.size() >= 2 && (word[0] == '-' || word[0] == '/') && !is_path;
        if (!is_switch) {
            if (!r.source.empty())
                result.problems.push_back("More than one source file: '" + r.source + "' and '" + word + "'");
            else
                r.source = word;
            continue;
        }
        // Tested before the letter is read, since the letter of "--help" would be '-', which the
        // switch below refuses.
        if (word == "--help") {
            result.help = true;
            continue;
        }
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
        const std::string value = word.substr(2);
        bool ok = true;
        switch (letter) {
        case 'a': ok = read_choice(value, {"inhx8m", "inhx8s", "inhx32"}, r.hex_format); break;
        case 'p':
            // Any text is accepted as a processor: "/p16F84" stores "16f84", and no list is
            // consulted.
            r.processor = lower(value);
            ok = !value.empty();
            break;
        case 'r': ok = read_choice(value, {"hex", "dec", "oct"}, r.radix); break;
        case 'w':
            if (value.size() == 1 && value[0] >= '0' && value[0] <= '2')
                r.warning_level = value[0] - '0';
            else
                ok = false;
            break;
        case 'q': ok = read_on_off(value, r.quiet); break;
        case 'e': read_output_choice(value, r.error_file); break;
        case 'l': read_output_choice(value, r.listing_file); break;
        case '?':
        case 'h':
            // Help takes no value, so "-help" (letter 'h', value "elp") is refused.
            result.help = value.empty();
            ok = result.help;
            break;
        default: ok = false;
        }
        if (ok) continue;
        if (word[0] == '/' && word.find('/', 1) != std::string::npos && r.source.empty())
            r.source = word;  // a path that does not exist (yet): the run says so
        else
            result.problems.push_back(switch_refusal(word, letter, value));
    }
    return result;
}

const char* assembler_switches_help() {
    // The defaults named here repeat the initial values in CAssemblerRequest; change both
    // together.
    return "usage: mpasmwin [switches] file.asm\n"
           "  /a<format>   HEX format: INHX8M (default), INHX8S or INHX32\n"
           "  /p<chip>     processor, for example /p16F84\n"
           "  /r<radix>    default radix: HEX (default), DEC or OCT\n"
           "  /w<level>    0 every message (default), 1 warnings and errors, 2 errors only\n"
           "  /q[+|-]      quiet: nothing on the console\n"
           "  /e[+|-|path] error file (default on, beside the source as .ERR)\n"
           "  /l[+|-|path] listing file (default on, beside the source as .LST)\n"
           "  /? or /h     this help (also -h or --help)\n"
           "Switches may begin with '/' or '-'. The HEX file is written beside the source as .HEX.\n";
}

}  // namespace assembler
