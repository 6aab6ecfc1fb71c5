/*
 * Offers the recent files and turns the user's choice into a command number; it opens nothing
 * itself. List rows are added in the order of m_entries, so a row number is also the index of its
 * entry. The results are set in accept, so after Cancel they still hold false and 0.
 */
#include "tessarin/app/startup_dialog.h"

#include "tessarin/app/app_strings.h"
#include "tessarin/app/command_ids.h"
#include "tessarin/app/dialog_runner.h"
#include "tessarin/dialogs/dialog_layout.h"
#include "tessarin/dialogs/dialog_hooks.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tessarin {

std::vector<StartupEntry> startup_entries(const RecentFileList& recent,
                                          const std::function<std::string(const std::string&)>& shorten) {
    std::vector<StartupEntry> entries{{app_string(IDS_MORE_FILES), -1}};
    for (int i = 0; i < RecentFileList::SIZE; ++i) {
        // Empty slots are skipped, so rows and slots can differ: with slots 0 and 3 filled, row 2
        // stands for slot 3. That is why the slot number is stored with the text.
        if (!recent.Entry(i).empty()) entries.push_back({shorten(recent.Entry(i)), i});
    }
    return entries;
}

int startup_entry_command(const StartupEntry& entry) {
    // Slot 3 gives ID_RECENT_FILE_FIRST + 3, so the recent-file commands must be numbered
    // consecutively in slot order.
    return entry.recent_index < 0 ? ID_FILE_OPEN : ID_RECENT_FILE_FIRST + entry.recent_index;
}

namespace {

// Checks the open choice when the list takes the focus.
class FocusWatcher : public QObject {
public:
    FocusWatcher(QObject* parent, std::function<void()> on_focus) : QObject(parent), m_on_focus(std::move(on_focus)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) m_on_focus();
        // The event is only observed: the base filter returns false, and the list still receives
        // its focus.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_on_focus;
};

}  // namespace

CStartupDialog::CStartupDialog(const RecentFileList& recent, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Tessarin");
    setObjectName(QString::number(IDD_STARTUP));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Flowcharts:", this);
    auto* inner = new QVBoxLayout(group);
    m_create = new QRadioButton("Create a new Tessarin Flowchart...", group);
    m_create->setObjectName(QString::number(IDC_CREATE_NEW));
    m_open = new QRadioButton("Open an existing Tessarin Flowchart:", group);
    m_open->setObjectName(QString::number(IDC_OPEN_EXISTING));
    m_list = new QListWidget(group);
    m_list->setObjectName(QString::number(IDC_FILE_LIST));
    m_list->setMinimumWidth(300);
    inner->addWidget(m_create);
    inner->addWidget(m_open);
    inner->addWidget(m_list);
    layout->addWidget(group);
    add_dialog_buttons(*this, *layout, QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                       HELP_DIALOG_TOPIC_BASE + IDD_STARTUP);

    m_create->setChecked(true);
    // The list's width fixes how much of a long path is shown; the entry keeps
    // the recent-file entry it stands for, so choosing it opens the whole path.
    const QFontMetrics metrics = m_list->fontMetrics();
    // Paths are measured against 300 - 8 = 292 pixels, from the minimum width set above, not the
    // width the layout later gives the list.
    const int width = m_list->viewport()->width() > 0 ? m_list->minimumWidth() - 8 : 292;
    m_entries = startup_entries(recent, [&metrics, width](const std::string& path) {
        return compact_path(path, width, [&metrics](const std::string& text) {
            return metrics.horizontalAdvance(QString::fromStdString(text));
        });
    });
    for (const StartupEntry& entry : m_entries) m_list->addItem(QString::fromStdString(entry.text));
    // Row 0 exists even without recent files, since "More Files..." is added unconditionally.
    m_list->setCurrentRow(0);
    m_list->installEventFilter(new FocusWatcher(this, [this] { choose_open(); }));
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        // This must come before accept, which reads the radio button.
        choose_open();
        accept();
    });
    // The list taking the focus chooses opening: the choice to create has it
    // first.
    finish_dialog(*this, m_create);
}

void CStartupDialog::choose_open() { m_open->setChecked(true); }

void CStartupDialog::accept() {
    // The command below is worked out even when creating is chosen, so a caller has to look at
    // is_open_chosen first.
    m_open_chosen = m_open->isChecked();
    // The row is -1 when the list has no current item; that case falls back to the file dialog's
    // command.
    const int row = m_list->currentRow();
    m_command = row >= 0 && std::size_t(row) < m_entries.size() ? startup_entry_command(m_entries[std::size_t(row)])
                                                                : ID_FILE_OPEN;
    QDialog::accept();
}

}  // namespace tessarin
