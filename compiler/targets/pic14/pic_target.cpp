// CPICTarget: construction and the fixed frame of the assembly file.
#include "compiler/targets/pic14/pic_target.h"

#include <cstring>

#include "compiler/devices/catalogue.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/targets/pic14/pic_lines.h"
#include "compiler/support/diagnostics.h"

using pic_lines::format;
using pic_lines::text;

namespace {

const char* const CRLF = "\r\n";

// The field that the name of a declaration is padded to, and the longest line
// a declaration may be.
const std::size_t DECLARATION_NAME_FIELD = 31;
const std::size_t DECLARATION_LINE_MAX = 255;

// True for the interrupt function's entry label: "_interrupt" followed by a
// blank, a control character or the end of the text.
bool is_interrupt_entry(const char* line) {
    // An array rather than a pointer, so that sizeof gives the label's length at compile time; the
    // 1 taken off is the terminating zero.
    static const char LABEL[] = "_interrupt";
    const std::size_t length = sizeof LABEL - 1;
    if (!line || std::strncmp(line, LABEL, length) != 0) return false;
    // The match above proves that ten characters are present, so this index reaches the terminator
    // at worst. The unsigned type keeps bytes from 0x80 up from comparing as negative.
    // "_interrupt__code" is refused here: its next character is '_', above the blank.
    const unsigned char after = static_cast<unsigned char>(line[length]);
    return after <= ' ';
}

}  // namespace

CPICTarget::CPICTarget() { m_family = FAMILY_PIC; }

void CPICTarget::write_include(CAsmFileLines& file, const char* include_file) {
    if (!include_file || !*include_file) return;
    file.add_line(format("\tinclude \"%s\"%s", include_file, CRLF));
}

void CPICTarget::write_reset_vector(CAsmFileLines& file) {
    file.add_line("\tORG 0\r\n");
    // A null result adds nothing. These lines come without a line end, so it is appended here.
    if (CLineArrayPtr reset = emit_page_select_reset())
        for (const std::string& line : reset->lines()) file.add_line(line + CRLF);
    file.add_line("\tgoto start__code\r\n");
}

void CPICTarget::write_interrupt_vector(CAsmFileLines& file, const CAsmLineList* interrupt_code) {
    write_reset_vector(file);
    file.add_line(CRLF);
    file.add_line("\tORG 4\r\n");
    if (!interrupt_code) {
        report_error(0, "Internal error #pic1");
    } else {
        // The list itself is passed first, to reach its first node.
        for (CListNode* node = next_node(interrupt_code); node; node = next_node(node)) {
            const char* line = CAsmLineList::line_text(node);
            // Added as it stands: the list's lines must bring their own line ends.
            file.add_line(text(line));
            if (is_interrupt_entry(line)) file.add_line("_interrupt__code\r\n");
        }
    }
    file.add_line(CRLF);
}

void CPICTarget::write_default_interrupt(CAsmFileLines& file) {
    write_reset_vector(file);
    file.add_line(CRLF);
    file.add_line("\tORG 4\r\n");
    file.add_line("_interrupt\r\n");
    // With the flag still set, retfie would enable interrupts again and the handler would be
    // re-entered at once.
    file.add_line("\tbcf INTCON, T0IF\t\t;clear interrupt flag\r\n");
    file.add_line("\tretfie\r\n");
    file.add_line(CRLF);
}

void CPICTarget::write_end(CAsmFileLines& file) { file.add_line("\tEND\r\n"); }

CLineArrayPtr CPICTarget::declare_variable(const char* name, std::uint16_t address, std::uint16_t) {
    std::string line = text(name);
    // Only pads, never cuts: "count" gets 26 blanks.
    if (line.size() < DECLARATION_NAME_FIELD) line.resize(DECLARATION_NAME_FIELD, ' ');
    line += format(" equ 0x%02x", static_cast<unsigned>(address));
    // With a two-digit address the suffix takes 9 characters, so a name of 246 still fits.
    if (line.size() > DECLARATION_LINE_MAX) {
        report_error(0, "Name too long");
        return nullptr;
    }
    return make_line_array({line});
}
