// The contract between Tessarin (the host) and a simulation component: the
// result codes, the string, variant and array types that cross it, class and
// interface ids, the component's members (ITessarinComponent), its control
// side (size, drawing, mouse, keys, stored state) and the four C functions
// that every component library exports.
//
// Ownership across the contract:
// - Every member returns an HRESULT; a null result pointer gives E_POINTER.
// - Strings are std::string (UTF-8). A string or Variant that a member writes
//   through a result pointer belongs to the caller; whatever the caller's
//   object held before is replaced. Arguments belong to the caller and are
//   copied by a component that keeps them.
// - A component object is created by its library's class factory and owned by
//   the caller, who deletes it (the destructor is virtual and runs in the
//   library). The control side and the factory belong to the library.
// - Booleans are 32-bit: 0 is false, anything else true. A caller tests
//   against zero only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class QPainter;

namespace tessarin {

// Result codes, with the values the stored documents and logs use.
using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
// A subscript outside an array of the control framework (a key element or a
// pin array too short for the control).
inline constexpr HRESULT E_SUBSCRIPT_OUT_OF_RANGE = static_cast<HRESULT>(0x800A0009u);

inline constexpr bool succeeded(HRESULT hr) { return hr >= 0; }
inline constexpr bool Failed(HRESULT hr) { return hr < 0; }

// The languages a component names its macros in, for get_MacroNamesIn.
inline constexpr std::int32_t kMacroLanguageEnglish = 0;
inline constexpr std::int32_t kMacroLanguageFrench = 1;
inline constexpr std::int32_t kMacroLanguageCount = 2;

// Pin directions (`IODir`).
inline constexpr std::int32_t ioOutput = 1;  // the chip drives the pin
inline constexpr std::int32_t ioInput = 2;   // the component drives the pin

// A 128-bit class, interface or category id, written as
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". Ids compare without regard to
// the case of their text.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    // Reads the braced text form (hex digits in either case); nothing when it
    // is malformed.
    static std::optional<Guid> parse(std::string_view text) {
        if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
        static constexpr std::size_t dashes[] = {9, 14, 19, 24};
        std::uint8_t bytes[16] = {};
        std::size_t b = 0;
        for (std::size_t i = 1; i + 1 < text.size();) {
            if (i == dashes[0] || i == dashes[1] || i == dashes[2] || i == dashes[3]) {
                if (text[i] != '-') return std::nullopt;
                ++i;
                continue;
            }
            const int hi = hex_digit(text[i]);
            const int lo = hex_digit(text[i + 1]);
            if (hi < 0 || lo < 0 || b >= 16) return std::nullopt;
            bytes[b++] = static_cast<std::uint8_t>(hi * 16 + lo);
            i += 2;
        }
        if (b != 16) return std::nullopt;
        Guid g;
        g.data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
                  bytes[3];
        g.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
        g.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
        for (int k = 0; k < 8; ++k) g.data4[k] = bytes[8 + k];
        return g;
    }

    // The braced text form in upper case.
    std::string text() const {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string out = "{";
        auto put = [&](std::uint64_t value, int nibbles) {
            for (int n = nibbles - 1; n >= 0; --n) out += digits[(value >> (4 * n)) & 0xF];
        };
        put(data1, 8);
        out += '-';
        put(data2, 4);
        out += '-';
        put(data3, 4);
        out += '-';
        put(data4[0], 2);
        put(data4[1], 2);
        out += '-';
        for (int k = 2; k < 8; ++k) put(data4[k], 2);
        return out + "}";
    }

    friend bool operator==(const Guid& a, const Guid& b) {
        if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
        for (int k = 0; k < 8; ++k)
            if (a.data4[k] != b.data4[k]) return false;
        return true;
    }

private:
    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
};
using ClassId = Guid;

// The interface, its type library and the category that lists components.
inline constexpr std::string_view kLibraryIdText = "{554807C6-0190-11D5-894E-0002E3044BA9}";
inline constexpr std::string_view kComponentInterfaceIdText = "{554807D4-0190-11D5-894E-0002E3044BA9}";
inline constexpr std::string_view kComponentEventsIdText = "{554807D6-0190-11D5-894E-0002E3044BA9}";
inline constexpr std::string_view kComponentCategoryIdText = "{8C2D4C41-01CD-11D5-894E-0002E3044BA9}";
inline constexpr std::string_view kComponentCategoryName = "Tessarin Components";

// Variant types. An array variant carries VT_ARRAY together with its element
// type; arrays are one-dimensional with lower bound 0.
enum VarType : std::uint16_t {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UI1 = 17,
    VT_ARRAY = 0x2000,
};

// A value that crosses the contract: empty, or an array of strings, 32-bit
// numbers (VT_I4), booleans (VT_BOOL, 0 or non-zero, kept as 32-bit), bytes,
// reals, or an array of variants, which only ever appears empty (a macro
// without parameters). A Variant owns its elements.
class Variant {
public:
    Variant() = default;

    static Variant strings(std::vector<std::string> items) { return Variant(VT_BSTR, std::move(items)); }
    static Variant longs(std::vector<std::int32_t> items) { return Variant(VT_I4, std::move(items)); }
    static Variant bools(std::vector<std::int32_t> items) { return Variant(VT_BOOL, std::move(items)); }
    static Variant bytes(std::vector<std::uint8_t> items) { return Variant(VT_UI1, std::move(items)); }
    static Variant reals(std::vector<double> items) { return Variant(VT_R8, std::move(items)); }
    // An array of variants with no elements (upper bound -1).
    static Variant empty_variants() { return Variant(VT_VARIANT, std::monostate{}); }

    // VT_EMPTY, or VT_ARRAY | the element type.
    std::uint16_t type() const {
        return m_element == VT_EMPTY ? std::uint16_t{VT_EMPTY} : static_cast<std::uint16_t>(VT_ARRAY | m_element);
    }
    bool empty() const { return m_element == VT_EMPTY; }
    bool is_array_of(VarType element) const { return !empty() && m_element == element; }
    // Number of elements (0 for an empty variant).
    std::size_t size() const {
        return std::visit(
            [](const auto& items) -> std::size_t {
                if constexpr (std::is_same_v<std::decay_t<decltype(items)>, std::monostate>)
                    return 0;
                else
                    return items.size();
            },
            m_items);
    }
    // Upper bound of the array: size - 1, so -1 for an array with no elements.
    std::int32_t upper_bound() const { return static_cast<std::int32_t>(size()) - 1; }
    // Back to VT_EMPTY, releasing the elements.
    void clear() { *this = Variant(); }

    // The elements; an empty list when the variant holds another type.
    const std::vector<std::string>& as_strings() const { return get<std::vector<std::string>>(VT_BSTR); }
    // VT_I4 or VT_BOOL elements.
    const std::vector<std::int32_t>& as_longs() const {
        static const std::vector<std::int32_t> none;
        if (m_element != VT_I4 && m_element != VT_BOOL) return none;
        return std::get<std::vector<std::int32_t>>(m_items);
    }
    const std::vector<std::uint8_t>& as_bytes() const { return get<std::vector<std::uint8_t>>(VT_UI1); }
    const std::vector<double>& as_reals() const { return get<std::vector<double>>(VT_R8); }

    friend bool operator==(const Variant& a, const Variant& b) {
        return a.m_element == b.m_element && a.m_items == b.m_items;
    }

private:
    using Items = std::variant<std::monostate, std::vector<std::string>, std::vector<std::int32_t>,
                               std::vector<std::uint8_t>, std::vector<double>>;
    template <class T>
    Variant(VarType element, T items) : m_element(element), m_items(std::move(items)) {}

    template <class T>
    const T& get(VarType element) const {
        static const T none;
        if (m_element != element) return none;
        return std::get<T>(m_items);
    }

    VarType m_element = VT_EMPTY;
    Items m_items;
};

// Named streams of bytes in the component's own part of a document. The
// document's compound file backs it; tests back it with memory.
class IComponentStorage {
public:
    virtual ~IComponentStorage() = default;
    // The whole stream, or false when there is no stream of that name or it
    // cannot be read.
    virtual bool read_stream(const std::string& name, std::vector<std::uint8_t>* bytes) = 0;
    // Creates or replaces the stream; false when it cannot be written whole.
    virtual bool write_stream(const std::string& name, const std::vector<std::uint8_t>& bytes) = 0;
};

// One list of a property page: a numeric property of the control offered as
// texts, the first standing for first_value and each next one for one more.
struct PropertyChoice {
    std::string property;  // the control's property name (get_property, put_property)
    std::string label;
    std::vector<std::string> items;
    std::int32_t first_value = 0;
};

// The one property page of a control, which the host shows in its property
// frame: a caption, and the lists of the control's properties or, for a
// control with nothing to adjust, a text.
struct PropertyPage {
    std::string caption;
    std::string text;  // shown when there are no choices
    std::vector<PropertyChoice> choices;
};

// What the host offers the control it holds.
class IControlSite {
public:
    virtual ~IControlSite() = default;
    // The control's picture changed: draw it again (at the host's next paint).
    virtual void Invalidate() = 0;
    // The control's size changed.
    virtual void extent_changed() = 0;
    // The background colour around the control, 0xRRGGBB.
    virtual std::uint32_t background_colour() const = 0;
};

// The control side of a component: its picture, pointer and keys, and its
// stored state.
class ITessarinControl {
public:
    virtual ~ITessarinControl() = default;

    // The host to tell about redrawing and resizing; null detaches it.
    virtual void set_site(IControlSite* site) = 0;
    // The control's size in pixels, chosen by the control itself.
    virtual void GetExtent(std::int32_t* width, std::int32_t* height) const = 0;
    // Draws the whole control with its top left at the painter's origin, in
    // pixels, onto whatever device the painter paints (a window, an image).
    virtual void Draw(QPainter& painter) = 0;
    // A mouse button went down or up at a point in pixels from the top left.
    virtual void mouse_down(int button, std::int32_t x, std::int32_t y) = 0;
    virtual void mouse_up(int button, std::int32_t x, std::int32_t y) = 0;
    // A key pressed while the control has the focus: S_OK when the control
    // used it, S_FALSE when not. Keys that the flowchart maps to elements
    // reach the component through KeyDown and KeyUp instead.
    virtual HRESULT key_pressed(int key, bool down) = 0;
    // The control's own numeric properties by name (LEDCount, SwitchType...),
    // as its property page reads and sets them: E_INVALIDARG for a name the
    // control does not have (all of them, for a control without any).
    virtual HRESULT get_property(std::string_view /*name*/, std::int32_t* value) {
        return value ? E_INVALIDARG : E_POINTER;
    }
    virtual HRESULT put_property(std::string_view /*name*/, std::int32_t /*value*/) { return E_INVALIDARG; }
    // The control's property page: S_OK with *page written, or E_NOTIMPL for
    // a control without one (the host then says there are no properties).
    virtual HRESULT get_property_page(PropertyPage* page) const { return page ? E_NOTIMPL : E_POINTER; }

    // Stored state. init_new makes the control a new one (a new control is
    // already initialised so; calling it is optional). Load replaces the
    // connections and settings with those stored; Save writes them and clears
    // the modified state. IsDirty answers S_OK when the control changed
    // since the last save or load, else S_FALSE.
    virtual HRESULT init_new() = 0;
    virtual HRESULT Load(IComponentStorage* storage) = 0;
    virtual HRESULT Save(IComponentStorage* storage) = 0;
    virtual HRESULT IsDirty() = 0;
};

// The members through which the host uses a component. Indexes of pins,
// macros and key elements count from 0.
class ITessarinComponent {
public:
    virtual ~ITessarinComponent() = default;

    virtual HRESULT get_MultipleAllowed(std::int32_t* pVal) = 0;
    virtual HRESULT get_MacroNames(Variant* pVal) = 0;
    virtual HRESULT get_MacroIsFunction(std::int32_t lMacroID, std::int32_t* pVal) = 0;
    virtual HRESULT get_MacroParameters(std::int32_t lMacroID, Variant* pVal) = 0;
    virtual HRESULT get_MacroCode(std::int32_t lMacroID, std::string* pVal) = 0;
    virtual HRESULT get_IsSimulating(std::int32_t* pVal) = 0;
    virtual HRESULT get_PinCount(std::int32_t* pVal) = 0;
    virtual HRESULT get_HasInitialisation(std::int32_t* pVal) = 0;
    virtual HRESULT get_HasInterrupts(std::int32_t* pVal) = 0;
    virtual HRESULT get_HasExclusiveInts(std::int32_t* pVal) = 0;
    virtual HRESULT get_InitialisationCode(std::string* pVal) = 0;
    virtual HRESULT get_InterruptCode(std::string* pVal) = 0;
    virtual HRESULT get_ExclusiveInterrupts(Variant* pVal) = 0;
    virtual HRESULT get_PinName(std::int32_t PinID, std::string* pVal) = 0;
    virtual HRESULT get_DesiredPort(std::int32_t lPinID, std::int32_t* pVal) = 0;
    virtual HRESULT get_Direction(std::int32_t lPinID, std::int32_t* pVal) = 0;
    virtual HRESULT get_PortMandatory(std::int32_t lPinID, std::int32_t* pVal) = 0;
    virtual HRESULT get_SamePortAsID(std::int32_t lPinID, std::int32_t* pVal) = 0;
    virtual HRESULT get_Description(std::string* pVal) = 0;
    virtual HRESULT get_DesiredBit(std::int32_t lPinID, std::int32_t* pVal) = 0;
    virtual HRESULT get_BitMandatory(std::int32_t lPinID, std::int32_t* pVal) = 0;
    virtual HRESULT get_Port(std::int32_t lPinID, std::int32_t* pVal) = 0;
    virtual HRESULT put_Port(std::int32_t lPinID, std::int32_t value) = 0;
    virtual HRESULT get_Bit(std::int32_t lPinID, std::int32_t* pVal) = 0;
    virtual HRESULT put_Bit(std::int32_t lPinID, std::int32_t value) = 0;
    virtual HRESULT get_ConnectedOK(std::int32_t* pVal) = 0;
    virtual HRESULT StartSimulation() = 0;
    virtual HRESULT StopSimulation() = 0;
    virtual HRESULT get_SimIODirection(std::int32_t lPinID, std::int32_t* pVal) = 0;
    // Fills *pVal with a new VT_ARRAY of VT_BOOL, one element per pin.
    virtual HRESULT SimReadPins(Variant* pVal) = 0;
    // newVal: VT_ARRAY of VT_BOOL, the chip's pin levels in pin order.
    virtual HRESULT SimWritePins(const Variant& newVal) = 0;
    // vParams: VT_ARRAY of VT_UI1, one byte per parameter. Sets *pCycles to
    // the call's instruction cycles, *pRetVal to a function's result and
    // *pvAffected to a VT_ARRAY of VT_I4 of the pins it changed (or leaves it).
    virtual HRESULT SimMacroCall(std::int32_t lMacroID, const Variant& vParams, std::uint8_t* pRetVal,
                                 Variant* pvAffected, std::int32_t* pCycles) = 0;
    virtual HRESULT KeyDown(std::int32_t lElementID) = 0;
    virtual HRESULT KeyUp(std::int32_t lElementID) = 0;
    virtual HRESULT get_SupportsKeys(std::int32_t* pVal) = 0;
    virtual HRESULT get_IsAnalogue(std::int32_t* pVal) = 0;
    virtual HRESULT get_MacroIsPrivate(std::int32_t lMacroID, std::int32_t* pVal) = 0;
    virtual HRESULT put_ClockSpeed(std::int32_t value) = 0;
    virtual HRESULT put_PICAnalogueBits(std::int32_t value) = 0;
    virtual HRESULT put_ADCCaptureCode(const std::string& value) = 0;
    virtual HRESULT put_ADCReadHighCode(const std::string& value) = 0;
    virtual HRESULT put_ADCReadLowCode(const std::string& value) = 0;
    virtual HRESULT put_TargetController(const std::string& value) = 0;
    virtual HRESULT Refresh() = 0;

    // The object's control side; it lives as long as the component.
    virtual ITessarinControl* Control() = 0;
    // The class id the object was made as.
    virtual ClassId get_class_id() const = 0;
    // The macro names in one of the languages a component names its macros
    // in (MacroNames answers those of the user's language); a macro has the
    // same index in every language. E_INVALIDARG for a language outside the
    // list.
    virtual HRESULT get_MacroNamesIn(std::int32_t language, Variant* pVal) = 0;
};

// A library's maker of one class.
class IComponentClassFactory {
public:
    // A new object; the caller owns it and deletes it.
    virtual HRESULT create_instance(ITessarinComponent** object) = 0;
    // Keeps the library loaded (lock true) until the matching unlock.
    virtual HRESULT lock_server(bool lock) = 0;

protected:
    ~IComponentClassFactory() = default;
};

}  // namespace tessarin

// The four functions each component library exports, by these names.
extern "C" {
// The factory of a class of the library (it belongs to the library), or
// CLASS_E_CLASSNOTAVAILABLE with a null factory for any other class id.
tessarin::HRESULT DllGetClassObject(const tessarin::ClassId* clsid, tessarin::IComponentClassFactory** factory);
// Writes the class entries of the library into the classes root of the
// registry (class id, ProgIDs, library path, toolbox picture, category
// membership); S_OK or the first failure.
tessarin::HRESULT DllRegisterServer();
// Removes the entries that registration wrote.
tessarin::HRESULT DllUnregisterServer();
// S_OK when no object and no lock of the library is alive, else S_FALSE.
tessarin::HRESULT DllCanUnloadNow();
}

namespace tessarin {
using DllGetClassObjectFunction = HRESULT (*)(const ClassId*, IComponentClassFactory**);
using DllRegisterServerFunction = HRESULT (*)();
using DllUnregisterServerFunction = HRESULT (*)();
using DllCanUnloadNowFunction = HRESULT (*)();
}  // namespace tessarin
