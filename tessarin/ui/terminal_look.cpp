// The terminal's look: a box with rounded ends holding BEGIN, END or RETURN;
// a nested terminal (of a decision's or loop's branch) is a plain line, and
// a macro's flowchart ends at its END box.
#include "tessarin/document/terminal_cmd.h"
#include "tessarin/ui/icon_drawing.h"
#include "tessarin/ui/icon_look.h"
#include "tessarin/ui/icon_painting.h"

namespace {

void draw_terminal(QPainter& painter, const KVStartStopCmd& terminal, double x, double y) {
    if (terminal.IsNested()) {
        Lines(painter, {At(x + 125, y), At(x + 125, y - 100)});
        return;
    }
    const double pixel = 1.0 / device_pixels_per_unit(painter);
    half_circle(painter, At(x + 50, y - 50), 50, 90, 270, pixel);
    half_circle(painter, At(x + 200, y - 50), 50, -90, 90, -2 * pixel);
    Lines(painter, {At(x + 50, y), At(x + 200, y)});
    Lines(painter, {At(x + 50, y - 100), At(x + 200, y - 100)});
}

void draw_out_line(QPainter& painter, const KVStartStopCmd& terminal, double x, double y) {
    if (terminal.IsBegin() || terminal.IsNested()) line_to_next(painter, terminal, x, y);
}

void draw_word(QPainter& painter, const KVStartStopCmd& terminal, double x, double y) {
    symbol_word(painter, terminal.get_symbol_text(), x, y);
}

}  // namespace

IconLook terminal_look() {
    return {.symbol = drawn_as<KVStartStopCmd, draw_terminal>,
            .out_line = drawn_as<KVStartStopCmd, draw_out_line>,
            .label = drawn_as<KVStartStopCmd, draw_word>};
}
