// What the registry's classes root says about component classes: the members
// of the component category, a class's ProgID and type name, its library and
// its toolbox picture. Only reads; registering is the component libraries'
// own business.
#pragma once

#include "components/interface/component.h"

#include <optional>
#include <string>
#include <vector>

namespace tessarin_host {

// The class ids entered in the component category, in registry order, each
// once (ids compare without regard to case; keys that are no class id are
// passed over).
std::vector<tessarin::ClassId> enumerate_component_classes();
// Whether the class is a member of the component category.
bool is_component_class(const tessarin::ClassId& clsid);
// The class's ProgID (as registered, possibly versioned); "" when it has none.
std::string get_component_prog_id(const tessarin::ClassId& clsid);
// The second dot-separated part of the class's ProgID ("Dorvel4" for
// "Tessarin.Dorvel4.1"); "" when the ProgID has no second part or the class
// has none.
std::string GetComponentTypeName(const tessarin::ClassId& clsid);
std::string type_name_of_prog_id(const std::string& prog_id);
// A toolbox button's tip: the ProgID's second part, or the whole ProgID when
// it has no dot.
std::string tooltip_of_prog_id(const std::string& prog_id);
// The full path of the class's library as registered; "" when none is.
std::string get_component_library_path(const tessarin::ClassId& clsid);

// A class's toolbox picture: the image file that the registration names,
// read as data (no library is loaded for it).
struct ToolboxPicture {
    std::string path;
    std::string bytes;
};
// Largest picture file read.
inline constexpr std::int64_t MAX_TOOLBOX_PICTURE_BYTES = 1 << 20;
// The picture named by the default value of "ToolboxBitmap32", else of
// "ToolboxBitmap", under CLSID\{id}: "file" or "file,index" (the file may be
// in double quotes; consecutive commas count as one, a leading comma is
// skipped); an index must be a positive decimal number. Nothing when neither
// value names a readable, non-empty ordinary file.
std::optional<ToolboxPicture> GetToolboxBitmap(const tessarin::ClassId& clsid);
// The file of such a value, or "" when the value names none.
std::string toolbox_picture_file(const std::string& value);

}  // namespace tessarin_host
