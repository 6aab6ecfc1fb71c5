#include "tessarin/dialogs/dialog_layout.h"

#include "tessarin/dialogs/dialog_hooks.h"
#include "tessarin/dialogs/dialog_texts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

QLineEdit* make_display_name_edit(QWidget* parent, const std::string& label, bool limited) {
    auto* edit = new QLineEdit(parent);
    if (limited) {
        edit->setMaxLength(DISPLAY_NAME_LIMIT);
    }
    edit->setText(to_qt(label));
    return edit;
}

IconDialogGrid begin_icon_dialog_grid(QDialog* dialog, const QString& title, const std::string& label,
                                      int name_columns) {
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    grid->addWidget(new QLabel(QStringLiteral("Display name:"), dialog), 0, 0);
    QLineEdit* name_edit = make_display_name_edit(dialog, label);
    grid->addWidget(name_edit, 0, 1, 1, name_columns);
    return {layout, grid, name_edit};
}

namespace {

// The "?" button of the dialog: it shows the dialog's topic.
QPushButton* make_help_button(QDialog* dialog, int resource) {
    dialog->setObjectName(QString::number(resource));
    auto* help = new QPushButton(QStringLiteral("?"), dialog);
    help->setObjectName(QStringLiteral("1136"));
    QObject::connect(help, &QPushButton::clicked, dialog, [resource] { show_dialog_help(resource); });
    return help;
}

}  // namespace

QPushButton* add_help_button(QDialog* dialog, QDialogButtonBox* buttons, int resource) {
    QPushButton* help = make_help_button(dialog, resource);
    buttons->addButton(help, QDialogButtonBox::HelpRole);
    return help;
}

QPushButton* add_side_help_button(QDialog* dialog, QGridLayout* grid, int row, int resource) {
    QPushButton* help = make_help_button(dialog, resource);
    grid->addWidget(help, row, 1);
    return help;
}

QDialogButtonBox* add_ok_cancel(QDialog* dialog, QLayout* layout, int resource) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    if (resource != 0) add_help_button(dialog, buttons, resource);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

void make_upper_case(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const int at = edit->cursorPosition();
        edit->setText(text.toUpper());
        edit->setCursorPosition(at);
    });
}

void make_upper_case(QPlainTextEdit* edit) {
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
        const QString text = edit->toPlainText();
        const QString upper = text.toUpper();
        if (text == upper) {
            return;
        }
        QTextCursor cursor = edit->textCursor();
        const int anchor = cursor.anchor();
        const int position = cursor.position();
        edit->setPlainText(upper);
        cursor = edit->textCursor();
        cursor.setPosition(std::min(anchor, static_cast<int>(upper.size())));
        cursor.setPosition(std::min(position, static_cast<int>(upper.size())), QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    });
}
