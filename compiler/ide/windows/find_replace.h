// Find and Replace over an editor window's edit control, and the Replace
// dialog. A replacement goes through the control's replace-selection
// message, so the clipboard is never touched; Replace All ends in both
// directions, also when the replacement holds the searched text, because
// each search starts past (down) or before (up) the last replacement.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "compiler/ide/editor/edit_host.h"

class QLineEdit;
class QRadioButton;

// The longest search or replace text.
inline constexpr std::size_t FIND_TEXT_MAX = 127;

// Searches from the selection's end to the end of the text (down), or for
// the last match that ends before the selection's start (up); a hit is
// selected and scrolled into view. The hit's position, or -1.
std::int32_t find_in_edit(CMessageTarget& edit, const std::string& text, bool up);
// Replaces the selection by the text.
void replace_selection(CMessageTarget& edit, const std::string& replacement);
// Replaces every match from the selection's start on (down) or before it
// (up); the caret goes back to where the selection started. The count of
// replacements.
int replace_all(CMessageTarget& edit, const std::string& text, const std::string& replacement, bool up);

class CReplaceDialog : public QDialog {
public:
    explicit CReplaceDialog(CMessageTarget& edit, QWidget* parent = nullptr);

private:
    bool up() const;
    void find();

    CMessageTarget& m_edit;
    QLineEdit* m_find;
    QLineEdit* m_replace;
    QRadioButton* m_up;
};
