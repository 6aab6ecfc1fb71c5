// What every Tessarin dialog shares: the texts it shows, how it runs a nested
// dialog, a file choice or a program (which tests replace), the display name
// edit, the operand and expression checks, and the message given when an
// attached component fails a call.
#pragma once

#include "components/interface/component.h"
#include "platform/message_format.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

class CKelvarDoc;
class KVComponent;
class KVOperand;
class QDialog;
class QDialogButtonBox;
class QPushButton;
class QGridLayout;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

// The dialogs' texts by id (the model's table holds the rest).
enum DialogStringId {
    IDS_PORT_PREFIX = 145,
    IDS_NO_VARIABLES = 148,
    IDS_AS_FAST_AS_POSSIBLE = 154,
    IDS_CLOCK_INVALID = 155,
    IDS_EXECUTABLE_FILTER = 156,
    IDS_CALCULATION_INVALID = 157,
    IDS_CONDITION_INVALID = 158,
    IDS_INPUT_NEEDS_VARIABLE = 147,
    IDS_MACRO_IN_USE = 162,
    IDS_CONFIRM_DELETE = 164,
    IDS_VARIABLE_IN_USE = 165,
    IDS_BAD_VARIABLE_NAME = 166,
    IDS_VARIABLE_EXISTS = 167,
    IDS_HZ = 175,
    IDS_INTERRUPT_MACRO_TMR0 = 176,
    IDS_INTERRUPT_MACRO_DELETE = 179,
    IDS_NO_PARAMETERS = 198,
    IDS_PARAMETER_COUNT = 199,
    IDS_PIN_NAME_COLUMN = 201,
    IDS_PIC_BIT_COLUMN = 202,
    IDS_PIC_PORT_COLUMN = 203,
    IDS_UNCONNECTED = 204,
    IDS_PIN_OK = 205,
    IDS_PIN_UNCONNECTED = 206,
    IDS_PIN_SAME_PORT = 208,
    IDS_PIN_SHARED_HERE = 211,
    IDS_PIN_SHARED_OTHER = 212,
    IDS_RETURN_VARIABLE = 246,
    IDS_NEED_COMPILER = 250,
    IDS_NEED_ASSEMBLER = 251,
    IDS_NEED_PROGRAMMER = 252,
    IDS_ALL_FILES_FILTER = 253,
    IDS_NO_KEY_COMPONENTS = 265,
    IDS_NONE = 266,
    IDS_ADC_COLUMN = 268,
    IDS_ADC_CHANNEL = 269,
    IDS_ADC_LABEL = 270,
    IDS_CONFIG_DATA = 278,
    IDS_CONFIG_BUTTON = 279,
    IDS_PARAMETER_PREFIX = 286,
};

// The text of an id: the dialogs' own, else the model's table; "" for neither.
std::string dialog_text(int id);
// The text of an id with its inserts filled.
std::string dialog_message(int id, std::initializer_list<platform::MessageArgument> arguments);

// Shows a message with an OK button through the document's requests.
void show_message(const std::string& text);
// Asks through the document's requests; true for Yes.
bool ask_yes_no(const std::string& text);

// What the dialogs reach beyond themselves, replaceable by tests.
struct DialogHooks {
    // Runs a nested dialog modally; QDialog::Accepted or Rejected.
    std::function<int(QDialog&)> run;
    // The open-file choice of a Browse button: executables (whatever their
    // names) or any file; none when the user cancelled.
    std::function<std::optional<std::string>(QWidget* parent, bool executables)> choose_file;
    // Starts a program from its words without waiting for it; false with the
    // reason when it cannot be started.
    std::function<bool(const std::vector<std::string>& argv, std::string& problem)> start_program;
    // Shows a help topic (the program's help page at the context's anchor).
    // The application installs it at start-up; a "?" button pressed without
    // it is a programming error.
    std::function<void(int context)> show_help;
};
DialogHooks& dialog_hooks();

QString to_qt(const std::string& text);
std::string from_qt(const QString& text);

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

// The help topic of a dialog is this base plus the dialog's resource number.
inline constexpr int HELP_DIALOG_TOPIC_BASE = 131072;
// Shows the help topic of the dialog with that resource number.
void show_dialog_help(int resource);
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

// Letters become capitals as they are typed.
void make_upper_case(QLineEdit* edit);
void make_upper_case(QPlainTextEdit* edit);

// The operand check of the icon dialogs: the text must be accepted with the
// largest constant (else IDS_ILLEGAL_OPERAND with 0, the largest and 32) and a name
// must be a variable of the document (else IDS_UNKNOWN_VARIABLE). On success the
// operand holds the text and the answer is ""; otherwise the message.
std::string check_operand(const std::string& text, int largest, const CKelvarDoc& document, KVOperand& operand);

// A failed expression check: the lead text, a blank and the result's text,
// which names the dialog's own button for the Variable Manager.
std::string expression_message(int lead_id, int result, const std::string& variables_button = "Variables");
// Warns (the line is still taken) when the C compiler would refuse the
// expression of an accepted line: Compile will stop at it. True when it warned.
bool warn_if_compiler_refuses(const std::string& line, std::string_view expression);

// Runs the Variable Manager with using allowed; the chosen name when the user
// confirmed and the document has a variable.
std::optional<std::string> choose_variable(CKelvarDoc& document, QWidget* parent);

// A failing call of an attached component: turned into a ComponentError whose
// text names the component and the member, which ends the operation.
void check_component_call(tessarin::HRESULT result, const std::string& component, const char* member);
// Runs an operation of a dialog; a ComponentError it raises becomes one
// message and ends the operation (what it changed before stays).
void run_component_operation(const std::function<void()>& operation);
