/*
 * Edits a project's source list, output name and program-or-library kind in a modal-style form.
 * The constructor copies the project's values into the widgets, and the buttons then change only
 * those widgets. accept() alone writes back to the project, after every check has passed, so
 * Cancel leaves it as it was. Picking a path and opening a source are left to the two callbacks
 * the caller passes in.
 */
#include "compiler/ide/windows/project_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <strings.h>

#include "compiler/ide/project/project.h"
#include "compiler/ide/windows/dialog_help.h"
#include "compiler/ide/windows/dialog_placement.h"
#include "platform/ui.h"

namespace {

// The size test comes first because the subtraction would otherwise point before the start of the
// text. For "X.LIB" and "lib" the comparison starts at offset 5 - 3 = 2 and matches.
bool ends_with_without_case(const std::string& text, const char* tail) {
    const std::size_t n = std::char_traits<char>::length(tail);
    return text.size() >= n && ::strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

QPushButton* button(QWidget* parent, const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(name);
    // In a QDialog push buttons are auto-default unless told otherwise, so Enter in the output
    // field could press one of these instead of OK.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// The project is held by reference and must outlive the dialog.
CProjectDialog::CProjectDialog(CProject& project, bool sx_family,
                               std::function<std::string(const QStringList&)> choose_file,
                               std::function<void(const std::string&)> open_file, QWidget* parent)
    : QDialog(parent), m_project(project), m_sx_family(sx_family), m_choose_file(std::move(choose_file)),
      m_open_file(std::move(open_file)) {
    setWindowTitle(QString::fromStdString("Project " + project.project_path()));
    set_help_section(*this, "project-dialog");
    auto* grid = new QGridLayout(this);
    m_files = new QListWidget(this);
    m_files->setObjectName("files");
    for (const std::string& source : project.sources()) m_files->addItem(QString::fromStdString(source));
    if (m_files->count() > 0) m_files->setCurrentRow(0);
    grid->addWidget(new QLabel("Input files:", this), 0, 0, 1, 2);
    grid->addWidget(m_files, 1, 0, 4, 1);
    QPushButton* add = button(this, "&Add...", "add");
    QPushButton* remove = button(this, "&Remove...", "remove");
    QPushButton* open = button(this, "&Open", "open");
    grid->addWidget(add, 1, 1);
    grid->addWidget(remove, 2, 1);
    grid->addWidget(open, 3, 1);

    grid->addWidget(new QLabel("Output file:", this), 5, 0, 1, 2);
    auto* output_row = new QHBoxLayout;
    m_output = new QLineEdit(QString::fromStdString(project.output_name()), this);
    m_output->setObjectName("output");
    QPushButton* browse = button(this, "...", "browse");
    output_row->addWidget(m_output);
    output_row->addWidget(browse);
    grid->addLayout(output_row, 6, 0, 1, 2);
    auto* kind_row = new QHBoxLayout;
    m_assembler = new QRadioButton("Assembler", this);
    m_assembler->setObjectName("assembler");
    m_library = new QRadioButton("Library", this);
    m_library->setObjectName("library");
    (project.type_code() == PROJECT_PROGRAM ? m_assembler : m_library)->setChecked(true);
    kind_row->addWidget(m_assembler);
    kind_row->addWidget(m_library);
    grid->addLayout(kind_row, 7, 0, 1, 2);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 8, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, [this] { add_file(); });
    connect(remove, &QPushButton::clicked, this, [this] { remove_file(); });
    connect(open, &QPushButton::clicked, this, [this] { open_selected(); });
    connect(browse, &QPushButton::clicked, this, [this] { choose_output(); });
    // The output's extension follows the kind: ".lib" for a library, the
    // assembly's for a program.
    connect(m_library, &QRadioButton::toggled, this, [this](bool library) {
        // Runs for a change in either direction, since the two radio buttons exclude each other.
        // It is connected after the initial setChecked, so opening the dialog does not rewrite the
        // stored output name.
        QString output = m_output->text();
        const int slash = output.lastIndexOf('/');
        const int dot = output.lastIndexOf('.');
        if (output.isEmpty()) return;
        // A dot counts as an extension only after the last slash: "out/main.asm" gives the stem
        // "out/main", while "v1.2/main" is kept whole and just gains the new extension.
        const QString stem = dot > slash ? output.left(dot) : output;
        m_output->setText(stem + (library ? ".lib" : m_sx_family ? ".SCN" : ".ASM"));
    });
    center_dialog(*this);
}

// An empty path means nothing was chosen. New files go to the end, and the list's order is the
// order accept() stores.
void CProjectDialog::add_file() {
    const std::string path =
        m_choose_file({"C Files(*.c)", "Lib Files(*.lib)", "Asm Files(*.asm)", "Scn Files(*.scn)", "All Files(*)"});
    if (!path.empty()) m_files->addItem(QString::fromStdString(path));
}

void CProjectDialog::remove_file() {
    const int row = m_files->currentRow();
    if (row < 0) return;
    // takeItem hands the item over to the caller, so it must be deleted here.
    delete m_files->takeItem(row);
    // Selects the row above the removed one, or the new first row: removing row 2 selects row 1,
    // removing row 0 selects row 0 again.
    if (m_files->count() > 0) m_files->setCurrentRow(row > 0 ? row - 1 : 0);
}

void CProjectDialog::open_selected() {
    const QListWidgetItem* item = m_files->currentItem();
    if (!item) return;
    const std::string path = item->text().toStdString();
    // A library has no text to show.
    if (!ends_with_without_case(path, "lib")) m_open_file(path);
}

void CProjectDialog::choose_output() {
    QStringList filters = {"Asm Files(*.asm)", "Scn Files(*.scn)", "Lib Files(*.lib)", "All Files(*)"};
    // For the SX family the Scn filter comes first and Asm second.
    if (m_sx_family) filters.swapItemsAt(0, 1);
    const std::string path = m_choose_file(filters);
    if (!path.empty()) m_output->setText(QString::fromStdString(path));
}

// Returning before QDialog::accept() keeps the dialog open with the entries intact, so the user
// can correct them.
void CProjectDialog::accept() {
    const std::string output = m_output->text().toStdString();
    if (output.empty()) {
        platform::message_box("Output file is not specified", {}, platform::MessageIcon::None);
        return;
    }
    std::vector<std::string> paths = {output};
    for (int i = 0; i < m_files->count(); ++i) paths.push_back(m_files->item(i)->text().toStdString());
    // The output and every source are checked before the project is touched, so a refused path
    // cannot leave it half updated. Length is counted in UTF-8 bytes, and exactly PROJECT_PATH_MAX
    // still passes.
    for (const std::string& path : paths)
        if (path.size() > PROJECT_PATH_MAX) {
            platform::message_box("The path '" + path + "' is longer than " + std::to_string(PROJECT_PATH_MAX) +
                                      " characters",
                                  {}, platform::MessageIcon::Stop);
            return;
        }
    // Skips the first entry, which is the output path.
    const std::vector<std::string> sources(paths.begin() + 1, paths.end());
    // From here on the project changes. Its old sources are removed from the last to the first,
    // then the list is added afresh, so removals and reordering need no separate tracking.
    m_project.set_output_name(output);
    while (!m_project.sources().empty()) m_project.remove_project_file(m_project.sources().size() - 1);
    for (const std::string& source : sources) m_project.add_project_file(source);
    m_project.set_project_type(m_assembler->isChecked() ? PROJECT_PROGRAM : PROJECT_LIBRARY);
    m_project.confirm();
    QDialog::accept();
}
