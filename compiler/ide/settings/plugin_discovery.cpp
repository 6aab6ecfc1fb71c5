#include "compiler/ide/settings/plugin_discovery.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "compiler/ide/settings/settings_file.h"
#include "platform/file.h"

const char* const PROGRAMMER_PLUGIN_ENTRIES[5] = {"SXprg_Init", "SXprg_Setup", "SXprg_Read", "SXprg_Erase",
                                                  "SXprg_Program"};

namespace {

// Larger files are no plug-in of ours.
constexpr std::int64_t MAX_LIBRARY_BYTES = 256 * 1024 * 1024;

constexpr std::uint32_t SHT_DYNSYM = 11;
constexpr unsigned STB_GLOBAL = 1, STB_WEAK = 2;
constexpr unsigned STV_DEFAULT = 0;
constexpr std::uint16_t SHN_UNDEF = 0;
constexpr std::uint16_t ET_DYN = 3;

// Reads fixed-size fields of an ELF image in its own byte order, refusing any
// field that does not lie wholly inside the image.
class CElfReader {
public:
    CElfReader(const std::string& image, bool big_endian) : m_image(image), m_big(big_endian) {}

    bool fits(std::uint64_t offset, std::uint64_t size) const {
        return offset <= m_image.size() && size <= m_image.size() - offset;
    }
    // Reads a bytes-wide unsigned field at offset; false when it lies outside.
    bool field(std::uint64_t offset, unsigned bytes, std::uint64_t& value) const {
        if (!fits(offset, bytes)) return false;
        value = 0;
        for (unsigned i = 0; i < bytes; ++i) {
            std::uint64_t byte = static_cast<unsigned char>(m_image[offset + (m_big ? i : bytes - 1 - i)]);
            value = (value << 8) | byte;
        }
        return true;
    }
    // The NUL-terminated name at offset inside [table, table + size); false
    // when it is not ended inside the table.
    bool name(std::uint64_t table, std::uint64_t size, std::uint64_t offset, std::string& out) const {
        if (!fits(table, size) || offset >= size) return false;
        const char* begin = m_image.data() + table + offset;
        const void* end = std::memchr(begin, '\0', size - offset);
        if (!end) return false;
        out.assign(begin, static_cast<const char*>(end));
        return true;
    }

private:
    const std::string& m_image;
    bool m_big;
};

// The offsets and widths of the header, section and symbol fields of one ELF class.
struct CElfLayout {
    unsigned word;  // 4 or 8: addresses and offsets
    std::uint64_t e_shoff, e_shentsize, e_shnum;
    std::uint64_t sh_type, sh_link, sh_offset, sh_size, sh_entsize;
    std::uint64_t st_name, st_info, st_other, st_shndx, symbol_size;
};
constexpr CElfLayout ELF32 = {4, 0x20, 0x2E, 0x30, 0x04, 0x18, 0x10, 0x14, 0x24, 0, 12, 13, 14, 16};
constexpr CElfLayout ELF64 = {8, 0x28, 0x3A, 0x3C, 0x04, 0x28, 0x18, 0x20, 0x38, 0, 4, 5, 6, 24};

struct CSection {
    std::uint64_t type = 0, link = 0, offset = 0, size = 0, entsize = 0;
};

bool read_section(const CElfReader& elf, const CElfLayout& l, std::uint64_t header, CSection& s) {
    return elf.field(header + l.sh_type, 4, s.type) && elf.field(header + l.sh_link, 4, s.link) &&
           elf.field(header + l.sh_offset, l.word, s.offset) && elf.field(header + l.sh_size, l.word, s.size) &&
           elf.field(header + l.sh_entsize, l.word, s.entsize);
}

}  // namespace

bool read_exported_symbols(const std::string& path, std::vector<std::string>& names, std::string& problem) {
    names.clear();
    std::string image;
    switch (platform::read_regular_file(path, image, MAX_LIBRARY_BYTES)) {
    case platform::ReadResult::Ok: break;
    case platform::ReadResult::TooLarge: problem = "larger than any plug-in"; return false;
    default: problem = "cannot be read"; return false;
    }
    if (image.size() < 16 || image.compare(0, 4,
                                           "\x7f"
                                           "ELF") != 0) {
        problem = "not an ELF file";
        return false;
    }
    const unsigned char elf_class = static_cast<unsigned char>(image[4]);
    const unsigned char data = static_cast<unsigned char>(image[5]);
    if ((elf_class != 1 && elf_class != 2) || (data != 1 && data != 2)) {
        problem = "an ELF file of an unknown class or byte order";
        return false;
    }
    const CElfLayout& l = elf_class == 1 ? ELF32 : ELF64;
    const CElfReader elf(image, data == 2);
    std::uint64_t type = 0, shoff = 0, shentsize = 0, shnum = 0;
    if (!elf.field(16, 2, type) || !elf.field(l.e_shoff, l.word, shoff) || !elf.field(l.e_shentsize, 2, shentsize) ||
        !elf.field(l.e_shnum, 2, shnum)) {
        problem = "cut short in its ELF header";
        return false;
    }
    if (type != ET_DYN) {
        problem = "not a shared library";
        return false;
    }
    const std::uint64_t min_entsize = l.sh_entsize + l.word;
    if (shnum == 0 || shentsize < min_entsize || !elf.fits(shoff, shnum * shentsize)) {
        problem = "cut short in its section table";
        return false;
    }
    for (std::uint64_t i = 0; i < shnum; ++i) {
        CSection symbols;
        if (!read_section(elf, l, shoff + i * shentsize, symbols) || symbols.type != SHT_DYNSYM) continue;
        CSection strings;
        if (symbols.link >= shnum || !read_section(elf, l, shoff + symbols.link * shentsize, strings) ||
            symbols.entsize < l.symbol_size || !elf.fits(symbols.offset, symbols.size) ||
            !elf.fits(strings.offset, strings.size)) {
            problem = "cut short in its dynamic symbol table";
            return false;
        }
        for (std::uint64_t at = symbols.offset; at + symbols.entsize <= symbols.offset + symbols.size;
             at += symbols.entsize) {
            std::uint64_t name = 0, info = 0, other = 0, shndx = 0;
            if (!elf.field(at + l.st_name, 4, name) || !elf.field(at + l.st_info, 1, info) ||
                !elf.field(at + l.st_other, 1, other) || !elf.field(at + l.st_shndx, 2, shndx))
                break;
            const unsigned binding = static_cast<unsigned>(info >> 4);
            if (shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) || (other & 3) != STV_DEFAULT)
                continue;
            std::string text;
            if (name != 0 && elf.name(strings.offset, strings.size, name, text)) names.push_back(text);
        }
        return true;
    }
    problem = "exports nothing (no dynamic symbol table)";
    return false;
}

bool exports_programmer_entries(const std::vector<std::string>& names) {
    return std::all_of(std::begin(PROGRAMMER_PLUGIN_ENTRIES), std::end(PROGRAMMER_PLUGIN_ENTRIES),
                       [&](const char* entry) { return std::find(names.begin(), names.end(), entry) != names.end(); });
}

std::string discover_programmer_plugin(const std::string& program_folder) {
    if (read_setting_int("SXTools", "Internal", 777) != 777) return {};
    write_setting("SXTools", "Internal", "0");
    if (program_folder.empty()) return {};
    for (const std::string& file : platform::files_in_folder(program_folder)) {
        if (file.size() <= 3 || file.compare(file.size() - 3, 3, ".so") != 0) continue;
        const std::string candidate = program_folder + "/" + file;
        std::vector<std::string> names;
        std::string problem;
        // A foreign or damaged file is skipped: it is simply not the plug-in.
        if (!read_exported_symbols(candidate, names, problem) || !exports_programmer_entries(names)) continue;
        // The switch and the library it names are one group: one save.
        SettingsChanges found;
        found.set("SXTools", "Internal", "1");
        found.set("SXTools", "InternalDLL", candidate);
        found.save();
        return candidate;
    }
    return {};
}
