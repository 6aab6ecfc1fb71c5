/*
 * Search and replace work on an edit control purely by messages, and two dialogs sit on top. A
 * search selects its match, and replacing acts on whatever is selected, so the selection carries
 * the state from one step to the next. Going down starts at the selection's end, going up at its
 * start. CFindDialog builds the parts that both dialogs share, and CReplaceDialog adds its field
 * and buttons; the remembered texts are globals, so a new dialog opens with the last ones.
 */
#include "compiler/ide/windows/find_replace.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "compiler/ide/editor/colour_edit.h"
#include "compiler/ide/editor/messages.h"
#include "compiler/ide/windows/dialog_help.h"
#include "compiler/ide/windows/dialog_placement.h"
#include "compiler/support/str.h"
#include "platform/ui.h"

namespace {

// The texts the Find and Replace dialogs remember from one use to the next.
std::string g_find_text;
// Set by the two replace buttons, before any replacing is done.
std::string g_replace_text;

std::int32_t text_length(CMessageTarget& edit) { return static_cast<std::int32_t>(get_text(edit).size()); }

// The match in [from, to): the first one (down) or the last one (up).
std::int32_t search(CMessageTarget& edit, const std::string& text, std::int32_t from, std::int32_t to, bool up) {
    // An empty text or range counts as no match, so callers need not test for either.
    if (text.empty() || from >= to) return -1;
    FINDTEXTA find{{from, to}, text.c_str()};
    // The range is given in rising order for both directions; the flag alone tells which way to
    // search.
    const auto hit =
        static_cast<std::int32_t>(edit.send_message(EM_FINDTEXT, up ? 0 : FR_DOWN, reinterpret_cast<LPARAM>(&find)));
    if (hit < 0) return -1;
    // Selecting the hit is part of the result: replace_all depends on it, and so does a Replace
    // click after Find.
    CHARRANGE found{hit, hit + static_cast<std::int32_t>(text.size())};
    edit.send_message(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&found));
    edit.send_message(EM_SCROLLCARET, 0, 0);
    return hit;
}

}  // namespace

std::int32_t find_in_edit(CMessageTarget& edit, const std::string& whole, bool up) {
    const std::string text = whole.substr(0, FIND_TEXT_MAX);
    const CHARRANGE selection = get_selection(edit);
    // The current match is left out both ways: with 10 to 13 selected, down searches from 13 and
    // up searches 0 to 10.
    return up ? search(edit, text, 0, selection.cpMin, true)
              : search(edit, text, selection.cpMax, text_length(edit), false);
}

void replace_selection(CMessageTarget& edit, const std::string& replacement) {
    const std::string text = replacement.substr(0, FIND_TEXT_MAX);
    edit.send_message(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(text.c_str()));
}

// Works from the selection's start to one end of the text, not around it. The next search begins
// outside the text just put in, so the loop ends even when the replacement contains the search
// text: "ab" to "abab" in "ab ab" hits at 0, goes on from 4, hits at 5 and stops with a count of
// 2.
int replace_all(CMessageTarget& edit, const std::string& whole, const std::string& replacement, bool up) {
    const std::string text = whole.substr(0, FIND_TEXT_MAX);
    const std::string with = replacement.substr(0, FIND_TEXT_MAX);
    const CHARRANGE kept = get_selection(edit);
    // Each search selects its hit; hiding the selection keeps those steps off the screen until the
    // loop is done.
    edit.send_message(EM_HIDESELECTION, 1, 0);
    std::int32_t position = kept.cpMin;
    int count = 0;
    for (;;) {
        const std::int32_t hit =
            up ? search(edit, text, 0, position, true) : search(edit, text, position, text_length(edit), false);
        // Going down, the text's length is asked for again in every round, as each replacement may
        // change it.
        if (hit < 0) break;
        replace_selection(edit, with);
        ++count;
        // Down goes on after the replacement, up before the match it replaced.
        position = up ? hit : hit + static_cast<std::int32_t>(with.size());
    }
    set_selection(edit, kept.cpMin, kept.cpMin);
    edit.send_message(EM_HIDESELECTION, 0, 0);
    edit.send_message(EM_SCROLLCARET, 0, 0);
    return count;
}

bool find_or_tell(CMessageTarget& edit, const std::string& text, bool up) {
    // A failed search leaves the selection where it was and the remembered text as it was; only a
    // text that was found is kept for the next dialog.
    if (find_in_edit(edit, text, up) < 0) {
        platform::message_box(format_str_alone("The string '%s' was not found", text), "Message",
                              platform::MessageIcon::Information);
        return false;
    }
    g_find_text = text.substr(0, FIND_TEXT_MAX);
    return true;
}

// Leaves the direction and the buttons to finish_layout, so that a derived dialog can create its
// own field first and have it come before them in the tab order.
CFindDialog::CFindDialog(CMessageTarget& edit, QWidget* parent, const char* title) : QDialog(parent), m_edit(edit) {
    setWindowTitle(title);
    m_layout = new QVBoxLayout(this);
    m_form = new QFormLayout;
    m_find = new QLineEdit(QString::fromStdString(g_find_text), this);
    m_find->setObjectName("find_text");
    m_find->setMaxLength(static_cast<int>(FIND_TEXT_MAX));
    m_form->addRow("Find what:", m_find);
    m_layout->addLayout(m_form);
    // The size is not read until the dialog is shown, so widgets added after this call are still
    // counted.
    center_dialog(*this);
}

CFindDialog::CFindDialog(CMessageTarget& edit, QWidget* parent) : CFindDialog(edit, parent, "Find") {
    set_help_section(*this, "find-dialog");
    QDialogButtonBox* buttons = finish_layout();
    QPushButton* find_button = add_button(buttons, "Fi&nd", "find");
    find_button->setDefault(true);
    connect(find_button, &QPushButton::clicked, this, [this] { find(); });
}

QPushButton* CFindDialog::add_button(QDialogButtonBox* box, const char* text, const char* name) {
    QPushButton* b = box->addButton(text, QDialogButtonBox::ActionRole);
    b->setObjectName(name);
    // Buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // whichever has the focus.
    b->setAutoDefault(false);
    return b;
}

// Each constructor has to call this once before up() is used, because m_up is created here. Radio
// buttons with the same parent exclude each other, so checking Down is enough to start with.
QDialogButtonBox* CFindDialog::finish_layout() {
    auto* direction = new QHBoxLayout;
    m_up = new QRadioButton("&Up", this);
    m_up->setObjectName("up");
    auto* down = new QRadioButton("&Down", this);
    down->setObjectName("down");
    down->setChecked(true);
    direction->addWidget(m_up);
    direction->addWidget(down);
    m_layout->addLayout(direction);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    return buttons;
}

bool CFindDialog::up() const { return m_up->isChecked(); }

void CFindDialog::find() { find_or_tell(m_edit, m_find->text().toStdString(), up()); }

CReplaceDialog::CReplaceDialog(CMessageTarget& edit, QWidget* parent) : CFindDialog(edit, parent, "Replace") {
    set_help_section(*this, "replace-dialog");
    m_replace = new QLineEdit(QString::fromStdString(g_replace_text), this);
    m_replace->setObjectName("replace_text");
    m_replace->setMaxLength(static_cast<int>(FIND_TEXT_MAX));
    m_form->addRow("Replace with:", m_replace);
    QDialogButtonBox* buttons = finish_layout();
    QPushButton* find_button = add_button(buttons, "Find", "find");
    QPushButton* replace_button = add_button(buttons, "&Replace", "replace");
    QPushButton* all_button = add_button(buttons, "Replace &All", "replace_all");
    connect(find_button, &QPushButton::clicked, this, [this] { find(); });
    // Replaces the current selection without searching, so a Find normally goes before it.
    connect(replace_button, &QPushButton::clicked, this, [this] {
        g_replace_text = m_replace->text().toStdString();
        replace_selection(m_edit, g_replace_text);
    });
    connect(all_button, &QPushButton::clicked, this, [this] {
        // Both texts are remembered even if nothing is found, unlike with Find.
        g_find_text = m_find->text().toStdString();
        g_replace_text = m_replace->text().toStdString();
        replace_all(m_edit, g_find_text, g_replace_text, up());
    });
}
