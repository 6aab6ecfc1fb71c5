#include "compiler/driver/compile_context.h"

#include "compiler/devices/rammap.h"

// What the session or the compile left behind goes with it, while its states
// are still the current ones.
CSessionContext::~CSessionContext() { delete device.ram_map; }

CCompileContext::~CCompileContext() { delete defines.define_table; }
