#include "tessarin/document/archive.h"
#include "tessarin/document/calculation.h"
#include "tessarin/document/flowline.h"
#include "tessarin/document/operands.h"
#include "tessarin/document/startstop_cmd.h"

namespace {

template <class T>
void Add(ClassRegistry& classes) {
    classes.Register(T().GetClassName(), [] { return std::make_unique<T>(); });
}

ClassRegistry MakeModelClasses() {
    ClassRegistry classes;
    Add<KVFlowline>(classes);
    Add<KVStartStopCmd>(classes);
    Add<KVOperand>(classes);
    Add<Variable>(classes);
    Add<Calculation>(classes);
    RegisterIconClasses(classes);
    return classes;
}

}  // namespace

ClassRegistry& ModelClasses() {
    static ClassRegistry classes = MakeModelClasses();
    return classes;
}
