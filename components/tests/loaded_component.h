// A component made through its library, as the host makes it: the library
// loaded from the program folder, its class factory asked for the class id.
#pragma once

#include "components/interface/component.h"
#include "platform/plugin.h"

#include <memory>
#include <string>

namespace component_test {

struct ComponentKind {
    const char* library;  // file in the program folder
    const char* class_id;
    const char* prog_id;
    std::int32_t pins;
    std::int32_t macros;
    std::int32_t true_value;  // what the component answers for true
    bool strict;              // a bad index gives E_INVALIDARG (else S_OK with 0)
    std::int32_t keys;
};

inline const ComponentKind kComponentKinds[] = {
    {"Dorvel4.so", "{554807D5-0190-11D5-894E-0002E3044BA9}", "Tessarin.Dorvel4", 12, 1, 1, true, 0},
    {"Dorvel1.so", "{E8E73B1D-29FE-4d69-BF0E-F72DB2EDC0C9}", "Tessarin.Dorvel1", 9, 1, 1, true, 0},
    {"TSLCDDisplay.so", "{C70330A4-616A-11D5-894E-0002E3044BA9}", "Tessarin.LCDDisplay", 6, 7, -1, false, 0},
    {"TSSwitches.so", "{E22D11BE-A511-4F22-A429-989B07C162D7}", "Tessarin.Switches", 8, 1, -1, false, 8},
    {"LEDs.so", "{06402979-589A-4DD3-8E06-6CCBAD7A72BC}", "Tessarin.LEDs", 8, 2, -1, false, 0},
};

class LoadedLibrary {
public:
    // False with problem() set when the library or one of its exports is
    // missing.
    bool open(const std::string& file) {
        if (!m_library.open(file, ZEK_BIN_DIR)) return false;
        get_class_object = reinterpret_cast<tessarin::DllGetClassObjectFunction>(m_library.symbol("DllGetClassObject"));
        register_server = reinterpret_cast<tessarin::DllRegisterServerFunction>(m_library.symbol("DllRegisterServer"));
        unregister_server =
            reinterpret_cast<tessarin::DllUnregisterServerFunction>(m_library.symbol("DllUnregisterServer"));
        can_unload_now = reinterpret_cast<tessarin::DllCanUnloadNowFunction>(m_library.symbol("DllCanUnloadNow"));
        return get_class_object && register_server && unregister_server && can_unload_now;
    }
    std::string problem() const { return m_library.problem(); }

    // A new object of the class, or null.
    std::unique_ptr<tessarin::ITessarinComponent> create(const char* class_id) const {
        const auto id = tessarin::Guid::parse(class_id);
        tessarin::IComponentClassFactory* factory = nullptr;
        if (!id || get_class_object(&*id, &factory) != tessarin::S_OK || !factory) return nullptr;
        tessarin::ITessarinComponent* object = nullptr;
        if (factory->create_instance(&object) != tessarin::S_OK) return nullptr;
        return std::unique_ptr<tessarin::ITessarinComponent>(object);
    }

    tessarin::DllGetClassObjectFunction get_class_object = nullptr;
    tessarin::DllRegisterServerFunction register_server = nullptr;
    tessarin::DllUnregisterServerFunction unregister_server = nullptr;
    tessarin::DllCanUnloadNowFunction can_unload_now = nullptr;

private:
    platform::PluginLibrary m_library;
};

}  // namespace component_test
