// The macro call icon's properties: a flowchart macro, or a public macro of
// an attached component with its parameters and the variable that receives a
// function's result.
#pragma once

#include "tessarin/document/operands.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class CKelvarDoc;
class KVComponent;
class KVMacroCallCmd;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class CMacroCallDialog : public QDialog {
public:
    CMacroCallDialog(CKelvarDoc& document, const KVMacroCallCmd& icon, QWidget* parent = nullptr);
    void accept() override;
    void Variables();
    void create_new_macro();
    // Copies the fields into the icon; the parameters only for a checked
    // component call.
    void Apply(KVMacroCallCmd& icon);
    // "OK & Edit Macro" was pressed: the caller shows the macro.
    bool edit_macro_requested() const { return m_edit_macro; }
    const std::string& MacroName() const { return m_macro; }

    QLineEdit* name_edit = nullptr;
    QRadioButton* flowchart_radio = nullptr;
    QListWidget* flowchart_list = nullptr;
    QRadioButton* component_radio = nullptr;
    QListWidget* device_list = nullptr;
    QListWidget* macro_list = nullptr;
    QLabel* parameter_names_label = nullptr;
    QLineEdit* parameters_edit = nullptr;
    QPushButton* variables_button = nullptr;
    QComboBox* return_box = nullptr;
    QPushButton* new_macro_button = nullptr;
    QPushButton* edit_macro_button = nullptr;
    QPushButton* ok_button = nullptr;

private:
    void fill_flowchart_list();
    void fill_return_box();
    void fill_component_macros();
    void load_parameter_names();
    // The parameter names as the dialog shows them, or the text for none.
    static QString parameter_names_text(const std::vector<std::string>& names);
    // Makes the parameter names' place as wide as the longest of them.
    void keep_room_for_parameter_names();
    bool selected_macro_is_function();
    void enable();
    // The attached component of the selected device entry, or null.
    KVComponent* selected_component() const;
    int selected_macro_id() const;

    CKelvarDoc& m_document;
    bool m_component_call;
    std::string m_macro;
    std::string m_component;
    KVOperand m_result;
    std::vector<std::string> m_parameter_names;
    std::vector<std::unique_ptr<KVOperand>> m_parameters;
    bool m_checked_parameters = false;
    bool m_edit_macro = false;
    bool m_initialised = false;
    std::vector<QWidget*> m_flowchart_group;
    std::vector<QWidget*> m_component_group;
    QLabel* m_return_label = nullptr;
};
