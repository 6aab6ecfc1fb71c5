/*
 * Looks up the dialogs' fixed texts by id and passes messages and questions on to the document's
 * requests. dialog_text() searches the table here first and turns to the model's strings when the
 * id is not in it; dialog_message() builds on that lookup and fills in the inserts. show_message()
 * and ask_yes_no() take finished text, so a caller composes first and shows afterwards. The table
 * is constant, so the lookup changes no state.
 */
#include "tessarin/dialogs/dialog_texts.h"

#include "tessarin/document/requests.h"
#include "tessarin/document/strings.h"

namespace {

// One row of the table. The text points at a string literal, which lives as long as the program,
// so a row owns nothing.
struct Entry {
    int id;
    const char* text;
};

// The rows may stand in any order because the lookup compares ids one by one. The inserts are
// numbered and typed: %1!d! is filled from a number and %2!s! from a text, so changing one means
// changing the arguments of its callers too. The interrupt macro names take three consecutive ids,
// 176, 177 and 178, of which the enumeration names the first; 179 is already another message, so
// the run has no room for a fourth.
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
    {IDS_PIN_UNDRIVABLE, "Pin %1!s! is connected to %2!s!."},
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

}  // namespace

// Returns a copy of the first row's text with this id, so a text here hides one with the same id
// in the model's table. For example, 177 matches IDS_INTERRUPT_MACRO_TMR0 + 1 and gives
// INTERRUPT_RB0INT.
std::string dialog_text(int id) {
    for (const Entry& entry : TEXTS) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return tessarin_string(id);
}

// The arguments fill the inserts by position. With IDS_PARAMETER_COUNT and the number 2 the
// message ends in "requires 2 parameter(s)."; dialog_text() alone would leave the %1!d! standing
// in it.
std::string dialog_message(int id, std::initializer_list<platform::MessageArgument> arguments) {
    return platform::format_message(dialog_text(id), arguments);
}

void show_message(const std::string& text) { Requests().Message(text, RequestIcon::Exclamation); }

bool ask_yes_no(const std::string& text) { return Requests().YesNo(text, RequestIcon::Question); }

// Reads the bytes as UTF-8, and from_qt() writes UTF-8 again, so text outside ASCII survives the
// way through a widget. Its length in bytes can then differ from its length in characters.
QString to_qt(const std::string& text) { return QString::fromStdString(text); }

std::string from_qt(const QString& text) { return text.toStdString(); }
