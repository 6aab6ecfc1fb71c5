// CKelvarApp: Tessarin's application. It starts the program in its fixed
// order (settings, device list, tool defaults, main frame, the file named on
// the command line or the start-up dialog), keeps at most one document open
// (asking to save the changes of the old one first), handles the
// application's commands, filters the simulation's keys, and at the end takes
// its own icons off the clipboard.
#pragma once

#include "tessarin/app/command_router.h"
#include "tessarin/app/flowchart_view.h"
#include "tessarin/app/frame_tool_run.h"
#include "tessarin/app/key_filter.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/app/recent_files.h"
#include "tessarin/document/document.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/tool_settings.h"
#include "tessarin/host/component_host.h"
#include "tessarin/host/library_factory.h"
#include "tessarin/host/toolbox.h"

#include <QObject>
#include <QPrinter>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CKelvarView;

namespace tessarin {

class FrameSimulation;

// The clipboard format of copied icons.
QString IconClipboardMimeType();

// The upper-cased titles of the folder's "*.tsd" files.
std::vector<std::string> FindDevices(const std::string& folder);

// Chooses a file for opening (save false) or saving (save true, with the
// proposed name); nothing when the user cancelled.
using FileChooser = std::function<std::optional<std::string>(bool save, const std::string& proposed)>;

class CKelvarApp : public FrameOwner, public DocumentViews {
public:
    CKelvarApp();
    ~CKelvarApp() override;
    CKelvarApp(const CKelvarApp&) = delete;
    CKelvarApp& operator=(const CKelvarApp&) = delete;

    // The start-up; false when the program must end (the frame could not be
    // made or the named file could not be opened: its message has been given).
    bool InitInstance(const std::vector<std::string>& files);
    // The end: our icons leave the clipboard, other programs' data stays.
    void ExitInstance();

    CMainFrame* GetMainFrame() const { return m_frame.get(); }
    const std::string& GetProgramFolder() const { return m_program_folder; }
    void SetProgramFolder(std::string folder) { m_program_folder = std::move(folder); }
    const std::vector<std::string>& GetDeviceList() const { return m_devices; }
    const ToolDefaults& GetToolDefaults() const { return m_tool_defaults; }
    // The printer as the print setup left it (null before the first setup).
    QPrinter* GetPrinter() const { return m_printer.get(); }

    // ---- documents ----
    bool OnFileNew();
    bool OnFileOpen();
    // Opens the file as the one document; false when the user kept the old
    // one or the file could not be read.
    bool OpenDocumentFile(const std::string& path);
    // Saves under the document's name, or asks for one; false when not saved.
    bool DoSave(bool ask_name);
    // The save question for a modified document: true to go on.
    bool SaveModified();
    // Runs the start-up dialog and posts its command to the frame.
    void RunStartupDialog();
    // The flowline of the active view, or null.
    KVFlowline* GetActiveFlowline() const;
    // Opens one more window on a macro of the document.
    CChildFrame* OpenMacroView(KVFlowline& flowline);
    RecentFileList& Recent() { return m_recent; }

    // ---- what tests and the program install ----
    void SetFileChooser(FileChooser chooser) { m_choose_file = std::move(chooser); }
    // The factory of the documents' components; without one the application
    // makes them from their libraries in the program folder.
    void SetComponentFactory(ComponentFactory* factory) { m_factory = factory; }
    // The document's component operations (null without a document).
    tessarin_host::KVComponentHost* GetComponentHost() const { return m_host.get(); }
    const tessarin_host::ComponentsToolboxEntries& ToolboxEntries() const { return m_toolbox; }
    void SetViewFactory(ViewFactory factory);
    // The running simulation as the key filter and the commands see it (null:
    // none). A later part of the program provides it.
    void SetSimulation(SimulationKeys* simulation) { m_simulation = simulation; }
    void SetSimulationStep(std::function<void()> step) { m_simulation_step = std::move(step); }
    // The open document's simulation in the frame (null without a document).
    FrameSimulation* GetFrameSimulation() const { return m_frame_simulation.get(); }
    // The compile commands' tool run (one at a time).
    FrameToolRun& GetToolRun() const { return *m_tool_run; }
    // Applies the key filter to a key event (the application's event filter
    // calls it); true when the event is taken.
    bool FilterKey(QObject* receiver, QEvent* event);

    // ---- FrameOwner ----
    CKelvarDoc* GetDocument() const override { return m_document.get(); }
    CommandTarget* DocumentCommands() override { return m_document ? m_document_gate.get() : nullptr; }
    CommandTarget& AppCommands() override { return m_app_commands; }
    bool CloseDocument() override;
    std::string DocumentTitle() const override;
    const RecentFileList& RecentFiles() const override { return m_recent; }
    bool IsSimulating() const override { return m_simulation != nullptr && m_simulation->IsSimulating(); }
    void SimulationTick() override;
    void ShowMacro(const std::string& name) override;
    void SelectComponent(KVComponent* component) override;

    // ---- DocumentViews ----
    void ShowMacro(KVFlowline& macro, bool activate) override;
    void SelectAndShowIcon(const KVCommand& icon, KVFlowline& flowline, bool fully_visible) override;
    void RedrawAll() override;
    // The window showing the flowline, or null.
    CChildFrame* FindMacroView(const KVFlowline& flowline) const;

private:
    void RegisterCommands();
    void RegisterEditingCommands();
    void OnMacroExport();
    void OnFilePrint(bool preview);
    // The view of the active flowchart window when it is the editing view.
    CKelvarView* ActiveKelvarView() const;
    // A file to open or save through the installed chooser, else the file
    // dialog with the filter; a saved name without extension takes extension.
    std::optional<std::string> ChooseFile(bool save, const std::string& proposed, const char* filter,
                                          const char* extension);
    bool OpenRecentFile(int index);
    // Shows a document that was just made or read.
    void ShowDocument();
    void UpdateFrameTitle();
    void OnAppAbout();
    // Takes a document that was just made or read as the one document, with
    // the component operations over it.
    void AdoptDocument(std::unique_ptr<CKelvarDoc> document);
    // The factory set by SetComponentFactory, else the library factory.
    ComponentFactory& DocumentFactory();
    void FillComponentsToolbox();
    void OnAddComponent(int command);
    // The frame's attached-components pop-up after the menu model changed.
    void UpdateAttachedMenu();
    // The Components menu's commands on the selected component.
    void OnComponentCommand(int command);
    void DeleteSelectedComponent();

    std::string m_program_folder;
    std::vector<std::string> m_devices;
    ToolDefaults m_tool_defaults;
    RecentFileList m_recent;
    // Declared before the documents: the components' code lives in the
    // libraries, which stay loaded until the last component is gone.
    std::unique_ptr<tessarin_host::LibraryComponentFactory> m_library_factory;
    tessarin_host::ComponentsToolboxEntries m_toolbox;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CKelvarDoc> m_document;
    std::unique_ptr<tessarin_host::KVComponentHost> m_host;
    int m_untitled_count = 0;
    int m_untitled_number = 0;
    CommandTable m_app_commands;
    CommandTable m_document_commands;
    // Made before the commands are registered and ended before the document:
    // a close during a run waits for it.
    std::unique_ptr<FrameToolRun> m_tool_run;
    std::unique_ptr<ToolRunGate> m_document_gate;
    FileChooser m_choose_file;
    ComponentFactory* m_factory = nullptr;
    SimulationKeys* m_simulation = nullptr;
    std::function<void()> m_simulation_step;
    std::unique_ptr<FrameSimulation> m_frame_simulation;
    std::unique_ptr<KVRequests> m_requests;
    std::unique_ptr<QObject> m_key_filter;
    ViewFactory m_view_factory;
    std::unique_ptr<QPrinter> m_printer;
};

}  // namespace tessarin
