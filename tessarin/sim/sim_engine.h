// KVSimEngine: runs a flowchart icon by icon on the simulated chip. It knows
// the macro and icon it stands on, keeps the call stack of macro calls, runs
// one icon per step, moves into and out of branches and macros, enters the
// interrupt macros when the chip raises an interrupt, counts the instruction
// cycles on the device and marks the icon it stands on.
//
// The screens are kept up to date only while the engine is not running free
// or is halted (the "updating" condition); everything goes to the observer.
#pragma once

#include "tessarin/document/device.h"
#include "tessarin/document/sim_context.h"
#include "tessarin/sim/sim_services.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CKelvarDoc;

// A position in a flowchart: the flowline, its current icon and the position
// (index in the flowline's icons) of the icon that comes next; -1 when the
// current icon is the flowline's last. The empty frame (no flowline) stands
// below "Main".
struct KVStackFrame {
    KVFlowline* flowline = nullptr;
    KVCommand* icon = nullptr;
    int next = -1;
    // The frame was stacked as the engine entered an interrupt: leaving the
    // macro ends the chip's interrupt.
    bool interrupt = false;
    friend bool operator==(const KVStackFrame&, const KVStackFrame&) = default;
};

// What the delay icons of the steps since the last look asked to wait: their
// milliseconds, and whether a countdown of seconds ran.
struct KVStepWaits {
    std::uint32_t milliseconds = 0;
    bool countdown = false;
};

class KVSimEngine : public KVSimContext {
public:
    // Takes the document's device (the document must have one), sets every
    // variable to 0 and stands, halted, on the begin terminal of "Main".
    // observer and wait may be null (no screens; no real-time waits).
    explicit KVSimEngine(CKelvarDoc& document, KVSimObserver* observer = nullptr, KVSimWait* wait = nullptr);
    ~KVSimEngine() override;
    KVSimEngine(const KVSimEngine&) = delete;
    KVSimEngine& operator=(const KVSimEngine&) = delete;

    // One step: the pin exchange, a due port B or RB0/INT interrupt or a
    // timer interrupt still owed, the current icon, a due timer interrupt,
    // and the move to the next step point. False when "Main" has ended.
    bool EngineStep();

    // KVSimContext.
    const std::string& get_macro_name() const override { return m_macro_name; }
    void SetPosition(KVFlowline* flowline, KVCommand* icon, int next) override;
    // Nothing happens for a name that is no macro of the document.
    void EnterMacro(const std::string& name, bool advance) override;
    std::int64_t SimulateComponentMacro(const std::string& instance, const std::string& macro,
                                        const std::vector<std::unique_ptr<KVOperand>>& parameters,
                                        const KVOperand& result, KVPort& ports) override;
    KVPort& get_pins() override { return m_pins; }
    bool is_break() const override { return m_break; }
    void RefreshVariables() override;
    void set_delay_running(bool running) override { m_delay_running = running; }
    void wait_milliseconds(std::uint32_t milliseconds) override;
    void wait_seconds(std::uint32_t seconds, bool running) override;
    // Searched once an icon: the flowchart is not edited while it runs, and
    // the place is checked before it is taken again.
    KVFlowline* holder_of(const KVCommand* icon, int& position) override;

    // Returns from the current macro; false when the call stack is empty
    // afterwards (the end of "Main").
    bool LeaveMacro();

    void RequestStepOver() { m_step_over_requested = true; }
    void ClearStepOver() { m_step_over_requested = false; }
    KVCommand* get_step_over_return_icon() const { return m_step_over_return; }

    void ClearCurrentHighlight();
    // A breakpoint on the current icon halts the engine (and ends a step
    // over); then, when updating, the icon is shown and marked.
    void ShowCurrentIcon();
    void RefreshAnalogueInputs();
    void RefreshCallStack();
    void RefreshChip();

    void set_break(bool halted) { m_break = halted; }
    bool is_running_free() const { return m_running_free; }
    void set_running_free(bool running_free) { m_running_free = running_free; }
    bool is_delay_running() const { return m_delay_running; }
    // The screens are kept up to date.
    bool is_updating() const { return !m_running_free || m_break; }

    KVCommand* get_current_icon() const { return m_current.icon; }
    KVAnalogueChannels* get_analogue_inputs() const { return m_analogue.get(); }
    CKelvarDoc& GetDocument() const { return m_document; }
    // The seconds countdown ended with Pause or Stop; taken once.
    DelayEnd take_delay_end();
    // While deferred, a delay icon's milliseconds are not waited for inside
    // its step: the one who paces the steps waits them before the next step,
    // and the program stays responsive meanwhile. Either way they are noted.
    void set_waits_deferred(bool deferred) { m_waits_deferred = deferred; }
    // The waits noted since the last call.
    KVStepWaits take_waits();

private:
    // The icon at the position becomes current and next moves one further;
    // false when there is no next position.
    bool Advance();
    // The end of a branch: back to its owner, which runs again or is passed.
    void leave_branch();
    // The chip enters the interrupt and the engine its macro, when the
    // document has that macro.
    void EnterInterrupt(const char* name, bool advance);

    CKelvarDoc& m_document;
    KVDevice& m_device;
    KVSimObserver* m_observer;
    KVSimWait* m_wait;
    KVPort m_pins;
    std::unique_ptr<KVAnalogueChannels> m_analogue;
    std::vector<KVStackFrame> m_call_stack;
    KVStackFrame m_current;
    std::string m_macro_name;
    bool m_break = true;
    bool m_running_free = false;
    bool m_step_over_requested = false;
    KVCommand* m_step_over_return = nullptr;
    bool m_saved_running_free = false;
    bool m_delay_running = false;
    DelayEnd m_delay_end = DelayEnd::Finished;
    bool m_waits_deferred = false;
    KVStepWaits m_waits;
    // Where the icons asked for so far lie: the macro, the flowline holding
    // each and its position there (a loop's body ends, a loop repeats, a
    // jump goes to its point many times over).
    struct Place {
        const KVFlowline* macro;
        KVFlowline* holder;
        int position;
    };
    std::unordered_map<const KVCommand*, Place> m_places;
};
