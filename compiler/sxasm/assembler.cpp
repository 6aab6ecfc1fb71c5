#include "compiler/sxasm/assembler.h"

#include "compiler/sxasm/sx_memory.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/devices/catalogue.h"
#include "compiler/support/binstream.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
#include "compiler/sxasm/encoding.h"
#include "compiler/sxasm/source_reader.h"
#include "compiler/sxasm/sx_lines.h"
#include "platform/file.h"

using namespace asm_text;

bool is_old_sx_device() { return sx_series(&current_chip()) == CSxSeries::OLD; }

std::uint16_t sx_memory_words(std::uint16_t fusex) {
    const std::uint16_t words = sx_memory_words_for(fusex, is_old_sx_device());
    return is_two_k_sx_device() && words > SX_TWO_K_WORDS ? SX_TWO_K_WORDS : words;
}

bool is_two_k_sx_device() { return sx_series(&current_chip()) == CSxSeries::AC; }

std::uint16_t sx_code_word(const CListNode* node) {
    std::uint16_t word = SX_NO_CODE;
    if (node) std::memcpy(&word, node->data(), sizeof word);
    return word;
}

namespace {

// DEVICE keywords. A keyword changes FUSE or FUSEX, on the old parts and on
// the others alike unless the two masks differ; on the parts it warns for it
// still applies, after the warning.
enum class Fuse { None, Fuse, Fusex };
enum class WarnOn { None, OldParts, OtherParts };

struct DeviceKeyword {
    const char* name;
    Fuse word;
    std::uint16_t set_old, clear_old, set_other, clear_other;
    WarnOn warn;
};

constexpr DeviceKeyword same(const char* name, Fuse word, std::uint16_t set, std::uint16_t clear, WarnOn warn) {
    return {name, word, set, clear, set, clear, warn};
}

// Tried in this order: where one keyword begins another, the longer comes first.
const DeviceKeyword DEVICE_KEYWORDS[] = {
    {"osc4mhz", Fuse::Fuse, 0, 0x070, 0, 0x0E0, WarnOn::None},
    same("osc2mhz", Fuse::Fuse, 0x010, 0x060, WarnOn::OtherParts),
    {"osc1mhz", Fuse::Fuse, 0x020, 0x050, 0x020, 0x0C0, WarnOn::None},
    same("osc500khz", Fuse::Fuse, 0x030, 0x040, WarnOn::OtherParts),
    same("osc250khz", Fuse::Fuse, 0x040, 0x030, WarnOn::OtherParts),
    same("osc125khz", Fuse::Fuse, 0x050, 0x020, WarnOn::OtherParts),
    same("osc62khz", Fuse::Fuse, 0x060, 0x010, WarnOn::OtherParts),
    same("osc31khz", Fuse::Fuse, 0x070, 0, WarnOn::OtherParts),
    same("osc128khz", Fuse::Fuse, 0x040, 0x0A0, WarnOn::OldParts),
    same("osc32khz", Fuse::Fuse, 0x060, 0x080, WarnOn::OldParts),
    same("pages1", Fuse::Fusex, 0, 0x003, WarnOn::None),
    same("pages2", Fuse::Fusex, 0x001, 0x002, WarnOn::None),
    same("pages4", Fuse::Fusex, 0x002, 0x001, WarnOn::None),
    same("pages8", Fuse::Fusex, 0x003, 0, WarnOn::None),
    same("banks1", Fuse::Fusex, 0, 0x00C, WarnOn::OtherParts),
    same("banks2", Fuse::Fusex, 0x004, 0x008, WarnOn::OtherParts),
    same("banks4", Fuse::Fusex, 0x008, 0x004, WarnOn::OtherParts),
    same("banks8", Fuse::Fusex, 0x00C, 0, WarnOn::OtherParts),
    same("oschs", Fuse::Fuse, 0x002, 0x001, WarnOn::OtherParts),
    same("osclp", Fuse::Fuse, 0, 0x003, WarnOn::OtherParts),
    {"oscrc", Fuse::Fuse, 0x003, 0, 0x0E0, 0, WarnOn::None},
    same("oscxtmin", Fuse::Fuse, 0x0C0, 0x023, WarnOn::OldParts),
    same("oscxt1", Fuse::Fuse, 0x0C1, 0x022, WarnOn::OldParts),
    same("oscxt2", Fuse::Fuse, 0x0C2, 0x021, WarnOn::OldParts),
    same("oscxt3", Fuse::Fuse, 0x0C2, 0x021, WarnOn::OldParts),
    same("oscxt4", Fuse::Fuse, 0x0C3, 0x020, WarnOn::OldParts),
    same("oscxt5", Fuse::Fuse, 0x0C3, 0x020, WarnOn::OldParts),
    same("oscxtmax", Fuse::Fuse, 0x0E0, 0x003, WarnOn::OldParts),
    same("oscxt", Fuse::Fuse, 0x001, 0x002, WarnOn::OtherParts),
    same("turbo", Fuse::Fuse, 0, 0x800, WarnOn::None),
    same("stackx_optionx", Fuse::Fusex, 0, 0x080, WarnOn::OldParts),
    same("stackx", Fuse::Fuse, 0, 0x100, WarnOn::OtherParts),
    same("carryx", Fuse::Fusex, 0, 0x040, WarnOn::None),
    same("insync", Fuse::Fuse, 0, 0x400, WarnOn::None),
    same("watchdog", Fuse::Fuse, 0x004, 0, WarnOn::None),
    same("protect", Fuse::Fuse, 0, 0x008, WarnOn::None),
    same("optionx", Fuse::Fuse, 0, 0x200, WarnOn::OtherParts),
    same("bor40", Fuse::Fusex, 0, 0x030, WarnOn::OtherParts),
    same("bor42", Fuse::Fusex, 0, 0x030, WarnOn::OldParts),
    same("bor26", Fuse::Fusex, 0x010, 0x020, WarnOn::OldParts),
    same("bor22", Fuse::Fusex, 0x020, 0x010, WarnOn::OldParts),
    same("pins18", Fuse::None, 0, 0, WarnOn::None),
    same("pins28", Fuse::None, 0, 0, WarnOn::None),
    same("pins40", Fuse::None, 0, 0, WarnOn::None),
    same("pins64", Fuse::None, 0, 0, WarnOn::None),
    same("sx28l", Fuse::Fusex, 0x003, 0x400, WarnOn::None),
    same("sx28ac", Fuse::Fusex, 0x003, 0x400, WarnOn::None),
    same("sx18l", Fuse::Fusex, 0x403, 0, WarnOn::None),
    same("sx18ac", Fuse::Fusex, 0x403, 0, WarnOn::None),
};

// The word that begins a directive line: in any case, followed by a blank or the end.
bool is_directive(const char* text, const char* word) {
    const std::size_t n = std::strlen(word);
    return begins_with_nocase(text, word) && is_blank_or_end(text[n]);
}

bool is_separator(char c) { return is_blank(c) || c == ','; }

void apply_device_line(const char* p, bool old_part, std::uint16_t& fuse, std::uint16_t& fusex) {
    for (;;) {
        while (is_separator(*p)) ++p;
        if (!*p) return;
        const DeviceKeyword* match = nullptr;
        for (const DeviceKeyword& k : DEVICE_KEYWORDS) {
            const std::size_t n = std::strlen(k.name);
            if (begins_with_nocase(p, k.name)) {
                match = &k;
                p += n;
                break;
            }
        }
        if (!match) {
            const char* end = p;
            while (*end && !is_separator(*end)) ++end;
            std::string text = "Unknown directive " + std::string(p, end) + ". Directive skipped.";
            report_warning(0, text.c_str());
            p = end;
            continue;
        }
        if ((match->warn == WarnOn::OldParts && old_part) || (match->warn == WarnOn::OtherParts && !old_part)) {
            std::string text;
            for (const char* c = match->name; *c; ++c)
                text += (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 32) : *c;
            text += " not supported for the current target";
            report_warning(0, text.c_str());
        }
        std::uint16_t* word = match->word == Fuse::Fuse ? &fuse : match->word == Fuse::Fusex ? &fusex : nullptr;
        if (word) {
            *word = static_cast<std::uint16_t>(*word | (old_part ? match->set_old : match->set_other));
            *word = static_cast<std::uint16_t>(*word & ~(old_part ? match->clear_old : match->clear_other));
        }
    }
}

// ID characters, two words each, 8 at most over all ID lines of the text.
void apply_id_line(const char* p, std::uint16_t* id_words, int& id_chars) {
    p = skip_blanks(p);
    if (*p != '\'') {
        report_warning(0, "Error in ID'text' directive. Directive skipped");
        return;
    }
    for (++p; *p != '\'' && code(*p) >= 32 && id_chars < SX_ID_WORD_COUNT / 2; ++p, ++id_chars) {
        id_words[2 * id_chars] = static_cast<std::uint16_t>(0x0FF0 + (code(*p) >> 4));
        id_words[2 * id_chars + 1] = static_cast<std::uint16_t>(0x0FF0 + (code(*p) & 15));
    }
}

// The name and value of every EQU line, those of the program's own asm text
// below the reset line too: an operand naming one must get its value, never
// 0. False after an EQU line without a decimal value.
bool read_equ_lines(const CList& lines, CEquTable& equs) {
    for (CListNode* node = lines.head(); node; node = node->next()) {
        const char* text = source_line_text(node);
        if (!is_above_blank(text[0])) continue;
        const char* name_end = skip_word(text);
        const char* p = skip_blanks(name_end);
        if (!begins_with(p, "equ") || !is_blank_or_end(p[3])) continue;
        p = skip_blanks(p + 3);
        if (!*p) {
            report_assembler_error("Error in EQU directive");
            return false;
        }
        const char* digits = p;
        std::int32_t value = 0;
        for (; *p >= '0' && *p <= '9'; ++p) value = value > 0xFFFF ? value : value * 10 + (*p - '0');
        if (p == digits || !(is_blank_or_end(*p) || *p == ';')) {
            report_assembler_error(
                message_ring().format_str("The value of EQU line '%s' is not a decimal number", text));
            return false;
        }
        if (value > 0xFFFF) {
            report_assembler_error(
                message_ring().format_str("The value of EQU line '%s' does not fit in 16 bits (0 to 65535)", text));
            return false;
        }
        equs.append(std::string(text, name_end).c_str(), static_cast<std::uint16_t>(value));
    }
    return true;
}

// The run: the listing, the word list and what the passes share.
class CSxAssembly {
public:
    CSxAssembly(const CList& lines, bool listed, const SxSourceLineOf& source_line_of)
        : m_lines(lines), m_listed(listed), m_source_line_of(source_line_of) {}
    CSxAssembly(const CSxAssembly&) = delete;
    CSxAssembly& operator=(const CSxAssembly&) = delete;

    std::unique_ptr<CSxCodeWords> run(std::uint16_t& fuse, std::uint16_t& fusex, std::uint16_t* id_words);
    // The listing as far as the run went.
    const std::string& listing() const { return m_listing; }

private:
    void append(std::uint16_t word) { m_words->append_copy(&word); }
    void list(const char* text, std::uint16_t word = LISTING_NONE, std::uint16_t address = LISTING_NONE) {
        if (m_listed) append_listing_line(m_listing, text, word, address);
    }
    // Lists the lines after the last listed one up to the node, the node
    // itself with the word and address given.
    void list_through(const CListNode* node, std::uint16_t word, std::uint16_t address) {
        for (; m_pending && m_pending != node; m_pending = m_pending->next()) list(source_line_text(m_pending));
        if (node) list(source_line_text(node), word, address);
        m_pending = node ? node->next() : nullptr;
    }
    void fail(const char* text) {
        report_assembler_error(text);
        m_failed = true;
    }
    // The second line of an error in an instruction line: its address and
    // text, tabs shown as blanks.
    void fail_at_line(const char* text) {
        // A line of the program's own asm text: its file and line.
        if (const int line = m_source_line_of ? m_source_line_of(text) : -1; line >= 0) {
            std::string shown = skip_blanks(text);
            while (!shown.empty() && code(shown.back()) <= ' ') shown.pop_back();
            report_error(line, message_ring().format_str("The assembler refuses '%s'", shown.c_str()));
            m_failed = true;
            return;
        }
        if (std::strlen(text) >= 249) {
            fail("    Too long line. Can't show.");
            return;
        }
        std::string shown = text;
        for (char& c : shown)
            if (c == '\t') c = ' ';
        char line[300];
        std::snprintf(line, sizeof line, "(%04X) %s", static_cast<unsigned>(m_address & 0xFFFF), shown.c_str());
        fail(line);
    }
    // The jump to "start" that the last word holds; false when there is no start.
    bool reset_jump(std::uint16_t& word);
    bool code_pass();
    // The words of a data line; false after its error, which ends the run.
    bool data_line(const CListNode* node);
    void list_trailer();

    const CList& m_lines;
    bool m_listed;
    SxSourceLineOf m_source_line_of;
    std::string m_listing;
    std::unique_ptr<CSxCodeWords> m_words = std::make_unique<CSxCodeWords>(sizeof(std::uint16_t));
    CLabelTable m_labels;
    CEquTable m_equs;
    CListNode* m_pending = nullptr;
    std::int32_t m_address = 0;
    std::uint16_t m_size = 512;
    bool m_failed = false;
};

bool CSxAssembly::reset_jump(std::uint16_t& word) {
    const CLabel* start = m_labels.find_label("start");
    if (!start) {
        fail(message_ring().format_str("Can't find label '%s'", "start"));
        return false;
    }
    // The chip leaves its reset with the first page selected: the jump
    // reaches no further.
    if (start->address() >= SX_PAGE_SIZE) {
        fail("'start' lies beyond the first code page, where the reset jump cannot reach it");
        return false;
    }
    word = static_cast<std::uint16_t>(0xA00 + (start->address() & 0x1FF));
    return true;
}

bool CSxAssembly::data_line(const CListNode* node) {
    const char* text = source_line_text(node);
    std::vector<std::uint16_t> words;
    std::string fault;
    if (!read_sx_data_words(text, words, fault)) {
        list_through(node, LISTING_NONE, LISTING_NONE);
        const std::string shown = std::string(text).substr(0, 200);
        char line[320];
        std::snprintf(line, sizeof line, "Error in data line %d, %s: %s", sx_line_number(m_lines, node), fault.c_str(),
                      shown.c_str());
        fail(line);
        return false;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (m_address >= m_size - 1) {
            list_through(node, LISTING_NONE, LISTING_NONE);
            fail("Code doesn't fit into available flash");
            return false;
        }
        // A data word fills its address as an instruction does.
        const std::uint16_t word = static_cast<std::uint16_t>(words[i] | SX_CODE_FLAG);
        append(word);
        // The line with its first word, every further word on a line of its own.
        if (i == 0)
            list_through(node, word, static_cast<std::uint16_t>(m_address));
        else
            list("", word, static_cast<std::uint16_t>(m_address));
        ++m_address;
    }
    if (words.empty()) list_through(node, LISTING_NONE, LISTING_NONE);
    return true;
}

bool CSxAssembly::code_pass() {
    SxEncodeContext context;
    context.equs = &m_equs;
    context.labels = &m_labels;
    context.memory_words = m_size;
    SxParsedLine parsed;
    for (CListNode* node = sx_code_start(m_lines); node; node = sx_next_significant_line(node)) {
        const char* text = source_line_text(node);
        std::int32_t org = 0;
        if (is_org_line(text, &org)) {
            if (org < m_address) {
                list_through(node, LISTING_NONE, LISTING_NONE);
                fail(message_ring().format_str("Location of '%s' already occupied or not valid",
                                               std::to_string(org).c_str()));
                return false;
            }
            if (org >= m_size - 1) {
                list_through(node, LISTING_NONE, LISTING_NONE);
                fail("Code doesn't fit into available flash");
                return false;
            }
            for (; m_address < org; ++m_address) append(SX_NO_CODE);
            list_through(node, LISTING_NONE, LISTING_NONE);
            continue;
        }
        if (holds_sx_data(text)) {
            if (!data_line(node)) return false;
            continue;
        }
        if (!is_blank(text[0])) {
            // A label, or an EQU line below the reset line: no word.
            list_through(node, LISTING_NONE, LISTING_NONE);
            continue;
        }
        if (m_address >= m_size - 1) {
            list_through(node, LISTING_NONE, LISTING_NONE);
            fail("Code doesn't fit into available flash");
            return false;
        }
        if (!match_sx_line(skip_spaces(text), parsed)) {
            list_through(node, LISTING_NONE, LISTING_NONE);
            fail("Unknown assembler opcode in line:");
            fail_at_line(text);
            return false;
        }
        context.address = m_address;
        context.failed = false;
        const std::uint16_t word = static_cast<std::uint16_t>(encode_sx_line(parsed, context) | SX_CODE_FLAG);
        // The operand's error names the symbol; this names the line.
        if (context.failed) fail_at_line(text);
        if (context.stop) {
            list_through(node, LISTING_NONE, LISTING_NONE);
            return false;
        }
        append(word);
        list_through(node, word, static_cast<std::uint16_t>(m_address));
        ++m_address;
    }
    return true;
}

void CSxAssembly::list_trailer() {
    list("");
    list("");
    for (const CCountedList* labels : {&m_labels.numbered(), &m_labels.named()}) {
        for (CListNode* node = labels->head(); node; node = node->next()) {
            const CLabel* label = CLabelTable::label_at(node);
            list(label->name().c_str(), LISTING_NONE, static_cast<std::uint16_t>(label->address() & 0xFFF));
        }
    }
    list("");
    list("");
    const std::int32_t free_words = m_size - m_address - 1;
    char report[64];
    std::snprintf(report, sizeof report, "%d%% (%d words) left free", static_cast<int>(free_words * 100 / m_size),
                  static_cast<int>(free_words));
    list(report);
    list("");
}

std::unique_ptr<CSxCodeWords> CSxAssembly::run(std::uint16_t& fuse, std::uint16_t& fusex, std::uint16_t* id_words) {
    scan_sx_labels(m_lines, m_labels);

    const bool old_part = is_old_sx_device();
    // The chip's row gives the registers' values before any DEVICE line.
    const CSxFacts* sx = current_chip().sx;
    fuse = sx ? sx->fuse : 0xCB8;
    fusex = sx ? sx->fusex : 0x4F0;
    int id_chars = 0;
    for (CListNode* node = m_lines.head(); node; node = node->next()) {
        const char* text = skip_blanks(source_line_text(node));
        if (is_directive(text, "id"))
            apply_id_line(text + 2, id_words, id_chars);
        else if (is_directive(text, "device"))
            apply_device_line(text + 6, old_part, fuse, fusex);
    }
    m_size = sx_memory_words(fusex);
    // The programmer reads the size from FUSEX by the table of the SX18/SX28
    // parts, where only the pages bits 2 mean 2048 words: with more asked for
    // it would transfer 4096 words and miss the reset jump.
    if (is_two_k_sx_device() && m_size == SX_TWO_K_WORDS) fusex = static_cast<std::uint16_t>((fusex & ~3u) | 2u);

    if (!read_equ_lines(m_lines, m_equs)) return nullptr;

    // The lines above the code, the reset line with the jump it stands for at
    // the last address.
    const CListNode* code_start = sx_code_start(m_lines);
    m_pending = m_lines.head();
    for (; m_pending && m_pending != code_start; m_pending = m_pending->next()) {
        const char* text = source_line_text(m_pending);
        if (!is_reset_line(text)) {
            list(text);
            continue;
        }
        std::uint16_t jump = 0;
        if (!reset_jump(jump)) return nullptr;
        list(text, jump, static_cast<std::uint16_t>(m_size - 1));
    }

    if (!code_pass()) return nullptr;
    for (std::int32_t a = m_address; a < m_size - 1; ++a) append(SX_NO_CODE);
    std::uint16_t jump = 0;
    if (!reset_jump(jump)) return nullptr;
    append(jump);
    list_trailer();
    if (m_failed) return nullptr;
    return std::move(m_words);
}

}  // namespace

std::unique_ptr<CSxCodeWords> assemble_sx(const CList& lines, std::uint16_t& fuse, std::uint16_t& fusex,
                                          std::uint16_t* id_words, const char* listing_path,
                                          const SxSourceLineOf& source_line_of) {
    CSxAssembly assembly(lines, listing_path != nullptr, source_line_of);
    std::unique_ptr<CSxCodeWords> words = assembly.run(fuse, fusex, id_words);
    // The listing is gathered and written in one piece, also after an error
    // (it then ends where the run stopped). A run whose listing could not be
    // written fails: the listing of an earlier run would pass for this one's.
    if (listing_path && !platform::write_output_file(listing_path, assembly.listing())) {
        std::string text = message_ring().format_str("Can not write the listing file '%s'", listing_path);
        if (const std::string reason = platform::last_file_problem(); !reason.empty()) text += ": " + reason;
        report_assembler_error(text.c_str());
        return nullptr;
    }
    return words;
}
