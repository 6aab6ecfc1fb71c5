/*
 * Ties attached components to keys and to the chip's pins through two dialogs. ComponentCalls
 * wraps a component's interface so that a failing call throws, and the dialogs do their component
 * work inside run_component_operation(), which turns the exception into one message. Key choices
 * are held in the boxes and reach the document's key map on accept(). Pin choices are written to
 * the component at once by choose_port() and choose_bit(), after which the rows, boxes and status
 * are read back from it. For that reason run_pin_connections() compares the wiring before and
 * after to learn whether the flowchart changed.
 */
#include "tessarin/dialogs/component_dialogs.h"

#include "tessarin/dialogs/dialog_support.h"
#include "tessarin/document/calculation.h"
#include "tessarin/document/document.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

// ---- component calls ----

ComponentCalls::ComponentCalls(const KVComponent& component) : m_component(component) {}

// The object is fetched anew for each call. A missing one is treated as a failed call: E_POINTER
// makes check_component_call() throw, so the dereference is not reached with null.
tessarin::ITessarinComponent& ComponentCalls::Object() const {
    tessarin::ITessarinComponent* object = m_component.get_component();
    if (object == nullptr) {
        check_component_call(tessarin::E_POINTER, m_component.get_display_name(), "its interface");
    }
    return *object;
}

namespace {

// Calls a getter through its member pointer, with the arguments first and the address for the
// answer last: Port(3) becomes get_Port(3, &value). A failed call throws, so the initial 0 is not
// returned in its place.
template <class Member, class... Arguments>
std::int32_t ask_number(tessarin::ITessarinComponent& object, const KVComponent& c, const char* name, Member member,
                        Arguments... arguments) {
    std::int32_t value = 0;
    check_component_call((object.*member)(arguments..., &value), c.get_display_name(), name);
    return value;
}

}  // namespace

// The answer is a count as well as a yes or no: component_changed() lists that many elements, and
// 0 keeps the component out of the key dialog.
std::int32_t ComponentCalls::SupportsKeys() const {
    return ask_number(Object(), m_component, "SupportsKeys", &tessarin::ITessarinComponent::get_SupportsKeys);
}

std::int32_t ComponentCalls::PinCount() const {
    return ask_number(Object(), m_component, "PinCount", &tessarin::ITessarinComponent::get_PinCount);
}

std::string ComponentCalls::PinName(std::int32_t pin) const {
    std::string name;
    check_component_call(Object().get_PinName(pin, &name), m_component.get_display_name(), "PinName");
    return name;
}

bool ComponentCalls::IsAnalogue() const {
    return ask_number(Object(), m_component, "IsAnalogue", &tessarin::ITessarinComponent::get_IsAnalogue) != 0;
}

// The dialogs read -1 as unconnected. Otherwise 0 is port A for a digital component and ADC
// channel 0 for an analogue one.
std::int32_t ComponentCalls::Port(std::int32_t pin) const {
    return ask_number(Object(), m_component, "Port", &tessarin::ITessarinComponent::get_Port, pin);
}

std::int32_t ComponentCalls::Bit(std::int32_t pin) const {
    return ask_number(Object(), m_component, "Bit", &tessarin::ITessarinComponent::get_Bit, pin);
}

std::int32_t ComponentCalls::Direction(std::int32_t pin) const {
    return ask_number(Object(), m_component, "Direction", &tessarin::ITessarinComponent::get_Direction, pin);
}

// The bit that apply_bit_rule() tries when the pin has none; a value outside 0 to 31 is passed
// over.
std::int32_t ComponentCalls::DesiredBit(std::int32_t pin) const {
    return ask_number(Object(), m_component, "DesiredBit", &tessarin::ITessarinComponent::get_DesiredBit, pin);
}

// Names the pin whose port this one must share, or -1 for none. choose_port() uses it to move tied
// pins together.
std::int32_t ComponentCalls::SamePortAsID(std::int32_t pin) const {
    return ask_number(Object(), m_component, "SamePortAsID", &tessarin::ITessarinComponent::get_SamePortAsID, pin);
}

void ComponentCalls::put_port(std::int32_t pin, std::int32_t port) const {
    check_component_call(Object().put_Port(pin, port), m_component.get_display_name(), "Port");
}

void ComponentCalls::put_bit(std::int32_t pin, std::int32_t bit) const {
    check_component_call(Object().put_Bit(pin, bit), m_component.get_display_name(), "Bit");
}

// ---- key mappings ----

CKeyMappingsDialog::CKeyMappingsDialog(CKelvarDoc& document, QWidget* parent) : QDialog(parent), m_document(document) {
    setWindowTitle(QStringLiteral("Component Key Mappings"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    grid->addWidget(new QLabel(QStringLiteral("Key:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Component:"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Element:"), this), 0, 2);
    // Each key sits one grid row below its number because row 0 holds the headings.
    for (int key = 0; key < KVKeyMap::KEY_COUNT; ++key) {
        grid->addWidget(new QLabel(QString::number(key), this), key + 1, 0);
        component_boxes[key] = new QComboBox(this);
        element_boxes[key] = new QComboBox(this);
        grid->addWidget(component_boxes[key], key + 1, 1);
        grid->addWidget(element_boxes[key], key + 1, 2);
    }
    add_ok_cancel(this, layout, 184);

    run_component_operation([this] {
        QStringList names;
        for (const auto& component : m_document.get_components()) {
            // The availability test comes first, so an unavailable component is not asked
            // anything.
            if (component->is_available() && ComponentCalls(*component).SupportsKeys() != 0) {
                names << to_qt(component->get_display_name());
            }
        }
        const KVKeyMap& map = m_document.get_key_map();
        for (int key = 0; key < KVKeyMap::KEY_COUNT; ++key) {
            QComboBox* box = component_boxes[key];
            box->addItem(to_qt(dialog_text(IDS_NONE)));
            box->addItems(names);
            const std::string name = map.GetKeyInstance(key);
            if (name.empty()) {
                box->setCurrentIndex(0);
                element_boxes[key]->clear();
                element_boxes[key]->setEnabled(false);
                continue;
            }
            // The match ignores case. A stored name that is no longer offered gives -1, which
            // leaves the box blank with its elements disabled, and accept() then clears that key.
            const int found = box->findText(to_qt(name), Qt::MatchFixedString);
            box->setCurrentIndex(found);
            if (found > 0) {
                // The boxes are not connected yet, so selecting the component does not fill its
                // elements; that is done by hand here, before an element can be selected.
                component_changed(key);
                const std::int32_t element = map.GetKeyElement(key);
                // Stored elements count from 1, so a stored 3 selects index 2. A number outside
                // the list leaves the first element, which component_changed() has selected.
                if (element >= 1 && element <= element_boxes[key]->count()) {
                    element_boxes[key]->setCurrentIndex(element - 1);
                }
            } else {
                element_boxes[key]->setEnabled(false);
            }
        }
    });
    // Connected only after the boxes are filled, so that the filling does not run
    // component_changed() and reset the elements just restored.
    for (int key = 0; key < KVKeyMap::KEY_COUNT; ++key) {
        connect(component_boxes[key], &QComboBox::currentIndexChanged, this,
                [this, key] { run_component_operation([this, key] { component_changed(key); }); });
        component_boxes[key]->setObjectName(QString::number(1153 + key));
        element_boxes[key]->setObjectName(QString::number(1163 + key));
    }
    finish_dialog(*this, component_boxes[0]);
}

// Rebuilds the element list for the component chosen for this key and selects its first element,
// so an earlier element choice is not carried over to another component.
void CKeyMappingsDialog::component_changed(int key) {
    QComboBox* elements = element_boxes[key];
    if (component_boxes[key]->currentIndex() == 0) {
        elements->clear();
        elements->setEnabled(false);
        return;
    }
    const KVComponent* component = m_document.find_component(from_qt(component_boxes[key]->currentText()));
    if (component == nullptr) {
        return;
    }
    // Asked before the list is cleared: if the call fails, the exception leaves the old elements
    // in place.
    const std::int32_t count = ComponentCalls(*component).SupportsKeys();
    elements->clear();
    elements->setEnabled(true);
    for (std::int32_t element = 0; element < count; ++element) {
        elements->addItem(QString::number(element));
    }
    elements->setCurrentIndex(count > 0 ? 0 : -1);
}

void CKeyMappingsDialog::accept() {
    KVKeyMap& map = m_document.get_key_map();
    for (int key = 0; key < KVKeyMap::KEY_COUNT; ++key) {
        // Entry 0 is "none" and -1 a blank box; both clear the key. An element box with nothing
        // selected gives -1 + 1 = 0, the same value a cleared key gets.
        const int chosen = component_boxes[key]->currentIndex();
        if (chosen <= 0) {
            map.SetKeyInstance(key, "");
            map.SetKeyElement(key, 0);
        } else {
            // The element stored is the index the component receives, plus 1.
            map.SetKeyInstance(key, from_qt(component_boxes[key]->currentText()));
            map.SetKeyElement(key, element_boxes[key]->currentIndex() + 1);
        }
    }
    QDialog::accept();
}

// Returns true only when the dialog was accepted, and then marks the document modified even if the
// choices are the same as before.
bool EditKeyMappings(CKelvarDoc& document, QWidget* parent) {
    bool any = false;
    // Cleared by the last step of the operation, so it stays true when a component call throws.
    // That error has already been shown, and the message about no key components must not follow
    // it.
    bool failed = true;
    run_component_operation([&] {
        for (const auto& component : document.get_components()) {
            if (component->is_available() && ComponentCalls(*component).SupportsKeys() != 0) {
                any = true;
            }
        }
        failed = false;
    });
    if (failed) {
        return false;
    }
    if (!any) {
        show_message(dialog_text(IDS_NO_KEY_COMPONENTS));
        return false;
    }
    CKeyMappingsDialog dialog(document, parent);
    if (dialog_hooks().run(dialog) != QDialog::Accepted) {
        return false;
    }
    document.SetModifiedFlag();
    return true;
}

// ---- pin connections ----

namespace {

QIcon pin_image(CPinConnectionsDialog::PinImage image) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkGray, 2));
    // The short lead on the left is common to all the images; the switch adds the mark to its
    // right.
    painter.drawLine(2, 8, 7, 8);
    switch (image) {
    case CPinConnectionsDialog::IMAGE_CONNECTED:
        painter.setPen(QPen(QColor(0, 160, 0), 2));
        painter.drawPolyline(QPolygon({QPoint(8, 8), QPoint(10, 12), QPoint(15, 3)}));
        break;
    case CPinConnectionsDialog::IMAGE_UNCONNECTED:
        painter.setPen(QPen(QColor(220, 0, 0), 2));
        painter.drawLine(9, 4, 15, 12);
        painter.drawLine(15, 4, 9, 12);
        break;
    case CPinConnectionsDialog::IMAGE_NOT_USED:
        painter.setPen(QPen(QColor(220, 180, 0), 2));
        painter.drawText(QRect(8, 0, 8, 16), Qt::AlignCenter, QStringLiteral("?"));
        break;
    case CPinConnectionsDialog::IMAGE_ANALOGUE:
        painter.setPen(QPen(QColor(0, 0, 220), 2));
        painter.drawPolyline(QPolygon({QPoint(8, 8), QPoint(10, 4), QPoint(12, 12), QPoint(15, 6)}));
        break;
    case CPinConnectionsDialog::IMAGE_UNUSABLE:
        // A warning triangle: connected, but to a pin that cannot serve it.
        painter.setPen(QPen(QColor(230, 120, 0), 1.5));
        painter.setBrush(QColor(255, 200, 0));
        painter.drawPolygon(QPolygon({QPoint(12, 1), QPoint(16, 15), QPoint(8, 15)}));
        painter.setPen(QPen(Qt::black, 1.5));
        painter.drawLine(12, 6, 12, 10);
        painter.drawPoint(12, 13);
        break;
    }
    return QIcon(pixmap);
}

}  // namespace

namespace {

// The lines kept for the pin connections dialog's status text.
constexpr int STATUS_LINES = 4;

}  // namespace

CPinConnectionsDialog::CPinConnectionsDialog(CKelvarDoc& document, KVComponent& component, QWidget* parent)
    : QDialog(parent), m_document(document), m_component(component), m_calls(component) {
    setWindowTitle(QStringLiteral("Specify Component Pin Connections"));
    auto* layout = new QVBoxLayout(this);
    pin_list = new QTreeWidget(this);
    pin_list->setRootIsDecorated(false);
    pin_list->setSelectionMode(QAbstractItemView::SingleSelection);
    pin_list->setIconSize(QSize(16, 16));
    layout->addWidget(pin_list);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    grid->addWidget(new QLabel(QStringLiteral("Connect to:"), this), 0, 0);
    port_label = new QLabel(QStringLiteral("Port:"), this);
    port_box = new QComboBox(this);
    bit_label = new QLabel(QStringLiteral("Bit:"), this);
    bit_box = new QComboBox(this);
    grid->addWidget(port_label, 0, 1);
    grid->addWidget(port_box, 0, 2);
    grid->addWidget(bit_label, 0, 3);
    grid->addWidget(bit_box, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("Status:"), this), 1, 0, Qt::AlignTop);
    status_label = new QLabel(this);
    status_label->setWordWrap(true);
    status_label->setMinimumWidth(380);
    // The status takes one to three lines: its room is kept for the longest,
    // so that the list and the boxes above stay where they are.
    status_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_label->setFixedHeight(STATUS_LINES * status_label->fontMetrics().lineSpacing());
    grid->addWidget(status_label, 1, 1, 1, 4);
    auto* buttons = new QDialogButtonBox(this);
    key_mappings_button = buttons->addButton(QStringLiteral("&Key Mappings..."), QDialogButtonBox::ActionRole);
    auto* done = buttons->addButton(QStringLiteral("&Done"), QDialogButtonBox::AcceptRole);
    done->setDefault(true);
    add_help_button(this, buttons, 173);
    layout->addWidget(buttons);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    connect(key_mappings_button, &QPushButton::clicked, this, [this] { EditKeyMappings(m_document, this); });

    run_component_operation([this] {
        // Read first, because the columns, the rows and the entries of both boxes depend on it.
        m_analogue = m_calls.IsAnalogue();
        QStringList headers{to_qt(dialog_text(IDS_PIN_NAME_COLUMN))};
        if (m_analogue) {
            headers << to_qt(dialog_text(IDS_ADC_COLUMN));
        } else {
            headers << to_qt(dialog_text(IDS_PIC_PORT_COLUMN)) << to_qt(dialog_text(IDS_PIC_BIT_COLUMN));
        }
        pin_list->setHeaderLabels(headers);
        pin_list->header()->setDefaultAlignment(Qt::AlignCenter);
        pin_list->setColumnWidth(0, 200);
        for (int column = 1; column < headers.size(); ++column) {
            pin_list->setColumnWidth(column, 100);
        }
        const std::int32_t count = m_calls.PinCount();
        for (std::int32_t pin = 0; pin < count; ++pin) {
            // The item adds itself to the list, which owns it. Rows are added in pin order and so
            // the row number is the pin number, which refresh_row() and select_pin() rely on.
            new QTreeWidgetItem(pin_list);
            refresh_row(pin);
        }
        const KVDevice* device = m_document.GetDevice();
        // Entry 0 means unconnected and entry n means port or channel n - 1, so entry 3 is port C
        // or channel 2. Without a device this stays the only entry.
        port_box->addItem(to_qt(dialog_text(IDS_UNCONNECTED)));
        if (m_analogue) {
            for (int channel = 0; device != nullptr && channel < device->GetADCCount(); ++channel) {
                port_box->addItem(to_qt(dialog_message(IDS_ADC_CHANNEL, {static_cast<long long>(channel)})));
            }
            // An analogue pin is placed by its channel alone, which the port box then lists, so
            // the bit box has no part.
            bit_box->hide();
            bit_label->hide();
            port_label->setText(to_qt(dialog_text(IDS_ADC_LABEL)));
        } else {
            for (int port = 0; device != nullptr && port < device->GetPortCount(); ++port) {
                port_box->addItem(to_qt(dialog_text(IDS_PORT_PREFIX)) + QChar('A' + port));
            }
        }
        if (count > 0) {
            const QSignalBlocker block(pin_list);
            pin_list->setCurrentItem(pin_list->topLevelItem(0));
        }
        // A component without pins has nothing to show, and asking it about a pin could only fail
        // or mislead.
        if (count > 0) {
            show_connection();
            update_status();
        }
    });
    connect(pin_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr) {
            select_pin(pin_list->indexOfTopLevelItem(item));
        }
    });
    // These handlers write to the component, so they are connected after the boxes are filled. The
    // first entry added to an empty combo box becomes current and signals it; connected earlier,
    // that would call choose_port(0) and disconnect the pin.
    connect(port_box, &QComboBox::currentIndexChanged, this, [this](int entry) { choose_port(entry); });
    connect(bit_box, &QComboBox::currentIndexChanged, this, [this](int entry) { choose_bit(entry); });
    pin_list->setObjectName(QStringLiteral("1126"));
    finish_dialog(*this, pin_list);
}

// A digital pin counts as connected only with both a port and a bit, while an analogue one needs
// just its channel. The document is asked whether the pin can be used only once both are set.
int CPinConnectionsDialog::row_image(int pin) const {
    const std::int32_t port = m_calls.Port(pin);
    if (m_analogue) {
        return port == -1 ? IMAGE_UNCONNECTED : IMAGE_ANALOGUE;
    }
    if (port == -1 || m_calls.Bit(pin) == -1) return IMAGE_UNCONNECTED;
    return unusable(pin).empty() ? IMAGE_CONNECTED : IMAGE_UNUSABLE;
}

// Gives the document's reason why the connected pin cannot serve in this direction. Empty text
// means there is no objection, and analogue pins get it unasked.
std::string CPinConnectionsDialog::unusable(int pin) const {
    if (m_analogue) return {};
    return m_document.undrivable_pin(m_calls.Port(pin), m_calls.Bit(pin), m_calls.Direction(pin));
}

// Reads name, port and bit back from the component, so the row shows what it holds now and not
// what was asked of it. Call it after the values are written.
void CPinConnectionsDialog::refresh_row(int pin) {
    QTreeWidgetItem* item = pin_list->topLevelItem(pin);
    if (item == nullptr) {
        return;
    }
    item->setText(0, to_qt(m_calls.PinName(pin)));
    item->setIcon(0, pin_image(static_cast<PinImage>(row_image(pin))));
    const std::int32_t port = m_calls.Port(pin);
    const QString unconnected = to_qt(dialog_text(IDS_UNCONNECTED));
    if (port == -1) {
        item->setText(1, unconnected);
    } else if (m_analogue) {
        item->setText(1, to_qt(dialog_message(IDS_ADC_CHANNEL, {static_cast<long long>(port)})));
    } else {
        item->setText(1, to_qt(dialog_text(IDS_PORT_PREFIX)) + QChar('A' + port));
    }
    if (!m_analogue) {
        const std::int32_t bit = m_calls.Bit(pin);
        item->setText(2, bit == -1 ? unconnected : QString::number(bit));
    }
    for (int column = 0; column < pin_list->columnCount(); ++column) {
        item->setTextAlignment(column, Qt::AlignCenter);
    }
}

// Bit n of the result is set when the port has bit n. Without a device, or for a port out of range
// such as -1, the result is 0, which makes apply_bit_rule() clear any bit the pin has.
int CPinConnectionsDialog::PortMask(int port) const {
    const KVDevice* device = m_document.GetDevice();
    if (device == nullptr || port < 0 || port >= device->GetPortCount()) {
        return 0;
    }
    return device->GetPortMask(port);
}

void CPinConnectionsDialog::fill_bits() {
    if (m_analogue) {
        return;
    }
    // Clearing and refilling the box changes its current entry, which would otherwise call
    // choose_bit() and write to the component.
    const QSignalBlocker block(bit_box);
    const int remembered = bit_box->currentIndex();
    bit_box->clear();
    bit_box->addItem(to_qt(dialog_text(IDS_UNCONNECTED)));
    const int entry = port_box->currentIndex();
    // The entries run up to the port's highest bit, or to 7 while no port is chosen. With 4 as the
    // highest there are six entries, unconnected and 0 to 4; a remembered entry 6 (bit 5) no
    // longer exists and falls back to unconnected.
    const int highest = entry <= 0 ? 7 : HighestSetBit(PortMask(entry - 1));
    for (int bit = 0; bit <= highest; ++bit) {
        bit_box->addItem(QString::number(bit));
    }
    bit_box->setCurrentIndex(remembered >= 0 && remembered < bit_box->count() ? remembered : 0);
}

void CPinConnectionsDialog::show_connection() {
    // Only the display is to follow the component here. Unblocked, setting the entry would run
    // choose_port(), which itself calls this method.
    const QSignalBlocker block(port_box);
    const std::int32_t port = m_calls.Port(m_pin);
    port_box->setCurrentIndex(port == -1 ? 0 : port + 1);
    // The order matters: fill_bits() reads the port box for the range of bits, and the bit's entry
    // can be selected only once it is in the list.
    fill_bits();
    if (!m_analogue) {
        // The blocker in fill_bits() ended with that call, so the box is blocked again here.
        const QSignalBlocker block_bits(bit_box);
        const std::int32_t bit = m_calls.Bit(m_pin);
        bit_box->setCurrentIndex(bit == -1 ? 0 : bit + 1);
    }
}

void CPinConnectionsDialog::select_pin(int pin) {
    if (pin < 0) {
        return;
    }
    // Set before the operation because show_connection() and update_status() both work on m_pin.
    m_pin = pin;
    run_component_operation([this] {
        show_connection();
        update_status();
    });
}

// Fits a pin's bit to its port's mask. With bits 0 to 4 present, a pin on bit 3 keeps it, one on
// bit 5 becomes unconnected, and one with no bit takes its desired bit if that is 0 to 4. The row
// is redrawn in every case, since the port may have changed even when the bit did not.
void CPinConnectionsDialog::apply_bit_rule(int pin, int mask) {
    const std::int32_t bit = m_calls.Bit(pin);
    if (bit == -1) {
        const std::int32_t desired = m_calls.DesiredBit(pin);
        // The range is checked before the shift, because shifting a 32-bit value by a negative
        // count or by 32 or more is undefined.
        if (desired >= 0 && desired < 32 && ((mask >> desired) & 1)) {
            m_calls.put_bit(pin, desired);
        }
    } else if (bit < 0 || bit >= 32 || !((mask >> bit) & 1)) {
        m_calls.put_bit(pin, -1);
    }
    refresh_row(pin);
}

void CPinConnectionsDialog::choose_port(int entry) {
    run_component_operation([this, entry] {
        const int port = entry <= 0 ? -1 : entry - 1;
        const int mask = PortMask(port);
        // The port goes to the component before the bit rule runs, as the rule ends by redrawing
        // the row from the component's values.
        m_calls.put_port(m_pin, port);
        apply_bit_rule(m_pin, mask);
        const std::int32_t same = m_calls.SamePortAsID(m_pin);
        const std::int32_t count = m_calls.PinCount();
        for (std::int32_t pin = 0; pin < count; ++pin) {
            const std::int32_t tied = m_calls.SamePortAsID(pin);
            // Pins tied to the chosen one follow it to the new port. If pins 1 and 2 both name pin
            // 0, choosing for pin 1 reaches pin 0 as the one it names and pin 2 as another that
            // names it; choosing for pin 0 reaches both because they name it. The test against -1
            // keeps untied pins from counting as tied to each other.
            if (tied == m_pin || pin == same || (same != -1 && tied == same)) {
                m_calls.put_port(pin, port);
                apply_bit_rule(pin, mask);
            }
        }
        // The bit list shows the bit the rule gave the pin, not the one
        // selected before the port changed.
        show_connection();
        update_status();
    });
}

// Entry 0 disconnects and entry 4 means bit 3. Tied pins are left alone, as they share a port and
// not a bit.
void CPinConnectionsDialog::choose_bit(int entry) {
    run_component_operation([this, entry] {
        m_calls.put_bit(m_pin, entry <= 0 ? -1 : entry - 1);
        refresh_row(m_pin);
        update_status();
    });
}

// Looks through the available components for the first other pin on the same port and bit, or the
// same ADC channel. The two output arguments are set only when the result is true. The caller must
// rule out port -1 beforehand: on an analogue component it would match any unconnected pin.
bool CPinConnectionsDialog::find_shared_pin(int port, int bit, const KVComponent*& other, int& other_pin) const {
    const KVDevice* device = m_document.GetDevice();
    if (device == nullptr) {
        return false;
    }
    if (m_analogue ? port >= device->GetADCCount()
                   : (port >= device->GetPortCount() || bit < 0 || bit > 8 || !((PortMask(port) >> bit) & 1))) {
        return false;
    }
    for (const auto& candidate : m_document.get_components()) {
        if (!candidate->is_available()) {
            continue;
        }
        const ComponentCalls calls(*candidate);
        // Channels and ports are both numbered from 0, so comparing an analogue component with a
        // digital one would find sharing where there is none.
        if (calls.IsAnalogue() != m_analogue) {
            continue;
        }
        const std::int32_t count = calls.PinCount();
        for (std::int32_t pin = 0; pin < count; ++pin) {
            // Only the selected pin itself is skipped; another pin of the same component can still
            // clash with it.
            if (candidate.get() == &m_component && pin == m_pin) {
                continue;
            }
            if (calls.Port(pin) == port && (m_analogue || calls.Bit(pin) == bit)) {
                other = candidate.get();
                other_pin = pin;
                return true;
            }
        }
    }
    return false;
}

void CPinConnectionsDialog::update_status() {
    const std::string name = m_calls.PinName(m_pin);
    const std::int32_t port = m_calls.Port(m_pin);
    // An analogue pin has no bit to check, so 0 stands in and the test for an unconnected pin
    // rests on the channel alone.
    const std::int32_t bit = m_analogue ? 0 : m_calls.Bit(m_pin);
    std::string text;
    const KVComponent* other = nullptr;
    int other_pin = -1;
    if (port == -1 || bit == -1) {
        text = dialog_message(IDS_PIN_UNCONNECTED, {name});
    } else if (!find_shared_pin(port, bit, other, other_pin)) {
        // Connected alone, but to a pin the configuration takes at this
        // clock (the crystal's, the reset input) or to an open-drain output
        // that is to drive it: the same words as the warning before a
        // simulation.
        const std::string undrivable = unusable(m_pin);
        text = undrivable.empty() ? dialog_message(IDS_PIN_OK, {name})
                                  : dialog_message(IDS_PIN_UNDRIVABLE, {name, undrivable});
    } else if (other == &m_component) {
        text = dialog_message(IDS_PIN_SHARED_HERE, {name, m_calls.PinName(other_pin)});
    } else {
        text = dialog_message(IDS_PIN_SHARED_OTHER,
                              {name, ComponentCalls(*other).PinName(other_pin), other->get_display_name()});
    }
    if (!m_analogue) {
        // Added after whichever text was chosen above, so an unconnected pin also shows which pin
        // it shares its port with.
        const std::int32_t same = m_calls.SamePortAsID(m_pin);
        if (same != -1) {
            text += dialog_message(IDS_PIN_SAME_PORT, {m_calls.PinName(same)});
        }
    }
    status_label->setText(to_qt(text));
}

namespace {

// Where each pin of the component goes: port and bit (or ADC channel).
std::vector<std::pair<std::int32_t, std::int32_t>> pin_wiring(const KVComponent& component) {
    const ComponentCalls calls(component);
    std::vector<std::pair<std::int32_t, std::int32_t>> wiring;
    // Kept in pin order, so two results are equal only if every pin has the same place in both.
    for (std::int32_t pin = 0; pin < calls.PinCount(); ++pin) wiring.emplace_back(calls.Port(pin), calls.Bit(pin));
    return wiring;
}

}  // namespace

void run_pin_connections(CKelvarDoc& document, KVComponent& component, QWidget* parent) {
    // Taken before the dialog is built, because choices are written while it is open and closing
    // it takes none of them back.
    const auto before = pin_wiring(component);
    CPinConnectionsDialog dialog(document, component, parent);
    dialog_hooks().run(dialog);
    // Every choice went to the component at once: the flowchart changed
    // when a pin goes elsewhere now, not merely because the dialog ran.
    if (pin_wiring(component) != before) document.SetModifiedFlag();
}
