/*
 * Keeps a block of C text with "\n" line ends, converts it at the edge to an edit control, and
 * copies it into the generated file.
 */
#include "tessarin/document/c_code_cmd.h"

#include "tessarin/document/icon_kind.h"

const char* const KVCCodeCmd::DEFAULT_CODE =
    "/*Enter C code below these comments\nAlternatively, to enter assembly code,\nuse the asm operator in front of "
    "each instruction, e.g.\nasm movlw 5\nor enclose several statements within an asm block:\nasm\n{\n\tmovlw "
    "8\n\tmovlw 4\n}\n*/\n";

KVCCodeCmd::KVCCodeCmd() : KVCommand("C Code"), m_code(DEFAULT_CODE) {}

void KVCCodeCmd::Serialize(Archive& ar) {
    KVCommand::Serialize(ar);
    ar.exchange(m_code);
}

namespace {

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    // The search resumes after each match in the source, so inserted text is never scanned again
    // and "\n" can become "\r\n" without looping. from must not be empty, or start would not
    // advance.
    for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        out.append(text.substr(start, at - start));
        out.append(to);
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

}  // namespace

std::string KVCCodeCmd::get_edit_text() const { return ReplaceAll(m_code, "\n", "\r\n"); }

void KVCCodeCmd::set_edit_text(std::string_view text) { m_code = ReplaceAll(text, "\r\n", "\n"); }

KVCommand* KVCCodeCmd::HitTest(std::int32_t, std::int32_t) { return this; }

// Without a line end, find_first_of gives npos and substr returns the whole code.
std::string KVCCodeCmd::GetDisplayText() const { return m_code.substr(0, m_code.find_first_of("\n\r")); }

void KVCCodeCmd::GenerateCode(const KVDevice&, std::string& out, const std::string&, int level) const {
    // The added "\n" ends the last line, so whatever is generated next starts on a line of its
    // own.
    out += IndentLines(m_code + "\n", level);
}

IconKind c_code_kind() {
    return kind_of<KVCCodeCmd>({{ID_INSERT_C_CODE, "Insert C Code\nC Code", made_plain<KVCCodeCmd>()}});
}
