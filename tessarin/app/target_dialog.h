// The choice of the flowchart's microcontroller from the program folder's
// device list.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace tessarin {

class CTargetDialog : public QDialog {
public:
    enum Control { IDC_DEVICE_LIST = 1057 };

    // The list shows the devices sorted; the one named (compared without
    // regard to case) is selected, else the first.
    CTargetDialog(const std::vector<std::string>& devices, const std::string& device, QWidget* parent = nullptr);

    // The chosen device after OK.
    const std::string& GetDevice() const { return m_device; }

    QListWidget* DeviceList() const { return m_list; }
    QPushButton* ok_button() const { return m_ok; }

    void accept() override;

private:
    QListWidget* m_list;
    QPushButton* m_ok;
    std::string m_device;
};

}  // namespace tessarin
