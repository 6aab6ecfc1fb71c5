// The calculation icon: calculation lines "variable = expression", run and
// written in order, each seeing what the lines before it stored.
#pragma once

#include "tessarin/document/calculation.h"
#include "tessarin/document/command.h"

#include <memory>
#include <vector>

class KVCalculationCmd : public KVCommand {
public:
    using Lines = std::vector<std::unique_ptr<Calculation>>;

    KVCalculationCmd();

    const char* get_class_name() const override { return "KVCalculationCmd"; }
    // Label, then the lines as a list of Calculation objects.
    void Serialize(Archive& ar) override;

    // The icon's own lines; the properties dialog edits them in place.
    Lines& get_lines() { return m_lines; }
    const Lines& get_lines() const { return m_lines; }

    KVCommand* HitTest(std::int32_t x, std::int32_t y) override;
    // The first line as the user wrote it; "" without lines.
    std::string GetDisplayText() const override;
    void GenerateCode(const KVDevice& device, std::string& out, const std::string& macro, int level) const override;
    bool UsesVariable(std::string_view name) const override;
    void CollectVariableNames(std::vector<std::string>& names) const override;
    bool find_compile_problem(KVCompileProblem& problem) const override;
    std::int64_t Simulate(KVSimContext& engine, KVDevice& device, CKelvarDoc& document) override;

private:
    Lines m_lines;
};
