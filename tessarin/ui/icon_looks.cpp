// The table of the icon kinds' looks, made from the kinds' list.
#include "tessarin/document/programming_error.h"
#include "tessarin/ui/icon_look.h"

#include <map>

namespace {

using LookTable = std::map<std::string, IconLook, std::less<>>;

// The table is built at the first call of looks(), so a registration or lookup made during static
// initialisation already finds the listed kinds. Each key is the class name as the list spells it,
// turned into a string by #Class.
LookTable& looks() {
    static LookTable table = [] {
        LookTable listed;
#define TESSARIN_ADD_LOOK(Class, stem, ...) listed.emplace(#Class, stem##_look());
        TESSARIN_ICON_KINDS(TESSARIN_ADD_LOOK)
#undef TESSARIN_ADD_LOOK
        return listed;
    }();
    return table;
}

}  // namespace

void register_icon_look(std::string key, IconLook look) { looks()[std::move(key)] = std::move(look); }

// The pointer stays valid while the program runs, since map nodes do not move and nothing is
// erased; registering the key again changes the look behind it.
const IconLook* find_icon_look(std::string_view key) {
    const auto found = looks().find(key);
    return found != looks().end() ? &found->second : nullptr;
}

const IconLook& icon_look(std::string_view key) {
    const IconLook* look = find_icon_look(key);
    // A look without a symbol counts as missing, because symbol is the one drawing with no
    // default.
    if (look == nullptr || look->symbol == nullptr) {
        const std::string what = "an icon of the kind " + std::string(key) + " was drawn, which has no look";
        tessarin_programming_error(what.c_str());
    }
    return *look;
}

const char* find_insert_word(int command) {
    // Kinds are searched in key order, so if two give a word for the same command, the first key
    // wins.
    for (const auto& [key, look] : looks())
        for (const InsertWord& word : look.words)
            if (word.command == command) return word.word;
    return nullptr;
}

QString insert_word(int command) {
    const char* word = find_insert_word(command);
    if (word == nullptr) {
        const std::string what =
            "the cursor of command " + std::to_string(command) + " was asked for, which no icon kind inserts";
        tessarin_programming_error(what.c_str());
    }
    return QString::fromUtf8(word);
}
