// The C code icon's look: the body with "C CODE".
#include "tessarin/ui/icon_look.h"

namespace {

constexpr char c_code_word[] = "C CODE";

}  // namespace

IconLook c_code_look() { return {.symbol = body_with_word<c_code_word>, .words = {{ID_INSERT_C_CODE, "C"}}}; }
