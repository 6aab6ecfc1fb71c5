// The interrupt's look: a hexagon with INT.
#include "tessarin/ui/icon_look.h"
#include "tessarin/ui/icon_painting.h"

namespace {

void draw_interrupt(QPainter& painter, const KVCommand&, double x, double y) {
    // The corners start and end at the upper left, since a polyline does not close itself; the
    // side points lie at half the body's height.
    Lines(painter, {At(x + 25, y), At(x + 225, y), At(x + 250, y - 50), At(x + 225, y - 100), At(x + 25, y - 100),
                    At(x, y - 50), At(x + 25, y)});
    symbol_word(painter, "INT", x, y);
}

}  // namespace

// The parts not set stay null and so take the shared defaults.
IconLook interrupt_look() { return {.symbol = draw_interrupt, .words = {{ID_INSERT_INTERRUPT, "INT"}}}; }
