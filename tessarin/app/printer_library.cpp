/*
 * Opens the printing library of a folder on the first request and hands out its table of entries.
 * Both are kept in maps that last until the process ends, so later calls for that folder return
 * the same pointer without opening anything.
 */
#include "tessarin/app/printer_library.h"

#include "platform/plugin.h"
#include "platform/ui.h"

#include <map>
#include <memory>

namespace tessarin {

const PrintingEntries* printing_entries(const std::string& folder) {
    // The toolkit's print support keeps state of its own until the process
    // ends: a library once loaded stays.
    static std::map<std::string, std::unique_ptr<platform::PluginLibrary>> loaded;
    static std::map<std::string, const PrintingEntries*> entries_of;
    if (const auto known = entries_of.find(folder); known != entries_of.end()) return known->second;
    auto library = std::make_unique<platform::PluginLibrary>();
    std::string problem;
    if (!library->open(PRINTING_LIBRARY, folder, platform::PluginLibrary::Unload::AtExit)) {
        problem = library->problem();
    } else if (auto entries = reinterpret_cast<PrintingEntriesExport>(library->symbol(PRINTING_ENTRIES_EXPORT))) {
        const PrintingEntries* found = entries();
        entries_of.emplace(folder, found);
        loaded.emplace(folder, std::move(library));
        return found;
    } else {
        problem = std::string(PRINTING_LIBRARY) + " has no " + PRINTING_ENTRIES_EXPORT;
    }
    // A folder that failed is put in neither map, so the next call tries it again and, on another
    // failure, shows this message again.
    platform::message_box("Printing is not available: " + problem, "Tessarin", platform::MessageIcon::Stop);
    return nullptr;
}

}  // namespace tessarin
