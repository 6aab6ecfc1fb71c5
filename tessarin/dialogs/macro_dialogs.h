// The small dialogs around macros: creating one, choosing one to edit or
// delete, editing a description and choosing one to export.
#pragma once

#include <QDialog>

#include <string>

class CKelvarDoc;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class CNewMacroDialog : public QDialog {
public:
    CNewMacroDialog(CKelvarDoc& document, QWidget* parent = nullptr);
    // Checks the name (159, 160) and closes when it is acceptable; the caller
    // adds the macro.
    void accept() override;
    const std::string& Name() const { return m_name; }
    const std::string& Description() const { return m_description; }

    QLineEdit* name_edit = nullptr;
    QPlainTextEdit* description_edit = nullptr;

private:
    CKelvarDoc& m_document;
    std::string m_name;
    std::string m_description;
};

class CEditDeleteMacroDialog : public QDialog {
public:
    CEditDeleteMacroDialog(CKelvarDoc& document, QWidget* parent = nullptr);
    // "&Edit": the selected name ("" without a selection), then closes.
    void accept() override;
    void DeleteMacro();
    const std::string& chosen_name() const { return m_chosen; }

    QListWidget* list = nullptr;
    QPushButton* edit_button = nullptr;
    QPushButton* delete_button = nullptr;

private:
    void fill_list();
    void set_button_states();

    CKelvarDoc& m_document;
    std::string m_chosen;
};

class CMacroDescriptionDialog : public QDialog {
public:
    explicit CMacroDescriptionDialog(const std::string& description, QWidget* parent = nullptr);
    // The text as edited, at most 255 characters.
    std::string Description() const;

    QPlainTextEdit* description_edit = nullptr;
};

class CExportMacroDialog : public QDialog {
public:
    // preset: the name selected at first when the list holds it (any case).
    CExportMacroDialog(CKelvarDoc& document, const std::string& preset, QWidget* parent = nullptr);
    void accept() override;
    const std::string& chosen_name() const { return m_chosen; }

    QListWidget* list = nullptr;
    QPushButton* export_button = nullptr;

private:
    std::string m_chosen;
};

// The Macro menu's commands: a new macro added to the document, or the chosen
// macro's name to show; the description command edits a macro's description.
// Each answers whether the user confirmed.
bool run_new_macro(CKelvarDoc& document, QWidget* parent, std::string* added_name = nullptr);
bool run_edit_delete_macro(CKelvarDoc& document, QWidget* parent, std::string& chosen);
bool run_macro_description(CKelvarDoc& document, const std::string& macro, QWidget* parent);
