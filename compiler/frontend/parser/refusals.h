// The refusals that meet what the language does not have: each keeps its
// message ("General error", "Unexpected type", ...) and adds, after a colon,
// the construct it refused and the way the language writes it. The texts are
// formatted in the message ring, as every message is.
#pragma once

#include <cstdint>
#include <string_view>

class CListNode;
class CToken;

// "General error" for an operand that cannot begin at the token at `at`
// (unary minus, a cast, '&', '*' of a pointer in the middle of an
// expression, '+=' and its kin, ...), with what it is when that is known.
const char* operand_refusal(const CListNode* at);

// The refusal of the compound assignment written as the operator `op`
// (TK_PLUS, TK_MINUS, TK_STAR, TK_SLASH or TK_PERCENT) and '=', which the
// language does not have ("'+=' is not an operator; write x = x + ...").
const char* compound_assignment_refusal(std::uint32_t op);

// 1 when the token at `at` is one of + - * / % directly followed by '=':
// a compound assignment the language does not have.
int is_compound_assignment(const CListNode* at);

// The message text with what the token at `at`, which ends an expression
// where it may not, is: an assignment inside an expression (a '=' after a
// name; the expression began at `from`, null when not known), the comma
// operator, a ')' that is missing; the text alone otherwise.
const char* expression_end_refusal(const char* text, const CListNode* at, const CListNode* from = nullptr);

// The message text for a statement that a token on a later line than the
// statement's last token ended: a ';' is missing at the end of that line.
const char* missing_semicolon_refusal(const char* text);

// "Undefined identifier 'name'", with what the name is when the language
// lacks it (sizeof, do, struct, ...) or how to reach a register of the chip
// that is not predefined (char PORTD @ 0x08;).
const char* undefined_identifier_refusal(const char* name);

// The message text with where '@' may stand, for an '@' found elsewhere.
const char* at_sign_refusal(const char* text);

// "Undefined identifier 'name'" with what the name is, for a word of C the
// language does not have (struct, enum, float, ...) that begins a global
// declaration; null for any other name.
const char* missing_word_refusal(const char* name);

// "General error" for the token at `at` where a global declaration or a
// function definition begins: what stands there instead (a '}' that closes
// no block).
const char* toplevel_token_refusal(const CListNode* at);

// "Unexpected identifier 'name'" for a call of a name that is no function:
// a built-in for a port the built-ins do not reach (output_port_d) says how
// the port is reached.
const char* unexpected_identifier_refusal(const char* name);

// The message text, with how to reach the chip's register `name` when it is
// a register of the chip that is not predefined (char PORTD @ 0x08;).
const char* register_refusal(const char* text, const char* name);

// The refusal ("Unexpected type: ...") of a number as it is written, from
// its first digit to the end of the letters, digits and '_' that run on
// from it, or of the character constant written ('' holds none): what the
// text is (a suffix, 10u; a capital X, 0X1F; two numbers, 09; a binary
// number with other digits, 19b; 0x without a digit; a word of no number)
// and how the language writes it. Null when the text is one number of the
// language.
const char* malformed_number_refusal(std::string_view written);

// "Unexpected unar operation" for the prefix operator `prefix` ("~", "!",
// "++", "--") before the token at `operand`, which it may not stand before
// (a number, a call, a parenthesis; a postfix '++' or '--' after a prefixed
// variable), with how the language writes it.
const char* unary_refusal(const char* prefix, const CListNode* operand);

// "General error" for '->' (a '-' followed by '>'), which reaches a member
// of a struct.
const char* member_refusal();

// The message text for a token that cannot follow a declarator: a second
// index of an array.
const char* declaration_end_refusal(const char* text, const CListNode* at);

// "General error" for a parenthesis (a call among them) in the condition of
// a for loop.
const char* for_condition_refusal();

// "General error" after a shift whose count is not a number.
const char* shift_count_refusal();

// The token before `at` (echoed source lines aside), walking from `from`;
// null when `at` is `from` or does not follow it.
const CListNode* token_before(const CListNode* from, const CListNode* at);

// When the two lines differ (the offending token starts a new line after
// the statement's last token), the line of that last token: a ';' is
// missing there; otherwise -1.
int line_of_missing_semicolon(const CListNode* from, const CListNode* at);
