// The relative jumps of the program's own inline code ("goto $+2", "jmp $-1")
// count the words the program wrote. The final passes insert page and bank
// lines and remove others, which would move such a jump's target onto a line
// the compiler wrote: before they run, each relative jump or call of inline
// code is made a jump to a new label of the compile, standing in front of the
// instruction it meant. A select that the passes then put in front of a
// skipped instruction is skipped with it, and the jump lands where the
// program said.
//
// The words counted are the instructions of the lines; the compiler's own
// page and bank lines (selects) are counted with no words and stay with the
// instruction after them: the label goes in front of them.
//
// What each labelled jump meant is kept, and check_relative_jump_labels
// proves after the passes that every such label still stands in front of the
// instruction the jump counted to, selects of the compiler aside.
#pragma once

#include <string>
#include <vector>

class CAsmLineList;

// A relative jump made a jump to a label: the label, the jump's line as it
// reads now, and the line of the instruction it reaches.
struct CRelativeJumpLabel {
    std::string label;
    std::string jump;
    std::string target;
};
using CRelativeJumpLabels = std::vector<CRelativeJumpLabel>;

// The PIC lines as read_pic_line reads them.
CRelativeJumpLabels label_pic_relative_jumps(CAsmLineList& list);
// The SX lines as sx_read_line reads them.
CRelativeJumpLabels label_sx_relative_jumps(CAsmLineList& list);

// Each label stands behind its jump's line or before it and, past labels,
// comments and the compiler's selects, in front of the instruction its jump
// meant, which is there; the first that does not is reported as an internal
// error naming the jump, and the result is false. The lines are read as the
// functions above read them.
bool check_pic_relative_jump_labels(const CAsmLineList& list, const CRelativeJumpLabels& labels);
bool check_sx_relative_jump_labels(const CAsmLineList& list, const CRelativeJumpLabels& labels);
