/*
 * Holds the fixed table that drives the frame's commands, and looks rows up in it by id. At
 * construction CFrameWindow walks the rows twice, first in create_menus for the menu items and
 * keys, then in create_bars for the toolbar, which reuses the actions the menus made. Later each
 * triggered or posted id comes back through command(), which finds its row and follows the row's
 * route to a handler, the active child window or the build controller. Enabling goes the same way:
 * command_enabled() finds the row and calls its predicate on the frame.
 */
#include "compiler/ide/windows/frame_commands.h"

#include <string>

#include "compiler/ide/windows/frame_window.h"
#include "compiler/ide/windows/ide_commands.h"
#include "compiler/support/programming_error.h"

namespace {

// The rows of this menu have to come first in the table: create_menus keeps the first popup it
// makes as m_file_menu, and update_recent_menu adds the recent files there.
const char* const FILE_MENU = "&File";
const char* const EDIT_MENU = "&Edit";
const char* const PROJECT_MENU = "&Project";
const char* const COMPILE_MENU = "&Compile";
const char* const OPTIONS_MENU = "&Options";
// create_menus compares the popup's title with its own literal "&Window" to decide which menu
// lists the open child windows. A changed text here, even a moved ampersand, would leave that list
// out unless the literal changes with it.
const char* const WINDOW_MENU = "&Window";
const char* const HELP_MENU = "&Help";

}  // namespace

// The colour editor offers no Undo. The recent files are listed below Exit
// once there are any; they share one entry of the help page.
std::span<const CFrameCommand> frame_commands() {
    using F = CFrameWindow;
    using K = QKeySequence;
    using P = CommandPicture;
    using R = CommandRoute;
    // Rows of one menu must stay together: create_menus starts a new popup whenever the menu text
    // differs from that of the popup before, so a stray row would open a second popup of the same
    // name. A row with a picture needs a menu and a text too, since create_bars uses the action
    // made from them without a null check. A row routed to frame or while_busy needs a handler,
    // which command() calls unchecked; the routes window and builds pass the id on instead. Fields
    // left out keep the defaults of CFrameCommand, so a row without a route goes to the frame.
    static const CFrameCommand table[] = {
        {.id = CMD_NEW,
         .menu = FILE_MENU,
         .text = "&New",
         .key = K::New,
         .picture = P::new_file,
         .tip = "New",
         .help_topic = "cmd100",
         .handler = &F::new_file},
        {.id = CMD_OPEN,
         .menu = FILE_MENU,
         .text = "&Open",
         .key = K::Open,
         .picture = P::open_file,
         .tip = "Open",
         .help_topic = "cmd101",
         .handler = &F::open_command},
        {.id = CMD_SAVE,
         .menu = FILE_MENU,
         .text = "&Save",
         .key = K::Save,
         .picture = P::save_file,
         .tip = "Save",
         .help_topic = "cmd102",
         .enabled = &F::source_in_front,
         .route = R::window},
        {.id = CMD_SAVE_AS,
         .menu = FILE_MENU,
         .text = "Save &As...",
         .help_topic = "cmd103",
         .enabled = &F::source_in_front,
         .route = R::window},
        {.id = CMD_EXIT, .menu = FILE_MENU, .text = "E&xit", .help_topic = "cmd104", .handler = &F::exit},
        {.id = CMD_RECENT_FILE_1, .menu = FILE_MENU, .help_topic = "cmd106", .handler = &F::open_recent_file<0>},
        {.id = CMD_RECENT_FILE_1 + 1, .menu = FILE_MENU, .help_topic = "cmd106", .handler = &F::open_recent_file<1>},
        {.id = CMD_RECENT_FILE_1 + 2, .menu = FILE_MENU, .help_topic = "cmd106", .handler = &F::open_recent_file<2>},
        {.id = CMD_RECENT_FILE_4, .menu = FILE_MENU, .help_topic = "cmd106", .handler = &F::open_recent_file<3>},

        {.id = CMD_CUT,
         .menu = EDIT_MENU,
         .text = "Cu&t",
         .key = K::Cut,
         .key_scope = KeyScope::edit_control,
         .help_topic = "cmd121",
         .enabled = &F::source_in_front,
         .route = R::window},
        {.id = CMD_COPY,
         .menu = EDIT_MENU,
         .text = "&Copy",
         .key = K::Copy,
         .key_scope = KeyScope::edit_control,
         .help_topic = "cmd122",
         .enabled = &F::window_in_front,
         .route = R::window},
        {.id = CMD_PASTE,
         .menu = EDIT_MENU,
         .text = "&Paste",
         .key = K::Paste,
         .key_scope = KeyScope::edit_control,
         .help_topic = "cmd123",
         .enabled = &F::source_in_front,
         .route = R::window},
        {.id = CMD_FIND,
         .menu = EDIT_MENU,
         .text = "&Find...",
         .key = K::Find,
         .help_topic = "cmd124",
         .enabled = &F::source_in_front,
         .handler = &F::find},
        {.id = CMD_REPLACE,
         .menu = EDIT_MENU,
         .text = "&Replace...",
         .help_topic = "cmd125",
         .enabled = &F::source_in_front,
         .handler = &F::replace},

        {.id = CMD_NEW_PROJECT,
         .menu = PROJECT_MENU,
         .text = "&New Project...",
         .help_topic = "cmd130",
         .handler = &F::new_project},
        {.id = CMD_OPEN_PROJECT,
         .menu = PROJECT_MENU,
         .text = "&Open Project...",
         .help_topic = "cmd131",
         .handler = &F::open_project},
        {.id = CMD_EDIT_PROJECT,
         .menu = PROJECT_MENU,
         .text = "&Edit Project...",
         .help_topic = "cmd135",
         .enabled = &F::project_open,
         .handler = &F::edit_project},
        {.id = CMD_TARGET, .menu = PROJECT_MENU, .text = "&Target...", .help_topic = "cmd136", .handler = &F::target},

        {.id = CMD_BUILD,
         .menu = COMPILE_MENU,
         .text = "&Build",
         .picture = P::build,
         .tip = "Build",
         .help_topic = "cmd140",
         .enabled = &F::can_build,
         .route = R::builds},
        {.id = CMD_COMPILE,
         .menu = COMPILE_MENU,
         .text = "&Compile",
         .picture = P::compile,
         .tip = "Compile",
         .help_topic = "cmd141",
         .enabled = &F::can_compile,
         .route = R::builds},
        {.id = CMD_ASSEMBLE,
         .menu = COMPILE_MENU,
         .text = "&Assemble",
         .picture = P::assemble,
         .tip = "Assemble",
         .help_topic = "cmd142",
         .enabled = &F::can_assemble,
         .route = R::builds},
        {.id = CMD_PROGRAM,
         .menu = COMPILE_MENU,
         .text = "&Program",
         .picture = P::program,
         .tip = "Program",
         .help_topic = "cmd143",
         .enabled = &F::can_program,
         .route = R::builds},
        {.id = CMD_SIMULATE,
         .menu = COMPILE_MENU,
         .text = "&Simulate",
         .help_topic = "cmd144",
         .enabled = &F::can_simulate,
         .handler = &F::simulate},

        {.id = CMD_OPTIONS,
         .menu = OPTIONS_MENU,
         .text = "&Options...",
         .help_topic = "cmd150",
         .handler = &F::options},
        {.id = CMD_BUILD_OPTIONS,
         .menu = OPTIONS_MENU,
         .text = "&Build options...",
         .help_topic = "cmd151",
         .handler = &F::build_options},
        {.id = CMD_COMPILE_OPTIONS,
         .menu = OPTIONS_MENU,
         .text = "Co&mpile options...",
         .help_topic = "cmd152",
         .handler = &F::compile_options},
        {.id = CMD_OPTIMIZATIONS,
         .menu = OPTIONS_MENU,
         .text = "Optimi&zations...",
         .help_topic = "cmd153",
         .handler = &F::optimizations},
        {.id = CMD_COLORS, .menu = OPTIONS_MENU, .text = "Co&lors...", .help_topic = "cmd154", .handler = &F::colors},
        {.id = CMD_FONT, .menu = OPTIONS_MENU, .text = "&Font...", .help_topic = "cmd155", .handler = &F::font},
        {.id = CMD_WIZARD, .menu = OPTIONS_MENU, .text = "&Wizard...", .help_topic = "cmd156", .handler = &F::wizard},
        {.id = CMD_DEFAULT_LIBRARIES,
         .menu = OPTIONS_MENU,
         .text = "&Default libraries...",
         .help_topic = "cmd157",
         .handler = &F::default_libraries},

        {.id = CMD_TILE, .menu = WINDOW_MENU, .text = "&Tile", .help_topic = "cmd170", .handler = &F::tile},
        {.id = CMD_CASCADE, .menu = WINDOW_MENU, .text = "&Cascade", .help_topic = "cmd171", .handler = &F::cascade},
        {.id = CMD_ARRANGE_ICONS,
         .menu = WINDOW_MENU,
         .text = "Arrange &Icons",
         .help_topic = "cmd172",
         .handler = &F::arrange_icons},

        {.id = CMD_HELP,
         .menu = HELP_MENU,
         .text = "&Help",
         .key = K::HelpContents,
         .help_topic = "cmd161",
         .handler = &F::help},
        {.id = CMD_ABOUT, .menu = HELP_MENU, .text = "&About", .help_topic = "cmd160", .handler = &F::about},

        // Posted by the frame itself and by the builds.
        {.id = CMD_OPEN_FILE_BUFFER, .handler = &F::open_file_buffer},
        {.id = CMD_LATE_INIT, .handler = &F::late_init},
        {.id = CMD_BUSY, .route = R::while_busy, .handler = &F::enter_busy},
        {.id = CMD_IDLE, .route = R::while_busy, .handler = &F::leave_busy},
    };
    // The table is static, built at the first call, so the span and references to its rows stay
    // valid after the return. The recent-file rows have no text and get no action in create_menus,
    // yet must be here: update_recent_menu numbers its entries from CMD_RECENT_FILE_1, so the
    // third entry has i = 2 and reaches open_recent_file<2>.
    return table;
}

// Both command() and command_enabled() rely on this, the latter for every id in m_actions at each
// update of the states. An action whose id has no row therefore fails at the next update, before
// anyone clicks it.
const CFrameCommand& frame_command(int id) {
    // A linear search where the first match wins, so ids must be unique: the handler of a second
    // row with the same id would never be reached.
    for (const CFrameCommand& row : frame_commands())
        if (row.id == id) return row;
    // Must not return, as there is no row to give back a reference to. The temporary string lives
    // until the call ends, which keeps the c_str() pointer valid during it.
    programming_error(
        ("the frame was given command " + std::to_string(id) + ", which has no row in its table").c_str());
}
