// KVSimContext: what an icon sees of the simulation engine while it runs on
// the simulated chip. The engine itself lives above the flowchart model (in
// tessarin/sim) and implements this; the icons' Simulate and OnBranchEnd reach
// it only through these operations, so the model does not depend on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CKelvarDoc;
class KVCommand;
class KVFlowline;
class KVOperand;
class KVPort;

class KVSimContext {
public:
    virtual ~KVSimContext() = default;

    // The name of the macro the engine stands in (a branch belongs to its
    // macro's name).
    virtual const std::string& get_macro_name() const = 0;
    // Moves the engine: the icon becomes the current one and the icon at the
    // position next (an index into the flowline's icons; -1 none) runs next.
    virtual void SetPosition(KVFlowline* flowline, KVCommand* icon, int next) = 0;
    // Enters a flowchart macro; with advance the frame kept for the return
    // points after the current icon.
    virtual void EnterMacro(const std::string& name, bool advance) = 0;
    // Calls a component's macro with the parameters' byte values; the pins
    // the component changed are set in ports. The instruction cycles of the
    // call.
    virtual std::int64_t SimulateComponentMacro(const std::string& instance, const std::string& macro,
                                                const std::vector<std::unique_ptr<KVOperand>>& parameters,
                                                const KVOperand& result, KVPort& ports) = 0;
    // The engine's working copy of the chip's ports.
    virtual KVPort& get_pins() = 0;
    // The simulation is halted (no next step is timed).
    virtual bool is_break() const = 0;
    // The variables changed (the variables window re-reads them when the
    // screen is being updated).
    virtual void RefreshVariables() = 0;

    // A delay icon runs: the flag is set for the duration of its wait.
    virtual void set_delay_running(bool running) = 0;
    // Waits in real time.
    virtual void wait_milliseconds(std::uint32_t milliseconds) = 0;
    // The seconds countdown, which the user may cut short (and then pause or
    // stop the simulation when running).
    virtual void wait_seconds(std::uint32_t seconds, bool running) = 0;
    // The flowline of the running macro that holds the icon, and the icon's
    // position there; null (and -1) when the icon is not in that macro.
    virtual KVFlowline* holder_of(const KVCommand* icon, int& position) = 0;
};

// Helpers of the kinds' steps (icon_sim.cpp).
// Makes the branch run next, from its begin terminal.
void enter_branch(KVSimContext& engine, KVFlowline& branch);
