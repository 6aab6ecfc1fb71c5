// The Build options and Compile options dialogs. Each reads its values from
// zekw.ini when it opens and writes them back only when closed with OK.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

struct CDeviceInfo;
class QCheckBox;
class QLineEdit;

// The variable table start as the Compile options dialog reads its field:
// after "0x" or "0X" hexadecimal digits, else decimal digits, each up to the
// first other character; kept as a signed 16-bit number.
std::int16_t parse_var_start(const std::string& text);
// The defines field split into words at blanks and commas.
std::vector<std::string> split_defines(const std::string& text);

class CBuildOptionsDialog : public QDialog {
public:
    explicit CBuildOptionsDialog(QWidget* parent = nullptr);
    void accept() override;

private:
    QCheckBox* m_compile;
    QCheckBox* m_assemble;
    QCheckBox* m_program;
};

class CCompileOptionsDialog : public QDialog {
public:
    explicit CCompileOptionsDialog(const CDeviceInfo& chip, QWidget* parent = nullptr);
    void accept() override;

private:
    const CDeviceInfo& m_chip;
    QCheckBox* m_one_local_space;
    QCheckBox* m_default_interrupt;
    QCheckBox* m_insert_sources;
    QCheckBox* m_save_context;
    QLineEdit* m_var_start;
    QLineEdit* m_include;
    QLineEdit* m_defines;
};
