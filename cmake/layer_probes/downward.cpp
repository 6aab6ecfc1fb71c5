// Built with the code-generator layer's include folders: a header of a lower
// layer is found.
#include "compiler/codegen/target/target.h"
#include "compiler/devices/catalogue.h"
#include "compiler/support/str.h"
