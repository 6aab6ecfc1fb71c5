/*
 * Turns a class id into a live component object through a plug-in library. Create checks the class
 * and looks up its path, Open loads the library or finds it already loaded, and the library's
 * class factory then makes the object. A step that fails leaves its reason in m_problem and the
 * answer is null. Loaded libraries stay in m_libraries under their path, since the code of the
 * components they made lives in them.
 */
#include "tessarin/host/library_factory.h"

#include "platform/file.h"
#include "platform/paths.h"
#include "tessarin/host/component_classes.h"

namespace tessarin_host {

// Keeps the entry point beside the plugin it came from, because the pointer is valid only while
// that library is loaded.
struct LibraryComponentFactory::Library {
    platform::PluginLibrary plugin;
    tessarin::DllGetClassObjectFunction get_class_object = nullptr;
};

LibraryComponentFactory::LibraryComponentFactory(std::string folder)
    : m_folder(folder.empty() ? platform::program_folder() : std::move(folder)) {}

LibraryComponentFactory::~LibraryComponentFactory() = default;

std::vector<std::string> LibraryComponentFactory::loaded_libraries() const {
    std::vector<std::string> paths;
    for (const auto& [path, library] : m_libraries) paths.push_back(path);
    return paths;
}

LibraryComponentFactory::Library* LibraryComponentFactory::Open(const std::string& path) {
    if (auto it = m_libraries.find(path); it != m_libraries.end()) return it->second.get();
    const std::size_t slash = path.rfind('/');
    // A bare file name gives an empty folder and is refused below, and so is "/x.so", whose slash
    // is at position 0.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // The folder is compared as a file, so that another spelling of the
    // program folder counts and a link out of it does not.
    if (folder.empty() || !platform::same_file(folder, m_folder)) {
        m_problem = "the library " + path + " is not in the program folder " + m_folder;
        return nullptr;
    }
    auto library = std::make_unique<Library>();
    if (!library->plugin.open(file, m_folder)) {
        m_problem = "the library " + path + " cannot be loaded: " + library->plugin.problem();
        return nullptr;
    }
    library->get_class_object =
        reinterpret_cast<tessarin::DllGetClassObjectFunction>(library->plugin.symbol("DllGetClassObject"));
    if (!library->get_class_object) {
        m_problem = "the library " + path + " has no class factory";
        return nullptr;
    }
    // Entered only after both steps succeeded, so a library that failed is tried again at the next
    // request.
    return (m_libraries[path] = std::move(library)).get();
}

std::unique_ptr<tessarin::ITessarinComponent> LibraryComponentFactory::Create(const tessarin::ClassId& clsid) {
    m_problem.clear();
    if (!is_component_class(clsid)) {
        m_problem = "the class " + clsid.text() + " is not a registered component";
        return nullptr;
    }
    const std::string path = get_component_library_path(clsid);
    if (path.empty()) {
        m_problem = "the class " + clsid.text() + " names no library";
        return nullptr;
    }
    Library* library = Open(path);
    // Open has already put the reason in m_problem.
    if (!library) return nullptr;
    tessarin::IComponentClassFactory* factory = nullptr;
    tessarin::ITessarinComponent* object = nullptr;
    if (library->get_class_object(&clsid, &factory) != tessarin::S_OK || !factory ||
        factory->create_instance(&object) != tessarin::S_OK || !object) {
        m_problem = "the library " + path + " does not make the class " + clsid.text();
        return nullptr;
    }
    return std::unique_ptr<tessarin::ITessarinComponent>(object);
}

}  // namespace tessarin_host
