// Temporaries in generated lines. Generators never name a scratch byte
// directly: they write one of three placeholders, and control lines, which the
// back end resolves per function with a live counter c that starts at 0 at the
// function's code:
//
//   "_code_tmp_T++++"  names temporary c, then c grows by 1 (a new temporary);
//   "_code_tmp_T===="  names temporary c - 1 (the most recent one);
//   "_code_tmp_T----"  c shrinks by 1, then names temporary c (the most recent
//                      one, released by this use);
//   "$$$tmp_var_cntrl_str" followed by '+' or '-' and one digit: a control line
//                      that moves c by that digit and is removed from the output.
//
// A 16-bit value left "in W" has its low byte in W and its high byte in the
// first free temporary, the one that the next "_code_tmp_T++++" names.
#pragma once

#include <string>

inline constexpr char TMP_NEW[] = "_code_tmp_T++++";
inline constexpr char TMP_CURRENT[] = "_code_tmp_T====";
inline constexpr char TMP_RELEASE[] = "_code_tmp_T----";
inline constexpr char TMP_CONTROL[] = "$$$tmp_var_cntrl_str";

// Numbered temporaries: "_code_tmp_%04d", or "_intr_tmp_%04d" in code reached
// from the interrupt function.
inline constexpr char TMP_CODE_PREFIX[] = "_code_tmp_";
inline constexpr char TMP_INTR_PREFIX[] = "_intr_tmp_";

// The control line that moves the live counter by delta (-9 to 9):
// "$$$tmp_var_cntrl_str-1" for -1, "$$$tmp_var_cntrl_str+1" for 1.
// Empty for a delta that one digit cannot carry.
std::string tmp_control_line(int delta);

// True when the line holds the control text followed by '+' or '-' and a
// digit; *delta receives the signed digit.
bool parse_tmp_control_line(const char* line, int* delta);

// Resolves the placeholders of one function's lines, line by line, in the
// order the lines run. In each line the first "T++++", then the first "T----",
// then the first "T====" (of either prefix) is replaced by the four-digit
// number base + c that the rules above give.
class CTempNumbering {
public:
    enum Result {
        TMP_LINE_KEPT = 1,     // the line stays (resolved, or nothing to resolve)
        TMP_LINE_CONTROL = 0,  // a control line: it moved the counter; drop it
        TMP_LINE_BAD = -1,     // a placeholder would name a temporary below 0;
                               // it is left as it stands and the counter unchanged
    };

    explicit CTempNumbering(int base = 0) : m_base(base) {}

    // A new function's code: the counter goes back to 0.
    void start_function() { m_live = 0; }

    Result resolve(std::string& line);

    int live() const { return m_live; }
    // The most temporaries that were live at once: how many to declare.
    int peak() const { return m_peak; }

private:
    int m_base;
    int m_live = 0;
    int m_peak = 0;
};
