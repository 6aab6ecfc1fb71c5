/*
 * Keeps two lists in step, the components and their menu entries, so that one index serves both
 * and command ID_ATTACHED_COMPONENT_FIRST + k leads to component k. The pointers are borrowed: an
 * entry has to be removed, or the menu cleared, before its component is destroyed.
 */
#include "tessarin/host/attached_menu.h"

#include <algorithm>

namespace tessarin_host {

void CAttachedComponentsMenu::Add(KVComponent* component) {
    m_components.push_back(component);
    // The component is already in the list here, so the size is 1 for the first entry and its
    // command comes out as ID_ATTACHED_COMPONENT_FIRST.
    m_items.push_back(
        {component->get_display_name(), ID_ATTACHED_COMPONENT_FIRST - 1 + static_cast<int>(m_components.size())});
}

void CAttachedComponentsMenu::Remove(const KVComponent* component) {
    const int index = IndexOf(component);
    if (index < 0) return;
    m_components.erase(m_components.begin() + index);
    m_items.erase(m_items.begin() + index);
    if (m_items.empty()) {
        Clear();
        return;
    }
    // Entries behind the removed one moved down by one; without new numbers for_command would pick
    // the wrong component.
    for (std::size_t k = 0; k < m_items.size(); ++k)
        m_items[k].command = ID_ATTACHED_COMPONENT_FIRST + static_cast<int>(k);
}

void CAttachedComponentsMenu::Clear() {
    m_components.clear();
    m_items.clear();
    m_attached = false;
}

KVComponent* CAttachedComponentsMenu::At(int index) const {
    if (index < 0 || index >= static_cast<int>(m_components.size())) return nullptr;
    return m_components[static_cast<std::size_t>(index)];
}

int CAttachedComponentsMenu::IndexOf(const KVComponent* component) const {
    const auto it = std::find(m_components.begin(), m_components.end(), component);
    return it == m_components.end() ? -1 : static_cast<int>(it - m_components.begin());
}

KVComponent* CAttachedComponentsMenu::for_command(int command) const {
    if (command < ID_ATTACHED_COMPONENT_FIRST || command > ID_ATTACHED_COMPONENT_LAST) return nullptr;
    return At(command - ID_ATTACHED_COMPONENT_FIRST);
}

bool CAttachedComponentsMenu::update_attached_components() {
    if (m_items.empty()) return false;
    if (!m_attached) AttachToViewMenu();
    return true;
}

}  // namespace tessarin_host
