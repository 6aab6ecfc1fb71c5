// The connection point's look: a circle with its letter, at the left of the
// body for a definition ("A:"), at the right for a jump ("A"); a definition
// lets the flow pass beside its circle, a jump ends it.
#include "tessarin/document/connection_point_cmd.h"
#include "tessarin/ui/icon_look.h"
#include "tessarin/ui/icon_painting.h"

#include <QPainter>

namespace {

std::string letter_name(const KVConPtCmd& point) { return std::string(1, static_cast<char>('A' + point.get_letter())); }

void draw_connection_point(QPainter& painter, const KVConPtCmd& point, double x, double y) {
    const double left = point.IsDefinition() ? x : x + 150;
    painter.setPen(symbol_pen(painter));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(At(left, y - 100), At(left + 100, y)));
    const std::string name = point.IsDefinition() ? letter_name(point) + ":" : letter_name(point);
    symbol_word(painter, name, left, y, 50);
}

void draw_out_line(QPainter& painter, const KVConPtCmd& point, double x, double y) {
    const bool definition = point.IsDefinition();
    Lines(painter, {At(x + 125, y), At(x + 125, y - (definition ? 150 : 50))});
    Lines(painter, {At(x + (definition ? 100 : 150), y - 50), At(x + 125, y - 50)});
}

}  // namespace

IconLook connection_point_look() {
    return {.symbol = drawn_as<KVConPtCmd, draw_connection_point>,
            .out_line = drawn_as<KVConPtCmd, draw_out_line>,
            .words = {{ID_INSERT_CONNECTION_DEFINITION, "A:"}, {ID_INSERT_CONNECTION_JUMP, "A"}}};
}
