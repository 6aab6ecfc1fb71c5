#include "launcher/product_launcher.h"

#include "platform/file.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/ui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cctype>
#include <cstdio>

namespace launcher {

namespace {

const char* const MAKER_KEY = "SOFTWARE\\halvorco\\";

}  // namespace

LauncherSettings read_launcher_settings(const std::string& program_folder, const std::string& program_name) {
    LauncherSettings s;
    s.name = program_name;
    const std::size_t dot = s.name.rfind('.');
    if (dot != std::string::npos && dot > 0) s.name.erase(dot);
    std::string folder = program_folder + "/" + s.name;
    // A program whose name has no extension stands itself where its settings
    // folder would be: that folder is then in the installation's etc folder,
    // beside the machine-wide registry.
    if (!platform::folder_exists(folder) && platform::file_exists(folder))
        folder = program_folder + "/../etc/" + s.name;
    const std::string file = folder + "/" + s.name + ".dat";
    auto read = [&](const char* key) { return platform::get_profile_string(s.name, key, "", file); };
    s.prod_name = read("prodName");
    s.product_name = read("productName");
    s.install_exe = read("installEXE");
    s.html_header = read("HTMLheader");
    return s;
}

bool read_launch_target(const std::string& prod_name, std::string& target) {
    const std::string key = MAKER_KEY + prod_name;
    if (!platform::registry_key_exists(platform::RegistryRoot::LocalMachine, key)) return false;
    target = platform::registry_get_string(platform::RegistryRoot::LocalMachine, key, "launchExe").value_or("");
    return true;
}

std::string escape_target(const std::string& target) {
    std::string out;
    for (char ch : target) {
        const unsigned char c = static_cast<unsigned char>(ch == '\\' ? '/' : ch);
        if (std::isalnum(c) || c == '/' || c == ':' || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

std::string redirect_page(const std::string& target, const std::string& html_header) {
    return "<html>\n<head>\n" + html_header + "</head>\n<body onLoad='document.location.href=\"file:///" +
           escape_target(target) + "\"'>\n</body>\n</html>\n";
}

bool missing_file_message(const std::string& target, const std::vector<platform::Mount>& mounts, std::string& message) {
    const platform::Mount* mount = mount_of(mounts, target);
    if (mount && platform::is_remote_mount(*mount)) {
        message = "Could not find the remote file:\n" + target;
        return false;
    }
    if (mount && platform::is_optical_mount(*mount)) {
        message = "Please make sure the correct CD is in the drive " + mount->folder;
        return false;
    }
    message = "Could not find the file:\n" + target;
    return true;
}

std::string find_on_disc(const std::string& install_exe, const std::vector<platform::Mount>& mounts) {
    std::string relative = install_exe;
    for (char& c : relative)
        if (c == '\\') c = '/';
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    if (relative.empty()) return {};
    for (const platform::Mount& m : mounts) {
        if (!platform::is_optical_mount(m)) continue;
        const std::string path = (m.folder == "/" ? "" : m.folder) + "/" + relative;
        if (platform::file_exists(path)) return path;
    }
    return {};
}

LauncherServices desktop_services() {
    LauncherServices s;
    s.open_page = [](const std::string& page, std::string& problem) {
        return platform::open_with_desktop(page, problem);
    };
    s.start_detached = [](const std::vector<std::string>& argv, std::string& problem) {
        return platform::start_detached(argv, problem);
    };
    s.mounts = [] { return platform::read_mount_table(); };
    s.write_page = [](const std::string& page, std::string& problem, bool& named) {
        return platform::write_private_file("hlrun", ".htm", page, problem, &named);
    };
    return s;
}

LauncherForm::LauncherForm(LauncherSettings settings, LauncherServices services, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)), m_services(std::move(services)) {
    setFixedSize(374, 121);
    auto* layout = new QHBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setFixedSize(105, 121);
    layout->addWidget(picture);
    auto* right = new QVBoxLayout;
    m_memo = new QPlainTextEdit(this);
    m_memo->setReadOnly(true);
    right->addWidget(m_memo);
    auto* buttons = new QHBoxLayout;
    m_ok = new QPushButton("Launch...", this);
    m_ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    right->addLayout(buttons);
    layout->addLayout(right);
    connect(m_ok, &QPushButton::clicked, this, &LauncherForm::ok_clicked);
    connect(cancel, &QPushButton::clicked, this, &LauncherForm::end);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &LauncherForm::check);
    m_timer->start(100);
}

QString LauncherForm::memo() const { return m_memo->toPlainText(); }

void LauncherForm::pause(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

void LauncherForm::check() {
    m_timer->stop();
    const QString product = QString::fromStdString(m_settings.product_name);
    QApplication::setApplicationDisplayName(product);
    setWindowTitle(product + " Launcher");
    m_ok->setEnabled(false);
    m_memo->appendPlainText("Checking Registry...");
    m_installed = read_launch_target(m_settings.prod_name, m_target);
    pause(m_services.check_pause_ms);
    if (m_installed) {
        m_memo->appendPlainText("Click 'Launch...' to launch " + product + ".");
        m_ok->setText("Launch...");
    } else {
        m_memo->appendPlainText(product + " is not installed.");
        m_memo->appendPlainText("Press 'Install...' to install it now.");
        m_ok->setText("Install...");
    }
    m_ok->setEnabled(true);
}

void LauncherForm::ok_clicked() {
    if (m_installed)
        launch();
    else
        install();
}

void LauncherForm::launch() {
    if (platform::file_exists(m_target)) {
        std::string problem;
        bool named = false;
        const std::string page = m_services.write_page(redirect_page(m_target, m_settings.html_header), problem, named);
        if (page.empty()) {
            // No page, no launch: the window stays for another try.
            platform::message_box(named ? "Error: Could not open temporary file"
                                        : "Error: Temporary file could not be created",
                                  m_settings.product_name, platform::MessageIcon::Stop);
            return;
        }
        if (!m_services.open_page(page, problem)) {
            platform::message_box(problem, m_settings.product_name, platform::MessageIcon::Stop);
            return;
        }
        end();
        return;
    }
    std::string message;
    if (missing_file_message(m_target, m_services.mounts(), message)) {
        m_ok->setText("Install...");
        m_installed = false;
    } else {
        m_ok->setText("Launch...");
    }
    platform::message_box(message, m_settings.product_name, platform::MessageIcon::Warning);
}

void LauncherForm::install() {
    const std::string installer = find_on_disc(m_settings.install_exe, m_services.mounts());
    std::string problem;
    if (installer.empty()) {
        platform::message_box("Cannot find installation routine. Please make sure the correct CD is the the drive.",
                              m_settings.product_name, platform::MessageIcon::Warning);
        return;
    }
    if (!m_services.start_detached({installer}, problem)) {
        platform::message_box(problem, m_settings.product_name, platform::MessageIcon::Stop);
        return;
    }
    end();
}

void LauncherForm::end() {
    m_ended = true;
    close();
    QApplication::quit();
}

}  // namespace launcher
