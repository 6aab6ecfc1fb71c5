// CSXTarget: construction, the fixed frame of the SX assembly file, the final
// pass and the front end's own questions.
#include "compiler/targets/sx/sx_target.h"

#include <cstring>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/options/options.h"
#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"
#include "compiler/devices/sx_instructions.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
#include "compiler/targets/sx/sx_gen.h"
#include "compiler/targets/sx/sx_post_pass.h"
#include "platform/file.h"
#include "platform/ui.h"

using sx_gen::format;
using sx_gen::text;

namespace {

// Supplies the SX text that surrounds the generated code (include block, variable header, reset
// and interrupt vectors, declarations) and answers short questions with one-line templates or
// numbers. Results go either to a CAsmFileLines or into the caller's buffer. The methods depend on
// the current chip, not on earlier calls, so they hold no order among themselves; the caller
// decides where each piece lands in the file. Instruction questions are answered from the row that
// sx_line_instruction finds, and failures are reported through the shared error functions rather
// than thrown.
const char* const CRLF = "\r\n";

// The field that the name of a declaration is padded to, and the longest line
// a declaration may be.
const std::size_t DECLARATION_NAME_FIELD = 31;
const std::size_t DECLARATION_LINE_MAX = 255;

// Registers per bank window; its lower half is general RAM.
const unsigned BANK_WINDOW = 32;
const unsigned GENERAL_RAM = 16;

// True for the interrupt function's entry label: "_interrupt" followed by a
// blank, a control character or the end of the text.
bool is_interrupt_entry(const char* line) {
    static const char LABEL[] = "_interrupt";
    const std::size_t length = sizeof LABEL - 1;
    if (!line || std::strncmp(line, LABEL, length) != 0) return false;
    // The cast keeps characters above 127 from comparing as negative where char is signed. The
    // terminating zero also counts as at most a blank, so a bare "_interrupt" matches, while
    // "_interrupt__code" does not because '_' follows.
    const unsigned char after = static_cast<unsigned char>(line[length]);
    return after <= ' ';
}

// The text behind "\tDEVICE " of the default configuration: the chip's row
// gives it. Each gives the internal assembler the chip's program memory size
// (PAGES4 on the old parts 2048 words; SX18L and SX28L the 2048 words of the
// SX18AC and SX28AC, PAGES8 on the SX48BD and SX52BD 4096).
const char* default_device_text(const CDeviceInfo& chip) {
    return chip.sx ? chip.sx->device_text : "PINS18, PAGES4, BANKS8, TURBO, STACKX";
}

}  // namespace

CSXTarget::CSXTarget() { m_family = FAMILY_SX; }

// Compares the address of the layout, not its contents: a chip counts only if its row points to
// this very object.
bool CSXTarget::has_sixteen_register_banks() { return current_chip().ram == &ram_layout::SX52; }

// ---------------------------------------------------------------- final pass

void CSXTarget::post_proceed(CAsmFileLines& file, const CCompileOptions& options) {
    // The lambda goes through the virtual method, so a derived target that overrides
    // remove_redundant_bank_lines changes this step of the pass too.
    sx_post_proceed(
        file, options, [this](CAsmFileLines& lines) { remove_redundant_bank_lines(lines); }, laid_out_functions());
}

void CSXTarget::remove_redundant_bank_lines(CAsmFileLines& file) { sx_remove_redundant_bank_lines(file); }

// ---------------------------------------------------------------- file frame

void CSXTarget::write_include(CAsmFileLines& file, const char* include_file) {
    // A null name and an empty one both select the default configuration.
    if (include_file && *include_file) {
        std::string content;
        if (!platform::read_whole_file(include_file, content)) {
            // The configuration would be missing from the file: the compile
            // fails, and only an interactive build shows the box.
            sx_gen::error_without_line(format_whole("Can not find input file '%s'", include_file).c_str());
            const std::string message = std::string("The include file '") + include_file + "' is not found.";
            if (!report_state().command_line_mode)
                platform::message_box(message, "Compile error", platform::MessageIcon::Stop);
            // Returning here leaves the file without any include text and without the closing
            // empty line; the reported errors are what the caller has to go by.
            sx_gen::error_without_line(format_whole("The include file '%s' is not found.", include_file).c_str());
            return;
        }
        file.add_line(content + CRLF);
    } else {
        file.add_line(std::string("\t;no include file specified, set-up default configuration") + CRLF);
        file.add_line(std::string("\tDEVICE ") + default_device_text(current_chip()));
    }
    file.add_line(CRLF);
}

void CSXTarget::write_variables_header(CAsmFileLines& file, std::uint16_t first_register) {
    file.add_line(std::string(";Variables *****************************************") + CRLF);
    file.add_line(format("org $%d%s", static_cast<int>(static_cast<std::int16_t>(first_register)), CRLF));
}

void CSXTarget::write_reset_vector(CAsmFileLines& file) {
    // The reset line stands before "org 0" because address 0 belongs to the interrupt: the chip
    // enters its handler there, so whatever the caller adds next is the handler's first
    // instruction.
    file.add_line("\treset\tstart ;set reset jump address\r\n");
    file.add_line(CRLF);
    file.add_line("\torg 0\r\n");
}

void CSXTarget::write_interrupt_vector(CAsmFileLines& file, const CAsmLineList* interrupt_code) {
    write_reset_vector(file);
    if (!interrupt_code) {
        report_internal_error(-1, "Internal error #sx1");
        report_state().had_errors = 1;
    } else {
        // The list object itself serves as the starting node, so the first real line is the one
        // after it, and an empty list adds nothing.
        for (CListNode* node = next_node(interrupt_code); node; node = next_node(node)) {
            const char* line = CAsmLineList::line_text(node);
            file.add_line(text(line));
            if (is_interrupt_entry(line)) file.add_line("_interrupt__code\r\n");
        }
    }
    file.add_line(CRLF);
}

void CSXTarget::write_default_interrupt(CAsmFileLines& file) {
    write_reset_vector(file);
    // With no handler in the program, an interrupt returns at once from address 0.
    file.add_line("\treti\r\n");
}

void CSXTarget::write_end(CAsmFileLines& file) { file.add_line(";end\r\n"); }

CLineArrayPtr CSXTarget::declare_variable(const char* name, std::uint16_t address, std::uint16_t) {
    // Address 53 gives 53 % 32 = 21, hence "equ 21" and ";bank 1"; address 37 gives 5, hence "equ
    // 05" and ";general RAM". The unnamed size plays no part: one equ names the given register
    // only.
    const unsigned window = address % BANK_WINDOW;
    std::string line = text(name);
    // Only shorter names are resized, since resize would cut a longer one.
    if (line.size() < DECLARATION_NAME_FIELD) line.resize(DECLARATION_NAME_FIELD, ' ');
    line += format(" equ %02u", window);
    if (window < GENERAL_RAM)
        line += "  ;general RAM";
    else
        line += format("  ;bank %u", static_cast<unsigned>(address / BANK_WINDOW));
    // Checked on the finished line, so the suffix counts as well: " equ 05  ;general RAM" takes 21
    // characters, which leaves 234 for the name. The caller must expect the null result.
    if (line.size() > DECLARATION_LINE_MAX) {
        sx_gen::error_without_line("Name too long");
        return nullptr;
    }
    return make_line_array({line});
}

// ---------------------------------------------------------------- the front end's questions

const char* CSXTarget::program_counter_name() { return "PC"; }

void CSXTarget::element_operand(const char* name, std::int32_t index, std::string& buffer) {
    buffer = format("%s+%d", text(name), static_cast<int>(index));
}

void CSXTarget::line_load_address(const char* name, std::string& buffer) {
    buffer = format("\tmov w, #%s", text(name));
}

void CSXTarget::line_bank_for_fsr(const char* name, CStr& out) {
    out.assign(format("\tbankfsr %s", text(name)).c_str());
}

void CSXTarget::line_indirect_bank_for_var(const char* name, CStr& out) {
    // Otherwise the text is emptied rather than left alone, so that nothing from an earlier use of
    // the caller's string is emitted.
    if (has_sixteen_register_banks())
        line_reselect_indirect_bank(name, out);
    else
        out.assign("");
}

void CSXTarget::line_reselect_indirect_bank(const char* name, CStr& out) {
    out.assign(format("\tbank %s", text(name)).c_str());
}

std::vector<std::string> CSXTarget::context_save_cells() { return {}; }

std::uint16_t CSXTarget::const_dispatch_entry_size() { return 3; }

CLineArrayPtr CSXTarget::emit_native_string_table(std::int32_t number) {
    const int n = static_cast<int>(number);
    auto lines = std::make_unique<CLineArray>();
    // W arrives with the index. A table at 0x3F0 read at index 0x20 gives 0xF0 + 0x20 = 0x10 with
    // carry, so M must become 3 + 1 = 4 and iread fetches 0x410. The moves between the add and
    // "snb 3.0" leave the carry alone; an instruction there that changed it would pick the wrong
    // high part.
    lines->add("\tmov __const_ptr__param00, w\r\n");
    // Number 7 gives arr007_, so the label that heads the table's data must be padded to three
    // digits in the same way.
    lines->add(format("\tmov w, #arr%03d_\r\n", n));
    lines->add("\tadd __const_ptr__param00, w\r\n");
    lines->add(format("\tmov w, #arr%03d_/256\r\n", n));
    lines->add("\tsnb 3.0\r\n");
    lines->add(format("\tmov w, #arr%03d_/256+1\r\n", n));
    lines->add("\tmov m, w\r\n");
    lines->add("\tmov w, __const_ptr__param00\r\n");
    lines->add("\tiread\r\n");
    lines->add("\tretp\r\n");
    return lines;
}

std::int32_t CSXTarget::has_short_return_const() { return 1; }

std::int32_t CSXTarget::is_interrupt_return_line(const char* line) {
    // A line without a known instruction has no row and answers 0; the two methods below rely on
    // the same null check.
    const SxInstruction* row = sx_line_instruction(line);
    return row && row->interrupt_return ? 1 : 0;
}

std::int32_t CSXTarget::is_return_line(const char* line) {
    const SxInstruction* row = sx_line_instruction(line);
    return row && row->flow == SxFlow::leave ? 1 : 0;
}

std::int32_t CSXTarget::is_jump_line(const char* line) {
    const SxInstruction* row = sx_line_instruction(line);
    return row && row->flow == SxFlow::jump ? 1 : 0;
}

std::int32_t CSXTarget::is_skip_mnemonic(const char* mnemonic) { return mnemonic && sx_skips(mnemonic) ? 1 : 0; }

// Every width above 8 counts as 16 bits here and in the next method.
std::uint16_t CSXTarget::saved_by_loop_compare_const(std::uint16_t width) { return width > 8 ? 16 : 6; }

std::uint16_t CSXTarget::saved_by_loop_test_zero(std::uint16_t width) { return width > 8 ? 10 : 6; }

const char* CSXTarget::family_macro() { return "_SX"; }

std::int32_t CSXTarget::ignores_turbo_mode() { return 0; }

void CSXTarget::line_skip_if_bit_clear(const char* name, std::uint16_t bit, std::string& buffer) {
    // snb skips the instruction after it when the bit is clear, so the line the caller puts next
    // runs only when the bit is set.
    buffer = format("\tsnb %s.%u", text(name), static_cast<unsigned>(bit));
}
