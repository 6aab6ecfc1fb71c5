/*
 * Extends the condition dialog with a "Swap Yes and No" check box. The constructor loads the box
 * from the icon, and Apply copies the label, the condition and the state of the box into the icon
 * it is given.
 */
#include "tessarin/dialogs/icon_dialogs.h"

#include "tessarin/dialogs/dialog_support.h"
#include "tessarin/dialogs/icon_editors.h"
#include "tessarin/document/decision_cmd.h"

#include <QGridLayout>
#include <QCheckBox>
#include <QLineEdit>

CDecisionDialog::CDecisionDialog(CKelvarDoc& document, const KVDecisionCmd& icon, QWidget* parent)
    : CConditionDialog(document, icon, "Properties: Decision", 133, "If:", parent) {
    swap_box = new QCheckBox(QStringLiteral("Swap Yes and No"), this);
    // Right-to-left layout puts the box to the right of its text.
    swap_box->setLayoutDirection(Qt::RightToLeft);
    swap_box->setChecked(icon.is_swapped());
    Body()->addWidget(swap_box, 1, 0, 1, 2);
    finish_dialog(*this, condition_edit);
}

void CDecisionDialog::Apply(KVDecisionCmd& icon) {
    icon.SetLabel(Label());
    icon.set_condition(m_condition);
    icon.set_swapped(swap_box->isChecked());
}

IconEditor decision_editor() { return dialog_editor<KVDecisionCmd, CDecisionDialog>(); }
