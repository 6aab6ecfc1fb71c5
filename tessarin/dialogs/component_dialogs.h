// The dialogs over attached components: the key mappings, which give the PC's
// digit keys to component key elements, and the pin connections, which wire a
// component's pins to the chip's ports and bits or ADC channels. Both work
// through the component contract; a failing call gives one message naming the
// component and ends that operation (what was applied before stays).
#pragma once

#include "components/interface/component.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

class CKelvarDoc;
class KVComponent;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

// A component's member answers, a failure raising the component error that
// names it.
class ComponentCalls {
public:
    explicit ComponentCalls(const KVComponent& component);
    std::int32_t SupportsKeys() const;
    std::int32_t PinCount() const;
    std::string PinName(std::int32_t pin) const;
    bool IsAnalogue() const;
    std::int32_t Port(std::int32_t pin) const;
    std::int32_t Bit(std::int32_t pin) const;
    std::int32_t Direction(std::int32_t pin) const;
    std::int32_t DesiredBit(std::int32_t pin) const;
    std::int32_t SamePortAsID(std::int32_t pin) const;
    void put_port(std::int32_t pin, std::int32_t port) const;
    void put_bit(std::int32_t pin, std::int32_t bit) const;

private:
    tessarin::ITessarinComponent& Object() const;
    const KVComponent& m_component;
};

class CKeyMappingsDialog : public QDialog {
public:
    CKeyMappingsDialog(CKelvarDoc& document, QWidget* parent = nullptr);
    // Stores every row in the key map: "None" as an empty name and 0, else
    // the component's name and the element index + 1.
    void accept() override;

    std::array<QComboBox*, 10> component_boxes{};
    std::array<QComboBox*, 10> element_boxes{};

private:
    void component_changed(int key);

    CKelvarDoc& m_document;
};

// The key mapping edit: refused with 265 while no attached component has
// keys; the document is marked modified after OK. True after OK.
bool EditKeyMappings(CKelvarDoc& document, QWidget* parent);

class CPinConnectionsDialog : public QDialog {
public:
    CPinConnectionsDialog(CKelvarDoc& document, KVComponent& component, QWidget* parent = nullptr);

    // The user's choices, applied to the component at once.
    void select_pin(int pin);
    void choose_port(int entry);
    void choose_bit(int entry);

    // The row images: connected, unconnected, not used, analogue connected,
    // connected to a pin the chip cannot serve it from (the crystal's, the
    // reset input, an open-drain output for a pin the chip drives).
    enum PinImage { IMAGE_CONNECTED, IMAGE_UNCONNECTED, IMAGE_NOT_USED, IMAGE_ANALOGUE, IMAGE_UNUSABLE };
    int row_image(int pin) const;

    QTreeWidget* pin_list = nullptr;
    QLabel* port_label = nullptr;
    QComboBox* port_box = nullptr;
    QLabel* bit_label = nullptr;
    QComboBox* bit_box = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* key_mappings_button = nullptr;

private:
    void refresh_row(int pin);
    void show_connection();
    void fill_bits();
    void update_status();
    // Why the chip cannot serve the pin where it is connected, or empty.
    std::string unusable(int pin) const;
    int PortMask(int port) const;
    void apply_bit_rule(int pin, int mask);
    // The first other pin on the same chip pin, in document order.
    bool find_shared_pin(int port, int bit, const KVComponent*& other, int& other_pin) const;

    CKelvarDoc& m_document;
    KVComponent& m_component;
    ComponentCalls m_calls;
    bool m_analogue = false;
    int m_pin = 0;
};

// The Edit Pin Connections command: the dialog for the component; the
// document is marked modified when it closes with a pin wired otherwise.
void run_pin_connections(CKelvarDoc& document, KVComponent& component, QWidget* parent);
