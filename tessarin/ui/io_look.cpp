// The input's and output's looks: a parallelogram with INPUT or OUTPUT.
#include "tessarin/document/io_cmd.h"
#include "tessarin/ui/icon_look.h"
#include "tessarin/ui/icon_painting.h"

namespace {

void parallelogram(QPainter& painter, const std::string& word, double x, double y) {
    // The sides lean by 50 units: the top edge runs from x + 50 to x + 250, the bottom from x to x
    // + 200. At half height the middle is still x + 125, where symbol_word centres by default.
    Lines(painter, {At(x, y - 100), At(x + 50, y), At(x + 250, y), At(x + 200, y - 100), At(x, y - 100)});
    symbol_word(painter, word, x, y);
}

void draw_input(QPainter& painter, const KVCommand&, double x, double y) { parallelogram(painter, "INPUT", x, y); }

void draw_output(QPainter& painter, const KVCommand&, double x, double y) { parallelogram(painter, "OUTPUT", x, y); }

}  // namespace

IconLook input_look() { return {.symbol = draw_input, .words = {{ID_INSERT_INPUT, "In"}}}; }

IconLook output_look() { return {.symbol = draw_output, .words = {{ID_INSERT_OUTPUT, "Out"}}}; }
