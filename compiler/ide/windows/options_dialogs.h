// The option dialogs: tools, build, compile (with its advanced options),
// optimizations, default libraries and the target chip. Each reads its values
// from zekw.ini when it opens and writes them back only when closed with OK.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compiler/ide/assemble/assemble.h"

struct CDeviceInfo;
class QCheckBox;
class QLabel;
class QListWidget;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;


// The Options dialog's Setup: loads the plug-in the setting names from the
// program folder, starts it and runs its own settings dialog. Each failure
// is shown in a box; false after one.
bool run_plugin_setup(const std::string& setting, const std::string& program_folder);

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

// The variable table start as the Compile options dialog shows it ("%#02lx":
// 0x20 for 32, 0 for 0).
std::string format_var_start(long value);

class CCompileOptionsDialog : public QDialog {
public:
    // choose_file: (filters) → the chosen path, or empty when cancelled; the
    // "..." button chooses the include file with it.
    CCompileOptionsDialog(const CDeviceInfo& chip, std::function<std::string(const QStringList&)> choose_file,
                          QWidget* parent = nullptr);
    void accept() override;

private:
    const CDeviceInfo& m_chip;
    std::function<std::string(const QStringList&)> m_choose_file;
    QCheckBox* m_one_local_space;
    QCheckBox* m_default_interrupt;
    QCheckBox* m_insert_sources;
    QCheckBox* m_save_context;
    QLineEdit* m_var_start;
    QLineEdit* m_include;
    QLineEdit* m_defines;
};

// Run by the Compile options dialog's Advanced button (SX chips only).
class CAdvancedOptionsDialog : public QDialog {
public:
    explicit CAdvancedOptionsDialog(QWidget* parent = nullptr);
    void accept() override;

private:
    QCheckBox* m_native_lookup;
};

class COptimizationsDialog : public QDialog {
public:
    explicit COptimizationsDialog(QWidget* parent = nullptr);
    void accept() override;

private:
    QCheckBox* m_inline_mul_div;
    QCheckBox* m_smart_calls;
    QRadioButton* m_extended[3];  // no extended optimisation, level 1, level 2
};

// The libraries linked into every program, [DefLibs] Library1 to Library5.
inline constexpr int DEFAULT_LIBRARY_COUNT = 5;

class CDefaultLibrariesDialog : public QDialog {
public:
    // choose_file: (filters, where the dialog starts) → the chosen path, or
    // empty when cancelled. A browse starts from its field's library, else
    // from the program folder.
    CDefaultLibrariesDialog(std::string program_folder,
                            std::function<std::string(const QStringList&, const std::string&)> choose_file,
                            QWidget* parent = nullptr);
    void accept() override;

private:
    QLineEdit* m_fields[DEFAULT_LIBRARY_COUNT];
};

// The chip the environment builds for, chosen from the whole catalogue.
class CTargetDialog : public QDialog {
public:
    CTargetDialog(const CDeviceInfo* current, QWidget* parent = nullptr);
    // The selected catalogue row, or null.
    const CDeviceInfo* chosen() const;
    void accept() override;

private:
    QComboBox* m_chips;
};

class COptionsDialog : public QDialog {
public:
    // choose_file: (filters) → the chosen path, or empty when cancelled.
    COptionsDialog(const CDeviceInfo& chip, std::string program_folder,
                   std::function<std::string(const QStringList&)> choose_file, QWidget* parent = nullptr);
    void accept() override;

private:
    void enable_for_family();
    void choose_plugin();
    void defaults();

    const CDeviceInfo& m_chip;
    std::string m_program_folder;
    std::function<std::string(const QStringList&)> m_choose_file;
    QLineEdit* m_assembler;
    QLineEdit* m_programmer;
    QLineEdit* m_simulator;
    QCheckBox* m_alternative;
    QLineEdit* m_plugin;
    QPushButton* m_plugin_browse;
    QPushButton* m_setup;
    std::vector<QPushButton*> m_tool_browse;
};

// What the Colors dialog edits in place: palette indexes and the colouring switch.
struct CColorsBlock {
    int background = 2;
    int text = 0, keyword = 5, comment = 6, builtin = 10;
    int syntax_colouring = 0;
};

// The Colors dialog: the list of the coloured items and "Background", the
// sixteen palette swatches, a sample in the editor's font and "No syntax".
// A swatch clicked gives the selected entry its colour; OK keeps the block's
// changes (Cancel leaves the caller's block as it was).
class CColorsDialog : public QDialog {
public:
    CColorsDialog(CColorsBlock& block, const QFont& editor_font, QWidget* parent = nullptr);
    void accept() override;
    // The sample's text and background colours as shown (for tests).
    QLabel* sample() const { return m_sample; }

private:
    int* selected_index();
    void show_sample();

    CColorsBlock& m_block;
    CColorsBlock m_edited;
    QListWidget* m_items;
    QLabel* m_sample;
    QCheckBox* m_no_syntax;
};
