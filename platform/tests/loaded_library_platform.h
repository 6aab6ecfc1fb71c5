// The platform layer as a loaded library's own code reaches it. A name looked
// up through the library's handle resolves as the library's calls do: to the
// library's own copy of the layer when it carries one, else to the one shared
// library of the layer that its host uses too.
#pragma once

#include "platform/plugin.h"
#include "platform/ui.h"

#include <string>
#include <vector>

namespace loaded_library_platform {

// The linker's name of platform::message_box.
inline constexpr const char* MESSAGE_BOX_SYMBOL =
    "_ZN8platform11message_boxERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES7_NS_11MessageIconENS_"
    "14MessageButtonsE";

using MessageBoxFunction = int (*)(const std::string& text, const std::string& caption, platform::MessageIcon icon,
                                   platform::MessageButtons buttons);

struct Asked {
    int answer = 0;
    std::string problem;  // why nothing was asked, else empty
};

// Asks a Yes/No question of the text as the library file of folder does,
// through platform::message_box as the library calls it. The library is
// loaded as a host loads a plug-in.
inline Asked ask_as_library(const std::string& file, const std::string& folder, const std::string& text,
                            platform::PluginLibrary::Unload unload = platform::PluginLibrary::Unload::OnClose) {
    platform::PluginLibrary library;
    if (!library.open(file, folder, unload)) return {0, library.problem()};
    const auto message_box = reinterpret_cast<MessageBoxFunction>(library.symbol(MESSAGE_BOX_SYMBOL));
    if (!message_box) return {0, file + " reaches no shared platform layer"};
    return {message_box(text, "Message", platform::MessageIcon::Question, platform::MessageButtons::YesNo), {}};
}

// Collects the texts of the message boxes of this process, and answers No,
// while it lives (the console form answers Yes to a Yes/No box).
class ShownMessages {
public:
    ShownMessages() {
        platform::set_message_box_handler(
            [this](const std::string& text, const std::string&, platform::MessageIcon, platform::MessageButtons) {
                texts.push_back(text);
                return static_cast<int>(platform::ANSWER_NO);
            });
    }
    ~ShownMessages() { platform::set_message_box_handler({}); }
    ShownMessages(const ShownMessages&) = delete;
    ShownMessages& operator=(const ShownMessages&) = delete;

    std::vector<std::string> texts;
};

}  // namespace loaded_library_platform
