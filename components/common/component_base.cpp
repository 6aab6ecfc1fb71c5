/*
 * Parses the class id, falling back to a default Guid, and counts the object in and out.
 */
#include "components/common/component_base.h"

#include "components/common/library.h"

namespace tessarin {

ComponentBase::ComponentBase(const char* class_id) : m_class_id(Guid::parse(class_id).value_or(Guid{})) {
    library_object_created();
}

ComponentBase::~ComponentBase() { library_object_destroyed(); }

}  // namespace tessarin
