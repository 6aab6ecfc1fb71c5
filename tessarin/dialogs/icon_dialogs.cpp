#include "tessarin/dialogs/icon_dialogs.h"

#include "tessarin/dialogs/dialog_support.h"
#include "tessarin/dialogs/icon_editors.h"
#include "tessarin/dialogs/variable_dialogs.h"
#include "tessarin/document/calculation_cmd.h"
#include "tessarin/document/c_code_cmd.h"
#include "tessarin/document/connection_point_cmd.h"
#include "tessarin/document/decision_cmd.h"
#include "tessarin/document/delay_cmd.h"
#include "tessarin/document/document.h"
#include "tessarin/document/expr_parser.h"
#include "tessarin/document/loop_cmd.h"
#include "widgets/editable_list.h"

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

namespace {

// The code edits' 8-point fixed-pitch font; the system's fixed font stands in
// where Courier is missing.
QFont code_font() {
    QFont font(QStringLiteral("Courier"), 8);
    font.setStyleHint(QFont::TypeWriter);
    if (!font.exactMatch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(8);
    }
    return font;
}

std::string trim_blanks(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

QPushButton* add_variables_button(QWidget* parent, const char* text) {
    return new QPushButton(QString::fromUtf8(text), parent);
}

}  // namespace

void fill_with_variables(QComboBox* box, const CKelvarDoc& document) {
    const QString kept = box->isEditable() ? box->currentText() : QString();
    const QSignalBlocker block(box);
    box->clear();
    for (const auto& [name, variable] : document.get_variables().variables()) {
        box->addItem(to_qt(name));
    }
    if (box->isEditable()) {
        box->setEditText(kept);
    }
}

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
    m_body = new QGridLayout;
    layout->addLayout(m_body);
    add_ok_cancel(this, layout, resource);
}

std::string CIconDialog::Label() const { return from_qt(name_edit->text()); }

// ---- calculation ----

CCalculationDialog::CCalculationDialog(CKelvarDoc& document, const KVCalculationCmd& icon, QWidget* parent)
    : CIconDialog(document, icon, "Properties: Calculation", 134, true, parent) {
    Body()->addWidget(new QLabel(QStringLiteral("Calculations:"), this), 0, 0);
    calculations_edit = new QPlainTextEdit(this);
    calculations_edit->setFont(code_font());
    calculations_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    make_upper_case(calculations_edit);
    QString text;
    for (const auto& line : icon.get_lines()) {
        text += to_qt(line->GetLineText()) + QLatin1Char('\n');
    }
    calculations_edit->setPlainText(text);
    Body()->addWidget(calculations_edit, 1, 0);
    auto* browse = add_variables_button(this, "&Browse for variable...");
    Body()->addWidget(browse, 2, 0);
    connect(browse, &QPushButton::clicked, this, [this] { browse_for_variable(); });
    calculations_edit->setObjectName(QStringLiteral("1084"));
    finish_dialog(*this, calculations_edit);
}

void CCalculationDialog::browse_for_variable() {
    if (const auto name = choose_variable(m_document, this)) {
        replace_selection(calculations_edit, *name);
    }
}

void CCalculationDialog::accept() {
    const std::string text = from_qt(calculations_edit->toPlainText());
    std::vector<std::unique_ptr<Calculation>> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string piece = text.substr(start, end - start);
        const std::string line = trim_blanks(piece);
        if (!line.empty()) {
            auto calculation = std::make_unique<Calculation>();
            const int result = calculation->Parse(line, m_document.get_variables());
            if (result != EXPR_OK) {
                // The failing line itself is selected, wherever an identical
                // text stands before it.
                const std::size_t at = start + piece.find(line);
                QTextCursor cursor(calculations_edit->document());
                cursor.setPosition(static_cast<int>(QString::fromStdString(text.substr(0, at)).size()));
                cursor.setPosition(static_cast<int>(QString::fromStdString(text.substr(0, at + line.size())).size()),
                                   QTextCursor::KeepAnchor);
                calculations_edit->setTextCursor(cursor);
                calculations_edit->ensureCursorVisible();
                calculations_edit->setFocus();
                show_message(expression_message(IDS_CALCULATION_INVALID, result, line, "Browse for variable"));
                return;
            }
            lines.push_back(std::move(calculation));
        }
        start = end + 1;
    }
    // Each line the compiler would refuse is named with its own reason.
    for (const auto& line : lines) {
        warn_if_compiler_refuses(line->GetLineText(), line->expression());
    }
    m_lines = std::move(lines);
    QDialog::accept();
}

void CCalculationDialog::Apply(KVCalculationCmd& icon) {
    icon.SetLabel(Label());
    icon.get_lines() = std::move(m_lines);
}

IconEditor calculation_editor() { return dialog_editor<KVCalculationCmd, CCalculationDialog>(); }

// ---- C code ----

CCCodeDialog::CCCodeDialog(CKelvarDoc& document, const KVCCodeCmd& icon, QWidget* parent)
    : CIconDialog(document, icon, "Properties: C Code", 132, true, parent) {
    Body()->addWidget(new QLabel(QStringLiteral("C Code:"), this), 0, 0);
    code_edit = new QPlainTextEdit(this);
    code_edit->setFont(code_font());
    code_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The edit keeps lines apart by its own line ends; the icon's "\n" ends
    // go in and come back unchanged.
    code_edit->setPlainText(to_qt(icon.GetCode()));
    Body()->addWidget(code_edit, 1, 0);
    code_edit->setObjectName(QStringLiteral("1010"));
    finish_dialog(*this, code_edit);
}

void CCCodeDialog::Apply(KVCCodeCmd& icon) {
    icon.SetLabel(Label());
    icon.set_edit_text(from_qt(code_edit->toPlainText()));
}

IconEditor c_code_editor() { return dialog_editor<KVCCodeCmd, CCCodeDialog>(); }

// ---- connection point ----

CConnectionPointDialog::CConnectionPointDialog(CKelvarDoc& document, const KVConPtCmd& icon, QWidget* parent)
    : CIconDialog(document, icon, "Properties: Connection Point", 164, false, parent), m_letter(icon.get_letter()) {
    auto* label = new QLabel(QStringLiteral("Jump to Connection Point:"), this);
    letter_box = new QComboBox(this);
    Body()->addWidget(label, 0, 0);
    Body()->addWidget(letter_box, 0, 1);
    letter_box->setObjectName(QStringLiteral("1024"));
    name_edit->setObjectName(QStringLiteral("1108"));
    if (icon.IsDefinition()) {
        // A definition has only its name to edit.
        label->hide();
        letter_box->hide();
        finish_dialog(*this, name_edit);
        return;
    }
    for (int letter = 0; letter < CONNECTION_LETTERS; ++letter) {
        letter_box->addItem(QString(QChar('A' + letter)));
    }
    if (m_letter >= 0 && m_letter < CONNECTION_LETTERS) {
        letter_box->setCurrentIndex(m_letter);
    }
    connect(letter_box, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (!text.isEmpty()) {
            m_letter = text.at(0).unicode() - 'A';
        }
    });
    finish_dialog(*this, letter_box);
}

void CConnectionPointDialog::Apply(KVConPtCmd& icon) {
    icon.SetLabel(Label());
    icon.set_letter(m_letter);
}

IconEditor connection_point_editor() { return dialog_editor<KVConPtCmd, CConnectionPointDialog>(); }

// ---- decision and loop ----

CConditionDialog::CConditionDialog(CKelvarDoc& document, const KVBranchingCmd& icon, const char* caption, int resource,
                                   const char* prompt, QWidget* parent)
    : CIconDialog(document, icon, caption, resource, true, parent), m_condition(icon.get_condition()) {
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

CDecisionDialog::CDecisionDialog(CKelvarDoc& document, const KVDecisionCmd& icon, QWidget* parent)
    : CConditionDialog(document, icon, "Properties: Decision", 133, "If:", parent) {
    swap_box = new QCheckBox(QStringLiteral("Swap Yes and No"), this);
    swap_box->setLayoutDirection(Qt::RightToLeft);
    swap_box->setChecked(icon.is_swapped());
    Body()->addWidget(swap_box, 1, 0, 1, 2);
    finish_dialog(*this, condition_edit);
}

void CDecisionDialog::Apply(KVDecisionCmd& icon) {
    icon.SetLabel(Label());
    icon.set_condition(m_condition);
    icon.set_swapped(swap_box->isChecked());
}

IconEditor decision_editor() { return dialog_editor<KVDecisionCmd, CDecisionDialog>(); }

CLoopDialog::CLoopDialog(CKelvarDoc& document, const KVLoopCmd& icon, QWidget* parent)
    : CConditionDialog(document, icon, "Properties: Loop", 185, "Loop while:", parent) {
    auto* group = new QGroupBox(QStringLiteral("Test the loop at the:"), this);
    auto* row = new QHBoxLayout(group);
    start_radio = new QRadioButton(QStringLiteral("Start"), group);
    end_radio = new QRadioButton(QStringLiteral("End"), group);
    row->addWidget(start_radio);
    row->addWidget(end_radio);
    (icon.tests_at_start() ? start_radio : end_radio)->setChecked(true);
    Body()->addWidget(group, 1, 0, 1, 3);
    finish_dialog(*this, condition_edit);
}

void CLoopDialog::Apply(KVLoopCmd& icon) {
    icon.SetLabel(Label());
    icon.set_condition(m_condition);
    icon.set_test_at_start(start_radio->isChecked());
}

IconEditor loop_editor() { return dialog_editor<KVLoopCmd, CLoopDialog>(); }

// ---- delay ----

CDelayDialog::CDelayDialog(CKelvarDoc& document, const KVDelayCmd& icon, QWidget* parent)
    : CIconDialog(document, icon, "Properties: Delay", 135, true, parent), m_amount(icon.get_amount()) {
    Body()->addWidget(new QLabel(QStringLiteral("Delay value or variable:"), this), 0, 0);
    amount_box = new QComboBox(this);
    widgets::make_editable_list(*amount_box);
    Body()->addWidget(amount_box, 0, 1);
    auto* variables = add_variables_button(this, "&Variables...");
    Body()->addWidget(variables, 0, 2);
    connect(variables, &QPushButton::clicked, this, [this] { Variables(); });
    milliseconds_radio = new QRadioButton(QStringLiteral("milliseconds"), this);
    seconds_radio = new QRadioButton(QStringLiteral("seconds"), this);
    Body()->addWidget(milliseconds_radio, 1, 1);
    Body()->addWidget(seconds_radio, 2, 1);
    (icon.in_milliseconds() ? milliseconds_radio : seconds_radio)->setChecked(true);
    fill_list();
    amount_box->setObjectName(QStringLiteral("1024"));
    finish_dialog(*this, amount_box);
}

void CDelayDialog::fill_list() {
    fill_with_variables(amount_box, m_document);
    amount_box->setEditText(to_qt(m_amount.GetText()));
}

void CDelayDialog::Variables() {
    if (const auto name = choose_variable(m_document, this)) {
        m_amount.SetOperand(*name);
        fill_list();
    }
}

void CDelayDialog::accept() {
    const std::string problem =
        check_operand(from_qt(amount_box->currentText()), KVDelayCmd::LARGEST_AMOUNT, m_document, m_amount);
    if (!problem.empty()) {
        show_message(problem);
        return;
    }
    QDialog::accept();
}

void CDelayDialog::Apply(KVDelayCmd& icon) {
    icon.SetLabel(Label());
    icon.set_milliseconds(milliseconds_radio->isChecked());
    icon.set_amount(m_amount);
}

IconEditor delay_editor() { return dialog_editor<KVDelayCmd, CDelayDialog>(); }
