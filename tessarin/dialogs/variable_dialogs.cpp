/*
 * Shows a document's variables in a list, and adds, deletes or picks one. The document holds the
 * names; the list widget is a copy that fill_list rebuilds after a change, and m_selected carries
 * the last selected name out to choose_variable. Adding runs the naming dialog, whose accept
 * checks the name before the manager stores it.
 */
#include "tessarin/dialogs/variable_dialogs.h"

#include "tessarin/dialogs/dialog_support.h"
#include "tessarin/document/document.h"
#include "tessarin/document/strings.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

namespace {

constexpr const char* RESERVED_WORDS[] = {"MOD", "AND", "XOR", "OR", "NOT"};

}  // namespace

CVariableManagerDialog::CVariableManagerDialog(CKelvarDoc& document, bool use_allowed, QWidget* parent)
    : QDialog(parent), m_document(document), m_use_allowed(use_allowed) {
    setWindowTitle(QStringLiteral("Variable Manager"));
    auto* layout = new QGridLayout(this);
    list = new QListWidget(this);
    // Sorting puts a new entry at its place in the order, not at the end, so add_new_variable has
    // to look it up by its text.
    list->setSortingEnabled(true);
    layout->addWidget(list, 0, 0, 5, 1);
    add_button = new QPushButton(QStringLiteral("&Add New Variable..."), this);
    delete_button = new QPushButton(QStringLiteral("&Delete Variable..."), this);
    use_button = new QPushButton(QStringLiteral("&Use Variable"), this);
    use_button->setDefault(true);
    auto* close_button = new QPushButton(QStringLiteral("&Close"), this);
    layout->addWidget(add_button, 0, 1);
    layout->addWidget(delete_button, 1, 1);
    layout->addWidget(use_button, 2, 1);
    layout->addWidget(close_button, 3, 1);
    add_side_help_button(this, layout, 4, 154);
    connect(add_button, &QPushButton::clicked, this, [this] { add_new_variable(); });
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_variable(); });
    connect(use_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    // The selection, not the current entry: the list makes its first entry
    // current when it takes the focus, with nothing selected.
    connect(list, &QListWidget::itemSelectionChanged, this, [this] { selection_changed(); });
    connect(list, &QListWidget::itemDoubleClicked, this, [this] {
        selection_changed();
        accept();
    });
    use_button->setVisible(m_use_allowed);
    fill_list();
    // Until here set_button_states returns at once. The call below is the first to take effect and
    // disables both buttons, as a freshly filled list has no selection.
    m_initialised = true;
    set_button_states();
    list->setObjectName(QStringLiteral("1076"));
    finish_dialog(*this, list);
}

void CVariableManagerDialog::fill_list() {
    // With the list's signals blocked, refilling does not run selection_changed, so the callers
    // update m_selected and the buttons themselves.
    const QSignalBlocker block(list);
    list->clear();
    for (const auto& [name, variable] : m_document.get_variables().variables()) {
        list->addItem(to_qt(name));
    }
    // This text is an ordinary entry that can be selected, so a test for whether variables exist
    // must ask the document and not the list.
    if (list->count() == 0) {
        list->addItem(to_qt(dialog_text(IDS_NO_VARIABLES)));
    }
    list->setCurrentRow(-1);
}

void CVariableManagerDialog::set_button_states() {
    if (!m_initialised) {
        return;
    }
    // With the IDS_NO_VARIABLES entry selected there is an item, but nothing to use or delete.
    const bool enable = selected_item() != nullptr && !m_document.get_variables().variables().empty();
    use_button->setEnabled(enable);
    delete_button->setEnabled(enable);
}

QListWidgetItem* CVariableManagerDialog::selected_item() const {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

void CVariableManagerDialog::selection_changed() {
    // Losing the selection leaves the last name in m_selected; delete_variable therefore clears it
    // itself.
    if (QListWidgetItem* item = selected_item()) {
        m_selected = from_qt(item->text());
    }
    set_button_states();
}

void CVariableManagerDialog::delete_variable() {
    if (selected_item() == nullptr || m_document.get_variables().variables().empty()) {
        return;
    }
    const std::string name = from_qt(selected_item()->text());
    KVFlowline* flowline = nullptr;
    KVCommand* icon = nullptr;
    // A variable in use is refused before the user is asked to confirm. Both pointers are read for
    // the message when a use is found.
    if (m_document.FindVariableUse(name, &flowline, &icon)) {
        show_message(dialog_message(IDS_VARIABLE_IN_USE, {flowline->GetName(), icon->GetLabel()}));
        return;
    }
    if (!ask_yes_no(dialog_message(IDS_CONFIRM_DELETE, {name}))) {
        return;
    }
    m_document.delete_variable(name);
    m_selected.clear();
    fill_list();
    set_button_states();
}

void CVariableManagerDialog::add_new_variable() {
    CNewVariableDialog dialog(m_document, this);
    if (dialog_hooks().run(dialog) != QDialog::Accepted) {
        return;
    }
    // The name has passed CNewVariableDialog::accept, so it is well formed, not reserved and not
    // yet in the table.
    m_document.get_variables().AddVariable(dialog.Name());
    m_document.SetModifiedFlag();
    fill_list();
    const auto found = list->findItems(to_qt(dialog.Name()), Qt::MatchExactly);
    if (!found.isEmpty()) {
        list->setCurrentItem(found.front());
        m_selected = dialog.Name();
    }
    set_button_states();
}

CNewVariableDialog::CNewVariableDialog(CKelvarDoc& document, QWidget* parent) : QDialog(parent), m_document(document) {
    setWindowTitle(QStringLiteral("Create a new variable"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Name of new variable:"), this));
    name_edit = new QLineEdit(this);
    make_upper_case(name_edit);
    layout->addWidget(name_edit);
    add_ok_cancel(this, layout, 161);
    name_edit->setObjectName(QStringLiteral("1099"));
    finish_dialog(*this, name_edit);
}

// Each refusal returns without QDialog::accept, so the dialog stays open for another try and
// m_name is left as it was.
void CNewVariableDialog::accept() {
    const std::string name = from_qt(name_edit->text());
    if (classify_operand(name) != OperandForm::Name) {
        show_message(dialog_message(IDS_BAD_VARIABLE_NAME, {static_cast<long long>(LONGEST_VARIABLE_NAME)}));
        return;
    }
    std::string words;
    for (const char* word : RESERVED_WORDS) {
        if (name == word) {
            // The message lists all the reserved words, not just the one typed: for XOR, words
            // becomes "MOD, AND, XOR, OR, NOT".
            for (const char* listed : RESERVED_WORDS) {
                words += (words.empty() ? "" : ", ") + std::string(listed);
            }
            show_message(dialog_message(IDS_RESERVED_WORD, {words}));
            return;
        }
    }
    if (m_document.get_variables().HasVariable(name)) {
        show_message(dialog_message(IDS_VARIABLE_EXISTS, {name}));
        return;
    }
    m_name = name;
    QDialog::accept();
}

std::optional<std::string> choose_variable(CKelvarDoc& document, QWidget* parent) {
    CVariableManagerDialog manager(document, true, parent);
    // Double-clicking the placeholder entry of an empty list also accepts, with that text in
    // m_selected. The test for an empty table turns this into nullopt.
    if (dialog_hooks().run(manager) != QDialog::Accepted || document.get_variables().variables().empty()) {
        return std::nullopt;
    }
    return manager.selected_name();
}
