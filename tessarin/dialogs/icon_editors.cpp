#include "tessarin/dialogs/icon_editors.h"

#include "tessarin/dialogs/dialog_support.h"
#include "tessarin/dialogs/icon_dialogs.h"
#include "tessarin/dialogs/macro_call_dialog.h"
#include "tessarin/dialogs/port_dialogs.h"
#include "tessarin/document/calculation_cmd.h"
#include "tessarin/document/ccode_cmd.h"
#include "tessarin/document/conpt_cmd.h"
#include "tessarin/document/decision_cmd.h"
#include "tessarin/document/delay_cmd.h"
#include "tessarin/document/interrupt_cmd.h"
#include "tessarin/document/io_cmd.h"
#include "tessarin/document/loop_cmd.h"
#include "tessarin/document/macro_call_cmd.h"

#include <QApplication>

// The dialog over the icon's fields; the icon takes them back after OK only.
template <class Icon, class DialogClass>
void IconPropertyDialogs::add(const char* class_name, std::function<void(DialogClass&, CKelvarDoc&)> after) {
    m_dialogs[class_name] = [after](KVCommand& command, CKelvarDoc& document) {
        auto& icon = static_cast<Icon&>(command);
        DialogClass dialog(document, icon, QApplication::activeWindow());
        if (dialog_hooks().run(dialog) != QDialog::Accepted) {
            return false;
        }
        dialog.Apply(icon);
        if (after) {
            after(dialog, document);
        }
        return true;
    };
}

IconPropertyDialogs::IconPropertyDialogs(std::function<void(CKelvarDoc&, const std::string&)> show_macro) {
    add<KVCalculationCmd, CCalculationDialog>("KVCalculationCmd");
    add<KVCCodeCmd, CCCodeDialog>("KVCCodeCmd");
    add<KVConPtCmd, CConnectionPointDialog>("KVConPtCmd");
    add<KVDecisionCmd, CDecisionDialog>("KVDecisionCmd");
    add<KVLoopCmd, CLoopDialog>("KVLoopCmd");
    add<KVDelayCmd, CDelayDialog>("KVDelayCmd");
    add<KVInputCmd, CInputDialog>("KVInputCmd");
    add<KVOutputCmd, COutputDialog>("KVOutputCmd");
    add<KVInterruptCmd, CInterruptDialog>("KVInterruptCmd");
    add<KVMacroCallCmd, CMacroCallDialog>(
        "KVMacroCallCmd", [show_macro](CMacroCallDialog& dialog, CKelvarDoc& document) {
            if (dialog.edit_macro_requested() && !dialog.MacroName().empty() && show_macro) {
                show_macro(document, dialog.MacroName());
            }
        });
}

bool IconPropertyDialogs::EditProperties(KVCommand& icon, CKelvarDoc& document) {
    const auto it = m_dialogs.find(std::string_view(icon.get_class_name()));
    return it != m_dialogs.end() && it->second(icon, document);
}
