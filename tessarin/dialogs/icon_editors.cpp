// The table of the icon kinds' editors, made from the kinds' list.
#include "tessarin/dialogs/icon_editors.h"

#include "tessarin/document/programming_error.h"

#include <map>

namespace {

using EditorTable = std::map<std::string, IconEditor, std::less<>>;

// The table is built on the first call, so registering an editor from another file's static
// initialiser works whatever the order of initialisation.
EditorTable& editors() {
    static EditorTable table = [] {
        EditorTable listed;
// The key is the class name as spelled in the kinds' list, and it has to equal what
// get_class_name() returns for the icon.
#define TESSARIN_ADD_EDITOR(Class, stem, ...) listed.emplace(#Class, stem##_editor());
        TESSARIN_ICON_KINDS(TESSARIN_ADD_EDITOR)
#undef TESSARIN_ADD_EDITOR
        return listed;
    }();
    return table;
}

}  // namespace

// The terminal has no properties: the flowlines make it and it cannot be
// selected.
IconEditor terminal_editor() {
    return [](KVCommand&, CKelvarDoc&, const IconEditing&) { return false; };
}

void register_icon_editor(std::string key, IconEditor editor) { editors()[std::move(key)] = std::move(editor); }

const IconEditor* find_icon_editor(std::string_view key) {
    const auto found = editors().find(key);
    // An empty editor counts as none. The returned pointer stays valid when other kinds are
    // registered, as map entries do not move.
    return found != editors().end() && found->second ? &found->second : nullptr;
}

IconPropertyDialogs::IconPropertyDialogs(IconEditing editing) : m_editing(std::move(editing)) {}

bool IconPropertyDialogs::EditProperties(KVCommand& icon, CKelvarDoc& document) {
    const IconEditor* editor = find_icon_editor(icon.get_class_name());
    if (editor == nullptr) {
        const std::string what =
            "an icon of the kind " + std::string(icon.get_class_name()) + " was edited, which has no properties dialog";
        // The call below dereferences editor, so this must not return.
        tessarin_programming_error(what.c_str());
    }
    return (*editor)(icon, document, m_editing);
}
