// Built with the code-generator layer's include folders: a header of the front
// end, a higher layer, must not be found.
#include "compiler/frontend/compiler/compiler.h"
