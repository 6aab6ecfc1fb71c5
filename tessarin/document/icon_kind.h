// The model's part of an icon kind (see icon_kind_list.h): its class, made
// empty for a file's record to fill, and the commands that insert it into a
// flowline. The class itself gives the kind's C text (GenerateCode), its
// simulation step (Simulate) and its record (Serialize), which KVCommand
// leaves to every kind.
#pragma once

#include "tessarin/document/command.h"
#include "tessarin/document/icon_kind_list.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A command of the command toolbox that inserts an icon of the kind.
struct IconInsert {
    int command = 0;
    // The status bar's prompt, "\n" and the button's tip.
    const char* prompt = "";
    // The new icon for the flowline it goes into.
    IconFactory make;
};

struct IconKind {
    // The class name: the kind's key in every layer, stored in files.
    std::string key;
    // An empty icon of the kind, which a record read from a file fills.
    std::function<std::unique_ptr<KVCommand>()> make;
    // The commands that insert it; none for a kind only the model makes.
    std::vector<IconInsert> inserts;
};

// The kind of the class Icon, inserted by the commands given.
template <class Icon>
IconKind kind_of(std::vector<IconInsert> inserts = {}) {
    return {Icon().get_class_name(), [] { return std::make_unique<Icon>(); }, std::move(inserts)};
}

// An insert command's icon that needs nothing of the flowline.
template <class Icon>
IconFactory made_plain() {
    return [](KVFlowline&) { return std::make_unique<Icon>(); };
}

// The kinds of the list, in its order. A row whose part gives another class
// than the row names is a programming error.
const std::vector<IconKind>& icon_kinds();

// The part of each row of the list, by its stem.
#define TESSARIN_DECLARE_KIND(Class, stem, ...) IconKind stem##_kind();
TESSARIN_ICON_KINDS(TESSARIN_DECLARE_KIND)
#undef TESSARIN_DECLARE_KIND
