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
void add_class(ClassRegistry& classes) {
    classes.Register(T().get_class_name(), [] { return std::make_unique<T>(); });
}

// An icon that needs nothing of the flowline it is made for.
template <class T>
void add_plain_factory(int command_id) {
    register_icon_factory(command_id, [](KVFlowline&) { return std::make_unique<T>(); });
}

// A decision or loop whose branches lie in the flowline's macro.
template <class T>
void add_branching_factory(int command_id) {
    register_icon_factory(command_id, [](KVFlowline& flowline) {
        auto icon = std::make_unique<T>();
        icon->init_branches(flowline.GetName());
        return icon;
    });
}

}  // namespace

// The icon classes register here: their archive names into the given registry
// (not through model_classes(), which is being built when this runs) and the
// insert command that makes each (register_icon_factory).
void register_icon_classes(ClassRegistry& classes) {
    add_class<KVCalculationCmd>(classes);
    add_class<KVCCodeCmd>(classes);
    add_class<KVConPtCmd>(classes);
    add_class<KVDecisionCmd>(classes);
    add_class<KVDelayCmd>(classes);
    add_class<KVInputCmd>(classes);
    add_class<KVInterruptCmd>(classes);
    add_class<KVLoopCmd>(classes);
    add_class<KVMacroCallCmd>(classes);
    add_class<KVOutputCmd>(classes);

    add_plain_factory<KVInputCmd>(ID_INSERT_INPUT);
    add_plain_factory<KVOutputCmd>(ID_INSERT_OUTPUT);
    add_plain_factory<KVDelayCmd>(ID_INSERT_DELAY);
    add_branching_factory<KVDecisionCmd>(ID_INSERT_DECISION);
    // The flowline refuses a definition itself (with its message) when no
    // letter is free.
    register_icon_factory(ID_INSERT_CONNECTION_DEFINITION, [](KVFlowline& flowline) -> std::unique_ptr<KVCommand> {
        const int letter = flowline.FreeConnectionId();
        if (letter < 0) {
            return nullptr;
        }
        return std::make_unique<KVConPtCmd>(true, letter);
    });
    register_icon_factory(ID_INSERT_CONNECTION_JUMP, [](KVFlowline& flowline) {
        const int letter = flowline.LastDefinedConnectionId();
        return std::make_unique<KVConPtCmd>(false, letter < 0 ? 0 : letter);
    });
    add_branching_factory<KVLoopCmd>(ID_INSERT_LOOP);
    add_plain_factory<KVMacroCallCmd>(ID_INSERT_MACRO_CALL);
    add_plain_factory<KVCalculationCmd>(ID_INSERT_CALCULATION);
    add_plain_factory<KVInterruptCmd>(ID_INSERT_INTERRUPT);
    add_plain_factory<KVCCodeCmd>(ID_INSERT_C_CODE);
}
