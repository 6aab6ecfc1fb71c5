#include "compiler/frontend/parser/fsr_use.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/devices/catalogue.h"
#include "compiler/devices/pic_instructions.h"
#include "compiler/devices/sx_instructions.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/parser/function_body.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/support/str.h"

namespace {

bool text_mentions_fsr(const char* text) { return text && (std::strstr(text, "FSR") || std::strstr(text, "fsr")); }

// The words of an assembly line up to its comment.
std::vector<std::string> words_of(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text;; ++p) {
        const char c = *p;
        if (c == '\0' || c == ';' || c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (c == '\0' || c == ';') break;
            continue;
        }
        word += c;
    }
    return words;
}

// Where a line transfers control, as the family's line reader reads it (a
// label in front of the instruction read as such): the routine it calls
// (*is_call set), the label it jumps to, or an empty text.
std::string transfer_target(const char* text, bool* is_call) {
    *is_call = false;
    if (!text) return {};
    if (current_device_family() == FAMILY_SX) {
        const std::string callee = sx_line_callee(text);
        *is_call = !callee.empty();
        if (*is_call) return callee;
        SxLine read = sx_read_line(text);
        if (read.kind == SxLineKind::label) read = sx_read_line(("\t" + std::string(text + read.word.size())).c_str());
        return read.instruction && read.instruction->flow == SxFlow::jump ? read.first : std::string();
    }
    PicParsedLine read = read_pic_line(text);
    if (read.kind == PicLineKind::label) read = read_pic_indented(read.word.data() + read.word.size());
    // The assembler's long forms select the page themselves.
    const std::optional<PicFlow> flow = read.row                              ? std::optional<PicFlow>(read.row->flow)
                                        : read.kind == PicLineKind::directive ? pic_long_form_flow(read.word)
                                                                              : std::nullopt;
    if (flow != PicFlow::call && flow != PicFlow::jump) return {};
    *is_call = flow == PicFlow::call;
    const std::string_view target = read.first.substr(0, read.first.find_first_of(" \t"));
    return std::string(target);
}

// The routines of program-memory tables ("arr" and a number) and the
// dispatcher that reads a const-pointer parameter only compute a jump into
// a table of returns.
bool is_table_routine(const std::string& name) {
    if (name == "const_param__code") return true;
    if (name.size() <= 3 || name.compare(0, 3, "arr") != 0) return false;
    for (std::size_t i = 3; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// The function whose body the block belongs to, or null.
const CFunction* enclosing_function(const CBlock* block) {
    for (; block; block = block->parent()) {
        const auto* body = dynamic_cast<const CFunctionBody*>(block);
        if (body && body->is_outermost()) return body->function();
    }
    return nullptr;
}

}  // namespace

bool lines_mention_fsr(const CAsmLineList* lines) {
    for (CListNode* n = next_node(lines); n; n = next_node(n))
        if (text_mentions_fsr(CAsmLineList::line_text(n))) return true;
    return false;
}

bool lines_may_select_bank(const CAsmLineList* lines) {
    for (CListNode* n = next_node(lines); n; n = next_node(n)) {
        const char* text = CAsmLineList::line_text(n);
        const std::vector<std::string> words = text ? words_of(text) : std::vector<std::string>{};
        if (words.empty()) continue;
        // The compiler's bank line is spelled as the SX instruction on every
        // chip; a call may select any bank.
        const PicInstruction* row = pic_instruction(words[0]);
        const SxInstruction* bank = sx_instruction(words[0]);
        if ((bank && bank->bank == SxBankEffect::select) || (row && row->flow == PicFlow::call)) return true;
        for (const std::string& w : words)
            if (w.find('_') != std::string::npos) return true;
    }
    return false;
}

bool lines_may_change_fsr(const CAsmLineList* lines, const CBlock* block) {
    const CFunction* in_progress = enclosing_function(block);
    std::vector<const CFunction*> seen;
    std::vector<const CAsmLineList*> pending{lines};
    while (!pending.empty()) {
        const CAsmLineList* code = pending.back();
        pending.pop_back();
        for (CListNode* n = next_node(code); n; n = next_node(n)) {
            const char* text = CAsmLineList::line_text(n);
            if (text_mentions_fsr(text)) return true;
            bool is_call = false;
            const std::string target = transfer_target(text, &is_call);
            if (target.empty() || is_table_routine(target)) continue;
            const CFunction* f = target[0] == '_' ? current_compiler().find_function(target.c_str() + 1) : nullptr;
            if (!f) {
                // A jump that names no function stays inside the code at
                // hand (a loop, a `goto`); a call of an unknown routine may
                // do anything.
                if (is_call) return true;
                continue;
            }
            bool known = false;
            for (const CFunction* s : seen) known = known || s == f;
            if (known) continue;
            seen.push_back(f);
            if (f == in_progress || !f->body() || !f->body()->lines()) return true;
            pending.push_back(f->body()->lines());
        }
    }
    return false;
}
