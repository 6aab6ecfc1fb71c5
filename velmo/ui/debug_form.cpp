/*
 * Gives the operator direct control of the programmer: single port lines, raw bytes, and reading
 * or erasing the chip. The constructor builds the form and ties the buttons and menu entries to
 * the programmer, either directly or through the public methods further down, which put what they
 * read into the memo. The line buttons share m_byte, the byte they build up and send whole.
 * Settings and programmer are held by reference, so both must outlive the form, and a changed port
 * or memory size counts from the next command on.
 */
#include "velmo/ui/forms.h"

#include "platform/ui.h"
#include "widgets/window_fit.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QInputDialog>
#include <QMenuBar>
#include <QVBoxLayout>

#include <cstdio>

namespace velmo::ui {

namespace {

const char* const SEPARATOR = "\r\n       -----------------------------------       ";

// The low byte comes first, so 0x3FF1 gives "F13F" and two spaces. With the closing zero that is 7
// characters, which fit the buffer of 8.
std::string hex_word(std::uint16_t word) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X  ", word & 0xFF, word >> 8);
    return buf;
}

QString memo_text(const std::string& text) {
    QString t = QString::fromStdString(text);
    t.replace("\r\n", "\n");
    return t;
}

}  // namespace

DebugForm::DebugForm(Settings& settings, Programmer& programmer, QWidget* parent)
    : QDialog(parent), s(settings), m_programmer(programmer) {
    setWindowTitle("frmDebug");
    // CustomizeWindowHint drops the default frame buttons, so the title and the close button have
    // to be asked for by name.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // One column for each of D0 to D4. The button group is exclusive by default, so a line shows
    // either on or off and never both.
    for (int line = 0; line < 5; ++line) {
        auto* group = new QButtonGroup(this);
        const int tag = 1 << line;
        for (int on = 1; on >= 0; --on) {
            auto* button = new QToolButton(this);
            button->setText(QString("D%1 %2").arg(line).arg(on ? "on" : "off"));
            button->setCheckable(true);
            // The sign says what a click does and the size which bit it concerns: 4 switches D2
            // on, -4 switches it off.
            button->setProperty("tag", on ? tag : -tag);
            group->addButton(button);
            grid->addWidget(button, on ? 0 : 1, line);
            // Matches m_byte, which starts at 0. Checking a button from code does not emit
            // clicked, so building the form sends nothing through these buttons.
            if (!on) button->setChecked(true);
            m_buttons.push_back(button);
            connect(button, &QToolButton::clicked, this, [this, button] {
                const int t = button->property("tag").toInt();
                if (t > 0) {
                    // Only the button's own bit changes. With m_byte at 0x05, D1 on (tag 2) gives
                    // 0x07, and D2 off (tag -4) gives 0x05 & ~4 = 0x01.
                    m_byte = static_cast<std::uint8_t>(m_byte | t);
                } else {
                    m_byte = static_cast<std::uint8_t>(m_byte & ~(-t));
                }
                m_programmer.portOut(s.portVal, m_byte);
            });
        }
    }
    m_memo = new QPlainTextEdit(this);
    m_memo->setReadOnly(true);
    QFont font("Courier New");
    font.setBold(true);
    m_memo->setFont(font);
    layout->addWidget(m_memo, 1);

    QMenu* debug = bar->addMenu("Debug");
    debug->addAction("Read PIC", this, [this] { read_pic(); });
    debug->addAction("Read Config", this, [this] { read_config(); });
    debug->addAction("Erase Chip", this, [this] { erase_chip(); });
    m_show_output = debug->addAction("Show Output");
    m_show_output->setCheckable(true);
    debug->addAction("Clear Screen", m_memo, &QPlainTextEdit::clear);
    debug->addAction("Close", this, &QDialog::close);
    QMenu* lpt = bar->addMenu("LPT");
    lpt->addAction("Send Value", this, [this] {
        bool ok = false;
        const QString answer = QInputDialog::getText(this, "Send Value to LPT",
                                                     "Enter decimal value to send:", QLineEdit::Normal, "0", &ok);
        send_value(ok ? answer : QString("0"));
    });
    lpt->addAction("Read Value", this, [this] {
        char buf[32];
        std::snprintf(buf, sizeof buf, "LPT inval = %02X", m_programmer.status_in());
        m_memo->appendPlainText("");
        m_memo->appendPlainText(buf);
    });
    m_program_mode = lpt->addAction("Program Mode");
    m_program_mode->setCheckable(true);
    // Connected to toggled and not to triggered, so that a change made from code also reaches the
    // programmer; the handler of finished below depends on it.
    connect(m_program_mode, &QAction::toggled, this, [this](bool on) { m_programmer.setProgramMode(on); });
    QMenu* development = bar->addMenu("Development");
    development->addAction("Debug 1", this, [this] {
        platform::message_box(m_programmer.isLoggerConnected() ? "Is brasket" : "not brasket - ok", "VELMO");
    });
    for (const char* name : {"Debug 2", "Debug 3", "Debug 4"}) development->addAction(name);
    bar->addMenu("Diagnostic")->menuAction()->setVisible(false);
    // However the form is closed (Close, the frame's button, Esc), program mode
    // switched on here would otherwise keep the chip held.
    connect(this, &QDialog::finished, this, [this] {
        if (m_program_mode->isChecked()) m_program_mode->setChecked(false);
    });
    resize(520, 360);
    widgets::fit_to_title(*this);
    // Calls the programmer directly, because the menu entry is unchecked already and setting it
    // off once more would emit no toggled.
    if (!s.Version1) m_programmer.setProgramMode(false);
}

// The tag is signed like the buttons' own: 8 finds "D3 on" and -8 "D3 off". A tag no button has
// gives nullptr.
QToolButton* DebugForm::line_button(int tag) {
    for (auto* b : m_buttons)
        if (b->property("tag").toInt() == tag) return b;
    return nullptr;
}

// Text that arrives while Show Output is off is dropped, not kept for later.
void DebugForm::AddOutput(const std::string& text) {
    if (m_show_output->isChecked()) m_memo->appendPlainText(QString::fromStdString(text));
}

void DebugForm::showEvent(QShowEvent* event) {
    m_byte = 0;
    QDialog::showEvent(event);
}

void DebugForm::closeEvent(QCloseEvent* event) { QDialog::closeEvent(event); }

void DebugForm::send_value(const QString& answer) {
    bool ok = false;
    int value = answer.trimmed().toInt(&ok, 10);
    // A text that is no decimal number, 0x10 for example, becomes -1 and so gets the same message
    // as a number outside 0 to 255.
    if (!ok) value = -1;
    if (value < 0 || value > 255) {
        platform::message_box("Byte must be between 0 and 255", "VELMO");
        return;
    }
    m_programmer.portOut(s.portVal, static_cast<std::uint8_t>(value));
}

void DebugForm::read_pic() {
    m_memo->clear();
    m_programmer.setProgramMode(true);
    std::string listing;
    // Each call returns one word and moves the chip on to the next, so the loop needs no address
    // and the words must be read in order. The count comes from the settings, not from the chip.
    for (int i = 0; i < s.maxPICmemory; ++i) listing += hex_word(m_programmer.read_word_and_advance(2));
    m_programmer.setProgramMode(false);
    m_memo->setPlainText(QString::fromStdString(listing));
}

void DebugForm::read_config() {
    m_programmer.setProgramMode(true);
    // Command 0 is Load Configuration on these PIC chips: it moves the address to 0x2000, so the
    // reads below come from configuration memory. It must be followed by 16 bits of data, sent
    // here as a 0, fourteen ones and a 0.
    m_programmer.send_command(0);
    m_programmer.sendBits(1, 0, false);
    m_programmer.sendBits(14, 0x3FFF, false);
    m_programmer.sendBits(1, 0, false);
    std::string listing = SEPARATOR;
    // Eight words from 0x2000 on; the last, at 0x2007, is the configuration word.
    for (int i = 0; i < 8; ++i) listing += hex_word(m_programmer.read_word_and_advance(2));
    m_programmer.setProgramMode(false);
    // Adds to what the memo shows, unlike read_pic, which replaces it. The separator's line break
    // is converted first to the single one the memo's own text uses.
    m_memo->setPlainText(m_memo->toPlainText() + memo_text(listing));
}

void DebugForm::erase_chip() {
    // The erase cannot be undone, so it is not started unless this check passes.
    if (!m_programmer.logger_check_passes()) return;
    m_programmer.eraseChip();
}

}  // namespace velmo::ui
