// The property dialogs of the input, output and interrupt icons.
#pragma once

#include "tessarin/document/operands.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

class CKelvarDoc;
class KVInputCmd;
class KVInterruptCmd;
class KVOutputCmd;
class KVPortCmd;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// What the input and output dialogs share: the port, one bit or the whole
// port with an optional mask, and the operand.
class CPortDialog : public QDialog {
public:
    void Variables();
    void Apply(KVPortCmd& icon) const;

    QLineEdit* name_edit = nullptr;
    QComboBox* operand_box = nullptr;
    QComboBox* port_box = nullptr;
    QRadioButton* single_bit_radio = nullptr;
    QComboBox* bit_box = nullptr;
    QRadioButton* entire_port_radio = nullptr;
    QCheckBox* masking_box = nullptr;
    std::array<QCheckBox*, 8> mask_boxes{};
    std::array<QLabel*, 8> mask_labels{};

protected:
    CPortDialog(CKelvarDoc& document, const KVPortCmd& icon, bool input, QWidget* parent);
    // The part of OK after the operand check.
    void take_controls();
    void fill_operands();

    CKelvarDoc& m_document;
    bool m_input;
    KVOperand m_operand;

private:
    int PortMask() const;
    void fill_bits();
    void enable();

    bool m_single_bit;
    bool m_masking;
    std::uint32_t m_mask;
    int m_port;
    bool m_initialised = false;
};

class CInputDialog : public CPortDialog {
public:
    CInputDialog(CKelvarDoc& document, const KVInputCmd& icon, QWidget* parent = nullptr);
    // A variable must be selected (147).
    void accept() override;
};

class COutputDialog : public CPortDialog {
public:
    COutputDialog(CKelvarDoc& document, const KVOutputCmd& icon, QWidget* parent = nullptr);
    // A constant 0 to 255 or an existing variable (146, 170).
    void accept() override;
};

class CInterruptDialog : public QDialog {
public:
    CInterruptDialog(CKelvarDoc& document, const KVInterruptCmd& icon, QWidget* parent = nullptr);
    void accept() override;
    void Apply(KVInterruptCmd& icon) const;

    QLineEdit* name_edit = nullptr;
    QRadioButton* enable_radio = nullptr;
    QRadioButton* disable_radio = nullptr;
    QComboBox* source_box = nullptr;
    QLabel* macro_label = nullptr;
    QGroupBox* timer_group = nullptr;
    QLabel* clock_label = nullptr;
    QComboBox* prescaler_box = nullptr;
    QLabel* frequency_label = nullptr;

private:
    void Update();

    CKelvarDoc& m_document;
    bool m_enable;
    std::uint32_t m_source;
    std::uint32_t m_prescaler;
    bool m_initialised = false;
};
