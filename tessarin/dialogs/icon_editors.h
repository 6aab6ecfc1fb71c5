// The icons' property dialogs as the document's property editor, so that a
// double click or the Properties command on any icon opens its dialog.
#pragma once

#include "tessarin/document/command.h"

#include <functional>
#include <map>
#include <string>

class CKelvarDoc;

class IconPropertyDialogs : public IconPropertyEditor {
public:
    // show_macro: what "OK & Edit Macro" of the macro call dialog does with
    // the chosen macro's name (the views bring it forward).
    explicit IconPropertyDialogs(std::function<void(CKelvarDoc&, const std::string&)> show_macro = {});
    // The dialog of the icon's class; false for a class without one (the
    // start and end icons).
    bool EditProperties(KVCommand& icon, CKelvarDoc& document) override;

private:
    using Dialog = std::function<bool(KVCommand& icon, CKelvarDoc& document)>;
    template <class Icon, class DialogClass>
    void add(const char* class_name, std::function<void(DialogClass&, CKelvarDoc&)> after = {});

    std::map<std::string, Dialog, std::less<>> m_dialogs;
};
