#include "tessarin/document/strings.h"

#include <algorithm>
#include <iterator>

namespace {

struct Entry {
    int id;
    const char* text;
};

// Sorted by id.
constexpr Entry STRINGS[] = {
    {IDS_ILLEGAL_OPERAND,
     "The variable or value specified is illegal.\n Values must be in the range %1!d! to %2!d!.\nVariables can be a "
     "maximum of %3!d! alpha numeric characters."},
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
    {IDS_COMPILER_NOT_STARTED,
     "Unable to compile C file using %1!s!. Check that the compiler location and options are correct."},
    {IDS_COMPILER_ERRORS,
     "Tessarin was unable to compile the flowchart's C code due to the following errors:\n%1!s!\n\nIf your "
     "flowchart contains C code, please review this carefully. If your flowchart contains no C-code or you have "
     "thoroughly reviewed the code, contact Technical Support."},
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
    {IDS_RESERVED_WORD,
     "The variable name supplied is invalid because it uses a reserved word. A variable name cannot use any of the "
     "following reserved words: %1!s!."},
    {IDS_DEFINES_HEADING, "//Defines for microcontroller\n"},
    {IDS_DIRECTIVES_HEADING, "//PIC Functions\n"},
    {IDS_INITIALISATION_HEADING, "//PIC Initialisation\n"},
    {IDS_INTERRUPT_INIT_HEADING, "//Interrupt initialisation code\n"},
};

static_assert(std::is_sorted(std::begin(STRINGS), std::end(STRINGS),
                             [](const Entry& a, const Entry& b) { return a.id < b.id; }));

}  // namespace

const char* tessarin_string(int id) {
    const Entry* it = std::lower_bound(std::begin(STRINGS), std::end(STRINGS), id,
                                       [](const Entry& entry, int wanted) { return entry.id < wanted; });
    return it != std::end(STRINGS) && it->id == id ? it->text : "";
}
