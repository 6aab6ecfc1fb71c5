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
// Short names for the menu_flags cells below. The flags are bits joined with |, so a row that
// needs a further flag adds it the same way and keeps the ones it has.
constexpr unsigned BOTH = NO_DOCUMENT_TOO;
constexpr unsigned GROUP_BOTH = GROUP | NO_DOCUMENT_TOO;

// Wraps a key pressed without a modifier, such as F9 or Delete, so that it has the type Qt gives
// to Qt::CTRL | Qt::Key_N. A row's keys list can then mix both forms.
QKeyCombination key(Qt::Key k) { return QKeyCombination(k); }

// A toolbar button that takes its picture from the Qt style. The slot numbers do not follow the
// order of the rows: Run, Step Into, Step Over, Pause and Stop stand in that order below but have
// the slots 51, 54, 55, 52 and 53. Moving a row therefore leaves its slot as it was.
ToolbarButton standard(int slot, QStyle::StandardPixmap picture) { return {slot, false, picture}; }
// The counterpart of standard(): the flag is true and no style picture is named, so that member
// keeps its default.
ToolbarButton drawn(int slot) { return {slot, true}; }

// A frame command that shows or hides a window, its entry checked while the
// window shows.
template <bool (CMainFrame::*visible)() const, void (CMainFrame::*show)(bool)>
CommandRow toggle(CommandRow row) {
    // The caller's row brings the id, the texts and the help flag; the receiver and the two frame
    // functions are filled in here and replace whatever the caller put in those cells. The
    // window's two methods are template arguments, not function parameters, so the lambdas below
    // know them at compile time and need no captures.
    row.receiver = R::Frame;
    // The present state is read when the command runs, not when the table is built. A window that
    // shows gives visible() == true, so show(false) is called; a hidden one gets show(true).
    // Nothing is remembered between runs, so a window closed by other means still toggles the
    // right way.
    row.frame_run = [](CMainFrame& frame) { (frame.*show)(!(frame.*visible)()); };
    // Only the check mark is written. The enabled flag stays as the caller set it, which is true
    // in a fresh CommandState. A command that must also be greyed at times cannot use this
    // template; the components toolbox row writes its two functions out for that reason.
    row.frame_update = [](CMainFrame& frame, CommandState& state) { state.checked = (frame.*visible)(); };
    return row;
}

// An insert command: a button of the command toolbox, dragged onto a view.
CommandRow insert(int id, const char* prompt) {
    // These rows have no menu, text or keys, and they carry no frame_run, unlike the other rows
    // here whose receiver is the frame. The rule joins two conditions as bits. The id and the
    // prompt are what differs from one insert command to the next; command_rows() takes both from
    // the icon kinds, so a new insert command is added there and not in this file.
    return {.id = id,
            .menu_flags = IN_COMMAND_TOOLBOX,
            .prompt = prompt,
            .help_topic = true,
            .rule = NEEDS_VIEW | NOT_SIMULATING,
            .receiver = R::Frame};
}

// The rows of the File, Edit and View menus.
std::vector<CommandRow> file_edit_view_rows() {
    // The cells of a row must keep the order in which CommandRow declares its members, or the row
    // does not compile; a cell left out takes the member's default. Where a prompt holds a
    // newline, a sentence stands before it and a short name after it. The first entry of keys is
    // the one menu_text() shows, so Cut shows Ctrl+X while Shift+Del stays out of the menu text.
    // Rows without a menu, such as Select All, still tie keys and a receiver to their command. The
    // order of the rows here is the order command_rows() hands on.
    return {
        // ---- File ----
        {.id = ID_FILE_NEW,
         .menu = "&File",
         .text = "&New",
         .menu_flags = BOTH,
         .keys = {Qt::CTRL | Qt::Key_N},
         .button = standard(11, QStyle::SP_FileIcon),
         .prompt = "Create a new flowchart\nNew",
         .help_topic = true,
         .rule = IDLE,
         .receiver = R::Application},
        {.id = ID_FILE_OPEN,
         .menu = "&File",
         .text = "&Open...",
         .menu_flags = BOTH,
         .keys = {Qt::CTRL | Qt::Key_O},
         .button = standard(12, QStyle::SP_DialogOpenButton),
         .prompt = "Open an existing flowchart\nOpen",
         .help_topic = true,
         .rule = IDLE,
         .receiver = R::Application},
        {.id = ID_FILE_CLOSE,
         .menu = "&File",
         .text = "&Close",
         .prompt = "Close the flowchart\nClose",
         .help_topic = true,
         .rule = WAITS_FOR_RUN,
         .receiver = R::Document},
        {.id = ID_FILE_SAVE,
         .menu = "&File",
         .text = "&Save",
         .keys = {Qt::CTRL | Qt::Key_S},
         .button = standard(13, QStyle::SP_DialogSaveButton),
         .prompt = "Save the flowchart\nSave",
         .help_topic = true,
         .rule = WAITS_FOR_RUN,
         .receiver = R::Document},
        {.id = ID_FILE_SAVE_AS,
         .menu = "&File",
         .text = "Save &As...",
         .prompt = "Save the flowchart with a new name\nSave As",
         .help_topic = true,
         .rule = WAITS_FOR_RUN,
         .receiver = R::Document},
        {.id = ID_FILE_PRINT,
         .menu = "&File",
         .text = "&Print...",
         .menu_flags = GROUP,
         .keys = {Qt::CTRL | Qt::Key_P},
         .button = drawn(31),
         .prompt = "Print the flowchart\nPrint",
         .help_topic = true,
         .rule = IDLE,
         .receiver = R::Document},
        {.id = ID_FILE_PRINT_PREVIEW,
         .menu = "&File",
         .text = "Print Pre&view",
         .prompt = "Show the printed pages\nPrint Preview",
         .help_topic = true,
         .rule = IDLE,
         .receiver = R::Document},
        {.id = ID_FILE_PRINT_SETUP,
         .menu = "&File",
         .text = "P&rint Setup...",
         .menu_flags = BOTH,
         .prompt = "Change the printer and printing options\nPrint Setup",
         .help_topic = true,
         .rule = WAITS_FOR_RUN,
         .receiver = R::Application},
        {.id = ID_TARGET_PIC,
         .menu = "&File",
         .text = "Tar&get PIC...",
         .menu_flags = GROUP,
         .prompt = "Choose the target PIC of the flowchart\nTarget PIC",
         .help_topic = true,
         .rule = IDLE,
         .receiver = R::Document},
        {.id = RECENT_FILES_PLACE,
         .menu = "&File",
         .text = "",
         .menu_flags = GROUP_BOTH,
         .rule = IDLE,
         .receiver = R::Application},
        {.id = ID_APP_EXIT,
         .menu = "&File",
         .text = "E&xit",
         .menu_flags = BOTH,
         .prompt = "Quit Tessarin\nExit",
         .help_topic = true,
         .receiver = R::Application},

        // ---- Edit ----
        {.id = ID_EDIT_CUT,
         .menu = "&Edit",
         .text = "Cu&t",
         .keys = {Qt::CTRL | Qt::Key_X, Qt::SHIFT | Qt::Key_Delete},
         .button = drawn(21),
         .prompt = "Cut the selection to the clipboard\nCut",
         .help_topic = true,
         .receiver = R::View},
        {.id = ID_EDIT_COPY,
         .menu = "&Edit",
         .text = "&Copy",
         .keys = {Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_Insert},
         .button = drawn(22),
         .prompt = "Copy the selection to the clipboard\nCopy",
         .help_topic = true,
         .receiver = R::View},
        {.id = ID_EDIT_PASTE,
         .menu = "&Edit",
         .text = "&Paste",
         .keys = {Qt::CTRL | Qt::Key_V, Qt::SHIFT | Qt::Key_Insert},
         .button = drawn(23),
         .prompt = "Insert the clipboard's icons\nPaste",
         .help_topic = true,
         .receiver = R::View},
        {.id = ID_EDIT_DELETE,
         .menu = "&Edit",
         .text = "&Delete",
         .keys = {key(Qt::Key_Delete)},
         .prompt = "Delete the selection\nDelete",
         .help_topic = true,
         .receiver = R::View},
        {.id = ID_TOGGLE_BREAKPOINT,
         .menu = "&Edit",
         .text = "Toggle &Breakpoint",
         .menu_flags = GROUP,
         .keys = {key(Qt::Key_F9)},
         .prompt = "Set or clear a breakpoint on the selected icon\nToggle Breakpoint",
         .help_topic = true,
         .receiver = R::View},
        {.id = ID_CLEAR_BREAKPOINTS,
         .menu = "&Edit",
         .text = "Clear All Breakpoints",
         .prompt = "Clear every breakpoint\nClear Breakpoints",
         .help_topic = true,
         .receiver = R::Document},
        {.id = ID_EDIT_VARIABLES,
         .menu = "&Edit",
         .text = "&Variables...",
         .menu_flags = GROUP,
         .prompt = "Edit the flowchart's variables\nVariables",
         .help_topic = true,
         .rule = IDLE,
         .receiver = R::Document},
        {.id = ID_KEY_MAPPINGS,
         .menu = "&Edit",
         .text = "&Key Mappings...",
         .prompt = "Edit component key mappings\nKey mappings",
         .help_topic = true,
         .rule = IDLE,
         .receiver = R::Document},
        {.id = ID_ICON_PROPERTIES,
         .menu = "&Edit",
         .text = "Pr&operties...",
         .menu_flags = GROUP,
         .prompt = "Edit the selected icon's properties\nProperties",
         .help_topic = true,
         .receiver = R::View},
        {.id = ID_EDIT_SELECT_ALL, .keys = {Qt::CTRL | Qt::Key_A}, .receiver = R::View},
        {.id = ID_EDIT_UNDO, .keys = {Qt::CTRL | Qt::Key_Z, Qt::ALT | Qt::Key_Backspace}, .receiver = R::None},

        // ---- View ----
        toggle<&CMainFrame::IsCommandToolboxVisible, &CMainFrame::ShowCommandToolbox>(
            {.id = ID_VIEW_COMMAND_TOOLBOX,
             .menu = "&View",
             .text = "Command Toolbo&x",
             .prompt = "Show or hide the command toolbox\nCommand Toolbox",
             .help_topic = true}),
        {.id = ID_VIEW_COMPONENTS_TOOLBOX,
         .menu = "&View",
         .text = "&ComponentsToolbox",
         .prompt = "Show or hide the components toolbox\nComponents Toolbox",
         .help_topic = true,
         .receiver = R::Frame,
         .frame_run = [](CMainFrame& frame) { frame.ShowComponentsToolbox(!frame.IsComponentsToolboxVisible()); },
         .frame_update =
             [](CMainFrame& frame, CommandState& state) {
                 // Asked once, so that both flags below rest on the same answer. This row sets
                 // enabled as well as checked, which toggle() does not do.
                 const bool any = frame.has_component_buttons();
                 state.enabled = any;
                 // Without component buttons the entry is unchecked as well as disabled, whatever
                 // the window's own state, and the window is not asked at all because && stops at
                 // the first false. With buttons, the check mark follows the window.
                 state.checked = any && frame.IsComponentsToolboxVisible();
             }},
        toggle<&CMainFrame::IsPicWindowVisible, &CMainFrame::ShowPicWindow>({.id = ID_VIEW_PIC,
                                                                             .menu = "&View",
                                                                             .text = "&PIC",
                                                                             .prompt = "Show or hide the PIC\nPIC",
                                                                             .help_topic = true}),
        {.id = ID_VIEW_VARIABLES,
         .menu = "&View",
         .text = "&Variables",
         .prompt = "Show or hide the simulated variables\nVariables",
         .help_topic = true,
         .receiver = R::Simulation,
         .sim_run = &KVSimControl::OnViewVariables},
        {.id = ID_VIEW_CALL_STACK,
         .menu = "&View",
         .text = "Call Stac&k",
         .prompt = "Show or hide the call stack\nCall Stack",
         .help_topic = true,
         .receiver = R::Simulation,
         .sim_run = &KVSimControl::OnViewCallStack},
        {.id = ID_VIEW_ATTACHED_COMPONENTS,
         .menu = "&View",
         .text = "&Attached components",
         .prompt = "View components attached to the PIC",
         .help_topic = true,
         .receiver = R::None},
        {.id = ID_VIEW_ANALOGUE_INPUTS,
         .menu = "&View",
         .text = "Analo&gue Inputs",
         .prompt = "View microcontroller analogue inputs\nView analogue",
         .help_topic = true,
         .receiver = R::Simulation,
         .sim_run = &KVSimControl::OnViewAnalogueInputs},
        {.id = ID_ZOOM_25,
         .menu = "&View/&Zoom",
         .text = "&25%",
         .menu_flags = GROUP,
         .keys = {key(Qt::Key_F2)},
         .prompt = "Show the flowchart at a quarter size\nZoom 25%",
         .help_topic = true,
         .receiver = R::View},
        {.id = ID_ZOOM_50,
         .menu = "&View/&Zoom",
         .text = "&50%",
         .keys = {key(Qt::Key_F3)},
         .prompt = "Show the flowchart at half size\nZoom 50%",
         .help_topic = true,
         .receiver = R::View},
        {.id = ID_ZOOM_100,
         .menu = "&View/&Zoom",
         .text = "&100%",
         .keys = {key(Qt::Key_F4)},
         .prompt = "Show the flowchart at full size\nZoom 100%",
         .help_topic = true,
         .receiver = R::View},
        {.id = ID_VIEW_TOOLBAR,
         .menu = "&View",
         .text = "&Toolbar",
         .menu_flags = GROUP_BOTH,
         .prompt = "Show or hide the toolbar\nToolbar",
         .help_topic = true,
         .receiver = R::Frame,
         .frame_run = [](CMainFrame& frame) { frame.toolbar()->setVisible(!frame.toolbar()->isVisible()); },
         .frame_update = [](CMainFrame& frame, CommandState& state) { state.checked = frame.toolbar()->isVisible(); }},
        {.id = ID_VIEW_STATUS_BAR,
         .menu = "&View",
         .text = "&Status Bar",
         .menu_flags = BOTH,
         .prompt = "Show or hide the status bar\nStatus Bar",
         .help_topic = true,
         .receiver = R::Frame,
         .frame_run = [](CMainFrame& frame) { frame.statusBar()->setVisible(!frame.statusBar()->isVisible()); },
         .frame_update = [](CMainFrame& frame,
                            CommandState& state) { state.checked = frame.statusBar()->isVisible(); }},
    };
}

// The rows of the Macro, Run, Window and Help menus, of the context menus and
// of the command toolbox.
std::vector<CommandRow> other_rows() {
    // The cell that names the work depends on the receiver. The simulation rows hold a pointer to
    // a KVSimControl method in sim_run, the frame rows hold a lambda in frame_run, and the rows
    // for the view, the document and the application hold neither. Several pairs share a key and
    // differ by Shift: F5 runs and Shift+F5 stops, F8 steps into and Shift+F8 steps over, F6 and
    // Shift+F6 go to the next and the previous window. The entries of the Icons context menu have
    // ids of their own, apart from those of the Edit menu, so a change to one of two matching
    // entries must be made in both places.
    return {
        // ---- Macro ----
        {.id = ID_MACRO_NEW,
         .menu = "&Macro",
         .text = "&New...",
         .keys = {Qt::CTRL | Qt::Key_M},
         .prompt = "Create a new macro\nNew Macro",
         .help_topic = true,
         .rule = IDLE,
         .receiver = R::Document},
        {.id = ID_MACRO_EDIT,
         .menu = "&Macro",
         .text = "&Edit/Delete...",
         .prompt = "Edit or delete a macro\nEdit Macro",
         .help_topic = true,
         .rule = NOT_SIMULATING,
         .receiver = R::Document},
        {.id = ID_MACRO_DESCRIPTION,
         .menu = "&Macro",
         .text = "&Description...",
         .prompt = "Describe the macro\nDescription",
         .help_topic = true,
         .rule = IDLE,
         .receiver = R::Document},
        {.id = ID_MACRO_EXPORT,
         .menu = "&Macro",
         .text = "E&xport...",
         .menu_flags = GROUP,
         .prompt = "Export the macro to a file\nExport",
         .help_topic = true,
         .rule = IDLE,
         .receiver = R::Document},
        {.id = ID_MACRO_IMPORT,
         .menu = "&Macro",
         .text = "&Import...",
         .prompt = "Import a macro from a file\nImport",
         .help_topic = true,
         .rule = IDLE,
         .receiver = R::Document},

        // ---- Run ----
        {.id = ID_SIM_RUN,
         .menu = "&Run",
         .text = "Go/Continue",
         .keys = {key(Qt::Key_F5)},
         .button = standard(51, QStyle::SP_MediaPlay),
         .prompt = "Start the flowchart simulation\nRun",
         .help_topic = true,
         .rule = WAITS_FOR_RUN,
         .receiver = R::Simulation,
         .sim_run = &KVSimControl::SimulationGo},
        {.id = ID_SIM_STEP_INTO,
         .menu = "&Run",
         .text = "Step Into",
         .keys = {key(Qt::Key_F8)},
         .button = standard(54, QStyle::SP_ArrowDown),
         .prompt = "Step into an icon\nStep Into",
         .help_topic = true,
         .rule = WAITS_FOR_RUN,
         .receiver = R::Simulation,
         .sim_run = &KVSimControl::OnSimStepInto},
        {.id = ID_SIM_STEP_OVER,
         .menu = "&Run",
         .text = "Step Over",
         .keys = {Qt::SHIFT | Qt::Key_F8},
         .button = standard(55, QStyle::SP_ArrowRight),
         .prompt = "Step over an icon\nStep Over",
         .help_topic = true,
         .rule = WAITS_FOR_RUN,
         .receiver = R::Simulation,
         .sim_run = &KVSimControl::OnSimStepOver},
        {.id = ID_SIM_PAUSE,
         .menu = "&Run",
         .text = "Pause",
         .keys = {key(Qt::Key_F7)},
         .button = standard(52, QStyle::SP_MediaPause),
         .prompt = "Pause the simulation\nPause",
         .help_topic = true,
         .rule = WAITS_FOR_RUN,
         .receiver = R::Simulation,
         .sim_run = &KVSimControl::OnSimPause},
        {.id = ID_SIM_STOP,
         .menu = "&Run",
         .text = "Stop",
         .keys = {Qt::SHIFT | Qt::Key_F5},
         .button = standard(53, QStyle::SP_MediaStop),
         .prompt = "Stop simulation\nStop",
         .help_topic = true,
         .rule = WAITS_FOR_RUN,
         .receiver = R::Simulation,
         .sim_run = &KVSimControl::OnSimStop},
        {.id = ID_CLOCK_SPEED,
         .menu = "&Run",
         .text = "Clock Speed...",
         .menu_flags = GROUP,
         .prompt = "Set the clock speed\nClock Speed",
         .help_topic = true,
         .rule = IDLE,
         .receiver = R::Document},
        {.id = ID_COMPILE_TO_PIC,
         .menu = "&Run",
         .text = "Compile to PIC...",
         .menu_flags = GROUP,
         .prompt = "Compile the flowchart and send it to the PIC\nCompile to PIC",
         .help_topic = true,
         .rule = IDLE,
         .receiver = R::Document},
        {.id = ID_COMPILE_TO_ASM,
         .menu = "&Run",
         .text = "Compile to ASM...",
         .prompt = "Compile the flowchart to an assembly file\nCompile to ASM",
         .help_topic = true,
         .rule = IDLE,
         .receiver = R::Document},
        {.id = ID_COMPILER_OPTIONS,
         .menu = "&Run",
         .text = "Compiler Options...",
         .prompt = "Set where the compiler, assembler and programmer are\nCompiler Options",
         .help_topic = true,
         .rule = WAITS_FOR_RUN,
         .receiver = R::Application},

        // ---- Window ----
        {.id = ID_WINDOW_CASCADE,
         .menu = "&Window",
         .text = "&Cascade",
         .prompt = "Arrange the windows overlapped\nCascade",
         .help_topic = true,
         .receiver = R::Frame,
         .frame_run = [](CMainFrame& frame) { frame.cascade_views(); }},
        {.id = ID_WINDOW_TILE,
         .menu = "&Window",
         .text = "&Tile",
         .prompt = "Arrange the windows side by side\nTile",
         .help_topic = true,
         .receiver = R::Frame,
         .frame_run = [](CMainFrame& frame) { frame.mdi_area()->tileSubWindows(); }},
        {.id = ID_WINDOW_ARRANGE,
         .menu = "&Window",
         .text = "&Arrange Icons",
         .prompt = "Arrange the icons of minimised windows\nArrange Icons",
         .help_topic = true,
         .receiver = R::Frame,
         .frame_run = [](CMainFrame&) {}},
        {.id = ID_NEXT_PANE,
         .keys = {key(Qt::Key_F6)},
         .receiver = R::Frame,
         .frame_run = [](CMainFrame& frame) { frame.mdi_area()->activateNextSubWindow(); }},
        {.id = ID_PREV_PANE,
         .keys = {Qt::SHIFT | Qt::Key_F6},
         .receiver = R::Frame,
         .frame_run = [](CMainFrame& frame) { frame.mdi_area()->activatePreviousSubWindow(); }},

        // ---- Help ----
        {.id = ID_HELP_FINDER,
         .menu = "&Help",
         .text = "&Help Topics",
         .menu_flags = BOTH,
         .prompt = "List the help topics\nHelp Topics",
         .help_topic = true,
         .receiver = R::Application},
        {.id = ID_APP_ABOUT,
         .menu = "&Help",
         .text = "&About Tessarin...",
         .menu_flags = GROUP_BOTH,
         .button = standard(41, QStyle::SP_MessageBoxQuestion),
         .prompt = "Show the program's version\nAbout",
         .help_topic = true,
         .rule = WAITS_FOR_RUN,
         .receiver = R::Application},
        {.id = ID_HELP, .keys = {key(Qt::Key_F1)}, .receiver = R::Application},

        // ---- the context menus ----
        {.id = ID_COMPONENT_DELETE,
         .menu = "Components",
         .text = "&Delete",
         .help_topic = true,
         .rule = NOT_SIMULATING,
         .receiver = R::Document},
        {.id = ID_COMPONENT_CONNECTIONS,
         .menu = "Components",
         .text = "&Component Connections...",
         .help_topic = true,
         .rule = NOT_SIMULATING,
         .receiver = R::Document},
        {.id = ID_COMPONENT_PROPERTIES,
         .menu = "Components",
         .text = "&Properties...",
         .help_topic = true,
         .rule = NOT_SIMULATING,
         .receiver = R::Document},
        {.id = ID_POPUP_CUT, .menu = "Icons", .text = "&Cut", .help_topic = true, .receiver = R::View},
        {.id = ID_POPUP_COPY, .menu = "Icons", .text = "Co&py", .help_topic = true, .receiver = R::View},
        {.id = ID_POPUP_PASTE, .menu = "Icons", .text = "&Paste", .help_topic = true, .receiver = R::View},
        {.id = ID_POPUP_DELETE, .menu = "Icons", .text = "&Delete", .help_topic = true, .receiver = R::View},
        {.id = ID_POPUP_BREAKPOINT,
         .menu = "Icons",
         .text = "Toggle Breakpoint",
         .menu_flags = GROUP,
         .help_topic = true,
         .receiver = R::View},
        {.id = ID_POPUP_PROPERTIES,
         .menu = "Icons",
         .text = "Pr&operties...",
         .menu_flags = GROUP,
         .help_topic = true,
         .receiver = R::View},
    };
}

}  // namespace

// Gives the whole table as one list: the File, Edit and View rows, then the other menus and the
// context menus, then the insert commands in the order of the icon kinds. The list is built at the
// first call and lives until the program ends, so callers may keep the span and pointers to its
// rows. find_command() relies on that.
std::span<const CommandRow> command_rows() {
    // Being const, the vector cannot grow after it is built. A later push_back could move the rows
    // to new memory and leave every kept pointer dangling. The language also sees to it that two
    // threads making the first call at once build it a single time.
    static const std::vector<CommandRow> rows = [] {
        std::vector<CommandRow> all = file_edit_view_rows();
        // The temporary vector lives until the loop ends, and its rows are taken by non-const
        // reference so that they can be moved out instead of copied.
        for (CommandRow& row : other_rows()) all.push_back(std::move(row));
        // The command toolbox: the insert commands of the icon kinds.
        for (const IconKind& kind : icon_kinds())
            for (const IconInsert& command : kind.inserts) all.push_back(insert(command.command, command.prompt));
        return all;
    }();
    // The span refers to the static vector and copies no row.
    return rows;
}

// Finds a command's row by its number, or gives null for a number that has none, so callers must
// test the result. The index is built at the first call, which builds the table too if nobody has
// asked for it yet. The returned pointer leads into the table itself and stays valid as long as
// the table does.
const CommandRow* find_command(int id) {
    static const std::map<int, const CommandRow*> by_id = [] {
        std::map<int, const CommandRow*> map;
        // emplace leaves an existing entry alone, so if two rows had the same id, the earlier one
        // would be found. The insert commands stand at the end of the table and would lose to a
        // menu row.
        for (const CommandRow& row : command_rows()) map.emplace(row.id, &row);
        return map;
    }();
    const auto found = by_id.find(id);
    return found != by_id.end() ? found->second : nullptr;
}

// Gives a key as the text shown beside a menu entry. PortableText keeps the names the same on each
// platform and in each language, as in Ctrl+N or Del. A function key with a modifier gets spaces
// around the plus: Shift+F5 becomes "Shift + F5", while F5 alone and Ctrl+N stay as Qt writes
// them.
QString key_text(QKeyCombination key) {
    QString text = QKeySequence(key).toString(QKeySequence::PortableText);
    // Qt numbers F1 to F35 without gaps, so two comparisons cover the whole group.
    const bool function_key = key.key() >= Qt::Key_F1 && key.key() <= Qt::Key_F35;
    // The names of function keys hold no plus, so each one found here is a separator, and
    // Ctrl+Shift+F5 would become "Ctrl + Shift + F5". Without the function key test, a shortcut on
    // the plus key itself, which Qt writes as Ctrl++, would have its key changed as well.
    if (function_key && key.keyboardModifiers() != Qt::NoModifier)
        text.replace(QLatin1Char('+'), QStringLiteral(" + "));
    return text;
}

// Joins an entry's text and its first key with a tab; a Qt menu draws what follows the tab in the
// shortcut column. The ampersand that marks the mnemonic stays in the text. Cut gives "Cu&t", a
// tab and "Ctrl+X"; Step Over gives "Step Over", a tab and "Shift + F8".
QString menu_text(const CommandRow& row) {
    QString text = QString::fromUtf8(row.text);
    // front() must not be called on an empty list, and a row without keys should end without a
    // stray tab. Since the first key alone is shown, reordering a row's keys changes what the menu
    // tells the user.
    if (!row.keys.empty()) text += QLatin1Char('\t') + key_text(row.keys.front());
    return text;
}

}  // namespace tessarin
