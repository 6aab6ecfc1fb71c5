// The model's table of the icon kinds, made from the list: each kind's class
// into the archive's classes by its name, and its insert commands into the
// icon factory table.
#include "tessarin/document/archive.h"
#include "tessarin/document/icon_kind.h"
#include "tessarin/document/programming_error.h"

namespace {

std::vector<IconKind> listed_kinds() {
    std::vector<IconKind> kinds;
    // The key is the class's own name, which the row must name.
    const auto add = [&kinds](const char* row, IconKind kind) {
        if (kind.key != row) {
            const std::string what = std::string("the icon kinds' row ") + row + " gives the class " + kind.key;
            tessarin_programming_error(what.c_str());
        }
        kinds.push_back(std::move(kind));
    };
#define TESSARIN_ADD_KIND(Class, stem, ...) add(#Class, stem##_kind());
    TESSARIN_ICON_KINDS(TESSARIN_ADD_KIND)
#undef TESSARIN_ADD_KIND
    return kinds;
}

}  // namespace

const std::vector<IconKind>& icon_kinds() {
    static const std::vector<IconKind> kinds = listed_kinds();
    return kinds;
}

void register_icon_classes(ClassRegistry& classes) {
    for (const IconKind& kind : icon_kinds()) {
        classes.Register(kind.key, kind.make);
        for (const IconInsert& insert : kind.inserts) register_icon_factory(insert.command, insert.make);
    }
}
