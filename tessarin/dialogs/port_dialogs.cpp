/*
 * Edits the settings of input, output and interrupt icons. A dialog copies the icon's settings
 * into its members on construction, accept() reads the controls back into them, and Apply() writes
 * them to an icon; the icon given to the constructor is const and stays untouched. CPortDialog
 * holds the port, bit and mask handling for input and output, while its two derived dialogs check
 * the operand in their own way and then finish through take_controls(). Combo box rows double as
 * values: a row number is the port, the bit, the source's bit number or the prescaler option, so
 * the order of the entries must not change.
 */
#include "tessarin/dialogs/port_dialogs.h"

#include "tessarin/dialogs/dialog_support.h"
#include "tessarin/dialogs/icon_editors.h"
#include "tessarin/dialogs/variable_dialogs.h"
#include "tessarin/dialogs/icon_dialogs.h"
#include "tessarin/document/calculation.h"
#include "tessarin/document/document.h"
#include "tessarin/document/interrupt_cmd.h"
#include "widgets/editable_list.h"
#include "tessarin/document/io_cmd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

// The order of the later steps matters. The radio buttons and the port must be set before
// fill_bits(), which reads both, and m_initialised must be true before enable(), which otherwise
// returns at once. The signals are connected last, so filling the controls does not trigger the
// handlers.
CPortDialog::CPortDialog(CKelvarDoc& document, const KVPortCmd& icon, bool input, QWidget* parent)
    : QDialog(parent), m_document(document), m_input(input), m_operand(icon.get_operand()),
      m_single_bit(icon.is_one_bit()), m_masking(icon.is_masked()), m_mask(icon.get_mask()), m_port(icon.GetPort()) {
    const auto [layout, grid, name] = begin_icon_dialog_grid(
        this, input ? QStringLiteral("Properties: Input") : QStringLiteral("Properties: Output"), icon.GetLabel(), 2);
    name_edit = name;
    grid->addWidget(new QLabel(input ? QStringLiteral("Variable:") : QStringLiteral("Variable or value:"), this), 1, 0);
    operand_box = new QComboBox(this);
    // An output may send a typed value, so its box is editable. An input needs a variable to store
    // into, so its box only offers the list.
    if (!input) widgets::make_editable_list(*operand_box);
    grid->addWidget(operand_box, 1, 1);
    auto* variables = new QPushButton(QStringLiteral("Variables..."), this);
    grid->addWidget(variables, 1, 2);
    connect(variables, &QPushButton::clicked, this, [this] { Variables(); });
    grid->addWidget(new QLabel(QStringLiteral("Port:"), this), 2, 0);
    port_box = new QComboBox(this);
    grid->addWidget(port_box, 2, 1);

    auto* group = new QGroupBox(input ? QStringLiteral("Input from:") : QStringLiteral("Output to:"), this);
    auto* group_grid = new QGridLayout(group);
    single_bit_radio = new QRadioButton(QStringLiteral("Single Bit:"), group);
    bit_box = new QComboBox(group);
    entire_port_radio = new QRadioButton(QStringLiteral("Entire Port:"), group);
    masking_box = new QCheckBox(QStringLiteral("Use Masking:"), group);
    group_grid->addWidget(single_bit_radio, 0, 0);
    group_grid->addWidget(bit_box, 0, 1);
    group_grid->addWidget(entire_port_radio, 1, 0);
    group_grid->addWidget(masking_box, 2, 0);
    auto* mask_row = new QGridLayout;
    // Bit 7 stands leftmost, bit 0 rightmost.
    for (int bit = 0; bit < 8; ++bit) {
        mask_labels[bit] = new QLabel(QString::number(bit), group);
        mask_boxes[bit] = new QCheckBox(group);
        mask_labels[bit]->setEnabled(false);
        mask_boxes[bit]->setEnabled(false);
        mask_row->addWidget(mask_labels[bit], 0, 7 - bit, Qt::AlignHCenter);
        mask_row->addWidget(mask_boxes[bit], 1, 7 - bit, Qt::AlignHCenter);
    }
    group_grid->addLayout(mask_row, 2, 1);
    layout->addWidget(group);
    add_ok_cancel(this, layout, input ? 162 : 163);

    (m_single_bit ? single_bit_radio : entire_port_radio)->setChecked(true);
    masking_box->setChecked(m_masking);
    // One tick for each set bit: a mask of 0x05 ticks boxes 0 and 2.
    for (int bit = 0; bit < 8; ++bit) {
        mask_boxes[bit]->setChecked((m_mask >> bit) & 1U);
    }
    const KVDevice* device = document.GetDevice();
    // The row equals the port number, so port 1 is shown with the letter B. Without a device the
    // box stays empty.
    for (int port = 0; device != nullptr && port < device->GetPortCount(); ++port) {
        port_box->addItem(to_qt(dialog_text(IDS_PORT_PREFIX)) + QChar('A' + port));
    }
    // A port number this device does not have leaves the box without a selection.
    port_box->setCurrentIndex(m_port >= 0 && m_port < port_box->count() ? m_port : -1);
    fill_bits();
    fill_operands();
    m_initialised = true;
    enable();

    connect(single_bit_radio, &QRadioButton::clicked, this, [this] { enable(); });
    connect(entire_port_radio, &QRadioButton::clicked, this, [this] { enable(); });
    connect(masking_box, &QCheckBox::clicked, this, [this] { enable(); });
    connect(port_box, &QComboBox::currentIndexChanged, this, [this] { enable(); });
    // Keeps m_mask in step with the chosen bit, because fill_bits() derives the row from m_mask
    // each time it rebuilds the list. An index of -1 means no row and leaves the mask alone.
    connect(bit_box, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) {
            m_mask = BitMask(index);
        }
    });
    operand_box->setObjectName(QStringLiteral("1025"));
    finish_dialog(*this, operand_box);
}

// The bits that the port selected in the box has on this device, or 0 without a device. It follows
// the box and not m_port, which is updated only in take_controls().
int CPortDialog::PortMask() const {
    const KVDevice* device = m_document.GetDevice();
    return device != nullptr ? device->GetPortMask(port_box->currentIndex()) : 0;
}

// Rebuilds the bit list for the selected port and restores the choice from m_mask. Signals are
// blocked, since clearing and refilling would otherwise change m_mask through the handler
// connected to the box.
void CPortDialog::fill_bits() {
    const QSignalBlocker block(bit_box);
    bit_box->clear();
    // A port mask of 0x1F has 4 as its highest bit and gives the entries 0 to 4.
    const int highest = HighestSetBit(PortMask());
    for (int bit = 0; bit <= highest; ++bit) {
        bit_box->addItem(QString::number(bit));
    }
    int chosen = 0;
    if (single_bit_radio->isChecked()) {
        const int lowest = LowestSetBit(static_cast<std::int32_t>(m_mask));
        // A bit beyond the port's highest falls back to row 0, but m_mask is not changed. With
        // mask 0x80 and a port ending at bit 4 the box shows 0; going back to a port with bit 7
        // shows 7 again.
        chosen = lowest > highest || lowest < 0 ? 0 : lowest;
    }
    bit_box->setCurrentIndex(bit_box->count() > 0 ? chosen : -1);
}

// Refills the box and shows m_operand in it again. For an input whose variable is not in the list,
// findText gives -1, so nothing is selected and CInputDialog::accept() will refuse to close. An
// output shows the operand's text whether or not the list contains it.
void CPortDialog::fill_operands() {
    fill_with_variables(operand_box, m_document);
    if (m_input) {
        if (operand_box->count() > 0) {
            const int found = operand_box->findText(to_qt(m_operand.GetText()), Qt::MatchFixedString);
            operand_box->setCurrentIndex(found);
        }
    } else {
        operand_box->setEditText(to_qt(m_operand.GetText()));
    }
}

// Brings the controls in line with the radio buttons, the masking box and the port. It runs after
// each change of one of these.
void CPortDialog::enable() {
    if (!m_initialised) {
        return;
    }
    bit_box->setEnabled(single_bit_radio->isChecked());
    masking_box->setEnabled(entire_port_radio->isChecked());
    const int port_mask = PortMask();
    for (int bit = 0; bit < 8; ++bit) {
        // masking_box must already have its new enabled state here: a tick left in it has no
        // effect while Single Bit is chosen. A mask box is usable only for a bit the port has; a
        // disabled one keeps its tick.
        const bool on = masking_box->isChecked() && masking_box->isEnabled() && ((port_mask >> bit) & 1);
        mask_boxes[bit]->setEnabled(on);
        mask_labels[bit]->setEnabled(on);
    }
    // The port or the mode may have changed, and both decide which bits are listed and which one
    // is selected.
    fill_bits();
}

// The chosen name replaces the operand, including text typed into an output's box. If no name
// comes back, the operand and the box stay as they are.
void CPortDialog::Variables() {
    if (const auto name = choose_variable(m_document, this)) {
        m_operand.SetOperand(*name);
        fill_operands();
    }
}

// Last step of both accept() overrides, called once the operand is valid. It reduces the controls
// to one of three modes (single bit, masked port, whole port), with m_mask holding one bit, the
// chosen bits or 0.
void CPortDialog::take_controls() {
    m_single_bit = single_bit_radio->isChecked();
    m_masking = masking_box->isChecked() && masking_box->isEnabled();
    if (m_single_bit) {
        m_mask = BitMask(bit_box->currentIndex() < 0 ? 0 : bit_box->currentIndex());
    } else if (m_masking) {
        std::uint32_t mask = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (mask_boxes[bit]->isChecked()) {
                mask |= 1U << bit;
            }
        }
        // Ticks can remain on boxes disabled for this port, so bits it lacks are removed here:
        // ticks 0 and 6 give 0x41, and with a port mask of 0x1F only 0x01 is left.
        m_mask = mask & static_cast<std::uint32_t>(PortMask());
    } else {
        m_mask = 0;
    }
    m_port = port_box->currentIndex();
    // Called with its class name on purpose: a plain accept() would dispatch to the derived
    // override, which calls this method again.
    QDialog::accept();
}

// Meant for use after the dialog was accepted, since m_port and the mode are taken over only then.
// The label is read straight from the edit field.
void CPortDialog::Apply(KVPortCmd& icon) const {
    icon.SetLabel(from_qt(name_edit->text()));
    icon.SetPort(m_port);
    if (m_single_bit) {
        // The icon wants a bit number while the dialog keeps a mask, so the single bit is turned
        // back into its position: mask 0x08 becomes bit 3.
        icon.set_one_bit(LowestSetBit(static_cast<std::int32_t>(m_mask)));
    } else if (m_masking) {
        icon.set_masked(m_mask);
    } else {
        icon.set_whole_port();
    }
    icon.SetOperand(m_operand);
}

IconEditor input_editor() { return dialog_editor<KVInputCmd, CInputDialog>(); }

IconEditor output_editor() { return dialog_editor<KVOutputCmd, COutputDialog>(); }

CInputDialog::CInputDialog(CKelvarDoc& document, const KVInputCmd& icon, QWidget* parent)
    : CPortDialog(document, icon, true, parent) {}

// A row must be selected, because the value read from the port needs a variable to go to.
// Otherwise the message appears and the dialog stays open.
void CInputDialog::accept() {
    if (operand_box->currentIndex() < 0) {
        show_message(dialog_text(IDS_INPUT_NEEDS_VARIABLE));
        return;
    }
    m_operand.SetOperand(from_qt(operand_box->currentText()));
    take_controls();
}

COutputDialog::COutputDialog(CKelvarDoc& document, const KVOutputCmd& icon, QWidget* parent)
    : CPortDialog(document, icon, false, parent) {}

// The text may be a variable or a value, so check_operand judges it and is handed m_operand as
// well; take_controls() does not touch the operand. A problem is shown and the dialog stays open.
void COutputDialog::accept() {
    const std::string problem =
        check_operand(from_qt(operand_box->currentText()), OPERAND_LARGEST_VALUE, m_document, m_operand);
    if (!problem.empty()) {
        show_message(problem);
        return;
    }
    take_controls();
}

// ---- interrupt ----

CInterruptDialog::CInterruptDialog(CKelvarDoc& document, const KVInterruptCmd& icon, QWidget* parent)
    : QDialog(parent), m_document(document), m_enable(icon.enables()), m_source(icon.get_source()),
      m_prescaler(icon.get_prescaler_option()) {
    const auto [layout, grid, name] =
        begin_icon_dialog_grid(this, QStringLiteral("Properties: Interrupt"), icon.GetLabel(), 1);
    name_edit = name;
    enable_radio = new QRadioButton(QStringLiteral("Enable interrupt"), this);
    disable_radio = new QRadioButton(QStringLiteral("Disable interrupt"), this);
    grid->addWidget(enable_radio, 1, 0);
    grid->addWidget(disable_radio, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Interrupt on:"), this), 2, 0);
    source_box = new QComboBox(this);
    // The order is fixed: row n stands for bit n of the source mask, and also for the nth
    // interrupt macro name.
    source_box->addItems(
        {QStringLiteral("TMR0 Overflow"), QStringLiteral("RB0/INT"), QStringLiteral("RB Port Change")});
    grid->addWidget(source_box, 2, 1);
    macro_label = new QLabel(this);
    grid->addWidget(macro_label, 3, 1);
    timer_group = new QGroupBox(QStringLiteral("Timer Interrupt Parameters:"), this);
    auto* timer = new QGridLayout(timer_group);
    timer->addWidget(new QLabel(QStringLiteral("Clock Speed:"), timer_group), 0, 0);
    clock_label = new QLabel(timer_group);
    timer->addWidget(clock_label, 0, 1);
    timer->addWidget(new QLabel(QStringLiteral("Prescale value:"), timer_group), 1, 0);
    prescaler_box = new QComboBox(timer_group);
    timer->addWidget(prescaler_box, 1, 1);
    timer->addWidget(new QLabel(QStringLiteral("Interrupt frequency:"), timer_group), 2, 0);
    frequency_label = new QLabel(timer_group);
    timer->addWidget(frequency_label, 2, 1);
    layout->addWidget(timer_group);
    add_ok_cancel(this, layout, 137);

    (m_enable ? enable_radio : disable_radio)->setChecked(true);
    // The mask becomes a row number, limited to the three entries: source 4 selects row 2, and a
    // mask without a set bit selects row 0.
    source_box->setCurrentIndex(std::max(0, std::min(2, HighestSetBit(static_cast<std::int32_t>(m_source)))));
    clock_label->setText(QString::number(document.get_clock()) + QLatin1Char(' ') + to_qt(dialog_text(IDS_HZ)));
    const int bits = document.GetDevice() != nullptr ? document.GetDevice()->GetPrescalerBits() : 0;
    // With 3 prescaler bits there are 8 entries, from 1 : 2 to 1 : 256. Row 0 is option 0 and
    // means 1 : 2. Bit counts outside 1 to 15 leave the box empty.
    const int entries = bits > 0 && bits < 16 ? 1 << bits : 0;
    for (int k = 1; k <= entries; ++k) {
        prescaler_box->addItem(QStringLiteral("1 : %1").arg(1LL << k));
    }
    // An option the device does not offer leaves the box without a selection.
    prescaler_box->setCurrentIndex(static_cast<int>(m_prescaler) < entries ? static_cast<int>(m_prescaler) : -1);
    m_initialised = true;
    Update();
    connect(source_box, &QComboBox::currentIndexChanged, this, [this] { Update(); });
    connect(prescaler_box, &QComboBox::currentIndexChanged, this, [this] { Update(); });
    enable_radio->setObjectName(QStringLiteral("1032"));
    disable_radio->setObjectName(QStringLiteral("1033"));
    // Every field has a value: the first after the name, the chosen one of
    // enable and disable, has the focus.
    finish_dialog(*this, enable_radio->isChecked() ? enable_radio : disable_radio);
}

// Recomputes what depends on the source and the prescaler: whether the timer group is usable, the
// frequency, and the name of the macro the interrupt calls.
void CInterruptDialog::Update() {
    if (!m_initialised) {
        return;
    }
    const bool timer = source_box->currentIndex() == 0;
    timer_group->setEnabled(timer);
    const KVDevice* device = m_document.GetDevice();
    // Mirrors the entries' texts: row 0 gives a rate of 2 and row 7 gives 256. Without a selected
    // row the index is -1 and the rate is 1.
    const double rate = std::ldexp(1.0, prescaler_box->currentIndex() + 1);
    const double frequency = device != nullptr ? device->GetTimerFrequency(m_document.get_clock(), rate) : 0.0;
    char text[64];
    // Four significant digits are shown, so 1220.703 appears as 1221.
    std::snprintf(text, sizeof text, "%.4g %s", frequency, dialog_text(IDS_HZ).c_str());
    frequency_label->setText(QString::fromLatin1(text));
    // Relies on the three macro names having consecutive text ids in the order of the source box.
    macro_label->setText(to_qt(dialog_text(IDS_INTERRUPT_MACRO_TMR0 + std::max(0, source_box->currentIndex()))));
}

// Turns the row back into a mask, so row 2 is stored as 4. The prescaler is taken whatever the
// source is, so an option chosen earlier survives while the timer group is disabled. A box without
// a selection counts as row 0.
void CInterruptDialog::accept() {
    m_enable = enable_radio->isChecked();
    m_source = 1U << std::max(0, source_box->currentIndex());
    m_prescaler = static_cast<std::uint32_t>(std::max(0, prescaler_box->currentIndex()));
    QDialog::accept();
}

// Copies what accept() stored; only the label comes directly from its field.
void CInterruptDialog::Apply(KVInterruptCmd& icon) const {
    icon.SetLabel(from_qt(name_edit->text()));
    icon.set_enable(m_enable);
    icon.set_source(m_source);
    icon.set_prescaler_option(m_prescaler);
}

IconEditor interrupt_editor() { return dialog_editor<KVInterruptCmd, CInterruptDialog>(); }
