// The dialog shown when Tessarin starts without a file: a new flowchart, or
// one of the recent files, or any other through the file dialog.
#pragma once

#include "tessarin/app/recent_files.h"

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QRadioButton;

namespace tessarin {

// One list entry: its shown text and the recent-file entry it stands for
// (-1 for "More Files...").
struct StartupEntry {
    std::string text;
    int recent_index = -1;
};

// "More Files..." first, then every recent file that is not empty, newest
// first, each shortened by the shortener.
std::vector<StartupEntry> startup_entries(const RecentFileList& recent,
                                          const std::function<std::string(const std::string&)>& shorten);
// The command of a chosen entry: File Open for "More Files...", else the
// recent-file command of the entry it shows.
int startup_entry_command(const StartupEntry& entry);

class CStartupDialog : public QDialog {
public:
    enum Control { IDC_CREATE_NEW = 1000, IDC_OPEN_EXISTING = 1001, IDC_FILE_LIST = 1002 };

    CStartupDialog(const RecentFileList& recent, QWidget* parent = nullptr);

    // Results after OK.
    bool is_open_chosen() const { return m_open_chosen; }
    int get_command() const { return m_command; }

    QRadioButton* create_radio() const { return m_create; }
    QRadioButton* open_radio() const { return m_open; }
    QListWidget* file_list() const { return m_list; }
    const std::vector<StartupEntry>& Entries() const { return m_entries; }

    void accept() override;

private:
    void choose_open();

    std::vector<StartupEntry> m_entries;
    QRadioButton* m_create;
    QRadioButton* m_open;
    QListWidget* m_list;
    bool m_open_chosen = false;
    int m_command = 0;
};

}  // namespace tessarin
