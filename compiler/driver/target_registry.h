// The code generators of this build, found by the kind of chip they compile
// for: the driver asks the registry for a target and speaks to it only
// through the target interface.
#pragma once

#include "compiler/driver/driver.h"

class CTarget;

// A new target of the kind, owned by the caller; null when this build has no
// code generator for it.
CTarget* make_target(TargetKind kind);
