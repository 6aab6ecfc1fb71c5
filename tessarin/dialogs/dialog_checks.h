// The checks the Tessarin icon dialogs make of what the user typed: operands
// and expressions, in the words the dialogs show.
#pragma once

#include <string>
#include <string_view>

class CKelvarDoc;
class KVOperand;

// The operand check of the icon dialogs: the text must be accepted with the
// largest constant (else IDS_ILLEGAL_OPERAND with 0, the largest and 32) and a name
// must be a variable of the document (else IDS_UNKNOWN_VARIABLE). On success the
// operand holds the text and the answer is ""; otherwise the message.
std::string check_operand(const std::string& text, int largest, const CKelvarDoc& document, KVOperand& operand);

// A failed expression check of the text: the lead text, a blank and the
// result's text, which names the dialog's own button for the Variable
// Manager; a syntax error also says what to write for a C operator the text
// holds ("a syntax error: use MOD for the remainder.").
std::string expression_message(int lead_id, int result, std::string_view text,
                               const std::string& variables_button = "Variables");
// Warns (the line is still taken) when the C compiler would refuse the
// expression of an accepted line: Compile will stop at it. True when it warned.
bool warn_if_compiler_refuses(const std::string& line, std::string_view expression);
