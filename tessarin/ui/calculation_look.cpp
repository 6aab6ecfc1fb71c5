// The calculation's look: the body with "=".
#include "tessarin/ui/icon_look.h"

namespace {

constexpr char calculation_word[] = "=";

}  // namespace

IconLook calculation_look() {
    return {.symbol = body_with_word<calculation_word>, .words = {{ID_INSERT_CALCULATION, "="}}};
}
