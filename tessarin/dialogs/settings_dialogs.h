// The dialogs of Tessarin's settings: where its tools are (the tool location
// dialog) and the target's clock with the simulation speed and the
// configuration text (the clock dialog).
#pragma once

#include "tessarin/document/tool_settings.h"

#include <QDialog>

#include <cstdint>
#include <string>

class CKelvarDoc;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CToolLocationDialog : public QDialog {
public:
    // defaults: the tool defaults the Default button puts back.
    CToolLocationDialog(const tessarin::CompilerSettings& settings, tessarin::ToolDefaults defaults,
                        QWidget* parent = nullptr);
    // Compiler, assembler and programmer must not be empty (250, 251, 252 in
    // that order); then the fields take the edits.
    void accept() override;
    void restore_defaults();
    // 0 compiler, 1 include, 2 assembler, 3 programmer.
    void Browse(int which);
    const tessarin::CompilerSettings& Settings() const { return m_settings; }

    QLineEdit* compiler_edit = nullptr;
    QLineEdit* include_edit = nullptr;
    QLineEdit* assembler_edit = nullptr;
    QLineEdit* programmer_edit = nullptr;

private:
    QLineEdit* Edit(int which) const;

    tessarin::CompilerSettings m_settings;
    tessarin::ToolDefaults m_defaults;
};

// The Compiler options command: the dialog over the user's settings (each
// with its tool default), written back after OK; true when written.
bool run_tool_location(const tessarin::ToolDefaults& defaults, QWidget* parent);

// The clock presets and the simulation speeds, in their order.
extern const char* const CLOCK_PRESETS[8];
extern const char* const SIMULATION_SPEEDS[6];

class CClockSpeedDialog : public QDialog {
public:
    // programmer: the "Programmer" setting; defaults give the configurable
    // programmer and its configuration argument.
    CClockSpeedDialog(CKelvarDoc& document, const std::string& programmer, const tessarin::ToolDefaults& defaults,
                      QWidget* parent = nullptr);
    // The clock must be digits only and not above the device's maximum (155).
    void accept() override;
    // Starts the programmer with its configuration argument, without waiting.
    void configure();

    std::int32_t Clock() const { return m_clock; }
    std::int32_t speed_index() const { return m_speed; }
    const std::string& configuration() const { return m_configuration; }
    bool configurable() const { return m_configurable; }

    QComboBox* clock_box = nullptr;
    QComboBox* speed_box = nullptr;
    QLabel* configure_label = nullptr;
    QLineEdit* configuration_edit = nullptr;
    QPushButton* configure_button = nullptr;

private:
    CKelvarDoc& m_document;
    std::int32_t m_clock;
    std::int32_t m_speed;
    std::string m_programmer;
    std::string m_config_command;
    std::string m_configuration;
    bool m_configurable = false;
};

// The Clock Speed command: the dialog, and after OK the document takes the
// clock, speed and configuration text; true after OK.
bool run_clock_speed(CKelvarDoc& document, const tessarin::ToolDefaults& defaults, QWidget* parent);
