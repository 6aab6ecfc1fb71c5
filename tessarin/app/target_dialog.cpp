/*
 * Lets the user pick one device name from a sorted list and keeps it for the caller. The OK button
 * follows the selection, and accept checks the selection again before it stores the name, since a
 * double click calls it directly. After Cancel the stored name is still empty.
 */
#include "tessarin/app/target_dialog.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/dialog_runner.h"
#include "tessarin/dialogs/dialog_layout.h"
#include "tessarin/dialogs/dialog_hooks.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

CTargetDialog::CTargetDialog(const std::vector<std::string>& devices, const std::string& device, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Choose a target PIC");
    setObjectName(QString::number(IDD_TARGET));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Choose a Target PIC for this flowchart:", this));
    m_list = new QListWidget(this);
    m_list->setObjectName(QString::number(IDC_DEVICE_LIST));
    // Sorting means that rows need not follow the order of the devices vector, so the choice is
    // read back as text, not by index.
    m_list->setSortingEnabled(true);
    for (const std::string& name : devices) m_list->addItem(QString::fromStdString(name));
    layout->addWidget(m_list);
    m_ok = add_dialog_buttons(*this, *layout, QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                              HELP_DIALOG_TOPIC_BASE + IDD_TARGET)
               ->button(QDialogButtonBox::Ok);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    // OK means a device: it waits for a selection.
    connect(m_list, &QListWidget::itemSelectionChanged, this,
            [this] { m_ok->setEnabled(!m_list->selectedItems().isEmpty()); });

    // MatchFixedString ignores case: "16f84" finds "16F84".
    const QList<QListWidgetItem*> same = m_list->findItems(QString::fromStdString(device), Qt::MatchFixedString);
    if (!device.empty() && !same.isEmpty()) {
        m_list->setCurrentItem(same.front());
    } else if (m_list->count() > 0) {
        m_list->setCurrentRow(0);
    }
    // An empty list sends no selection signal, so the button's first state is set here.
    m_ok->setEnabled(!m_list->selectedItems().isEmpty());
    finish_dialog(*this, m_list);
}

void CTargetDialog::accept() {
    const QList<QListWidgetItem*> chosen = m_list->selectedItems();
    // Returning without the base call keeps the dialog open.
    if (chosen.isEmpty()) return;
    m_device = chosen.front()->text().toStdString();
    QDialog::accept();
}

}  // namespace tessarin
