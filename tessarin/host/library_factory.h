// Makes components from their libraries, as the registry's classes root
// describes them. Only a class entered in the component category whose
// library lies in the program folder is made; anything else is refused
// before any library is loaded, so a document cannot make the program load
// a file of its choosing.
#pragma once

#include "platform/plugin.h"
#include "tessarin/document/document.h"

#include <map>
#include <memory>
#include <string>

namespace tessarin_host {

class LibraryComponentFactory : public ComponentFactory {
public:
    // folder: the program folder (the default) or, for tests, another one.
    explicit LibraryComponentFactory(std::string folder = std::string());
    // The libraries stay loaded until the factory goes; every component it
    // made must be gone before.
    ~LibraryComponentFactory() override;

    // A new component, or null with problem() saying why.
    std::unique_ptr<tessarin::ITessarinComponent> Create(const tessarin::ClassId& clsid) override;
    std::string problem() const override { return m_problem; }
    // The full paths of the libraries loaded so far.
    std::vector<std::string> loaded_libraries() const;

private:
    struct Library;
    Library* Open(const std::string& path);

    std::string m_folder;
    std::string m_problem;
    std::map<std::string, std::unique_ptr<Library>> m_libraries;
};

}  // namespace tessarin_host
