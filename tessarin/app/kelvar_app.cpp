/*
 * Runs the application object that ties the main frame, the one open document, its component host
 * and its simulation together. Commands reach it through two tables, one of them offered only
 * while a document is open. New and Open share one path: the old document is closed, a new one is
 * made or read, adopt_document puts the component host over it, and show_document builds the
 * windows and the simulation. Closing takes the same objects down in reverse, because the windows,
 * the host and the simulation are all built over the document. Key events come through a filter on
 * the whole application and may be taken for context help or the simulation.
 */
#include "tessarin/app/kelvar_app.h"

#include "tessarin/app/app_strings.h"
#include "tessarin/app/command_ids.h"
#include "tessarin/app/dialog_runner.h"
#include "tessarin/app/frame_simulation.h"
#include "tessarin/app/help.h"
#include "tessarin/app/saved_placement.h"
#include "tessarin/app/startup_dialog.h"
#include "tessarin/app/target_dialog.h"
#include "tessarin/dialogs/component_dialogs.h"
#include "tessarin/dialogs/dialog_support.h"
#include "tessarin/dialogs/icon_editors.h"
#include "tessarin/dialogs/macro_dialogs.h"
#include "tessarin/dialogs/settings_dialogs.h"
#include "tessarin/ui/icon_clipboard.h"
#include "tessarin/dialogs/dialog_hooks.h"

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/ui.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tessarin {

QString icon_clipboard_mime_type() { return IconClipboardFormat(); }

// The error_code form of the iterator does not throw when the folder cannot be opened: the loop
// then has nothing to visit and the list is empty. Titles come in whatever order the file system
// gives them. For example, "Pic16.TSD" is listed as "PIC16".
std::vector<std::string> find_devices(const std::string& folder) {
    std::vector<std::string> devices;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string extension = entry.path().extension().string();
        // The lambda takes an unsigned char because std::tolower is undefined for negative values,
        // which a plain char can hold for letters outside ASCII.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        // The type is asked only once the extension fits, so a folder named like a device file is
        // left out too.
        if (extension != ".tsd" || !entry.is_regular_file(error)) continue;
        std::string title = entry.path().stem().string();
        std::transform(title.begin(), title.end(), title.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        devices.push_back(title);
    }
    return devices;
}

namespace {

constexpr const char* APP_CAPTION = "Tessarin";
constexpr const char* FLOWCHART_FILE_FILTER = "Tessarin Files (*.tsf)";

// The document's questions answered with the program's dialogs (its
// messages and yes/no questions are message boxes already).
class AppRequests : public MessageBoxRequests {
public:
    // Keeps only a reference: the application owns this object and withdraws it with
    // set_requests(nullptr) in its destructor.
    explicit AppRequests(const CKelvarApp& app) : m_app(app) {}
    std::optional<std::string> Target(const std::string& proposed) override {
        // The frame and the device list are fetched at each question, since this object is made
        // before init_instance fills either of them.
        CTargetDialog dialog(m_app.get_device_list(), proposed, m_app.get_main_frame());
        if (run_modal(dialog) != QDialog::Accepted) return std::nullopt;
        return dialog.GetDevice();
    }
    // The new-macro dialog of Macro New, which refuses a name in use itself;
    // the document has shown why it asks.
    std::optional<std::string> MacroName(const std::string&, const std::string& proposed) override {
        // The dialog takes the document by reference, so without one the question counts as
        // cancelled.
        CKelvarDoc* document = m_app.GetDocument();
        if (document == nullptr) return std::nullopt;
        CNewMacroDialog dialog(*document, m_app.get_main_frame());
        dialog.name_edit->setText(QString::fromStdString(proposed));
        if (run_modal(dialog) != QDialog::Accepted) return std::nullopt;
        return dialog.Name();
    }

private:
    const CKelvarApp& m_app;
};

// Hands every key event of the program to the application's filter.
class KeyFilterObject : public QObject {
public:
    explicit KeyFilterObject(CKelvarApp& app) : m_app(app) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true stops the event before its receiver sees it; what filter_key does not
        // take goes its normal way.
        return m_app.filter_key(watched, event) || QObject::eventFilter(watched, event);
    }

private:
    CKelvarApp& m_app;
};

// The virtual key of a key event (a digit or a function key), or 0 for keys
// the filter does not know.
int VirtualKey(const QKeyEvent& event) {
    // Qt reports the same key code for a digit on the main keys and on the keypad, and only the
    // modifier tells them apart. Key_5 gives VK_DIGIT_0 + 5, or VK_NUMPAD_0 + 5 from the keypad;
    // F5 gives VK_F1 + 4.
    const int key = event.key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return (event.modifiers() & Qt::KeypadModifier) ? VK_NUMPAD_0 + (key - Qt::Key_0)
                                                        : VK_DIGIT_0 + (key - Qt::Key_0);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    return 0;
}

}  // namespace

// init_instance reads the device list and the tool defaults from this folder, so a call after it
// does not refresh them.
void CKelvarApp::set_program_folder(std::string folder) {
    m_program_folder = std::move(folder);
    set_help_folder(m_program_folder);
}

CKelvarApp::CKelvarApp() : m_program_folder(platform::program_folder() + "/") {
    // The document code gets a bare pointer to this object, so m_requests must keep it alive until
    // the destructor clears the pointer.
    m_requests = std::make_unique<AppRequests>(*this);
    set_requests(m_requests.get());
    // The dialogs' own nested dialogs run as the application's do, so one
    // answerer serves both.
    dialog_hooks().run = [](QDialog& dialog) { return run_modal(dialog); };
    dialog_hooks().show_help = [](int context) { show_help(context); };
    // Double-clicking an icon or its Properties command opens its dialog;
    // "OK & Edit Macro" brings the chosen macro's window forward.
    m_property_dialogs = std::make_unique<IconPropertyDialogs>(
        IconEditing{[](CKelvarDoc& document, const std::string& name) { document.ShowMacroByName(name, true); }});
    install_property_editor(m_property_dialogs.get());
    // The callback tests m_frame because the frame is made only in init_instance. The tool run
    // itself must exist before register_commands, which calls it directly.
    m_tool_run = std::make_unique<FrameToolRun>([this] {
        if (m_frame) m_frame->update_command_ui();
    });
    register_commands();
    register_editing_commands();
}

CKelvarApp::~CKelvarApp() {
    // The filter goes first, so that no key event reaches the application while its parts are
    // being taken down. It is null when init_instance never ran, and the Qt application may
    // already be gone.
    if (m_key_filter && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(m_key_filter.get());
    }
    // A tool still running is ended before the windows and the document go.
    m_tool_run.reset();
    // m_simulation may point at the object that m_frame_simulation owns, so it is cleared before
    // that object is destroyed.
    m_simulation = nullptr;
    m_frame_simulation.reset();
    // The macro, component and device windows are closed one by one while the document they show
    // still exists.
    if (m_document && m_frame) {
        for (CChildFrame* child : m_frame->child_frames()) child->Dismiss();
        m_frame->remove_all_component_windows();
        m_frame->DestroyPicWindow();
    }
    // The host holds a reference to the document, and the frame's windows were made over it, so
    // the document goes last.
    m_frame.reset();
    m_host.reset();
    m_document.reset();
    // The property dialogs and the requests object are members that die after this body, so the
    // pointers to them held elsewhere are cleared here.
    install_property_editor(nullptr);
    dialog_hooks().show_help = nullptr;
    set_requests(nullptr);
}

void CKelvarApp::set_view_factory(ViewFactory factory) {
    // Copied rather than moved, since the same factory may still have to go to a frame that
    // exists. One set before the start-up is handed on by init_instance.
    m_view_factory = factory;
    if (m_frame) m_frame->set_view_factory(std::move(factory));
}

bool CKelvarApp::init_instance(const std::vector<std::string>& files) {
    m_recent.Read();
    m_devices = find_devices(m_program_folder);
    m_tool_defaults = read_tool_defaults(m_program_folder);
    m_frame = std::make_unique<CMainFrame>(*this);
    if (m_view_factory) m_frame->set_view_factory(m_view_factory);
    // Needs the frame, which receives the buttons.
    fill_components_toolbox();
    // Closing the frame during a tool run waits for the run's end.
    m_frame->installEventFilter(m_tool_run.get());
    m_key_filter = std::make_unique<KeyFilterObject>(*this);
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(m_key_filter.get());
    // The frame takes its place before the named file opens: the file's
    // component windows are placed against the frame's client area.
    if (!m_frame->Placement().RestorePlacement(false, false)) m_frame->showMaximized();
    m_frame->wait_until_shown();
    m_frame->place_simulation_windows();
    // Only the first name is opened, as there is one document at a time. When it fails the
    // start-up ends here, without the start-up dialog.
    if (!files.empty() && !open_document_file(files.front())) return false;
    m_frame->update_command_ui();
    if (files.empty()) RunStartupDialog();
    return true;
}

void CKelvarApp::exit_instance() {
    // Copied icons do not outlive the program; what others copied stays.
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    if (data != nullptr && data->hasFormat(icon_clipboard_mime_type())) clipboard->clear();
}

// The handlers in m_document_commands use m_document and m_host without a test. That holds because
// document_commands() gives out this table only while a document is open; a handler that can run
// without one belongs in m_app_commands.
void CKelvarApp::register_commands() {
    m_app_commands.on(ID_FILE_NEW, [this](int) { on_file_new(); });
    m_app_commands.on(ID_FILE_OPEN, [this](int) { on_file_open(); });
    // The range includes its last id, hence the - 1. The distance from the first id is the index
    // in the list: ID_RECENT_FILE_FIRST + 2 opens entry 2.
    m_app_commands.on_range(ID_RECENT_FILE_FIRST, ID_RECENT_FILE_FIRST + RecentFileList::SIZE - 1,
                            [this](int id) { open_recent_file(id - ID_RECENT_FILE_FIRST); });
    m_app_commands.on_update_range(
        ID_RECENT_FILE_FIRST, ID_RECENT_FILE_FIRST + RecentFileList::SIZE - 1,
        [this](int id, CommandState& state) { state.enabled = !m_recent.Entry(id - ID_RECENT_FILE_FIRST).empty(); });
    // A function is passed rather than a pointer, because each shown document gets a new
    // FrameSimulation and between documents there is none.
    FrameSimulation::register_commands(m_app_commands, [this] { return m_frame_simulation.get(); });
    m_app_commands.on(ID_APP_ABOUT, [this](int) { OnAppAbout(); });
    m_app_commands.on(ID_APP_EXIT, [this](int) {
        if (m_frame) m_frame->close();
    });
    m_app_commands.on(ID_FILE_PRINT_SETUP, [this](int) {
        // One printer for the program: the setup chosen here is the one the
        // views print with.
        const PrintingEntries* printing = printing_entries(m_program_folder);
        if (printing == nullptr) return;
        // Made at the first setup and kept. The deleter carries the entries that made the printer,
        // so that it can be released through them.
        if (!m_printer) m_printer = {printing->new_printer(), PrinterDeleter{printing}};
        printing->page_setup(*m_printer, m_frame.get(), ID_FILE_PRINT_SETUP, run_modal);
    });
    m_app_commands.on(ID_COMPILER_OPTIONS, [this](int) { run_tool_location(m_tool_defaults, m_frame.get()); });
    m_app_commands.on(ID_HELP_FINDER, [](int) { show_help(0); });
    m_app_commands.on(ID_HELP, [](int) { show_help(0); });

    m_document_commands.on(ID_FILE_SAVE, [this](int) { do_save(m_document->get_path_name().empty()); });
    m_document_commands.on(ID_FILE_SAVE_AS, [this](int) { do_save(true); });
    m_document_commands.on(ID_FILE_CLOSE, [this](int) { close_document(); });
    // The device window is built anew only when the document reports a change; a cancelled choice
    // leaves the window as it is.
    m_document_commands.on(ID_TARGET_PIC, [this](int) {
        bool changed = false;
        m_document->OnTargetPic(&changed);
        if (changed && m_frame) m_frame->CreatePicWindow(*m_document);
    });
    m_document_commands.on_range(ID_ADD_COMPONENT_FIRST, ID_ADD_COMPONENT_LAST, [this](int id) { OnAddComponent(id); });
    // The attached components' ids end just below ID_VIEW_ATTACHED_COMPONENTS, which has its own
    // update handler further down.
    const int last_attached = ID_VIEW_ATTACHED_COMPONENTS - 1;
    m_document_commands.on_range(ID_ATTACHED_COMPONENT_FIRST, last_attached, [this](int id) {
        // The menu model maps the id to its component and gives null for an id with none behind
        // it. Choosing an entry toggles the window: a visible one is hidden, a hidden one shown.
        const KVComponent* component = m_host->menu().for_command(id);
        if (component != nullptr && m_frame) {
            m_frame->ShowComponentWindow(*component, !m_frame->IsComponentWindowVisible(*component));
        }
    });
    m_document_commands.on_update_range(
        ID_ATTACHED_COMPONENT_FIRST, last_attached, [this](int id, CommandState& state) {
            const KVComponent* component = m_host->menu().for_command(id);
            state.enabled = component != nullptr;
            state.checked = component != nullptr && m_frame && m_frame->IsComponentWindowVisible(*component);
        });
    m_document_commands.on_update(ID_VIEW_ATTACHED_COMPONENTS, [this](int, CommandState& state) {
        state.enabled = m_host->menu().update_attached_components();
    });
    m_document_commands.on_range(ID_COMPONENT_DELETE, ID_COMPONENT_PROPERTIES,
                                 [this](int id) { on_component_command(id); });
    m_document_commands.on_update_range(ID_COMPONENT_DELETE, ID_COMPONENT_PROPERTIES, [this](int, CommandState& state) {
        state.enabled = m_host->get_selected_component() != nullptr;
    });
    // The document and the defaults are passed as functions, so that each run sees the present
    // ones. The last function makes sure the document has a file name: an unnamed one is saved
    // under a name the user chooses, and false means that was cancelled or failed.
    m_tool_run->register_commands(
        m_document_commands, [this] { return m_document.get(); },
        [this]() -> const ToolDefaults& { return m_tool_defaults; },
        [this] { return !m_document->get_path_name().empty() || do_save(true); });
}

std::string CKelvarApp::document_title() const {
    if (!m_document) return "";
    const std::string& path = m_document->get_path_name();
    // The third new document of a session is called "Tessarin3" until it is saved; a document with
    // the path "/work/lamp.tsf" is called "lamp.tsf".
    if (path.empty()) return "Tessarin" + std::to_string(m_untitled_number);
    return std::filesystem::path(path).filename().string();
}

void CKelvarApp::update_frame_title() {
    if (!m_frame) return;
    for (CChildFrame* child : m_frame->child_frames()) child->update_caption();
    m_frame->update_title();
}

// True when there is no document, nothing has changed, the user answers No, or the save succeeds.
// False on Cancel, and also when the user answers Yes but then gives up the file name or the save
// fails, so that no changes are lost.
bool CKelvarApp::save_modified() {
    if (!m_document || !m_document->IsModified()) return true;
    const int answer = platform::message_box(save_changes_question(document_title()), APP_CAPTION,
                                             platform::MessageIcon::Warning, platform::MessageButtons::YesNoCancel);
    if (answer == platform::ANSWER_CANCEL) return false;
    if (answer == platform::ANSWER_YES) return do_save(m_document->get_path_name().empty());
    return true;
}

// Callers must stop on false, as the old document is then still open. During a tool run the close
// is only put off: it takes place when the run ends, but the New or Open that asked for it has
// returned and is not taken up again.
bool CKelvarApp::close_document() {
    if (!m_document) return true;
    if (m_tool_run && m_tool_run->is_running()) {
        // The run's tools read the document's files: it closes once they end.
        m_tool_run->when_idle([this] { close_document(); });
        return false;
    }
    // Asked before anything is taken down, so a Cancel leaves the document and its windows as they
    // were.
    if (!save_modified()) return false;
    // The simulation ends while the views and windows it shows exist.
    if (m_simulation == m_frame_simulation.get()) m_simulation = nullptr;
    m_frame_simulation.reset();
    if (m_frame) {
        // The placements are read from the windows, so they are saved before the windows are
        // closed.
        m_frame->SaveAllPlacements();
        for (CChildFrame* child : m_frame->child_frames()) child->Dismiss();
        m_frame->remove_all_component_windows();
        m_frame->DestroyPicWindow();
        m_frame->ShowVariablesWindow(false, false);
        m_frame->ShowCallStackWindow(false, false);
        m_frame->ShowAnalogueWindow(false, false);
        m_frame->set_attached_components({});
        m_frame->clear_simulated_time();
    }
    m_host.reset();
    m_document.reset();
    // The frame outlives the document. With m_document now null, document_title() is empty and the
    // document commands are no longer offered.
    if (m_frame) {
        m_frame->show_menu(IDR_MAINFRAME);
        update_frame_title();
    }
    return true;
}

// Comes after adopt_document, since it uses both m_document and m_host. The new simulation also
// takes the place of any set earlier with set_simulation.
void CKelvarApp::show_document() {
    if (!m_frame) return;
    m_frame->show_menu(IDR_TESSARIN_DOCUMENT);
    // The main macro and the device may each be missing; the window for it is then simply not
    // opened.
    if (m_document->GetMainMacro() != nullptr) m_frame->open_view(*m_document, *m_document->GetMainMacro());
    if (m_document->GetDevice() != nullptr) m_frame->CreatePicWindow(*m_document);
    for (const auto& component : m_document->get_components()) m_frame->AddComponentWindow(*component, *m_document);
    m_frame_simulation = std::make_unique<FrameSimulation>(*m_frame, *m_document, m_host.get(), m_simulation_timer);
    m_simulation = m_frame_simulation.get();
    update_frame_title();
}

// The previous document must already be closed: replacing m_document while an old host still
// refers to it would leave that host with a dangling reference.
void CKelvarApp::adopt_document(std::unique_ptr<CKelvarDoc> document) {
    m_document = std::move(document);
    m_document->set_views(this);
    m_host = std::make_unique<tessarin_host::KVComponentHost>(*m_document, document_factory(), m_toolbox);
    // The host takes in the loaded components first, because the menu is filled from the host's
    // model.
    m_host->on_document_loaded();
    update_attached_menu();
}

ComponentFactory& CKelvarApp::document_factory() {
    // The library factory is made at the first need and then kept in m_factory, so the document
    // and its host, which both ask here, work with the same one.
    if (m_factory == nullptr) {
        m_library_factory = std::make_unique<tessarin_host::LibraryComponentFactory>(m_program_folder);
        m_factory = m_library_factory.get();
    }
    return *m_factory;
}

void CKelvarApp::fill_components_toolbox() {
    // Only the registry is read here: a component's library is loaded when
    // one of its kind is first added.
    m_toolbox = tessarin_host::ComponentsToolboxEntries();
    // The entries are filled before the buttons are made from them. The host of each document is
    // given this same m_toolbox.
    m_toolbox.FillToolbox();
    std::vector<CMainFrame::ComponentButton> buttons;
    for (const auto& entry : m_toolbox.Entries()) {
        buttons.push_back({entry.class_id, entry.picture.bytes, entry.tooltip});
    }
    m_frame->set_component_buttons(std::move(buttons));
}

void CKelvarApp::OnAddComponent(int command) {
    if (!m_host) return;
    KVComponent* added = m_host->OnAddComponent(command);
    // Null means nothing was added, so the document is not marked as modified.
    if (added == nullptr) return;
    // The window is shown only if the frame made one. The document counts as modified either way,
    // since the component is already in it.
    if (m_frame && m_frame->add_new_component_window(*added, *m_document)) m_frame->ShowComponentWindow(*added, true);
    m_document->SetModifiedFlag(true);
    update_attached_menu();
}

void CKelvarApp::on_component_command(int command) {
    KVComponent* component = m_host->get_selected_component();
    // Nothing is deleted or edited while the simulation runs, even though the menu's update
    // handler looks only at the selection.
    if (component == nullptr || IsSimulating() || !m_frame) return;
    switch (command) {
    case ID_COMPONENT_DELETE: DeleteSelectedComponent(); break;
    case ID_COMPONENT_CONNECTIONS: run_pin_connections(*m_document, *component, m_frame.get()); break;
    case ID_COMPONENT_PROPERTIES:
        EditComponentProperties(
            *m_document, *component, m_frame->FindComponentWindow(*component), run_modal,
            [] { show_help(HELP_DIALOG_TOPIC_BASE + IDD_COMPONENT_PROPERTIES); }, m_frame.get());
        break;
    default: break;
    }
}

// Uses the selection and the frame without testing them; on_component_command has done so before
// it calls this.
void CKelvarApp::DeleteSelectedComponent() {
    KVComponent* component = m_host->get_selected_component();
    ::CComponentWnd* window = m_frame->FindComponentWindow(*component);
    // The window lets go of the control before the component goes.
    if (window != nullptr) window->Detach();
    // When the host does not delete the component, its window is attached again and all stays as
    // before.
    if (!m_host->DeleteSelectedComponent()) {
        if (window != nullptr) window->Attach();
        return;
    }
    m_frame->RemoveComponentWindow(component);
    update_attached_menu();
}

// An unknown name does nothing. In a frame the simulation object exists from show_document until
// the close, running or not, so macro windows normally open through it; the other branch serves
// when there is none.
void CKelvarApp::ShowMacro(const std::string& name) {
    KVFlowline* macro = m_document ? m_document->FindMacro(name) : nullptr;
    if (macro == nullptr) return;
    if (m_frame_simulation) {
        m_frame_simulation->OpenMacroView(*macro);
    } else {
        OpenMacroView(*macro);
    }
}

void CKelvarApp::select_component(KVComponent* component) {
    if (m_host) m_host->set_selected_component(component);
}

void CKelvarApp::update_attached_menu() {
    if (!m_frame) return;
    std::vector<CMainFrame::AttachedEntry> entries;
    // Without a host the list stays empty, which clears the pop-up.
    if (m_host) {
        for (const auto& item : m_host->menu().Items()) entries.push_back({item.text, item.command});
    }
    m_frame->set_attached_components(std::move(entries));
}

bool CKelvarApp::on_file_new() {
    if (!close_document()) return false;
    auto document = std::make_unique<CKelvarDoc>(m_program_folder, &document_factory());
    // The old document is closed by now, so a failure here leaves the program without a document.
    if (!document->OnNewDocument()) return false;
    adopt_document(std::move(document));
    // Counted only after the document was made, so a failed New uses up no number. It is set
    // before show_document, which puts the title on the windows.
    m_untitled_number = ++m_untitled_count;
    show_document();
    if (m_frame) m_frame->ArrangeSimulationWindows();
    return true;
}

bool CKelvarApp::on_file_open() {
    const std::optional<std::string> path = choose_file(false, "", FLOWCHART_FILE_FILTER, "tsf");
    return path && open_document_file(*path);
}

void CKelvarApp::TellSettingsNotWritten() {
    // The flag is set before the message appears and is never cleared, so later failures in the
    // same session stay silent.
    if (m_settings_unwritten_told) return;
    m_settings_unwritten_told = true;
    const std::string reason = platform::last_file_problem();
    platform::message_box("Tessarin's settings could not be written to " +
                              platform::registry_file(platform::RegistryRoot::CurrentUser) +
                              (reason.empty() ? std::string() : ": " + reason) +
                              ". The places of its windows and its recent files are not kept.",
                          APP_CAPTION, platform::MessageIcon::Warning);
}

bool CKelvarApp::open_document_file(const std::string& name) {
    // The document keeps the full path: a later change of folder does not
    // move its saves or its recent-file entry to another file.
    const std::string path = full_file_path(name);
    if (!close_document()) return false;
    auto document = std::make_unique<CKelvarDoc>(m_program_folder, &document_factory());
    // The old document is already closed, so a failed read returns with none open.
    // open_recent_file relies on this to tell a failed read from a refused close.
    if (!document->OnOpenDocument(path)) return false;
    // The name is set before the document is shown, because the window titles are made from it.
    document->set_path_name(path);
    document->SetModifiedFlag(false);
    adopt_document(std::move(document));
    m_recent.Add(path);
    if (!m_recent.Write()) TellSettingsNotWritten();
    show_document();
    return true;
}

bool CKelvarApp::open_recent_file(int index) {
    // Kept as a copy, since a successful open changes the list.
    const std::string path = m_recent.Entry(index);
    if (path.empty()) return false;
    if (open_document_file(path)) return true;
    // A document still open means the old one was not closed and the new file was never tried, so
    // its entry stays. The index still fits, as the list changes only after a successful read.
    if (!m_document) {
        // A recent file that cannot be read leaves the list.
        m_recent.Remove(index);
        if (!m_recent.Write()) TellSettingsNotWritten();
    }
    return false;
}

bool CKelvarApp::do_save(bool ask_name) {
    if (!m_document) return false;
    std::string path = m_document->get_path_name();
    if (ask_name || path.empty()) {
        const std::optional<std::string> chosen =
            choose_file(true, document_title() + ".tsf", FLOWCHART_FILE_FILTER, "tsf");
        if (!chosen) return false;
        path = full_file_path(*chosen);
    }
    // The check uses the path about to be written, be it the document's own or one just chosen.
    if (m_document->file_changed_on_disk(path)) {
        // Another program (another Tessarin, say) saved this file after it
        // was opened or last saved here: its changes are not lost unasked.
        const int answer = platform::message_box(
            "The file " + path +
                " has been changed by another program since Tessarin opened or last saved it.\n\nSave over those "
                "changes?",
            APP_CAPTION, platform::MessageIcon::Warning, platform::MessageButtons::YesNo);
        if (answer != platform::ANSWER_YES) return false;
    }
    // Done before the document is written, so that the save comes after the component windows'
    // places are recorded.
    if (m_frame) m_frame->write_component_placements();
    // On failure the old name and the modified flag stay, so the changes are still asked about at
    // the next close.
    if (!m_document->OnSaveDocument(path)) return false;
    m_document->set_path_name(path);
    m_document->SetModifiedFlag(false);
    m_recent.Add(path);
    if (!m_recent.Write()) TellSettingsNotWritten();
    update_frame_title();
    return true;
}

void CKelvarApp::RunStartupDialog() {
    if (!m_frame) return;
    CStartupDialog dialog(m_recent, m_frame.get());
    if (run_modal(dialog) != QDialog::Accepted) return;
    // Accepting the dialog without choosing to open something means a new document.
    const int command = dialog.is_open_chosen() ? dialog.get_command() : int(ID_FILE_NEW);
    // Queued, so the command runs from the event loop rather than inside the start-up that shows
    // this dialog. Qt drops the call if the frame is destroyed first. The command is captured by
    // value because the dialog is gone by then.
    QMetaObject::invokeMethod(
        m_frame.get(), [frame = m_frame.get(), command] { frame->Execute(command); }, Qt::QueuedConnection);
}

// Null at each missing step: no frame, no active window, or a window without a view.
KVFlowline* CKelvarApp::GetActiveFlowline() const {
    CChildFrame* child = m_frame ? m_frame->active_child() : nullptr;
    return child != nullptr && child->get_view() != nullptr ? child->get_view()->GetFlowline() : nullptr;
}

CChildFrame* CKelvarApp::OpenMacroView(KVFlowline& flowline) {
    if (!m_frame || !m_document) return nullptr;
    return m_frame->open_view(*m_document, flowline);
}

void CKelvarApp::SimulationTick() {
    if (m_simulation_step) m_simulation_step();
}

// For a key going down Qt first sends ShortcutOverride and then, if that is accepted, a KeyPress
// instead of running a shortcut. The first pass therefore only decides whether the key is wanted,
// and the second acts. Returning true ends the event's way.
bool CKelvarApp::filter_key(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
    const auto& pressed = static_cast<const QKeyEvent&>(*event);
    if (type != QEvent::KeyRelease && pressed.key() == Qt::Key_F1 && pressed.modifiers() == Qt::NoModifier &&
        watched->isWidgetType()) {
        // Claimed before the accelerators, acted on when the key goes down.
        if (!show_context_help(static_cast<QWidget*>(watched), type == QEvent::KeyPress)) return false;
        event->accept();
        return true;
    }
    if (!m_document || m_simulation == nullptr) return false;
    auto& key = static_cast<QKeyEvent&>(*event);
    KeyMessage message;
    message.virtual_key = VirtualKey(key);
    // Keys other than digits and function keys are left to their receiver.
    if (message.virtual_key == 0) return false;
    message.down = type != QEvent::KeyRelease;
    message.shift = (key.modifiers() & Qt::ShiftModifier) != 0;
    message.ctrl = (key.modifiers() & Qt::ControlModifier) != 0;
    message.flags = key.isAutoRepeat() ? KEY_FLAG_REPEAT : 0;
    if (type == QEvent::ShortcutOverride) {
        // Asked before the accelerators: claim the keys the filter takes so
        // that the key press itself arrives here, without acting yet.
        struct Probe : SimulationKeys {
            // The probe answers the state questions from the real simulation but does nothing for
            // the actions, so the filter reaches the same decision as on the real key press. An
            // action added to SimulationKeys needs an empty override here too, or the key would
            // act twice or the probe would not compile.
            explicit Probe(const SimulationKeys& real) : m_real(real) {}
            bool IsSimulating() const override { return m_real.IsSimulating(); }
            bool is_in_delay() const override { return m_real.is_in_delay(); }
            bool is_timer_armed() const override { return m_real.is_timer_armed(); }
            void ForwardKeyDown(int, std::uint32_t) override {}
            void ForwardKeyUp(int, std::uint32_t) override {}
            void SimulationGo() override {}
            void simulation_step_into() override {}
            void simulation_step_over() override {}
            const SimulationKeys& m_real;
        } probe(*m_simulation);
        if (!filter_simulation_key(&probe, message)) return false;
        event->accept();
        return true;
    }
    // Key presses and releases go to the real simulation, which acts on them.
    return filter_simulation_key(m_simulation, message);
}

void CKelvarApp::OnAppAbout() {
    QDialog about(m_frame.get());
    about.setWindowTitle("About Tessarin");
    about.setObjectName(QString::number(IDD_ABOUT));
    auto* layout = new QVBoxLayout(&about);
    auto* picture = new QLabel(&about);
    picture->setPixmap(about.style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    layout->addWidget(picture);
    layout->addWidget(new QLabel("Tessarin v 1.0", &about));
    add_dialog_buttons(about, *layout, QDialogButtonBox::Ok, HELP_DIALOG_TOPIC_BASE + IDD_ABOUT);
    // Wide enough for its whole title beside the title bar's buttons.
    about.setMinimumWidth(about.fontMetrics().horizontalAdvance(about.windowTitle()) * 2 + 160);
    run_modal(about);
}

}  // namespace tessarin
