#include "compiler/targets/pic12/reach_check.h"

#include <cstdint>
#include <cstdlib>
#include <strings.h>
#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/target/compile_services.h"
#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/codegen/pagefix/pic_page_fixer.h"
#include "compiler/devices/pic_instructions.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
#include "compiler/targets/pic14/pic_lines.h"

using pic_lines::format;

namespace {

const std::int32_t PAGE_WORDS = 512;
const std::int32_t REACH_WORDS = 256;

// The page fixer's way of counting words, without its warnings about
// unknown lines: the final pass has already had its say about those.
class CWordCounter : public CPIC12PageFixer {
public:
    CWordCounter() : CPIC12PageFixer(2048) { m_warn_unknown_opcodes = 0; }
};

bool reachable(std::int32_t address) { return address % PAGE_WORDS < REACH_WORDS; }

const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// An entry of a constant table: a return with its value in W.
bool is_table_entry(const PicInstruction& row) { return row.flow == PicFlow::leave && row.w == PicW::load; }

// The jump into a constant table: W added to the program counter.
bool is_computed_jump(const PicParsedLine& line) { return line.is(PicOp::addwf, "PCL") && !line.to_w(); }

bool is_org_line(const char* text) {
    return (text[0] == '\t' || text[0] == ' ') && (strncasecmp(skip_blanks(text), "org", 3) == 0) &&
           (skip_blanks(text)[3] == ' ' || skip_blanks(text)[3] == '\t');
}

std::int32_t org_address(const char* text) {
    const char* p = skip_blanks(skip_blanks(text) + 3);
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return static_cast<std::int32_t>(std::strtol(p + 2, nullptr, 16));
    return static_cast<std::int32_t>(std::strtol(p, nullptr, 10));
}

}  // namespace

void check_call_reach(const CAsmFileLines& file) {
    CWordCounter counter;
    CLabelTable labels;
    counter.compute_label_addresses(labels, file);

    std::int32_t address = 0;
    // The first and the latest entry of the constant table being read, -1
    // outside a table.
    std::int32_t table_start = -1;
    std::int32_t table_end = -1;
    const auto end_table = [&]() {
        const bool fits = table_start < 0 || (reachable(table_start) && reachable(table_end) &&
                                              table_start / PAGE_WORDS == table_end / PAGE_WORDS);
        if (!fits)
            report_assembler_error(message_ring().put_text(
                format("The constant table at words 0x%X to 0x%X does not lie in the first 256 words of a "
                       "code page, where a computed jump of this chip can reach it",
                       static_cast<unsigned>(table_start), static_cast<unsigned>(table_end))
                    .c_str()));
        table_start = table_end = -1;
        return fits;
    };
    for (CListNode* node = counter.first_code_line(file); node; node = counter.next_significant_line(node)) {
        const char* text = CAsmLineList::line_text(node);
        if (!text || !(text[0] == '\t' || text[0] == ' ')) continue;
        if (is_org_line(text)) {
            address = org_address(text);
            continue;
        }
        const char* word = skip_blanks(text);
        if (!counter.is_instruction(word)) continue;
        const std::int32_t here = address++;
        // No row for a page line, which ends a table as any other line.
        const PicParsedLine line = read_pic_indented(word);
        const PicInstruction* row = line.row;
        if (row && is_table_entry(*row) && table_start >= 0) {
            table_end = here;
            continue;
        }
        if (!end_table()) return;
        if (!row) continue;
        if (is_computed_jump(line)) {
            table_start = table_end = here + 1;
            continue;
        }
        if (row->flow == PicFlow::call) {
            const std::string callee(line.first);
            const CLabel* label = labels.find_label(callee.c_str());
            if (label && !reachable(label->address())) {
                // At the call's source line when the program's own inline
                // code makes it.
                report_line_fault(text, message_ring().put_text(
                                            format("The routine '%s' starts at word 0x%X, beyond the first 256 words "
                                                   "of its code page, where a call of this chip cannot reach it",
                                                   callee.c_str(), static_cast<unsigned>(label->address()))
                                                .c_str()));
                return;
            }
        }
    }
    end_table();
}
