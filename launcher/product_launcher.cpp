/*
 * Shows whether a product is installed and then launches or installs it. The settings name a
 * registry key, whose presence means installed and whose launchExe value is the target. The form
 * runs its check shortly after it is built and stores the result in m_installed, which decides
 * what the main button does. Launching writes a small page that redirects to the target and opens
 * it; installing looks for the installer on the mounted optical discs. Pages, mounts and process
 * starts go through LauncherServices, so the form works with whatever functions it was given.
 */
#include "launcher/product_launcher.h"

#include "platform/file.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "widgets/page_opening.h"
#include "widgets/window_fit.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cctype>
#include <cstdio>

namespace launcher {

namespace {

// The closing separator is needed because the product's name is appended directly.
const char* const MAKER_KEY = "SOFTWARE\\halvorco\\";

}  // namespace

LauncherSettings read_launcher_settings(const std::string& program_folder, const std::string& program_name) {
    LauncherSettings s;
    s.name = program_name;
    const std::size_t dot = s.name.rfind('.');
    // "tool.exe" becomes "tool", while a name whose only dot is its first character is kept whole.
    if (dot != std::string::npos && dot > 0) s.name.erase(dot);
    std::string folder = program_folder + "/" + s.name;
    // A program whose name has no extension stands itself where its settings
    // folder would be: that folder is then in the installation's etc folder,
    // beside the machine-wide registry.
    if (!platform::folder_exists(folder) && platform::file_exists(folder))
        folder = program_folder + "/../etc/" + s.name;
    const std::string file = folder + "/" + s.name + ".dat";
    // The program's name is also the section inside the settings file. A missing key reads as an
    // empty string.
    auto read = [&](const char* key) { return platform::get_profile_string(s.name, key, "", file); };
    s.prod_name = read("prodName");
    s.product_name = read("productName");
    s.install_exe = read("installEXE");
    s.html_header = read("HTMLheader");
    s.picture = folder + "/" + s.name + ".png";
    return s;
}

// The key alone decides the result. If it exists without a launchExe value, the result is true
// with an empty target; if it does not exist, target is left unchanged.
bool read_launch_target(const std::string& prod_name, std::string& target) {
    const std::string key = MAKER_KEY + prod_name;
    if (!platform::registry_key_exists(platform::RegistryRoot::LocalMachine, key)) return false;
    target = platform::registry_get_string(platform::RegistryRoot::LocalMachine, key, "launchExe").value_or("");
    return true;
}

// Makes a path fit for a file URL: "C:\Docs\My File.htm" gives "C:/Docs/My%20File.htm", and
// "/opt/a b" gives "opt/a%20b". Quotes are encoded as well, which redirect_page relies on, because
// it puts the result inside a quoted script string within a quoted attribute.
std::string escape_target(const std::string& target) {
    std::string out;
    std::size_t start = 0;
    // The URL's third slash is the root of an absolute path.
    while (start < target.size() && (target[start] == '/' || target[start] == '\\')) ++start;
    for (char ch : target.substr(start)) {
        // The unsigned type matters: isalnum is undefined for negative values, and a byte above 7F
        // must print as two hex digits.
        const unsigned char c = static_cast<unsigned char>(ch == '\\' ? '/' : ch);
        if (std::isalnum(c) || c == '/' || c == ':' || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for '%', two digits and the terminator.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// Only the target is escaped. The header goes in as markup, just as the settings give it.
std::string redirect_page(const std::string& target, const std::string& html_header) {
    return "<html>\n<head>\n" + html_header + "</head>\n<body onLoad='document.location.href=\"file:///" +
           escape_target(target) + "\"'>\n</body>\n</html>\n";
}

// The result tells launch whether to offer installation. It is false for remote and optical
// mounts, where the file may come back once the share or disc does, and true otherwise, also when
// no mount matches the target.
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
    // Settings may hold a path from a disc's root: "\setup\install.exe" becomes
    // "setup/install.exe", which under a disc at /media/cd is tried as
    // "/media/cd/setup/install.exe".
    std::string relative = install_exe;
    for (char& c : relative)
        if (c == '\\') c = '/';
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    // Without this an empty setting would test each disc's own folder as if it were the installer.
    if (relative.empty()) return {};
    for (const platform::Mount& m : mounts) {
        if (!platform::is_optical_mount(m)) continue;
        // A mount at "/" contributes nothing, which avoids a double slash. The first disc that has
        // the file wins, in the order of the mount table.
        const std::string path = (m.folder == "/" ? "" : m.folder) + "/" + relative;
        if (platform::file_exists(path)) return path;
    }
    return {};
}

LauncherServices desktop_services() {
    LauncherServices s;
    s.open_page = [](const std::string& page, QObject& owner, std::function<void(const std::string&)> failed,
                     std::function<void()> opened) {
        widgets::open_page(page, owner, std::move(failed), std::move(opened));
    };
    s.start_detached = [](const std::vector<std::string>& argv, std::string& problem) {
        return platform::start_detached(argv, problem);
    };
    s.mounts = [] { return platform::read_mount_table(); };
    // named is filled by the write and lets launch choose between its two error messages when no
    // page results.
    s.write_page = [](const std::string& page, std::string& problem, bool& named) {
        return platform::write_private_file("hlrun", ".htm", page, problem, &named);
    };
    return s;
}

LauncherForm::LauncherForm(LauncherSettings settings, LauncherServices services, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)), m_services(std::move(services)) {
    // A single border with the window menu (and its close button) only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The size is fixed, so the layouts only divide the space between the picture and the
    // right-hand column.
    setFixedSize(374, 121);
    auto* layout = new QHBoxLayout(this);
    // The picture stands at the left edge, from the top to the bottom.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_picture = new QLabel(this);
    m_picture->setFixedSize(PICTURE_WIDTH, PICTURE_HEIGHT);
    m_picture->setScaledContents(true);
    QPixmap picture;
    // A missing or unreadable picture file is no error; one is drawn from the product's name
    // instead.
    if (!picture.load(QString::fromStdString(m_settings.picture)))
        picture = drawn_picture(QString::fromStdString(m_settings.product_name));
    m_picture->setPixmap(picture);
    setWindowIcon(picture);
    layout->addWidget(m_picture);
    // It has no parent yet; addLayout below hands it over to the outer layout.
    auto* right = new QVBoxLayout;
    right->setContentsMargins(6, 6, 6, 6);
    m_memo = new QPlainTextEdit(this);
    m_memo->setReadOnly(true);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setBackgroundRole(QPalette::Button);
    right->addWidget(m_memo, 1);
    auto* buttons = new QHBoxLayout;
    m_ok = new QPushButton("Launch...", this);
    // Enter presses this button.
    m_ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    right->addLayout(buttons);
    layout->addLayout(right, 1);
    connect(m_ok, &QPushButton::clicked, this, &LauncherForm::ok_clicked);
    connect(cancel, &QPushButton::clicked, this, &LauncherForm::end);
    widgets::fit_to_title(*this);
    widgets::centre_on_screen(*this);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &LauncherForm::check);
    // The check waits for the event loop, so the window can appear before the registry messages
    // are added.
    m_timer->start(100);
}

QPixmap LauncherForm::drawn_picture(const QString& product) {
    QPixmap picture(PICTURE_WIDTH, PICTURE_HEIGHT);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, PICTURE_HEIGHT);
    sky.setColorAt(0, QColor(0x1c, 0x3f, 0x7a));
    sky.setColorAt(1, QColor(0x5f, 0x8f, 0xd0));
    // A new pixmap starts with undefined contents, so this fill has to cover all of it.
    painter.fillRect(picture.rect(), sky);
    // A disc, as the product comes on one.
    const QRectF disc(12, 8, 81, 81);
    QRadialGradient shine(disc.center(), disc.width() / 2);
    shine.setColorAt(0, QColor(0xf4, 0xf4, 0xf8));
    shine.setColorAt(0.6, QColor(0xc8, 0xd4, 0xe8));
    shine.setColorAt(1, QColor(0x9a, 0xa8, 0xc4));
    painter.setPen(QPen(QColor(0x40, 0x50, 0x70), 1));
    painter.setBrush(shine);
    painter.drawEllipse(disc);
    painter.setBrush(QColor(0x1c, 0x3f, 0x7a));
    painter.drawEllipse(disc.center(), 9, 9);
    QFont font = QApplication::font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The disc ends at 8 + 81 = 89, so the text area starts just below it.
    const QRect below(4, 92, PICTURE_WIDTH - 8, PICTURE_HEIGHT - 94);
    // The name is shortened to the total width of two lines before it is wrapped.
    painter.drawText(below, Qt::AlignCenter | Qt::TextWordWrap,
                     QFontMetrics(font).elidedText(product, Qt::ElideRight, 2 * below.width()));
    return picture;
}

QString LauncherForm::memo() const { return m_memo->toPlainText(); }

// Waits in a nested event loop, so slots of this form can run before the call returns. Callers
// must first disable whatever should not be clicked meanwhile. Zero or a negative time returns at
// once.
void LauncherForm::pause(int ms) {
    if (ms <= 0) return;
    // The window goes on painting and taking input meanwhile, and the
    // program sleeps between events instead of spinning.
    QEventLoop loop;
    // The loop is also the timer's context object, so the timer cannot fire into a loop that no
    // longer exists.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void LauncherForm::check() {
    m_timer->stop();
    const QString product = QString::fromStdString(m_settings.product_name);
    // The application's title is the product's name. No display name: the
    // desktop would add it to every window title, which already names the
    // product.
    QApplication::setApplicationName(product);
    QApplication::setApplicationDisplayName(QString());
    setWindowTitle(product + " Launcher");
    // The button stays disabled across the pause below, which still handles input. Otherwise a
    // click could act before the button's text says what it will do.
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

// m_installed is set by check and cleared by launch when the target proves to be gone, so the same
// button can turn from launching to installing.
void LauncherForm::ok_clicked() {
    if (m_installed)
        launch();
    else
        install();
}

void LauncherForm::launch() {
    // The target is tested at each click, since it may have vanished or returned since the check.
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
        // The window goes at once; the program ends once the page is shown,
        // or the window comes back to say why nothing could show it.
        hide();
        // Both callbacks use this form after launch has returned, so it must outlive the opening.
        // On failure the window is shown again before the message, and m_installed is still true,
        // so the user can retry.
        m_services.open_page(
            page, *this,
            [this](const std::string& cause) {
                show();
                platform::message_box("Cannot open \"" + m_target + "\": " + cause, m_settings.product_name,
                                      platform::MessageIcon::Stop);
            },
            [this] { end(); });
        return;
    }
    std::string message;
    // True switches the button to installing for the next click. False leaves m_installed set, so
    // after the disc is inserted or the share is back, the same button tries the launch again.
    if (missing_file_message(m_target, m_services.mounts(), message)) {
        m_ok->setText("Install...");
        m_installed = false;
    } else {
        m_ok->setText("Launch...");
    }
    platform::message_box(message, m_settings.product_name, platform::MessageIcon::Warning);
}

void LauncherForm::install() {
    // The mount table is read anew at each click, so a disc inserted after the warning is found on
    // the next try.
    const std::string installer = find_on_disc(m_settings.install_exe, m_services.mounts());
    std::string problem;
    if (installer.empty()) {
        platform::message_box("Cannot find installation routine. Please make sure the correct CD is in the drive.",
                              m_settings.product_name, platform::MessageIcon::Warning);
        return;
    }
    // The installer gets no arguments. If it cannot be started, the reason is shown and the window
    // stays; otherwise the launcher ends without waiting for it.
    if (!m_services.start_detached({installer}, problem)) {
        platform::message_box(problem, m_settings.product_name, platform::MessageIcon::Stop);
        return;
    }
    end();
}

void LauncherForm::end() {
    // Set first, so the flag already holds while close delivers its events.
    m_ended = true;
    close();
    // After a launch the window is already hidden, so the event loop is stopped explicitly instead
    // of relying on the closing of a window.
    QApplication::quit();
}

}  // namespace launcher
