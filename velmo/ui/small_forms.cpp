/*
 * Provides the small windows around the main one: progress dialog, splash screen and about box,
 * along with the drawn program icon and the call that opens the help page. The progress dialog
 * does not stop a run itself; it sets cancelRequested in the shared Settings, which the run has to
 * look at. The splash goes after three seconds or at a mouse click, both by way of close_splash.
 */
#include "velmo/ui/forms.h"
#include "velmo/ui/jpeg_picture.h"
#include "platform/file.h"
#include "platform/ui.h"
#include "widgets/page_opening.h"
#include "widgets/window_fit.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmo::ui {

ProgressDialog::ProgressDialog(Settings& settings, QWidget* parent) : QDialog(parent), s(settings) {
    setWindowTitle("Sending to the PICmicro");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(337, 31 + 20);
    widgets::fit_to_title(*this);
    auto* layout = new QHBoxLayout(this);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_cancel = new QPushButton("Cancel", this);
    // Click focus and no auto-default keep Tab and Enter from landing on Cancel during a run.
    m_cancel->setFocusPolicy(Qt::ClickFocus);
    m_cancel->setAutoDefault(false);
    layout->addWidget(m_bar, 1);
    layout->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] { s.cancelRequested = true; });
}

// Escape and closing the window both end up here. The base method is not called, so the dialog
// stays visible until the run hides it through progress_hide.
void ProgressDialog::reject() { s.cancelRequested = true; }

SplashForm::SplashForm(const std::string& picture, std::function<void()> on_close)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen),
      m_on_close(std::move(on_close)) {
    setFixedSize(481, 361);
    m_image = new QLabel(this);
    m_image->setGeometry(0, 0, 481, 361);
    m_image->setScaledContents(true);
    const QImage image = decode_jpeg(picture);
    // Without a picture the label stays empty, and the timer still closes the form.
    m_has_picture = !image.isNull();
    if (m_has_picture) m_image->setPixmap(QPixmap::fromImage(image));
    m_timer.setInterval(3000);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { close_splash(); });
    m_timer.start();
}

// The timer is stopped first, so a click is not followed by a second close. The callback comes
// before close(), which gives the form up for deletion when WA_DeleteOnClose is set.
void SplashForm::close_splash() {
    m_timer.stop();
    if (m_on_close) m_on_close();
    close();
}

void SplashForm::mousePressEvent(QMouseEvent*) { close_splash(); }

QPixmap program_picture(int size) {
    QPixmap picture(size, size);
    // A new pixmap holds undefined pixels, so it has to be filled before drawing.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Coordinates below are on a 32 by 32 grid. At size 48 the factor is 1.5, and the 26-unit chip
    // body comes out 39 pixels wide.
    painter.scale(size / 32.0, size / 32.0);
    // A chip with its pins on a ribbon of the parallel cable.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xc0, 0xc0, 0xc8));
    // Pins stand at x = 6, 12, 18 and 24 and reach one unit into the body, which must be painted
    // after them to cover their inner ends.
    for (int i = 0; i < 4; ++i) {
        painter.drawRect(QRectF(6 + 6 * i, 3, 2.5, 4));
        painter.drawRect(QRectF(6 + 6 * i, 25, 2.5, 4));
    }
    painter.setBrush(QColor(0x20, 0x22, 0x28));
    painter.drawRoundedRect(QRectF(3, 6, 26, 20), 2, 2);
    painter.setBrush(QColor(0x50, 0x52, 0x5a));
    painter.drawEllipse(QRectF(5, 8, 3, 3));
    QFont font;
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    // Text is drawn with the pen, which has been off until here.
    painter.setPen(QColor(0x6c, 0xd0, 0x4a));
    painter.drawText(QRectF(3, 6, 26, 20), Qt::AlignCenter, "V");
    return picture;
}

QIcon program_icon() {
    QIcon icon;
    // Drawn anew for each size, so small icons are not scaled down from a large one.
    for (int size : {16, 32, 48}) icon.addPixmap(program_picture(size));
    return icon;
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About");
    setWindowIcon(program_icon());
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A child widget does not paint its own background by default; without this the white set
    // below would not show.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel->setPalette(palette);
    auto* inner = new QGridLayout(panel);
    m_icon = new QLabel(panel);
    m_icon->setObjectName("ProgramIcon");
    m_icon->setPixmap(program_picture(48));
    inner->addWidget(m_icon, 0, 0, 2, 1, Qt::AlignTop);
    auto* product = new QLabel("VELMO", panel);
    product->setObjectName("ProductName");
    QFont bold = product->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.5);
    product->setFont(bold);
    inner->addWidget(product, 0, 1);
    auto* version = new QLabel("Version 2.7", panel);
    version->setObjectName("Version");
    inner->addWidget(version, 1, 1);
    // Each pair is an object name, by which the label can be found, and its text in UTF-8.
    const std::pair<const char*, const char*> lines[] = {
        {"Copyright", "Copyright \xC2\xA9 Halvorco. Programs 14-bit PICmicro chips through the parallel port."},
        {"Comments", "Check for updates on our website:"},
        {"Label1", "www.halvorco.example"},
    };
    int row = 2;
    for (const auto& [name, text] : lines) {
        auto* label = new QLabel(QString::fromUtf8(text), panel);
        label->setObjectName(name);
        label->setWordWrap(true);
        inner->addWidget(label, row++, 0, 1, 2);
    }
    inner->setColumnStretch(1, 1);
    // row is 5 after the three lines; this empty row takes the spare height and keeps the texts
    // together at the top.
    inner->setRowStretch(row, 1);
    layout->addWidget(panel, 1);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(298, 252);
    widgets::fit_to_title(*this);
}

// The page name is joined on directly, so exe_folder must end with a separator.
void open_help(const std::string& exe_folder) {
    // Told whichever window has gone by then.
    widgets::open_help_page(exe_folder + "VELMO Help.htm", *QCoreApplication::instance());
}

}  // namespace velmo::ui
