// The plug-in's dialogs: the options, the about box and the progress dialog
// in which a programming or reading run steps.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QRadioButton;
class QTimer;

namespace quillet {

class QuilletBar;
class QuilletMachine;

inline constexpr const char* PLUGIN_NAME = "Zek SX-Quillet programmer";
inline constexpr const char* PLUGIN_VERSION = "1.02";
inline constexpr const char* PLUGIN_DESCRIPTION = "SX-Quillet programming library";

class QuilletAboutDialog : public QDialog {
public:
    explicit QuilletAboutDialog(QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* m_text;
};

class QuilletOptionsDialog : public QDialog {
public:
    explicit QuilletOptionsDialog(std::string settings_file, QWidget* parent = nullptr);

    QRadioButton* port_button(int port) const { return m_ports[port - 1]; }
    QLineEdit* erase_time() const { return m_erase; }
    QLineEdit* programming_time() const { return m_programming; }
    // What is wrong with the fields, or empty when they may be stored.
    QString problem() const;

    void accept() override;

private:
    // A box over the dialog, with the dialog's caption (a QMessageBox::Icon).
    void tell(int icon, const QString& text);

    std::string m_settings;
    QRadioButton* m_ports[4];
    QLineEdit* m_erase;
    QLineEdit* m_programming;
};

class QuilletProgressDialog : public QDialog {
public:
    QuilletProgressDialog(QuilletMachine& machine, QWidget* parent = nullptr);

    QuilletBar* bar() const { return m_bar; }
    QString status() const;
    // Starts the machine and runs the dialog until the run ends.
    void run();

private:
    void step();
    void cancel_run();
    void reject() override;

    QuilletMachine& m_machine;
    QuilletBar* m_bar;
    QLabel* m_status;
    QTimer* m_timer;
};

// Runs a programming or reading job in its dialog; the job's result, or 8
// when no dialog can be shown in this process.
std::int32_t run_quillet_job(std::int32_t mode, std::uint16_t* image, const std::string& settings_file);

}  // namespace quillet
