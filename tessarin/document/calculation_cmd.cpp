#include "tessarin/document/calculation_cmd.h"

#include "tessarin/document/expr_parser.h"

KVCalculationCmd::KVCalculationCmd() : KVCommand("Calculation") {}

void KVCalculationCmd::Serialize(Archive& ar) {
    KVCommand::Serialize(ar);
    ar.serialize_object_list<Calculation>(m_lines);
}

KVCommand* KVCalculationCmd::HitTest(std::int32_t, std::int32_t) { return this; }

std::string KVCalculationCmd::GetDisplayText() const {
    return m_lines.empty() ? std::string() : m_lines.front()->GetLineText();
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
        KVExprParser parser;
        std::string reason = parser.compile_problem(line->expression());
        if (!reason.empty()) {
            problem = {this, line->GetLineText(), std::move(reason)};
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
