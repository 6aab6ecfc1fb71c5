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
#include "tessarin/dialogs/settings_dialogs.h"
#include "tessarin/ui/icon_clipboard.h"

#include "platform/paths.h"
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
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tessarin {

QString IconClipboardMimeType() { return IconClipboardFormat(); }

std::vector<std::string> FindDevices(const std::string& folder) {
    std::vector<std::string> devices;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (extension != ".tsd" || !entry.is_regular_file(error)) continue;
        std::string title = entry.path().stem().string();
        std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) { return char(std::toupper(c)); });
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
    explicit AppRequests(const CKelvarApp& app) : m_app(app) {}
    std::optional<std::string> Target(const std::string& proposed) override {
        CTargetDialog dialog(m_app.GetDeviceList(), proposed, m_app.GetMainFrame());
        if (RunModal(dialog) != QDialog::Accepted) return std::nullopt;
        return dialog.GetDevice();
    }
    std::optional<std::string> MacroName(const std::string& reason, const std::string& proposed) override {
        QDialog dialog(m_app.GetMainFrame());
        dialog.setWindowTitle("Macro Name");
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QString::fromStdString(reason), &dialog));
        auto* name = new QLineEdit(QString::fromStdString(proposed), &dialog);
        layout->addWidget(name);
        AddDialogButtons(dialog, *layout, QDialogButtonBox::Ok | QDialogButtonBox::Cancel, 0);
        if (RunModal(dialog) != QDialog::Accepted) return std::nullopt;
        return name->text().toStdString();
    }

private:
    const CKelvarApp& m_app;
};

// Hands every key event of the program to the application's filter.
class KeyFilterObject : public QObject {
public:
    explicit KeyFilterObject(CKelvarApp& app) : m_app(app) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        return m_app.FilterKey(watched, event) || QObject::eventFilter(watched, event);
    }

private:
    CKelvarApp& m_app;
};

// The virtual key of a key event, or 0 for keys the filter does not know.
int VirtualKey(const QKeyEvent& event) {
    const int key = event.key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return (event.modifiers() & Qt::KeypadModifier) ? VK_NUMPAD_0 + (key - Qt::Key_0)
                                                         : VK_DIGIT_0 + (key - Qt::Key_0);
    }
    if (key == Qt::Key_F5) return VK_F5;
    if (key == Qt::Key_F8) return VK_F8;
    return 0;
}

}  // namespace

CKelvarApp::CKelvarApp() : m_program_folder(platform::program_folder() + "/") {
    m_requests = std::make_unique<AppRequests>(*this);
    SetRequests(m_requests.get());
    // The dialogs' own nested dialogs run as the application's do, so one
    // answerer serves both.
    dialog_hooks().run = [](QDialog& dialog) { return RunModal(dialog); };
    dialog_hooks().show_help = [](int context) { ShowHelp(context); };
    // Double-clicking an icon or its Properties command opens its dialog;
    // "OK & Edit Macro" brings the chosen macro's window forward.
    InstallPropertyDialogs(
        [](CKelvarDoc& document, const std::string& name) { document.ShowMacroByName(name, true); });
    m_tool_run = std::make_unique<FrameToolRun>([this] {
        if (m_frame) m_frame->UpdateCommandUI();
    });
    m_document_gate = std::make_unique<ToolRunGate>(m_document_commands,
                                                    [this] { return m_tool_run && m_tool_run->IsRunning(); });
    RegisterCommands();
    RegisterEditingCommands();
}

CKelvarApp::~CKelvarApp() {
    if (m_key_filter && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(m_key_filter.get());
    }
    // A tool still running is ended before the windows and the document go.
    m_tool_run.reset();
    m_simulation = nullptr;
    m_frame_simulation.reset();
    if (m_document && m_frame) {
        for (CChildFrame* child : m_frame->ChildFrames()) child->Dismiss();
        m_frame->RemoveAllComponentWindows();
        m_frame->DestroyPicWindow();
    }
    m_frame.reset();
    m_host.reset();
    m_document.reset();
    SetRequests(nullptr);
}

void CKelvarApp::SetViewFactory(ViewFactory factory) {
    m_view_factory = factory;
    if (m_frame) m_frame->SetViewFactory(std::move(factory));
}

bool CKelvarApp::InitInstance(const std::vector<std::string>& files) {
    m_recent.Read();
    m_devices = FindDevices(m_program_folder);
    m_tool_defaults = read_tool_defaults();
    m_frame = std::make_unique<CMainFrame>(*this);
    if (m_view_factory) m_frame->SetViewFactory(m_view_factory);
    FillComponentsToolbox();
    // Closing the frame during a tool run waits for the run's end.
    m_frame->installEventFilter(m_tool_run.get());
    m_key_filter = std::make_unique<KeyFilterObject>(*this);
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(m_key_filter.get());
    // The frame takes its place before the named file opens: the file's
    // component windows are placed against the frame's client area.
    if (!m_frame->Placement().RestorePlacement(false, false)) m_frame->showMaximized();
    QCoreApplication::processEvents();
    m_frame->PlaceSimulationWindows();
    if (!files.empty() && !OpenDocumentFile(files.front())) return false;
    m_frame->UpdateCommandUI();
    if (files.empty()) RunStartupDialog();
    return true;
}

void CKelvarApp::ExitInstance() {
    // Copied icons do not outlive the program; what others copied stays.
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    if (data != nullptr && data->hasFormat(IconClipboardMimeType())) clipboard->clear();
}

void CKelvarApp::RegisterCommands() {
    m_app_commands.On(ID_FILE_NEW, [this](int) { OnFileNew(); });
    m_app_commands.On(ID_FILE_OPEN, [this](int) { OnFileOpen(); });
    m_app_commands.OnRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_FIRST + RecentFileList::SIZE - 1,
                           [this](int id) { OpenRecentFile(id - ID_FILE_MRU_FIRST); });
    m_app_commands.OnUpdateRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_FIRST + RecentFileList::SIZE - 1,
                                 [this](int id, CommandState& state) {
                                     state.enabled =
                                         !IsSimulating() && !m_recent.Entry(id - ID_FILE_MRU_FIRST).empty();
                                 });
    FrameSimulation::RegisterCommands(m_app_commands, [this] { return m_frame_simulation.get(); });
    m_app_commands.On(ID_APP_ABOUT, [this](int) { OnAppAbout(); });
    m_app_commands.On(ID_APP_EXIT, [this](int) {
        if (m_frame) m_frame->close();
    });
    m_app_commands.On(ID_FILE_PRINT_SETUP, [this](int) {
        // One printer for the program: the setup chosen here is the one the
        // views print with.
        if (!m_printer) m_printer = std::make_unique<QPrinter>();
        QPageSetupDialog dialog(m_printer.get(), m_frame.get());
        dialog.setObjectName(QString::number(ID_FILE_PRINT_SETUP));
        RunModal(dialog);
    });
    m_app_commands.On(ID_COMPILER_OPTIONS, [this](int) { RunToolLocation(m_frame.get()); });
    m_app_commands.On(ID_HELP_FINDER, [](int) { ShowHelp(0); });
    m_app_commands.On(ID_HELP, [](int) { ShowHelp(0); });

    m_document_commands.On(ID_FILE_SAVE, [this](int) { DoSave(m_document->GetPathName().empty()); });
    m_document_commands.On(ID_FILE_SAVE_AS, [this](int) { DoSave(true); });
    m_document_commands.On(ID_FILE_CLOSE, [this](int) { CloseDocument(); });
    m_document_commands.On(ID_TARGET_PIC, [this](int) {
        if (m_document->OnTargetPic() && m_frame) m_frame->CreatePicWindow(*m_document);
    });
    const auto editing = [this](int, CommandState& state) { state.enabled = !IsSimulating(); };
    m_document_commands.OnUpdate(ID_TARGET_PIC, editing);
    m_document_commands.OnRange(ID_ADD_COMPONENT_FIRST, ID_ADD_COMPONENT_LAST, [this](int id) { OnAddComponent(id); });
    const int last_attached = ID_VIEW_ATTACHED_COMPONENTS - 1;
    m_document_commands.OnRange(ID_ATTACHED_COMPONENT_FIRST, last_attached, [this](int id) {
        const KVComponent* component = m_host->Menu().ForCommand(id);
        if (component != nullptr && m_frame) {
            m_frame->ShowComponentWindow(*component, !m_frame->IsComponentWindowVisible(*component));
        }
    });
    m_document_commands.OnUpdateRange(ID_ATTACHED_COMPONENT_FIRST, last_attached, [this](int id, CommandState& state) {
        const KVComponent* component = m_host->Menu().ForCommand(id);
        state.enabled = component != nullptr;
        state.checked = component != nullptr && m_frame && m_frame->IsComponentWindowVisible(*component);
    });
    m_document_commands.OnUpdate(ID_VIEW_ATTACHED_COMPONENTS, [this](int, CommandState& state) {
        state.enabled = m_host->Menu().UpdateAttachedComponents();
    });
    m_document_commands.OnRange(ID_COMPONENT_DELETE, ID_COMPONENT_PROPERTIES, [this](int id) { OnComponentCommand(id); });
    m_document_commands.OnUpdateRange(ID_COMPONENT_DELETE, ID_COMPONENT_PROPERTIES, [this](int, CommandState& state) {
        state.enabled = !IsSimulating() && m_host->GetSelectedComponent() != nullptr;
    });
    m_tool_run->RegisterCommands(
        m_document_commands, [this] { return m_document.get(); },
        [this]() -> const ToolDefaults& { return m_tool_defaults; }, [this] { return IsSimulating(); },
        [this] { return !m_document->GetPathName().empty() || DoSave(true); });
    m_document_commands.OnUpdate(ID_FILE_NEW, editing);
    m_document_commands.OnUpdate(ID_FILE_OPEN, editing);
}

std::string CKelvarApp::DocumentTitle() const {
    if (!m_document) return "";
    const std::string& path = m_document->GetPathName();
    if (path.empty()) return "Tessarin" + std::to_string(m_untitled_number);
    return std::filesystem::path(path).filename().string();
}

void CKelvarApp::UpdateFrameTitle() {
    if (!m_frame) return;
    const std::string title = m_document ? AppString(IDS_APP_TITLE) + " - " + DocumentTitle() : AppString(IDS_APP_TITLE);
    m_frame->setWindowTitle(QString::fromStdString(title));
    for (CChildFrame* child : m_frame->ChildFrames()) child->UpdateCaption();
}

bool CKelvarApp::SaveModified() {
    if (!m_document || !m_document->IsModified()) return true;
    const int answer = platform::message_box(SaveChangesQuestion(DocumentTitle()), APP_CAPTION,
                                             platform::MessageIcon::Warning, platform::MessageButtons::YesNoCancel);
    if (answer == platform::ANSWER_CANCEL) return false;
    if (answer == platform::ANSWER_YES) return DoSave(m_document->GetPathName().empty());
    return true;
}

bool CKelvarApp::CloseDocument() {
    if (!m_document) return true;
    if (m_tool_run && m_tool_run->IsRunning()) {
        // The run's tools read the document's files: it closes once they end.
        m_tool_run->WhenIdle([this] { CloseDocument(); });
        return false;
    }
    if (!SaveModified()) return false;
    // The simulation ends while the views and windows it shows exist.
    if (m_simulation == m_frame_simulation.get()) m_simulation = nullptr;
    m_frame_simulation.reset();
    if (m_frame) {
        m_frame->SaveAllPlacements();
        for (CChildFrame* child : m_frame->ChildFrames()) child->Dismiss();
        m_frame->RemoveAllComponentWindows();
        m_frame->DestroyPicWindow();
        m_frame->ShowVariablesWindow(false, false);
        m_frame->ShowCallStackWindow(false, false);
        m_frame->ShowAnalogueWindow(false, false);
        m_frame->SetAttachedComponents({});
    }
    m_host.reset();
    m_document.reset();
    if (m_frame) {
        m_frame->ShowMenu(IDR_MAINFRAME);
        UpdateFrameTitle();
    }
    return true;
}

void CKelvarApp::ShowDocument() {
    if (!m_frame) return;
    m_frame->ShowMenu(IDR_TESSARIN_DOCUMENT);
    if (m_document->GetMainMacro() != nullptr) m_frame->OpenView(*m_document, *m_document->GetMainMacro());
    if (m_document->GetDevice() != nullptr) m_frame->CreatePicWindow(*m_document);
    for (const auto& component : m_document->GetComponents()) m_frame->AddComponentWindow(*component, *m_document);
    m_frame_simulation = std::make_unique<FrameSimulation>(*m_frame, *m_document, m_host.get());
    m_simulation = m_frame_simulation.get();
    UpdateFrameTitle();
}

void CKelvarApp::AdoptDocument(std::unique_ptr<CKelvarDoc> document) {
    m_document = std::move(document);
    m_document->SetViews(this);
    m_host = std::make_unique<tessarin_host::KVComponentHost>(*m_document, DocumentFactory(), m_toolbox);
    m_host->OnDocumentLoaded();
    UpdateAttachedMenu();
}

ComponentFactory& CKelvarApp::DocumentFactory() {
    if (m_factory == nullptr) {
        m_library_factory = std::make_unique<tessarin_host::LibraryComponentFactory>(m_program_folder);
        m_factory = m_library_factory.get();
    }
    return *m_factory;
}

void CKelvarApp::FillComponentsToolbox() {
    // Only the registry is read here: a component's library is loaded when
    // one of its kind is first added.
    m_toolbox = tessarin_host::ComponentsToolboxEntries();
    m_toolbox.FillToolbox();
    std::vector<CMainFrame::ComponentButton> buttons;
    for (const auto& entry : m_toolbox.Entries()) {
        buttons.push_back({entry.class_id, entry.picture.bytes, entry.tooltip});
    }
    m_frame->SetComponentButtons(std::move(buttons));
}

void CKelvarApp::OnAddComponent(int command) {
    if (!m_host) return;
    KVComponent* added = m_host->OnAddComponent(command);
    if (added == nullptr) return;
    if (m_frame && m_frame->AddNewComponentWindow(*added, *m_document)) m_frame->ShowComponentWindow(*added, true);
    m_document->SetModifiedFlag(true);
    UpdateAttachedMenu();
}

void CKelvarApp::OnComponentCommand(int command) {
    KVComponent* component = m_host->GetSelectedComponent();
    if (component == nullptr || IsSimulating() || !m_frame) return;
    switch (command) {
    case ID_COMPONENT_DELETE: DeleteSelectedComponent(); break;
    case ID_COMPONENT_CONNECTIONS: RunPinConnections(*m_document, *component, m_frame.get()); break;
    case ID_COMPONENT_PROPERTIES:
        EditComponentProperties(*m_document, *component, m_frame->FindComponentWindow(*component), RunModal,
                                m_frame.get());
        break;
    default: break;
    }
}

void CKelvarApp::DeleteSelectedComponent() {
    KVComponent* component = m_host->GetSelectedComponent();
    ::CComponentWnd* window = m_frame->FindComponentWindow(*component);
    // The window lets go of the control before the component goes.
    if (window != nullptr) window->Detach();
    if (!m_host->DeleteSelectedComponent()) {
        if (window != nullptr) window->Attach();
        return;
    }
    m_frame->RemoveComponentWindow(component);
    UpdateAttachedMenu();
}

void CKelvarApp::ShowMacro(const std::string& name) {
    KVFlowline* macro = m_document ? m_document->FindMacro(name) : nullptr;
    if (macro == nullptr) return;
    if (m_frame_simulation) {
        m_frame_simulation->OpenMacroView(*macro);
    } else {
        OpenMacroView(*macro);
    }
}

void CKelvarApp::SelectComponent(KVComponent* component) {
    if (m_host) m_host->SetSelectedComponent(component);
}

void CKelvarApp::UpdateAttachedMenu() {
    if (!m_frame) return;
    std::vector<CMainFrame::AttachedEntry> entries;
    if (m_host) {
        for (const auto& item : m_host->Menu().Items()) entries.push_back({item.text, item.command});
    }
    m_frame->SetAttachedComponents(std::move(entries));
}

bool CKelvarApp::OnFileNew() {
    if (!CloseDocument()) return false;
    auto document = std::make_unique<CKelvarDoc>(m_program_folder, &DocumentFactory());
    if (!document->OnNewDocument()) return false;
    AdoptDocument(std::move(document));
    m_untitled_number = ++m_untitled_count;
    ShowDocument();
    if (m_frame) m_frame->ArrangeSimulationWindows();
    return true;
}

bool CKelvarApp::OnFileOpen() {
    const std::optional<std::string> path = ChooseFile(false, "", FLOWCHART_FILE_FILTER, "tsf");
    return path && OpenDocumentFile(*path);
}

bool CKelvarApp::OpenDocumentFile(const std::string& path) {
    if (!CloseDocument()) return false;
    auto document = std::make_unique<CKelvarDoc>(m_program_folder, &DocumentFactory());
    if (!document->OnOpenDocument(path)) return false;
    document->SetPathName(path);
    document->SetModifiedFlag(false);
    AdoptDocument(std::move(document));
    m_recent.Add(path);
    m_recent.Write();
    ShowDocument();
    return true;
}

bool CKelvarApp::OpenRecentFile(int index) {
    const std::string path = m_recent.Entry(index);
    if (path.empty()) return false;
    if (OpenDocumentFile(path)) return true;
    if (!m_document) {
        // A recent file that cannot be read leaves the list.
        m_recent.Remove(index);
        m_recent.Write();
    }
    return false;
}

bool CKelvarApp::DoSave(bool ask_name) {
    if (!m_document) return false;
    std::string path = m_document->GetPathName();
    if (ask_name || path.empty()) {
        const std::optional<std::string> chosen =
            ChooseFile(true, DocumentTitle() + ".tsf", FLOWCHART_FILE_FILTER, "tsf");
        if (!chosen) return false;
        path = *chosen;
    }
    if (m_frame) m_frame->WriteComponentPlacements();
    if (!m_document->OnSaveDocument(path)) return false;
    m_document->SetPathName(path);
    m_document->SetModifiedFlag(false);
    m_recent.Add(path);
    m_recent.Write();
    UpdateFrameTitle();
    return true;
}

void CKelvarApp::RunStartupDialog() {
    if (!m_frame) return;
    CStartupDialog dialog(m_recent, m_frame.get());
    if (RunModal(dialog) != QDialog::Accepted) return;
    const int command = dialog.IsOpenChosen() ? dialog.GetCommand() : int(ID_FILE_NEW);
    QMetaObject::invokeMethod(
        m_frame.get(), [frame = m_frame.get(), command] { frame->Execute(command); }, Qt::QueuedConnection);
}

KVFlowline* CKelvarApp::GetActiveFlowline() const {
    CChildFrame* child = m_frame ? m_frame->ActiveChild() : nullptr;
    return child != nullptr && child->GetView() != nullptr ? child->GetView()->GetFlowline() : nullptr;
}

CChildFrame* CKelvarApp::OpenMacroView(KVFlowline& flowline) {
    if (!m_frame || !m_document) return nullptr;
    return m_frame->OpenView(*m_document, flowline);
}

void CKelvarApp::SimulationTick() {
    if (m_simulation_step) m_simulation_step();
}

bool CKelvarApp::FilterKey(QObject*, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
    if (!m_document || m_simulation == nullptr) return false;
    auto& key = static_cast<QKeyEvent&>(*event);
    KeyMessage message;
    message.virtual_key = VirtualKey(key);
    if (message.virtual_key == 0) return false;
    message.down = type != QEvent::KeyRelease;
    message.shift = (key.modifiers() & Qt::ShiftModifier) != 0;
    message.ctrl = (key.modifiers() & Qt::ControlModifier) != 0;
    message.flags = key.isAutoRepeat() ? KEY_FLAG_REPEAT : 0;
    if (type == QEvent::ShortcutOverride) {
        // Asked before the accelerators: claim the keys the filter takes so
        // that the key press itself arrives here, without acting yet.
        struct Probe : SimulationKeys {
            explicit Probe(const SimulationKeys& real) : m_real(real) {}
            bool IsSimulating() const override { return m_real.IsSimulating(); }
            bool IsInDelay() const override { return m_real.IsInDelay(); }
            bool IsTimerArmed() const override { return m_real.IsTimerArmed(); }
            void ForwardKeyDown(int, std::uint32_t) override {}
            void ForwardKeyUp(int, std::uint32_t) override {}
            void SimulationGo() override {}
            void SimulationStepInto() override {}
            void SimulationStepOver() override {}
            const SimulationKeys& m_real;
        } probe(*m_simulation);
        if (!FilterSimulationKey(&probe, message)) return false;
        event->accept();
        return true;
    }
    return FilterSimulationKey(m_simulation, message);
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
    AddDialogButtons(about, *layout, QDialogButtonBox::Ok, HELP_DIALOG_BASE + IDD_ABOUT);
    RunModal(about);
}

}  // namespace tessarin
