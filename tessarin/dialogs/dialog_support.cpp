/*
 * Holds the common services behind the dialogs: their message texts, the replaceable hooks, the
 * layout helpers, the checks of typed operands and expressions, and the handling of failing
 * components. Messages start as an id, which dialog_text resolves and dialog_message fills with
 * arguments, and go to the user through Requests. Checks return their refusal as text, while a
 * component failure travels as a ComponentError from check_component_call up to
 * run_component_operation, so component calls belong inside an operation run by the latter.
 */
#include "tessarin/dialogs/dialog_support.h"

#include "platform/process.h"
#include "tessarin/dialogs/variable_dialogs.h"
#include "tessarin/document/document.h"
#include "tessarin/document/expr_parser.h"
#include "tessarin/document/operands.h"
#include "tessarin/document/programming_error.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/strings.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLayout>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

struct Entry {
    int id;
    const char* text;
};

// Searched from the top by dialog_text, so the first entry with an id counts. A mark such as %1!s!
// or %2!d! gives the number of the argument and its kind, text or whole number; callers of
// dialog_message must pass arguments that fit in order and kind. IDS_ADC_CHANNEL with 3 gives
// "ADC3". IDS_PIN_SAME_PORT begins with a blank so that it can follow another sentence.
constexpr Entry TEXTS[] = {
    {IDS_PORT_PREFIX, "PORT "},
    {IDS_INPUT_NEEDS_VARIABLE,
     "Input operations can only be made to variables.  Please choose an existing  variable or use the Variables "
     "button to define a new one."},
    {IDS_NO_VARIABLES, "No variables defined"},
    {IDS_AS_FAST_AS_POSSIBLE, "As fast as possible"},
    {IDS_CLOCK_INVALID,
     "The clock speed you have entered is invalid or greater than the maximum clock speed of this device which is "
     "%1!d! Hz"},
    {IDS_EXECUTABLE_FILTER, "Executable Files (*.exe)|*.exe||"},
    {IDS_CALCULATION_INVALID,
     "One or more of the calculation lines are invalid. The calculation line highlighted contains"},
    {IDS_CONDITION_INVALID, "The condition specified is invalid because it contains"},
    {IDS_MACRO_IN_USE,
     "Cannot delete this macro because it is called in flowline %1!s! by icon %2!s!. Please delete any calls to the "
     "macro before deleting it."},
    {IDS_CONFIRM_DELETE, "Are you sure you wish to delete %1!s!?"},
    {IDS_VARIABLE_IN_USE,
     "Cannot delete this variable because it is used in flowline %1!s! by icon %2!s!. Please remove any references "
     "to the variable  before deleting it."},
    {IDS_BAD_VARIABLE_NAME,
     "The variable name supplied is invalid. Variable names can be a maximum of %1!d! alpha numeric characters "
     "including underscore characters but not spaces."},
    {IDS_VARIABLE_EXISTS, "The variable name %1!s! already exists. Please choose a unique name."},
    {IDS_HZ, "Hz"},
    {IDS_INTERRUPT_MACRO_TMR0, "INTERRUPT_TMR0"},
    {IDS_INTERRUPT_MACRO_TMR0 + 1, "INTERRUPT_RB0INT"},
    {IDS_INTERRUPT_MACRO_TMR0 + 2, "INTERRUPT_PORTB"},
    {IDS_INTERRUPT_MACRO_DELETE, "%1!s! is an interrupt macro and cannot be deleted."},
    {IDS_NO_PARAMETERS, "No parameters are required to call this macro."},
    {IDS_PARAMETER_COUNT, "Incorrect number of parameters supplied. This macro requires %1!d! parameter(s)."},
    {IDS_PIN_NAME_COLUMN, "Pin Name"},
    {IDS_PIC_BIT_COLUMN, "PIC Bit"},
    {IDS_PIC_PORT_COLUMN, "PIC Port"},
    {IDS_UNCONNECTED, "Unconnected"},
    {IDS_PIN_OK, "Pin %1!s! is connected OK."},
    {IDS_PIN_UNCONNECTED,
     "Pin %1!s! is currently unconnected but must be connected for the device to function properly."},
    {IDS_PIN_SAME_PORT, " This pin must connect to the same port as %1!s!."},
    {IDS_PIN_SHARED_HERE, "Pin %1!s! is connected to the same PIC pin as %2!s!."},
    {IDS_PIN_SHARED_OTHER, "Pin %1!s! is connected to the same PIC pin as %2!s! of %3!s!."},
    {IDS_RETURN_VARIABLE,
     "You must either enter an existing variable to assign the macro return value to or leave the field empty to "
     "ignore the return value."},
    {IDS_NEED_COMPILER, "You must specify a compiler program."},
    {IDS_NEED_ASSEMBLER, "You must specify an assembler program."},
    {IDS_NEED_PROGRAMMER, "You must specify a programmer program."},
    {IDS_ALL_FILES_FILTER, "All Files (*.*)|*.*||"},
    {IDS_NO_KEY_COMPONENTS,
     "Unable to edit key mappings as none of the components attached to the microcontroller use them."},
    {IDS_NONE, "None"},
    {IDS_ADC_COLUMN, "ADC Channel"},
    {IDS_ADC_CHANNEL, "ADC%1!d!"},
    {IDS_ADC_LABEL, "ADC:"},
    {IDS_CONFIG_DATA, "Enter any required __CONFIG data"},
    {IDS_CONFIG_BUTTON, "Select Configure button for programming options."},
    {IDS_PARAMETER_PREFIX, "Parameter %1!d!: \n"},
};

// Programs started without waiting: kept here so that they run on after the
// dialog that started them has closed.
void start_without_waiting(const std::vector<std::string>& argv, std::string& problem, bool& started) {
    // The list outlives the call and the dialog. Nothing removes an entry, so a run object is kept
    // until the program ends, and the lock is needed only around the list, not while the program
    // starts.
    static std::mutex mutex;
    static std::vector<std::unique_ptr<platform::ProcessRun>> runs;
    auto run = std::make_unique<platform::ProcessRun>(argv, platform::ProcessOptions{}, std::string());
    started = run->started();
    if (!started) {
        // A run that failed without leaving a result gives an empty reason; the caller has to go
        // by started.
        problem = run->result() ? run->result()->problem : std::string();
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex);
    runs.push_back(std::move(run));
}

}  // namespace

// The table above comes first, and an id it lacks is passed on to tessarin_string, so an entry
// here hides a text of the same id there.
std::string dialog_text(int id) {
    for (const Entry& entry : TEXTS) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return tessarin_string(id);
}

std::string dialog_message(int id, std::initializer_list<platform::MessageArgument> arguments) {
    return platform::format_message(dialog_text(id), arguments);
}

void show_message(const std::string& text) { Requests().Message(text, RequestIcon::Exclamation); }

bool ask_yes_no(const std::string& text) { return Requests().YesNo(text, RequestIcon::Question); }

// The set is built at the first call and returned by reference: assigning to a member changes it
// for the whole program. The initializer gives three functions, which leaves show_help empty until
// someone sets it.
DialogHooks& dialog_hooks() {
    static DialogHooks hooks{
        [](QDialog& dialog) { return dialog.exec(); },
        [](QWidget* parent, bool executables) -> std::optional<std::string> {
            QFileDialog dialog(parent);
            dialog.setFileMode(QFileDialog::ExistingFile);
            if (executables) {
                // Programs here carry no extension: every executable file is
                // offered, whatever its name.
                dialog.setNameFilter(QStringLiteral("Executable Files (*)"));
                // The Executable flag narrows the files by permission, not by name, while AllDirs
                // keeps folders in view for moving about.
                dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
            } else {
                dialog.setNameFilter(QStringLiteral("All Files (*)"));
            }
            // An accepted dialog with no file selected is answered like a cancelled one, which
            // also makes the front() below valid.
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
                return std::nullopt;
            }
            return from_qt(dialog.selectedFiles().front());
        },
        [](const std::vector<std::string>& argv, std::string& problem) {
            bool started = false;
            start_without_waiting(argv, problem, started);
            return started;
        },
    };
    return hooks;
}

// Both directions convert as UTF-8, so a std::string can be longer in bytes than the QString is in
// characters.
QString to_qt(const std::string& text) { return QString::fromStdString(text); }

std::string from_qt(const QString& text) { return text.toStdString(); }

QLineEdit* make_display_name_edit(QWidget* parent, const std::string& label, bool limited) {
    auto* edit = new QLineEdit(parent);
    // The limit counts QString characters, and a longer label is shortened when it is set.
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
    // The name row lives in the inner grid, so what is added to the outer layout afterwards, such
    // as OK and Cancel, stands below all grid rows.
    layout->addLayout(grid);
    grid->addWidget(new QLabel(QStringLiteral("Display name:"), dialog), 0, 0);
    QLineEdit* name_edit = make_display_name_edit(dialog, label);
    grid->addWidget(name_edit, 0, 1, 1, name_columns);
    return {layout, grid, name_edit};
}

void show_dialog_help(int resource) {
    // An empty std::function would throw when called, so the missing help is reported in its own
    // words first.
    if (!dialog_hooks().show_help) {
        tessarin_programming_error("a dialog's help was asked for with no help installed");
    }
    dialog_hooks().show_help(HELP_DIALOG_TOPIC_BASE + resource);
}

namespace {

// The "?" button of the dialog: it shows the dialog's topic.
QPushButton* make_help_button(QDialog* dialog, int resource) {
    // The dialog gets its object name here, so one built without a help button keeps whatever name
    // it had.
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
    // Resource 0 stands for a dialog without help: no "?" button is made.
    if (resource != 0) add_help_button(dialog, buttons, resource);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

void make_upper_case(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        // Replacing the text sends the cursor to the end; without restoring it, typing in the
        // middle of a word would continue at its end. textEdited reports only the user's edits, so
        // setText does not start this again.
        const int at = edit->cursorPosition();
        edit->setText(text.toUpper());
        edit->setCursorPosition(at);
    });
}

void make_upper_case(QPlainTextEdit* edit) {
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
        const QString text = edit->toPlainText();
        const QString upper = text.toUpper();
        // Ends the round that setPlainText starts by emitting textChanged once more, and spares
        // text already in capitals a needless replacement, which would also clear the undo
        // history.
        if (text == upper) {
            return;
        }
        QTextCursor cursor = edit->textCursor();
        const int anchor = cursor.anchor();
        const int position = cursor.position();
        edit->setPlainText(upper);
        cursor = edit->textCursor();
        // Anchor and position are restored separately so that a selection survives the
        // replacement; the bounds matter if the new text is shorter than the old position.
        cursor.setPosition(std::min(anchor, static_cast<int>(upper.size())));
        cursor.setPosition(std::min(position, static_cast<int>(upper.size())), QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    });
}

// Two tests in order: the text must parse within the limit, and if it is a name, the document must
// have that variable. The caller's operand is assigned only after both, so it keeps its old value
// on refusal. An empty answer means success.
std::string check_operand(const std::string& text, int largest, const CKelvarDoc& document, KVOperand& operand) {
    KVOperand checked;
    if (!checked.SetOperand(text, largest)) {
        return dialog_message(IDS_ILLEGAL_OPERAND,
                              {0LL, static_cast<long long>(largest), static_cast<long long>(LONGEST_VARIABLE_NAME)});
    }
    if (!checked.is_constant() && !document.get_variables().HasVariable(checked.GetText())) {
        return dialog_text(IDS_UNKNOWN_VARIABLE);
    }
    operand = checked;
    return {};
}

std::string expression_message(int lead_id, int result, const std::string& variables_button) {
    // The result picks a text by its distance from the first one: 1 gives
    // IDS_EXPR_UNDEFINED_VARIABLE, 2 the next id. Result 0 would land on the id before it, so this
    // is for failed checks only.
    std::string text = dialog_text(lead_id) + " " + dialog_text(IDS_EXPR_UNDEFINED_VARIABLE - 1 + result);
    const std::string named = "the Variables button";
    // Only the first mention is renamed; with "Edit" as the button, "the Variables button" becomes
    // "the Edit button". A text without the phrase stays as it is.
    if (const std::size_t at = text.find(named); at != std::string::npos)
        text.replace(at, named.size(), "the " + variables_button + " button");
    return text;
}

// The answer only tells whether a warning was shown; it does not refuse the line, which the
// message says is kept.
bool warn_if_compiler_refuses(const std::string& line, std::string_view expression) {
    KVExprParser parser;
    const std::string reason = parser.compile_problem(expression);
    if (reason.empty()) {
        return false;
    }
    show_message("The line\n\n" + line + "\n\nis kept, but the C compiler cannot take it: " + reason +
                 ". Compile stops at this line until it is changed.");
    return true;
}

std::optional<std::string> choose_variable(CKelvarDoc& document, QWidget* parent) {
    CVariableManagerDialog manager(document, true, parent);
    // The variables are looked at after the dialog has run, so one defined in it counts. OK with
    // an empty list has no name to give and is treated like a cancel.
    if (dialog_hooks().run(manager) != QDialog::Accepted || document.get_variables().variables().empty()) {
        return std::nullopt;
    }
    return manager.selected_name();
}

// Does nothing on success. On failure it throws, so the caller's remaining steps are skipped
// without testing each result.
void check_component_call(tessarin::HRESULT result, const std::string& component, const char* member) {
    if (tessarin::Failed(result)) {
        char code[16];
        // The code is printed as unsigned with eight digits: -2147467259 shows as 0x80004005. That
        // takes 10 characters and the ending zero, which fits in 16.
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
        throw ComponentError("The component " + component + " failed when asked for " + member + " (error " + code +
                             "); the operation was ended.");
    }
}

// The outer frame of a component operation: the first ComponentError ends it and is shown as one
// message. Steps done before are not undone, and exceptions of other types pass through to the
// caller.
void run_component_operation(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const ComponentError& error) {
        Requests().Message(error.what(), RequestIcon::Stop);
    }
}
