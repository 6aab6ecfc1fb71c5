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
#include "tessarin/app/printer_library.h"
#include "tessarin/app/recent_files.h"
#include "tessarin/document/document.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/tool_settings.h"
#include "tessarin/host/component_host.h"
#include "tessarin/host/library_factory.h"
#include "tessarin/host/toolbox.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CKelvarView;
class IconPropertyEditor;
class KVSimTimer;

namespace tessarin {

class FrameSimulation;

// The clipboard format of copied icons.
QString icon_clipboard_mime_type();

// The upper-cased titles of the folder's "*.tsd" files.
std::vector<std::string> find_devices(const std::string& folder);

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
    bool init_instance(const std::vector<std::string>& files);
    // The end: our icons leave the clipboard, other programs' data stays.
    void exit_instance();

    CMainFrame* get_main_frame() const { return m_frame.get(); }
    void set_program_folder(std::string folder);
    const std::vector<std::string>& get_device_list() const { return m_devices; }
    // The printer as the print setup left it (null before the first setup).
    QPrinter* get_printer() const { return m_printer.get(); }

    // ---- documents ----
    bool on_file_new();
    bool on_file_open();
    // Opens the file as the one document; false when the user kept the old
    // one or the file could not be read.
    bool open_document_file(const std::string& path);
    // Saves under the document's name, or asks for one; false when not saved.
    bool do_save(bool ask_name);
    // The save question for a modified document: true to go on.
    bool save_modified();
    // Runs the start-up dialog and posts its command to the frame.
    void RunStartupDialog();
    // The flowline of the active view, or null.
    KVFlowline* GetActiveFlowline() const;
    // Opens one more window on a macro of the document.
    CChildFrame* OpenMacroView(KVFlowline& flowline);
    RecentFileList& Recent() { return m_recent; }

    // ---- what tests and the program install ----
    void set_file_chooser(FileChooser chooser) { m_choose_file = std::move(chooser); }
    // The factory of the documents' components; without one the application
    // makes them from their libraries in the program folder.
    void set_component_factory(ComponentFactory* factory) { m_factory = factory; }
    // The document's component operations (null without a document).
    tessarin_host::KVComponentHost* get_component_host() const { return m_host.get(); }
    const tessarin_host::ComponentsToolboxEntries& toolbox_entries() const { return m_toolbox; }
    void set_view_factory(ViewFactory factory);
    // The running simulation as the key filter and the commands see it (null:
    // none). A later part of the program provides it.
    void set_simulation(SimulationKeys* simulation) { m_simulation = simulation; }
    void set_simulation_step(std::function<void()> step) { m_simulation_step = std::move(step); }
    // The open document's simulation in the frame (null without a document).
    FrameSimulation* get_frame_simulation() const { return m_frame_simulation.get(); }
    // The timer and clock that pace the simulations of documents opened from
    // now on (null: the real ones).
    void set_simulation_timer(KVSimTimer* timer) { m_simulation_timer = timer; }
    // The compile commands' tool run (one at a time).
    FrameToolRun& get_tool_run() const { return *m_tool_run; }
    // Applies the key filter to a key event (the application's event filter
    // calls it); true when the event is taken.
    bool filter_key(QObject* receiver, QEvent* event);

    // ---- FrameOwner ----
    CKelvarDoc* GetDocument() const override { return m_document.get(); }
    CommandTarget* document_commands() override { return m_document ? &m_document_commands : nullptr; }
    CommandTarget& app_commands() override { return m_app_commands; }
    bool close_document() override;
    std::string document_title() const override;
    const RecentFileList& recent_files() const override { return m_recent; }
    bool IsSimulating() const override { return m_simulation != nullptr && m_simulation->IsSimulating(); }
    bool is_tool_running() const override { return m_tool_run && m_tool_run->is_running(); }
    void SimulationTick() override;
    // Says, once while the program runs, that its own settings (its windows'
    // places, its recent files) could not be written, and why: it goes on,
    // but what it would remember is lost.
    void TellSettingsNotWritten() override;
    void ShowMacro(const std::string& name) override;
    void select_component(KVComponent* component) override;

    // ---- DocumentViews ----
    void ShowMacro(KVFlowline& macro, bool activate) override;
    void SelectAndShowIcon(const KVCommand& icon, KVFlowline& flowline, bool fully_visible) override;
    void redraw_all() override;
    // The window showing the flowline, or null.
    CChildFrame* find_macro_view(const KVFlowline& flowline) const;

private:
    void register_commands();
    void register_editing_commands();
    void OnMacroExport();
    void on_file_print(bool preview);
    // The view of the active flowchart window when it is the editing view.
    CKelvarView* active_kelvar_view() const;
    // A file to open or save through the installed chooser, else the file
    // dialog with the filter; a saved name without extension takes extension.
    std::optional<std::string> choose_file(bool save, const std::string& proposed, const char* filter,
                                           const char* extension);
    bool open_recent_file(int index);
    // Shows a document that was just made or read.
    void show_document();
    void update_frame_title();
    void OnAppAbout();
    // Takes a document that was just made or read as the one document, with
    // the component operations over it.
    void adopt_document(std::unique_ptr<CKelvarDoc> document);
    // The factory set by set_component_factory, else the library factory.
    ComponentFactory& document_factory();
    void fill_components_toolbox();
    void OnAddComponent(int command);
    // The frame's attached-components pop-up after the menu model changed.
    void update_attached_menu();
    // The Components menu's commands on the selected component.
    void on_component_command(int command);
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
    FileChooser m_choose_file;
    ComponentFactory* m_factory = nullptr;
    SimulationKeys* m_simulation = nullptr;
    std::function<void()> m_simulation_step;
    std::unique_ptr<FrameSimulation> m_frame_simulation;
    KVSimTimer* m_simulation_timer = nullptr;
    std::unique_ptr<KVRequests> m_requests;
    std::unique_ptr<::IconPropertyEditor> m_property_dialogs;
    std::unique_ptr<QObject> m_key_filter;
    bool m_settings_unwritten_told = false;
    ViewFactory m_view_factory;
    std::unique_ptr<QPrinter, PrinterDeleter> m_printer;
};

}  // namespace tessarin
