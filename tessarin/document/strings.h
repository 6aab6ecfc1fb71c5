// Tessarin's string table: the texts that its dialogs and messages show, by
// their ids, with "%1!s!"-style inserts filled by platform::format_message.
#pragma once

// The text of an id; "" for an id the table does not hold.
const char* tessarin_string(int id);

// Ids named where the code uses them.
enum TessarinStringId {
    IDS_NOT_ON_TARGET = 136,
    IDS_MAIN_MACRO = 137,
    IDS_ILLEGAL_OPERAND = 146,
    IDS_CANNOT_CREATE_C_FILE = 149,
    IDS_MACRO_DECLARATIONS_HEADING = 151,
    IDS_MACRO_BODIES_HEADING = 152,
    IDS_VARIABLES_HEADING = 153,
    IDS_BAD_MACRO_NAME = 159,
    IDS_MACRO_NAME_EXISTS = 160,
    IDS_UNKNOWN_VARIABLE = 170,
    IDS_EXPR_UNDEFINED_VARIABLE = 180,
    IDS_EXPR_BRACKETS = 181,
    IDS_EXPR_BAD_TARGET = 182,
    IDS_EXPR_SYNTAX = 183,
    IDS_EXPR_NO_EQUALS = 184,
    IDS_EXPR_EMPTY = 185,
    IDS_BAD_MACRO_FILE = 227,
    IDS_BAD_FORMAT = 228,
    IDS_CONNECTION_DEFINED_TWICE = 248,
    IDS_CONNECTION_NOT_DEFINED = 249,
    IDS_DEVICE_FILE_FAILED = 262,
    IDS_ADC_CHANNEL_GONE = 271,
    IDS_PORT_BIT_GONE = 272,
    IDS_RESERVED_WORD = 275,
    IDS_COMPONENT_NOT_REGISTERED = 280,
    IDS_ANALOGUE_WITHOUT_ADC = 281,
    IDS_PINS_NOT_CONNECTED = 282,
    IDS_DEFINES_HEADING = 288,
    IDS_DIRECTIVES_HEADING = 289,
    IDS_INITIALISATION_HEADING = 290,
    IDS_INTERRUPT_INIT_HEADING = 291,
};
