// CMainFrame: Tessarin's main window. It holds the flowchart windows, the
// menus, toolbar and status bar, the command and components toolboxes, the
// PIC and simulation windows and the attached components' windows, routes
// every command (view, document, child frame, this frame, application),
// relays the toolbox's drag and the simulator's tick, and keeps the windows'
// places.
//
// Its jobs lie in files of their own: main_frame.cpp (its life and settings),
// main_frame_commands.cpp (menus, toolbar, keys and the command route, made
// from command_table.h), main_frame_views.cpp (the flowchart windows),
// main_frame_windows.cpp (toolboxes, PIC, simulation and component windows)
// and main_frame_places.cpp (where the windows go).
#pragma once

#include "tessarin/app/child_frame.h"
#include "tessarin/app/command_router.h"
#include "tessarin/app/command_table.h"
#include "tessarin/app/recent_files.h"
#include "tessarin/app/saved_placement.h"
#include "tessarin/document/document.h"
#include "tessarin/simui/component_window.h"
#include "tessarin/simui/sim_windows.h"

#include <QMainWindow>
#include <QMargins>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CCommandToolbar;
class QAction;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMenu;
class QStyle;
class QToolBar;

namespace tessarin {

// What the frame asks of the application.
class FrameOwner {
public:
    virtual ~FrameOwner() = default;
    virtual CKelvarDoc* GetDocument() const = 0;
    // The document's receiver on the command route (null without a document).
    virtual CommandTarget* document_commands() = 0;
    virtual CommandTarget& app_commands() = 0;
    // Asks to save the document's changes and closes it; false when the user
    // cancelled (the document stays).
    virtual bool close_document() = 0;
    virtual std::string document_title() const = 0;
    virtual const RecentFileList& recent_files() const = 0;
    virtual bool IsSimulating() const = 0;
    // Whether the compiler, assembler or programmer run.
    virtual bool is_tool_running() const = 0;
    // One simulation step (the simulator's tick).
    virtual void SimulationTick() = 0;
    // Brings the view of the document's macro with that name forward,
    // opening it when needed (the Call Stack window's double click).
    virtual void ShowMacro(const std::string& /*name*/) {}
    // Says (once) that the program's own settings could not be written.
    virtual void TellSettingsNotWritten() {}
    // The component the ">" menu of its window was opened for.
    virtual void select_component(KVComponent* /*component*/) {}
};

// The three remembered visibilities of the simulation windows.
extern const char* const SIMULATION_DIALOGS_KEY;

class CMainFrame : public QMainWindow, public ComponentWindowHost, public WindowPlaces {
public:
    explicit CMainFrame(FrameOwner& owner);
    ~CMainFrame() override;

    // ---- commands ----
    // Runs a command through the route; false when no one handles it or it
    // is disabled.
    bool Execute(int id);
    // Enabled and checked as the route's update handlers say.
    CommandState query_command(int id);
    // Sets every menu entry, toolbar button and toolbox button from the
    // update handlers.
    void update_command_ui();
    CommandTable& commands() { return m_commands; }
    // The shown menu: 128 without a document, 129 with one.
    void show_menu(int menu);
    int shown_menu() const { return m_shown_menu; }
    // The menu bar's entry of a command (the first one), or null.
    QAction* menu_action(int id) const;
    QAction* toolbar_action(int id) const;
    // One of the context menus ("Components" or "Icons") with its entries
    // updated; its entries run their commands through the route.
    std::unique_ptr<QMenu> context_menu(const std::string& name);
    // The prompt shown in the status bar's message pane.
    QString status_prompt() const;
    void show_prompt(int id);
    // The status bar's pane of the simulated time ("Simulated time: 0.612 s"),
    // empty until a simulation runs.
    void show_simulated_time(double seconds);
    // Empties the pane: the flowchart whose time it showed has closed.
    void clear_simulated_time();
    QString simulated_time_text() const;

    // ---- flowchart windows ----
    // Opens a window with a view of the flowline; the first one maximised.
    CChildFrame* open_view(CKelvarDoc& document, KVFlowline& flowline);
    // The active flowchart window, or null.
    CChildFrame* active_child() const;
    std::vector<CChildFrame*> child_frames() const;
    QMdiArea* mdi_area() const { return m_mdi; }
    // Window > Cascade: the windows stepped down and right by a title bar,
    // each keeping most of the area, the active one on top.
    void cascade_views();
    // The caption: the program's name and the document's title, or, while
    // the active flowchart window is maximised, its caption in brackets.
    void update_title();
    void set_view_factory(ViewFactory factory) { m_view_factory = std::move(factory); }

    // ---- the relayed messages ----
    void on_icon_drop(int command_id, QPoint screen);
    void on_icon_drag_over(bool moving, QPoint screen);
    void on_icon_drag_start();
    // A tick after the document closed or the simulation ended does nothing.
    void OnSimTimer();

    // ---- toolboxes and simulation windows ----
    QToolBar* toolbar() const { return m_toolbar; }
    QDockWidget* command_toolbox() const { return m_command_dock; }
    QDockWidget* ComponentsToolbox() const { return m_components_dock; }
    void ShowCommandToolbox(bool show);
    bool IsCommandToolboxVisible() const;
    void ShowComponentsToolbox(bool show);
    bool IsComponentsToolboxVisible() const;
    // A components toolbox button: the class it adds, its picture file's
    // bytes (empty: the tip's text stands in) and its tip.
    struct ComponentButton {
        ClassId class_id;
        std::string picture;
        std::string tooltip;
    };
    // The registered components the toolbox offers (one button each, button i
    // carrying command 32825 + i; at most 50).
    void set_component_buttons(std::vector<ComponentButton> buttons);
    bool has_component_buttons() const { return !m_component_classes.empty(); }

    // The PIC window of the document, made again when its chip changes.
    int CreatePicWindow(CKelvarDoc& document);
    void DestroyPicWindow();
    void ShowPicWindow(bool show);
    bool IsPicWindowVisible() const;
    // The pins' states changed: a visible PIC window redraws them.
    void RedrawPicPins();
    ::PicWindow* get_pic_window() const { return m_pic; }
    // The simulation windows live from their first need (at the latest when
    // the frame has first shown, see place_simulation_windows) as long as the
    // frame; the simulation shows, hides, fills and makes them unavailable.
    ::VariablesWindow& get_variables_window() { return *simulation_windows().variables; }
    ::CallStackWindow& get_call_stack_window() { return *simulation_windows().call_stack; }
    ::AnalogueWindow& get_analogue_window() { return *simulation_windows().analogue; }
    void ShowVariablesWindow(bool show, bool remember);
    void ShowCallStackWindow(bool show, bool remember);
    void ShowAnalogueWindow(bool show, bool remember);
    // Whether each window is to show when a simulation starts (the View
    // menu's toggles set it while simulating; kept in the settings).
    bool variables_remembered() const { return m_variables_visible; }
    bool call_stack_remembered() const { return m_call_stack_visible; }
    bool analogue_remembered() const { return m_analogue_visible; }
    void set_remembered(bool variables, bool call_stack, bool analogue);

    // ---- component windows ----
    // Makes the window of a component of the document being loaded and lays
    // it out (at its stored place when the document's format keeps one).
    // False for a component that is not available here (the document reported
    // it with IDS_COMPONENT_NOT_REGISTERED while reading).
    bool AddComponentWindow(KVComponent& component, CKelvarDoc& document);
    // A component added from the toolbox: refused with IDS_ADC_COMPONENT_NEEDS_ADC when it is
    // analogue and the chip has no ADC channel.
    bool add_new_component_window(KVComponent& component, CKelvarDoc& document);
    ::CComponentWnd* FindComponentWindow(const KVComponent& component) const;
    void ShowComponentWindow(const KVComponent& component, bool show);
    // The window goes once the event that asked for it is over (the request
    // may come from the window's own menu); it is hidden at once.
    // Compares addresses only: the component may be gone already.
    void RemoveComponentWindow(const KVComponent* component);
    void remove_all_component_windows();
    bool IsComponentWindowVisible(const KVComponent& component) const;
    // Every component window's place into its component's record.
    void write_component_placements();
    // The entries of the View menu's attached-components pop-up (text and
    // command, in order); none leaves "&Attached components" a plain entry.
    struct AttachedEntry {
        std::string text;
        int command = 0;
    };
    void set_attached_components(std::vector<AttachedEntry> entries);
    // The pop-up hung under "&Attached components", or null while it has none.
    QMenu* AttachedComponentsMenu() const { return m_attached_popup; }

    // ---- places ----
    CSavedPlacement& Placement() { return m_placement; }
    // Puts a window at a corner of the client area: 1 top right, 2 bottom
    // left, 3 bottom right, any other top left; then the offsets.
    void PositionWindow(QWidget& window, int corner, int dx, int dy);
    // Where PositionWindow puts the window, with its frame's size.
    QRect corner_place(QWidget& window, int corner, int dx, int dy) const;
    // The window's place on the screen with the frame the window manager
    // draws around it, also before the window manager has drawn it.
    QRect outer_geometry(const QWidget& window) const override;
    bool moved_by_user(QWidget& window) override;
    // Moves a window so that its frame's top left corner lies at the place.
    // A window the window manager has not framed yet goes where the frame
    // it will get leaves it (as large as the others' frames), and is moved
    // once more if its frame turns out otherwise.
    void move_frame_to(QWidget& window, QPoint place) override;
    void settle_frame(QWidget& window) override;
    // After a window's frame settled: the floating windows it covers now
    // move clear of it (or it of them).
    void clear_after_settling(QWidget& window);
    // Settles the frames of the shown windows that came since they were put.
    void settle_awaited_frames();
    // Starts looking for the frames of the shown windows that wait for them.
    void watch_for_frames();
    void look_for_frames();
    // Every shown floating window stands in its whole frame where it was
    // put (or was put nowhere by this frame): the placement is settled.
    bool places_settled() const;
    // The window is placed otherwise than by move_frame_to (a stored place).
    void forget_place(QWidget& window);
    // The place this frame asked for, while the window's frame still lies
    // there or is being drawn around it there.
    std::optional<QPoint> place_still_held(const QWidget& window, QRect frame) const;
    // The frame the window manager draws around the frame's windows: that of
    // a shown window, or, while none is framed, the assumed one.
    QMargins decoration() const;
    // The frame assumed before the window manager has framed any window:
    // room for the style's caption above the window.
    void assume_decoration(QMargins margins) { m_assumed_decoration = margins; }
    void ArrangeSimulationWindows();
    // Lets the window manager show the frame (at most the time given): the
    // windows placed against its client area wait for the area's size.
    void wait_until_shown(int limit_ms = 2000);
    // The simulation windows' stored places, or their default ones; run once
    // the frame is laid out (the defaults lie against its client area).
    void place_simulation_windows();
    // Where the frame's windows may lie: the screen's available area below
    // the frame's menu bar.
    PlacementRect window_area() const override;
    // Moves the window to the place, or clear of the other visible windows
    // of the frame near it.
    void place_clear_of_others(QWidget& window, QRect place);
    // The free place for a window of the place's size nearest to the place:
    // inside the client area and over none of the others; none when there is
    // no room.
    std::optional<QPoint> free_place(QRect place, const std::vector<QRect>& others) const;
    // A window just shown that covers another floating window or reaches out
    // of the client area moves to the nearest free place, where there is one.
    void keep_shown_window_clear(QWidget& window);
    // The same for a window the simulation shows, which also keeps clear of
    // the flowchart drawn in the active window, so that the icon being run
    // stays in sight where there is room beside it.
    void keep_simulation_window_clear(QWidget& window);
    // Where the active flowchart window draws its icons, as far as they are
    // in sight, in screen coordinates (empty without one).
    QRect drawn_flowchart() const;
    // The same for a window placed where a document put it: it moves only
    // when it covers another window (older builds placed windows under the
    // chip's drawing without counting the caption).
    void keep_loaded_window_clear(QWidget& window);
    void SaveAllPlacements();
    // The screen rectangles of the shown windows that float over the
    // flowchart windows: PIC, simulation and component windows.
    std::vector<QRect> floating_windows() const;
    // The windows that float over the flowchart windows, shown or not (null
    // for those not made).
    std::vector<QWidget*> floating_window_list() const;
    // Where the floating windows are placed, in screen coordinates: the
    // client area less the strip at its right where a flowchart window's
    // vertical scroll bar stands, which a window there would cover.
    QRect client_area() const;
    // The width of that strip: a scroll bar and the frames around it.
    int scroll_bar_strip() const;

    // ---- ComponentWindowHost ----
    CKelvarDoc& Document() override;
    bool IsSimulating() const override { return m_owner.IsSimulating(); }
    void select_component(KVComponent* component) override { m_owner.select_component(component); }
    // The ">" menu's commands go along the frame's command route.
    void on_component_command(int command) override { Execute(command); }
    // At the top right, moved clear of the PIC, simulation and component
    // windows.
    void place_top_right(QWidget& window) override {
        await_floating_frame();
        place_clear_of_others(window, corner_place(window, 1, 0, 0));
    }
    // Under a window manager, waits a moment for the shown chip's window to
    // be framed while no floating window's frame is known yet.
    void await_floating_frame();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_toolbar();
    void build_toolboxes();
    void build_accelerators();
    void register_commands();
    void add_recent_files(QMenu& menu);
    // The recent files' entries at the end of the menu, made again as it opens.
    void place_recent_files(QMenu& menu);
    void fill_attached_menu();
    void list_windows(QMenu& menu);
    ::CComponentWnd* window_of(const KVComponent* component) const;
    // Moves a shown window that covers another floating window or the also
    // rectangle (or, with inside_client_area, reaches out of the client area)
    // to the nearest free place, where there is one.
    void keep_clear(QWidget& window, bool inside_client_area, QRect also);
    QAction* make_action(const QString& text, int id, QObject* parent);
    // The style of every menu of the frame (made once, the frame owns it).
    QStyle* menu_style();
    std::vector<CommandTarget*> Route();

    FrameOwner& m_owner;
    QMdiArea* m_mdi;
    QToolBar* m_toolbar = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_simulated_time = nullptr;
    QDockWidget* m_command_dock = nullptr;
    QDockWidget* m_components_dock = nullptr;
    CCommandToolbar* m_command_buttons = nullptr;
    QToolBar* m_component_buttons = nullptr;
    std::vector<ClassId> m_component_classes;
    ::PicWindow* m_pic = nullptr;
    // The three hidden simulation windows, made on first need: the first
    // picture of the frame does not wait for them.
    struct SimulationWindows {
        ::VariablesWindow* variables;
        ::CallStackWindow* call_stack;
        ::AnalogueWindow* analogue;
    };
    const SimulationWindows& simulation_windows();
    std::optional<SimulationWindows> m_simulation_windows;
    CSavedPlacement m_pic_placement;
    CSavedPlacement m_variables_placement;
    CSavedPlacement m_call_stack_placement;
    CSavedPlacement m_analogue_placement;
    std::vector<::CComponentWnd*> m_component_windows;
    // Keeps the floating windows on the screen as they grow.
    WindowKeeper* m_keeper = nullptr;
    std::vector<AttachedEntry> m_attached_entries;
    QMenu* m_attached_popup = nullptr;
    CSavedPlacement m_placement;
    std::optional<QMargins> m_assumed_decoration;
    // Looks now and then at the shown windows waiting for their frames.
    QTimer* m_frame_watch = nullptr;
    int m_frame_watch_ticks = 0;
    // The frame last seen around a floating window.
    mutable std::optional<QMargins> m_floating_decoration;
    bool m_call_stack_visible = true;
    bool m_variables_visible = true;
    bool m_analogue_visible = true;
    CommandRuleGate m_rules;
    CommandTable m_commands;
    CommandRouter m_router;
    ViewFactory m_view_factory;
    int m_shown_menu = 0;
    bool m_destroying = false;
    std::multimap<int, QAction*> m_menu_actions;
    QStyle* m_menu_style = nullptr;
    std::map<int, QAction*> m_toolbar_actions;
};

}  // namespace tessarin
