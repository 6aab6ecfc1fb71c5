/*
 * Lets the user edit the chip's configuration word and the programming options, and stores them in
 * Settings on OK. The bit buttons, the oscillator choice and the five check boxes below it are
 * views of m_model: a click changes the model, then refresh redraws the widgets from it while
 * m_updating holds their handlers back. load_settings has to run before the dialog is shown,
 * because showEvent calls prepare, which fills the device list and applies the selected device to
 * the model. accept_settings checks port and delay before it writes anything, so a refusal leaves
 * Settings as they were.
 */
#include "velmo/ui/forms.h"

#include "platform/file.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "widgets/editable_list.h"
#include "widgets/window_fit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <sstream>

namespace velmo::ui {

namespace {

const char* const DEVICE_FILE = "velmo_pic_config.ini";

// Decimal only: "16" gives 16, while "0x10", an empty text or a number too large for int gives the
// fallback.
int int_or(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : fallback;
}

}  // namespace

// m_list starts as the built-in list, so there are devices to choose from even if prepare finds no
// usable file.
OptionsDialog::OptionsDialog(Settings& settings, std::function<void()> help, QWidget* parent)
    : QDialog(parent), s(settings), m_list(builtin_device_list()) {
    setWindowTitle("Configuration");
    // With no close-button hint the dialog is left through its buttons or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    top->addLayout(left, 3);
    top->addLayout(right, 2);

    left->addWidget(new QLabel("Configuration Options", this));
    left->addWidget(new QLabel("Select PIC device:", this));
    m_device = new QComboBox(this);
    left->addWidget(m_device);

    auto* osc = new QGroupBox("Oscillator type", this);
    m_osc_group = osc;
    auto* osc_layout = new QVBoxLayout(osc);
    // The position of a text is the number given to oscillator_click and later stored in s.cfg: 0
    // for LP, 1 for XT, 2 for HS, 3 for RC. Reordering the texts would change what is stored.
    const char* osc_items[] = {"LP &Low speed crystal oscillator (32KHz - 200KHz)",
                               "XT &Crystal oscillator (100KHz - 4MHz)",
                               "HS &High speed crystal oscillator (4MHz - 20MHz)", "RC &Resistor capacitor oscillator"};
    for (int i = 0; i < 4; ++i) {
        m_osc[static_cast<std::size_t>(i)] = new QRadioButton(osc_items[i], osc);
        osc_layout->addWidget(m_osc[static_cast<std::size_t>(i)]);
        // clicked, unlike toggled, is not raised by setChecked, so refresh can set the buttons
        // without landing here again; m_updating is a second guard.
        connect(m_osc[static_cast<std::size_t>(i)], &QRadioButton::clicked, this, [this, i] {
            if (m_updating) return;
            m_model.oscillator_click(i);
            refresh();
        });
    }
    left->addWidget(osc);

    // Makes one check box tied to one method of the model. The inner lambda copies the member
    // pointer, since box and its parameters are gone by the time of a click.
    auto box = [&](const char* caption, void (ConfigWordModel::*click)(bool)) {
        auto* check = new QCheckBox(caption, this);
        left->addWidget(check);
        connect(check, &QCheckBox::clicked, this, [this, click](bool checked) {
            if (m_updating) return;
            (m_model.*click)(checked);
            refresh();
        });
        return check;
    };
    m_watchdog = box("Enable &watchdog timer", &ConfigWordModel::watchdog_click);
    m_powerup = box("Enable &power-up timer", &ConfigWordModel::powerup_click);
    m_code_protect = box("Enable co&de protection", &ConfigWordModel::code_protect_click);
    m_brown_out = box("Enable brown-out reset", &ConfigWordModel::brown_out_click);
    m_lvp = box("Enable low voltage prog.", &ConfigWordModel::lvp_click);

    auto* word_panel = new QGroupBox("Configuration Word:", this);
    auto* grid = new QGridLayout(word_panel);
    grid->setSpacing(1);
    // Bit k goes to column 13 - k, so bit 13 is at the far left and bit 0 at the far right, as the
    // word is written. m_bits is still indexed by bit number.
    for (int k = 13; k >= 0; --k) {
        auto* bit = new QPushButton("1", word_panel);
        bit->setFixedWidth(22);
        m_bits[static_cast<std::size_t>(k)] = bit;
        grid->addWidget(bit, 0, 13 - k);
        connect(bit, &QPushButton::clicked, this, [this, k] {
            m_model.bit_click(k);
            refresh();
        });
    }
    // Each label sits under its bit and spans the next ones, so that the
    // buttons keep one width.
    for (int k : {13, 9, 4}) grid->addWidget(new QLabel("cfg" + QString::number(k), word_panel), 1, 13 - k, 1, 3);
    // Starting at column 13 this label would run past the last button, so it covers columns 11 to
    // 13 and is pushed right, to end under bit 0.
    grid->addWidget(new QLabel("cfg0", word_panel), 1, 11, 1, 3, Qt::AlignRight);
    m_word = new QLineEdit(word_panel);
    m_word->setReadOnly(true);
    grid->addWidget(m_word, 2, 0, 1, 14);
    left->addWidget(word_panel);
    left->addWidget(new QLabel("Config Bits:", this));
    m_slots = new QPlainTextEdit(this);
    m_slots->setReadOnly(true);
    left->addWidget(m_slots);

    right->addWidget(new QLabel("VELMO options", this));
    right->addWidget(new QLabel("LPT port address:", this));
    auto* ports = new QComboBox(this);
    widgets::make_editable_list(*ports);
    ports->addItems({"0x378", "0x278", "0x3BC"});
    // lineEdit() is null for a combo box that cannot be edited, so this has to follow
    // make_editable_list. Picked and typed addresses are then read from the same place.
    m_port = ports->lineEdit();
    right->addWidget(ports);
    m_verify = new QCheckBox("Verify PIC contents", this);
    m_cable = new QCheckBox("Check for the cable", this);
    m_version1 = new QCheckBox("Version 1 compatible", this);
    m_use_delay = new QCheckBox("Use delay value:", this);
    m_delay = new QLineEdit(this);
    m_ignore_fuse = new QCheckBox("Ignore HEX fuse data", this);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_verify, m_cable, m_version1, m_use_delay, m_delay, m_ignore_fuse})
        right->addWidget(w);
    // Leaving version 1 ticks both boxes whatever they were before. The signal is clicked so that
    // load_settings can set m_version1 without forcing those ticks.
    connect(m_version1, &QCheckBox::clicked, this, [this](bool checked) {
        m_cable->setEnabled(!checked);
        m_verify->setEnabled(!checked);
        if (!checked) {
            m_cable->setChecked(true);
            m_verify->setChecked(true);
        }
    });
    connect(m_use_delay, &QCheckBox::toggled, m_delay, &QLineEdit::setEnabled);
    right->addStretch(1);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    auto* help_button = new QPushButton("?", this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help_button);
    right->addLayout(buttons);
    // A refused value keeps the dialog open with the user's entries still in it.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (accept_settings()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help_button, &QPushButton::clicked, this, [help] { help(); });
    // This signal is also raised when code changes the list or the selection, which is why prepare
    // needs m_updating.
    connect(m_device, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_updating) device_changed();
    });
    widgets::fit_to_title(*this);
}

// Copies Settings into the widgets and the model. The device is not applied here; that happens in
// prepare, on top of the word set below.
void OptionsDialog::load_settings() {
    m_port->setText(QString::fromStdString(s.portString));
    m_delay->setText(QString::number(s.spinVal));
    // Set directly as well, because toggled is raised only when the tick really changes.
    m_delay->setEnabled(s.useSpinVal);
    m_cable->setChecked(s.checkForCable);
    m_version1->setChecked(s.Version1);
    m_use_delay->setChecked(s.useSpinVal);
    m_ignore_fuse->setChecked(s.IgnoreHEXFuse);
    m_verify->setChecked(s.Verify);
    m_cable->setEnabled(!s.Version1);
    m_verify->setEnabled(!s.Version1);
    m_model.brown_out.enabled = s.BrownOut;
    m_model.lvp.enabled = s.LVP;
    m_model.memory_size = s.maxPICmemory;
    m_model.stop_required = s.acceptStopProgramming;
    m_model.set_word(s.configWord);
    refresh();
}

// Reads the device file and fills the combo box. m_list is replaced only by a file that was found
// and has no problem; otherwise the list already held stays in use.
void OptionsDialog::prepare() {
    const DeviceListFile file = read_device_list_file(s.exeFolder + DEVICE_FILE);
    if (!file.found) {
        platform::message_box(std::string("Cannot find the file: ") + DEVICE_FILE, "VELMO");
    } else if (!file.problem.empty()) {
        platform::message_box(std::string("The device list ") + DEVICE_FILE + " cannot be used: " + file.problem +
                                  ". The built-in device list serves instead.",
                              "VELMO");
    } else {
        m_list = file.lines;
    }
    // Clearing, filling and selecting can each raise currentIndexChanged. With the guard up, the
    // device is applied just once, by the call at the end, which also covers the case where the
    // index did not change.
    m_updating = true;
    m_device->clear();
    // A PICtype that is not in the list selects the first entry. Case is ignored, and of several
    // equal names the last is taken.
    int selected = 0;
    const auto names = device_names(m_list);
    for (std::size_t i = 0; i < names.size(); ++i) {
        m_device->addItem(QString::fromStdString(names[i]));
        if (QString::fromStdString(names[i]).compare(QString::fromStdString(s.PICtype), Qt::CaseInsensitive) == 0)
            selected = static_cast<int>(i);
    }
    m_device->setCurrentIndex(selected);
    m_updating = false;
    device_changed();
}

// Runs at each showing, so a changed device file is taken up without a restart.
void OptionsDialog::showEvent(QShowEvent* event) {
    prepare();
    QDialog::showEvent(event);
}

void OptionsDialog::device_changed() {
    m_model.apply_device(m_list, m_device->currentText().toStdString());
    refresh();
}

// Redraws from the model, never the other way. It leaves m_updating false whatever it was before,
// so a caller with a guard of its own, like prepare, must be done with it first.
void OptionsDialog::refresh() {
    m_updating = true;
    for (int k = 0; k < 14; ++k)
        m_bits[static_cast<std::size_t>(k)]->setText(QString(QChar(m_model.bits[static_cast<std::size_t>(k)])));
    // Written in decimal because accept_settings reads this text back in base 10: 0x3FF3 shows as
    // 16371.
    m_word->setText(QString::number(m_model.word()));
    m_osc[static_cast<std::size_t>(m_model.oscillator)]->setChecked(true);
    m_osc_group->setEnabled(m_model.oscillator_enabled);
    const std::pair<QCheckBox*, const RoleBox*> boxes[] = {{m_watchdog, &m_model.watchdog},
                                                           {m_powerup, &m_model.powerup},
                                                           {m_code_protect, &m_model.code_protect},
                                                           {m_brown_out, &m_model.brown_out},
                                                           {m_lvp, &m_model.lvp}};
    for (const auto& [check, role] : boxes) {
        check->setEnabled(role->enabled);
        check->setChecked(role->checked);
    }
    QString slot_lines;
    for (const auto& slot : m_model.slot_lines) slot_lines += QString::fromStdString(slot) + "\n";
    m_slots->setPlainText(slot_lines);
    m_updating = false;
}

// Returns false, with nothing stored, when the port or the delay is refused. The later warnings do
// not stop it.
bool OptionsDialog::accept_settings() {
    // 0 stands for a text that is no address, so port 0 itself cannot be chosen.
    const unsigned port = getPortVal(m_port->text().toStdString());
    if (port == 0) {
        platform::message_box("The port address is in the wrong format", "VELMO");
        return false;
    }
    // A delay value that is no number is 1; a number beyond what the
    // setting holds is refused whole, never cut or wrapped.
    const std::string delay_text = m_delay->text().toStdString();
    const WrittenNumber delay = read_written_number(delay_text);
    if (delay.is_number && !delay.within(DELAY_RANGE)) {
        platform::message_box("The delay value is a number from " + range_text(DELAY_RANGE) + ": '" + delay_text +
                                  "' is out of range",
                              "VELMO");
        return false;
    }
    s.portVal = static_cast<std::uint16_t>(port);
    s.cfg = static_cast<std::uint16_t>(m_model.oscillator);
    s.watchdog = m_watchdog->isChecked();
    s.powerup = m_powerup->isChecked();
    // Stored the other way round from its box: a tick gives false, unlike the watchdog and
    // power-up lines above.
    s.codeProtect = !m_code_protect->isChecked();
    s.portString = m_port->text().toStdString();
    s.spinVal = delay.is_number ? static_cast<std::int32_t>(delay.value) : 1;
    s.configWord = static_cast<std::uint16_t>(int_or(m_word->text(), 0));
    s.checkForCable = m_cable->isChecked();
    s.Version1 = m_version1->isChecked();
    s.useSpinVal = m_use_delay->isChecked();
    s.IgnoreHEXFuse = m_ignore_fuse->isChecked();
    s.Verify = m_verify->isChecked();
    s.BrownOut = m_brown_out->isChecked();
    s.LVP = m_lvp->isChecked();
    s.PICtype = m_device->currentText().toStdString();
    s.maxPICmemory = m_model.memory_size;
    s.acceptStopProgramming = m_model.stop_required;
    // Version 1 disables the cable box but leaves its tick in place, so the tick has to be
    // overruled here.
    if (s.Version1) s.checkForCable = false;
    // int_or gives 0 both for a real "0" and for a text it cannot read. Comparing the text tells
    // them apart: "0" is kept, an empty field becomes 0x3FFF.
    if (s.configWord == 0 && m_word->text() != "0") {
        s.configWord = 0x3FFF;
        platform::message_box("Warning: configuration word has defaulted to 0x3FFF.", "VELMO");
    }
    // Only a warning; the value is kept. With callsPerMs at 1000, a delay of 2000 passes in
    // silence and 2001 is reported. 2LL makes the product 64 bits wide, so it cannot overflow.
    if (s.useSpinVal && 2LL * s.callsPerMs < s.spinVal)
        platform::message_box("A delay value of more than " + std::to_string(2LL * s.callsPerMs) +
                                  " will be very slow and may not give reliable results",
                              "VELMO");
    // The settings hold for this run either way; a save that failed says why
    // (a read-only file, a folder at its name, a full disk).
    if (std::string problem; !write_ini_values(s, &problem))
        platform::message_box("The settings could not be written: " + problem + ". They hold until velmo ends.",
                              "VELMO");
    // True even after a failed save, so the dialog closes and the run goes on with the new values.
    return true;
}

}  // namespace velmo::ui
