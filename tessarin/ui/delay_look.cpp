// The delay's look: the body with "DELAY".
#include "tessarin/ui/icon_look.h"
#include "tessarin/ui/icon_painting.h"

namespace {

void draw_delay(QPainter& painter, const KVCommand&, double x, double y) {
    body_rectangle(painter, x, y);
    symbol_word(painter, "DELAY", x, y);
}

}  // namespace

IconLook delay_look() { return {.symbol = draw_delay, .words = {{ID_INSERT_DELAY, "D"}}}; }
