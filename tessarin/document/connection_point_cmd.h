// The connection point icon: a definition (a C label) or a jump to a
// definition (a C goto) within one macro. Connection points are named by
// the letters A to Z.
#pragma once

#include "tessarin/document/command.h"

class KVConPtCmd : public KVCommand {
public:
    // A jump to A, as the archive makes one before its record is read.
    KVConPtCmd();
    KVConPtCmd(bool is_definition, int letter);

    const char* get_class_name() const override { return "KVConPtCmd"; }
    // Label, definition flag, letter index. A letter outside A to Z is
    // refused as damage.
    void Serialize(Archive& ar) override;

    bool IsDefinition() const { return m_is_definition; }
    int get_letter() const { return m_letter; }
    // 0 to 25.
    void set_letter(int letter) { m_letter = letter; }
    // "A" + the letter index.
    std::string letter_name() const { return std::string(1, static_cast<char>('A' + m_letter)); }

    KVCommand* HitTest(std::int32_t x, std::int32_t y) override;
    // The letter.
    std::string GetDisplayText() const override;
    // A definition refuses while the flowline being edited jumps to it.
    bool CanDelete(bool ask, const KVFlowline& edited) override;
    // A definition refuses when the flowline being edited defines its letter.
    bool CanPaste(const KVFlowline& edited) override;
    void CountDefinitions(ConnectionCounts& counts) const override;
    bool JumpsTo(int letter) const override;
    bool FindConnectionDefinition(int letter, KVCommand*& icon) override;
    // A jump moves the engine to its definition.
    std::int64_t Simulate(KVSimContext& engine, KVDevice& device, CKelvarDoc& document) override;
    // A definition one level left of the statements around it, or a goto.
    void GenerateCode(const KVDevice& device, std::string& out, const std::string& macro, int level) const override;

private:
    bool m_is_definition = false;
    std::int32_t m_letter = 0;
};
