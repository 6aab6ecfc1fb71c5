// The model of the View menu's "&Attached components" pop-up: one entry per
// attached component, in the order they were attached, entry k showing the
// component's display name and carrying command ID_ATTACHED_COMPONENT_FIRST
// + k. Commands and updates exist for the first 51 entries only (up to
// ID_ATTACHED_COMPONENT_LAST).
#pragma once

#include "tessarin/document/document.h"
#include "tessarin/host/host_commands.h"

#include <string>
#include <vector>

namespace tessarin_host {

class CAttachedComponentsMenu {
public:
    struct Item {
        std::string text;
        int command = 0;
    };

    void Add(KVComponent* component);
    void Remove(const KVComponent* component);
    void Clear();
    // Hangs the pop-up under the View menu's entry (the first update after a
    // component is attached does it); Clear takes it down again.
    void AttachToViewMenu() { m_attached = true; }
    bool is_attached() const { return m_attached; }

    KVComponent* At(int index) const;
    int IndexOf(const KVComponent* component) const;
    // The component of an entry's command; null outside 32875..32925 or past
    // the last entry.
    KVComponent* for_command(int command) const;
    // Whether "&Attached components" is enabled (it is while there are
    // entries; the update attaches the pop-up then).
    bool update_attached_components();
    const std::vector<Item>& Items() const { return m_items; }

private:
    std::vector<KVComponent*> m_components;
    std::vector<Item> m_items;
    bool m_attached = false;
};

}  // namespace tessarin_host
