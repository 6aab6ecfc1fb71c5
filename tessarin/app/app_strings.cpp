#include "tessarin/app/app_strings.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/document/strings.h"
#include "tessarin/ui/command_toolbar.h"

#include <map>

namespace tessarin {

std::string app_string(int id) {
    static const std::map<int, std::string> table = {
        {IDS_MORE_FILES, "More Files..."},
        {IDS_OTHER_MACRO, "Macro"},
        {IDS_ADC_COMPONENT_NEEDS_ADC,
         "Unable to add this component as it requires a microcontroller that has at least one ADC port."},
        {IDS_UNEXPECTED_PROBLEM,
         "Tessarin has encountered a problem from which it is unable to recover. Please save your work and then "
         "close and re-start Tessarin."},
        {IDS_APP_TITLE, "Tessarin"},
        {IDS_IDLE_PROMPT, "Ready"},
    };
    const auto found = table.find(id);
    return found != table.end() ? found->second : tessarin_string(id);
}

std::string command_prompt(int id) {
    static const std::map<int, std::string> prompts = {
        {ID_FILE_NEW, "Create a new flowchart\nNew"},
        {ID_FILE_OPEN, "Open an existing flowchart\nOpen"},
        {ID_FILE_CLOSE, "Close the flowchart\nClose"},
        {ID_FILE_SAVE, "Save the flowchart\nSave"},
        {ID_FILE_SAVE_AS, "Save the flowchart with a new name\nSave As"},
        {ID_FILE_PRINT_SETUP, "Change the printer and printing options\nPrint Setup"},
        {ID_FILE_PRINT, "Print the flowchart\nPrint"},
        {ID_FILE_PRINT_PREVIEW, "Show the printed pages\nPrint Preview"},
        {ID_TARGET_PIC, "Choose the target PIC of the flowchart\nTarget PIC"},
        {ID_EDIT_CUT, "Cut the selection to the clipboard\nCut"},
        {ID_EDIT_COPY, "Copy the selection to the clipboard\nCopy"},
        {ID_EDIT_PASTE, "Insert the clipboard's icons\nPaste"},
        {ID_EDIT_DELETE, "Delete the selection\nDelete"},
        {ID_TOGGLE_BREAKPOINT, "Set or clear a breakpoint on the selected icon\nToggle Breakpoint"},
        {ID_CLEAR_BREAKPOINTS, "Clear every breakpoint\nClear Breakpoints"},
        {ID_EDIT_VARIABLES, "Edit the flowchart's variables\nVariables"},
        {ID_KEY_MAPPINGS, "Edit component key mappings\nKey mappings"},
        {ID_ICON_PROPERTIES, "Edit the selected icon's properties\nProperties"},
        {ID_VIEW_COMMAND_TOOLBOX, "Show or hide the command toolbox\nCommand Toolbox"},
        {ID_VIEW_COMPONENTS_TOOLBOX, "Show or hide the components toolbox\nComponents Toolbox"},
        {ID_VIEW_PIC, "Show or hide the PIC\nPIC"},
        {ID_VIEW_VARIABLES, "Show or hide the simulated variables\nVariables"},
        {ID_VIEW_CALL_STACK, "Show or hide the call stack\nCall Stack"},
        {ID_VIEW_ATTACHED_COMPONENTS, "View components attached to the PIC"},
        {ID_VIEW_ANALOGUE_INPUTS, "View microcontroller analogue inputs\nView analogue"},
        {ID_ZOOM_25, "Show the flowchart at a quarter size\nZoom 25%"},
        {ID_ZOOM_50, "Show the flowchart at half size\nZoom 50%"},
        {ID_ZOOM_100, "Show the flowchart at full size\nZoom 100%"},
        {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToolbar"},
        {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nStatus Bar"},
        {ID_MACRO_NEW, "Create a new macro\nNew Macro"},
        {ID_MACRO_EDIT, "Edit or delete a macro\nEdit Macro"},
        {ID_MACRO_DESCRIPTION, "Describe the macro\nDescription"},
        {ID_MACRO_EXPORT, "Export the macro to a file\nExport"},
        {ID_MACRO_IMPORT, "Import a macro from a file\nImport"},
        {ID_SIM_RUN, "Start the flowchart simulation\nRun"},
        {ID_SIM_STEP_INTO, "Step into an icon\nStep Into"},
        {ID_SIM_STEP_OVER, "Step over an icon\nStep Over"},
        {ID_SIM_PAUSE, "Pause the simulation\nPause"},
        {ID_SIM_STOP, "Stop simulation\nStop"},
        {ID_CLOCK_SPEED, "Set the clock speed\nClock Speed"},
        {ID_COMPILE_TO_PIC, "Compile the flowchart and send it to the PIC\nCompile to PIC"},
        {ID_COMPILE_TO_ASM, "Compile the flowchart to an assembly file\nCompile to ASM"},
        {ID_COMPILER_OPTIONS, "Set where the compiler, assembler and programmer are\nCompiler Options"},
        {ID_WINDOW_CASCADE, "Arrange the windows overlapped\nCascade"},
        {ID_WINDOW_TILE, "Arrange the windows side by side\nTile"},
        {ID_WINDOW_ARRANGE, "Arrange the icons of minimised windows\nArrange Icons"},
        {ID_HELP_FINDER, "List the help topics\nHelp Topics"},
        {ID_APP_ABOUT, "Show the program's version\nAbout"},
        {ID_APP_EXIT, "Quit Tessarin\nExit"},
    };
    const auto found = prompts.find(id);
    if (found != prompts.end()) return found->second;
    // The insert commands say what their command toolbox buttons say.
    for (const ToolboxButton& button : TOOLBOX_BUTTONS) {
        if (button.command_id == id) return button.prompt;
    }
    if (id >= ID_RECENT_FILE_FIRST && id < ID_RECENT_FILE_FIRST + 4) return "Open this flowchart";
    return "";
}

std::string command_tooltip(int id) {
    const std::string prompt = command_prompt(id);
    const std::size_t nl = prompt.find('\n');
    return nl == std::string::npos ? "" : prompt.substr(nl + 1);
}

std::string save_changes_question(const std::string& title) { return "Save changes to " + title + "?"; }

}  // namespace tessarin
