// The delay's look: the body with "DELAY".
#include "tessarin/ui/icon_look.h"

namespace {

constexpr char delay_word[] = "DELAY";

}  // namespace

IconLook delay_look() { return {.symbol = body_with_word<delay_word>, .words = {{ID_INSERT_DELAY, "D"}}}; }
