/*
 * Creates, picks, deletes, describes and exports a document's macros through four small dialogs.
 * The dialogs gather the user's input and hand it back through getters; the run functions show a
 * dialog through dialog_hooks() and, once it is accepted, write the result to the document or to
 * the caller's string. Deletion works differently: DeleteMacro changes the document while its
 * dialog is still open, so closing with Done does not bring a macro back. The two list dialogs
 * share fill_with_macros and selected_text and identify a macro by its name, because the sorted
 * rows need not follow the document's order.
 */
#include "tessarin/dialogs/macro_dialogs.h"

#include "tessarin/dialogs/dialog_support.h"
#include "tessarin/document/document.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Counted in QString characters, both when a description is loaded into the edit dialog and while
// it is typed.
constexpr int DESCRIPTION_LIMIT = 255;

// Leaves the list without a selection. The list's signals are blocked meanwhile, so no
// itemSelectionChanged reaches the dialog: a caller whose buttons depend on the list must update
// them itself, as fill_list does.
void fill_with_macros(QListWidget* list, const CKelvarDoc& document) {
    const QSignalBlocker block(list);
    list->clear();
    for (const auto& macro : document.get_macros()) {
        list->addItem(to_qt(macro->GetName()));
    }
    list->setCurrentRow(-1);
}

// An empty string stands for "nothing selected"; DeleteMacro and run_edit_delete_macro both test
// for it.
std::string selected_text(const QListWidget* list) {
    const auto selected = list->selectedItems();
    return selected.isEmpty() ? std::string() : from_qt(selected.front()->text());
}

}  // namespace

CNewMacroDialog::CNewMacroDialog(CKelvarDoc& document, QWidget* parent) : QDialog(parent), m_document(document) {
    setWindowTitle(QStringLiteral("Create a new macro"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Name of new macro:"), this));
    name_edit = new QLineEdit(this);
    make_upper_case(name_edit);
    layout->addWidget(name_edit);
    layout->addWidget(new QLabel(QStringLiteral("Description of new macro:"), this));
    description_edit = new QPlainTextEdit(this);
    layout->addWidget(description_edit);
    add_ok_cancel(this, layout, 159);
    name_edit->setObjectName(QStringLiteral("1092"));
    finish_dialog(*this, name_edit);
}

// A name the document objects to keeps the dialog open with the text still in place, so that the
// user can correct it. m_name and m_description are set only after the check has passed.
void CNewMacroDialog::accept() {
    const std::string name = from_qt(name_edit->text());
    const std::string problem = m_document.check_new_macro_name(name);
    if (!problem.empty()) {
        show_message(problem);
        return;
    }
    m_name = name;
    m_description = from_qt(description_edit->toPlainText());
    QDialog::accept();
}

CEditDeleteMacroDialog::CEditDeleteMacroDialog(CKelvarDoc& document, QWidget* parent)
    : QDialog(parent), m_document(document) {
    setWindowTitle(QStringLiteral("Edit/Delete Macro"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Choose a macro:"), this), 0, 0);
    list = new QListWidget(this);
    list->setSortingEnabled(true);
    layout->addWidget(list, 1, 0, 3, 1);
    edit_button = new QPushButton(QStringLiteral("&Edit"), this);
    edit_button->setDefault(true);
    delete_button = new QPushButton(QStringLiteral("&Delete"), this);
    auto* done_button = new QPushButton(QStringLiteral("Do&ne"), this);
    layout->addWidget(edit_button, 1, 1);
    layout->addWidget(delete_button, 2, 1);
    layout->addWidget(done_button, 3, 1);
    add_side_help_button(this, layout, 4, 160);
    // The signal is bound to QDialog::accept, but accept is virtual, so the override below runs
    // and records the selected name before the dialog closes. The double click further down takes
    // the same path.
    connect(edit_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(delete_button, &QPushButton::clicked, this, [this] { DeleteMacro(); });
    connect(done_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(list, &QListWidget::itemSelectionChanged, this, [this] { set_button_states(); });
    connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    fill_list();
    list->setObjectName(QStringLiteral("1096"));
    finish_dialog(*this, list);
}

void CEditDeleteMacroDialog::fill_list() {
    fill_with_macros(list, m_document);
    set_button_states();
}

// Has to run after each change of the selection or of the list's content. With an empty list both
// buttons are off; with macros but no selection Delete stays on, and DeleteMacro then returns
// without doing anything.
void CEditDeleteMacroDialog::set_button_states() {
    const bool any = list->count() > 0;
    edit_button->setEnabled(any);
    // The main macro is never deleted: Delete is off while it is selected.
    const std::string selected = selected_text(list);
    // A document may have no main macro, in which case no name is held back here.
    const auto* main = m_document.GetMainMacro();
    delete_button->setEnabled(any && !(main != nullptr && !selected.empty() && selected == main->GetName()));
}

// Goes through the refusals first and asks for confirmation last, so the user is only asked about
// a macro that can really go: the button must be enabled, the name must not be an interrupt
// macro's, and no icon may still call the macro.
void CEditDeleteMacroDialog::DeleteMacro() {
    const std::string name = selected_text(list);
    if (name.empty() || !delete_button->isEnabled()) {
        return;
    }
    // The three interrupt macro names are texts with consecutive ids starting at
    // IDS_INTERRUPT_MACRO_TMR0. CInterruptDialog::Update counts on the same sequence.
    for (int k = 0; k < 3; ++k) {
        if (name == dialog_text(IDS_INTERRUPT_MACRO_TMR0 + k)) {
            show_message(dialog_message(IDS_INTERRUPT_MACRO_DELETE, {name}));
            return;
        }
    }
    KVFlowline* flowline = nullptr;
    KVCommand* icon = nullptr;
    // On success the call fills in the flowline and the icon that use the macro, and the message
    // names both so that the user can find the place.
    if (m_document.FindMacroCall(&name, nullptr, &flowline, &icon)) {
        show_message(dialog_message(IDS_MACRO_IN_USE, {flowline->GetName(), icon->GetLabel()}));
        return;
    }
    if (ask_yes_no(dialog_message(IDS_CONFIRM_DELETE, {name}))) {
        m_document.DeleteMacro(name);
        // The refill drops the selection, so another Delete needs a newly chosen macro.
        fill_list();
    }
}

void CEditDeleteMacroDialog::accept() {
    m_chosen = selected_text(list);
    QDialog::accept();
}

CMacroDescriptionDialog::CMacroDescriptionDialog(const std::string& description, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Edit macro description"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Description of macro:"), this));
    description_edit = new QPlainTextEdit(this);
    description_edit->setPlainText(to_qt(description).left(DESCRIPTION_LIMIT));
    connect(description_edit, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = description_edit->toPlainText();
        // setPlainText emits textChanged again and so re-enters this handler. The nested call sees
        // exactly 255 characters and stops, which is why the test must be "greater than".
        // Replacing the text also resets the cursor, so it is moved back to the end.
        if (text.size() > DESCRIPTION_LIMIT) {
            description_edit->setPlainText(text.left(DESCRIPTION_LIMIT));
            description_edit->moveCursor(QTextCursor::End);
        }
    });
    layout->addWidget(description_edit);
    add_ok_cancel(this, layout, 186);
    description_edit->setObjectName(QStringLiteral("1177"));
    finish_dialog(*this, description_edit);
}

std::string CMacroDescriptionDialog::Description() const { return from_qt(description_edit->toPlainText()); }

CExportMacroDialog::CExportMacroDialog(CKelvarDoc& document, const std::string& preset, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Export Macro"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Choose a macro:"), this), 0, 0);
    list = new QListWidget(this);
    list->setSortingEnabled(true);
    layout->addWidget(list, 1, 0, 2, 1);
    export_button = new QPushButton(QStringLiteral("&Export"), this);
    export_button->setDefault(true);
    export_button->setEnabled(false);
    auto* cancel_button = new QPushButton(QStringLiteral("&Cancel"), this);
    layout->addWidget(export_button, 1, 1);
    layout->addWidget(cancel_button, 2, 1);
    add_side_help_button(this, layout, 3, 165);
    connect(export_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    fill_with_macros(list, document);
    const auto found = list->findItems(to_qt(preset), Qt::MatchFixedString);
    // The preset is selected before itemSelectionChanged is connected, so Export has to be enabled
    // by hand here. Without a match it stays off until the user selects a macro.
    if (!preset.empty() && !found.isEmpty()) {
        list->setCurrentItem(found.front());
        export_button->setEnabled(true);
    }
    connect(list, &QListWidget::itemSelectionChanged, this, [this] { export_button->setEnabled(true); });
    connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    list->setObjectName(QStringLiteral("1096"));
    finish_dialog(*this, list);
}

void CExportMacroDialog::accept() {
    m_chosen = selected_text(list);
    QDialog::accept();
}

// added_name is optional and is written only after the macro has been added; on cancel it keeps
// its old value.
bool run_new_macro(CKelvarDoc& document, QWidget* parent, std::string* added_name) {
    CNewMacroDialog dialog(document, parent);
    if (dialog_hooks().run(dialog) != QDialog::Accepted) {
        return false;
    }
    document.AddMacro(dialog.Name(), dialog.Description());
    if (added_name != nullptr) {
        *added_name = dialog.Name();
    }
    return true;
}

// Returns false both for a cancelled dialog and for Edit without a selection. In the second case
// chosen has already been overwritten with an empty string. Macros deleted in the dialog stay
// deleted whatever the answer is.
bool run_edit_delete_macro(CKelvarDoc& document, QWidget* parent, std::string& chosen) {
    CEditDeleteMacroDialog dialog(document, parent);
    if (dialog_hooks().run(dialog) != QDialog::Accepted) {
        return false;
    }
    chosen = dialog.chosen_name();
    return !chosen.empty();
}

// An unknown macro name returns false before a dialog is shown. Accepting marks the document as
// modified even if the text is the same as before.
bool run_macro_description(CKelvarDoc& document, const std::string& macro, QWidget* parent) {
    KVFlowline* flowline = document.FindMacro(macro);
    if (flowline == nullptr) {
        return false;
    }
    CMacroDescriptionDialog dialog(flowline->get_description(), parent);
    if (dialog_hooks().run(dialog) != QDialog::Accepted) {
        return false;
    }
    flowline->set_description(dialog.Description());
    document.SetModifiedFlag();
    return true;
}
