// The .tsf file: the MAIN stream in the archive encoding and one sub-storage
// per component, read and written whole through platform/storage.
#include "tessarin/document/document.h"

#include "platform/message_format.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/strings.h"

#include "platform/file.h"

#include <algorithm>
#include <functional>

namespace {

std::string text_of(int id, std::initializer_list<platform::MessageArgument> arguments = {}) {
    return platform::format_message(tessarin_string(id), arguments);
}

// Numbers start at 1, so the first component's state is in "KVCOMPSTG1". Saving and loading both
// derive the name from the position in the component list, which is what ties a record in MAIN to
// its sub-storage.
std::string component_storage_name(std::size_t n) { return "KVCOMPSTG" + std::to_string(n); }

// The storage layer and the component contract each have their own class id type; the text form is
// the bridge between them.
platform::ClassId to_storage_id(const tessarin::ClassId& id) {
    platform::ClassId out;
    platform::ClassId::parse(id.text(), &out);
    return out;
}

// An id whose text does not parse becomes a default-constructed one.
tessarin::ClassId to_component_id(const platform::ClassId& id) {
    return tessarin::ClassId::parse(id.text()).value_or(tessarin::ClassId());
}

// A component's streams in its sub-storage of the compound file tree.
class SubStorageStreams : public tessarin::IComponentStorage {
public:
    // Sets both pointers, so a component can read back what it has just written.
    explicit SubStorageStreams(platform::Storage* writable) : m_writable(writable), m_readable(writable) {}
    // Leaves the writable pointer null, which makes write_stream refuse.
    explicit SubStorageStreams(const platform::Storage* readable) : m_readable(readable) {}

    bool read_stream(const std::string& name, std::vector<std::uint8_t>* bytes) override {
        const std::string* stream = m_readable ? m_readable->stream(name) : nullptr;
        // A missing stream gives false and leaves the caller's bytes untouched.
        if (!stream || !bytes) return false;
        bytes->assign(stream->begin(), stream->end());
        return true;
    }
    bool write_stream(const std::string& name, const std::vector<std::uint8_t>& bytes) override {
        if (!m_writable || name.empty()) return false;
        m_writable->create_stream(name).assign(bytes.begin(), bytes.end());
        return true;
    }

private:
    platform::Storage* m_writable = nullptr;
    const platform::Storage* m_readable = nullptr;
};

// The last loaded document's pieces, taken over only when the whole file has
// been read.
struct LoadedParts {
    CKelvarDoc::Components components;
    std::unique_ptr<KVDevice> device;
    std::int32_t clock = 0;
    std::int32_t speed = 0;
    std::string configuration;
    CKelvarDoc::Macros macros;
    VarManager variables;
    KVKeyMap key_map;
    int version = 0;
    // Set when an old class id was replaced while reading; it becomes the document's modified
    // flag.
    bool mapped_class_id = false;
};

}  // namespace

// With a null root only the MAIN bytes are produced and no component is asked to save. The order
// of the writes below is the file format, and load_from_tree must read in the same order.
std::vector<std::uint8_t> CKelvarDoc::SerializeDocument(platform::Storage* root) const {
    Archive ar = Archive::for_writing();
    // The component records come before the version number, so their layout cannot depend on the
    // version: the reader does not know it yet.
    ar.write_object_list(m_components);
    ar.write_i32(CURRENT_FORMAT_VERSION);
    ar.write_string(m_device ? m_device->GetName() : std::string());
    ar.write_i32(m_clock);
    ar.write_i32(m_speed);
    ar.write_string(m_configuration);
    for (std::size_t n = 1; n <= m_components.size(); ++n) {
        const KVComponent& entry = *m_components[n - 1];
        if (root) {
            platform::Storage& sub = root->create_storage(component_storage_name(n));
            if (entry.is_available()) {
                // For a live component the id comes from the object itself, not from the entry.
                sub.set_class_id(to_storage_id(entry.get_component()->get_class_id()));
                SubStorageStreams streams(&sub);
                tessarin::ITessarinControl* control = entry.get_component()->Control();
                // The exception abandons the whole serialisation, so no file is written with one
                // component's state absent.
                if (!control || tessarin::Failed(control->Save(&streams)))
                    throw ComponentError("Component " + entry.get_display_name() + " could not save its state.");
            } else {
                // The copy brings the class id along with the streams, so no id is set here.
                sub = entry.get_kept_storage();
            }
        }
        // Ten numbers for each entry, available or not and also with a null root, because the
        // reader counts on them before the macro list.
        for (std::int32_t value : entry.get_placement()) ar.write_i32(value);
    }
    ar.write_object_list(m_macros);
    // The records serve both directions; writing leaves them as they are.
    const_cast<VarManager&>(m_variables).Serialize(ar);
    const_cast<KVKeyMap&>(m_key_map).Serialize(ar);
    return ar.take_bytes();
}

platform::Storage CKelvarDoc::store_to_tree() const {
    platform::Storage root;
    std::vector<std::uint8_t> main = SerializeDocument(&root);
    std::string& stream = root.create_stream("MAIN");
    stream.assign(main.begin(), main.end());
    return root;
}

bool CKelvarDoc::OnSaveDocument(const std::string& path) {
    try {
        // The tree is complete before the file function is entered, so a ComponentError lands in
        // the handler below with the disk untouched.
        platform::save_compound_file(path, store_to_tree());
    } catch (const std::exception& e) {
        Requests().Message("Unable to save " + path + ". " + e.what(), RequestIcon::Stop);
        return false;
    }
    m_path = path;
    SetModifiedFlag(false);
    // Taken from the disk after the write; if the file cannot be read back there is no
    // fingerprint, and file_changed_on_disk then answers false.
    m_disk_file = read_disk_file(path);
    return true;
}

// The hash is compared only with others from the same run and is not stored in the document, so
// std::hash need not give equal values between runs.
std::optional<CKelvarDoc::DiskFile> CKelvarDoc::read_disk_file(const std::string& path) {
    std::string bytes;
    if (!platform::read_whole_file(path, bytes)) return std::nullopt;
    return DiskFile{path, bytes.size(), std::hash<std::string>{}(bytes)};
}

bool CKelvarDoc::file_changed_on_disk(const std::string& path) const {
    if (!m_disk_file || !platform::same_path(m_disk_file->path, path)) return false;
    // Reads by the remembered path, not the argument: DiskFile equality includes the path text, so
    // another spelling of the same path would otherwise count as a change.
    const std::optional<DiskFile> now = read_disk_file(m_disk_file->path);
    return now && !(*now == *m_disk_file);
}

bool CKelvarDoc::OnOpenDocument(const std::string& path) {
    platform::Storage root;
    try {
        root = platform::load_compound_file(path);
    } catch (const std::exception& e) {
        Requests().Message(std::string("Unable to open ") + path + ". " + e.what(), RequestIcon::Stop);
        return false;
    }
    // load_from_tree has already given its message, so none is added here, and the old path and
    // fingerprint stay.
    if (!load_from_tree(root, path)) return false;
    m_path = path;
    m_disk_file = read_disk_file(path);
    return true;
}

bool CKelvarDoc::load_from_tree(const platform::Storage& root, const std::string& path_for_messages) {
    const auto refuse = [&](const std::string& why) {
        Requests().Message("Unable to open " + path_for_messages + ". " + why, RequestIcon::Stop);
        return false;
    };
    const std::string* main = root.stream("MAIN");
    if (!main) return refuse("The file holds no MAIN stream.");

    LoadedParts parts;
    try {
        Archive ar = Archive::for_reading(std::vector<std::uint8_t>(main->begin(), main->end()));
        ar.read_object_list<KVComponent>(parts.components);
        parts.version = ar.read_i32();
        if (parts.version < OLDEST_FORMAT_VERSION) {
            Requests().Message(tessarin_string(IDS_BAD_FORMAT), RequestIcon::Stop);
            return false;
        }
        if (parts.version > CURRENT_FORMAT_VERSION) {
            // A later version's file may hold what this one would misread.
            return refuse("The file was written by a newer version of Tessarin (file format " +
                          std::to_string(parts.version) + "; this version reads up to " +
                          std::to_string(CURRENT_FORMAT_VERSION) + ").");
        }
        // Must come before the macros, variables and key map are read, so that the archive knows
        // which format their records have.
        ar.set_version(parts.version);
        const std::string chip = ar.read_string();
        parts.device = CreateDevice(chip);
        if (!parts.device) {
            Requests().Message(text_of(IDS_DEVICE_FILE_FAILED, {chip}), RequestIcon::Stop);
            return false;
        }
        parts.clock = ar.read_i32();
        parts.speed = ar.read_i32();
        // Versions 7 and 8 hold no configuration text. Reading one there would take the bytes of
        // the macro list for a string.
        if (parts.version >= 9) parts.configuration = ar.read_string();
        // The sub-storage number counts every stored component, whether or not
        // it can be made here.
        for (std::size_t n = 1; n <= parts.components.size(); ++n) {
            KVComponent& entry = *parts.components[n - 1];
            const platform::Storage* sub = root.storage(component_storage_name(n));
            // A copy, because the root is const and the class id may be replaced below.
            platform::Storage kept = sub ? *sub : platform::Storage();
            for (const ClassIdReplacement& old : OLD_COMPONENT_CLASS_IDS) {
                platform::ClassId stored;
                platform::ClassId::parse(old.stored, &stored);
                if (kept.class_id() == stored) {
                    platform::ClassId replacement;
                    platform::ClassId::parse(old.replacement, &replacement);
                    // Changed in the copy itself, so an entry that stays unavailable is also saved
                    // under the new id.
                    kept.set_class_id(replacement);
                    parts.mapped_class_id = true;
                }
            }
            entry.set_class_id(to_component_id(kept.class_id()));
            std::unique_ptr<tessarin::ITessarinComponent> component;
            if (sub && m_factory && !kept.class_id().is_null()) component = m_factory->Create(entry.get_class_id());
            if (component) {
                SubStorageStreams streams(&kept);
                tessarin::ITessarinControl* control = component->Control();
                // A component that cannot load its state is dropped and treated like one that was
                // never made, so its stored state is kept for the next save.
                if (!control || tessarin::Failed(control->Load(&streams))) component.reset();
            }
            if (component) {
                entry.set_component(std::move(component));
            } else {
                // Given once for each such component; loading goes on with the next.
                Requests().Message(tessarin_string(IDS_COMPONENT_NOT_REGISTERED), RequestIcon::Exclamation);
                entry.set_kept_storage(std::move(kept));
            }
            // Older files have no placements and the entry keeps its zeros. From version 10 the
            // ten numbers must be consumed even for an unavailable component, or the macro list
            // would be read from the wrong place.
            if (parts.version >= 10) {
                WindowPlacementRecord placement{};
                for (std::int32_t& value : placement) value = ar.read_i32();
                entry.set_placement(placement);
            }
        }
        ar.read_object_list<KVFlowline>(parts.macros);
        // The first macro in the list serves as the main macro, so an empty list cannot be
        // accepted.
        if (parts.macros.empty()) ar.fail("the flowchart has no main macro");
        parts.variables.Serialize(ar);
        parts.key_map.Serialize(ar);
    } catch (const ArchiveError& e) {
        return refuse(std::string("The file is damaged: ") + e.what() + ".");
    }

    // Nothing below refuses the file any more. These moves destroy the previous components, device
    // and macros, so pointers to them or to their icons are invalid afterwards.
    m_components = std::move(parts.components);
    m_device = std::move(parts.device);
    m_clock = parts.clock;
    m_speed = parts.speed;
    m_configuration = std::move(parts.configuration);
    m_macros = std::move(parts.macros);
    m_variables = std::move(parts.variables);
    m_key_map = std::move(parts.key_map);
    m_loaded_version = parts.version;
    // Has to follow the moves, since it looks up the calls of the new macros in the new
    // components.
    ResolveComponentCalls();
    // A replaced class id is written back in its new form at the next save.
    SetModifiedFlag(parts.mapped_class_id);
    return true;
}
