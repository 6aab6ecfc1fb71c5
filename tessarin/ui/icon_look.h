// The view's part of an icon kind (see tessarin/document/icon_kind_list.h):
// how its icons are drawn and the words of its insert commands' cursors and
// toolbox pictures. Each kind gives its look as <stem>_look() in
// tessarin/ui/<stem>_look.cpp; the table of looks is made from the kinds'
// list. Drawing an icon of a kind without a look, or asking the word of a
// command that no kind inserts, is a programming error.
#pragma once

#include "tessarin/document/command.h"
#include "tessarin/document/icon_kind_list.h"
#include "tessarin/ui/icon_painting.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

class QPainter;

// The word of an insert command.
struct InsertWord {
    int command = 0;
    const char* word = "";
};

struct IconLook {
    // Each part draws an icon of the kind at its position (x, y).
    using Draw = void (*)(QPainter& painter, const KVCommand& icon, double x, double y);
    // The body rectangles the selection and current frames mark (absolute,
    // as KVCommand::GetIconRect gives them); a breakpoint shows at the
    // top-left corner of each.
    using Marked = std::vector<KVRect> (*)(const KVCommand& icon, std::int32_t x, std::int32_t y);

    // Its symbol: every kind draws its own.
    Draw symbol = nullptr;
    // The line to the next icon; null: the one from the body's bottom to the
    // cell's (line_to_next).
    Draw out_line = nullptr;
    // Its texts; null: the label and display text right of the symbol
    // (label_and_text).
    Draw label = nullptr;
    // Null: the body alone.
    Marked marked = nullptr;
    // The word of each of its insert commands.
    std::vector<InsertWord> words;
};

// Adapts a drawing of the kind's own class to IconLook::Draw (the table is
// keyed by the class's name, so the icon is of that class).
template <class Icon, void (*draw)(QPainter&, const Icon&, double, double)>
void drawn_as(QPainter& painter, const KVCommand& icon, double x, double y) {
    draw(painter, static_cast<const Icon&>(icon), x, y);
}
template <class Icon, std::vector<KVRect> (*marked)(const Icon&, std::int32_t, std::int32_t)>
std::vector<KVRect> marked_as(const KVCommand& icon, std::int32_t x, std::int32_t y) {
    return marked(static_cast<const Icon&>(icon), x, y);
}

// The symbol of a kind drawn as the body with a word in it (the word a
// character array of the kind's look file).
template <const char* word>
void body_with_word(QPainter& painter, const KVCommand&, double x, double y) {
    body_rectangle(painter, x, y);
    symbol_word(painter, word, x, y);
}

// Registers the look of the kind with the key; again replaces it.
void register_icon_look(std::string key, IconLook look);
// Null for a kind without a look.
const IconLook* find_icon_look(std::string_view key);
// The look of the kind; a kind without one stops the program by name.
const IconLook& icon_look(std::string_view key);

// Null for a command no kind's look gives a word.
const char* find_insert_word(int command);
// The word of an insert command; a command without one stops the program.
QString insert_word(int command);

// The part of each row of the kinds' list, by its stem.
#define TESSARIN_DECLARE_LOOK(Class, stem, ...) IconLook stem##_look();
TESSARIN_ICON_KINDS(TESSARIN_DECLARE_LOOK)
#undef TESSARIN_DECLARE_LOOK
