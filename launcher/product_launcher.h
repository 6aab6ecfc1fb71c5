// launcher: shows whether one of the maker's products is installed, then opens
// its start page in the web browser or starts its installer from an optical
// disc. One copy per product, under the product's file name.
#pragma once

#include "platform/desktop.h"

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace launcher {

// What a copy of the program reads from <folder>/<name>/<name>.dat, section <name>.
struct LauncherSettings {
    std::string name;          // the program's file name without folder and extension
    std::string prod_name;     // the product's key word under the maker's registry key
    std::string product_name;  // shown in titles and status lines
    std::string install_exe;   // the installer, relative to the root of a disc
    std::string html_header;   // markup between the head tags of the page
    std::string picture;       // the product's picture beside the settings file: <name>.png
};
LauncherSettings read_launcher_settings(const std::string& program_folder, const std::string& program_name);

// The product's registry key: installed when it can be opened; its launchExe
// value (empty when missing) is what launching opens.
bool read_launch_target(const std::string& prod_name, std::string& target);

// The target escaped for a file:/// URL inside a JavaScript string inside an
// HTML attribute: a back-slash becomes '/', the leading slashes of an absolute
// path go (the URL's third slash stands for the root), and every character
// that could end the URL, the string or the attribute is percent-encoded.
std::string escape_target(const std::string& target);
// The redirect page's text.
std::string redirect_page(const std::string& target, const std::string& html_header);

// The message for a launch target that is no file, and whether the next
// click should install instead (true) or try the launch again (false).
bool missing_file_message(const std::string& target, const std::vector<platform::Mount>& mounts, std::string& message);
// The installer's path on the first optical disc that holds it, or empty.
std::string find_on_disc(const std::string& install_exe, const std::vector<platform::Mount>& mounts);

// The outside world of the form, replaceable in tests.
struct LauncherServices {
    // Opens the page as widgets::open_page does: failed with the cause when
    // nothing could show it, opened once it is shown; neither once owner is gone.
    std::function<void(const std::string& page, QObject& owner, std::function<void(const std::string& problem)> failed,
                       std::function<void()> opened)>
        open_page;
    std::function<bool(const std::vector<std::string>& argv, std::string& problem)> start_detached;
    std::function<std::vector<platform::Mount>()> mounts;
    std::function<std::string(const std::string& page, std::string& problem, bool& named)> write_page;
    int check_pause_ms = 1000;
};
LauncherServices desktop_services();

class LauncherForm : public QWidget {
public:
    LauncherForm(LauncherSettings settings, LauncherServices services, QWidget* parent = nullptr);

    // The start-up check (run by the form's timer 100 ms after it is made).
    void check();
    // The OK button: launch or install.
    void ok_clicked();

    bool installed() const { return m_installed; }
    bool ended() const { return m_ended; }
    QString memo() const;
    QPushButton* ok_button() const { return m_ok; }
    QLabel* picture() const { return m_picture; }

    // The picture area's size, and the picture a product without a picture
    // file of its own shows: its name on a disc.
    static constexpr int PICTURE_WIDTH = 105;
    static constexpr int PICTURE_HEIGHT = 121;
    static QPixmap drawn_picture(const QString& product);

private:
    void pause(int ms);
    void launch();
    void install();
    void end();

    LauncherSettings m_settings;
    LauncherServices m_services;
    std::string m_target;
    bool m_installed = false;
    bool m_ended = false;
    QLabel* m_picture;
    QPlainTextEdit* m_memo;
    QPushButton* m_ok;
    QTimer* m_timer;
};

}  // namespace launcher
