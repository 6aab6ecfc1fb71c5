/*
 * Answers ids with texts: the few strings held here come first, then the document's table. A
 * command's prompt comes from its row in the command table, and its tooltip is cut from that
 * prompt.
 */
#include "tessarin/app/app_strings.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/command_table.h"
#include "tessarin/document/strings.h"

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
    const CommandRow* row = find_command(id);
    if (row != nullptr && row->prompt != nullptr) return row->prompt;
    // Recent-file ids without a prompt of their own, four in a row, share one text.
    if (id >= ID_RECENT_FILE_FIRST && id < ID_RECENT_FILE_FIRST + 4) return "Open this flowchart";
    return "";
}

std::string command_tooltip(int id) {
    const std::string prompt = command_prompt(id);
    // A prompt "Open a file\nOpen" gives "Open"; a break at the very end gives an empty text,
    // since substr accepts a start equal to the size.
    const std::size_t nl = prompt.find('\n');
    return nl == std::string::npos ? "" : prompt.substr(nl + 1);
}

std::string save_changes_question(const std::string& title) { return "Save changes to " + title + "?"; }

}  // namespace tessarin
