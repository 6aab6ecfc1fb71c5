/*
 * Lets the user choose what a macro call icon calls, either a flowchart macro or a macro of an
 * attached component with its parameters and return variable. The constructor fills the lists and
 * restores the icon's present call; after that, choosing a device loads its macros, choosing a
 * macro loads its parameter names, and enable() matches the widgets to the choice. accept() checks
 * the input and keeps it in members, and Apply moves it into the icon. A device is known by its
 * row and a component macro by the id stored in its list item. Component calls can fail with an
 * exception, so they run inside run_component_operation() or a catch of their own.
 */
#include "tessarin/dialogs/macro_call_dialog.h"

#include "tessarin/dialogs/dialog_support.h"
#include "tessarin/dialogs/icon_editors.h"
#include "tessarin/dialogs/variable_dialogs.h"
#include "tessarin/dialogs/icon_dialogs.h"
#include "tessarin/dialogs/macro_dialogs.h"
#include "tessarin/document/document.h"
#include "tessarin/document/macro_call_cmd.h"
#include "tessarin/document/strings.h"
#include "widgets/editable_list.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Matches the whole text without regard to case. Returns null when nothing matches and the first
// item when several do.
QListWidgetItem* find_ignoring_case(QListWidget* list, const std::string& text) {
    const auto found = list->findItems(to_qt(text), Qt::MatchFixedString);
    return found.isEmpty() ? nullptr : found.front();
}

// A missing interface is reported as a failed call with E_POINTER, so callers handle it like any
// other component failure. The dereference relies on check_component_call() not returning for that
// code.
tessarin::ITessarinComponent& interface_of(const KVComponent& component) {
    tessarin::ITessarinComponent* object = component.get_component();
    if (object == nullptr) {
        check_component_call(tessarin::E_POINTER, component.get_display_name(), "its interface");
    }
    return *object;
}

}  // namespace

CMacroCallDialog::CMacroCallDialog(CKelvarDoc& document, const KVMacroCallCmd& icon, QWidget* parent)
    : QDialog(parent), m_document(document), m_component_call(icon.is_component_macro()),
      m_macro(icon.get_called_name()), m_component(icon.GetInstanceName()), m_result(icon.get_return_variable()) {
    const auto [layout, grid, name] =
        begin_icon_dialog_grid(this, QStringLiteral("Properties: Macro"), icon.GetLabel(), 2);
    name_edit = name;
    flowchart_radio = new QRadioButton(QStringLiteral("Call existing macro:"), this);
    grid->addWidget(flowchart_radio, 1, 0);
    flowchart_list = new QListWidget(this);
    // Sorting is fine in this list because its macros are found by name. The device list must stay
    // unsorted, since selected_component() uses its row as an index.
    flowchart_list->setSortingEnabled(true);
    grid->addWidget(flowchart_list, 2, 0, 3, 1);
    new_macro_button = new QPushButton(QStringLiteral("Create New Macro..."), this);
    grid->addWidget(new_macro_button, 5, 0);
    component_radio = new QRadioButton(QStringLiteral("Call I/O Device macro"), this);
    grid->addWidget(component_radio, 1, 1, 1, 2);
    auto* device_label = new QLabel(QStringLiteral("Device:"), this);
    device_list = new QListWidget(this);
    auto* macro_label = new QLabel(QStringLiteral("Macro:"), this);
    macro_list = new QListWidget(this);
    grid->addWidget(device_label, 2, 1);
    grid->addWidget(device_list, 3, 1);
    grid->addWidget(macro_label, 2, 2);
    grid->addWidget(macro_list, 3, 2);
    auto* parameters_label = new QLabel(QStringLiteral("Parameters:"), this);
    parameter_names_label = new QLabel(this);
    grid->addWidget(parameters_label, 4, 1);
    grid->addWidget(parameter_names_label, 4, 2);
    parameters_edit = new QLineEdit(this);
    make_upper_case(parameters_edit);
    grid->addWidget(parameters_edit, 5, 1);
    variables_button = new QPushButton(QStringLiteral("Variables..."), this);
    grid->addWidget(variables_button, 5, 2);
    m_return_label = new QLabel(QStringLiteral("Return Value:"), this);
    return_box = new QComboBox(this);
    widgets::make_editable_list(*return_box);
    grid->addWidget(m_return_label, 6, 1);
    grid->addWidget(return_box, 6, 2);
    auto* buttons = new QDialogButtonBox(this);
    edit_macro_button = buttons->addButton(QStringLiteral("OK && &Edit Macro"), QDialogButtonBox::AcceptRole);
    ok_button = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    add_help_button(this, buttons, 131);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ok_button, &QPushButton::clicked, this, &QDialog::accept);
    // The flag is set before accept(), because the dialog may be closed when accept() returns. The
    // buttons are connected one by one and the box's accepted signal is left unconnected;
    // connecting it as well would run accept() twice for a click.
    connect(edit_macro_button, &QPushButton::clicked, this, [this] {
        m_edit_macro = true;
        accept();
    });
    // enable() switches these two groups against each other. The return label and box are in
    // neither, as they also depend on whether the chosen macro is a function.
    m_flowchart_group = {flowchart_list, new_macro_button, edit_macro_button};
    m_component_group = {device_label,    macro_label,      parameters_label, parameter_names_label,
                         parameters_edit, variables_button, device_list,      macro_list};

    // Initialisation.
    (m_component_call ? component_radio : flowchart_radio)->setChecked(true);
    fill_flowchart_list();
    for (const auto& component : document.get_components()) {
        device_list->addItem(to_qt(component->get_display_name()));
    }
    fill_return_box();
    keep_room_for_parameter_names();
    // The list handlers are connected further down, so selecting an item here does not load what
    // depends on it. The order therefore matters: device, its macros, the macro, then its
    // parameter names. When a stored name is no longer found, the steps below it are skipped.
    run_component_operation([&] {
        if (!m_macro.empty() && !m_component_call) {
            if (auto* item = find_ignoring_case(flowchart_list, m_macro)) {
                flowchart_list->setCurrentItem(item);
            }
        } else if (!m_component.empty() && m_component_call) {
            if (auto* device = find_ignoring_case(device_list, m_component)) {
                device_list->setCurrentItem(device);
                fill_component_macros();
                if (auto* macro = find_ignoring_case(macro_list, m_macro)) {
                    macro_list->setCurrentItem(macro);
                    load_parameter_names();
                    // The operands are joined with a comma and a blank, for example "5, COUNT".
                    // accept() splits at the comma and trims the blanks, so an unchanged line
                    // gives the same operands again.
                    QStringList texts;
                    for (const auto& parameter : icon.get_parameters()) {
                        texts << to_qt(parameter->GetText());
                    }
                    parameters_edit->setText(texts.join(QStringLiteral(", ")));
                    // A constant shows as an empty field, because accept() takes nothing but an
                    // existing variable for the return value.
                    return_box->setEditText(m_result.is_constant() ? QString() : to_qt(m_result.GetText()));
                }
            }
        }
    });
    // From here on enable() takes effect; before this it returns at once.
    m_initialised = true;
    enable();

    connect(flowchart_radio, &QRadioButton::clicked, this, [this] { enable(); });
    connect(component_radio, &QRadioButton::clicked, this, [this] { enable(); });
    // The macro list is refilled first, since enable() looks at its current item to decide whether
    // OK can be pressed.
    connect(device_list, &QListWidget::currentRowChanged, this, [this] {
        run_component_operation([this] { fill_component_macros(); });
        enable();
    });
    connect(macro_list, &QListWidget::currentRowChanged, this, [this] {
        run_component_operation([this] { load_parameter_names(); });
        enable();
    });
    connect(flowchart_list, &QListWidget::itemSelectionChanged, this, [this] { enable(); });
    connect(flowchart_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(variables_button, &QPushButton::clicked, this, [this] { Variables(); });
    connect(new_macro_button, &QPushButton::clicked, this, [this] { create_new_macro(); });
    flowchart_list->setObjectName(QStringLiteral("1008"));
    device_list->setObjectName(QStringLiteral("1006"));
    // The macro to call is the value the dialog needs: its list has the focus.
    finish_dialog(*this, m_component_call ? device_list : flowchart_list);
}

void CMacroCallDialog::fill_flowchart_list() {
    // Signals are blocked so that enable() does not run on a half-filled list. The old selection
    // is gone afterwards, and a caller that wants one has to set it.
    const QSignalBlocker block(flowchart_list);
    flowchart_list->clear();
    for (const auto& macro : m_document.get_macros()) {
        flowchart_list->addItem(to_qt(macro->GetName()));
    }
}

void CMacroCallDialog::fill_return_box() { fill_with_variables(return_box, m_document); }

// The rows were added in the order of the document's components, so the row is the index. With no
// device chosen the row is -1 and the result is null.
KVComponent* CMacroCallDialog::selected_component() const {
    const int row = device_list->currentRow();
    const auto& components = m_document.get_components();
    return row >= 0 && row < static_cast<int>(components.size()) ? components[row].get() : nullptr;
}

// Returns the component's own number for the macro, or -1 when none is chosen. The list row would
// not do, because private macros are left out of the list.
int CMacroCallDialog::selected_macro_id() const {
    const QListWidgetItem* item = macro_list->currentItem();
    return item != nullptr ? item->data(Qt::UserRole).toInt() : -1;
}

// Lists the macros of the chosen device that are not private. The list is cleared before the
// component is asked, so a failing call leaves no macros of the previous device behind.
void CMacroCallDialog::fill_component_macros() {
    const QSignalBlocker block(macro_list);
    macro_list->clear();
    KVComponent* component = selected_component();
    if (component == nullptr) {
        return;
    }
    tessarin::ITessarinComponent& object = interface_of(*component);
    const std::string name = component->get_display_name();
    tessarin::Variant names;
    check_component_call(object.get_MacroNames(&names), name, "MacroNames");
    const auto& texts = names.as_strings();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::int32_t is_private = 0;
        check_component_call(object.get_MacroIsPrivate(static_cast<std::int32_t>(i), &is_private), name,
                             "MacroIsPrivate");
        if (is_private == 0) {
            auto* item = new QListWidgetItem(to_qt(texts[i]), macro_list);
            // A macro's id is its position among all the component's names. If the second of three
            // macros is private, rows 0 and 1 carry the ids 0 and 2.
            item->setData(Qt::UserRole, static_cast<int>(i));
        }
    }
}

// An empty list gives the sentence that no parameters are required, so the label is not left
// blank.
QString CMacroCallDialog::parameter_names_text(const std::vector<std::string>& names) {
    QStringList texts;
    for (const std::string& parameter : names) {
        texts << to_qt(parameter);
    }
    return texts.isEmpty() ? to_qt(dialog_text(IDS_NO_PARAMETERS)) : texts.join(QStringLiteral(", "));
}

void CMacroCallDialog::keep_room_for_parameter_names() {
    // The names of any macro the dialog can show fit where they stand, so
    // that choosing another macro moves nothing. A component that fails
    // here says so when its device is chosen.
    const QFontMetrics metrics(parameter_names_label->font());
    // The sentence for no parameters sets the least width; longer lists of names can widen it.
    int widest = metrics.horizontalAdvance(parameter_names_text({}));
    for (const auto& component : m_document.get_components()) {
        // The catch stands inside the loop, so one failing component does not stop the others from
        // being measured. What it gave before failing still counts.
        try {
            tessarin::ITessarinComponent& object = interface_of(*component);
            const std::string name = component->get_display_name();
            tessarin::Variant macros;
            check_component_call(object.get_MacroNames(&macros), name, "MacroNames");
            for (std::size_t i = 0; i < macros.as_strings().size(); ++i) {
                const auto id = static_cast<std::int32_t>(i);
                std::int32_t is_private = 0;
                check_component_call(object.get_MacroIsPrivate(id, &is_private), name, "MacroIsPrivate");
                if (is_private != 0) continue;
                tessarin::Variant parameters;
                check_component_call(object.get_MacroParameters(id, &parameters), name, "MacroParameters");
                widest = std::max(widest, metrics.horizontalAdvance(parameter_names_text(parameters.as_strings())));
            }
        } catch (const ComponentError&) {
        }
    }
    parameter_names_label->setMinimumWidth(widest);
}

// Fetches the names for the label and for the count that accept() compares with the typed
// parameters. They are cleared first, so a failed call does not leave those of an earlier macro in
// m_parameter_names.
void CMacroCallDialog::load_parameter_names() {
    m_parameter_names.clear();
    KVComponent* component = selected_component();
    const int id = selected_macro_id();
    if (component != nullptr && id >= 0) {
        tessarin::Variant names;
        check_component_call(interface_of(*component).get_MacroParameters(id, &names), component->get_display_name(),
                             "MacroParameters");
        m_parameter_names = names.as_strings();
    }
    parameter_names_label->setText(parameter_names_text(m_parameter_names));
}

// Asks the component on each call and gives false when no device or macro is chosen. It can throw,
// so callers wrap it in run_component_operation().
bool CMacroCallDialog::selected_macro_is_function() {
    KVComponent* component = selected_component();
    const int id = selected_macro_id();
    if (component == nullptr || id < 0) {
        return false;
    }
    std::int32_t is_function = 0;
    check_component_call(interface_of(*component).get_MacroIsFunction(id, &is_function), component->get_display_name(),
                         "MacroIsFunction");
    return is_function != 0;
}

// Derives the state of the widgets from the radio buttons and the lists, so it has to run after
// any change to them.
void CMacroCallDialog::enable() {
    if (!m_initialised) {
        return;
    }
    component_radio->setEnabled(!m_document.get_components().empty());
    const bool component_mode = component_radio->isChecked();
    for (QWidget* widget : m_flowchart_group) {
        widget->setEnabled(!component_mode);
    }
    for (QWidget* widget : m_component_group) {
        widget->setEnabled(component_mode);
    }
    // The component is asked in component mode only. If it fails, function stays false and the
    // return value stays disabled.
    bool function = false;
    run_component_operation([&] { function = component_mode && selected_macro_is_function(); });
    m_return_label->setEnabled(function);
    return_box->setEnabled(function);
    // A call without a chosen macro would call nothing.
    const bool chosen =
        component_mode ? macro_list->currentItem() != nullptr : !flowchart_list->selectedItems().isEmpty();
    ok_button->setEnabled(chosen);
    // Only a flowchart macro can be opened for editing, so a component macro leaves this button
    // disabled.
    edit_macro_button->setEnabled(!component_mode && chosen);
}

// The chosen variable may have just been defined, so the return box is filled again; what was
// typed there is kept. Cancelling changes nothing.
void CMacroCallDialog::Variables() {
    if (const auto name = choose_variable(m_document, this)) {
        replace_selection(parameters_edit, *name);
        fill_return_box();
    }
}

void CMacroCallDialog::create_new_macro() {
    std::string name;
    if (run_new_macro(m_document, this, &name)) {
        fill_flowchart_list();
        if (auto* item = find_ignoring_case(flowchart_list, name)) {
            // The signal block ended with the refill, so this selection reaches enable(), which
            // then allows OK.
            flowchart_list->setCurrentItem(item);
        }
    }
}

// Checks the input for the chosen kind of call and closes the dialog when all of it holds. Each
// refusal returns before QDialog::accept(), so the user can correct the entry.
void CMacroCallDialog::accept() {
    m_component_call = component_radio->isChecked();
    // Reset on every attempt, so that switching to a flowchart macro after a refused component
    // call does not make Apply write parameters.
    m_checked_parameters = false;
    if (m_component_call) {
        bool function = false;
        bool failed = false;
        run_component_operation([&] {
            // The flag is true just while the component is being asked. If that throws, the line
            // resetting it is skipped, which tells the code below to stop.
            failed = true;
            function = selected_macro_is_function();
            failed = false;
        });
        if (failed) {
            return;
        }
        std::vector<std::string> parts;
        SplitString(from_qt(parameters_edit->text()), ",", parts);
        KVOperand result;
        const std::string result_text = from_qt(return_box->currentText());
        // For a macro that is no function, or an empty field, the result stays a default operand
        // and any text in the box is ignored.
        if (function && !result_text.empty()) {
            if (!result.SetOperand(result_text)) {
                show_message(dialog_message(IDS_ILLEGAL_OPERAND, {0LL, static_cast<long long>(OPERAND_LARGEST_VALUE),
                                                                  static_cast<long long>(LONGEST_VARIABLE_NAME)}));
                return;
            }
            // The text must be a variable the document already has. A number such as 5 passes
            // SetOperand() but is refused here, as nothing can be assigned to it.
            if (result.is_constant() || !m_document.get_variables().HasVariable(result.GetText())) {
                show_message(dialog_text(IDS_RETURN_VARIABLE));
                return;
            }
        }
        // The count is checked before the operands are, so a parameter message can rely on the
        // number being right. Two names and the text "1, 2, 3" give 3 parts and are refused.
        if (parts.size() != m_parameter_names.size()) {
            show_message(dialog_message(IDS_PARAMETER_COUNT, {static_cast<long long>(m_parameter_names.size())}));
            return;
        }
        std::vector<std::unique_ptr<KVOperand>> parameters;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            auto operand = std::make_unique<KVOperand>();
            const std::string problem =
                check_operand(trim_blanks(parts[i]), OPERAND_LARGEST_VALUE, m_document, *operand);
            if (!problem.empty()) {
                // Parameters are counted from 1 for the user: a problem at index 0 is shown under
                // "Parameter 1:".
                show_message(dialog_message(IDS_PARAMETER_PREFIX, {static_cast<long long>(i + 1)}) + problem);
                return;
            }
            parameters.push_back(std::move(operand));
        }
        // The operands and names are stored after the last check, so a refusal halfway through
        // leaves no mixture of old and new ones.
        m_result = result;
        m_parameters = std::move(parameters);
        m_checked_parameters = true;
        m_macro.clear();
        m_component.clear();
        if (device_list->currentItem() != nullptr) {
            m_component = from_qt(device_list->currentItem()->text());
        }
        if (macro_list->currentItem() != nullptr) {
            m_macro = from_qt(macro_list->currentItem()->text());
        }
    } else {
        const auto selected = flowchart_list->selectedItems();
        // Enter with no macro chosen: OK is disabled, and so is this.
        if (selected.isEmpty()) return;
        m_macro = from_qt(selected.front()->text());
    }
    QDialog::accept();
}

// Meant to run once after an accepted dialog, since the parameters are moved out of it.
void CMacroCallDialog::Apply(KVMacroCallCmd& icon) {
    icon.SetLabel(from_qt(name_edit->text()));
    // A call left as it was keeps the name it is stored by, which may be
    // that of the other language.
    if (m_macro != icon.get_called_name() || m_component_call != icon.is_component_macro() ||
        m_component != icon.GetInstanceName())
        icon.set_macro_name(m_macro);
    // These two setters follow the comparison above because they overwrite the values it reads
    // from the icon.
    icon.set_component_macro(m_component_call);
    icon.set_instance_name(m_component);
    // For a flowchart macro nothing was checked, and the icon keeps the parameters and return
    // variable it had.
    if (m_checked_parameters) {
        icon.get_parameters() = std::move(m_parameters);
        icon.set_return_variable(m_result);
    }
}

// "OK & Edit Macro" then shows the chosen macro.
IconEditor macro_call_editor() {
    // The function runs after Apply, so the icon already holds the new call when the macro is
    // shown. An empty show_macro is allowed and shows nothing.
    return dialog_editor<KVMacroCallCmd, CMacroCallDialog>(
        [](CMacroCallDialog& dialog, CKelvarDoc& document, const IconEditing& editing) {
            if (dialog.edit_macro_requested() && !dialog.MacroName().empty() && editing.show_macro)
                editing.show_macro(document, dialog.MacroName());
        });
}
