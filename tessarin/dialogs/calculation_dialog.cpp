/*
 * Edits the lines of a calculation icon as plain text, one calculation to a line. The constructor
 * joins the icon's lines into the edit, accept() parses the text against the document's variables
 * and keeps the results in m_lines, and Apply() moves them into the icon. The first line that
 * fails to parse is selected and explained, and the dialog stays open with m_lines untouched.
 * Apply() is therefore to follow a successful accept().
 */
#include "tessarin/dialogs/icon_dialogs.h"

#include "tessarin/dialogs/dialog_support.h"
#include "tessarin/dialogs/icon_editors.h"
#include "tessarin/dialogs/variable_dialogs.h"
#include "tessarin/document/calculation_cmd.h"
#include "tessarin/document/document.h"
#include "tessarin/document/expr_parser.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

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
    // The bound is inclusive because substr() may start at the very end. For "A=1\n" the second
    // pass starts at 4, finds an empty piece and ends the loop. The empty piece between "\r" and
    // "\n" is skipped in the same way.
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
                // The offset counts bytes but the cursor counts QString positions, so the text
                // before the line is converted back and measured. A two-byte UTF-8 letter ahead of
                // it moves the cursor by one.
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
        // This only warns: the line is kept and the dialog still closes.
        warn_if_compiler_refuses(line->GetLineText(), line->expression());
    }
    m_lines = std::move(lines);
    QDialog::accept();
}

void CCalculationDialog::Apply(KVCalculationCmd& icon) {
    icon.SetLabel(Label());
    // The lines are moved, not copied, so one accept() serves one Apply().
    icon.get_lines() = std::move(m_lines);
}

IconEditor calculation_editor() { return dialog_editor<KVCalculationCmd, CCalculationDialog>(); }
