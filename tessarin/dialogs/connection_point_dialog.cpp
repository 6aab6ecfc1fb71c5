/*
 * Builds the dialog for a connection point icon and writes its choices back. The constructor takes
 * the icon's letter into m_letter, the combo box changes that member as the user picks, and Apply
 * stores it together with the display name. For a definition the letter controls are hidden and
 * m_letter passes through Apply as it came.
 */
#include "tessarin/dialogs/icon_dialogs.h"

#include "tessarin/dialogs/dialog_support.h"
#include "tessarin/dialogs/icon_editors.h"
#include "tessarin/document/connection_point_cmd.h"

#include <QGridLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

CConnectionPointDialog::CConnectionPointDialog(CKelvarDoc& document, const KVConPtCmd& icon, QWidget* parent)
    : CIconDialog(document, icon, "Properties: Connection Point", 164, false, parent), m_letter(icon.get_letter()) {
    auto* label = new QLabel(QStringLiteral("Jump to Connection Point:"), this);
    letter_box = new QComboBox(this);
    Body()->addWidget(label, 0, 0);
    Body()->addWidget(letter_box, 0, 1);
    letter_box->setObjectName(QStringLiteral("1024"));
    name_edit->setObjectName(QStringLiteral("1108"));
    if (icon.IsDefinition()) {
        // A definition has only its name to edit.
        label->hide();
        letter_box->hide();
        finish_dialog(*this, name_edit);
        return;
    }
    for (int letter = 0; letter < CONNECTION_LETTERS; ++letter) {
        letter_box->addItem(QString(QChar('A' + letter)));
    }
    if (m_letter >= 0 && m_letter < CONNECTION_LETTERS) {
        letter_box->setCurrentIndex(m_letter);
    }
    // Connected only after the box is filled and set: the first addItem already makes A current,
    // and with this handler in place that would overwrite m_letter. Picking D gives 'D' - 'A' = 3.
    connect(letter_box, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (!text.isEmpty()) {
            m_letter = text.at(0).unicode() - 'A';
        }
    });
    finish_dialog(*this, letter_box);
}

void CConnectionPointDialog::Apply(KVConPtCmd& icon) {
    icon.SetLabel(Label());
    icon.set_letter(m_letter);
}

IconEditor connection_point_editor() { return dialog_editor<KVConPtCmd, CConnectionPointDialog>(); }
