/*
 * Builds the list of toolbox buttons and answers lookups by command id. Filling passes each class
 * to the adding step, which keeps only those with a picture. A button's command is its position in
 * the list plus the first id, so the list is only appended to, and filling twice would add the
 * buttons again.
 */
#include "tessarin/host/toolbox.h"

namespace tessarin_host {

void ComponentsToolboxEntries::FillToolbox() { FillToolbox(enumerate_component_classes()); }

void ComponentsToolboxEntries::FillToolbox(const std::vector<tessarin::ClassId>& classes) {
    for (const tessarin::ClassId& clsid : classes) {
        if (GetButtonCount() >= MAX_TOOLBOX_BUTTONS) break;
        AddComponentButton(clsid);
    }
}

bool ComponentsToolboxEntries::AddComponentButton(const tessarin::ClassId& clsid) {
    // Checked here as well as in the fill loop, because callers may add a single class directly.
    if (GetButtonCount() >= MAX_TOOLBOX_BUTTONS) return false;
    std::optional<ToolboxPicture> picture = GetToolboxBitmap(clsid);
    if (!picture) return false;
    m_entries.push_back({clsid, std::move(*picture), tooltip_of_prog_id(get_component_prog_id(clsid))});
    return true;
}

const ComponentsToolboxEntries::Entry* ComponentsToolboxEntries::entry_for_command(int command) const {
    // Ids follow button positions, so a class without a picture leaves no gap.
    const int index = command - ID_ADD_COMPONENT_FIRST;
    // With a first id of 32825, command 32826 gives index 1.
    if (index < 0 || index >= GetButtonCount()) return nullptr;
    return &m_entries[static_cast<std::size_t>(index)];
}

bool ComponentsToolboxEntries::GetClsidForCommand(int command, tessarin::ClassId* clsid) const {
    const Entry* entry = entry_for_command(command);
    if (!entry || !clsid) return false;
    *clsid = entry->class_id;
    return true;
}

bool ComponentsToolboxEntries::GetTooltipForCommand(int command, std::string* text) const {
    const Entry* entry = entry_for_command(command);
    if (!entry || !text) return false;
    *text = entry->tooltip;
    return true;
}

}  // namespace tessarin_host
