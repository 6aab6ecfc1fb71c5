// The C code icon's look: the body with "C CODE".
#include "tessarin/ui/icon_look.h"
#include "tessarin/ui/icon_painting.h"

namespace {

void draw_c_code(QPainter& painter, const KVCommand&, double x, double y) {
    body_rectangle(painter, x, y);
    symbol_word(painter, "C CODE", x, y);
}

}  // namespace

IconLook c_code_look() { return {.symbol = draw_c_code, .words = {{ID_INSERT_C_CODE, "C"}}}; }
