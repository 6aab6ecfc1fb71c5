#include "widgets/editable_list.h"

#include <QComboBox>

namespace widgets {

void make_editable_list(QComboBox& box) {
    box.setEditable(true);
    // The toolkit's completer fills in the rest of the first entry that
    // begins with the text, and OK then takes the entry for the text.
    box.setCompleter(nullptr);
    box.setInsertPolicy(QComboBox::NoInsert);
}

}  // namespace widgets
