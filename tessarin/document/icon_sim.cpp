// How each icon runs on the simulated chip: its cycles, its effect on the
// variables, the ports and the interrupt sources, and where the engine goes
// next for the icons that branch, repeat, jump or call.
#include "tessarin/document/calculation_cmd.h"
#include "tessarin/document/conpt_cmd.h"
#include "tessarin/document/decision_cmd.h"
#include "tessarin/document/delay_cmd.h"
#include "tessarin/document/document.h"
#include "tessarin/document/interrupt_cmd.h"
#include "tessarin/document/io_cmd.h"
#include "tessarin/document/loop_cmd.h"
#include "tessarin/document/macro_call_cmd.h"
#include "tessarin/document/sim_context.h"

namespace {

// The operand's byte: a constant's value or the variable's simulated value.
std::uint8_t operand_value(const KVOperand& operand, const CKelvarDoc& document) {
    return operand.is_constant() ? operand.GetByteValue()
                                 : document.get_variables().GetVariableValue(operand.GetText());
}

// Makes the branch run next, from its begin terminal.
void enter_branch(KVSimContext& engine, KVFlowline& branch) {
    engine.SetPosition(&branch, branch.icons().front().get(), 0);
}

// The flowline of the running macro that holds the icon, and the icon's
// position there; null when the icon is not in that macro.
KVFlowline* holder_of(const KVCommand* icon, const KVSimContext& engine, const CKelvarDoc& document, int& position) {
    KVFlowline* macro = document.FindMacro(engine.get_macro_name());
    KVFlowline* holder = macro ? macro->FindOwnerFlowline(icon) : nullptr;
    position = holder ? holder->Find(icon) : -1;
    return holder;
}

}  // namespace

std::int64_t KVCommand::Simulate(KVSimContext&, KVDevice&, CKelvarDoc&) { return 0; }

bool KVCommand::OnBranchEnd(KVSimContext&, KVDevice&, CKelvarDoc&) { return true; }

void KVCommand::ResetSimulation() {}

void KVCommand::FinishSimulation() {}

void KVFlowline::ResetSimulation() {
    for (const auto& icon : m_icons) icon->ResetSimulation();
}

void KVFlowline::FinishSimulation() {
    for (const auto& icon : m_icons) icon->FinishSimulation();
}

void KVBranchingCmd::ResetSimulation() {
    for (int i = 0; i < BranchCount(); ++i) Branch(i).ResetSimulation();
}

void KVBranchingCmd::FinishSimulation() {
    for (int i = 0; i < BranchCount(); ++i) Branch(i).FinishSimulation();
}

std::int64_t KVCalculationCmd::Simulate(KVSimContext& engine, KVDevice&, CKelvarDoc& document) {
    std::int64_t cycles = 0;
    for (const auto& line : m_lines) cycles += line->Simulate(document.get_variables());
    engine.RefreshVariables();
    return cycles;
}

std::int64_t KVConPtCmd::Simulate(KVSimContext& engine, KVDevice&, CKelvarDoc& document) {
    if (m_is_definition) return 0;
    KVFlowline* macro = document.FindMacro(engine.get_macro_name());
    KVCommand* definition = nullptr;
    // The document refuses to simulate a jump without its definition; a
    // jump that still finds none stays where it is.
    if (macro == nullptr || !macro->FindConnectionDefinition(m_letter, definition)) return 2;
    int position = -1;
    if (KVFlowline* holder = holder_of(definition, engine, document, position))
        engine.SetPosition(holder, definition, position);
    return 2;
}

std::int64_t KVDecisionCmd::Simulate(KVSimContext& engine, KVDevice&, CKelvarDoc& document) {
    std::uint8_t value = 0;
    const std::int64_t cycles = Calculation::EvaluateExpression(get_condition(), value, document.get_variables());
    const int chosen = value != 0 ? true_branch() : 1 - true_branch();
    if (branch_has_icons(chosen)) enter_branch(engine, Branch(chosen));
    return cycles;
}

std::int64_t KVLoopCmd::Simulate(KVSimContext& engine, KVDevice&, CKelvarDoc& document) {
    const bool has_body = branch_has_icons(0);
    auto repeat = [&] {
        int position = -1;
        if (KVFlowline* holder = holder_of(this, engine, document, position))
            engine.SetPosition(holder, this, position);
    };
    auto evaluate = [&](std::uint8_t& value) {
        return std::int64_t{Calculation::EvaluateExpression(get_condition(), value, document.get_variables())};
    };
    std::uint8_t value = 0;
    if (m_test_at_start) {
        if (!m_ready_to_test) {
            m_ready_to_test = true;
            repeat();
            return 2;
        }
        const std::int64_t cycles = evaluate(value);
        if (value == 0) return cycles;
        if (has_body) {
            enter_branch(engine, Body());
        } else {
            m_ready_to_test = false;
            repeat();
        }
        return cycles;
    }
    if (m_ready_to_test) {
        if (has_body) {
            enter_branch(engine, Body());
        } else {
            m_ready_to_test = false;
            repeat();
        }
        return 0;
    }
    const std::int64_t cycles = evaluate(value);
    m_ready_to_test = true;
    if (value == 0) return cycles;
    repeat();
    return cycles + 2;
}

bool KVLoopCmd::OnBranchEnd(KVSimContext&, KVDevice&, CKelvarDoc&) {
    m_ready_to_test = false;
    return false;
}

void KVLoopCmd::ResetSimulation() {
    m_ready_to_test = true;
    KVBranchingCmd::ResetSimulation();
}

std::int64_t KVMacroCallCmd::Simulate(KVSimContext& engine, KVDevice&, CKelvarDoc&) {
    if (m_macro.empty()) return 0;
    if (!m_is_component) {
        engine.EnterMacro(m_macro, true);
        return 2;
    }
    return engine.SimulateComponentMacro(m_instance, get_called_name(), m_parameters, m_return, engine.get_pins());
}

std::int64_t KVDelayCmd::Simulate(KVSimContext& engine, KVDevice&, CKelvarDoc& document) {
    engine.set_delay_running(true);
    const std::int64_t amount =
        m_amount.is_constant() ? m_amount.GetIntValue() : document.get_variables().GetVariableValue(m_amount.GetText());
    // Instruction cycles per millisecond at the document's clock; in 64 bits
    // so that the longest delay at the fastest clock cannot overflow.
    const std::int64_t per_ms = (static_cast<std::int64_t>(document.get_clock()) / 4) / 1000;
    std::int64_t cycles = per_ms * amount;
    const auto wait = static_cast<std::uint32_t>(amount < 0 ? 0 : amount);
    if (m_milliseconds) {
        engine.wait_milliseconds(wait);
    } else {
        cycles *= 1000;
        engine.wait_seconds(wait, !engine.is_break());
    }
    engine.set_delay_running(false);
    return cycles;
}

std::int64_t KVInputCmd::Simulate(KVSimContext& engine, KVDevice& device, CKelvarDoc& document) {
    // The chip reads 0 from the bits its port lacks, whatever was written there.
    std::uint8_t value =
        static_cast<std::uint8_t>(engine.get_pins().GetPort(GetPort()) & device.GetPortMask(GetPort()));
    std::int64_t cycles = 7;
    if (is_one_bit() || is_masked()) {
        value = static_cast<std::uint8_t>(value & (get_mask() & 255));
        cycles = is_one_bit() ? 12 : 8;
    }
    if (!get_operand().is_constant()) document.get_variables().SetVariableValue(get_operand().GetText(), value);
    engine.RefreshVariables();
    return cycles;
}

std::int64_t KVOutputCmd::Simulate(KVSimContext& engine, KVDevice&, CKelvarDoc& document) {
    const std::uint8_t value = operand_value(get_operand(), document);
    const auto mask = static_cast<std::uint8_t>(get_mask() & 255);
    KVPort& pins = engine.get_pins();
    if (is_one_bit()) {
        pins.SetPortMasked(GetPort(), value != 0 ? mask : 0, mask);
        return 16;
    }
    if (is_masked()) {
        pins.SetPortMasked(GetPort(), value, mask);
        return 9;
    }
    pins.SetPort(GetPort(), value);
    return 7;
}

std::int64_t KVInterruptCmd::Simulate(KVSimContext&, KVDevice& device, CKelvarDoc&) {
    std::int64_t cycles = 3;
    if (m_source == INT_SOURCE_TIMER && m_enable) {
        device.SetPrescaler(m_prescaler);
        cycles = 10;
    }
    device.SetInterruptEnabled(m_source, m_enable);
    return cycles;
}
