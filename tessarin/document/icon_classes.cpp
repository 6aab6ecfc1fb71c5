#include "tessarin/document/archive.h"
#include "tessarin/document/command.h"

// The icon classes register here: their archive names into the given registry
// (not through ModelClasses(), which is being built when this runs) and the
// insert command that makes each (RegisterIconFactory).
void RegisterIconClasses(ClassRegistry&) {}
