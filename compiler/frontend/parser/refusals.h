// The refusals that meet what the language does not have: each keeps its
// message ("General error", "Unexpected type", ...) and adds, after a colon,
// the construct it refused and the way the language writes it. The texts are
// formatted in the message ring, as every message is.
#pragma once

#include <cstdint>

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

// "Unexpected identifier 'name'" for a call of a name that is no function:
// a built-in for a port the built-ins do not reach (output_port_d) says how
// the port is reached.
const char* unexpected_identifier_refusal(const char* name);

// The message text, with how to reach the chip's register `name` when it is
// a register of the chip that is not predefined (char PORTD @ 0x08;).
const char* register_refusal(const char* text, const char* name);

// The message text for the token `next` where it follows the number
// `number` with nothing between them: a suffix (10u), the rest of a
// hexadecimal number written with a capital X (0X1F), a second number (09:
// an octal 0, then 9); the text alone otherwise.
const char* number_run_on_refusal(const char* text, const CToken& number, const CToken& next);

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
