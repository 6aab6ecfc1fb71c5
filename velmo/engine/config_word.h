// The configuration dialog's model: the device list ("velmo_pic_config.ini" or
// the built-in copy), the merged bit roles of the chosen device and the 14 bits
// of the configuration word with the check boxes that drive them.
#pragma once

#include <array>
#include <string>
#include <vector>

struct CDeviceInfo;

namespace velmo {

// The device list used when the file is missing.
std::vector<std::string> builtin_device_list();
// Empty when the list can serve; else why it cannot (no [default] block, a
// [default] block of fewer than 17 lines, a bit number over 13, a MEMSIZE
// outside 1 to 8192 words).
std::string check_device_list(const std::vector<std::string>& lines);
// The devices to offer: sorted, without "[info]", "[default]" first.
std::vector<std::string> device_names(const std::vector<std::string>& lines);
// Whether a header line of the list names the device (case aside); a device
// it does not name gets the "[default]" block alone.
bool device_listed(const std::vector<std::string>& lines, const std::string& device);
// The device list in a file ("velmo_pic_config.ini"): found is false when
// there is no such file; lines is empty with problem set when it is there
// but cannot serve (check_device_list's reason).
struct DeviceListFile {
    bool found = false;
    std::vector<std::string> lines;
    std::string problem;
};
DeviceListFile read_device_list_file(const std::string& path);
// The header of the device list that names a chip: "PIC16F877", "16f877"
// and "[16F877]" all give "[16F877]" (upper case, without the maker's "PIC").
std::string device_header(const std::string& chip);
// The compiler catalogue's record of the device a header names ("[16F84]":
// PIC16F84); null for "[default]" and a device the catalogue lacks.
const CDeviceInfo* catalogue_chip(const std::string& device);
// The chip a header line of the list offers (not "[info]" or
// "[default]"), as the list writes it, for a name of it in any case, with or without "PIC" and the
// brackets ("16f84", "PIC16F84", "[16F84]"); "" when the list offers none.
std::string offered_device(const std::vector<std::string>& lines, const std::string& name);
// What a device's program file holds, by the chip's core: the bits of its
// program words and of its configuration word (12 on the 12-bit PICmicros,
// else 14) and the byte address at which its HEX file gives the
// configuration word (the chip's own: word 0xFFF on the 12-bit chips, word
// 0x2007 on the 14-bit ones). "[default]" and a device the catalogue lacks
// are 14-bit chips.
struct DeviceWords {
    int bits = 14;
    unsigned config_byte_address = 0x400E;
    unsigned word_mask() const { return (1u << bits) - 1; }
    // The goto of the chip's core to a word address below 0x100.
    unsigned jump_to(unsigned address) const { return (bits == 12 ? 0xA00u : 0x2800u) | address; }
};
DeviceWords device_words(const std::string& device);
// The key lines of a header's block.
std::vector<std::string> GetConfigData(const std::vector<std::string>& lines, const std::string& header);

// Role tags of bits and check boxes.
enum RoleTag {
    TAG_NONE = 0,
    TAG_FIXED_ONE = 1,
    TAG_FOSC2 = -1,
    TAG_WDTE = 10,
    TAG_PWRTE = 20,
    TAG_PWRTE_HIGH = 21,
    TAG_CP = 30,
    TAG_BODEN = 40,
    TAG_LVP = 50,
};

struct RoleBox {
    bool enabled = false;
    bool checked = false;
    int tag = 0;
};

class ConfigWordModel {
public:
    ConfigWordModel();

    // Merges the device's block over "[default]" and sets roles, boxes and
    // fixed bits (cbxPICtypeChange).
    void apply_device(const std::vector<std::string>& lines, const std::string& device);
    // Spreads a word over the bits, then recomputes from them.
    void set_word(unsigned word);
    unsigned word() const;

    // What the user does.
    void oscillator_click(int index);
    void watchdog_click(bool checked);
    void powerup_click(bool checked);
    void code_protect_click(bool checked);
    void brown_out_click(bool checked);
    void lvp_click(bool checked);
    void bit_click(int k);

    std::array<char, 14> bits{};  // '0' or '1'
    std::array<int, 14> bit_tags{};
    std::array<std::string, 17> slot_lines;
    int oscillator = 0;
    bool oscillator_enabled = true;
    RoleBox watchdog, powerup, code_protect, brown_out, lvp;
    int memory_size = 1024;
    bool stop_required = false;

private:
    void updateToBits(unsigned word);
    void updateFromBits();
    void ChangeCfgBit(int tag, char value);
};

// The port box's text as an address: "0x" and hexadecimal digits; 0 when
// malformed or beyond 0xFFFE (the status register is the next address).
unsigned getPortVal(const std::string& text);

}  // namespace velmo
