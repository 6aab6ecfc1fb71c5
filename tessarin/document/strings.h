// Tessarin's string table: the texts that its dialogs and messages show, by
// their ids, with "%1!s!"-style inserts filled by platform::format_message.
#pragma once

// The text of an id; "" for an id the table does not hold.
const char* tessarin_string(int id);

// Ids named where the code uses them.
enum TessarinStringId {
    IDS_ILLEGAL_OPERAND = 146,
    IDS_UNKNOWN_VARIABLE = 170,
    IDS_EXPR_UNDEFINED_VARIABLE = 180,
    IDS_EXPR_BRACKETS = 181,
    IDS_EXPR_BAD_TARGET = 182,
    IDS_EXPR_SYNTAX = 183,
    IDS_EXPR_NO_EQUALS = 184,
    IDS_EXPR_EMPTY = 185,
    IDS_COMPILER_NOT_STARTED = 254,
    IDS_COMPILER_ERRORS = 255,
    IDS_NO_ERROR_INFORMATION = 256,
    IDS_ASSEMBLER_NOT_STARTED = 257,
    IDS_ASSEMBLER_ERRORS = 258,
    IDS_PROGRAMMER_NOT_STARTED = 259,
    IDS_PROGRAMMER_FAILED = 261,
    IDS_DEVICE_FILE_FAILED = 262,
    IDS_RESERVED_WORD = 275,
    IDS_DEFINES_HEADING = 288,
    IDS_DIRECTIVES_HEADING = 289,
    IDS_INITIALISATION_HEADING = 290,
    IDS_INTERRUPT_INIT_HEADING = 291,
};
