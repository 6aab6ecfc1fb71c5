/*
 * Chooses the names for one __CONFIG line from the chip, its clock and the program's use of
 * clrwdt, and inserts that line into the assembly file. The file's own lines are scanned for
 * clrwdt and for an existing directive, so the insertion must wait until all code is in the file.
 * Only names that the chip's include file defines are written.
 */
#include "compiler/passes/writer/configuration_word.h"

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/devices/catalogue.h"
#include "compiler/devices/include_names.h"

namespace {

constexpr std::uint32_t INTERNAL_OSCILLATOR_CLOCK = 4000000;
// Both limits are inclusive: 200000 still takes LP, 200001 takes XT.
constexpr std::uint32_t LP_CLOCK_MAX = 200000;
constexpr std::uint32_t XT_CLOCK_MAX = 4000000;

// The first word of a line, after its label column: blanks skipped.
std::string_view first_word(const char* line) {
    while (*line == ' ' || *line == '\t') ++line;
    const char* end = line;
    while (*end && *end != ' ' && *end != '\t' && *end != ';' && *end != '\r' && *end != '\n') ++end;
    // The view points into the line's own text and is valid only as long as that text. A line such
    // as ";clrwdt" gives an empty word, so commented-out instructions do not count.
    return std::string_view(line, static_cast<std::size_t>(end - line));
}

// Only `word` is lowered, so `wanted` must already be in lower case.
bool same_word(std::string_view word, const char* wanted) {
    if (word.size() != std::strlen(wanted)) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(word[i])) != wanted[i]) return false;
    return true;
}

// Whether some line of the file begins (after blanks) with the word, in any case.
bool has_word_line(const CAsmLineList& file, const char* lower_word) {
    for (CListNode* node = next_node(&file); node; node = next_node(node))
        if (same_word(first_word(CAsmLineList::line_text(node)), lower_word)) return true;
    return false;
}

}  // namespace

std::string configuration_line(const CDeviceInfo& chip, const char* include_file, std::uint32_t clock,
                               bool clears_watchdog) {
    if (chip.family != FAMILY_PIC || clock > chip.max_clock || !is_chip_include_file(&chip, include_file)) return {};
    auto defined = [&chip](const char* name) { return chip_include_defines(&chip, name) != 0; };
    const char* oscillator = nullptr;
    // The first name defined wins, and only at exactly 4000000; without either name that clock
    // falls through to _XT_OSC.
    for (const char* internal : {"_INTRC_OSC_NOCLKOUT", "_IntRC_OSC"})
        if (clock == INTERNAL_OSCILLATOR_CLOCK && defined(internal)) {
            oscillator = internal;
            break;
        }
    if (!oscillator) oscillator = clock <= LP_CLOCK_MAX ? "_LP_OSC" : clock <= XT_CLOCK_MAX ? "_XT_OSC" : "_HS_OSC";
    const char* watchdog = clears_watchdog ? "_WDT_ON" : "_WDT_OFF";
    // These two names are required; without one of them there is no line at all.
    if (!defined(oscillator) || !defined(watchdog)) return {};
    std::vector<const char*> names = {oscillator, watchdog};
    // The rest as far as the chip has them; a bit it lacks keeps its erased value.
    for (const char* name : {"_PWRTE_ON", "_CP_OFF", "_LVP_OFF"})
        if (defined(name)) names.push_back(name);
    // At most one brown-out name is added, even if both are defined.
    for (const char* brown_out : {"_BODEN_OFF", "_BOREN_OFF"})
        if (defined(brown_out)) {
            names.push_back(brown_out);
            break;
        }
    std::string line = "\t__CONFIG ";
    for (std::size_t i = 0; i < names.size(); ++i) line += (i ? " & " : "") + std::string(names[i]);
    return line + "\r\n";
}

bool clears_watchdog(const CAsmLineList& file) { return has_word_line(file, "clrwdt"); }

bool has_configuration_directive(const CAsmLineList& file) { return has_word_line(file, "__config"); }

void add_configuration_word(CAsmLineList& file, const CDeviceInfo& chip, const char* include_file,
                            std::uint32_t clock) {
    if (has_configuration_directive(file)) return;
    const std::string line = configuration_line(chip, include_file, clock, clears_watchdog(file));
    if (line.empty()) return;
    // Only the first include line counts; without one the file stays unchanged.
    for (CListNode* node = next_node(&file); node; node = next_node(node))
        if (same_word(first_word(CAsmLineList::line_text(node)), "include")) {
            file.insert_line_after(line, node);
            return;
        }
}
