// Installs the icons' property dialogs as their EditProperties, so that a
// double click or the Properties command on any icon opens its dialog.
#pragma once

#include <functional>
#include <string>

class CKelvarDoc;

// show_macro: what "OK & Edit Macro" of the macro call dialog does with the
// chosen macro's name (the views bring it forward).
void install_property_dialogs(std::function<void(CKelvarDoc&, const std::string&)> show_macro = {});
