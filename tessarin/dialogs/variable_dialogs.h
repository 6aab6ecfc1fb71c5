// The Variable Manager, which lists the flowchart's variables, adds and
// deletes them and (from an icon's properties) picks one, and the dialog that
// names a new variable.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

class CKelvarDoc;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class CVariableManagerDialog : public QDialog {
public:
    // use_allowed: an icon's properties asks for a variable ("Use Variable"
    // shows).
    CVariableManagerDialog(CKelvarDoc& document, bool use_allowed, QWidget* parent = nullptr);

    // The name of the selected entry ("" before a selection).
    const std::string& selected_name() const { return m_selected; }

    void add_new_variable();
    void delete_variable();

    QListWidget* list = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* delete_button = nullptr;
    QPushButton* use_button = nullptr;

private:
    void fill_list();
    void set_button_states();
    void selection_changed();
    // The selected entry, or null.
    QListWidgetItem* selected_item() const;

    CKelvarDoc& m_document;
    bool m_use_allowed;
    bool m_initialised = false;
    std::string m_selected;
};

class CNewVariableDialog : public QDialog {
public:
    CNewVariableDialog(CKelvarDoc& document, QWidget* parent = nullptr);

    // Checks the name (166, 275, 167) and closes when it is acceptable.
    void accept() override;
    const std::string& Name() const { return m_name; }

    QLineEdit* name_edit = nullptr;

private:
    CKelvarDoc& m_document;
    std::string m_name;
};

// Runs the Variable Manager with using allowed; the chosen name when the user
// confirmed and the document has a variable.
std::optional<std::string> choose_variable(CKelvarDoc& document, QWidget* parent);
