#include "compiler/targets/sx/sx_post_pass.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/codegen/check/placed_code.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/options/options.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/pagefix/program_size.h"
#include "compiler/codegen/pagefix/relative_jumps.h"
#include "compiler/codegen/target/compile_services.h"
#include "compiler/codegen/target/target.h"
#include "compiler/devices/catalogue.h"
#include "compiler/devices/program_memory.h"
#include "compiler/devices/sx_instructions.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
#include "compiler/targets/sx/sx_bank_check.h"
#include "compiler/targets/sx/sx_native_check.h"
#include "compiler/targets/sx/sx_page_check.h"
#include "compiler/targets/sx/sx_page_fixer.h"

using namespace asm_text;

namespace {

// The SX program memory the page fixer is built for, in words.
constexpr std::uint16_t SX_PROGRAM_WORDS = 8192;
// The bank faults a compile lists before it stops listing them.
constexpr std::size_t MAX_BANK_FAULTS_SHOWN = 10;
// Page passes before the pages are taken not to settle.
constexpr int MAX_PAGE_PASSES = 8;
// The longest bank operand that can be a bank number.
constexpr std::size_t MAX_BANK_OPERAND = 7;
// How much of a bank line a refusal shows.
constexpr std::size_t MAX_BANK_LINE = 255;

const char REMOVE_MARK[] = "!remove!";
// The comment that marks a nop the compiler keeps only where no bank line follows.

// The word at p is the given one, followed by a blank, a control character
// or the end.
bool word_is(const char* p, const char* word, bool any_case = false) {
    const std::size_t n = std::strlen(word);
    const bool same = any_case ? begins_with_nocase(p, word) : begins_with(p, word);
    return same && is_blank_or_end(p[n]);
}

// A constant array's data line ("arr", three digits, '_'): never split.
bool is_data_label(const char* text) {
    if (std::strlen(text) < 7 || !begins_with(text, "arr") || text[6] != '_') return false;
    for (int i = 3; i < 6; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// An equate of the program's own asm text ("name equ value"): the assembler
// reads it whole, so it is never split.
bool is_equ_line(const char* text) { return word_is(skip_blanks(skip_word(text)), "equ"); }

// The label that the reset jump and the start of the code share.
const char START_LABEL[] = "start__code";
// The work byte of the divide routine.
const char DIVIDE_WORK_BYTE[] = "__md__tmp5";

// A jump whose operand is the label.
bool jumps_to(const SxLine& line, std::string_view label) {
    return line.instruction && line.instruction->flow == SxFlow::jump && line.form && line.first == label;
}

// The layout in which the compare and branch code writes a zero test: one
// blank between the mnemonic and the operands, a blank after the comma and
// none before it ("mov w, _x", "and w, #255", "snb 3.2"). The logical
// operators write their own mask and test otherwise ("and w,#255",
// "snb  3.2"), and those are left as they are.
bool in_zero_test_layout(const char* text) {
    const char* p = skip_word(skip_spaces(text));
    if (p[0] != ' ' || !is_above_blank(p[1])) return false;
    for (++p; *p && *p != ';' && *p != '\r' && *p != '\n'; ++p)
        if (*p == ',' && (p[-1] == ' ' || p[1] != ' ')) return false;
    return true;
}

// "and w, #255": W as it is, with Z set by it.
bool is_zero_test_mask(const SxLine& line) {
    if (!line.is(SxOp::and_) || !line.has_form("w,#*")) return false;
    const SxOperand mask = sx_read_operand(line.first);
    return mask.form == SxOperandForm::number && mask.number == 255;
}

// A skip on the zero bit, STATUS.2, either way.
bool tests_zero(const SxLine& line) {
    if (!line.is(SxOp::sb) && !line.is(SxOp::snb)) return false;
    return sx_names_status(line.first) && sx_number(line.second) == 2;
}

// "jmp $+2": on past the next word.
bool skips_one_word(const SxLine& line) {
    if (!line.is(SxOp::jmp) || !line.form) return false;
    const SxOperand to = sx_read_operand(line.first);
    return to.form == SxOperandForm::here && to.value_from(0) == 2;
}

// A jump to the label right behind an add or sub of W to the divide's work
// byte.
bool is_divide_step_around(const char* jump_text, const char* step_text, const char* label_text) {
    const SxLine jump = sx_read_line(jump_text);
    const SxLine step = sx_read_line(step_text);
    const SxLine label = sx_read_line(label_text);
    if (!(step.is(SxOp::add) || step.is(SxOp::sub)) || !step.has_form("*,w") || step.first != DIVIDE_WORK_BYTE)
        return false;
    return label.kind == SxLineKind::label && jumps_to(jump, label.word);
}

class CSXPostPass {
public:
    CSXPostPass(CAsmFileLines& file, const CCompileOptions& options, const CSXBankLineRemover& remove_bank_lines,
                CSXPageFixer& fixer, const std::vector<CLaidOutFunction>& functions)
        : m_file(file), m_options(options), m_remove_bank_lines(remove_bank_lines), m_fixer(fixer),
          m_functions(functions) {}

    void run();

private:
    void split_labels();
    void drop_jump_to_start();
    void drop_zero_test_mask();
    void fold_skip_jumps();
    void settle_nop_markers();
    bool check_native();
    bool check_program_size();
    bool check_placed_functions();
    bool check_skips_before_jumps();
    bool settle_pages();
    void fix_pages();
    void check_timing();
    void check_banks();

    CAsmFileLines& m_file;
    const CCompileOptions& m_options;
    const CSXBankLineRemover& m_remove_bank_lines;
    CSXPageFixer& m_fixer;
    const std::vector<CLaidOutFunction>& m_functions;
};

void CSXPostPass::split_labels() {
    CListNode* node = next_node(&m_file);
    while (node && !begins_with(text_of(node), "\treset")) node = next_node(node);
    m_fixer.split_label_lines(m_file, node, [](const char* text) { return is_data_label(text) || is_equ_line(text); });
}

void CSXPostPass::drop_jump_to_start() {
    CListNode* before = nullptr;
    for (CListNode* node = next_node(&m_file); node; before = node, node = next_node(node)) {
        const SxLine jump = sx_read_line(text_of(node));
        if (!jumps_to(jump, START_LABEL)) continue;
        CListNode* label = next_node(node);
        if (label && begins_with(text_of(label), START_LABEL)) {
            m_file.remove_after(node);
            m_file.remove_after(before);
        }
        return;
    }
}

void CSXPostPass::drop_zero_test_mask() {
    for (CListNode* node = next_node(&m_file); node; node = next_node(node)) {
        // A register moved to W sets Z by itself.
        const SxLine load = sx_read_line(text_of(node));
        if (!load.is(SxOp::mov) || !load.has_form("w,*") || !in_zero_test_layout(text_of(node))) continue;
        const std::string& name = load.first;
        if (name.size() < 2 || !current_compile().find_variable(name.c_str() + 1, true).found) continue;
        CListNode* mask = next_node(node);
        CListNode* test = next_node(mask);
        if (!mask || !test || !in_zero_test_layout(text_of(mask)) || !in_zero_test_layout(text_of(test))) continue;
        if (!is_zero_test_mask(sx_read_line(text_of(mask))) || !tests_zero(sx_read_line(text_of(test)))) continue;
        m_file.remove_after(node);
        count_instructions_saved(1);
    }
}

void CSXPostPass::fold_skip_jumps() {
    if (m_options.m_opt_level == 0) return;
    // A skip over a jump to the line after an add or sub of the divide's
    // work byte: the add or sub alone does the same.
    CListNode* before = nullptr;
    CListNode* a = next_node(&m_file);
    while (a) {
        CListNode* b = next_node(a);
        CListNode* c = next_node(b);
        if (!b || !c) return;
        CListNode* d = next_node(c);
        if (d && skips_one_word(sx_read_line(text_of(a))) &&
            is_divide_step_around(text_of(b), text_of(c), text_of(d))) {
            m_file.remove_after(c);       // D
            m_file.remove_after(a);       // B
            m_file.remove_after(before);  // A
            count_instructions_saved(2);
            before = nullptr;
            a = next_node(&m_file);
            continue;
        }
        before = a;
        a = b;
    }
}

void CSXPostPass::settle_nop_markers() {
    CListNode* before = nullptr;
    CListNode* node = next_node(&m_file);
    while (node) {
        const char* text = text_of(node);
        std::string kept = sx_read_line(text).is(SxOp::nop) ? without_bank_slot_mark(text) : std::string();
        if (!kept.empty()) {
            CListNode* next = next_node(node);
            const SxInstruction* row = next ? sx_line_instruction(text_of(next)) : nullptr;
            if (row && row->bank == SxBankEffect::select) {
                node = m_file.remove_after(before);
                continue;
            }
            m_file.set_line(node, std::move(kept));
        }
        before = node;
        node = next_node(node);
    }
}

bool CSXPostPass::check_native() {
    const char* line = m_fixer.find_non_native_line(m_file);
    if (!line) return true;
    if (is_sx_data_line_too_long(line)) {
        const std::string text = "Constant data line too long (" + std::to_string(without_line_end(line).size()) +
                                 " characters, at most " + std::to_string(SX_DATA_LINE_MAX - 2) + "): %s";
        report_assembler_error(message_ring().format_str(text.c_str(), line));
    } else {
        report_line_fault(line, message_ring().format_str("Non-native Scenix assembler found: %s", line));
    }
    return false;
}

bool CSXPostPass::check_program_size() {
    // The word after the code is the reset jump's.
    return program_fits(m_fixer.code_end(m_file) + 1, &current_chip());
}

bool CSXPostPass::check_placed_functions() {
    const std::uint32_t words = program_memory_words(&current_chip());
    return ::check_placed_functions(m_file, m_fixer, m_functions, words == 0 ? UINT32_MAX : words, current_chip().name);
}

bool CSXPostPass::check_skips_before_jumps() {
    const char* line = m_fixer.skip_writing_page_bits_before_jump(m_file);
    if (!line) return true;
    report_assembler_error(message_ring().format_str(
        "'%s' changes the page bits of STATUS and skips a jump or call: no page line can select that one's page",
        without_line_end(skip_blanks(line)).c_str()));
    return false;
}

bool CSXPostPass::settle_pages() {
    for (int pass = 0; pass < MAX_PAGE_PASSES; ++pass)
        if (m_fixer.fix_pages(m_file, pass) == 0) return true;
    return false;
}

void CSXPostPass::fix_pages() {
    // The lines as they stand before any page line is made: a new layout
    // starts from them, so no page line of the old one is left behind.
    const std::vector<std::string> unpaged = m_file.texts();
    bool settled = settle_pages();
    const char* call = nullptr;
    std::string far = settled ? m_fixer.unreachable_target(m_file, &call) : std::string();
    if (!settled || !far.empty()) {
        // A long interrupt routine pushes the entry table, which every call
        // goes through, and start out of reach: the routine moves behind the
        // code.
        CAsmFileLines moved;
        for (const std::string& text : unpaged) moved.add_line(text);
        if (m_fixer.move_interrupt_code_to_end(moved)) {
            while (next_node(&m_file)) m_file.remove_after(nullptr);
            for (const std::string& text : moved.texts()) m_file.add_line(text);
            settled = settle_pages();
            far = settled ? m_fixer.unreachable_target(m_file, &call) : std::string();
        }
    }
    if (!settled) {
        // The pages did not settle: some jump may not reach its target, so
        // the compile fails rather than leave such code behind.
        report_internal_error(-1, "Internal error #long1");
        report_state().had_errors = 1;
        return;
    }
    if (far.empty()) return;
    if (far == "start")
        report_assembler_error("'start' lies beyond the first code page, where the reset jump cannot reach it");
    else
        report_line_fault(
            call, message_ring().format_str("'%s' lies in the second half of a code page, where no call can reach it",
                                            far.c_str()));
}

void CSXPostPass::check_timing() {
    for (const std::string& name : current_compile().timing_critical_functions()) {
        const std::string code = name + "__code";
        const std::string end = name + "__end";
        CListNode* node = next_node(&m_file);
        while (node && !word_is(text_of(node), code.c_str())) node = next_node(node);
        if (!node) continue;
        for (node = next_node(node); node; node = next_node(node)) {
            const char* text = text_of(node);
            if (word_is(text, end.c_str())) break;
            if (!is_blank_or_end(text[0])) continue;
            const SxInstruction* row = sx_line_instruction(text);
            if (row && row->page == SxPageEffect::select)
                report_warning(-1, message_ring().format_str(
                                       "Timing in '%s' is wrong because of extra 'page' instructions", name.c_str()));
        }
    }
}

void CSXPostPass::check_banks() {
    const std::vector<CSXBankFault> faults = sx_bank_faults(m_file);
    if (faults.empty()) return;
    // Code that works on a register of another bank than the one selected
    // writes over other variables: the compile fails rather than leave it.
    report_internal_error(-1, sx_bank_fault_message(faults.front()).c_str());
    for (std::size_t n = 1; n < faults.size() && n < MAX_BANK_FAULTS_SHOWN; ++n)
        report_error(-1, sx_bank_fault_message(faults[n]).c_str());
    report_state().had_errors = 1;
}

void CSXPostPass::run() {
    split_labels();
    drop_jump_to_start();
    drop_zero_test_mask();
    if (m_remove_bank_lines) m_remove_bank_lines(m_file);
    remove_lines_beginning_with(m_file, REMOVE_MARK);
    fold_skip_jumps();
    settle_nop_markers();
    // After the folds, which take the compiler's own "jmp $+2" in inline
    // code too.
    const CRelativeJumpLabels relative_jumps = label_sx_relative_jumps(m_file);
    if (report_state().had_errors) return;
    if (!check_native()) return;
    // A placed function over other code, before the page fixer finds it
    // where no line of the program can be named.
    if (!check_placed_functions()) return;
    // Too large before the pages are fixed: the page fixer need not run.
    if (!check_program_size()) return;
    if (!check_skips_before_jumps()) return;
    fix_pages();
    if (!check_sx_relative_jump_labels(m_file, relative_jumps)) return;
    // The page lines may have moved the code over a placed function.
    if (!check_placed_functions()) return;
    if (!check_program_size()) return;
    if (!m_fixer.check_const_data(m_file))
        report_assembler_error(message_ring().put_text(("Too much const data: " + m_fixer.const_data_fault()).c_str()));
    check_timing();
    if (report_state().had_errors) return;
    check_banks();
    if (!report_state().had_errors) check_sx_pages(m_file, m_fixer, m_fixer.page_count());
}

}  // namespace

std::uint16_t sx_code_pages() {
    const CDeviceInfo* device = &current_chip();
    // The pages that the chip's program memory fills: every target within it
    // gets its page selected.
    if (const std::uint32_t words = program_memory_words(device))
        return static_cast<std::uint16_t>(words / CSXPageFixer::PAGE_WORDS);
    if (!device || device->pages == 0) return 4;
    return static_cast<std::uint16_t>(device->pages);
}

void sx_post_proceed(CAsmFileLines& file, const CCompileOptions& options, const CSXBankLineRemover& remove_bank_lines,
                     const std::vector<CLaidOutFunction>& functions) {
    CSXPageFixer fixer(SX_PROGRAM_WORDS, sx_code_pages());
    sx_post_proceed(file, options, remove_bank_lines, fixer, functions);
}

void sx_post_proceed(CAsmFileLines& file, const CCompileOptions& options, const CSXBankLineRemover& remove_bank_lines,
                     CSXPageFixer& fixer, const std::vector<CLaidOutFunction>& functions) {
    CSXPostPass pass(file, options, remove_bank_lines, fixer, functions);
    pass.run();
}

void sx_remove_redundant_bank_lines(CAsmFileLines& file) {
    std::optional<std::string> known;  // the operand of the bank line in force
    for (CListNode* node = next_node(&file); node; node = next_node(node)) {
        const char* text = text_of(node);
        if (text[0] != '\t' && text[0] != ' ') {
            known.reset();
            continue;
        }
        const char* p = skip_spaces(text);
        const SxInstruction* row = sx_instruction_of_line(p);
        if (row && row->bank == SxBankEffect::select) {
            const char* operand = skip_spaces(p + std::strlen(row->mnemonic));
            const std::string bank(operand, static_cast<std::size_t>(skip_word(operand) - operand));
            if (bank.size() > MAX_BANK_OPERAND) {
                const std::string shown = without_line_end(text).substr(0, MAX_BANK_LINE);
                report_assembler_error(message_ring().format_str("Undefined identifier '%s'", shown.c_str()));
                return;
            }
            if (known && *known == bank) {
                // The old text is gone with it: nothing more to read on this line.
                file.set_line(node, std::string(REMOVE_MARK) + "\r\n");
                continue;
            }
            known = bank;
        } else if (row && row->bank == SxBankEffect::unknown) {
            known.reset();
        }
        // FSR holds the bank bits: a write to it, or through INDF (which may
        // reach FSR itself), leaves the bank unknown; so does a move from
        // INDF, which reaches the bank that FSR names.
        if (names_fsr_or_indf(skip_blanks(text))) known.reset();
    }
}
