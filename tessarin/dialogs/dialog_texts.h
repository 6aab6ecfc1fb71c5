// The texts the Tessarin dialogs show: their own by id, with the model's
// table behind them, and the messages and questions they put to the user.
#pragma once

#include "platform/message_format.h"

#include <QString>

#include <initializer_list>
#include <string>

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
    IDS_PIN_UNDRIVABLE = 213,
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

QString to_qt(const std::string& text);
std::string from_qt(const QString& text);
