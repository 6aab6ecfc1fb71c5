// The final pass of the 14-bit PIC target (and, with their page fixer, of the
// 12-bit PIC targets): bank lines to bank bits, irp lines to the IRP bit, page
// lines to page bits, with the bank pass, the page fixer and the timing check
// on the way.
#include "compiler/targets/pic14/post_pass.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <unordered_set>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/include_names.h"
#include "compiler/devices/pic_instructions.h"
#include "compiler/devices/program_memory.h"
#include "compiler/devices/rammap.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/check/pic_state_check.h"
#include "compiler/codegen/check/placed_code.h"
#include "compiler/codegen/pagefix/asm_analyser.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/pagefix/bank_pass.h"
#include "compiler/codegen/pagefix/computed_jumps.h"
#include "compiler/codegen/pagefix/pic_line_view.h"
#include "compiler/codegen/pagefix/pic_page_fixer.h"
#include "compiler/codegen/pagefix/program_size.h"
#include "compiler/codegen/pagefix/relative_jumps.h"
#include "compiler/targets/pic14/pic_target.h"
#include "compiler/codegen/options/options.h"
#include "compiler/codegen/target/gen_lines.h"
#include "compiler/codegen/target/compile_services.h"
#include "compiler/codegen/target/target.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"

using namespace asm_text;

namespace {

// Program memory of the 14-bit chips, in words.
constexpr std::uint16_t PIC14_PROGRAM_WORDS = 0x2000;
// Page fixing passes before the fixer is taken not to settle.
constexpr int MAX_PAGE_PASSES = 8;
// The longest variable name of a bank line.
constexpr std::size_t MAX_BANK_WORD = 255;

const char REMOVE_MARK[] = "!remove!";

// The instructions that set and clear each bit, by chip group. A null text:
// the chip has no such bit and no line is written.
struct CBitLines {
    const char* bank0[2];  // clear, set
    const char* bank1[2];
    const char* irp[2];
    const char* page0[2];
    const char* page1[2];
};

const CBitLines PIC14_BITS = {
    {"\tbcf STATUS, RP0", "\tbsf STATUS, RP0"}, {"\tbcf STATUS, RP1", "\tbsf STATUS, RP1"},
    {"\tbcf STATUS, IRP", "\tbsf STATUS, IRP"}, {"\tbcf PCLATH, 3", "\tbsf PCLATH, 3"},
    {"\tbcf PCLATH, 4", "\tbsf PCLATH, 4"},
};
const CBitLines PIC16C5X_BITS = {
    {"\tbcf FSR, 5", "\tbsf FSR, 5"},           {"\tbcf FSR, 6", "\tbsf FSR, 6"},           {nullptr, nullptr},
    {"\tbcf STATUS, PA0", "\tbsf STATUS, PA0"}, {"\tbcf STATUS, PA1", "\tbsf STATUS, PA1"},
};
const CBitLines PIC12C5XX_BITS = {
    {"\tbcf FSR, 5", "\tbsf FSR, 5"},
    {"\tbcf FSR, 6", "\tbsf FSR, 6"},
    {nullptr, nullptr},
    {"\tbcf STATUS, PA0", "\tbsf STATUS, PA0"},
    {nullptr, nullptr},
};

std::string with_line_end(const char* text) { return std::string(text) + "\r\n"; }

// A skip on the zero flag as the compiler writes it: "btfsc STATUS, Z",
// "btfss 3, 2".
bool tests_zero_flag(const PicParsedLine& line) {
    if (!line.is(PicOp::btfsc) && !line.is(PicOp::btfss)) return false;
    return line.operands.starts_with("STATUS, Z") || line.operands.starts_with("3, 2");
}

bool is_sx_chip(const CDeviceInfo* device) { return device->core == CChipCore::SX; }

bool is_twelve_bit(const CDeviceInfo* device) { return has_twelve_bit_core(device); }

// The name followed by the suffix and then a blank, a control character or
// the end.
bool begins_with_name(const char* text, const std::string& name) {
    return begins_with(text, name.c_str()) && is_blank_or_end(text[name.size()]);
}

class CPostPass {
public:
    CPostPass(CAsmFileLines& file, const CCompileOptions& options, CAsmAnalyser& analyser,
              const std::vector<CLaidOutFunction>& functions)
        : m_file(file), m_options(options), m_analyser(analyser), m_functions(functions), m_device(&current_chip()),
          m_bits(is_pic12c5xx_device(m_device)  ? PIC12C5XX_BITS
                 : is_pic16c5x_device(m_device) ? PIC16C5X_BITS
                                                : PIC14_BITS),
          m_map(create_ram_map(m_device->id)) {}

    void run();

private:
    bool check_jump_targets();
    void split_labels();
    // Removes a "sublw 0" that a load and a zero test make redundant, and
    // drops the bank slot marks of nops.
    void remove_sublw_and_nop_marks();
    // After the movf node: the node where the walk goes on.
    CListNode* remove_redundant_sublw(CListNode* node);
    void drop_nop_marker(CListNode* node);
    bool bank_lines_to_bits();
    bool irp_lines_to_bits();
    bool check_foreign_lines();
    bool check_program_size();
    bool check_placed_functions();
    bool check_long_tables();
    void fix_pages();
    void check_timing();
    bool page_lines_to_bits();

    // Replaces the node's line by the first text and inserts the second (when
    // given) after it; the last node written.
    CListNode* write_bits(CListNode* node, const char* first, const char* second);
    std::int16_t bank_of(std::uint16_t address) const { return m_map ? m_map->bank_of(address) : 0; }
    // The chip has more than two banks: the second bank bit is managed.
    bool manages_second_bank_bit() const { return register_bank_count(m_device) > 2; }
    static CProgramVariable symbol_any_scope(const char* name) { return current_compile().find_variable(name, true); }

    CAsmFileLines& m_file;
    const CCompileOptions& m_options;
    CAsmAnalyser& m_analyser;
    const std::vector<CLaidOutFunction>& m_functions;
    const CDeviceInfo* m_device;
    const CBitLines& m_bits;
    std::unique_ptr<CRamMap> m_map;
};

// A call or jump to a name that nothing in the whole program defines (no
// label or equ of any function, inline block or library routine, no name of
// the chip's include file) is refused, at its source line when the program's
// own inline code wrote it: the assembler would stop at it.
bool CPostPass::check_jump_targets() {
    std::unordered_set<std::string_view> defined;
    // Only a line with a word in its first column can be a label line; an
    // indented one is read in full only when it jumps or calls.
    for (CListNode* node = next_node(&m_file); node; node = next_node(node)) {
        if (!is_above_blank(text_of(node)[0])) continue;
        const PicParsedLine read = read_pic_line(text_of(node));
        if (read.kind == PicLineKind::label) defined.insert(read.word);
    }
    bool found = true;
    for (CListNode* node = next_node(&m_file); node; node = next_node(node)) {
        const char* text = text_of(node);
        if (!is_above_blank(text[0])) {
            const PicInstruction* row = pic_line_view(node).row();
            if (!row || (row->flow != PicFlow::jump && row->flow != PicFlow::call)) continue;
        }
        PicParsedLine read = read_pic_line(text);
        // A label, then the instruction behind it on its line.
        if (read.kind == PicLineKind::label) read = read_pic_indented(read.word.data() + read.word.size());
        if (!read.row || (read.row->flow != PicFlow::jump && read.row->flow != PicFlow::call)) continue;
        const std::string_view name = read.first;
        const bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
                           std::all_of(name.begin(), name.end(),
                                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
        if (!plain || defined.count(name) || chip_include_defines(m_device, std::string(name).c_str())) continue;
        report_line_fault(text, message_ring().format_str("Can't find label '%s'", std::string(name).c_str()));
        found = false;
    }
    return found;
}

void CPostPass::split_labels() {
    CListNode* node = next_node(&m_file);
    while (node && !begins_with(text_of(node), "\tORG 0")) node = next_node(node);
    m_analyser.split_label_lines(m_file, node);
}

void CPostPass::remove_sublw_and_nop_marks() {
    // One walk for both: neither changes a line that the other reads.
    for (CListNode* node = next_node(&m_file); node; node = next_node(node)) {
        const PicInstruction* row = pic_line_view(node).row();
        if (row && row->op == PicOp::movf)
            node = remove_redundant_sublw(node);
        else if (row && row->op == PicOp::nop)
            drop_nop_marker(node);
    }
}

CListNode* CPostPass::remove_redundant_sublw(CListNode* node) {
    const PicParsedLine load = read_pic_line(text_of(node));
    // The destination written as the compiler writes it: ", W".
    const std::string_view destination = load.operands.substr(load.first.size());
    if (!load.is(PicOp::movf) || !(destination.starts_with(", W") || destination.starts_with(", w"))) return node;
    CListNode* sublw = next_node(node);
    CListNode* test = next_node(sublw);
    if (!sublw || !test) return node;
    // Only "sublw 0" itself: "sublw 0x10" compares with another value.
    if (!read_pic_line(text_of(sublw)).is(PicOp::sublw, "0")) return node;
    if (!tests_zero_flag(read_pic_line(text_of(test)))) return node;
    // The variable is looked up in every scope of the program: last, for
    // the few loads that the lines above leave.
    const std::string operand(load.first);
    if (operand.empty() || !symbol_any_scope(operand.c_str() + 1).found) return node;
    m_file.remove_after(node);  // sublw, which follows the movf
    count_instructions_saved(1);
    return test;
}

// A nop that only holds a bank slot: the mark goes, the nop stays.
void CPostPass::drop_nop_marker(CListNode* node) {
    std::string kept = without_bank_slot_mark(text_of(node));
    if (!kept.empty()) m_file.set_line(node, std::move(kept));
}

CListNode* CPostPass::write_bits(CListNode* node, const char* first, const char* second) {
    m_file.set_line(node, with_line_end(first));
    if (second) node = m_file.insert_line_after(with_line_end(second), node);
    return node;
}

bool CPostPass::bank_lines_to_bits() {
    const bool second_bit = manages_second_bank_bit();
    const bool level0 = m_options.m_opt_level == 0;
    auto bit1 = [](int bank) { return bank == 2 || bank == 3 ? 1 : 0; };
    const bool bank_bits_in_fsr = is_twelve_bit(m_device);
    int tracked = -1;
    for (CListNode* node = next_node(&m_file); node; node = next_node(node)) {
        const char* text = text_of(node);
        if (is_above_blank(text[0])) {
            tracked = -1;
            continue;
        }
        const char* p = skip_blanks(text);
        // The line's view tells all but a bank line's operand and the
        // register of a move.
        const CPicLineView view = pic_line_view(node);
        if (view.kind() == PicLineKind::bank) {
            const PicParsedLine line = read_pic_line(text);
            const char* q = line.operands.data();
            int bank;
            if (*q >= '0' && *q <= '9') {
                bank = read_decimal(q);
            } else {
                std::string word;
                for (; is_above_blank(*q) && word.size() < MAX_BANK_WORD; ++q) word.push_back(*q);
                // A function's local array is named here too: its bank comes
                // from the variable of whichever scope holds it.
                const CProgramVariable v = word.empty() ? CProgramVariable{} : symbol_any_scope(word.c_str() + 1);
                if (!v.found) {
                    report_assembler_error(message_ring().format_str("Unknown variable '%s'", word.c_str()));
                    return false;
                }
                bank = bank_of(v.address);
            }
            if (bank == tracked) {
                m_file.set_line(node, with_line_end(REMOVE_MARK));
                continue;
            }
            std::vector<const char*> made;
            const char* bit0_line = m_bits.bank0[bank & 1];
            const char* bit1_line = m_bits.bank1[bit1(bank)];
            if (level0) {
                made.push_back(bit0_line);
                if (second_bit) made.push_back(bit1_line);
            } else {
                if (!second_bit || tracked == -1 || ((tracked ^ bank) & 1)) made.push_back(bit0_line);
                if (second_bit && (tracked == -1 || bit1(tracked) != bit1(bank))) made.push_back(bit1_line);
            }
            if (made.empty())
                m_file.set_line(node, with_line_end(REMOVE_MARK));
            else
                node = write_bits(node, made[0], made.size() > 1 ? made[1] : nullptr);
            tracked = bank;
            continue;
        }
        // The routine may select any bank.
        const PicInstruction* row = view.row();
        if (row && row->flow == PicFlow::call) tracked = -1;
        // So may a line of the program's own that writes a bank bit
        // ("bsf STATUS, RP0"): the next bank line selects its bank again.
        if (view.writes_bank_bits(bank_bits_in_fsr ? PicCore::twelve_bit : PicCore::fourteen_bit)) tracked = -1;
        // The 12-bit chips keep their bank bits in FSR.
        if (bank_bits_in_fsr && names_fsr_or_indf(p)) tracked = -1;
        if (row && (row->op == PicOp::movwf || row->op == PicOp::movf) &&
            equal_nocase(read_pic_line(text).first, "INDF"))
            tracked = -1;
    }
    return true;
}


bool CPostPass::irp_lines_to_bits() {
    CListNode* before = nullptr;
    CListNode* node = next_node(&m_file);
    while (node) {
        CListNode* next = next_node(node);
        const char* text = text_of(node);
        if (is_blank(text[0])) {
            const char* p = skip_blanks(text);
            if (begins_with(p, "irp") && is_blank(p[3])) {
                if (is_twelve_bit(m_device)) {
                    node = m_file.remove_after(before);
                    continue;
                } else {
                    const char* q = skip_blanks(p + 4);
                    std::string operand;
                    for (; *q && !is_blank(*q) && *q != ';'; ++q) operand.push_back(*q);
                    const CProgramVariable v =
                        operand.empty() ? CProgramVariable{} : symbol_any_scope(operand.c_str() + 1);
                    if (!v.found) {
                        report_assembler_error("Internal error CPICTarget::post_proceed#2");
                        return false;
                    }
                    m_file.set_line(node, with_line_end(m_bits.irp[bank_of(v.address) > 1 ? 1 : 0]));
                }
            }
        }
        before = node;
        node = next;
    }
    return true;
}

bool CPostPass::check_foreign_lines() {
    const char* line = m_analyser.first_unsupported_line(m_file);
    if (!line) return true;
    report_line_fault(line, message_ring().format_str("Non-native Microchip assembler found: %s", line));
    return false;
}

bool CPostPass::check_program_size() {
    // A 12-bit chip starts at its last word, which holds the reset vector:
    // the code must end before it.
    const bool reset_at_end = has_twelve_bit_core(m_device);
    return program_fits(m_analyser.code_end(m_file) + (reset_at_end ? 1 : 0), m_device);
}

bool CPostPass::check_placed_functions() {
    // A 12-bit chip's last word holds its reset vector.
    const std::uint32_t words = program_memory_words(m_device);
    const std::uint32_t usable = words == 0 ? UINT32_MAX : words - (has_twelve_bit_core(m_device) ? 1 : 0);
    return ::check_placed_functions(m_file, m_analyser, m_functions, usable, m_device->name);
}

bool CPostPass::check_long_tables() {
    if (m_device->family != FAMILY_PIC || is_sx_chip(m_device) || is_twelve_bit(m_device)) return true;
    const std::optional<CLongTableAcrossPages> table = long_table_across_pages(m_analyser, m_file);
    if (!table) return true;
    const std::string text = gen_lines::format(
        "The constant table of %d entries at word 0x%X runs over a code page boundary; a table of more than 256 "
        "entries must lie within one code page",
        static_cast<int>(table->entries), static_cast<unsigned>(table->address));
    report_assembler_error(message_ring().put_text(text.c_str()));
    return false;
}

void CPostPass::fix_pages() {
    // The computed jumps of the 14-bit code are settled with the pages: each
    // depends on where the other puts the code.
    const bool jumps = m_device->family == FAMILY_PIC && !is_sx_chip(m_device) && !is_twelve_bit(m_device);
    const bool paged = m_device->pages > 1;
    if (!jumps && !paged) return;
    int changed = 0;
    for (int pass = 0; pass < MAX_PAGE_PASSES; ++pass) {
        // The page fixer counts the addresses next.
        changed = jumps ? settle_computed_jumps(m_analyser, m_file, paged) : 0;
        if (paged) changed += m_analyser.fix_pages(m_file, pass);
        if (!changed) break;
    }
    if (changed) {
        // The pages did not settle: the code cannot be trusted to reach its
        // jump targets, so the compile fails.
        report_internal_error(-1, "Internal error #long1");
        report_state().had_errors = 1;
    }
}

void CPostPass::check_timing() {
    for (const std::string& name : current_compile().timing_critical_functions()) {
        const std::string code = name + "__code";
        const std::string end = name + "__end";
        CListNode* node = next_node(&m_file);
        while (node && !begins_with_name(text_of(node), code)) node = next_node(node);
        if (!node) continue;
        const std::string warning = "Timing in '" + name + "' is wrong because of extra 'page' instructions";
        for (node = next_node(node); node; node = next_node(node)) {
            const char* text = text_of(node);
            if (begins_with_name(text, end)) break;
            if (!is_blank(text[0])) continue;
            if (pic_line_kind(text) == PicLineKind::page) report_warning(-1, message_ring().put_text(warning.c_str()));
        }
    }
}

bool CPostPass::page_lines_to_bits() {
    const std::int32_t size = m_analyser.page_size();
    for (CListNode* node = next_node(&m_file); node; node = next_node(node)) {
        const char* text = text_of(node);
        const std::optional<std::int32_t> address = pic_page_line_address(text);
        if (!address) continue;
        const std::int32_t page = *address;
        int bits;
        if (page == 0)
            bits = 0;
        else if (page == size)
            bits = 1;
        else if (page == 2 * size)
            bits = 2;
        else if (page == 3 * size)
            bits = 3;
        else {
            report_assembler_error("Wrong code page");
            return false;
        }
        node = write_bits(node, m_bits.page0[bits & 1], m_bits.page1[bits >> 1]);
    }
    return true;
}

void CPostPass::run() {
    if (!check_jump_targets()) return;
    split_labels();
    remove_sublw_and_nop_marks();
    const CRelativeJumpLabels relative_jumps = label_pic_relative_jumps(m_file);
    if (report_state().had_errors) return;
    // Chips whose variables all lie in shared RAM or in bank 0 still keep
    // registers in bank 1 (OPTION_REG, TRISA, TRISB...): the pass runs
    // whenever the chip has more than one bank, not only where its variables
    // are banked.
    if (!is_sx_chip(m_device) && (m_device->banked || register_bank_count(m_device) > 1))
        insert_bank_lines(m_file, m_analyser);
    // The page fixer puts its lines behind labels: the bank lines are the
    // ones that could come between a label and its instruction.
    if (!check_pic_relative_jump_labels(m_file, relative_jumps)) return;
    if (!bank_lines_to_bits()) return;
    remove_lines_beginning_with(m_file, REMOVE_MARK);
    if (!irp_lines_to_bits()) return;
    if (!check_foreign_lines()) return;
    // A placed function over other code, before the page fixer finds it
    // where no line of the program can be named.
    if (!check_placed_functions()) return;
    // Too large before the pages are fixed: the page fixer need not run.
    if (!check_program_size()) return;
    fix_pages();
    // The page lines may have moved the code over a placed function.
    if (!check_placed_functions()) return;
    if (!check_program_size()) return;
    if (!check_long_tables()) return;
    if (!m_analyser.check_const_data(m_file)) report_assembler_error("Too much const data");
    check_timing();
    if (!page_lines_to_bits()) return;
    // The finished code proves that each jump finds its page and each
    // banked register its bank.
    if (!report_state().had_errors) check_pic_select_bits(m_file, m_analyser, current_chip_select_bits());
}

}  // namespace

void post_proceed(CAsmFileLines& file, const CCompileOptions& options, CAsmAnalyser& analyser,
                  const std::vector<CLaidOutFunction>& functions) {
    CPostPass pass(file, options, analyser, functions);
    pass.run();
}

void CPICTarget::post_proceed(CAsmFileLines& file, const CCompileOptions& options) {
    CPICPageFixer fixer(PIC14_PROGRAM_WORDS);
    // The timing-critical routines count the page instructions of their calls.
    fixer.set_cycle_counted_routines(current_compile().timing_critical_functions());
    ::post_proceed(file, options, fixer, laid_out_functions());
}
