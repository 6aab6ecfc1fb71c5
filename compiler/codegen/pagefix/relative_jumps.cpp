#include "compiler/codegen/pagefix/relative_jumps.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/pagefix/pic_line_view.h"
#include "compiler/codegen/target/compile_services.h"
#include "compiler/codegen/target/target.h"
#include "compiler/devices/pic_instructions.h"
#include "compiler/devices/sx_instructions.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

namespace {

using asm_text::is_blank;
using asm_text::skip_blanks;
using asm_text::text_of;
using asm_text::without_line_end;

// What a line is to the count of words.
enum class WordKind : std::uint8_t {
    none,    // a label, a comment, an empty line: no word
    word,    // an instruction
    select,  // the compiler's own page or bank line: no word, it belongs to the next instruction
    stop,    // a directive (org, equ, ...): a relative jump is not followed over it
};

struct CLineRead {
    WordKind kind = WordKind::none;
    // Of a jump or call by "$": the distance and the mnemonic as written.
    std::optional<long> distance;
    std::string mnemonic;
};

using LineReader = CLineRead (*)(const CListNode* node);

// The distance behind "$" as the assembler reads it: a number without a
// radix of its own is hexadecimal there.
std::optional<long> pic_distance(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    if (text.empty()) return 0;
    const char sign = text.front();
    if (sign != '+' && sign != '-') return std::nullopt;
    text.remove_prefix(1);
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    const std::optional<long> n = pic_number(text);
    if (!n) return std::nullopt;
    return sign == '-' ? -*n : *n;
}

CLineRead read_pic(const CListNode* node) {
    // Only a jump or a call counts by "$": the kept view of any other line
    // tells its kind.
    const CPicLineView view = pic_line_view(node);
    const PicInstruction* row = view.row();
    const bool counts = row && (row->flow == PicFlow::jump || row->flow == PicFlow::call);
    const PicParsedLine line = counts ? read_pic_line(text_of(node)) : PicParsedLine{view.kind(), row};
    CLineRead read;
    switch (line.kind) {
    case PicLineKind::instruction: read.kind = WordKind::word; break;
    case PicLineKind::page:
    case PicLineKind::bank: read.kind = WordKind::select; return read;
    case PicLineKind::directive: read.kind = WordKind::stop; return read;
    default: return read;
    }
    if ((line.row->flow == PicFlow::jump || line.row->flow == PicFlow::call) && !line.first.empty() &&
        line.first[0] == '$') {
        read.distance = pic_distance(line.first.substr(1));
        if (read.distance) read.mnemonic = std::string(line.word);
    }
    return read;
}

CLineRead read_sx(const CListNode* node) {
    const char* text = text_of(node);
    const SxLine line = sx_read_line(text);
    CLineRead read;
    if (line.kind == SxLineKind::directive) read.kind = WordKind::stop;
    if (line.kind != SxLineKind::instruction) return read;
    // The program's own bank and page lines are words it counted.
    read.kind = line.selects() && inline_source_line_of(text) < 0 ? WordKind::select : WordKind::word;
    if (line.instruction->flow != SxFlow::jump && line.instruction->flow != SxFlow::call) return read;
    const SxOperand to = sx_read_operand(line.first);
    if (to.form != SxOperandForm::here) return read;
    read.distance = to.value_from(0);
    read.mnemonic = line.word;
    return read;
}

// A jump whose count runs past the code around it, over the end of the
// program or an org line, is refused at its line.
void refuse_past_the_code(const char* jump) {
    report_line_fault(jump, "'" + without_line_end(skip_blanks(jump)) +
                                "' counts past the code it stands in: write a label where it is to land");
}

CRelativeJumpLabels label_relative_jumps(CAsmLineList& list, LineReader reader) {
    CRelativeJumpLabels made;
    // Nearly every program has none: the lines are read once, and kept only
    // when there is one.
    const CListNode* first = next_node(&list);
    while (first && !reader(first).distance) first = next_node(first);
    if (!first) return made;
    std::vector<CListNode*> nodes;
    std::vector<CLineRead> reads;
    for (CListNode* node = next_node(&list); node; node = next_node(node)) {
        nodes.push_back(node);
        reads.push_back(reader(node));
    }
    // The label of each jump goes after the node at the index (-1: the list's head).
    std::vector<std::pair<std::ptrdiff_t, std::string>> labels;
    std::vector<const CListNode*> targets;
    const auto n = static_cast<std::ptrdiff_t>(nodes.size());
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const CLineRead& jump = reads[static_cast<std::size_t>(i)];
        if (!jump.distance || inline_source_line_of(text_of(nodes[static_cast<std::size_t>(i)])) < 0) continue;
        const long distance = *jump.distance;
        // The word in front of the target: the label goes right behind it.
        std::optional<std::ptrdiff_t> before;
        std::ptrdiff_t target = -1;
        if (distance > 0) {
            long counted = 0;
            std::ptrdiff_t last_word = i;
            for (std::ptrdiff_t k = i + 1; k < n; ++k) {
                const WordKind kind = reads[static_cast<std::size_t>(k)].kind;
                if (kind == WordKind::stop) break;
                if (kind != WordKind::word) continue;
                if (++counted == distance) {
                    before = last_word;
                    target = k;
                    break;
                }
                last_word = k;
            }
        } else {
            // Back to the target word, then on back to the word before it.
            long counted = 0;
            std::ptrdiff_t k = i;
            for (; k >= 0; --k) {
                const WordKind kind = reads[static_cast<std::size_t>(k)].kind;
                if (kind == WordKind::stop) break;
                if (kind != WordKind::word) continue;
                if (counted == -distance) break;
                ++counted;
            }
            if (k >= 0 && reads[static_cast<std::size_t>(k)].kind != WordKind::stop) target = k;
            if (target < 0) {
                refuse_past_the_code(text_of(nodes[static_cast<std::size_t>(i)]));
                continue;
            }
            std::ptrdiff_t w = k - 1;
            while (w >= 0 && reads[static_cast<std::size_t>(w)].kind != WordKind::word &&
                   reads[static_cast<std::size_t>(w)].kind != WordKind::stop)
                --w;
            before = w;
        }
        if (!before) {
            refuse_past_the_code(text_of(nodes[static_cast<std::size_t>(i)]));
            continue;
        }
        const std::string label = target_new_label();
        labels.emplace_back(*before, label);
        list.set_line(nodes[static_cast<std::size_t>(i)], "\t" + jump.mnemonic + " " + label + "\r\n");
        made.push_back({label, text_of(nodes[static_cast<std::size_t>(i)]), {}});
        targets.push_back(nodes[static_cast<std::size_t>(target)]);
    }
    // The targets' texts once every jump reads as a label's: a target may be
    // such a jump itself.
    for (std::size_t j = 0; j < made.size(); ++j) made[j].target = text_of(targets[j]);
    for (const auto& [index, label] : labels)
        list.insert_line_after(label + "\r\n", index < 0 ? nullptr : nodes[static_cast<std::size_t>(index)]);
    return made;
}

bool check_relative_jump_labels(const CAsmLineList& list, const CRelativeJumpLabels& labels, LineReader reader) {
    if (labels.empty()) return true;
    for (const CRelativeJumpLabel& made : labels) {
        const std::string label_line = made.label + "\r\n";
        bool jump_found = false;
        const char* reached = nullptr;
        bool after_label = false;
        for (const CListNode* node = next_node(&list); node; node = next_node(node)) {
            const char* text = text_of(node);
            if (made.jump == text) jump_found = true;
            if (!after_label) {
                after_label = label_line == text;
                continue;
            }
            if (reached) continue;
            const WordKind kind = reader(node).kind;
            if (kind == WordKind::word || kind == WordKind::stop) reached = text;
        }
        if (jump_found && reached && made.target == reached) continue;
        const std::string message = "internal error: '" + without_line_end(skip_blanks(made.jump.c_str())) +
                                    "' no longer reaches '" + without_line_end(skip_blanks(made.target.c_str())) +
                                    "', the instruction its relative jump counted to";
        report_assembler_error(message_ring().put_text(message.c_str()));
        return false;
    }
    return true;
}

}  // namespace

CRelativeJumpLabels label_pic_relative_jumps(CAsmLineList& list) { return label_relative_jumps(list, read_pic); }

CRelativeJumpLabels label_sx_relative_jumps(CAsmLineList& list) { return label_relative_jumps(list, read_sx); }

bool check_pic_relative_jump_labels(const CAsmLineList& list, const CRelativeJumpLabels& labels) {
    return check_relative_jump_labels(list, labels, read_pic);
}

bool check_sx_relative_jump_labels(const CAsmLineList& list, const CRelativeJumpLabels& labels) {
    return check_relative_jump_labels(list, labels, read_sx);
}
