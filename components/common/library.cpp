/*
 * Tracks whether the library may be unloaded, writes and removes the registry keys of a component
 * class, and matches a requested class id to the library's factory. The shared state is two atomic
 * counters, one for objects and one for locks, and unloading waits until both are zero.
 * Registration and removal each gather their edits in one RegistryChanges object and report the
 * outcome of its commit.
 */
#include "components/common/library.h"

#include "platform/plugin.h"
#include "platform/registry.h"

#include <atomic>
#include <string>

namespace tessarin {

namespace {

std::atomic<int> live_objects{0};
std::atomic<int> locks{0};

using platform::RegistryRoot;
constexpr RegistryRoot kClasses = RegistryRoot::ClassesRoot;

// "/opt/lib/a.so" gives "/opt/lib"; a bare file name gives an empty string.
std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

void library_object_created() { ++live_objects; }
void library_object_destroyed() { --live_objects; }
// Locks and unlocks must pair up: the count is not clamped, so a surplus unlock leaves it at -1
// and library_can_unload() stays false.
void library_lock(bool lock) { lock ? ++locks : --locks; }
bool library_can_unload() { return live_objects == 0 && locks == 0; }

HRESULT register_component_class(const ClassEntry& e, const void* address) {
    const std::string module = platform::library_path_of(address);
    // Without a path there is nothing to put under InprocServer32, so this fails before any key is
    // prepared.
    if (module.empty()) return E_FAIL;
    const std::string category(kComponentCategoryIdText);
    const std::string clsid = "CLSID\\" + std::string(e.class_id);
    const std::string prog = e.prog_id;
    // A null versioned ProgID becomes an empty string here, because std::string must not be built
    // from null.
    const std::string versioned = e.versioned_prog_id ? e.versioned_prog_id : "";
    // The class's ProgID key names the versioned form when there is one: with "X.Y" and "X.Y.1",
    // ProgID is "X.Y.1" and VersionIndependentProgID is "X.Y".
    const std::string current = versioned.empty() ? prog : versioned;
    // The whole registration is one save: a registration killed midway, or
    // fifteen at once, never leave a class half registered.
    platform::RegistryChanges changes(kClasses);
    auto set = [&](const std::string& key, const std::string& name, const std::string& text) {
        changes.set_string(key, name, text);
    };
    auto key_only = [&](const std::string& key) { changes.create_key(key); };
    set(prog, "", e.description);
    set(prog + "\\CLSID", "", e.class_id);
    if (!versioned.empty()) {
        set(prog + "\\CurVer", "", versioned);
        set(versioned, "", e.description);
        set(versioned + "\\CLSID", "", e.class_id);
        key_only(versioned + "\\Insertable");
    }
    set(clsid, "", e.description);
    set(clsid + "\\ProgID", "", current);
    set(clsid + "\\VersionIndependentProgID", "", prog);
    key_only(clsid + "\\Programmable");
    set(clsid + "\\InprocServer32", "", module);
    set(clsid + "\\InprocServer32", "ThreadingModel", "Apartment");
    key_only(clsid + "\\Control");
    key_only(clsid + "\\Insertable");
    set(clsid + "\\ToolboxBitmap32", "", folder_of(module) + "/" + e.picture_file);
    set(clsid + "\\MiscStatus", "", "0");
    set(clsid + "\\MiscStatus\\1", "", "131473");
    set(clsid + "\\TypeLib", "", e.type_library);
    set(clsid + "\\Version", "", e.version);
    key_only(clsid + "\\Implemented Categories\\" + category);
    set("Component Categories\\" + category, "409", std::string(kComponentCategoryName));
    return changes.commit() ? S_OK : E_FAIL;
}

HRESULT unregister_component_class(const ClassEntry& e) {
    platform::RegistryChanges changes(kClasses);
    changes.delete_tree("CLSID\\" + std::string(e.class_id));
    changes.delete_tree(e.prog_id);
    if (e.versioned_prog_id) changes.delete_tree(e.versioned_prog_id);
    return changes.commit() ? S_OK : E_FAIL;
}

HRESULT get_class_object(const ClassEntry& entry, ComponentFactory& factory, const ClassId* clsid,
                         IComponentClassFactory** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // *out is already null by now, so both failures below leave the caller a null factory pointer.
    if (!clsid) return E_INVALIDARG;
    const auto own = Guid::parse(entry.class_id);
    // An entry whose own id does not parse is answered like a request for another class.
    if (!own || !(*own == *clsid)) return CLASS_E_CLASSNOTAVAILABLE;
    *out = &factory;
    return S_OK;
}

}  // namespace tessarin
