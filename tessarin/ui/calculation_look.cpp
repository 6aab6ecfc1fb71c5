// The calculation's look: the body with "=".
#include "tessarin/ui/icon_look.h"
#include "tessarin/ui/icon_painting.h"

namespace {

void draw_calculation(QPainter& painter, const KVCommand&, double x, double y) {
    body_rectangle(painter, x, y);
    symbol_word(painter, "=", x, y);
}

}  // namespace

IconLook calculation_look() { return {.symbol = draw_calculation, .words = {{ID_INSERT_CALCULATION, "="}}}; }
