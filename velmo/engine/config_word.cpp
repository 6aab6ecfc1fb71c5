/*
 * Turns a text list of chips into a role for each bit of the configuration word, and keeps the 14
 * bits, the check boxes and the oscillator choice in step. The list is either the built-in table
 * or a file that passed the structural check. A device's block is laid over the "[default]" block
 * in numbered slots, and the slots give the bits their tags. The bits are the master copy: a click
 * or a new word changes them first, and the boxes are then recomputed from them. Until a device is
 * applied no bit has a tag, so the check boxes reach none of them.
 */
#include "velmo/engine/config_word.h"

#include "velmo/engine/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "compiler/devices/catalogue.h"
#include "platform/file.h"

namespace velmo {

namespace {

std::string lower(std::string text) {
    // The cast to unsigned char matters: tolower is undefined for a negative char, which a byte
    // above 127 in a list file can be.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// rfind with position 0 can match only at the start, so the rest of the text is not searched.
bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Devices that share one block: their headers stand in a row above a single set of key lines.
struct Group {
    std::vector<const char*> devices;
    std::vector<std::string> keys;
};

// Both ends are included: range(5, 13, "0") gives nine lines, "cfg5=0" to "cfg13=0".
std::vector<std::string> range(int from, int to, const char* role) {
    std::vector<std::string> keys;
    for (int n = from; n <= to; ++n) keys.push_back("cfg" + std::to_string(n) + "=" + role);
    return keys;
}

std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The bit number of a "cfg" line: the two characters after "cfg", or one when
// the second is "="; -1 when that is no number.
int cfg_bit(const std::string& line) {
    // The caller must have checked the "cfg" prefix, since substr throws on a text shorter than
    // three characters. "cfg3=CP" yields "3=", cut to "3"; "cfg10=1" yields "10"; a bare "cfg"
    // yields "", hence -1.
    std::string digits = line.substr(3, 2);
    if (digits.size() == 2 && digits[1] == '=') digits.resize(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::atoi(digits.c_str());
}

}  // namespace

// Writes the table in the layout of a list file, so that GetConfigData reads both alike. The first
// group's keys are 14 bit lines, the NOT_PWRTE line and two blanks, which makes the 17 slots
// apply_device fills. The other groups hold only what differs from it; the one with no keys leaves
// its devices with the "[default]" roles unchanged.
std::vector<std::string> builtin_device_list() {
    const std::vector<Group> groups = {
        {{"[default]", "[16F83]", "[16F84]"},
         join({{"cfg0=FOSC0", "cfg1=FOSC1", "cfg2=WDTE", "cfg3=PWRTE"}, range(4, 13, "CP"), {"NOT_PWRTE=0", "", ""}})},
        {{"[12C508]", "[12C509]", "[12C518]", "[12C519]"}, join({{"cfg3=CP", "cfg4=1"}, range(5, 13, "0")})},
        {{"[12C671]", "[12C672]", "[12C673]", "[12C674]"}, {"cfg2=FOSC2", "cfg3=WDTE", "cfg4=PWRTE", "cfg7=1"}},
        {{"[16F870]", "[16F871]", "[16F872]", "[16F873]", "[16F874]", "[16F876]", "[16F877]"},
         {"cfg6=BODEN", "cfg7=LVP", "cfg10=1", "cfg11=1"}},
        {{"[16F73]", "[16F74]", "[16F76]", "[16F77]"}, {}},
        {{"[16C84]", "[16C61]", "[16C71]"}, join({range(5, 13, "1"), {"NOT_PWRTE=1"}})},
        {{"[16C554]", "[16C556]", "[16C558]"}, {"cfg6=0", "cfg7=1"}},
        {{"[16C62]", "[16C64]", "[16C65]", "[16C73]", "[16C74]"},
         join({{"cfg6=0"}, range(7, 13, "1"), {"NOT_PWRTE=1"}})},
        {{"[16C62A]",  "[16C62B]", "[16C63A]", "[16CR62]",  "[16C63]",   "[16C64A]", "[16CR64]",  "[16C65A]",
          "[16C66]",   "[16C67]",  "[16C72]",  "[16C72A]",  "[16CR72]",  "[16C73A]", "[16C73B]",  "[16C74A]",
          "[16C74B]",  "[16C76]",  "[16C77]",  "[16C620]",  "[16C620A]", "[16C621]", "[16C621A]", "[16C622]",
          "[16C622A]", "[16C712]", "[16C716]", "[16CE623]", "[16CE624]", "[16CE625]"},
         {"cfg6=BODEN", "cfg7=1"}},
        {{"[16C710]", "[16C711]"}, {"cfg6=BODEN"}},
        {{"[16C773]", "[16C774]"}, {"cfg6=BODEN", "cfg7=1", "cfg10=1", "cfg11=1"}},
        {{"[16C745]", "[16C765]"}, {"cfg6=1", "cfg7=1"}},
        {{"[16F627]", "[16F628]"}, {"cfg4=FOSC2", "cfg5=1", "cfg6=BODEN", "cfg7=0", "cfg9=1"}},
    };
    std::vector<std::string> lines;
    for (const auto& g : groups) {
        lines.insert(lines.end(), g.devices.begin(), g.devices.end());
        // This blank is the separator GetConfigData drops after the headers; without it the first
        // key of the block would be lost.
        lines.push_back("");
        lines.insert(lines.end(), g.keys.begin(), g.keys.end());
        lines.push_back("");
        lines.push_back("");
    }
    lines.push_back("");
    return lines;
}

bool device_listed(const std::vector<std::string>& lines, const std::string& device) {
    const std::string wanted = lower(device);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return lower(l) == wanted; });
}

DeviceListFile read_device_list_file(const std::string& path) {
    DeviceListFile list;
    std::string text;
    // A file that exists but cannot be read is reported like a missing one, with found still
    // false.
    if (!platform::file_exists(path) || !platform::read_whole_file(path, text)) return list;
    list.found = true;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline leaves the carriage return of a CR LF file on the line, and "[default]\r" would
        // then fail the exact comparisons with "[default]".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        list.lines.push_back(line);
    }
    list.problem = check_device_list(list.lines);
    // A rejected list is emptied, so a caller sees either usable lines or a problem, not both.
    if (!list.problem.empty()) list.lines.clear();
    return list;
}

std::string device_header(const std::string& chip) {
    std::string name = chip;
    // The brackets go first, because the "PIC" prefix can be recognised only at the very start;
    // upper-casing before that test lets "pic16f84" lose its prefix too.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (starts_with(name, "PIC")) name.erase(0, 3);
    return "[" + name + "]";
}

std::vector<std::string> GetConfigData(const std::vector<std::string>& lines, const std::string& header) {
    std::vector<std::string> block;
    const std::string wanted = lower(header);
    // The first header that matches wins; a later block with the same header is not read. An
    // unknown device gives an empty block.
    auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return lower(l) == wanted; });
    if (it == lines.end()) return block;
    ++it;
    while (it != lines.end() && starts_with(*it, "[")) ++it;
    if (it != lines.end()) ++it;  // the separator
    // Blank lines before the next header are part of the block, so the built-in "[default]" block
    // comes back as 19 lines: its 17 and the two closing blanks.
    for (; it != lines.end() && !starts_with(*it, "["); ++it) block.push_back(*it);
    return block;
}

const CDeviceInfo* catalogue_chip(const std::string& device) {
    const std::string header = device_header(device);
    // An empty name gives "[]", which names no chip.
    if (header.size() < 3) return nullptr;
    // Two chips of the device list are in the catalogue as their variants
    // with data EEPROM, which share their core and program memory.
    static const char* const VARIANTS[][2] = {{"[12C518]", "PIC12CE518"}, {"[12C519]", "PIC12CE519"}};
    for (const auto& variant : VARIANTS)
        if (header == variant[0]) return find_device_by_name(variant[1]);
    const std::string name = "PIC" + header.substr(1, header.size() - 2);
    return find_device_by_name(name.c_str());
}

std::string offered_device(const std::vector<std::string>& lines, const std::string& name) {
    const std::string wanted = lower(device_header(name));
    for (const auto& device : device_names(lines))
        if (device != "[default]" && lower(device) == wanted) return device;
    return {};
}

DeviceWords device_words(const std::string& device) {
    DeviceWords words;
    // HEX files count bytes and a program word takes two, so word 0xFFF becomes 0x1FFE, just as
    // word 0x2007 gives the 14-bit default 0x400E.
    if (has_twelve_bit_core(catalogue_chip(device))) {
        words.bits = 12;
        words.config_byte_address = 0x1FFE;
    }
    return words;
}

std::string check_device_list(const std::vector<std::string>& lines) {
    // This comparison is case-sensitive, unlike the lookup in GetConfigData: a list with only
    // "[DEFAULT]" is refused.
    if (std::find(lines.begin(), lines.end(), "[default]") == lines.end()) return "it has no [default] block";
    const auto slot_lines = GetConfigData(lines, "[default]");
    if (slot_lines.size() < 17)
        return "its [default] block has " + std::to_string(slot_lines.size()) + " lines, not the 17 it needs";
    // Every block is checked, not just "[default]", so one bad line under a single chip rejects
    // the whole list.
    for (const auto& line : lines) {
        if (!starts_with(line, "cfg")) continue;
        const int bit = cfg_bit(line);
        if (bit < 0 || bit > 13) return "'" + line + "' names no bit from 0 to 13";
    }
    // A memory size the run would take as the chip's: 0 words, or more than
    // a chip has, would make every program "larger than" the chip or none.
    for (const auto& line : lines) {
        if (!starts_with(line, "MEMSIZE")) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos || !read_written_number(line.substr(eq + 1)).within(MEMORY_RANGE))
            return "'" + line + "' gives no memory size from " + range_text(MEMORY_RANGE) + " words";
    }
    return {};
}

std::vector<std::string> device_names(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const auto& line : lines)
        if (starts_with(line, "[") && lower(line) != "[info]" && line != "[default]" &&
            std::find(names.begin(), names.end(), line) == names.end())
            names.push_back(line);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    // Inserted after the sort, since by its letters it would land behind the chips whose names
    // begin with a digit.
    names.insert(names.begin(), "[default]");
    return names;
}

ConfigWordModel::ConfigWordModel() {
    bits.fill('1');
    bit_tags.fill(TAG_NONE);
    // The boxes need their tags from the start: a tag left at 0 equals TAG_NONE, and a click would
    // then set every bit without a role.
    watchdog.tag = TAG_WDTE;
    powerup.tag = TAG_PWRTE;
    code_protect.tag = TAG_CP;
    brown_out.tag = TAG_BODEN;
    lvp.tag = TAG_LVP;
}

void ConfigWordModel::apply_device(const std::vector<std::string>& lines, const std::string& device) {
    const auto defaults = GetConfigData(lines, "[default]");
    // Slots 0 to 13 are the bits of the word, 14 holds the NOT_PWRTE line, 15 MEMSIZE and 16
    // STOPREQD. Starting from the defaults each time removes the previous device's lines.
    for (std::size_t i = 0; i < slot_lines.size(); ++i)
        slot_lines[i] = i < defaults.size() ? defaults[i] : std::string();
    for (const auto& line : GetConfigData(lines, device)) {
        if (starts_with(line, "cfg")) {
            const int bit = cfg_bit(line);
            if (bit >= 0 && bit <= 13) slot_lines[static_cast<std::size_t>(bit)] = line;
        } else if (starts_with(line, "MEMSIZE")) {
            slot_lines[15] = line;
            const auto eq = line.find('=');
            char* end = nullptr;
            const std::string number = eq == std::string::npos ? "" : line.substr(eq + 1);
            const long value = std::strtol(number.c_str(), &end, 10);
            // Zero stands for a size that cannot be used: no digits, trailing text such as
            // "2048x", a negative number or one too large. A number beyond long's range is caught
            // too, as strtol returns the largest long for it.
            memory_size =
                number.empty() || *end || value < 0 || value > LARGEST_PROGRAM_MEMORY ? 0 : static_cast<int>(value);
        } else if (starts_with(line, "STOPREQD")) {
            slot_lines[16] = line;
            const auto eq = line.find('=');
            // Only the exact text "0" turns this off; a line without "=" counts as a request.
            stop_required = (eq == std::string::npos ? "" : line.substr(eq + 1)) != "0";
        } else if (line == "NOT_PWRTE=1") {
            // The star marks a power-up bit that enables the timer when it is 1. It is added to
            // the slots as they stand now, so the NOT_PWRTE line must follow any cfg line of the
            // block that assigns PWRTE, or that line would replace the marked slot.
            for (auto& slot : slot_lines)
                if (contains(slot, "=PWRTE")) slot += "*";
            slot_lines[14] = line;
        }
    }
    oscillator_enabled = true;
    // Only enabled is cleared here; the boxes whose role turns up in a slot are switched on again
    // below, with their old check mark kept until updateFromBits corrects it.
    for (RoleBox* box : {&watchdog, &powerup, &code_protect, &brown_out, &lvp}) box->enabled = false;
    for (const auto& slot : slot_lines) {
        if (contains(slot, "=FOSC2")) oscillator_enabled = false;
        if (contains(slot, "=WDTE")) watchdog = {true, watchdog.checked, TAG_WDTE};
        if (contains(slot, "=PWRTE")) {
            powerup = {true, powerup.checked, contains(slot, "=PWRTE*") ? TAG_PWRTE_HIGH : TAG_PWRTE};
        }
        if (contains(slot, "=CP")) code_protect = {true, code_protect.checked, TAG_CP};
        if (contains(slot, "=BODEN")) brown_out = {true, brown_out.checked, TAG_BODEN};
        if (contains(slot, "=LVP")) lvp = {true, lvp.checked, TAG_LVP};
    }
    for (int k = 0; k < 14; ++k) {
        const std::string& slot = slot_lines[static_cast<std::size_t>(k)];
        int tag = TAG_NONE;
        // Bits start from their present value, and only fixed bits, CP, BODEN and LVP are forced.
        // On a new model "[16F877]" clears bit 6 (BODEN) and bit 7 (LVP) and leaves the rest at 1,
        // so the word is 0x3F3F.
        char caption = bits[static_cast<std::size_t>(k)];
        if (contains(slot, "=FOSC2")) tag = TAG_FOSC2;
        if (contains(slot, "=0")) tag = TAG_NONE, caption = '0';
        if (contains(slot, "=1")) tag = TAG_FIXED_ONE, caption = '1';
        if (contains(slot, "=WDTE")) tag = TAG_WDTE;
        if (contains(slot, "=PWRTE")) tag = TAG_PWRTE;
        // Must come after the plain PWRTE test, because "=PWRTE*" contains "=PWRTE" as well and
        // the last match decides the tag.
        if (contains(slot, "=PWRTE*")) tag = TAG_PWRTE_HIGH;
        if (contains(slot, "=CP")) tag = TAG_CP, caption = '1';
        if (contains(slot, "=BODEN")) tag = TAG_BODEN, caption = '0';
        if (contains(slot, "=LVP")) tag = TAG_LVP, caption = '0';
        bit_tags[static_cast<std::size_t>(k)] = tag;
        bits[static_cast<std::size_t>(k)] = caption;
    }
    updateFromBits();
}

unsigned ConfigWordModel::word() const {
    unsigned word = 0;
    for (int k = 0; k < 14; ++k)
        if (bits[static_cast<std::size_t>(k)] == '1') word |= 1u << k;
    return word;
}

void ConfigWordModel::set_word(unsigned w) {
    // All 14 bits are taken from the word, those with a fixed role included; bits of w above 13
    // are dropped.
    updateToBits(w);
    updateFromBits();
}

void ConfigWordModel::updateToBits(unsigned w) {
    for (int k = 0; k < 14; ++k) bits[static_cast<std::size_t>(k)] = (w >> k) & 1 ? '1' : '0';
}

void ConfigWordModel::updateFromBits() {
    const unsigned w = word();
    oscillator = static_cast<int>(w & 3);
    bool any_protected = false;
    for (int k = 0; k < 14; ++k) {
        const int tag = bit_tags[static_cast<std::size_t>(k)];
        const char caption = bits[static_cast<std::size_t>(k)];
        // Passes over bits no box owns, among them the two oscillator bits, which were already
        // read from the word above.
        if (tag == TAG_NONE) continue;
        if (tag == watchdog.tag) watchdog.checked = caption == '1';
        // TAG_PWRTE is active low, so 0 means checked; TAG_PWRTE_HIGH is the reverse.
        if (tag == powerup.tag) powerup.checked = tag == TAG_PWRTE ? caption == '0' : caption == '1';
        if (tag == brown_out.tag) brown_out.checked = caption == '1';
        if (tag == lvp.tag) lvp.checked = caption == '1';
        // Protection is active low and may span several bits; a single 0 among them is enough to
        // check the box.
        if (tag == code_protect.tag && caption == '0') any_protected = true;
    }
    code_protect.checked = any_protected;
}

// Sets every bit with the tag, so a role of several bits moves as one. Checking code protection on
// a 16F877 at 0x3F3F clears bits 4, 5, 8, 9, 12 and 13 and gives 0x0C0F.
void ConfigWordModel::ChangeCfgBit(int tag, char value) {
    for (int k = 0; k < 14; ++k)
        if (bit_tags[static_cast<std::size_t>(k)] == tag) bits[static_cast<std::size_t>(k)] = value;
    updateFromBits();
}

void ConfigWordModel::oscillator_click(int index) {
    // The index is the two low bits of the word: index 2 writes 0 to bit 0 and 1 to bit 1, and
    // updateFromBits reads 2 back.
    bits[0] = index & 1 ? '1' : '0';
    bits[1] = index & 2 ? '1' : '0';
    updateFromBits();
}

void ConfigWordModel::watchdog_click(bool checked) { ChangeCfgBit(watchdog.tag, checked ? '1' : '0'); }

void ConfigWordModel::powerup_click(bool checked) {
    if (powerup.tag == TAG_PWRTE) {
        ChangeCfgBit(TAG_PWRTE, checked ? '0' : '1');
    } else {
        ChangeCfgBit(powerup.tag, checked ? '1' : '0');
    }
}

void ConfigWordModel::code_protect_click(bool checked) { ChangeCfgBit(TAG_CP, checked ? '0' : '1'); }
void ConfigWordModel::brown_out_click(bool checked) { ChangeCfgBit(brown_out.tag, checked ? '1' : '0'); }
void ConfigWordModel::lvp_click(bool checked) { ChangeCfgBit(lvp.tag, checked ? '1' : '0'); }

void ConfigWordModel::bit_click(int k) {
    // k must be from 0 to 13, as the array access is unchecked. The flip ignores the bit's tag.
    char& bit = bits[static_cast<std::size_t>(k)];
    bit = bit == '1' ? '0' : '1';
    updateFromBits();
}

unsigned getPortVal(const std::string& text) {
    // The prefix must be a lower-case "0x", though the digits may be in either case. With "0x"
    // alone the loop does not run and the result is also 0.
    if (!starts_with(text, "0x")) return 0;
    unsigned value = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return 0;
        // "0x378" builds up as 3, 55, 888. The limit is tested after each digit, so value stays
        // small enough that the next multiplication cannot wrap, however long the text.
        value = value * 16 + static_cast<unsigned>(digit);
        // An address beyond the port's 16 bits (its status register at the
        // next address) is no address: it is refused whole, never cut to its
        // low digits.
        if (value > PORT_RANGE.highest) return 0;
    }
    return value;
}

}  // namespace velmo
