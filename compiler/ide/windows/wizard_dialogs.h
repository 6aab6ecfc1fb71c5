// The code wizard's pages as modal dialogs over the wizard's model: each page
// shows the settings, stores them back as it closes (whichever button closed
// it) and leaves the order of pages and the checks to the model.
#pragma once

#include <QDialog>
#include <QPoint>
#include <functional>
#include <optional>
#include <string>

#include "compiler/ide/wizard/wizard_pages.h"

class QVBoxLayout;

// Asks for a file to open; empty when the user cancelled.
using WizardFileChooser = std::function<std::string()>;

// One page: its body above the page's buttons. A button runs the page's
// store step first and closes the page only when that step lets it.
class CWizardPageDialog : public QDialog {
public:
    CWizardPageDialog(WizardPage page, QWidget* owner);

    QVBoxLayout* body() const { return m_body; }
    // Stores the fields for the button; false keeps the page open.
    std::function<bool(int button)> store;

    void close_with(int button);
    // The close box and Escape count as Cancel, which stores the fields too.
    void reject() override;

private:
    QVBoxLayout* m_body;
};

// Shows the pages for run_code_wizard, owned by the frame; every page opens
// where the previous one was left.
class CWizardDialogs : public CWizardPageRunner {
public:
    CWizardDialogs(QWidget* owner, WizardFileChooser choose_file);
    int show_page(WizardPage page, CWizardSettings& settings) override;

private:
    void build_start(CWizardPageDialog& dialog, CWizardSettings& settings);
    void build_tasks(CWizardPageDialog& dialog, CWizardSettings& settings);
    void build_interrupts(CWizardPageDialog& dialog, CWizardSettings& settings);
    void build_handlers(CWizardPageDialog& dialog, CWizardSettings& settings);
    void build_prescaler(CWizardPageDialog& dialog, CWizardSettings& settings);
    void build_timers(CWizardPageDialog& dialog, CWizardSettings& settings);
    void build_ports(CWizardPageDialog& dialog, CWizardSettings& settings);
    void build_finish(CWizardPageDialog& dialog, CWizardSettings& settings);

    QWidget* m_owner;
    WizardFileChooser m_choose_file;
    std::optional<QPoint> m_position;  // where the last page was left
};

// The Task Name dialog: edits the name (at most 63 characters); true on OK.
bool ask_task_name(QWidget* owner, std::string& name);
// The Task List dialog: picks a name of the task list, sorted, for the text;
// true on OK (an empty list leaves the text as it was).
bool pick_task(QWidget* owner, const CTaskNames& tasks, std::string& text);
