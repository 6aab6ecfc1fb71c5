/*
 * Keeps the program's message texts in one constant table ordered by id and finds a text by binary
 * search. The order is checked while compiling, so a row in the wrong place stops the build
 * instead of making lookups miss. A text is returned exactly as stored: inserts such as "%1!s!"
 * are still in it, and the caller has to have them filled. Some rows are not messages but headings
 * for the generated C file, and these carry the line breaks that the file's layout depends on.
 */
#include "tessarin/document/strings.h"

#include <algorithm>
#include <iterator>

namespace {

// Both members are compile-time constants, which lets a static_assert walk the table and leaves
// nothing to set up before the first lookup.
struct Entry {
    // The search key. A new row goes where its id falls, not at the end: 260, for instance, would
    // belong between IDS_PROGRAMMER_NOT_STARTED (259) and IDS_PROGRAMMER_FAILED (261).
    int id;
    // A string literal, so it lives as long as the program and is not to be freed. The number and
    // type of each insert must agree with the values the caller passes: IDS_ADC_CHANNEL_GONE takes
    // a number, a string and two more numbers. Rewording is free, renumbering an insert is not.
    const char* text;
};

// Sorted by id.
constexpr Entry STRINGS[] = {
    {IDS_NOT_ON_TARGET,
     "Tessarin is unable to run one or more commands in this flowchart on the PIC you specified. By removing the "
     "commands, it may be possible to target the PIC. Would you like to view the first offending command? "},
    {IDS_MAIN_MACRO, "Main"},
    {IDS_ILLEGAL_OPERAND,
     "The variable or value specified is illegal.\n Values must be in the range %1!d! to %2!d!.\nVariables can be a "
     "maximum of %3!d! alpha numeric characters."},
    {IDS_CANNOT_CREATE_C_FILE, "Unable to create C file %1!s!."},
    {IDS_MACRO_DECLARATIONS_HEADING, "//Macro function declarations\n"},
    {IDS_MACRO_BODIES_HEADING, "//Macro implementations\n\n"},
    {IDS_VARIABLES_HEADING, "//Variable declarations\n"},
    {IDS_BAD_MACRO_NAME,
     "The macro name supplied is invalid. Macro names can be a maximum of %1!d! alpha numeric characters including "
     "underscore characters but not spaces."},
    {IDS_MACRO_NAME_EXISTS, "The macro name %1!s! already exists. Please choose a unique name."},
    {IDS_UNKNOWN_VARIABLE,
     "The variable name you have entered does not exist. Please choose an existing variable or use the Variables "
     "button to define a new one."},
    {IDS_EXPR_UNDEFINED_VARIABLE,
     "an undefined variable. Please choose an existing variable or use the Variables button to define a new one."},
    {IDS_EXPR_BRACKETS, "a mismatch of parenthesis pairs."},
    {IDS_EXPR_BAD_TARGET, "an invalid variable to the left of the equals sign."},
    {IDS_EXPR_SYNTAX, "a syntax error."},
    {IDS_EXPR_NO_EQUALS, "no equals sign."},
    {IDS_EXPR_EMPTY, "an empty expression."},
    {IDS_BAD_MACRO_FILE, "Unable to import macro as the file is in the wrong format or corrupt."},
    {IDS_BAD_FORMAT, "Unable to load Tessarin file as the format is invalid."},
    {IDS_CONNECTION_DEFINED_TWICE,
     "Unable to compile or simulate because connection point %1!s!: is defined more than once in flowchart %2!s!. "
     "Please delete icons so that there is only one definition of this connection point."},
    {IDS_CONNECTION_NOT_DEFINED,
     "Unable to compile or simulate because connection point %1!s!: is called but not defined in flowchart %2!s!. "
     "Either remove the connection point call or add a definition of the connection point to the flowchart."},
    {IDS_COMPILER_NOT_STARTED,
     "Unable to compile C file using %1!s!. Check that the compiler location and options are correct."},
    {IDS_COMPILER_ERRORS,
     "Tessarin was unable to compile the flowchart's C code due to the following errors:\n%1!s!\n\nIf your "
     "flowchart contains C code, please review this carefully; otherwise the errors above say what to change in "
     "the flowchart."},
    {IDS_NO_ERROR_INFORMATION, "No compilation error information is available."},
    {IDS_ASSEMBLER_NOT_STARTED,
     "Unable to assemble ASM file using %1!s!. Check that the assembler location and options are correct."},
    {IDS_ASSEMBLER_ERRORS, "Tessarin was unable to assemble the ASM file due to the following errors:\n%1!s!"},
    {IDS_PROGRAMMER_NOT_STARTED,
     "Unable to transfer the HEX file using %1!s!. Check that the programmer location and options are correct."},
    {IDS_PROGRAMMER_FAILED,
     "Tessarin was unable to transfer the flowchart to the microcontroller. Check the programmer options and "
     "physical connections."},
    {IDS_DEVICE_FILE_FAILED,
     "Unable to create microcontroller %1!s! as the definition file %1!s!.TSD is missing or corrupt."},
    {IDS_ADC_CHANNEL_GONE,
     "Pin %1!d! of component %2!s! is connected to ADC%3!d! but the new microcontroller only has %4!d! channel(s)."},
    {IDS_PORT_BIT_GONE,
     "Pin %1!d! of component %2!s! is connected to bit %3!d! of port %4!s! but this port/bit does not exist on the "
     "new microcontroller."},
    {IDS_RESERVED_WORD,
     "The variable name supplied is invalid because it uses a reserved word. A variable name cannot use any of the "
     "following reserved words: %1!s!."},
    {IDS_COMPONENT_NOT_REGISTERED,
     "Tessarin could not load one of the components in the file because it is not registered on this machine. "
     "Install the necessary component before opening this file."},
    {IDS_ANALOGUE_WITHOUT_ADC,
     "Component %1!s! is an analogue component but the new microcontroller has no ADC channels. Delete the component "
     "before targetting this microcontroller."},
    {IDS_PINS_NOT_CONNECTED,
     "One or more pins of component %1!s! are not connected to the microcontroller. Simulation and compilation may "
     "not behave as expected. Either ensure that all component connections are made or remove the component from the "
     "flowchart."},
    {IDS_DEFINES_HEADING, "//Defines for microcontroller\n"},
    {IDS_DIRECTIVES_HEADING, "//PIC Functions\n"},
    {IDS_INITIALISATION_HEADING, "//PIC Initialisation\n"},
    {IDS_INTERRUPT_INIT_HEADING, "//Interrupt initialisation code\n"},
};

// Binary search misses rows in a table that is out of order. The check refuses an id smaller than
// the one before it; two equal ids would pass, and the lookup would then return the first of them.
static_assert(std::is_sorted(std::begin(STRINGS), std::end(STRINGS),
                             [](const Entry& a, const Entry& b) { return a.id < b.id; }));

}  // namespace

// The result is never null, so it can be used as a C string without a test.
const char* tessarin_string(int id) {
    // Finds the first row whose id is not below the wanted one, which need not be a match: 255
    // lands on its own row, but 260 lands on the row of 261.
    const Entry* it = std::lower_bound(std::begin(STRINGS), std::end(STRINGS), id,
                                       [](const Entry& entry, int wanted) { return entry.id < wanted; });
    // The end test must come first: for 292, above the last id 291, the pointer is past the table
    // and may not be read. The id test then turns a near miss, such as 261 for 260, into "".
    return it != std::end(STRINGS) && it->id == id ? it->text : "";
}
