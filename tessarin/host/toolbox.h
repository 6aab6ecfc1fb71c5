// The entries of the components toolbox: one button per installed component
// class that has a toolbox picture, with its command id and tool tip, in the
// order the category lists the classes. The toolbar widget shows them.
#pragma once

#include "components/interface/component.h"
#include "tessarin/host/component_classes.h"
#include "tessarin/host/host_commands.h"

#include <string>
#include <vector>

namespace tessarin_host {

inline constexpr int MAX_TOOLBOX_BUTTONS = ID_ADD_COMPONENT_LAST - ID_ADD_COMPONENT_FIRST + 1;

class ComponentsToolboxEntries {
public:
    struct Entry {
        tessarin::ClassId class_id;
        ToolboxPicture picture;
        std::string tooltip;
    };

    // Adds a button for each class of the component category, in order, up to
    // the 50th.
    void FillToolbox();
    void FillToolbox(const std::vector<tessarin::ClassId>& classes);
    // Adds a button for the class when it has a toolbox picture (and the
    // toolbox is not full); true when one was added.
    bool AddComponentButton(const tessarin::ClassId& clsid);

    // The class or tip of the button with the command id; false when no
    // button has it.
    bool GetClsidForCommand(int command, tessarin::ClassId* clsid) const;
    bool GetTooltipForCommand(int command, std::string* text) const;
    int GetButtonCount() const { return static_cast<int>(m_entries.size()); }
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    const Entry* entry_for_command(int command) const;

    std::vector<Entry> m_entries;
};

}  // namespace tessarin_host
