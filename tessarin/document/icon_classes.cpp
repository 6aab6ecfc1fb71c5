#include "tessarin/document/archive.h"
#include "tessarin/document/calculation_cmd.h"
#include "tessarin/document/ccode_cmd.h"
#include "tessarin/document/command.h"
#include "tessarin/document/conpt_cmd.h"
#include "tessarin/document/decision_cmd.h"
#include "tessarin/document/delay_cmd.h"
#include "tessarin/document/flowline.h"
#include "tessarin/document/interrupt_cmd.h"
#include "tessarin/document/io_cmd.h"
#include "tessarin/document/loop_cmd.h"
#include "tessarin/document/macro_call_cmd.h"

namespace {

template <class T>
void AddClass(ClassRegistry& classes) {
    classes.Register(T().GetClassName(), [] { return std::make_unique<T>(); });
}

// An icon that needs nothing of the flowline it is made for.
template <class T>
void AddPlainFactory(int command_id) {
    RegisterIconFactory(command_id, [](KVFlowline&) { return std::make_unique<T>(); });
}

// A decision or loop whose branches lie in the flowline's macro.
template <class T>
void AddBranchingFactory(int command_id) {
    RegisterIconFactory(command_id, [](KVFlowline& flowline) {
        auto icon = std::make_unique<T>();
        icon->InitBranches(flowline.GetName());
        return icon;
    });
}

}  // namespace

// The icon classes register here: their archive names into the given registry
// (not through ModelClasses(), which is being built when this runs) and the
// insert command that makes each (RegisterIconFactory).
void RegisterIconClasses(ClassRegistry& classes) {
    AddClass<KVCalculationCmd>(classes);
    AddClass<KVCCodeCmd>(classes);
    AddClass<KVConPtCmd>(classes);
    AddClass<KVDecisionCmd>(classes);
    AddClass<KVDelayCmd>(classes);
    AddClass<KVInputCmd>(classes);
    AddClass<KVInterruptCmd>(classes);
    AddClass<KVLoopCmd>(classes);
    AddClass<KVMacroCallCmd>(classes);
    AddClass<KVOutputCmd>(classes);

    AddPlainFactory<KVInputCmd>(ID_INSERT_INPUT);
    AddPlainFactory<KVOutputCmd>(ID_INSERT_OUTPUT);
    AddPlainFactory<KVDelayCmd>(ID_INSERT_DELAY);
    AddBranchingFactory<KVDecisionCmd>(ID_INSERT_DECISION);
    // The flowline refuses a definition itself (with its message) when no
    // letter is free.
    RegisterIconFactory(ID_INSERT_CONNECTION_DEFINITION, [](KVFlowline& flowline) -> std::unique_ptr<KVCommand> {
        const int letter = flowline.FreeConnectionId();
        if (letter < 0) {
            return nullptr;
        }
        return std::make_unique<KVConPtCmd>(true, letter);
    });
    RegisterIconFactory(ID_INSERT_CONNECTION_JUMP, [](KVFlowline& flowline) {
        const int letter = flowline.LastDefinedConnectionId();
        return std::make_unique<KVConPtCmd>(false, letter < 0 ? 0 : letter);
    });
    AddBranchingFactory<KVLoopCmd>(ID_INSERT_LOOP);
    AddPlainFactory<KVMacroCallCmd>(ID_INSERT_MACRO_CALL);
    AddPlainFactory<KVCalculationCmd>(ID_INSERT_CALCULATION);
    AddPlainFactory<KVInterruptCmd>(ID_INSERT_INTERRUPT);
    AddPlainFactory<KVCCodeCmd>(ID_INSERT_C_CODE);
}
