// The macro call icon: calls a macro of the flowchart (a C function
// "TSM_" + name without parameters) or a macro of an attached component
// ("TSD_" + the component's display name + "_" + macro), which takes 8-bit
// parameters and may return a value into a flowchart variable. The
// component is known here by its display name alone; the document answers
// whether it exists.
#pragma once

#include "tessarin/document/command.h"
#include "tessarin/document/operands.h"

#include <memory>
#include <vector>

class KVMacroCallCmd : public KVCommand {
public:
    using Parameters = std::vector<std::unique_ptr<KVOperand>>;

    KVMacroCallCmd();

    const char* get_class_name() const override { return "KVMacroCallCmd"; }
    // Label, macro name, component flag, component display name, the
    // parameters as a list of KVOperand objects, the result operand in place.
    void Serialize(Archive& ar) override;

    // The name as stored (what the record writes). Empty: the icon calls
    // nothing.
    const std::string& get_macro_name() const { return m_macro; }
    void set_macro_name(std::string macro) {
        m_macro = std::move(macro);
        m_called.clear();
    }
    // The name the call is shown, simulated and compiled by: a component
    // names its macros in the user's language, and a flowchart made in
    // another one stores the other language's name, which the document
    // resolves (set_called_name) when the icons come in. The stored name
    // while none is resolved.
    const std::string& get_called_name() const { return m_called.empty() ? m_macro : m_called; }
    void set_called_name(std::string called) { m_called = std::move(called); }
    bool is_component_macro() const { return m_is_component; }
    void set_component_macro(bool is_component) { m_is_component = is_component; }
    const std::string& GetInstanceName() const { return m_instance; }
    void set_instance_name(std::string instance) { m_instance = std::move(instance); }
    // The dialog edits the icon's own list.
    Parameters& get_parameters() { return m_parameters; }
    const Parameters& get_parameters() const { return m_parameters; }
    // A variable receives the result; the constant 0 ignores it.
    const KVOperand& get_return_variable() const { return m_return; }
    void set_return_variable(const KVOperand& result) { m_return = result; }

    KVCommand* HitTest(std::int32_t x, std::int32_t y) override;
    // The macro name; a component call with parameters adds "(p1, p2)".
    std::string GetDisplayText() const override;
    void GenerateCode(const KVDevice& device, std::string& out, const std::string& macro, int level) const override;
    bool CallsMacro(std::string_view macro, const std::string* instance) const override;
    // Component calls only: the result or a parameter is the variable.
    void CollectVariableNames(std::vector<std::string>& names) const override;
    // Enters a flowchart macro or calls the component's macro.
    std::int64_t Simulate(KVSimContext& engine, KVDevice& device, CKelvarDoc& document) override;

private:
    std::string m_macro;
    std::string m_called;
    bool m_is_component = false;
    std::string m_instance;
    Parameters m_parameters;
    KVOperand m_return;
};
