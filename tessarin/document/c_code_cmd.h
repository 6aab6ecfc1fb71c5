// The C code icon: a piece of C (or of assembly through the compiler's asm
// operator) copied into the generated C file as it stands, indented to the
// icon's level.
#pragma once

#include "tessarin/document/command.h"

class KVCCodeCmd : public KVCommand {
public:
    // The code a new icon starts with: a comment that says how to write
    // assembly.
    static const char* const DEFAULT_CODE;

    KVCCodeCmd();

    const char* get_class_name() const override { return "KVCCodeCmd"; }
    // Label, code.
    void Serialize(Archive& ar) override;

    // Lines separated by "\n".
    const std::string& GetCode() const { return m_code; }
    void set_code(std::string code) { m_code = std::move(code); }
    // The code with "\r\n" line ends, as an edit control shows it, and back.
    std::string get_edit_text() const;
    void set_edit_text(std::string_view text);

    KVCommand* HitTest(std::int32_t x, std::int32_t y) override;
    // The code up to its first line end.
    std::string GetDisplayText() const override;
    void GenerateCode(const KVDevice& device, std::string& out, const std::string& macro, int level) const override;
    // The simulator does not run C: the step takes no cycles and does nothing.
    std::int64_t Simulate(KVSimContext&, KVDevice&, CKelvarDoc&) override { return 0; }

private:
    std::string m_code;
};
