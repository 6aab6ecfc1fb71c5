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
#include <QPrintDialog>
#include <QPrintPreviewDialog>

#include <filesystem>

namespace tessarin {

namespace {

constexpr const char* MACRO_FILE_FILTER = "Tessarin Macro Files (*.tsm)";

}  // namespace

void CKelvarApp::RegisterEditingCommands() {
    CommandTable& table = m_document_commands;
    table.On(ID_MACRO_NEW, [this](int) {
        std::string added;
        if (RunNewMacro(*m_document, m_frame.get(), &added)) m_document->ShowMacroByName(added, true);
    });
    table.On(ID_MACRO_EDIT, [this](int) {
        std::string chosen;
        if (RunEditDeleteMacro(*m_document, m_frame.get(), chosen)) m_document->ShowMacroByName(chosen, true);
    });
    table.On(ID_MACRO_DESCRIPTION, [this](int) {
        const KVFlowline* shown = GetActiveFlowline();
        if (shown != nullptr && RunMacroDescription(*m_document, shown->GetName(), m_frame.get())) {
            m_document->RedrawAllViews();
        }
    });
    table.On(ID_MACRO_EXPORT, [this](int) { OnMacroExport(); });
    table.On(ID_MACRO_IMPORT, [this](int) {
        const std::optional<std::string> path = ChooseFile(false, "", MACRO_FILE_FILTER, "tsm");
        if (!path) return;
        const std::size_t before = m_document->GetMacros().size();
        if (m_document->ImportMacro(*path) && m_document->GetMacros().size() > before) {
            m_document->ShowMacro(m_document->GetMacros().back().get(), true);
        }
    });
    table.On(ID_EDIT_VARIABLES, [this](int) {
        CVariableManagerDialog dialog(*m_document, false, m_frame.get());
        RunModal(dialog);
    });
    table.On(ID_KEY_MAPPINGS, [this](int) { EditKeyMappings(*m_document, m_frame.get()); });
    table.On(ID_CLOCK_SPEED, [this](int) { RunClockSpeed(*m_document, m_frame.get()); });
    table.On(ID_CLEAR_BREAKPOINTS, [this](int) {
        for (const auto& macro : m_document->GetMacros()) macro->ClearBreakpoints();
        m_document->RedrawAllViews();
    });
    table.On(ID_FILE_PRINT, [this](int) { OnFilePrint(false); });
    table.On(ID_FILE_PRINT_PREVIEW, [this](int) { OnFilePrint(true); });

    // The commands that change the flowchart or its files wait for the
    // simulation's end.
    const auto editing = [this](int, CommandState& state) { state.enabled = !IsSimulating(); };
    for (int id : {ID_MACRO_NEW, ID_MACRO_DESCRIPTION, ID_MACRO_EXPORT, ID_MACRO_IMPORT, ID_EDIT_VARIABLES,
                   ID_KEY_MAPPINGS, ID_CLOCK_SPEED}) {
        table.OnUpdate(id, editing);
    }
    table.OnUpdate(ID_MACRO_EDIT, [this](int, CommandState& state) {
        state.enabled = !IsSimulating() && m_document->GetMacros().size() > 1;
    });
    const auto printing = [this](int, CommandState& state) {
        state.enabled = !IsSimulating() && ActiveKelvarView() != nullptr;
    };
    table.OnUpdate(ID_FILE_PRINT, printing);
    table.OnUpdate(ID_FILE_PRINT_PREVIEW, printing);
    table.OnUpdate(ID_MACRO_DESCRIPTION, [this](int, CommandState& state) {
        state.enabled = !IsSimulating() && GetActiveFlowline() != nullptr;
    });
}

void CKelvarApp::OnMacroExport() {
    const KVFlowline* shown = GetActiveFlowline();
    CExportMacroDialog dialog(*m_document, shown != nullptr ? shown->GetName() : "", m_frame.get());
    if (RunModal(dialog) != QDialog::Accepted || dialog.ChosenName().empty()) return;
    const KVFlowline* macro = m_document->FindMacro(dialog.ChosenName());
    if (macro == nullptr) return;
    const std::optional<std::string> path = ChooseFile(true, macro->GetName(), MACRO_FILE_FILTER, "tsm");
    if (path) m_document->ExportMacro(macro->GetName(), *path);
}

std::optional<std::string> CKelvarApp::ChooseFile(bool save, const std::string& proposed, const char* filter,
                                                  const char* extension) {
    std::optional<std::string> chosen;
    if (m_choose_file) {
        chosen = m_choose_file(save, proposed);
    } else {
        QFileDialog dialog(m_frame.get(), {}, QString::fromStdString(proposed), QString::fromUtf8(filter));
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QString::fromUtf8(extension));
        if (RunModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = dialog.selectedFiles().front().toStdString();
        }
    }
    if (chosen && save && std::filesystem::path(*chosen).extension().empty()) *chosen += std::string(".") + extension;
    return chosen;
}

CKelvarView* CKelvarApp::ActiveKelvarView() const {
    CChildFrame* child = m_frame ? m_frame->ActiveChild() : nullptr;
    FlowchartView* view = child != nullptr ? child->GetView() : nullptr;
    return view != nullptr ? dynamic_cast<CKelvarView*>(view->Widget()) : nullptr;
}

void CKelvarApp::OnFilePrint(bool preview) {
    CKelvarView* view = ActiveKelvarView();
    if (view == nullptr) return;
    if (!m_printer) m_printer = std::make_unique<QPrinter>();
    if (preview) {
        QPrintPreviewDialog dialog(m_printer.get(), m_frame.get());
        dialog.setObjectName(QString::number(ID_FILE_PRINT_PREVIEW));
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [view](QPrinter* printer) { view->Print(*printer); });
        RunModal(dialog);
        return;
    }
    QPrintDialog dialog(m_printer.get(), m_frame.get());
    dialog.setObjectName(QString::number(ID_FILE_PRINT));
    if (RunModal(dialog) == QDialog::Accepted) view->Print(*m_printer);
}

// ---- the windows of the document's macros ----

CChildFrame* CKelvarApp::FindMacroView(const KVFlowline& flowline) const {
    if (!m_frame) return nullptr;
    for (CChildFrame* child : m_frame->ChildFrames()) {
        if (child->GetView() != nullptr && child->GetView()->GetFlowline() == &flowline) return child;
    }
    return nullptr;
}

void CKelvarApp::ShowMacro(KVFlowline& macro, bool activate) {
    CChildFrame* child = FindMacroView(macro);
    if (!activate) {
        if (child != nullptr) child->Dismiss();
        return;
    }
    if (child == nullptr) {
        OpenMacroView(macro);
        return;
    }
    m_frame->MdiArea()->setActiveSubWindow(child);
}

void CKelvarApp::SelectAndShowIcon(const KVCommand& icon, KVFlowline& flowline, bool fully_visible) {
    CChildFrame* child = FindMacroView(flowline);
    if (child == nullptr) child = OpenMacroView(flowline);
    if (child == nullptr) return;
    m_frame->MdiArea()->setActiveSubWindow(child);
    child->GetView()->ShowIcon(icon, fully_visible);
}

void CKelvarApp::RedrawAll() {
    if (!m_frame) return;
    for (CChildFrame* child : m_frame->ChildFrames()) {
        if (child->GetView() != nullptr) child->GetView()->Redraw();
    }
}

}  // namespace tessarin
