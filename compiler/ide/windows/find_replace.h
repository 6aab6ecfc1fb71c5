// Find and Replace over an editor window's edit control, and the Find and
// Replace dialogs. A replacement goes through the control's replace-selection
// message, so the clipboard is never touched; Replace All ends in both
// directions, also when the replacement holds the searched text, because
// each search starts past (down) or before (up) the last replacement.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "compiler/ide/editor/edit_host.h"

class QDialogButtonBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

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

// Searches the edit control for the text; when there is no match, says so in
// a message box, otherwise the text becomes the remembered find text.
// Whether it found the text.
bool find_or_tell(CMessageTarget& edit, const std::string& text, bool up);

// The Find dialog: the find text, Up or Down, and Find, which leaves the
// dialog open for the next search. The comparison is case-sensitive and a
// match may lie inside a longer word, as the control's search has it.
class CFindDialog : public QDialog {
public:
    explicit CFindDialog(CMessageTarget& edit, QWidget* parent = nullptr);

protected:
    // Adds the find text field to the form (the Replace dialog adds more rows).
    CFindDialog(CMessageTarget& edit, QWidget* parent, const char* title);
    bool up() const;
    void find();
    // Lays out the direction buttons and a button box ending in Cancel;
    // the caller adds its buttons to the box.
    QDialogButtonBox* finish_layout();
    // Adds a button to the box that never takes Enter for itself.
    static QPushButton* add_button(QDialogButtonBox* box, const char* text, const char* name);

    CMessageTarget& m_edit;
    QVBoxLayout* m_layout;
    QFormLayout* m_form;
    QLineEdit* m_find;
    QRadioButton* m_up = nullptr;
};

class CReplaceDialog : public CFindDialog {
public:
    explicit CReplaceDialog(CMessageTarget& edit, QWidget* parent = nullptr);

private:
    QLineEdit* m_replace;
};
