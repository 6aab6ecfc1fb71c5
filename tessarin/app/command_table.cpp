// The rows of Tessarin's command table, in the order of the menus.
#include "tessarin/app/command_table.h"

#include "tessarin/app/command_router.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/document/icon_kind.h"
#include "tessarin/sim/sim_control.h"

#include <QKeySequence>
#include <QMdiArea>
#include <QStatusBar>
#include <QToolBar>

#include <map>

namespace tessarin {

namespace {

using R = Receiver;
using Keys = std::vector<QKeyCombination>;
constexpr unsigned BOTH = NO_DOCUMENT_TOO;
constexpr unsigned GROUP_BOTH = GROUP | NO_DOCUMENT_TOO;

QKeyCombination key(Qt::Key k) { return QKeyCombination(k); }

ToolbarButton standard(int slot, QStyle::StandardPixmap picture) { return {slot, false, picture}; }
ToolbarButton drawn(int slot) { return {slot, true}; }

CommandRow row(int id, const char* menu, const char* text, unsigned flags, Keys keys, ToolbarButton button,
               const char* prompt, bool help_topic, unsigned rule, Receiver receiver,
               void (*frame_run)(CMainFrame&) = nullptr, void (*frame_update)(CMainFrame&, CommandState&) = nullptr) {
    return {id,     menu,       text, flags,    std::move(keys), button,
            prompt, help_topic, rule, receiver, frame_run,       frame_update};
}

// A frame command that shows or hides a window, its entry checked while the
// window shows.
template <bool (CMainFrame::*visible)() const, void (CMainFrame::*show)(bool)>
CommandRow toggle(int id, const char* menu, const char* text, unsigned flags, const char* prompt) {
    return row(
        id, menu, text, flags, {}, {}, prompt, true, ALWAYS, R::Frame,
        [](CMainFrame& frame) { (frame.*show)(!(frame.*visible)()); },
        [](CMainFrame& frame, CommandState& state) { state.checked = (frame.*visible)(); });
}

CommandRow simulation(int id, const char* text, Keys keys, ToolbarButton button, const char* prompt, unsigned rule,
                      void (KVSimControl::*run)()) {
    return {id, "&Run", text, 0, std::move(keys), button, prompt, true, rule, R::Simulation, nullptr, nullptr, run};
}

CommandRow view_window(int id, const char* text, const char* prompt, void (KVSimControl::*run)()) {
    return {id, "&View", text, 0, {}, {}, prompt, true, ALWAYS, R::Simulation, nullptr, nullptr, run};
}

// An insert command: a button of the command toolbox, dragged onto a view.
CommandRow insert(int id, const char* prompt) {
    return {id, nullptr, nullptr, IN_COMMAND_TOOLBOX, {}, {}, prompt, true, NEEDS_VIEW | NOT_SIMULATING, R::Frame};
}

// The rows of the File, Edit and View menus.
std::vector<CommandRow> file_edit_view_rows() {
    return {
        // ---- File ----
        row(ID_FILE_NEW, "&File", "&New", BOTH, {Qt::CTRL | Qt::Key_N}, standard(11, QStyle::SP_FileIcon),
            "Create a new flowchart\nNew", true, IDLE, R::Application),
        row(ID_FILE_OPEN, "&File", "&Open...", BOTH, {Qt::CTRL | Qt::Key_O}, standard(12, QStyle::SP_DialogOpenButton),
            "Open an existing flowchart\nOpen", true, IDLE, R::Application),
        row(ID_FILE_CLOSE, "&File", "&Close", 0, {}, {}, "Close the flowchart\nClose", true, WAITS_FOR_RUN,
            R::Document),
        row(ID_FILE_SAVE, "&File", "&Save", 0, {Qt::CTRL | Qt::Key_S}, standard(13, QStyle::SP_DialogSaveButton),
            "Save the flowchart\nSave", true, WAITS_FOR_RUN, R::Document),
        row(ID_FILE_SAVE_AS, "&File", "Save &As...", 0, {}, {}, "Save the flowchart with a new name\nSave As", true,
            WAITS_FOR_RUN, R::Document),
        row(ID_FILE_PRINT, "&File", "&Print...", GROUP, {Qt::CTRL | Qt::Key_P}, drawn(31), "Print the flowchart\nPrint",
            true, IDLE, R::Document),
        row(ID_FILE_PRINT_PREVIEW, "&File", "Print Pre&view", 0, {}, {}, "Show the printed pages\nPrint Preview", true,
            IDLE, R::Document),
        row(ID_FILE_PRINT_SETUP, "&File", "P&rint Setup...", BOTH, {}, {},
            "Change the printer and printing options\nPrint Setup", true, WAITS_FOR_RUN, R::Application),
        row(ID_TARGET_PIC, "&File", "Tar&get PIC...", GROUP, {}, {},
            "Choose the target PIC of the flowchart\nTarget PIC", true, IDLE, R::Document),
        row(RECENT_FILES_PLACE, "&File", "", GROUP_BOTH, {}, {}, nullptr, false, IDLE, R::Application),
        row(ID_APP_EXIT, "&File", "E&xit", BOTH, {}, {}, "Quit Tessarin\nExit", true, ALWAYS, R::Application),

        // ---- Edit ----
        row(ID_EDIT_CUT, "&Edit", "Cu&t", 0, {Qt::CTRL | Qt::Key_X, Qt::SHIFT | Qt::Key_Delete}, drawn(21),
            "Cut the selection to the clipboard\nCut", true, ALWAYS, R::View),
        row(ID_EDIT_COPY, "&Edit", "&Copy", 0, {Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_Insert}, drawn(22),
            "Copy the selection to the clipboard\nCopy", true, ALWAYS, R::View),
        row(ID_EDIT_PASTE, "&Edit", "&Paste", 0, {Qt::CTRL | Qt::Key_V, Qt::SHIFT | Qt::Key_Insert}, drawn(23),
            "Insert the clipboard's icons\nPaste", true, ALWAYS, R::View),
        row(ID_EDIT_DELETE, "&Edit", "&Delete", 0, {key(Qt::Key_Delete)}, {}, "Delete the selection\nDelete", true,
            ALWAYS, R::View),
        row(ID_TOGGLE_BREAKPOINT, "&Edit", "Toggle &Breakpoint", GROUP, {key(Qt::Key_F9)}, {},
            "Set or clear a breakpoint on the selected icon\nToggle Breakpoint", true, ALWAYS, R::View),
        row(ID_CLEAR_BREAKPOINTS, "&Edit", "Clear All Breakpoints", 0, {}, {},
            "Clear every breakpoint\nClear Breakpoints", true, ALWAYS, R::Document),
        row(ID_EDIT_VARIABLES, "&Edit", "&Variables...", GROUP, {}, {}, "Edit the flowchart's variables\nVariables",
            true, IDLE, R::Document),
        row(ID_KEY_MAPPINGS, "&Edit", "&Key Mappings...", 0, {}, {}, "Edit component key mappings\nKey mappings", true,
            IDLE, R::Document),
        row(ID_ICON_PROPERTIES, "&Edit", "Pr&operties...", GROUP, {}, {},
            "Edit the selected icon's properties\nProperties", true, ALWAYS, R::View),
        row(ID_EDIT_SELECT_ALL, nullptr, nullptr, 0, {Qt::CTRL | Qt::Key_A}, {}, nullptr, false, ALWAYS, R::View),
        row(ID_EDIT_UNDO, nullptr, nullptr, 0, {Qt::CTRL | Qt::Key_Z, Qt::ALT | Qt::Key_Backspace}, {}, nullptr, false,
            ALWAYS, R::None),

        // ---- View ----
        toggle<&CMainFrame::IsCommandToolboxVisible, &CMainFrame::ShowCommandToolbox>(
            ID_VIEW_COMMAND_TOOLBOX, "&View", "Command Toolbo&x", 0,
            "Show or hide the command toolbox\nCommand Toolbox"),
        row(
            ID_VIEW_COMPONENTS_TOOLBOX, "&View", "&ComponentsToolbox", 0, {}, {},
            "Show or hide the components toolbox\nComponents Toolbox", true, ALWAYS, R::Frame,
            [](CMainFrame& frame) { frame.ShowComponentsToolbox(!frame.IsComponentsToolboxVisible()); },
            [](CMainFrame& frame, CommandState& state) {
                const bool any = frame.has_component_buttons();
                state.enabled = any;
                state.checked = any && frame.IsComponentsToolboxVisible();
            }),
        toggle<&CMainFrame::IsPicWindowVisible, &CMainFrame::ShowPicWindow>(ID_VIEW_PIC, "&View", "&PIC", 0,
                                                                            "Show or hide the PIC\nPIC"),
        view_window(ID_VIEW_VARIABLES, "&Variables", "Show or hide the simulated variables\nVariables",
                    &KVSimControl::OnViewVariables),
        view_window(ID_VIEW_CALL_STACK, "Call Stac&k", "Show or hide the call stack\nCall Stack",
                    &KVSimControl::OnViewCallStack),
        row(ID_VIEW_ATTACHED_COMPONENTS, "&View", "&Attached components", 0, {}, {},
            "View components attached to the PIC", true, ALWAYS, R::None),
        view_window(ID_VIEW_ANALOGUE_INPUTS, "Analo&gue Inputs", "View microcontroller analogue inputs\nView analogue",
                    &KVSimControl::OnViewAnalogueInputs),
        row(ID_ZOOM_25, "&View/&Zoom", "&25%", GROUP, {key(Qt::Key_F2)}, {},
            "Show the flowchart at a quarter size\nZoom 25%", true, ALWAYS, R::View),
        row(ID_ZOOM_50, "&View/&Zoom", "&50%", 0, {key(Qt::Key_F3)}, {}, "Show the flowchart at half size\nZoom 50%",
            true, ALWAYS, R::View),
        row(ID_ZOOM_100, "&View/&Zoom", "&100%", 0, {key(Qt::Key_F4)}, {}, "Show the flowchart at full size\nZoom 100%",
            true, ALWAYS, R::View),
        row(
            ID_VIEW_TOOLBAR, "&View", "&Toolbar", GROUP_BOTH, {}, {}, "Show or hide the toolbar\nToolbar", true, ALWAYS,
            R::Frame, [](CMainFrame& frame) { frame.toolbar()->setVisible(!frame.toolbar()->isVisible()); },
            [](CMainFrame& frame, CommandState& state) { state.checked = frame.toolbar()->isVisible(); }),
        row(
            ID_VIEW_STATUS_BAR, "&View", "&Status Bar", BOTH, {}, {}, "Show or hide the status bar\nStatus Bar", true,
            ALWAYS, R::Frame, [](CMainFrame& frame) { frame.statusBar()->setVisible(!frame.statusBar()->isVisible()); },
            [](CMainFrame& frame, CommandState& state) { state.checked = frame.statusBar()->isVisible(); }),
    };
}

// The rows of the Macro, Run, Window and Help menus, of the context menus and
// of the command toolbox.
std::vector<CommandRow> other_rows() {
    return {
        // ---- Macro ----
        row(ID_MACRO_NEW, "&Macro", "&New...", 0, {Qt::CTRL | Qt::Key_M}, {}, "Create a new macro\nNew Macro", true,
            IDLE, R::Document),
        row(ID_MACRO_EDIT, "&Macro", "&Edit/Delete...", 0, {}, {}, "Edit or delete a macro\nEdit Macro", true,
            NOT_SIMULATING, R::Document),
        row(ID_MACRO_DESCRIPTION, "&Macro", "&Description...", 0, {}, {}, "Describe the macro\nDescription", true, IDLE,
            R::Document),
        row(ID_MACRO_EXPORT, "&Macro", "E&xport...", GROUP, {}, {}, "Export the macro to a file\nExport", true, IDLE,
            R::Document),
        row(ID_MACRO_IMPORT, "&Macro", "&Import...", 0, {}, {}, "Import a macro from a file\nImport", true, IDLE,
            R::Document),

        // ---- Run ----
        simulation(ID_SIM_RUN, "Go/Continue", {key(Qt::Key_F5)}, standard(51, QStyle::SP_MediaPlay),
                   "Start the flowchart simulation\nRun", WAITS_FOR_RUN, &KVSimControl::SimulationGo),
        simulation(ID_SIM_STEP_INTO, "Step Into", {key(Qt::Key_F8)}, standard(54, QStyle::SP_ArrowDown),
                   "Step into an icon\nStep Into", WAITS_FOR_RUN, &KVSimControl::OnSimStepInto),
        simulation(ID_SIM_STEP_OVER, "Step Over", {Qt::SHIFT | Qt::Key_F8}, standard(55, QStyle::SP_ArrowRight),
                   "Step over an icon\nStep Over", WAITS_FOR_RUN, &KVSimControl::OnSimStepOver),
        simulation(ID_SIM_PAUSE, "Pause", {key(Qt::Key_F7)}, standard(52, QStyle::SP_MediaPause),
                   "Pause the simulation\nPause", WAITS_FOR_RUN, &KVSimControl::OnSimPause),
        simulation(ID_SIM_STOP, "Stop", {Qt::SHIFT | Qt::Key_F5}, standard(53, QStyle::SP_MediaStop),
                   "Stop simulation\nStop", WAITS_FOR_RUN, &KVSimControl::OnSimStop),
        row(ID_CLOCK_SPEED, "&Run", "Clock Speed...", GROUP, {}, {}, "Set the clock speed\nClock Speed", true, IDLE,
            R::Document),
        row(ID_COMPILE_TO_PIC, "&Run", "Compile to PIC...", GROUP, {}, {},
            "Compile the flowchart and send it to the PIC\nCompile to PIC", true, IDLE, R::Document),
        row(ID_COMPILE_TO_ASM, "&Run", "Compile to ASM...", 0, {}, {},
            "Compile the flowchart to an assembly file\nCompile to ASM", true, IDLE, R::Document),
        row(ID_COMPILER_OPTIONS, "&Run", "Compiler Options...", 0, {}, {},
            "Set where the compiler, assembler and programmer are\nCompiler Options", true, WAITS_FOR_RUN,
            R::Application),

        // ---- Window ----
        row(ID_WINDOW_CASCADE, "&Window", "&Cascade", 0, {}, {}, "Arrange the windows overlapped\nCascade", true,
            ALWAYS, R::Frame, [](CMainFrame& frame) { frame.cascade_views(); }),
        row(ID_WINDOW_TILE, "&Window", "&Tile", 0, {}, {}, "Arrange the windows side by side\nTile", true, ALWAYS,
            R::Frame, [](CMainFrame& frame) { frame.mdi_area()->tileSubWindows(); }),
        row(ID_WINDOW_ARRANGE, "&Window", "&Arrange Icons", 0, {}, {},
            "Arrange the icons of minimised windows\nArrange Icons", true, ALWAYS, R::Frame, [](CMainFrame&) {}),
        row(ID_NEXT_PANE, nullptr, nullptr, 0, {key(Qt::Key_F6)}, {}, nullptr, false, ALWAYS, R::Frame,
            [](CMainFrame& frame) { frame.mdi_area()->activateNextSubWindow(); }),
        row(ID_PREV_PANE, nullptr, nullptr, 0, {Qt::SHIFT | Qt::Key_F6}, {}, nullptr, false, ALWAYS, R::Frame,
            [](CMainFrame& frame) { frame.mdi_area()->activatePreviousSubWindow(); }),

        // ---- Help ----
        row(ID_HELP_FINDER, "&Help", "&Help Topics", BOTH, {}, {}, "List the help topics\nHelp Topics", true, ALWAYS,
            R::Application),
        row(ID_APP_ABOUT, "&Help", "&About Tessarin...", GROUP_BOTH, {}, standard(41, QStyle::SP_MessageBoxQuestion),
            "Show the program's version\nAbout", true, WAITS_FOR_RUN, R::Application),
        row(ID_HELP, nullptr, nullptr, 0, {key(Qt::Key_F1)}, {}, nullptr, false, ALWAYS, R::Application),

        // ---- the context menus ----
        row(ID_COMPONENT_DELETE, "Components", "&Delete", 0, {}, {}, nullptr, true, NOT_SIMULATING, R::Document),
        row(ID_COMPONENT_CONNECTIONS, "Components", "&Component Connections...", 0, {}, {}, nullptr, true,
            NOT_SIMULATING, R::Document),
        row(ID_COMPONENT_PROPERTIES, "Components", "&Properties...", 0, {}, {}, nullptr, true, NOT_SIMULATING,
            R::Document),
        row(ID_POPUP_CUT, "Icons", "&Cut", 0, {}, {}, nullptr, true, ALWAYS, R::View),
        row(ID_POPUP_COPY, "Icons", "Co&py", 0, {}, {}, nullptr, true, ALWAYS, R::View),
        row(ID_POPUP_PASTE, "Icons", "&Paste", 0, {}, {}, nullptr, true, ALWAYS, R::View),
        row(ID_POPUP_DELETE, "Icons", "&Delete", 0, {}, {}, nullptr, true, ALWAYS, R::View),
        row(ID_POPUP_BREAKPOINT, "Icons", "Toggle Breakpoint", GROUP, {}, {}, nullptr, true, ALWAYS, R::View),
        row(ID_POPUP_PROPERTIES, "Icons", "Pr&operties...", GROUP, {}, {}, nullptr, true, ALWAYS, R::View),
    };
}

}  // namespace

std::span<const CommandRow> command_rows() {
    static const std::vector<CommandRow> rows = [] {
        std::vector<CommandRow> all = file_edit_view_rows();
        for (CommandRow& row : other_rows()) all.push_back(std::move(row));
        // The command toolbox: the insert commands of the icon kinds.
        for (const IconKind& kind : icon_kinds())
            for (const IconInsert& command : kind.inserts) all.push_back(insert(command.command, command.prompt));
        return all;
    }();
    return rows;
}

const CommandRow* find_command(int id) {
    static const std::map<int, const CommandRow*> by_id = [] {
        std::map<int, const CommandRow*> map;
        for (const CommandRow& row : command_rows()) map.emplace(row.id, &row);
        return map;
    }();
    const auto found = by_id.find(id);
    return found != by_id.end() ? found->second : nullptr;
}

QString key_text(QKeyCombination key) {
    QString text = QKeySequence(key).toString(QKeySequence::PortableText);
    const bool function_key = key.key() >= Qt::Key_F1 && key.key() <= Qt::Key_F35;
    if (function_key && key.keyboardModifiers() != Qt::NoModifier)
        text.replace(QLatin1Char('+'), QStringLiteral(" + "));
    return text;
}

QString menu_text(const CommandRow& row) {
    QString text = QString::fromUtf8(row.text);
    if (!row.keys.empty()) text += QLatin1Char('\t') + key_text(row.keys.front());
    return text;
}

}  // namespace tessarin
