/*
 * Answers questions about component classes from the registry's classes root, building each
 * class's key from "CLSID\" and the id's text. Enumeration walks the CLSID subkeys and keeps those
 * with the category key below them; the names, the library path and the picture come from default
 * values of other subkeys. A missing value turns into an empty string or no result. The text
 * parsing sits in functions that take plain strings and touch no registry.
 */
#include "tessarin/host/component_classes.h"

#include "platform/file.h"
#include "platform/registry.h"

#include <algorithm>
#include <cctype>

namespace tessarin_host {

namespace {

using platform::RegistryRoot;
constexpr RegistryRoot kClasses = RegistryRoot::ClassesRoot;

std::string class_key(const tessarin::ClassId& clsid) { return "CLSID\\" + clsid.text(); }

std::string default_value(const std::string& key) {
    return platform::registry_get_string(kClasses, key, "").value_or(std::string());
}

}  // namespace

std::vector<tessarin::ClassId> enumerate_component_classes() {
    std::vector<tessarin::ClassId> ids;
    for (const std::string& name : platform::registry_subkeys(kClasses, "CLSID")) {
        const auto id = tessarin::ClassId::parse(name);
        // The check compares parsed ids, not key names, so two spellings of one id give one
        // result.
        if (!id || std::find(ids.begin(), ids.end(), *id) != ids.end()) continue;
        if (is_component_class(*id)) ids.push_back(*id);
    }
    return ids;
}

bool is_component_class(const tessarin::ClassId& clsid) {
    // The registry compares key names without regard to case, so an id
    // written in lower case by some registration is found as well.
    return platform::registry_key_exists(kClasses, class_key(clsid) + "\\Implemented Categories\\" +
                                                       std::string(tessarin::kComponentCategoryIdText));
}

std::string get_component_prog_id(const tessarin::ClassId& clsid) {
    return default_value(class_key(clsid) + "\\ProgID");
}

std::string type_name_of_prog_id(const std::string& prog_id) {
    const std::size_t first = prog_id.find('.');
    if (first == std::string::npos) return std::string();
    const std::size_t second = prog_id.find('.', first + 1);
    // For "Tessarin.Dorvel4.1" the dots are at 8 and 16, so 7 characters are taken from position
    // 9; without a second dot the rest of the text is taken.
    return prog_id.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

std::string tooltip_of_prog_id(const std::string& prog_id) {
    return prog_id.find('.') == std::string::npos ? prog_id : type_name_of_prog_id(prog_id);
}

std::string GetComponentTypeName(const tessarin::ClassId& clsid) {
    return type_name_of_prog_id(get_component_prog_id(clsid));
}

std::string get_component_library_path(const tessarin::ClassId& clsid) {
    return default_value(class_key(clsid) + "\\InprocServer32");
}

std::string toolbox_picture_file(const std::string& value) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= value.size()) {
        // Without a further comma the end of the text closes the last piece, and start then passes
        // the size and ends the loop. Empty pieces are dropped: ",a.bmp,,2" gives "a.bmp" and "2".
        const std::size_t comma = std::min(value.find(',', start), value.size());
        if (comma > start) pieces.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    if (pieces.empty()) return std::string();
    std::string file = pieces[0];
    if (!file.empty() && file[0] == '"') {
        const std::size_t close = file.find('"', 1);
        file = file.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    if (pieces.size() >= 2) {
        const std::string& index = pieces[1];
        std::size_t i = 0;
        while (i < index.size() && index[i] == ' ') ++i;
        long number = 0;
        const std::size_t digits = i;
        // Stopping once the number reaches 65536 keeps a long run of digits from overflowing; the
        // index is only checked for being positive and is not returned.
        while (i < index.size() && std::isdigit(static_cast<unsigned char>(index[i])) && number < 65536)
            number = number * 10 + (index[i++] - '0');
        if (i == digits || number <= 0) return std::string();
    }
    return file;
}

std::optional<ToolboxPicture> GetToolboxBitmap(const tessarin::ClassId& clsid) {
    std::optional<std::string> value;
    for (const char* name : {"\\ToolboxBitmap32", "\\ToolboxBitmap"}) {
        value = platform::registry_get_string(kClasses, class_key(clsid) + name, "");
        // The second name is tried only when the first has no value; a first value that names an
        // unreadable file ends in no picture.
        if (value) break;
    }
    if (!value) return std::nullopt;
    ToolboxPicture picture;
    picture.path = toolbox_picture_file(*value);
    if (picture.path.empty() ||
        platform::read_regular_file(picture.path, picture.bytes, MAX_TOOLBOX_PICTURE_BYTES) !=
            platform::ReadResult::Ok ||
        picture.bytes.empty())
        return std::nullopt;
    return picture;
}

}  // namespace tessarin_host
