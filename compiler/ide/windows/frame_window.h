// The frame of the development environment: an MDI window with the menus,
// toolbar and status bar, and the one dispatch through which every command
// arrives by its id and goes where its row of the frame's commands sends it:
// to the frame's handler, the focused window or the builds.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/ide/windows/frame_commands.h"
#include "compiler/ide/windows/ide_commands.h"
#include "compiler/ide/windows/ide_state.h"
#include "compiler/ide/windows/options_dialogs.h"

namespace platform {
class ProcessRun;
}  // namespace platform
class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
class CBuildController;
class CChildWindow;
class CMessageTarget;
class CFileWindow;
class COutputWindow;
class COutputWindowSink;
class COutputSink;

class CFrameWindow : public QMainWindow {
public:
    explicit CFrameWindow(CIdeState& state);
    ~CFrameWindow() override;

    // Places the frame as it was when it last closed ([Appearance]); never
    // placed, from a sixth of the screen to its far corner, the window
    // manager's frame included once it has framed the window.
    void restore_placement();

    // What the frame does once it is made: late initialisation posted,
    // plug-in discovery, and the start file (when there is one) opened.
    void start(const std::string& program_folder);

    // The one dispatch of every command. True when the command was handled
    // (by a child window, the builds or the frame).
    bool command(int id);
    // The same, carried out later on the frame's own thread (as a posted command).
    void post_command(int id);

    CIdeState& state() { return m_state; }
    // The builds of the C windows, the project and the assembly windows.
    CBuildController& builds() const { return *m_builds; }
    QMdiArea* mdi_area() const { return m_mdi; }
    std::vector<CChildWindow*> children() const;
    // The child window that commands go to first: the active one, or null.
    CChildWindow* active_child() const;
    // The C or assembly window (with c_only the C window) that was in front last, or null.
    CChildWindow* last_source_window(bool c_only = false) const;
    // The edit control of the active C or assembly window, or null.
    CMessageTarget* active_source_edit() const;
    void activate(CChildWindow* child);
    // Adds a child window to the MDI area and shows it.
    void add_child(CChildWindow* child, const std::string& title);

    bool busy() const { return !m_state.commands_enabled; }
    // Makes the chip the target, as the status bar shows it.
    void set_target(const CDeviceInfo* chip);
    // Text of the status bar's field 0 (free), 1 (chip) or 2 (caret line).
    QString status_text(int part) const;
    void set_status_text(int part, const QString& text);
    // The File menu's recent-file items, newest first.
    std::vector<std::string> recent_file_items() const;
    QAction* action(int id) const;
    // Whether the command would do anything now, by the rule of its row (the
    // rules are below). Menu items and toolbar buttons are enabled by it.
    bool command_enabled(int id) const;
    void update_command_states();

    // The Output window, made on first use; owner is the window whose build fills it.
    COutputWindow* show_output_window(CChildWindow* owner);
    // The Output window with the reports it shows kept; made for the owner
    // when there is none.
    COutputWindow* output_window_kept(CChildWindow* owner);
    COutputSink* output_sink() const;
    // The reports other threads made so far are in the Output window now.
    void flush_reports();
    // Where a build puts its windows while they have no place of their own,
    // so that none hides another: the source on the left, what the build
    // made of it (assembly, listing) on the right, the Output window along
    // the bottom.
    enum class BuildArea { Source, Made, Output };
    QRect build_area(BuildArea area) const;
    void place_in(CChildWindow* child, BuildArea area);
    // A child window comes back where it was when it was last closed, as the
    // section of the settings keeps it (a window never placed stays put).
    static void restore_child_placement(CChildWindow* child, const std::string& section);
    static void save_child_placement(const CChildWindow& child, const std::string& section);
    void output_window_closing(COutputWindow* window);

    // Every source window compares its file with the disk (the application became active).
    void check_reload_all();
    // Files dropped onto the frame: the first is opened.
    void open_dropped(const std::vector<std::string>& paths);
    // The source window bound to the file (by its name or another name of
    // the same file), or null.
    CChildWindow* window_of_file(const std::string& path) const;
    // Opens the path as command 105 does, at once; the window, or null.
    CChildWindow* open_file(const std::string& path);
    void remember_recent_file(const std::string& path);

    // The dialogs that the commands run; tests hand in their answers.
    // File dialog: (open, filters) → the chosen path, or empty when cancelled.
    std::function<std::string(bool, const QStringList&)> choose_file;
    // The file dialog of every command that asks for a file name: the hook
    // when a test set it, else the file chooser with the filters (the first
    // one's extension is added to a name typed without one). start: the file
    // or folder it starts at; empty: the last folder chosen. The chosen path,
    // or empty when cancelled; the folder of a chosen path is remembered.
    // title and accept: the chooser's title and button when they are not
    // Open or Save As (a new project is named in "New Project" with "Create").
    std::string file_dialog(bool open, const QStringList& filters, const std::string& start = {},
                            const QString& title = {}, const QString& accept = {});
    // Colors dialog: edits the block in place; true for OK. Unset: the Colors dialog.
    std::function<bool(CColorsBlock&)> colors_dialog;
    // Font dialog: the chosen font, or nothing when cancelled.
    std::function<std::optional<QFont>(const QFont&)> font_dialog;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The table of the commands names the rules and handlers below.
    friend std::span<const CFrameCommand> frame_commands();

    void create_menus();
    int count_of_kind(int kind) const;
    // [Tools] (a PIC) or [SXTools] (an SX) key of the current chip's family.
    std::string tool_command(const char* key) const;
    void create_bars();
    QAction* add_command(QMenu* menu, int id, const QString& text);

    // When the commands are enabled. The focused window's commands need a C
    // or assembly window in front (the Listing and Output windows hold no
    // file and take no edits); Copy any window.
    bool source_in_front() const;
    bool window_in_front() const;
    bool project_open() const;
    // Build goes to the focused window, the project, or the only C window;
    // with [Build options] Compile off only an assembly window builds.
    bool can_build() const;
    bool can_compile() const;
    bool can_assemble() const;
    // An empty programmer or simulator command starts nothing: a button
    // that does nothing when pressed would look broken.
    bool can_program() const;
    bool can_simulate() const;

    // The frame's handlers of the commands.
    void new_file();
    void open_command();
    void exit() { close(); }
    template <int index>
    void open_recent_file() {
        open_recent(CMD_RECENT_FILE_1 + index);
    }
    void open_recent(int id);
    void open_file_buffer() { open_file(m_state.file_buffer); }
    void late_init();
    void find();
    void replace();
    void new_project();
    void open_project();
    void edit_project();
    // Lets the user choose the chip; the status bar shows the new one.
    void target();
    void simulate();
    void options();
    void build_options();
    void compile_options();
    void optimizations();
    void colors();
    void font();
    // Runs the code wizard; the file it wrote opens in a C window.
    void wizard();
    void default_libraries();
    void tile();
    // Window > Cascade: the windows piled, each at a size that can be worked in.
    void cascade();
    // Window > Arrange Icons: the minimised windows in rows along the
    // bottom of the area, from the left, a row further up when one is full.
    void arrange_icons();
    void help();
    void about();
    void enter_busy() { set_busy(true); }
    void leave_busy() { set_busy(false); }

    // Adds the window and loads its file; without the file, no window.
    CChildWindow* show_file_window(CFileWindow* child, const std::string& path);
    // A window opened while the Output window shows stands above it, as the
    // build's windows do, rather than over it.
    void keep_clear_of_output(CChildWindow* child);
    void update_recent_menu(const std::vector<std::string>& entries);
    void list_windows(QMenu* menu);
    void set_busy(bool busy);
    // Where the tools and the plug-in are looked for.
    std::string tool_folder() const;

    CIdeState& m_state;
    QMdiArea* m_mdi = nullptr;
    QToolBar* m_toolbar = nullptr;
    QLabel* m_status[3] = {nullptr, nullptr, nullptr};
    QMenu* m_file_menu = nullptr;
    QAction* m_recent_separator = nullptr;
    std::vector<QAction*> m_recent_actions;
    std::vector<QAction*> m_window_items;
    std::vector<QAction*> m_main_menus;  // hidden while busy
    QAction* m_busy_item = nullptr;
    std::map<int, QAction*> m_actions;
    COutputWindowSink* m_sink = nullptr;
    COutputWindow* m_output = nullptr;
    CBuildController* m_builds = nullptr;
    std::string m_program_folder;
    // The simulators Simulate started: each ends at the latest with the frame.
    std::vector<std::unique_ptr<platform::ProcessRun>> m_simulators;
    bool m_destroying = false;
    // Never placed: the frame's outside is to end at the screen's far corner
    // once the window manager has framed the window.
    bool m_reach_far_corner = false;
};

// Where a never-placed frame goes: from a sixth of the area's width and
// height to its far corner (the window manager's frame included).
QRect outside_from_a_sixth(const QRect& area);
