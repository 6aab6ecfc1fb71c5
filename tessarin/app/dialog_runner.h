// Runs Tessarin's modal dialogs. A test installs an answerer that is handed the
// ready dialog instead of a user: it sets controls and accepts or rejects.
#pragma once

#include <QDialogButtonBox>

#include <functional>

class QDialog;
class QLayout;

namespace tessarin {

using DialogAnswerer = std::function<void(QDialog& dialog)>;

// Installs the answerer for this process; an empty one restores real dialogs.
void set_dialog_answerer(DialogAnswerer answerer);

// Runs the dialog modally (or through the answerer); QDialog::Accepted or
// QDialog::Rejected.
int run_modal(QDialog& dialog);

// The dialog's buttons at the end of its layout: OK accepts, Cancel rejects,
// and with a help context a "?" button (control 1136) shows that topic.
QDialogButtonBox* add_dialog_buttons(QDialog& dialog, QLayout& layout, QDialogButtonBox::StandardButtons buttons,
                                     int help_context);

}  // namespace tessarin
