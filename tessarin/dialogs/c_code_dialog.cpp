#include "tessarin/dialogs/icon_dialogs.h"

#include "tessarin/dialogs/dialog_support.h"
#include "tessarin/dialogs/icon_editors.h"
#include "tessarin/document/c_code_cmd.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>

CCCodeDialog::CCCodeDialog(CKelvarDoc& document, const KVCCodeCmd& icon, QWidget* parent)
    : CIconDialog(document, icon, "Properties: C Code", 132, true, parent) {
    Body()->addWidget(new QLabel(QStringLiteral("C Code:"), this), 0, 0);
    code_edit = new QPlainTextEdit(this);
    code_edit->setFont(code_font());
    code_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The edit keeps lines apart by its own line ends; the icon's "\n" ends
    // go in and come back unchanged.
    code_edit->setPlainText(to_qt(icon.GetCode()));
    Body()->addWidget(code_edit, 1, 0);
    code_edit->setObjectName(QStringLiteral("1010"));
    finish_dialog(*this, code_edit);
}

void CCCodeDialog::Apply(KVCCodeCmd& icon) {
    icon.SetLabel(Label());
    icon.set_edit_text(from_qt(code_edit->toPlainText()));
}

IconEditor c_code_editor() { return dialog_editor<KVCCodeCmd, CCCodeDialog>(); }
