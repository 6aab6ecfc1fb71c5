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

namespace {

// The dialog over the icon's fields; the icon takes them back after OK only.
template <class Icon, class Dialog>
void install(const char* class_name, std::function<void(Dialog&, CKelvarDoc&)> after = {}) {
    register_property_editor(class_name, [after](KVCommand& command, CKelvarDoc& document) {
        auto& icon = static_cast<Icon&>(command);
        Dialog dialog(document, icon, QApplication::activeWindow());
        if (dialog_hooks().run(dialog) != QDialog::Accepted) {
            return false;
        }
        dialog.Apply(icon);
        if (after) {
            after(dialog, document);
        }
        return true;
    });
}

}  // namespace

void install_property_dialogs(std::function<void(CKelvarDoc&, const std::string&)> show_macro) {
    install<KVCalculationCmd, CCalculationDialog>("KVCalculationCmd");
    install<KVCCodeCmd, CCCodeDialog>("KVCCodeCmd");
    install<KVConPtCmd, CConnectionPointDialog>("KVConPtCmd");
    install<KVDecisionCmd, CDecisionDialog>("KVDecisionCmd");
    install<KVLoopCmd, CLoopDialog>("KVLoopCmd");
    install<KVDelayCmd, CDelayDialog>("KVDelayCmd");
    install<KVInputCmd, CInputDialog>("KVInputCmd");
    install<KVOutputCmd, COutputDialog>("KVOutputCmd");
    install<KVInterruptCmd, CInterruptDialog>("KVInterruptCmd");
    install<KVMacroCallCmd, CMacroCallDialog>(
        "KVMacroCallCmd", [show_macro](CMacroCallDialog& dialog, CKelvarDoc& document) {
            if (dialog.edit_macro_requested() && !dialog.MacroName().empty() && show_macro) {
                show_macro(document, dialog.MacroName());
            }
        });
}
