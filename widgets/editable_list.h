// An editable list (a combo box whose text the user may type) that keeps
// exactly what was typed.
#pragma once

class QComboBox;

namespace widgets {

// Makes the box editable without completing the typed text from its entries
// (a clock of 32768 typed over a list that holds 3276800 stays 32768) and
// without adding what was typed to its entries when Return is pressed.
void make_editable_list(QComboBox& box);

}  // namespace widgets
