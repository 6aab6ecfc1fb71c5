/*
 * Calls either a macro of the flowchart or a macro of a component instance, with m_is_component
 * choosing between them throughout. The choice decides the prefix in the C text, which variables
 * are reported and how the simulation runs the call. An empty macro name makes no code and takes
 * no cycles.
 */
#include "tessarin/document/macro_call_cmd.h"

#include "tessarin/document/icon_kind.h"
#include "tessarin/document/sim_context.h"

KVMacroCallCmd::KVMacroCallCmd() : KVCommand("Call Macro") {}

void KVMacroCallCmd::Serialize(Archive& ar) {
    KVCommand::Serialize(ar);
    ar.exchange(m_macro);
    ar.exchange_flag(m_is_component);
    ar.exchange(m_instance);
    ar.serialize_object_list<KVOperand>(m_parameters);
    m_return.Serialize(ar);
}

KVCommand* KVMacroCallCmd::HitTest(std::int32_t, std::int32_t) { return this; }

namespace {

template <class Parameters, class Text>
std::string join_parameters(const Parameters& parameters, Text text) {
    std::string joined;
    for (const auto& parameter : parameters) {
        if (!joined.empty()) {
            joined += ", ";
        }
        joined += text(*parameter);
    }
    return joined;
}

}  // namespace

std::string KVMacroCallCmd::GetDisplayText() const {
    if (!m_is_component || m_parameters.empty()) {
        return get_called_name();
    }
    return get_called_name() + "(" + join_parameters(m_parameters, [](const KVOperand& p) { return p.GetText(); }) +
           ")";
}

void KVMacroCallCmd::GenerateCode(const KVDevice&, std::string& out, const std::string&, int level) const {
    if (m_macro.empty()) {
        return;
    }
    std::string line = Indent(level);
    if (m_is_component) {
        // Only a component call stores a result, and only into a variable. Return variable r,
        // instance X, macro M and operands a and b give "r = TSD_X_M(a, b);", if those codes are
        // the plain names; the other kind starts with "TSM_".
        if (!m_return.is_constant()) {
            line += m_return.GetCode() + " = ";
        }
        line += "TSD_" + m_instance + "_";
    } else {
        line += "TSM_";
    }
    line += get_called_name() + "(" + join_parameters(m_parameters, [](const KVOperand& p) { return p.GetCode(); }) +
            ");\n";
    out += line;
}

bool KVMacroCallCmd::CallsMacro(std::string_view macro, const std::string* instance) const {
    // The instance pointer selects the kind of call sought. With an instance, an empty macro name
    // matches any call to that instance; with null, an empty name matches nothing.
    if (instance != nullptr) {
        return m_is_component && m_instance == *instance && (macro.empty() || macro == get_called_name());
    }
    return !macro.empty() && !m_is_component && macro == m_macro;
}

void KVMacroCallCmd::CollectVariableNames(std::vector<std::string>& names) const {
    if (!m_is_component) return;
    for (const auto& parameter : m_parameters)
        if (!parameter->is_constant()) names.push_back(parameter->GetText());
    if (!m_return.is_constant()) names.push_back(m_return.GetText());
}

std::int64_t KVMacroCallCmd::Simulate(KVSimContext& engine, KVDevice&, CKelvarDoc&) {
    if (m_macro.empty()) return 0;
    if (!m_is_component) {
        // The engine is sent into the macro, and the 2 cycles returned are for the call alone. A
        // component macro is instead run by the engine within this step, which returns its result
        // as the cycles.
        engine.EnterMacro(m_macro, true);
        return 2;
    }
    return engine.SimulateComponentMacro(m_instance, get_called_name(), m_parameters, m_return, engine.get_pins());
}

IconKind macro_call_kind() {
    return kind_of<KVMacroCallCmd>(
        {{ID_INSERT_MACRO_CALL, "Insert a Macro Call\nMacro", made_plain<KVMacroCallCmd>()}});
}
