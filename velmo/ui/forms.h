// velmo's windows: the main form, the configuration dialog, the debug form,
// the splash, the about box and the progress dialog. They hold no logic of
// their own beyond showing the engine's model and handing it the user's clicks.
#pragma once

#include "velmo/engine/config_word.h"
#include "velmo/engine/programmer.h"
#include "velmo/engine/settings.h"
#include "velmo/engine/startup.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace velmo::ui {

class ProgressDialog : public QDialog {
public:
    explicit ProgressDialog(Settings& settings, QWidget* parent = nullptr);
    QProgressBar* bar() { return m_bar; }
    QPushButton* cancel_button() { return m_cancel; }
    // Esc presses Cancel: it only asks the run to stop; the run hides the dialog.
    void reject() override;

private:
    Settings& s;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
};

class SplashForm : public QWidget {
public:
    // picture: the JPEG data; a damaged picture leaves the form plain.
    SplashForm(const std::string& picture, std::function<void()> on_close);
    bool has_picture() const { return m_has_picture; }
    void close_splash();

protected:
    void mousePressEvent(QMouseEvent*) override;

private:
    QLabel* m_image;
    QTimer m_timer;
    bool m_has_picture = false;
    std::function<void()> m_on_close;
};

// The program's icon: a chip, drawn at the size asked for.
QPixmap program_picture(int size);
QIcon program_icon();

class AboutBox : public QDialog {
public:
    explicit AboutBox(QWidget* parent = nullptr);
    QLabel* icon() const { return m_icon; }

private:
    QLabel* m_icon;
};

class OptionsDialog : public QDialog {
public:
    OptionsDialog(Settings& settings, std::function<void()> help, QWidget* parent = nullptr);
    // Copies the settings in (the main form's Configuration command).
    void load_settings();
    // Device list and device, as on every showing.
    void prepare();
    // OK: validates, stores, writes the registry; false when the dialog stays open.
    bool accept_settings();

    QComboBox* device_box() { return m_device; }
    QCheckBox* code_protect_box() { return m_code_protect; }
    QCheckBox* powerup_box() { return m_powerup; }
    QLineEdit* port_box() { return m_port; }
    QLineEdit* delay_box() { return m_delay; }
    QLineEdit* word_box() { return m_word; }
    ConfigWordModel& model() { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void device_changed();

    Settings& s;
    ConfigWordModel m_model;
    std::vector<std::string> m_list;
    bool m_updating = false;
    int m_memory_size = 1024;
    bool m_stop_required = false;
    QComboBox* m_device;
    std::array<QRadioButton*, 4> m_osc{};
    QWidget* m_osc_group;
    QCheckBox *m_watchdog, *m_powerup, *m_code_protect, *m_brown_out, *m_lvp;
    std::array<QPushButton*, 14> m_bits{};
    QLineEdit* m_word;
    QPlainTextEdit* m_slots;
    QLineEdit* m_port;
    QCheckBox *m_verify, *m_cable, *m_version1, *m_use_delay, *m_ignore_fuse;
    QLineEdit* m_delay;
};

class DebugForm : public QDialog {
public:
    DebugForm(Settings& settings, Programmer& programmer, QWidget* parent = nullptr);
    void AddOutput(const std::string& text);
    QToolButton* line_button(int tag);
    QPlainTextEdit* memo() { return m_memo; }
    QAction* program_mode() { return m_program_mode; }
    void read_pic();
    void read_config();
    void erase_chip();
    void send_value(const QString& answer);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Settings& s;
    Programmer& m_programmer;
    std::uint8_t m_byte = 0;
    std::vector<QToolButton*> m_buttons;
    QPlainTextEdit* m_memo;
    QAction* m_show_output;
    QAction* m_program_mode;
};

class MainWindow : public QMainWindow, public ProgrammerView {
public:
    MainWindow(Settings& settings, platform::PortIo& port);
    ~MainWindow() override;

    Programmer& programmer() { return m_programmer; }
    OptionsDialog& options() { return *m_options; }
    DebugForm& debug_form() { return *m_debug; }
    ProgressDialog& progress() { return *m_progress; }
    QMenu* debug_menu() { return m_debug_menu; }
    // Help > About, modal; opened takes the box before it runs (tests).
    void About(const std::function<void(AboutBox&)>& opened = {});
    QAction* send_action() { return m_send; }
    // "HEX code sent:": the words as the run wrote them.
    QPlainTextEdit* listing() { return m_memo; }
    void set_file(const QString& path);
    QString file() const;
    void Send();
    void send_fuse();
    void Options();
    void Help();

    // ProgrammerView
    void show_message(const std::string& text) override;
    bool ask_yes_no(const std::string& text) override;
    std::string select_file(const std::string& missing) override;
    void progress_show(const std::string& caption, int maximum) override;
    void progress_position(int position) override;
    void progress_hide() override;
    void pump() override;
    void listing_changed(const std::string& listing) override;
    void port_echo(const std::string& hex) override;

private:
    Settings& s;
    Programmer m_programmer;
    QLineEdit* m_file;
    QPlainTextEdit* m_memo;
    QAction* m_send;
    QMenu* m_debug_menu;
    ProgressDialog* m_progress = nullptr;
    OptionsDialog* m_options = nullptr;
    DebugForm* m_debug = nullptr;
};

// The run of `velmo file` with a display: a step of the operator is asked in a
// window and waited for; every other message goes to standard error for the
// program that started velmo, and waits for no one.
class UnattendedView : public ProgrammerView {
public:
    explicit UnattendedView(MainWindow& window);
    void show_message(const std::string& text) override;
    void operator_prompt(const std::string& text) override;
    bool ask_yes_no(const std::string& text) override;
    std::string select_file(const std::string& missing) override;
    void progress_show(const std::string& caption, int maximum) override;
    void progress_position(int position) override;
    void progress_hide() override;
    void pump() override;

private:
    MainWindow& m_window;
};

// The help page beside the program, opened with the desktop's opener; a
// missing page, or an opener that fails, is said in a message box.
void open_help(const std::string& exe_folder);

// The windowed start: the run of a named file (unattended, no dialog), the
// configuration dialog of -config, or the main window with the splash.
int run_windows(int& argc, char** argv, Settings& settings, platform::PortIo& port, const CommandLine& command_line);
// The unattended run's standard error is its caller's reason for a failure:
// the toolkit's own notes (about the session's folders, fonts, the display)
// would read as velmo's, so from here on only the toolkit's errors get there.
void keep_only_toolkit_errors();

}  // namespace velmo::ui
