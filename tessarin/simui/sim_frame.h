// CSimulationFrame: a frame that runs a document's simulation on screen. It
// holds the flowchart views of the macros in a workspace, the simulation
// control with the real timer, queue and delay countdown, the screens that
// follow the simulation, the simulation windows and the attached components'
// windows with their Components menu and the attached-components menu. The
// Run and View commands arrive by id (on_command); F5, F8 and Shift+F8 and the
// digit keys are taken before the focused window sees them.
#pragma once

#include "tessarin/sim/sim_control.h"
#include "tessarin/simui/component_window.h"
#include "tessarin/simui/delay_dialog.h"
#include "tessarin/simui/sim_screen.h"
#include "tessarin/simui/sim_timer.h"
#include "tessarin/simui/sim_windows.h"
#include "tessarin/ui/kelvar_view.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>

class QMdiArea;
class QMenu;

namespace tessarin_host {
class KVComponentHost;
}

// Services a test puts in place of the real timer and countdown.
struct SimServices {
    KVSimTimer* timer = nullptr;
    KVSimWait* wait = nullptr;
};

class CSimulationFrame : public QMainWindow, public ViewSimulation, public ComponentWindowHost {
public:
    // host: the document's component operations (null: no components).
    CSimulationFrame(CKelvarDoc& document, tessarin_host::KVComponentHost* host = nullptr, SimServices services = {},
                     QWidget* parent = nullptr);
    ~CSimulationFrame() override;

    KVSimControl& Control() { return *m_control; }
    QtSimQueue& Queue() { return m_queue; }
    DialogWait& Wait() { return m_dialog_wait; }
    SimScreen& Screen() { return *m_screen; }

    // The view of a macro, opened when needed and brought forward.
    CKelvarView* OpenMacroView(const KVFlowline& macro);
    CKelvarView* view_of(const KVFlowline& macro) const;
    CKelvarView* ActiveView() const;

    PicWindow& Pic() const { return *m_pic; }
    ::CallStackWindow& call_stack() const { return *m_call_stack; }
    ::VariablesWindow& Variables() const { return *m_variables; }
    ::AnalogueWindow& analogue() const { return *m_analogue; }

    // The Run and View commands, the attached-components entries and the
    // Components menu's commands; false for an id the frame does not handle.
    bool on_command(int id);

    // A window for a component of the document (hidden until shown).
    CComponentWnd* AddComponentWindow(KVComponent& component);
    CComponentWnd* window_of(const KVComponent* component) const;
    // The View menu's "&Attached components" pop-up, one entry per component.
    QMenu& attached_menu() const { return *m_attached_menu; }

    // Runs a modal dialog (the property frame); tests answer it here.
    std::function<int(QDialog&)> run_dialog;
    // The Components menu's connections command for the selected component.
    std::function<void(KVComponent&)> edit_connections;

    // ViewSimulation.
    bool is_running() const override { return m_control->IsSimulating(); }
    bool is_paused() const override { return m_control->IsSimulationHalted(); }
    KVCommand* current_icon() const override;

    // ComponentWindowHost.
    CKelvarDoc& Document() override { return m_document; }
    bool IsSimulating() const override { return m_control->IsSimulating(); }
    void select_component(KVComponent* component) override;
    void on_component_command(int command) override;
    void place_top_right(QWidget& window) override;
    bool pre_translate_key(QKeyEvent& event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool owns_widget(const QObject* object) const;
    void rebuild_attached_menu();
    void EditComponentProperties(KVComponent& component);
    void DeleteSelectedComponent();

    CKelvarDoc& m_document;
    tessarin_host::KVComponentHost* m_host;
    QtSimQueue m_queue;
    QtSimTimer m_qt_timer;
    DialogWait m_dialog_wait;
    QMdiArea* m_area;
    PicWindow* m_pic;
    ::CallStackWindow* m_call_stack;
    ::VariablesWindow* m_variables;
    ::AnalogueWindow* m_analogue;
    QMenu* m_attached_menu;
    std::unique_ptr<SimScreen> m_screen;
    std::unique_ptr<KVSimControl> m_control;
    std::map<const KVFlowline*, CKelvarView*> m_views;
    std::map<const KVComponent*, CComponentWnd*> m_component_windows;
};
