// The optimisers over the assembly file's lines: the built-in peephole rules
// (this header) and the user's pattern scripts (pattern_script.h).
//
// Conditions are generated in two stages: a comparison first turns its flag
// into 0 or 1 in W, and the statement that uses it then tests W for zero:
//
//     movlw 1            ; W = 1 ...
//     btfss STATUS, Z    ; ... when Z is set,
//     clrw               ; else 0
//     sublw 0            ; Z = (W == 0)
//     btfsc STATUS, Z    ; skip when W is 1
//
// Where the two stages meet, the five lines do what one test of the first
// flag does ("btfss STATUS, Z" here), and the peephole puts that test in
// their place.
#pragma once

#include <cstdint>

class CAsmLineList;
class CListNode;

// The five lines and the test that replaces them.
struct CPeepholeRule {
    const char* lines[5];
    const char* replacement;
};

inline constexpr int PEEPHOLE_RULE_COUNT = 8;
inline constexpr int PEEPHOLE_RULE_LINES = 5;
// What one replacement saves: five lines become one.
inline constexpr int PEEPHOLE_SAVING = 4;

// The rules of the 14-bit PIC family and of the SX family, in the order in
// which they are tried.
extern const CPeepholeRule g_pic_peephole_rules[PEEPHOLE_RULE_COUNT];
extern const CPeepholeRule g_sx_peephole_rules[PEEPHOLE_RULE_COUNT];

// 1 when the `count` lines from the node exist and each begins with its
// pattern text followed by the end of the line's operands: the end of the
// text, a blank or control character, or ';'. An operand thus matches as a
// whole: "\tmovlw 1" is found in "\tmovlw 1\r\n" and "\tmovlw 1 ; one", not
// in "\tmovlw 10" or "\tmovlw 1+x".
int match_lines(const CListNode* node, const char* const* patterns, int count);

// Frees the texts of `count` lines from the successor of `before` (the head
// when it is null) and removes them.
void delete_lines(CAsmLineList& list, CListNode* before, int count);

// Replaces every five-line sequence of a rule of the family (the PIC rules
// for FAMILY_PIC, the SX rules for any other family) by its test, at
// optimisation level 2 and above; lower levels leave the list as it is.
// The number of instructions saved (4 per replacement).
int builtin_peephole(CAsmLineList& list, std::uint32_t family, int opt_level);
