/*
 * Adds to the condition dialog the choice of testing a loop at its start or its end, and writes
 * both back to the loop icon.
 */
#include "tessarin/dialogs/icon_dialogs.h"

#include "tessarin/dialogs/dialog_support.h"
#include "tessarin/dialogs/icon_editors.h"
#include "tessarin/document/loop_cmd.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

CLoopDialog::CLoopDialog(CKelvarDoc& document, const KVLoopCmd& icon, QWidget* parent)
    : CConditionDialog(document, icon, "Properties: Loop", 185, "Loop while:", parent) {
    // Radio buttons with the same parent exclude each other, so the group box makes Start and End
    // one choice.
    auto* group = new QGroupBox(QStringLiteral("Test the loop at the:"), this);
    auto* row = new QHBoxLayout(group);
    start_radio = new QRadioButton(QStringLiteral("Start"), group);
    end_radio = new QRadioButton(QStringLiteral("End"), group);
    row->addWidget(start_radio);
    row->addWidget(end_radio);
    (icon.tests_at_start() ? start_radio : end_radio)->setChecked(true);
    Body()->addWidget(group, 1, 0, 1, 3);
    finish_dialog(*this, condition_edit);
}

void CLoopDialog::Apply(KVLoopCmd& icon) {
    icon.SetLabel(Label());
    // This is the trimmed condition that accept() has checked, not the raw text of the edit.
    icon.set_condition(m_condition);
    icon.set_test_at_start(start_radio->isChecked());
}

IconEditor loop_editor() { return dialog_editor<KVLoopCmd, CLoopDialog>(); }
