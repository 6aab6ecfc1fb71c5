// The pieces the Tessarin dialogs are laid out from: the display name edit,
// the icon dialog's grid, the "?" button, OK and Cancel, capitals as typed.
#pragma once

#include <QString>

#include <string>

class QDialog;
class QDialogButtonBox;
class QGridLayout;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRect;
class QVBoxLayout;
class QWidget;

// The display name edit of an icon dialog, holding at most 64 characters.
inline constexpr int DISPLAY_NAME_LIMIT = 64;
QLineEdit* make_display_name_edit(QWidget* parent, const std::string& label, bool limited = true);

// The start of an icon dialog laid out on a grid: its title, its outer layout
// and, in that layout, a grid whose first row holds "Display name:" and the
// name edit, the edit spanning name_columns columns.
struct IconDialogGrid {
    QVBoxLayout* layout;
    QGridLayout* grid;
    QLineEdit* name_edit;
};
IconDialogGrid begin_icon_dialog_grid(QDialog* dialog, const QString& title, const std::string& label,
                                      int name_columns);

// The "?" button (control 1136) of the dialog with that resource number, in
// the button row: it shows the dialog's help topic. The dialog takes the
// resource number as its object name.
QPushButton* add_help_button(QDialog* dialog, QDialogButtonBox* buttons, int resource);

// The "?" button of a dialog whose buttons stand in a column on the right of
// a grid: placed in that column at the row.
QPushButton* add_side_help_button(QDialog* dialog, QGridLayout* grid, int row, int resource);

// OK and Cancel at the end of the layout, wired to accept and reject; with a
// resource number the "?" button too.
QDialogButtonBox* add_ok_cancel(QDialog* dialog, QLayout* layout, int resource = 0);

// The last step of building a dialog: Tab visits its fields and buttons in
// reading order (top to bottom, and left to right among those side by side),
// the first field (the first that needs a value; null: the first in reading
// order) has the focus when the dialog opens, and the dialog is wide enough
// for its title to show whole in the title bar.
void finish_dialog(QDialog& dialog, QWidget* first_field);
// Whether a stands before b in reading order: wholly above it, or beside it
// (the two overlap in height) and further left.
bool reads_before(const QRect& a, const QRect& b);

// Letters become capitals as they are typed.
void make_upper_case(QLineEdit* edit);
void make_upper_case(QPlainTextEdit* edit);
