#include "velmo/ui/forms.h"
#include "velmo/ui/jpeg_picture.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace velmo::ui {

ProgressDialog::ProgressDialog(Settings& settings, QWidget* parent) : QDialog(parent), s(settings) {
    setWindowTitle("Sending to the PICmicro");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(337, 31 + 20);
    auto* layout = new QHBoxLayout(this);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_cancel = new QPushButton("Cancel", this);
    m_cancel->setFocusPolicy(Qt::ClickFocus);
    m_cancel->setAutoDefault(false);
    layout->addWidget(m_bar, 1);
    layout->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] { s.cancelRequested = true; });
}

void ProgressDialog::reject() { s.cancelRequested = true; }

SplashForm::SplashForm(const std::string& picture, std::function<void()> on_close)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen),
      m_on_close(std::move(on_close)) {
    setFixedSize(481, 361);
    m_image = new QLabel(this);
    m_image->setGeometry(0, 0, 481, 361);
    m_image->setScaledContents(true);
    const QImage image = decode_jpeg(picture);
    m_has_picture = !image.isNull();
    if (m_has_picture) m_image->setPixmap(QPixmap::fromImage(image));
    m_timer.setInterval(3000);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { close_splash(); });
    m_timer.start();
}

void SplashForm::close_splash() {
    m_timer.stop();
    if (m_on_close) m_on_close();
    close();
}

void SplashForm::mousePressEvent(QMouseEvent*) { close_splash(); }

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About");
    setFixedSize(298, 252);
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel->setPalette(palette);
    auto* inner = new QVBoxLayout(panel);
    for (const char* text : {"VELMO", "Version 2.7",
                             "Copyright \xC2\xA9 Halvorco. Programs 14-bit PICmicro chips through the parallel port.",
                             "Check for updates on our website:", "www.halvorco.example"}) {
        auto* label = new QLabel(QString::fromUtf8(text), panel);
        label->setWordWrap(true);
        inner->addWidget(label);
    }
    layout->addWidget(panel, 1);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void open_help(const std::string& exe_folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(exe_folder + "VELMO Help.htm")));
}

}  // namespace velmo::ui
