/*
 * Edits a delay icon: an amount, given as a constant or a variable name, and its unit. m_amount
 * holds the last amount taken over, from the icon, the variable choice or a passed check on OK,
 * while the combo box holds what is being typed. Apply reads m_amount and not the box, so accept
 * has to succeed first.
 */
#include "tessarin/dialogs/icon_dialogs.h"

#include "tessarin/dialogs/dialog_support.h"
#include "tessarin/dialogs/icon_editors.h"
#include "tessarin/dialogs/variable_dialogs.h"
#include "tessarin/document/delay_cmd.h"
#include "tessarin/document/document.h"
#include "widgets/editable_list.h"

#include <QGridLayout>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

CDelayDialog::CDelayDialog(CKelvarDoc& document, const KVDelayCmd& icon, QWidget* parent)
    : CIconDialog(document, icon, "Properties: Delay", 135, true, parent), m_amount(icon.get_amount()) {
    Body()->addWidget(new QLabel(QStringLiteral("Delay value or variable:"), this), 0, 0);
    amount_box = new QComboBox(this);
    widgets::make_editable_list(*amount_box);
    Body()->addWidget(amount_box, 0, 1);
    auto* variables = add_variables_button(this, "&Variables...");
    Body()->addWidget(variables, 0, 2);
    connect(variables, &QPushButton::clicked, this, [this] { Variables(); });
    milliseconds_radio = new QRadioButton(QStringLiteral("milliseconds"), this);
    seconds_radio = new QRadioButton(QStringLiteral("seconds"), this);
    Body()->addWidget(milliseconds_radio, 1, 1);
    Body()->addWidget(seconds_radio, 2, 1);
    (icon.in_milliseconds() ? milliseconds_radio : seconds_radio)->setChecked(true);
    fill_list();
    amount_box->setObjectName(QStringLiteral("1024"));
    finish_dialog(*this, amount_box);
}

// The edit text is set after the list is filled, so the field ends up showing m_amount whatever
// the filling did to it.
void CDelayDialog::fill_list() {
    fill_with_variables(amount_box, m_document);
    amount_box->setEditText(to_qt(m_amount.GetText()));
}

// A cancelled choice leaves m_amount and the typed text alone; a chosen name replaces both.
void CDelayDialog::Variables() {
    if (const auto name = choose_variable(m_document, this)) {
        m_amount.SetOperand(*name);
        fill_list();
    }
}

void CDelayDialog::accept() {
    const std::string problem =
        check_operand(from_qt(amount_box->currentText()), KVDelayCmd::LARGEST_AMOUNT, m_document, m_amount);
    // Returning before QDialog::accept keeps the dialog open with the text as typed; m_amount
    // still has its earlier value.
    if (!problem.empty()) {
        show_message(problem);
        return;
    }
    QDialog::accept();
}

void CDelayDialog::Apply(KVDelayCmd& icon) {
    icon.SetLabel(Label());
    icon.set_milliseconds(milliseconds_radio->isChecked());
    icon.set_amount(m_amount);
}

IconEditor delay_editor() { return dialog_editor<KVDelayCmd, CDelayDialog>(); }
