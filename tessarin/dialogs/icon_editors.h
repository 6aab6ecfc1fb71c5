// The dialogs' part of an icon kind (see tessarin/document/icon_kind_list.h):
// its properties dialog, which a double click or the Properties command on an
// icon opens. Each kind gives its editor as <stem>_editor() beside its dialog;
// the table of editors is made from the kinds' list, and IconPropertyDialogs
// serves it to the document as its property editor. Editing an icon of a kind
// without an editor is a programming error.
#pragma once

#include "tessarin/dialogs/dialog_hooks.h"
#include "tessarin/document/command.h"
#include "tessarin/document/icon_kind_list.h"

#include <QApplication>
#include <QDialog>

#include <functional>
#include <string>
#include <string_view>

class CKelvarDoc;

// What the editors are given besides the icon and the document.
struct IconEditing {
    // What "OK & Edit Macro" of the macro call dialog does with the chosen
    // macro's name (the views bring it forward).
    std::function<void(CKelvarDoc&, const std::string&)> show_macro;
};

// Runs the kind's dialog for the icon: true when the user confirmed and the
// icon took the edited fields.
using IconEditor = std::function<bool(KVCommand& icon, CKelvarDoc& document, const IconEditing& editing)>;

// The dialog DialogClass over the icon's fields, which the icon takes back
// after OK only; then after runs.
template <class Icon, class DialogClass>
IconEditor dialog_editor(std::function<void(DialogClass&, CKelvarDoc&, const IconEditing&)> after = {}) {
    return [after](KVCommand& command, CKelvarDoc& document, const IconEditing& editing) {
        auto& icon = static_cast<Icon&>(command);
        DialogClass dialog(document, icon, QApplication::activeWindow());
        if (dialog_hooks().run(dialog) != QDialog::Accepted) return false;
        dialog.Apply(icon);
        if (after) after(dialog, document, editing);
        return true;
    };
}

// Registers the editor of the kind with the key; again replaces it.
void register_icon_editor(std::string key, IconEditor editor);
// Null for a kind without an editor.
const IconEditor* find_icon_editor(std::string_view key);

class IconPropertyDialogs : public IconPropertyEditor {
public:
    explicit IconPropertyDialogs(IconEditing editing = {});
    // The dialog of the icon's kind; false when the user cancelled or the
    // kind has no properties (the terminal).
    bool EditProperties(KVCommand& icon, CKelvarDoc& document) override;

private:
    IconEditing m_editing;
};

// The part of each row of the kinds' list, by its stem.
#define TESSARIN_DECLARE_EDITOR(Class, stem, ...) IconEditor stem##_editor();
TESSARIN_ICON_KINDS(TESSARIN_DECLARE_EDITOR)
#undef TESSARIN_DECLARE_EDITOR
