/*
 * Builds the frame that the simple icon dialogs share, the condition page on top of it, and the
 * small helpers for variable names and code text. CIconDialog lays out the name row, an empty grid
 * and the buttons; a derived constructor then fills the grid through Body(). CConditionDialog
 * copies the icon's condition into m_condition, and accept() replaces that copy once the typed
 * text has passed its check. The icon itself is not written here: a derived dialog's Apply takes
 * m_condition from there.
 */
#include "tessarin/dialogs/icon_dialogs.h"

#include "tessarin/dialogs/dialog_support.h"
#include "tessarin/dialogs/icon_editors.h"
#include "tessarin/dialogs/variable_dialogs.h"
#include "tessarin/document/branching_cmd.h"
#include "tessarin/document/document.h"
#include "tessarin/document/expr_parser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

// The code edits' 8-point fixed-pitch font; the system's fixed font stands in
// where Courier is missing.
QFont code_font() {
    QFont font(QStringLiteral("Courier"), 8);
    font.setStyleHint(QFont::TypeWriter);
    if (!font.exactMatch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system font brings its own size, so the 8 points have to be set again.
        font.setPointSize(8);
    }
    return font;
}

std::string trim_blanks(const std::string& text) {
    // Just the space character counts as a blank here; tabs stay. For "  A + 1 " the first kept
    // position is 2 and the last is 6, so 5 characters remain: "A + 1". Empty or all-blank text
    // must return early, since substr would throw on the npos position.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

QPushButton* add_variables_button(QWidget* parent, const char* text) {
    return new QPushButton(QString::fromUtf8(text), parent);
}

// Lists the document's variables afresh while keeping what the user has typed in an editable box.
// Signals are blocked so that handlers on the box do not react to the rebuilding.
void fill_with_variables(QComboBox* box, const CKelvarDoc& document) {
    const QString kept = box->isEditable() ? box->currentText() : QString();
    const QSignalBlocker block(box);
    box->clear();
    for (const auto& [name, variable] : document.get_variables().variables()) {
        box->addItem(to_qt(name));
    }
    if (box->isEditable()) {
        // Clearing and adding items can change the edit text, so the kept text goes back last.
        box->setEditText(kept);
    }
}

// With nothing selected, the name goes in at the cursor.
void replace_selection(QLineEdit* edit, const std::string& name) { edit->insert(to_qt(name)); }

void replace_selection(QPlainTextEdit* edit, const std::string& name) { edit->insertPlainText(to_qt(name)); }

CIconDialog::CIconDialog(CKelvarDoc& document, const KVCommand& icon, const char* caption, int resource,
                         bool limit_name, QWidget* parent)
    : QDialog(parent), m_document(document) {
    setWindowTitle(QString::fromUtf8(caption));
    auto* layout = new QVBoxLayout(this);
    auto* name_row = new QHBoxLayout;
    name_row->addWidget(new QLabel(QStringLiteral("Display name:"), this));
    name_edit = make_display_name_edit(this, icon.GetLabel(), limit_name);
    name_row->addWidget(name_edit);
    layout->addLayout(name_row);
    // The grid joins the layout before the buttons do, so rows that a derived constructor adds
    // later still appear above them.
    m_body = new QGridLayout;
    layout->addLayout(m_body);
    add_ok_cancel(this, layout, resource);
}

std::string CIconDialog::Label() const { return from_qt(name_edit->text()); }

// The condition of a decision or a loop.
CConditionDialog::CConditionDialog(CKelvarDoc& document, const KVBranchingCmd& icon, const char* caption, int resource,
                                   const char* prompt, QWidget* parent)
    : CIconDialog(document, icon, caption, resource, true, parent), m_condition(icon.get_condition()) {
    // The condition takes columns 0 to 2 of row 0; derived dialogs continue from row 1.
    Body()->addWidget(new QLabel(QString::fromUtf8(prompt), this), 0, 0);
    condition_edit = new QLineEdit(to_qt(m_condition), this);
    condition_edit->setObjectName(QStringLiteral("1119"));
    make_upper_case(condition_edit);
    Body()->addWidget(condition_edit, 0, 1);
    auto* variables = add_variables_button(this, "&Variables...");
    Body()->addWidget(variables, 0, 2);
    connect(variables, &QPushButton::clicked, this, [this] { Variables(); });
}

void CConditionDialog::Variables() {
    if (const auto name = choose_variable(m_document, this)) {
        replace_selection(condition_edit, *name);
    }
}

// A refused expression returns before QDialog::accept(), which keeps the dialog open and
// m_condition as it was. The compiler warning gives no result to act on, so the condition is
// stored after it either way.
void CConditionDialog::accept() {
    const std::string condition = trim_blanks(from_qt(condition_edit->text()));
    const int result = Calculation::ValidateExpression(condition, &m_document.get_variables());
    if (result != EXPR_OK) {
        show_message(expression_message(IDS_CONDITION_INVALID, result, condition));
        return;
    }
    warn_if_compiler_refuses(condition, condition);
    m_condition = condition;
    QDialog::accept();
}
