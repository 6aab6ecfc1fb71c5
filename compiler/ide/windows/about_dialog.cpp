/*
 * Fills a dialog with an icon, a version line, two painted link labels and an OK button, and runs
 * the click cycle of the labels. A left press recolours the label, starts its timer and then asks
 * for the page. The timer event puts the first colour back, whether or not the page has opened.
 */
#include "compiler/ide/windows/about_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "compiler/codegen/options/options.h"
#include "compiler/ide/windows/dialog_help.h"
#include "compiler/ide/windows/dialog_placement.h"
#include "platform/ui.h"
#include "widgets/page_opening.h"

namespace {

const char* const PRODUCT_NAME = "Zek";
constexpr int LINK_HEIGHT = 20;

}  // namespace

CLinkLabel::CLinkLabel(const QString& address, QWidget* parent) : QWidget(parent), m_address(address) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(LINK_HEIGHT);
    // Only the height has a minimum, so a narrow label cuts its text off; the tooltip still gives
    // the whole address.
    setToolTip(address);
}

CLinkLabel::~CLinkLabel() { m_timer.stop(); }

void CLinkLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    if (parentWidget()) painter.setFont(parentWidget()->font());
    painter.setPen(m_colour);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_address);
}

void CLinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // A second click starts the full time again: with 1500 ms, clicks at 0 and 1000 turn the link
    // blue at about 2500.
    m_timer.stop();
    m_colour = QColor(VISITED_COLOUR);
    // Paints at once instead of queueing, so the new colour shows before the page is asked for.
    repaint();
    m_timer.start(visited_ms, Qt::CoarseTimer, this);
    // A page that nothing could show is told with its cause, as Help does.
    // The answer may come after the About box has closed: the frame under it
    // then hears it.
    QWidget* box = window();
    QObject& owner = box->parentWidget() != nullptr ? *static_cast<QObject*>(box->parentWidget()) : *this;
    // The callback holds copies of both strings, since the label and its box may be gone when it
    // runs.
    const std::string address = m_address.toStdString();
    const std::string caption = box->windowTitle().toStdString();
    widgets::open_page(address, owner, [address, caption](const std::string& problem) {
        platform::message_box("Can't open the web page \"" + address + "\": " + problem, caption,
                              platform::MessageIcon::Stop);
    });
}

void CLinkLabel::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer.timerId()) return QWidget::timerEvent(event);
    // QBasicTimer repeats until stopped; this makes it fire once per click.
    m_timer.stop();
    m_colour = QColor(LINK_COLOUR);
    update();
}

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString("About %1 C-compiler").arg(PRODUCT_NAME));
    set_help_section(*this, "about-dialog");
    char version[16];
    format_version(version);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setObjectName("icon");
    const QIcon program_icon =
        qApp->windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon) : qApp->windowIcon();
    icon->setPixmap(program_icon.pixmap(32, 32));
    auto* version_line = new QLabel(QString("%1 C-compiler version %2").arg(PRODUCT_NAME, version), this);
    version_line->setObjectName("version");
    top->addWidget(icon);
    top->addWidget(version_line, 1);
    layout->addLayout(top);
    // The bound must match the size of ABOUT_LINKS; the object names count from one, link1 and
    // link2.
    for (int i = 0; i < 2; ++i) {
        auto* link = new CLinkLabel(ABOUT_LINKS[i], this);
        link->setObjectName(QString("link%1").arg(i + 1));
        layout->addWidget(link);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    center_dialog(*this);
}
