/*
 * Recognises a plug-in by reading its ELF tables as plain data and records the first match in the
 * settings. discover_programmer_plugin walks the folder and hands each candidate to
 * read_exported_symbols, which opens it through CLibraryFile, copies the header, section table,
 * symbol table and string table into strings and decodes them with CElfReader. Offsets and sizes
 * taken from the file are checked against the file's size before a piece is read, and field
 * offsets against the piece when a field is decoded. The names found then go to
 * exports_programmer_entries.
 */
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

// Reads fixed-size fields of a piece of an ELF file in the file's own byte
// order, refusing any field that does not lie wholly inside the piece.
class CElfReader {
public:
    CElfReader(const std::string& piece, bool big_endian) : m_image(piece), m_big(big_endian) {}

    bool fits(std::uint64_t offset, std::uint64_t size) const { return fits_in(m_image.size(), offset, size); }
    // Compares by subtraction, as offset + size could wrap round in 64 bits. With whole = 100,
    // offset = 96 and size = 8 the second test is 8 <= 4 and fails. The first test keeps the
    // subtraction from going below zero.
    static bool fits_in(std::uint64_t whole, std::uint64_t offset, std::uint64_t size) {
        return offset <= whole && size <= whole - offset;
    }
    // Reads a bytes-wide unsigned field at offset; false when it lies outside.
    bool field(std::uint64_t offset, unsigned bytes, std::uint64_t& value) const {
        if (!fits(offset, bytes)) return false;
        value = 0;
        // Builds the value from its most significant byte down. The bytes 34 12 give 0x1234 in a
        // little-endian file (index 1 is taken first, then 0) and 0x3412 in a big-endian one. The
        // cast stops bytes from 0x80 up being sign-extended where char is signed.
        for (unsigned i = 0; i < bytes; ++i) {
            std::uint64_t byte = static_cast<unsigned char>(m_image[offset + (m_big ? i : bytes - 1 - i)]);
            value = (value << 8) | byte;
        }
        return true;
    }
    // The NUL-terminated name at offset; false when it is not ended inside the piece.
    bool name(std::uint64_t offset, std::string& out) const {
        if (offset >= m_image.size()) return false;
        const char* begin = m_image.data() + offset;
        // The search covers only what is left of the piece, so a missing terminator yields null
        // instead of a read beyond the end.
        const void* end = std::memchr(begin, '\0', m_image.size() - offset);
        if (!end) return false;
        out.assign(begin, static_cast<const char*>(end));
        return true;
    }

private:
    // A reference, not a copy: the piece must outlive the reader and stay unchanged while it is in
    // use.
    const std::string& m_image;
    bool m_big;
};

// The pieces of a library that are read, each only once it is needed: a
// large library is recognised from its header and a few small tables.
class CLibraryFile {
public:
    // Empty problem when the file is open; only ordinary files are opened.
    explicit CLibraryFile(const std::string& path, std::string& problem) {
        // The kind of file is checked before the open, because opening a pipe for reading can wait
        // for a writer.
        if (!platform::regular_file_exists(path) || !m_file.open(path, platform::File::Mode::Read)) {
            problem = "cannot be read";
            return;
        }
        m_size = m_file.size();
        if (m_size < 0)
            problem = "cannot be read";
        else if (m_size > MAX_LIBRARY_BYTES)
            problem = "larger than any plug-in";
    }
    // Only meaningful after the constructor left problem empty: for a file that was not opened
    // m_size is still -1, which would turn into a huge unsigned number.
    std::uint64_t size() const { return static_cast<std::uint64_t>(m_size); }
    bool fits(std::uint64_t offset, std::uint64_t count) const { return CElfReader::fits_in(size(), offset, count); }
    // The count bytes at offset, which fits() has found inside the file.
    bool read(std::uint64_t offset, std::uint64_t count, std::string& out) {
        // The buffer is allocated in full before anything is read. The fits() check made
        // beforehand limits it to the file's size, and so to MAX_LIBRARY_BYTES.
        out.assign(static_cast<std::size_t>(count), '\0');
        // Position and byte count must both match exactly, so a short read is a failure and never
        // a buffer with a tail of zeros.
        return m_file.seek(static_cast<std::int64_t>(offset), platform::File::Whence::Begin) ==
                   static_cast<std::int64_t>(offset) &&
               m_file.read(out.data(), out.size()) == static_cast<std::int64_t>(count);
    }

private:
    platform::File m_file;
    std::int64_t m_size = -1;
};

// The offsets and widths of the header, section and symbol fields of one ELF class.
struct CElfLayout {
    unsigned word;  // 4 or 8: addresses and offsets
    std::uint64_t e_shoff, e_shentsize, e_shnum;
    std::uint64_t sh_type, sh_link, sh_offset, sh_size, sh_entsize;
    std::uint64_t st_name, st_info, st_other, st_shndx, symbol_size;
};
// The values follow the member order of CElfLayout. Symbols differ in field order as well as
// width: st_info is at 12 in the 32-bit form but at 4, right behind the name, in the 64-bit one.
constexpr CElfLayout ELF32 = {4, 0x20, 0x2E, 0x30, 0x04, 0x18, 0x10, 0x14, 0x24, 0, 12, 13, 14, 16};
constexpr CElfLayout ELF64 = {8, 0x28, 0x3A, 0x3C, 0x04, 0x28, 0x18, 0x20, 0x38, 0, 4, 5, 6, 24};

// Widened to 64 bits so that both ELF classes share the code that follows. For a symbol table,
// link is the index of the section that holds its names.
struct CSection {
    std::uint64_t type = 0, link = 0, offset = 0, size = 0, entsize = 0;
};

// header is an offset inside the section table that elf reads, not inside the file. Type and link
// are 4 bytes wide in both classes; the other fields have the class's word size.
bool read_section(const CElfReader& elf, const CElfLayout& l, std::uint64_t header, CSection& s) {
    return elf.field(header + l.sh_type, 4, s.type) && elf.field(header + l.sh_link, 4, s.link) &&
           elf.field(header + l.sh_offset, l.word, s.offset) && elf.field(header + l.sh_size, l.word, s.size) &&
           elf.field(header + l.sh_entsize, l.word, s.entsize);
}

}  // namespace

// Goes from the header to the section table, the dynamic symbol section and the string table it
// links to, and stops at the first step that fails. names is filled only in the last loop, after
// every failing exit, so it is empty whenever the result is false.
bool read_exported_symbols(const std::string& path, std::vector<std::string>& names, std::string& problem) {
    names.clear();
    problem.clear();
    CLibraryFile file(path, problem);
    if (!problem.empty()) return false;
    constexpr std::uint64_t HEADER_BYTES = 64;  // the larger of the two classes' headers
    std::string header;
    // A file shorter than 64 bytes gives a shorter piece; the checks on that piece then decide.
    if (!file.read(0, std::min(file.size(), HEADER_BYTES), header)) {
        problem = "cannot be read";
        return false;
    }
    // The first 16 bytes are laid out alike in both classes, so class and byte order are known
    // before a layout is chosen. The literal is split because \x would otherwise take the E as
    // another hex digit.
    if (header.size() < 16 || header.compare(0, 4,
                                             "\x7f"
                                             "ELF") != 0) {
        problem = "not an ELF file";
        return false;
    }
    const unsigned char elf_class = static_cast<unsigned char>(header[4]);
    const unsigned char data = static_cast<unsigned char>(header[5]);
    if ((elf_class != 1 && elf_class != 2) || (data != 1 && data != 2)) {
        problem = "an ELF file of an unknown class or byte order";
        return false;
    }
    const CElfLayout& l = elf_class == 1 ? ELF32 : ELF64;
    const bool big = data == 2;
    const CElfReader elf(header, big);
    std::uint64_t type = 0, shoff = 0, shentsize = 0, shnum = 0;
    if (!elf.field(16, 2, type) || !elf.field(l.e_shoff, l.word, shoff) || !elf.field(l.e_shentsize, 2, shentsize) ||
        !elf.field(l.e_shnum, 2, shnum)) {
        problem = "cut short in its ELF header";
        return false;
    }
    // Position-independent executables carry ET_DYN too, so it is the entry names, checked later,
    // that tell a plug-in apart.
    if (type != ET_DYN) {
        problem = "not a shared library";
        return false;
    }
    // sh_entsize is the furthest field read from a section header, so an entry must reach past it:
    // 0x24 + 4 = 40 bytes in the 32-bit class, 0x38 + 8 = 64 in the other. The product of two
    // 16-bit counts cannot overflow 64 bits.
    const std::uint64_t min_entsize = l.sh_entsize + l.word;
    if (shnum == 0 || shentsize < min_entsize || !file.fits(shoff, shnum * shentsize)) {
        problem = "cut short in its section table";
        return false;
    }
    std::string section_table;
    if (!file.read(shoff, shnum * shentsize, section_table)) {
        problem = "cannot be read";
        return false;
    }
    const CElfReader sections(section_table, big);
    for (std::uint64_t i = 0; i < shnum; ++i) {
        CSection symbols;
        if (!read_section(sections, l, i * shentsize, symbols) || symbols.type != SHT_DYNSYM) continue;
        CSection strings;
        // link is compared with shnum before it is used to locate a header. Requiring a full
        // symbol per entry also keeps the loop further down from standing still on an entry size
        // of 0.
        if (symbols.link >= shnum || !read_section(sections, l, symbols.link * shentsize, strings) ||
            symbols.entsize < l.symbol_size || !file.fits(symbols.offset, symbols.size) ||
            !file.fits(strings.offset, strings.size)) {
            problem = "cut short in its dynamic symbol table";
            return false;
        }
        std::string symbol_table, string_table;
        if (!file.read(symbols.offset, symbols.size, symbol_table) ||
            !file.read(strings.offset, strings.size, string_table)) {
            problem = "cannot be read";
            return false;
        }
        const CElfReader entries(symbol_table, big);
        const CElfReader text_of(string_table, big);
        // Steps by the entry size the file states, which may exceed the fields read here. An
        // incomplete last entry is ignored: 60 bytes of 24-byte entries give those at 0 and 24.
        for (std::uint64_t at = 0; at + symbols.entsize <= symbols.size; at += symbols.entsize) {
            std::uint64_t name = 0, info = 0, other = 0, shndx = 0;
            if (!entries.field(at + l.st_name, 4, name) || !entries.field(at + l.st_info, 1, info) ||
                !entries.field(at + l.st_other, 1, other) || !entries.field(at + l.st_shndx, 2, shndx))
                break;
            // The upper four bits of info are the binding (0x12 gives 1, global); the lower two
            // bits of other are the visibility.
            const unsigned binding = static_cast<unsigned>(info >> 4);
            if (shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) || (other & 3) != STV_DEFAULT)
                continue;
            std::string text;
            // Name offset 0 means the symbol has no name. A name that is not ended inside the
            // string table is left out without refusing the library.
            if (name != 0 && text_of.name(name, text)) names.push_back(text);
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
    // 777 is what an absent key reads as here; a stored 0 or 1 means the search has been made and
    // ends the call.
    if (read_setting_int("SXTools", "Internal", 777) != 777) return {};
    // Written before the search, so that a search that finds nothing, or an empty folder name,
    // also counts as made.
    write_setting("SXTools", "Internal", "0");
    if (program_folder.empty()) return {};
    for (const std::string& file : platform::files_in_folder(program_folder)) {
        // Something must stand before the ending: ".so" alone is passed over, and so is "x.so.1".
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
