// The property dialogs of the simpler icons: calculation, C code, connection
// point, decision, loop and delay. Each dialog starts from its icon's fields,
// checks what the user typed with the model's own checks when OK is pressed
// (a refusal gives its message and keeps the dialog open), and only Apply
// writes the fields back into the icon.
#pragma once

#include "tessarin/document/calculation.h"
#include "tessarin/document/operands.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class CKelvarDoc;
class KVBranchingCmd;
class KVCalculationCmd;
class KVCCodeCmd;
class KVCommand;
class KVConPtCmd;
class KVDecisionCmd;
class KVDelayCmd;
class KVLoopCmd;
class QCheckBox;
class QComboBox;
class QFont;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// What every icon dialog has: the display name edit, OK and Cancel.
class CIconDialog : public QDialog {
public:
    // resource: the dialog's number, which names its help topic.
    CIconDialog(CKelvarDoc& document, const KVCommand& icon, const char* caption, int resource, bool limit_name,
                QWidget* parent);
    QLineEdit* name_edit = nullptr;

protected:
    // The rows above the buttons go here.
    QGridLayout* Body() const { return m_body; }
    std::string Label() const;
    CKelvarDoc& m_document;

private:
    QGridLayout* m_body = nullptr;
};

class CCalculationDialog : public CIconDialog {
public:
    CCalculationDialog(CKelvarDoc& document, const KVCalculationCmd& icon, QWidget* parent = nullptr);
    void accept() override;
    void browse_for_variable();
    void Apply(KVCalculationCmd& icon);

    QPlainTextEdit* calculations_edit = nullptr;

private:
    std::vector<std::unique_ptr<Calculation>> m_lines;
};

class CCCodeDialog : public CIconDialog {
public:
    CCCodeDialog(CKelvarDoc& document, const KVCCodeCmd& icon, QWidget* parent = nullptr);
    void Apply(KVCCodeCmd& icon);

    QPlainTextEdit* code_edit = nullptr;
};

class CConnectionPointDialog : public CIconDialog {
public:
    CConnectionPointDialog(CKelvarDoc& document, const KVConPtCmd& icon, QWidget* parent = nullptr);
    void Apply(KVConPtCmd& icon);

    QComboBox* letter_box = nullptr;

private:
    int m_letter;
};

// The decision and the loop: a condition checked as an expression (158).
class CConditionDialog : public CIconDialog {
public:
    CConditionDialog(CKelvarDoc& document, const KVBranchingCmd& icon, const char* caption, int resource,
                     const char* prompt, QWidget* parent);
    void accept() override;
    void Variables();

    QLineEdit* condition_edit = nullptr;

protected:
    std::string m_condition;
};

class CDecisionDialog : public CConditionDialog {
public:
    CDecisionDialog(CKelvarDoc& document, const KVDecisionCmd& icon, QWidget* parent = nullptr);
    void Apply(KVDecisionCmd& icon);

    QCheckBox* swap_box = nullptr;
};

class CLoopDialog : public CConditionDialog {
public:
    CLoopDialog(CKelvarDoc& document, const KVLoopCmd& icon, QWidget* parent = nullptr);
    void Apply(KVLoopCmd& icon);

    QRadioButton* start_radio = nullptr;
    QRadioButton* end_radio = nullptr;
};

class CDelayDialog : public CIconDialog {
public:
    CDelayDialog(CKelvarDoc& document, const KVDelayCmd& icon, QWidget* parent = nullptr);
    // The amount: 0 to 1000 or an existing variable (146, 170).
    void accept() override;
    void Variables();
    void Apply(KVDelayCmd& icon);

    QComboBox* amount_box = nullptr;
    QRadioButton* milliseconds_radio = nullptr;
    QRadioButton* seconds_radio = nullptr;

private:
    void fill_list();

    KVOperand m_amount;
};

// The operand and name list helpers the port and macro call dialogs share.
void fill_with_variables(QComboBox* box, const CKelvarDoc& document);
// The text without the blanks at its ends.
std::string trim_blanks(const std::string& text);
// The code edits' 8-point fixed-pitch font.
QFont code_font();
// The button that opens the variable list.
QPushButton* add_variables_button(QWidget* parent, const char* text);
// Puts the variable name over the selection of the edit.
void replace_selection(QLineEdit* edit, const std::string& name);
void replace_selection(QPlainTextEdit* edit, const std::string& name);
