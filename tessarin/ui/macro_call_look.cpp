// The macro call's look: the body with a line down each side.
#include "tessarin/ui/icon_look.h"
#include "tessarin/ui/icon_painting.h"

namespace {

void draw_macro_call(QPainter& painter, const KVCommand&, double x, double y) {
    body_rectangle(painter, x, y);
    Lines(painter, {At(x + 25, y), At(x + 25, y - 100)});
    Lines(painter, {At(x + 225, y), At(x + 225, y - 100)});
}

}  // namespace

IconLook macro_call_look() { return {.symbol = draw_macro_call, .words = {{ID_INSERT_MACRO_CALL, "M"}}}; }
