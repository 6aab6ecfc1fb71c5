// The loop's look: a shape at its start and one at its end with the body in
// between, the label at the shape where the condition is not tested.
#include "tessarin/document/loop_cmd.h"
#include "tessarin/ui/icon_drawing.h"
#include "tessarin/ui/icon_look.h"
#include "tessarin/ui/icon_painting.h"

namespace {

// How far the end shape lies below the start shape.
std::int32_t end_offset(const KVLoopCmd& loop) { return -(loop.Branch(0).GetExtent().height() + 100); }

void draw_loop(QPainter& painter, const KVLoopCmd& loop, double x, double y) {
    const double d = end_offset(loop);
    Lines(painter, {At(x, y - 50), At(x + 25, y), At(x + 225, y), At(x + 250, y - 50), At(x + 250, y - 100),
                    At(x, y - 100), At(x, y - 50)});
    Lines(painter, {At(x, y + d - 50), At(x, y + d), At(x + 250, y + d), At(x + 250, y + d - 50),
                    At(x + 225, y + d - 100), At(x + 25, y + d - 100), At(x, y + d - 50)});
    const double second_y = loop.tests_at_start() ? y + d - 50 : y - 50;
    Text(painter, KVCommand::cut_text(loop.GetLabel()), At(x + 300, second_y), HAlign::Left, VAlign::Bottom);
    draw_placed_icons(painter, loop.Branch(0));
}

void draw_out_line(QPainter& painter, const KVLoopCmd& loop, double x, double y) {
    const double body = loop.Branch(0).GetExtent().height();
    Lines(painter, {At(x + 125, y - (body + 200)), At(x + 125, y - (body + 250))});
}

// Both shapes.
std::vector<KVRect> both_shapes(const KVLoopCmd& loop, std::int32_t x, std::int32_t y) {
    const std::int32_t d = end_offset(loop);
    return {{x, y, x + 250, y - 100}, {x, y + d, x + 250, y + d - 100}};
}

}  // namespace

IconLook loop_look() {
    return {.symbol = drawn_as<KVLoopCmd, draw_loop>,
            .out_line = drawn_as<KVLoopCmd, draw_out_line>,
            .marked = marked_as<KVLoopCmd, both_shapes>,
            .words = {{ID_INSERT_LOOP, "L"}}};
}
