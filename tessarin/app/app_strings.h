// The application's texts by their ids (the document's table answers the
// others), and the status-bar prompt and tooltip of each command.
#pragma once

#include <string>

namespace tessarin {

enum AppStringId : int {
    IDS_MORE_FILES = 130,
    IDS_OTHER_MACRO = 163,
    IDS_ADC_COMPONENT_NEEDS_ADC = 267,
    IDS_UNEXPECTED_PROBLEM = 283,
    IDS_APP_TITLE = 57344,
    IDS_IDLE_PROMPT = 57345,
};

// The text of an id, from this table or the document's; "" when neither has it.
std::string app_string(int id);

// The status-bar prompt of a command ("" when it has none) and its tooltip
// (the text after the prompt's line break).
std::string command_prompt(int id);
std::string command_tooltip(int id);

// The save question for a document title.
std::string save_changes_question(const std::string& title);

}  // namespace tessarin
