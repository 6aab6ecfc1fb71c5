// The Project dialog: the project's input files, its output file and kind.
// It edits the project only when closed with OK; Cancel leaves it as it was.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class CProject;
class QLineEdit;
class QListWidget;
class QRadioButton;

class CProjectDialog : public QDialog {
public:
    // choose_file: (filters) → the chosen path, or empty when cancelled.
    // open_file: shows a file of the list in an editor window.
    CProjectDialog(CProject& project, bool sx_family, std::function<std::string(const QStringList&)> choose_file,
                   std::function<void(const std::string&)> open_file, QWidget* parent = nullptr);

    void accept() override;

private:
    void add_file();
    void remove_file();
    void open_selected();
    void choose_output();

    CProject& m_project;
    bool m_sx_family;
    std::function<std::string(const QStringList&)> m_choose_file;
    std::function<void(const std::string&)> m_open_file;
    QListWidget* m_files = nullptr;
    QLineEdit* m_output = nullptr;
    QRadioButton* m_assembler = nullptr;
    QRadioButton* m_library = nullptr;
};
