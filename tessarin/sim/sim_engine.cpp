/*
 * Steps a flowchart icon by icon on the simulated device, with m_current as the position that
 * moves. EngineStep drives the rest: component pins come into m_pins, a due interrupt may stack
 * the waiting icon, the current icon is simulated and its cycles counted, the pins go back to the
 * device and out to the components, and a loop moves m_current to the next step point. Entering a
 * macro stacks m_current and leaving one restores it. Observer calls depend on is_updating(), so
 * the moment at which m_break or m_running_free changes decides whether an icon's mark is set or
 * removed.
 */
#include "tessarin/sim/sim_engine.h"

#include "tessarin/document/document.h"
#include "tessarin/document/flowline.h"
#include "tessarin/sim/pin_exchange.h"

#include <string_view>

namespace {

// The position after index, or -1 past the last icon.
int position_after(const KVFlowline& flowline, int index) {
    // With three icons, index 1 gives 2 and index 2 gives -1. The cast keeps the comparison
    // signed.
    return index + 1 < static_cast<int>(flowline.icons().size()) ? index + 1 : -1;
}

}  // namespace

// The device is dereferenced at once, so the document must have one before the engine is made.
// EnterMacro comes last and stacks the still empty m_current; popping that frame is how LeaveMacro
// later recognises the end of the run.
KVSimEngine::KVSimEngine(CKelvarDoc& document, KVSimObserver* observer, KVSimWait* wait)
    : m_document(document), m_device(*document.GetDevice()), m_observer(observer), m_wait(wait),
      m_pins(m_device.GetPortCount()) {
    // Without converters m_analogue stays null, which is why its users test it first.
    if (m_device.GetADCCount() > 0) {
        m_analogue = std::make_unique<KVAnalogueChannels>(m_device.GetADCCount());
        MarkAnalogueChannels(m_document, *m_analogue);
        m_device.CopyADCFrom(*m_analogue);
    }
    m_document.get_variables().ResetValues();
    RefreshChip();
    EnterMacro(MAIN_MACRO_NAME, false);
}

// The marked icon belongs to the document and outlives the engine, so its mark is taken off here.
KVSimEngine::~KVSimEngine() { ClearCurrentHighlight(); }

// On false the frame is left as it was; EngineStep then looks at its flowline to choose between
// leaving a branch and leaving the macro.
bool KVSimEngine::Advance() {
    if (m_current.flowline == nullptr || m_current.next < 0) return false;
    m_current.icon = m_current.flowline->icon_at(m_current.next);
    m_current.next = position_after(*m_current.flowline, m_current.next);
    return true;
}

// Looks only inside the running macro: an icon of another macro gives null and position -1. A
// remembered place whose macro or icon no longer matches is searched for again and overwritten.
KVFlowline* KVSimEngine::holder_of(const KVCommand* icon, int& position) {
    position = -1;
    KVFlowline* macro = m_document.FindMacro(m_macro_name);
    if (macro == nullptr || icon == nullptr) return nullptr;
    if (const auto known = m_places.find(icon); known != m_places.end()) {
        const Place& place = known->second;
        if (place.macro == macro && place.holder->icon_at(place.position) == icon) {
            position = place.position;
            return place.holder;
        }
    }
    KVFlowline* holder = macro->FindOwnerFlowline(icon);
    if (holder == nullptr) return nullptr;
    position = holder->Find(icon);
    m_places[icon] = Place{macro, holder, position};
    return holder;
}

void KVSimEngine::leave_branch() {
    KVCommand* owner = m_current.flowline->get_owner();
    int position = -1;
    KVFlowline* holder = holder_of(owner, position);
    if (holder == nullptr) {
        // A branch outside the running macro cannot be left: end here.
        m_current = KVStackFrame{};
        return;
    }
    m_current.flowline = holder;
    // OnBranchEnd decides whether the owner is done. For an owner at position 2, false leaves next
    // at 2, so Advance makes the owner current again; true sets it to 3, so the icon after the
    // owner follows.
    if (owner->OnBranchEnd(*this, m_device, m_document)) position = position_after(*holder, position);
    m_current.next = position;
    Advance();
}

// The order matters: the interrupt tests need the pins as the components now drive them, and the
// components must see the pins as the icon left them. False means there is nothing left to run.
bool KVSimEngine::EngineStep() {
    m_device.CopyPortsTo(m_pins);
    ReadComponentPins(m_document, m_pins);
    if (m_analogue) ReadAnalogueInputs(m_document, *m_analogue);

    // An interrupt due before the icon runs first; the icon waits on the stack.
    const char* interrupt = nullptr;
    // At most one interrupt is entered here, the port B change before the INT pin and that before
    // the timer.
    if (m_device.PortBChangeDue(m_pins))
        interrupt = PORT_B_INTERRUPT_MACRO;
    else if (m_device.IntPinEdgeDue(m_pins))
        interrupt = INT_PIN_INTERRUPT_MACRO;
    // Timer overflows still due when the last interrupt ended (an icon
    // passed several) run the interrupt once each before the next icon.
    else if (m_device.TimerInterruptDue())
        interrupt = TIMER_INTERRUPT_MACRO;
    // Without advance the waiting icon is stacked unrun. The interrupt macro's first icon becomes
    // current and is the one simulated below, in this same step.
    if (interrupt != nullptr) EnterInterrupt(interrupt, false);

    if (m_current.icon != nullptr) m_device.AddCycles(m_current.icon->Simulate(*this, m_device, m_document));
    // A step over request lasts for one step. Clearing it before the timer check below keeps an
    // interrupt entered there from being taken for the macro to step over.
    ClearStepOver();

    m_device.CopyPortsFrom(m_pins);
    RefreshChip();
    RefreshAnalogueInputs();
    WriteComponentPins(m_document, m_pins);

    // The icon just run is finished: the interrupt returns to the icon after it.
    if (m_device.TimerInterruptDue()) EnterInterrupt(TIMER_INTERRUPT_MACRO, true);

    ClearCurrentHighlight();
    // Icons that are no step points are passed without being simulated. If a macro was entered
    // since the icon ran, the first Advance moves from its icon 0 to icon 1.
    for (;;) {
        if (Advance()) {
            if (m_current.icon == nullptr || m_current.icon->IsStepPoint()) break;
        } else if (m_current.flowline == nullptr || m_current.flowline->get_owner() == nullptr) {
            if (!LeaveMacro()) return false;
            // A return makes the stacked icon current without advancing: it is either an icon that
            // waited for an interrupt or the one already advanced to on entry, so it must be
            // tested before the loop moves on.
            if (m_current.icon == nullptr || m_current.icon->IsStepPoint()) break;
        } else {
            leave_branch();
            if (m_current.flowline == nullptr) return false;
            if (m_current.icon == nullptr || m_current.icon->IsStepPoint()) break;
        }
    }
    ShowCurrentIcon();
    return true;
}

void KVSimEngine::EnterInterrupt(const char* name, bool advance) {
    // Without the macro the chip must not enter the interrupt either, since only leaving a frame
    // flagged as interrupt calls LeaveInterrupt.
    if (m_document.FindMacro(name) == nullptr) return;
    m_device.EnterInterrupt();
    // The chip's interrupt function spends its own cycles around the macro.
    if (std::string_view(name) == TIMER_INTERRUPT_MACRO) m_device.AddCycles(m_device.GetTimerInterruptCycles());
    EnterMacro(name, advance);
    // The flag goes on the frame EnterMacro has just stacked, not on m_current, because LeaveMacro
    // reads it there.
    m_call_stack.back().interrupt = true;
}

// The old icon's mark has to go before m_current is replaced, as ClearCurrentHighlight knows only
// the current icon. The new icon is not marked here.
void KVSimEngine::SetPosition(KVFlowline* flowline, KVCommand* icon, int next) {
    ClearCurrentHighlight();
    m_current = KVStackFrame{flowline, icon, next};
}

void KVSimEngine::EnterMacro(const std::string& name, bool advance) {
    KVFlowline* macro = m_document.FindMacro(name);
    if (macro == nullptr) return;
    // Must come before Advance changes the icon and before a step over sets m_running_free, after
    // which nothing would be unmarked.
    ClearCurrentHighlight();
    if (advance) Advance();
    // The icon to return to is taken after Advance, so for a call it is the one after the calling
    // icon. The macro then runs free until LeaveMacro meets that icon again or a breakpoint halts
    // it.
    if (m_step_over_requested && m_step_over_return == nullptr) {
        m_step_over_return = m_current.icon;
        m_saved_running_free = m_running_free;
        m_running_free = true;
        m_break = false;
    }
    m_call_stack.push_back(m_current);
    m_macro_name = name;
    if (is_updating() && m_observer) m_observer->ShowMacro(*macro, nullptr);
    m_current = KVStackFrame{macro, macro->icon_at(0), position_after(*macro, 0)};
    RefreshCallStack();
    ShowCurrentIcon();
}

bool KVSimEngine::LeaveMacro() {
    if (m_call_stack.empty()) {
        m_current = KVStackFrame{};
        return false;
    }
    // Only a macro the engine entered as an interrupt ends the chip's
    // interrupt: an interrupt macro that an icon calls (perhaps from inside
    // a running interrupt) leaves the chip's state alone.
    if (m_call_stack.back().interrupt) m_device.LeaveInterrupt();
    m_current = m_call_stack.back();
    // Otherwise an ordinary macro call made from this position would stack the flag again, and its
    // return would end an interrupt on the chip.
    m_current.interrupt = false;
    m_call_stack.pop_back();
    if (m_current.flowline != nullptr) {
        m_macro_name = m_current.flowline->GetName();
        // Running free, the return shows nothing: the screens catch up where
        // the run halts.
        if (is_updating() && m_observer) {
            if (const KVFlowline* macro = m_document.FindMacro(m_macro_name)) m_observer->ShowMacro(*macro, nullptr);
        }
        RefreshCallStack();
    }
    // The step over is complete: the earlier running mode comes back and the engine halts on the
    // icon it returned to.
    if (m_step_over_return != nullptr && m_step_over_return == m_current.icon) {
        m_step_over_return = nullptr;
        m_running_free = m_saved_running_free;
        m_break = true;
    }
    // With a macro called from "Main" the stack holds two frames: its return leaves one and gives
    // true, and the end of "Main" leaves none and gives false.
    return !m_call_stack.empty();
}

// An unknown or unavailable component, or a macro name it does not list, costs 0 cycles and
// changes nothing. The name's index in the component's list identifies the macro in the later
// calls.
std::int64_t KVSimEngine::SimulateComponentMacro(const std::string& instance, const std::string& macro,
                                                 const std::vector<std::unique_ptr<KVOperand>>& parameters,
                                                 const KVOperand& result, KVPort& ports) {
    const KVComponent* entry = m_document.find_component(instance);
    if (entry == nullptr || !entry->is_available()) return 0;
    tessarin::ITessarinComponent& component = *entry->get_component();

    tessarin::Variant names;
    check_component_result(component.get_MacroNames(&names), *entry, "MacroNames");
    const std::vector<std::string>& list = names.as_strings();
    std::int32_t index = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == macro) {
            index = static_cast<std::int32_t>(i);
            break;
        }
    }
    if (index < 0) return 0;

    std::vector<std::uint8_t> bytes;
    for (const auto& parameter : parameters) {
        // One byte for each parameter, in order: a constant's own value, or the present value of
        // the variable named by its text.
        bytes.push_back(parameter->is_constant() ? parameter->GetByteValue()
                                                 : m_document.get_variables().GetVariableValue(parameter->GetText()));
    }
    std::uint8_t returned = 0;
    tessarin::Variant affected;
    std::int32_t cycles = 0;
    check_component_result(
        component.SimMacroCall(index, tessarin::Variant::bytes(std::move(bytes)), &returned, &affected, &cycles),
        *entry, "SimMacroCall");

    if (affected.is_array_of(tessarin::VT_I4)) {
        tessarin::Variant levels;
        check_component_result(component.SimReadPins(&levels), *entry, "SimReadPins");
        const std::vector<std::int32_t>& level = levels.as_longs();
        // The affected entries are pin numbers that also index the levels. Pin 3 with a nonzero
        // level[3], on port 1 bit 4, sets that bit; a pin beyond the levels counts as low and
        // clears its bit.
        for (const std::int32_t pin : affected.as_longs()) {
            std::int32_t port = -1;
            std::int32_t bit = -1;
            check_component_result(component.get_Port(pin, &port), *entry, "Port");
            check_component_result(component.get_Bit(pin, &bit), *entry, "Bit");
            // A pin without both a port and a bit has nothing to change on the chip.
            if (port == -1 || bit == -1) continue;
            const bool high =
                pin >= 0 && static_cast<std::size_t>(pin) < level.size() && level[static_cast<std::size_t>(pin)] != 0;
            if (high)
                ports.SetBit(port, bit);
            else
                ports.ClearBit(port, bit);
        }
    }

    std::int32_t is_function = 0;
    check_component_result(component.get_MacroIsFunction(index, &is_function), *entry, "MacroIsFunction");
    if (is_function != 0 && !result.is_constant()) {
        m_document.get_variables().SetVariableValue(result.GetText(), returned);
        RefreshVariables();
    }
    // Three parameters and 10 cycles reported by the component give 2 + 6 + 10 = 18.
    return 2 + 2 * static_cast<std::int64_t>(parameters.size()) + cycles;
}

void KVSimEngine::ClearCurrentHighlight() {
    if (m_current.icon == nullptr || !is_updating()) return;
    m_current.icon->SetCurrent(false);
    if (m_observer) m_observer->icon_highlighted(*m_current.icon, false);
}

void KVSimEngine::ShowCurrentIcon() {
    if (m_current.icon == nullptr) return;
    if (m_current.icon->HasBreakpoint()) {
        // Set before the is_updating() test below, so a breakpoint met while running free still
        // gets its icon shown and marked.
        m_break = true;
        // A breakpoint ends a step over; the screens resume as before it.
        if (m_step_over_return != nullptr) m_running_free = m_saved_running_free;
        m_step_over_return = nullptr;
    }
    if (!is_updating()) return;
    if (m_observer) {
        if (const KVFlowline* macro = m_document.FindMacro(m_macro_name)) m_observer->ShowMacro(*macro, m_current.icon);
    }
    m_current.icon->SetCurrent(true);
    if (m_observer) m_observer->icon_highlighted(*m_current.icon, true);
}

void KVSimEngine::RefreshVariables() {
    if (is_updating() && m_observer) m_observer->variables_changed();
}

void KVSimEngine::RefreshAnalogueInputs() {
    if (is_updating() && m_analogue && m_observer) m_observer->analogue_changed(*m_analogue);
}

void KVSimEngine::RefreshCallStack() {
    if (!is_updating() || !m_observer) return;
    // Innermost first: when "Main" called A and A called B, the list is B, A, "Main". The empty
    // frame at the bottom is left out.
    std::vector<std::string> names{m_macro_name};
    for (auto frame = m_call_stack.rbegin(); frame != m_call_stack.rend(); ++frame) {
        if (frame->flowline != nullptr) names.push_back(frame->flowline->GetName());
    }
    m_observer->call_stack_changed(names);
}

void KVSimEngine::RefreshChip() {
    if (is_updating() && m_observer) m_observer->chip_changed();
}

void KVSimEngine::wait_milliseconds(std::uint32_t milliseconds) {
    // Adds up, so several delays before the next take_waits() count together.
    m_waits.milliseconds += milliseconds;
    if (m_wait && !m_waits_deferred) m_wait->wait_milliseconds(milliseconds);
}

void KVSimEngine::wait_seconds(std::uint32_t seconds, bool running) {
    m_waits.countdown = true;
    // Deferral does not apply to a countdown: it is waited for here, and how it ended is kept for
    // take_delay_end().
    if (m_wait) m_delay_end = m_wait->wait_seconds(seconds, running);
}

KVStepWaits KVSimEngine::take_waits() {
    const KVStepWaits waits = m_waits;
    m_waits = {};
    return waits;
}

DelayEnd KVSimEngine::take_delay_end() {
    const DelayEnd end = m_delay_end;
    // Reset so that a Pause or Stop from one countdown is not reported again after a later step.
    m_delay_end = DelayEnd::Finished;
    return end;
}
