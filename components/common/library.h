// What every component library shares: the count of its live objects and
// locks, its class factories, and the class entries its registration writes
// into the classes root of the registry.
#pragma once

#include "components/interface/component.h"

#include <new>

namespace tessarin {

// Live objects and factory locks of the library this code is linked into.
void library_object_created();
void library_object_destroyed();
void library_lock(bool lock);
bool library_can_unload();

// The registration of one component class. Keys written (classes root):
//   <ProgID>                      default: description; CLSID; CurVer when
//                                 there is a versioned ProgID
//   <versioned ProgID>            default: description; CLSID; Insertable
//   CLSID\{id}                    default: description; ProgID;
//                                 VersionIndependentProgID; Programmable;
//                                 InprocServer32 (default: the library's
//                                 full path, ThreadingModel "Apartment");
//                                 Control; Insertable; ToolboxBitmap32
//                                 (default: the full path of the toolbox
//                                 picture, an image file beside the library);
//                                 MiscStatus "0", MiscStatus\1 "131473";
//                                 TypeLib; Version; Implemented
//                                 Categories\{component category}
//   Component Categories\{component category}  "409" = "Tessarin Components"
struct ClassEntry {
    const char* class_id;
    const char* prog_id;            // version-independent
    const char* versioned_prog_id;  // null when the class has none
    const char* description;
    const char* type_library;
    const char* version;
    const char* picture_file;  // bare file name beside the library
};

// address: any function or object of the library, to find its file.
HRESULT register_component_class(const ClassEntry& entry, const void* address);
// Removes what registration wrote, but not the roots CLSID and Component
// Categories nor the category itself, which other classes share.
HRESULT unregister_component_class(const ClassEntry& entry);

// The factory of a class whose objects make() creates.
class ComponentFactory final : public IComponentClassFactory {
public:
    using Maker = ITessarinComponent* (*)();
    explicit ComponentFactory(Maker make) : m_make(make) {}
    HRESULT create_instance(ITessarinComponent** object) override {
        if (!object) return E_POINTER;
        *object = m_make();
        return *object ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT lock_server(bool lock) override {
        library_lock(lock);
        return S_OK;
    }

private:
    Maker m_make;
};

// DllGetClassObject of a library with one class.
HRESULT get_class_object(const ClassEntry& entry, ComponentFactory& factory, const ClassId* clsid,
                         IComponentClassFactory** out);

}  // namespace tessarin

// The four exports of a library holding the one class entry ENTRY whose
// objects are `new (std::nothrow) CLASS(ARGS)`.
#define TESSARIN_COMPONENT_LIBRARY(ENTRY, CLASS, ...)                                                          \
    namespace {                                                                                                \
    tessarin::ITessarinComponent* make_component() { return new (std::nothrow) CLASS(__VA_ARGS__); }           \
    tessarin::ComponentFactory component_factory(make_component);                                              \
    }                                                                                                          \
    extern "C" tessarin::HRESULT DllGetClassObject(const tessarin::ClassId* clsid,                             \
                                                   tessarin::IComponentClassFactory** factory) {               \
        return tessarin::get_class_object(ENTRY, component_factory, clsid, factory);                           \
    }                                                                                                          \
    extern "C" tessarin::HRESULT DllRegisterServer() {                                                         \
        return tessarin::register_component_class(ENTRY, reinterpret_cast<const void*>(&make_component));      \
    }                                                                                                          \
    extern "C" tessarin::HRESULT DllUnregisterServer() { return tessarin::unregister_component_class(ENTRY); } \
    extern "C" tessarin::HRESULT DllCanUnloadNow() {                                                           \
        return tessarin::library_can_unload() ? tessarin::S_OK : tessarin::S_FALSE;                            \
    }
