// CKelvarDoc: the flowchart document. It owns the macros (flowlines of
// icons), the variables, the key map, the target chip with its clock, the
// attached components, and reads and writes all of it as a .tsf compound file:
// a stream "MAIN" in the archive encoding and one sub-storage "KVCOMPSTG<n>"
// per component. It also writes and reads single macros as .tsm files and
// writes the flowchart as the C file that the compiler takes.
//
// The document opens no dialog itself: what it shows or asks goes to the
// installed KVRequests (requests.h). It reaches components only through the
// ITessarinComponent contract and makes them through a ComponentFactory that
// the program (or a test) installs; a component whose class the factory cannot
// make stays in the document as an unavailable entry that keeps its record,
// its window placement and its stored state unchanged.
#pragma once

#include "components/interface/component.h"
#include "platform/storage.h"
#include "tessarin/document/archive.h"
#include "tessarin/document/device.h"
#include "tessarin/document/flowline.h"
#include "tessarin/document/operands.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Makes component objects by class id (a later part of the system loads them
// from component libraries). Null when the class is not available here.
class ComponentFactory {
public:
    virtual ~ComponentFactory() = default;
    virtual std::unique_ptr<tessarin::ITessarinComponent> Create(const tessarin::ClassId& clsid) = 0;
    // Why the last Create made nothing; "" when the factory does not say.
    virtual std::string problem() const { return std::string(); }
};

// The ten numbers of a component window's placement: flags, show state,
// minimised x and y, maximised x and y, normal left, top, right, bottom.
using WindowPlacementRecord = std::array<std::int32_t, 10>;

// One attached component: its stored record (type name and instance number),
// its class id, its window placement and either the live component object or,
// when it could not be made, the stored state exactly as read.
class KVComponent : public KVObject {
public:
    KVComponent() = default;
    KVComponent(std::string type_name, std::int32_t instance)
        : m_type_name(std::move(type_name)), m_instance(instance) {}

    const char* get_class_name() const override { return "KVComponent"; }
    // Type name, instance number.
    void Serialize(Archive& ar) override;

    std::int32_t get_instance() const { return m_instance; }
    // The type name followed by the instance number in decimal ("LED1").
    std::string get_display_name() const;

    const tessarin::ClassId& get_class_id() const { return m_class_id; }
    void set_class_id(const tessarin::ClassId& id) { m_class_id = id; }
    const WindowPlacementRecord& get_placement() const { return m_placement; }
    void set_placement(const WindowPlacementRecord& placement) { m_placement = placement; }

    // The live component, or null for an unavailable entry.
    tessarin::ITessarinComponent* get_component() const { return m_component.get(); }
    bool is_available() const { return m_component != nullptr; }
    void set_component(std::unique_ptr<tessarin::ITessarinComponent> component) { m_component = std::move(component); }

    // The stored state of an unavailable entry, written back as it was read.
    const platform::Storage& get_kept_storage() const { return m_kept_storage; }
    void set_kept_storage(platform::Storage storage) { m_kept_storage = std::move(storage); }

private:
    std::string m_type_name;
    std::int32_t m_instance = 0;
    tessarin::ClassId m_class_id;
    WindowPlacementRecord m_placement{};
    std::unique_ptr<tessarin::ITessarinComponent> m_component;
    platform::Storage m_kept_storage;
};

// A failing member of a component: the document turns its error result into
// this, which ends the operation that called it.
class ComponentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The names of the macros every new flowchart starts with.
inline constexpr const char* MAIN_MACRO_NAME = "Main";
inline constexpr const char* TIMER_INTERRUPT_MACRO = "INTERRUPT_TMR0";
inline constexpr const char* INT_PIN_INTERRUPT_MACRO = "INTERRUPT_RB0INT";
inline constexpr const char* PORT_B_INTERRUPT_MACRO = "INTERRUPT_PORTB";
// The chip the target choice proposes while there is none.
inline constexpr const char* DEFAULT_CHIP = "16F84";
// The oldest file format still read.
inline constexpr int OLDEST_FORMAT_VERSION = 7;

// Old component class ids and the classes that replaced them.
struct ClassIdReplacement {
    const char* stored;
    const char* replacement;
};
extern const ClassIdReplacement OLD_COMPONENT_CLASS_IDS[3];

// The windows that show a document's macros, as the document asks them to
// act (the model has no windows of its own; the program installs these).
class DocumentViews {
public:
    virtual ~DocumentViews() = default;
    // With activate: the macro's window comes forward, opened when there is
    // none; without: the macro's window closes, when there is one.
    virtual void ShowMacro(KVFlowline& macro, bool activate) = 0;
    // The view of the flowline (opened when there is none) comes forward and
    // scrolls the icon to its centre unless it is in sight already (whole,
    // with fully_visible; in part, without).
    virtual void SelectAndShowIcon(const KVCommand& icon, KVFlowline& flowline, bool fully_visible) = 0;
    // Every view draws its flowline again.
    virtual void redraw_all() = 0;
};

class CKelvarDoc {
public:
    using Macros = std::vector<std::unique_ptr<KVFlowline>>;
    using Components = std::vector<std::unique_ptr<KVComponent>>;

    // device_folder: where the chips' .tsd files are (the program folder in
    // the program). factory: makes components; null makes none (every stored
    // component then stays unavailable).
    explicit CKelvarDoc(std::string device_folder, ComponentFactory* factory = nullptr);
    ~CKelvarDoc();
    CKelvarDoc(const CKelvarDoc&) = delete;
    CKelvarDoc& operator=(const CKelvarDoc&) = delete;

    // ---- life ----
    // The four macros, modified, then the target choice; false (and no
    // device) when it is cancelled or the chip cannot be made.
    bool OnNewDocument();
    // Reads a .tsf file. On failure the message has been given through the
    // requests and the document is as it was.
    bool OnOpenDocument(const std::string& path);
    // Writes a .tsf file through a temporary file; on failure the message has
    // been given and the file on disk is as it was.
    bool OnSaveDocument(const std::string& path);
    // Whether the file at path is no longer what this document last read from
    // it or wrote into it (another program, or another Tessarin, saved over
    // it). False for a file the document never read or wrote, and for a file
    // that is gone.
    bool file_changed_on_disk(const std::string& path) const;
    const std::string& get_path_name() const { return m_path; }
    void set_path_name(std::string path) { m_path = std::move(path); }
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }

    // The MAIN stream of the current contents, and the component states (each
    // sub-storage) as saving writes them. Throws ComponentError when a
    // component fails to save.
    std::vector<std::uint8_t> SerializeDocument(platform::Storage* root) const;
    // The whole compound file tree that saving writes.
    platform::Storage store_to_tree() const;
    // Reads a tree as opening a file does; false with the message given.
    bool load_from_tree(const platform::Storage& root, const std::string& path_for_messages);
    // The format version of the file last read (CURRENT_FORMAT_VERSION for a
    // new document).
    int get_loaded_version() const { return m_loaded_version; }

    // ---- contents ----
    const Macros& get_macros() const { return m_macros; }
    KVFlowline* GetMainMacro() const { return m_macros.empty() ? nullptr : m_macros.front().get(); }
    const Components& get_components() const { return m_components; }
    KVDevice* GetDevice() const { return m_device.get(); }
    VarManager& get_variables() { return m_variables; }
    const VarManager& get_variables() const { return m_variables; }
    KVKeyMap& get_key_map() { return m_key_map; }
    const KVKeyMap& get_key_map() const { return m_key_map; }
    std::int32_t get_clock() const { return m_clock; }
    void set_clock(std::int32_t hz) { m_clock = hz; }
    std::int32_t get_speed_index() const { return m_speed; }
    void set_speed_index(std::int32_t speed) { m_speed = speed; }
    const std::string& get_configuration() const { return m_configuration; }
    void set_configuration(std::string text) { m_configuration = std::move(text); }

    // Appends a component entry (taken over) as it is; marks the document
    // modified.
    KVComponent* attach_component(std::unique_ptr<KVComponent> entry);
    KVComponent* find_component(std::string_view display_name) const;
    // Takes the component out of the list and hands it over; null when it is
    // not listed. The key map and the modified state are the caller's.
    std::unique_ptr<KVComponent> remove_component(const KVComponent* component);

    // ---- target chip and clock ----
    // A device from <device folder>/<name>.tsd, or null.
    std::unique_ptr<KVDevice> CreateDevice(const std::string& name) const;
    // The target choice: asks for a chip and changes to it when every icon
    // fits and the components' pins can be fitted. True when the document has
    // a device afterwards; *changed (when given) tells whether the device is
    // another one now. A change that is cancelled or refused changes nothing.
    bool OnTargetPic(bool* changed = nullptr);
    // True when every macro's icons fit; otherwise the first macro and icon
    // that do not.
    bool CheckMacrosFitDevice(const KVDevice& device, KVFlowline** macro, KVCommand** icon) const;
    // Checks and corrects every available component's pins for the device.
    // False (nothing changed for the analogue component) when an analogue
    // component meets a chip without ADC channels. Every pin that was
    // disconnected appends its own message line to text. A failing component
    // member throws ComponentError (from OnTargetPic too).
    bool FitComponentPins(const KVDevice& device, std::string& text);
    // Takes over a new clock, speed and configuration text (the clock dialog's OK).
    void change_clock_settings(std::int32_t clock, std::int32_t speed, std::string configuration);

    // ---- macros and variables ----
    bool MacroExists(std::string_view name) const { return FindMacro(name) != nullptr; }
    KVFlowline* FindMacro(std::string_view name) const;
    // Appends a new macro (with its terminals); marks the document modified.
    KVFlowline* AddMacro(const std::string& name, const std::string& description);
    // Removes the first macro of the name. Nothing happens for an unknown name
    // or for the main macro (which is never deleted); true when one was removed.
    bool DeleteMacro(std::string_view name);
    bool FindMacroCall(const std::string* macro, const std::string* component, KVFlowline** flowline,
                       KVCommand** icon) const;
    bool IsMacroCalled(const std::string* macro, const std::string* component) const;
    // The name, in the user's language, of the macro of the component with
    // that display name stored as macro: a name of the user's language as it
    // is, one of the component's other language at the same index in the
    // user's table. The stored name when the component is not there or does
    // not name such a macro.
    std::string LocalComponentMacroName(const std::string& instance, const std::string& macro) const;
    // Gives every component macro call of every macro its name in the
    // user's language; for icons that came in from a file, the clipboard or
    // an exported macro.
    void ResolveComponentCalls();
    bool FindVariableUse(std::string_view name, KVFlowline** flowline, KVCommand** icon) const;
    const Variable* FindVariable(std::string_view name) const { return m_variables.find(name); }
    // Removes the variable and marks the document modified; false (nothing
    // changed) for a name that is no variable. The caller has made sure that
    // no icon uses it.
    bool delete_variable(std::string_view name);
    KVFlowline* FindMacroOfIcon(const KVCommand* icon) const;
    void ClearMacroSelections();
    // The windows of the macros; null (no windows) makes the three operations
    // below do nothing.
    void set_views(DocumentViews* views) { m_views = views; }
    // Nothing happens for a null macro or an unknown name.
    void ShowMacro(KVFlowline* macro, bool activate);
    void ShowMacroByName(std::string_view name, bool activate) { ShowMacro(FindMacro(name), activate); }
    void SelectAndShowIcon(const KVCommand* icon, KVFlowline* flowline, bool fully_visible);
    void redraw_all_views();
    // Every connection point defined once and every jump defined; otherwise
    // IDS_CONNECTION_DEFINED_TWICE or IDS_CONNECTION_NOT_DEFINED has been given and the answer is false.
    bool CheckConnectionPoints() const;
    // False with IDS_PINS_NOT_CONNECTED in text when an available component has an
    // unconnected pin, or naming every pin on a pin the chip cannot drive.
    bool CheckComponentPins(std::string& text) const;
    // Why the chip cannot serve a component's pin there at the document's
    // clock ("RA5, which the PIC16F628 cannot use at ... Hz: ...", or for a
    // pin the chip drives, direction ioOutput, "RA4, which the PIC16F84
    // cannot drive high: ..."), or empty when it can (or the pin is none of
    // the chip's).
    std::string undrivable_pin(std::int32_t port, std::int32_t bit, std::int32_t direction) const;
    // Calls of unavailable components' macros stop the generation: false with
    // the message given.
    bool check_unavailable_component_calls() const;
    // A calculation line or condition whose C the compiler would refuse
    // stops the generation, or the start of a simulation (which runs only
    // what the chip could run): false with the message (what could not be
    // done, its macro, icon, line and why) given.
    enum class RefusedRun { Compile, Simulation };
    bool check_compile_problems(RefusedRun run = RefusedRun::Compile) const;

    // The new-macro dialog's check of a name: "" when it is acceptable,
    // otherwise IDS_BAD_MACRO_NAME (not a name) or IDS_MACRO_NAME_EXISTS (taken,
    // or "Main" in any case).
    std::string check_new_macro_name(const std::string& name) const;

    // ---- exported macro files ----
    // The macro's record alone, as a .tsm file holds it.
    std::vector<std::uint8_t> export_macro_bytes(const KVFlowline& macro) const;
    // Writes the macro to the file (whole or not at all); false with the
    // message given.
    bool export_macro(std::string_view name, const std::string& path);
    // Reads a .tsm file and appends its macro, asking for a new name when the
    // name is taken. False when nothing was added (IDS_BAD_MACRO_FILE for a damaged
    // file, the framework's file message for an unreadable one, or a cancelled
    // rename).
    bool import_macro(const std::string& path);
    bool import_macro_bytes(const std::vector<std::uint8_t>& bytes);

    // ---- generated C ----
    // The document path up to its last '.', then ".c" (the path and ".c"
    // when it has no '.').
    std::string GetCFilePath() const;
    std::uint32_t GetInterruptMask() const;
    // The C text of the flowchart with "\n" line ends; nullopt when a check
    // fails (its message has been given).
    std::optional<std::string> generate_c_text();
    // Writes the C file beside the document with "\r\n" line ends, whole or
    // not at all; false with the message given.
    bool GenerateCFile();
    // Gives every available component the clock, the chip's name and, when
    // it is analogue, the chip's ADC settings (before generating code and as
    // a simulation starts). A failing member throws ComponentError.
    void pass_settings_to_components();

private:
    void set_default_macros();
    void WriteComponentMacros(std::string& out);
    void WriteMacroDeclarations(std::string& out, std::uint32_t mask) const;
    void WriteVariables(std::string& out) const;
    void WriteMacroBodies(std::string& out, std::uint32_t mask) const;
    void WriteComponentInitialisation(std::string& out);
    void WriteInterruptFunction(std::string& out, std::uint32_t mask);

    std::string m_device_folder;
    ComponentFactory* m_factory;
    std::string m_path;
    // The length and hash of the file's bytes as last read or written here.
    struct DiskFile {
        std::string path;
        std::size_t size = 0;
        std::size_t hash = 0;
        bool operator==(const DiskFile&) const = default;
    };
    static std::optional<DiskFile> read_disk_file(const std::string& path);
    std::optional<DiskFile> m_disk_file;
    bool m_modified = false;
    Macros m_macros;
    Components m_components;
    std::unique_ptr<KVDevice> m_device;
    VarManager m_variables;
    KVKeyMap m_key_map;
    std::int32_t m_clock = 0;
    std::int32_t m_speed = 0;
    std::string m_configuration;
    int m_loaded_version = CURRENT_FORMAT_VERSION;
    DocumentViews* m_views = nullptr;
};
