/*
 * Runs a list of calculation lines as one flowchart icon. Code generation, checks, name queries
 * and simulation walk the lines from front to back and leave the work on a line to Calculation.
 * The order of the list is therefore the order of the generated statements and of the simulated
 * stores.
 */
#include "tessarin/document/calculation_cmd.h"

#include "tessarin/document/document.h"
#include "tessarin/document/icon_kind.h"
#include "tessarin/document/sim_context.h"

KVCalculationCmd::KVCalculationCmd() : KVCommand("Calculation") {}

void KVCalculationCmd::Serialize(Archive& ar) {
    KVCommand::Serialize(ar);
    ar.serialize_object_list<Calculation>(m_lines);
}

KVCommand* KVCalculationCmd::HitTest(std::int32_t, std::int32_t) { return this; }

std::string KVCalculationCmd::GetDisplayText() const {
    if (m_lines.empty()) return {};
    std::string first = m_lines.front()->GetLineText();
    if (m_lines.size() == 1) return first;
    // The lines that follow are counted after the first; a long first line
    // is cut so that the count still shows within the drawn text.
    const std::string more = " (+" + std::to_string(m_lines.size() - 1) + " more)";
    // TEXT_LIMIT is 25. With three lines, " (+2 more)" takes 10, so a first line of 20 is cut to
    // 12 plus "...", 25 in all. The second test keeps the unsigned subtraction from wrapping.
    if (first.size() + more.size() > TEXT_LIMIT && TEXT_LIMIT > more.size() + 3)
        first = first.substr(0, TEXT_LIMIT - more.size() - 3) + "...";
    return first + more;
}

void KVCalculationCmd::GenerateCode(const KVDevice&, std::string& out, const std::string&, int level) const {
    const std::string tabs = Indent(level);
    std::string text;
    for (const auto& line : m_lines) {
        text += tabs + line->GenerateCode() + ";\n";
    }
    out += text;
}

bool KVCalculationCmd::find_compile_problem(KVCompileProblem& problem) const {
    for (const auto& line : m_lines) {
        const std::string& reason = line->compile_problem();
        if (!reason.empty()) {
            // The problem copies both texts but only points to the icon, so that pointer must not
            // be used after the icon is gone.
            problem = {this, line->GetLineText(), reason};
            return true;
        }
    }
    return false;
}

void KVCalculationCmd::CollectVariableNames(std::vector<std::string>& names) const {
    for (const auto& line : m_lines) line->CollectVariableNames(names);
}

bool KVCalculationCmd::UsesVariable(std::string_view name) const {
    for (const auto& line : m_lines) {
        if (line->UsesVariable(name)) {
            return true;
        }
    }
    return false;
}

std::int64_t KVCalculationCmd::Simulate(KVSimContext& engine, KVDevice&, CKelvarDoc& document) {
    std::int64_t cycles = 0;
    // Each line stores before the next runs: after "x = 1", "y = x + 1" gives y the value 2.
    for (const auto& line : m_lines) cycles += line->Simulate(document.get_variables());
    engine.RefreshVariables();
    return cycles;
}

IconKind calculation_kind() {
    return kind_of<KVCalculationCmd>(
        {{ID_INSERT_CALCULATION, "Insert a Calculation\nCalculation", made_plain<KVCalculationCmd>()}});
}
