// The document's commands that open dialogs (the Macro menu, Variables, Key
// Mappings, Clock Speed), Clear All Breakpoints, printing with its preview,
// and the windows the document asks to show its macros in.
#include "tessarin/app/command_ids.h"
#include "tessarin/app/dialog_runner.h"
#include "tessarin/app/kelvar_app.h"
#include "tessarin/dialogs/component_dialogs.h"
#include "tessarin/dialogs/macro_dialogs.h"
#include "tessarin/dialogs/settings_dialogs.h"
#include "tessarin/dialogs/variable_dialogs.h"
#include "tessarin/ui/kelvar_view.h"

#include <QFileDialog>
#include <QMdiArea>

#include <filesystem>

namespace tessarin {

namespace {

constexpr const char* MACRO_FILE_FILTER = "Tessarin Macro Files (*.tsm)";

}  // namespace

// Fills the document's command table with handlers and enabling rules. The lambdas capture only
// this, so document, frame and active flowline are looked up when a command runs, not when it is
// registered.
void CKelvarApp::register_editing_commands() {
    CommandTable& table = m_document_commands;
    table.on(ID_MACRO_NEW, [this](int) {
        std::string added;
        // The dialog reports the new macro by name, and the document then opens its window; a
        // cancelled dialog leaves the name unused.
        if (run_new_macro(*m_document, m_frame.get(), &added)) m_document->ShowMacroByName(added, true);
    });
    table.on(ID_MACRO_EDIT, [this](int) {
        std::string chosen;
        if (run_edit_delete_macro(*m_document, m_frame.get(), chosen)) m_document->ShowMacroByName(chosen, true);
    });
    table.on(ID_MACRO_DESCRIPTION, [this](int) {
        // The command works on the macro in the active window. The null test is repeated here
        // although the update handler below disables the command without one.
        const KVFlowline* shown = GetActiveFlowline();
        if (shown != nullptr && run_macro_description(*m_document, shown->GetName(), m_frame.get())) {
            m_document->redraw_all_views();
        }
    });
    table.on(ID_MACRO_EXPORT, [this](int) { OnMacroExport(); });
    table.on(ID_MACRO_IMPORT, [this](int) {
        const std::optional<std::string> path = choose_file(false, "", MACRO_FILE_FILTER, "tsm");
        if (!path) return;
        // The imported macro is taken to be the last in the list, so it is shown only if the list
        // grew. Going from 3 macros to 4 opens the fourth; a successful import that leaves 3 opens
        // nothing, since back() would then be an older macro.
        const std::size_t before = m_document->get_macros().size();
        if (m_document->import_macro(*path) && m_document->get_macros().size() > before) {
            m_document->ShowMacro(m_document->get_macros().back().get(), true);
        }
    });
    table.on(ID_EDIT_VARIABLES, [this](int) {
        CVariableManagerDialog dialog(*m_document, false, m_frame.get());
        run_modal(dialog);
    });
    table.on(ID_KEY_MAPPINGS, [this](int) { EditKeyMappings(*m_document, m_frame.get()); });
    table.on(ID_CLOCK_SPEED, [this](int) { run_clock_speed(*m_document, m_tool_defaults, m_frame.get()); });
    table.on(ID_CLEAR_BREAKPOINTS, [this](int) {
        // Breakpoints are cleared in all macros, including those without a window, and the views
        // are redrawn once at the end.
        for (const auto& macro : m_document->get_macros()) macro->ClearBreakpoints();
        m_document->redraw_all_views();
    });
    table.on(ID_FILE_PRINT, [this](int) { on_file_print(false); });
    table.on(ID_FILE_PRINT_PREVIEW, [this](int) { on_file_print(true); });

    // A document with a single macro leaves this command disabled; it needs at least two.
    table.on_update(ID_MACRO_EDIT,
                    [this](int, CommandState& state) { state.enabled = m_document->get_macros().size() > 1; });
    // Print and preview share one rule, the same test that on_file_print makes before it starts.
    const auto printing = [this](int, CommandState& state) { state.enabled = active_kelvar_view() != nullptr; };
    table.on_update(ID_FILE_PRINT, printing);
    table.on_update(ID_FILE_PRINT_PREVIEW, printing);
    table.on_update(ID_MACRO_DESCRIPTION,
                    [this](int, CommandState& state) { state.enabled = GetActiveFlowline() != nullptr; });
}

// Exports in two steps, first the macro and then the file; cancelling either one writes nothing.
// The macro in the active window is proposed, or an empty name when there is none.
void CKelvarApp::OnMacroExport() {
    const KVFlowline* shown = GetActiveFlowline();
    CExportMacroDialog dialog(*m_document, shown != nullptr ? shown->GetName() : "", m_frame.get());
    if (run_modal(dialog) != QDialog::Accepted || dialog.chosen_name().empty()) return;
    const KVFlowline* macro = m_document->FindMacro(dialog.chosen_name());
    if (macro == nullptr) return;
    const std::optional<std::string> path = choose_file(true, macro->GetName(), MACRO_FILE_FILTER, "tsm");
    if (path) m_document->export_macro(macro->GetName(), *path);
}

// Returns the chosen path, or nothing when the user cancels. An installed m_choose_file takes the
// place of the dialog and gets only the direction and the proposed name, not the filter or
// extension.
std::optional<std::string> CKelvarApp::choose_file(bool save, const std::string& proposed, const char* filter,
                                                   const char* extension) {
    std::optional<std::string> chosen;
    if (m_choose_file) {
        chosen = m_choose_file(save, proposed);
    } else {
        QFileDialog dialog(m_frame.get(), {}, QString::fromStdString(proposed), QString::fromUtf8(filter));
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QString::fromUtf8(extension));
        if (run_modal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = dialog.selectedFiles().front().toStdString();
        }
    }
    // Applied to both sources of the path, since m_choose_file does not go through the dialog's
    // default suffix. When saving with "tsm", "motor" becomes "motor.tsm" while "motor.txt" is
    // kept; a path to open is never changed.
    if (chosen && save && std::filesystem::path(*chosen).extension().empty()) *chosen += std::string(".") + extension;
    return chosen;
}

// Null at any stage gives null: no frame, no active child, no view in it, or a view whose widget
// is not a CKelvarView.
CKelvarView* CKelvarApp::active_kelvar_view() const {
    CChildFrame* child = m_frame ? m_frame->active_child() : nullptr;
    FlowchartView* view = child != nullptr ? child->get_view() : nullptr;
    return view != nullptr ? dynamic_cast<CKelvarView*>(view->widget()) : nullptr;
}

// Prints or previews the active flowchart through the entries found for the program folder, and
// does nothing when there is no such view or no entries.
void CKelvarApp::on_file_print(bool preview) {
    CKelvarView* view = active_kelvar_view();
    if (view == nullptr) return;
    // The menu the command came from has closed, but the frame under it is
    // drawn again only when the program next waits for events: drawn now,
    // the menu leaves the screen at once instead of staying there while
    // the pages are laid out.
    if (m_frame->isVisible()) m_frame->repaint();
    const PrintingEntries* printing = printing_entries(m_program_folder);
    if (printing == nullptr) return;
    // The printer is created at the first print or preview and kept for later ones. Its deleter
    // carries the entries that created it.
    if (!m_printer) m_printer = {printing->new_printer(), PrinterDeleter{printing}};
    // Passing run_modal lets the printing code show its dialogs the way the rest of the program
    // does, so an installed answerer gets them too. The lambda holds a plain pointer to the view,
    // which must outlive its use.
    printing->print(*m_printer, m_frame.get(), preview ? ID_FILE_PRINT_PREVIEW : ID_FILE_PRINT, preview, run_modal,
                    [view](QPagedPaintDevice& printer) { view->Print(printer); });
}

// ---- the windows of the document's macros ----

CChildFrame* CKelvarApp::find_macro_view(const KVFlowline& flowline) const {
    if (!m_frame) return nullptr;
    for (CChildFrame* child : m_frame->child_frames()) {
        // Windows are matched by the flowline's address, not its name; children without a view are
        // passed over.
        if (child->get_view() != nullptr && child->get_view()->GetFlowline() == &flowline) return child;
    }
    return nullptr;
}

// With activate false this dismisses the macro's window, if it has one, and never opens one. With
// true it brings the existing window to the front or opens a new one.
void CKelvarApp::ShowMacro(KVFlowline& macro, bool activate) {
    CChildFrame* child = find_macro_view(macro);
    if (!activate) {
        if (child != nullptr) child->Dismiss();
        return;
    }
    if (child == nullptr) {
        OpenMacroView(macro);
        return;
    }
    m_frame->mdi_area()->setActiveSubWindow(child);
}

// Opens the macro's window if needed and activates it before the view is asked to show the icon.
// Unlike ShowMacro it needs the child that OpenMacroView returns, and gives up if that is null.
void CKelvarApp::SelectAndShowIcon(const KVCommand& icon, KVFlowline& flowline, bool fully_visible) {
    CChildFrame* child = find_macro_view(flowline);
    if (child == nullptr) child = OpenMacroView(flowline);
    if (child == nullptr) return;
    m_frame->mdi_area()->setActiveSubWindow(child);
    child->get_view()->show_icon(icon, fully_visible);
}

// Redraws the view of each child window, not just the active one; without a frame there is nothing
// to draw.
void CKelvarApp::redraw_all() {
    if (!m_frame) return;
    for (CChildFrame* child : m_frame->child_frames()) {
        if (child->get_view() != nullptr) child->get_view()->redraw();
    }
}

}  // namespace tessarin
