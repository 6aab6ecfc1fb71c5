/*
 * Sends each dialog given to run_modal either to the user or to an installed answerer, and gives
 * callers the same result codes both ways. The answerer is one value for the whole process, so it
 * stays in force until it is replaced or emptied. add_dialog_buttons wires a button box to the
 * dialog's accept and reject, which set the result that run_modal returns.
 */
#include "tessarin/app/dialog_runner.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/help.h"

#include "widgets/window_fit.h"

#include <QDialog>
#include <QLayout>
#include <QPushButton>

namespace tessarin {

namespace {

DialogAnswerer& Answerer() {
    static DialogAnswerer answerer;
    return answerer;
}

}  // namespace

void set_dialog_answerer(DialogAnswerer answerer) { Answerer() = std::move(answerer); }

int run_modal(QDialog& dialog) {
    // As wide as its title, and fixed at its layout's size: no resize handle.
    widgets::fit_to_title(dialog);
    if (!Answerer()) return dialog.exec();
    // An answerer that returns without accepting or rejecting counts as a cancel.
    dialog.setResult(QDialog::Rejected);
    Answerer()(dialog);
    return dialog.result();
}

QDialogButtonBox* add_dialog_buttons(QDialog& dialog, QLayout& layout, QDialogButtonBox::StandardButtons buttons,
                                     int help_context) {
    auto* box = new QDialogButtonBox(buttons, &dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A help context of 0 means the dialog has no topic and gets no "?" button.
    if (help_context != 0) {
        QPushButton* help = box->addButton("?", QDialogButtonBox::HelpRole);
        help->setObjectName(QString::number(IDC_HELP_BUTTON));
        QObject::connect(help, &QPushButton::clicked, &dialog, [help_context] { show_help(help_context); });
    }
    layout.addWidget(box);
    return box;
}

}  // namespace tessarin
