/*
 * Builds the one registry that creates model objects from their class names, on the first call of
 * model_classes; later calls share it.
 */
#include "tessarin/document/archive.h"
#include "tessarin/document/calculation.h"
#include "tessarin/document/flowline.h"
#include "tessarin/document/operands.h"

namespace {

template <class T>
void Add(ClassRegistry& classes) {
    // A temporary T supplies the name, so T must be default-constructible.
    classes.Register(T().get_class_name(), [] { return std::make_unique<T>(); });
}

ClassRegistry make_model_classes() {
    ClassRegistry classes;
    Add<KVFlowline>(classes);
    Add<KVOperand>(classes);
    Add<Variable>(classes);
    Add<Calculation>(classes);
    register_icon_classes(classes);
    return classes;
}

}  // namespace

ClassRegistry& model_classes() {
    static ClassRegistry classes = make_model_classes();
    return classes;
}
