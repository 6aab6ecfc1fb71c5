// The main frame's floating windows: the command and components toolboxes,
// the PIC window, the Variables, Call Stack and Analogue windows, and the
// attached components' windows.
#include "tessarin/app/app_strings.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/host/component_host.h"
#include "tessarin/ui/command_toolbar.h"
#include "tessarin/ui/kelvar_view.h"

#include "platform/ui.h"

#include <QAction>
#include <QDockWidget>
#include <QPixmap>
#include <QToolBar>

#include <algorithm>

namespace tessarin {

// ---- toolboxes ----

void CMainFrame::build_toolboxes() {
    m_command_dock = new QDockWidget("Command Toolbox", this);
    m_command_dock->setObjectName("CommandToolbox");
    std::vector<ToolboxButton> buttons;
    for (const CommandRow& row : command_rows())
        if ((row.menu_flags & IN_COMMAND_TOOLBOX) != 0) buttons.push_back({row.id, command_tooltip(row.id)});
    m_command_buttons = new CCommandToolbar(
        [this]() -> CKelvarView* {
            CChildFrame* child = active_child();
            return child != nullptr ? dynamic_cast<CKelvarView*>(child->widget()) : nullptr;
        },
        std::move(buttons), m_command_dock);
    m_command_buttons->set_command_enabled([this](int id) { return query_command(id).enabled; });
    // Every button whole, whatever the other toolbox's width.
    m_command_buttons->setMinimumWidth(m_command_buttons->sizeHint().width());
    // The toolboxes are narrow columns: their captions run down their sides,
    // where they have room to be read whole.
    m_command_dock->setFeatures(m_command_dock->features() | QDockWidget::DockWidgetVerticalTitleBar);
    m_command_dock->setWidget(m_command_buttons);
    addDockWidget(Qt::LeftDockWidgetArea, m_command_dock);

    // Its caption is the one shown while it floats; it docks on the left only.
    const char* caption = tessarin_host::host_string(tessarin_host::IDS_COMPONENTS_TOOLBOX);
    m_components_dock = new QDockWidget(QString::fromUtf8(caption), this);
    m_components_dock->setObjectName("ComponentsToolbox");
    m_components_dock->setAllowedAreas(Qt::LeftDockWidgetArea);
    m_component_buttons = new QToolBar(m_components_dock);
    m_component_buttons->setOrientation(Qt::Vertical);
    m_components_dock->setWidget(m_component_buttons);
    m_components_dock->setFeatures(m_components_dock->features() | QDockWidget::DockWidgetVerticalTitleBar);
    addDockWidget(Qt::LeftDockWidgetArea, m_components_dock);
}

void CMainFrame::set_component_buttons(std::vector<ComponentButton> buttons) {
    if (buttons.size() > std::size_t(ID_ADD_COMPONENT_LAST - ID_ADD_COMPONENT_FIRST + 1)) {
        buttons.resize(std::size_t(ID_ADD_COMPONENT_LAST - ID_ADD_COMPONENT_FIRST + 1));
    }
    m_component_classes.clear();
    for (auto it = m_toolbar_actions.lower_bound(ID_ADD_COMPONENT_FIRST);
         it != m_toolbar_actions.end() && it->first <= ID_ADD_COMPONENT_LAST;) {
        delete it->second;
        it = m_toolbar_actions.erase(it);
    }
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const int id = ID_ADD_COMPONENT_FIRST + int(i);
        const QString tip = QString::fromStdString(buttons[i].tooltip);
        QAction* action = make_action(tip, id, m_component_buttons);
        action->setToolTip(tip);
        QPixmap picture;
        const std::string& bytes = buttons[i].picture;
        if (!bytes.empty() && picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), uint(bytes.size()))) {
            action->setIcon(QIcon(picture));
        }
        m_component_buttons->addAction(action);
        m_toolbar_actions.emplace(id, action);
        m_component_classes.push_back(buttons[i].class_id);
    }
    update_command_ui();
}

// ---- PIC and simulation windows ----

void CMainFrame::ShowCommandToolbox(bool show) { m_command_dock->setVisible(show); }
bool CMainFrame::IsCommandToolboxVisible() const { return m_command_dock->isVisible(); }
void CMainFrame::ShowComponentsToolbox(bool show) { m_components_dock->setVisible(show); }
bool CMainFrame::IsComponentsToolboxVisible() const { return m_components_dock->isVisible(); }

int CMainFrame::CreatePicWindow(CKelvarDoc& document) {
    DestroyPicWindow();
    m_pic = new ::PicWindow(document, this);
    m_keeper->watch(*m_pic);
    m_pic_placement.set_window(m_pic);
    if (m_pic_placement.RestorePlacement(false, true)) {
        fit_window_into(*this, *m_pic);
        // Where it stands now is the frame's place for it, kept when the
        // window manager frames it.
        if (!place_still_held(*m_pic, outer_geometry(*m_pic))) move_frame_to(*m_pic, outer_geometry(*m_pic).topLeft());
    } else {
        PositionWindow(*m_pic, 1, 0, 0);
        m_pic->show();
    }
    // Another chip draws another size: a component window that the new
    // drawing would hide moves to a free place.
    if (m_pic->isVisible()) {
        const QRect pic = outer_geometry(*m_pic);
        for (::CComponentWnd* window : m_component_windows) {
            if (window->isVisible() && outer_geometry(*window).intersects(pic)) {
                place_clear_of_others(*window, corner_place(*window, 1, 0, 0));
            }
        }
    }
    return 0;
}

void CMainFrame::DestroyPicWindow() {
    if (m_pic == nullptr) return;
    m_pic->hide();
    m_pic_placement.set_window(nullptr);
    delete m_pic;
    m_pic = nullptr;
}

void CMainFrame::ShowPicWindow(bool show) {
    if (m_pic == nullptr) return;
    m_pic->setVisible(show);
    // Shown again, it keeps clear of the windows that came while it was hidden.
    if (show) keep_shown_window_clear(*m_pic);
}

bool CMainFrame::IsPicWindowVisible() const { return m_pic != nullptr && m_pic->isVisible(); }

void CMainFrame::RedrawPicPins() {
    if (IsPicWindowVisible()) m_pic->RedrawPins();
}

void CMainFrame::set_remembered(bool variables, bool call_stack, bool analogue) {
    m_variables_visible = variables;
    m_call_stack_visible = call_stack;
    m_analogue_visible = analogue;
}

void CMainFrame::ShowVariablesWindow(bool show, bool remember) {
    ::VariablesWindow& variables = get_variables_window();
    if (show && m_owner.GetDocument() != nullptr) variables.SetVariables(&m_owner.GetDocument()->get_variables());
    variables.setVisible(show);
    if (remember) m_variables_visible = show;
}

void CMainFrame::ShowCallStackWindow(bool show, bool remember) {
    get_call_stack_window().setVisible(show);
    if (remember) m_call_stack_visible = show;
}

void CMainFrame::ShowAnalogueWindow(bool show, bool remember) {
    const CKelvarDoc* document = m_owner.GetDocument();
    const KVDevice* device = document != nullptr ? document->GetDevice() : nullptr;
    ::AnalogueWindow& analogue = get_analogue_window();
    analogue.Setup(device != nullptr ? device->GetADCCount() : 0, show);
    analogue.setVisible(show);
    if (remember) m_analogue_visible = show;
}

// ---- component windows ----

bool CMainFrame::AddComponentWindow(KVComponent& component, CKelvarDoc& document) {
    // A component whose class is not registered here has been reported by
    // the document as it was read; it keeps its record but gets no window.
    if (!component.is_available()) return false;
    auto* window = new ::CComponentWnd(component, *this, this);
    m_keeper->watch(*window);
    m_component_windows.push_back(window);
    // Placing the window of a document being read is no change of it.
    const bool modified = document.IsModified();
    window->Prepare();
    if (document.get_loaded_version() >= FIRST_VERSION_WITH_PLACEMENTS) {
        // The stored place, not the one the layout chose, is the window's.
        forget_place(*window);
        ReadPlacement(*window, component, document.get_loaded_version());
    }
    fit_window_into(*this, *window);
    keep_loaded_window_clear(*window);
    // Where it stands now is the frame's place for it: the window manager
    // framing it there later is no change of the document.
    if (!place_still_held(*window, outer_geometry(*window))) move_frame_to(*window, outer_geometry(*window).topLeft());
    document.SetModifiedFlag(modified);
    return true;
}

bool CMainFrame::add_new_component_window(KVComponent& component, CKelvarDoc& document) {
    std::int32_t analogue = 0;
    if (document.GetDevice() != nullptr && component.get_component() != nullptr &&
        component.get_component()->get_IsAnalogue(&analogue) == S_OK && analogue != 0 &&
        document.GetDevice()->GetADCCount() == 0) {
        platform::message_box(app_string(IDS_ADC_COMPONENT_NEEDS_ADC), app_string(IDS_APP_TITLE),
                              platform::MessageIcon::Warning);
        return false;
    }
    auto* window = new ::CComponentWnd(component, *this, this);
    m_keeper->watch(*window);
    m_component_windows.push_back(window);
    return true;
}

::CComponentWnd* CMainFrame::FindComponentWindow(const KVComponent& component) const { return window_of(&component); }

::CComponentWnd* CMainFrame::window_of(const KVComponent* component) const {
    const auto found =
        std::find_if(m_component_windows.begin(), m_component_windows.end(),
                     [component](const ::CComponentWnd* window) { return &window->get_component() == component; });
    return found != m_component_windows.end() ? *found : nullptr;
}

void CMainFrame::ShowComponentWindow(const KVComponent& component, bool show) {
    ::CComponentWnd* window = FindComponentWindow(component);
    if (window == nullptr) return;
    if (show) {
        const bool again = window->isHidden() && window->was_laid_out();
        window->show_first();
        if (again) keep_shown_window_clear(*window);
    } else {
        window->hide();
    }
}

void CMainFrame::RemoveComponentWindow(const KVComponent* component) {
    ::CComponentWnd* window = window_of(component);
    if (window == nullptr) return;
    m_component_windows.erase(std::find(m_component_windows.begin(), m_component_windows.end(), window));
    // The component goes before the window: the window lets go of its control.
    window->Detach();
    window->hide();
    window->deleteLater();
}

void CMainFrame::remove_all_component_windows() {
    for (::CComponentWnd* window : m_component_windows) delete window;
    m_component_windows.clear();
}

bool CMainFrame::IsComponentWindowVisible(const KVComponent& component) const {
    const ::CComponentWnd* window = FindComponentWindow(component);
    return window != nullptr && window->isVisible();
}

void CMainFrame::write_component_placements() {
    for (::CComponentWnd* window : m_component_windows) WritePlacement(*window, window->get_component());
}

}  // namespace tessarin
