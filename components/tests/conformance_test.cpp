// Every component, made through its library's factory, keeps the contract's
// conventions: results, bad indexes, booleans, missing result pointers,
// connections, object counts and registration.
#include "components/common/tests/component_test_support.h"
#include "components/tests/loaded_component.h"
#include "platform/file.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace tessarin;
using namespace component_test;

// Each test runs once per component kind, on a fixture of its own. SetUp opens the kind's library
// and asserts that this worked, and since a fatal failure in SetUp makes googletest skip the test
// body, the bodies can use the library without checking it again.
class Conformance : public ::testing::TestWithParam<ComponentKind> {
protected:
    void SetUp() override { ASSERT_TRUE(library.open(GetParam().library)) << library.problem(); }
    LoadedLibrary library;
};

// Walks through the factory's refusals first and then the object count. can_unload_now answers
// S_OK when nothing holds the library and S_FALSE when a component or a server lock does, so it is
// asked again after each step that should change the count.
TEST_P(Conformance, FactoryMakesOnlyItsClassAndCountsItsObjects) {
    const ComponentKind& kind = GetParam();
    IComponentClassFactory* factory = nullptr;
    // This must stay an id that no library under test serves. The factory pointer starts null and
    // has to be null still after the refusal.
    const auto other = Guid::parse("{554807D4-0190-11D5-894E-0002E3044BA9}");
    EXPECT_EQ(library.get_class_object(&*other, &factory), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
    const auto own = Guid::parse(kind.class_id);
    EXPECT_EQ(library.get_class_object(&*own, nullptr), E_POINTER);
    ASSERT_EQ(library.get_class_object(&*own, &factory), S_OK);
    EXPECT_EQ(factory->create_instance(nullptr), E_POINTER);
    // The factory is already held here, yet the library may unload: a factory pointer alone does
    // not count as an object.
    EXPECT_EQ(library.can_unload_now(), S_OK);
    auto component = library.create(kind.class_id);
    ASSERT_TRUE(component);
    EXPECT_EQ(component->get_class_id(), *own);
    EXPECT_EQ(library.can_unload_now(), S_FALSE);
    // The component goes before the server is locked, so that the next S_FALSE can come only from
    // the lock.
    component.reset();
    EXPECT_EQ(library.can_unload_now(), S_OK);
    factory->lock_server(true);
    EXPECT_EQ(library.can_unload_now(), S_FALSE);
    factory->lock_server(false);
    EXPECT_EQ(library.can_unload_now(), S_OK);
}

// Asks the tables with valid indexes first, then with indexes just outside them, on a component
// that is not connected. Macro code must be answered with S_OK even in that state.
TEST_P(Conformance, AnswersForTablesAndBadIndexes) {
    const ComponentKind& kind = GetParam();
    auto c = library.create(kind.class_id);
    ASSERT_TRUE(c);
    // 99 marks a result that was not written, which tells a getter that left it alone from one
    // that stored 0.
    std::int32_t value = 99;
    EXPECT_EQ(c->get_PinCount(&value), S_OK);
    EXPECT_EQ(value, kind.pins);
    Variant names;
    ASSERT_EQ(c->get_MacroNames(&names), S_OK);
    EXPECT_EQ(names.type(), VT_ARRAY | VT_BSTR);
    EXPECT_EQ(static_cast<std::int32_t>(names.size()), kind.macros);
    for (std::int32_t id = 0; id < kind.macros; ++id) {
        std::string code;
        EXPECT_EQ(c->get_MacroCode(id, &code), S_OK) << id;
        Variant parameters;
        EXPECT_EQ(c->get_MacroParameters(id, &parameters), S_OK) << id;
        EXPECT_TRUE(parameters.type() == (VT_ARRAY | VT_BSTR) || parameters.type() == (VT_ARRAY | VT_VARIANT)) << id;
    }
    // The two conventions for a bad index: a strict kind returns E_INVALIDARG and leaves the
    // caller's result untouched, any other kind returns S_OK and clears the result to 0, an empty
    // string or an empty Variant.
    const HRESULT bad = kind.strict ? E_INVALIDARG : S_OK;
    using PinGetter = HRESULT (ITessarinComponent::*)(std::int32_t, std::int32_t*);
    // Pointers to members let one loop put the same demands on every getter of this shape; a new
    // per-pin getter is covered by adding it here.
    const PinGetter getters[] = {&ITessarinComponent::get_DesiredPort,   &ITessarinComponent::get_Direction,
                                 &ITessarinComponent::get_PortMandatory, &ITessarinComponent::get_SamePortAsID,
                                 &ITessarinComponent::get_DesiredBit,    &ITessarinComponent::get_BitMandatory,
                                 &ITessarinComponent::get_Port,          &ITessarinComponent::get_Bit,
                                 &ITessarinComponent::get_SimIODirection};
    // Valid pins run from 0 to pins - 1, so kind.pins is the first index past the end. With 9
    // pins, 8 is the last good one and 9 must already be treated as bad.
    for (std::int32_t pin : {-1, kind.pins, 99}) {
        for (PinGetter get : getters) {
            value = 99;
            EXPECT_EQ(((*c).*get)(pin, &value), bad) << pin;
            EXPECT_EQ(value, kind.strict ? 99 : 0) << pin;
        }
        std::string name = "x";
        EXPECT_EQ(c->get_PinName(pin, &name), bad);
        EXPECT_EQ(name, kind.strict ? "x" : "");
        EXPECT_EQ(c->put_Port(pin, 1), bad);
        EXPECT_EQ(c->put_Bit(pin, 1), bad);
    }
    for (std::int32_t id : {-1, kind.macros}) {
        std::string code = "x";
        EXPECT_EQ(c->get_MacroCode(id, &code), bad);
        EXPECT_EQ(code, kind.strict ? "x" : "");
        // Starts out filled so that clearing shows: a strict kind must leave the one element in
        // place, the others must empty it.
        Variant parameters = Variant::longs({1});
        EXPECT_EQ(c->get_MacroParameters(id, &parameters), bad);
        EXPECT_EQ(parameters.empty(), !kind.strict);
        value = 99;
        EXPECT_EQ(c->get_MacroIsFunction(id, &value), bad);
        EXPECT_EQ(value, kind.strict ? 99 : 0);
        EXPECT_EQ(c->get_MacroIsPrivate(id, &value), bad);
    }
    Variant interrupts;
    EXPECT_EQ(c->get_ExclusiveInterrupts(&interrupts), S_OK);
    // Having no exclusive interrupts is still answered with a typed array of longs holding no
    // elements, not with an empty Variant.
    EXPECT_EQ(interrupts.type(), VT_ARRAY | VT_I4);
    EXPECT_EQ(interrupts.size(), 0u);
    for (auto get : {&ITessarinComponent::get_HasExclusiveInts, &ITessarinComponent::get_IsAnalogue,
                     &ITessarinComponent::get_HasInitialisation, &ITessarinComponent::get_HasInterrupts}) {
        value = 99;
        EXPECT_EQ(((*c).*get)(&value), S_OK);
        EXPECT_EQ(value, 0);
    }
    c->get_SupportsKeys(&value);
    EXPECT_EQ(value, kind.keys);
}

// Follows one component from unconnected to connected, through a simulation, and back to
// unconnected. What counts as true differs between kinds, so most checks compare with
// kind.true_value, while false is 0 for all of them.
TEST_P(Conformance, BooleansAndConnections) {
    const ComponentKind& kind = GetParam();
    auto c = library.create(kind.class_id);
    ASSERT_TRUE(c);
    std::int32_t value = 99;
    c->get_MultipleAllowed(&value);
    EXPECT_EQ(value, kind.strict ? 0 : -1);
    c->get_ConnectedOK(&value);
    EXPECT_EQ(value, 0);
    connect_as_desired(*c);
    c->get_ConnectedOK(&value);
    EXPECT_EQ(value, kind.true_value);
    c->get_BitMandatory(0, &value);
    // Switches and LEDs may sit on any bit, so their first pin's bit is not mandatory. The library
    // name is compared through std::string because it is a plain C string, and == on two of those
    // would compare addresses.
    EXPECT_EQ(value, kind.library == std::string("TSSwitches.so") || kind.library == std::string("LEDs.so")
                         ? 0
                         : kind.true_value);
    c->StartSimulation();
    c->get_IsSimulating(&value);
    EXPECT_EQ(value, kind.true_value);
    c->StopSimulation();
    c->get_IsSimulating(&value);
    EXPECT_EQ(value, 0);
    // Port -1 takes a pin off its port. Unlike a pin index of -1 it is accepted by strict kinds
    // too, it reads back as -1, and losing this one pin is enough to make the component
    // unconnected.
    EXPECT_EQ(c->put_Port(kind.pins - 1, -1), S_OK);
    c->get_ConnectedOK(&value);
    EXPECT_EQ(value, 0);
    c->get_Port(kind.pins - 1, &value);
    EXPECT_EQ(value, -1);
}

TEST_P(Conformance, MissingResultPointers) {
    const ComponentKind& kind = GetParam();
    auto c = library.create(kind.class_id);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->get_PinCount(nullptr), E_POINTER);
    EXPECT_EQ(c->get_MultipleAllowed(nullptr), E_POINTER);
    EXPECT_EQ(c->get_ConnectedOK(nullptr), E_POINTER);
    EXPECT_EQ(c->get_MacroNames(nullptr), E_POINTER);
    EXPECT_EQ(c->get_MacroCode(0, nullptr), E_POINTER);
    EXPECT_EQ(c->get_MacroParameters(0, nullptr), E_POINTER);
    EXPECT_EQ(c->get_PinName(0, nullptr), E_POINTER);
    EXPECT_EQ(c->get_Port(0, nullptr), E_POINTER);
    EXPECT_EQ(c->get_Description(nullptr), E_POINTER);
    EXPECT_EQ(c->get_ExclusiveInterrupts(nullptr), E_POINTER);
    EXPECT_EQ(c->get_InitialisationCode(nullptr), E_POINTER);
    EXPECT_EQ(c->SimReadPins(nullptr), E_POINTER);
    std::uint8_t ret = 0;
    Variant affected;
    // The number of zero bytes depends on the kind: 3 for a strict one, 2 for a strict one with 9
    // pins because the comparison subtracts 1, and 1 for the rest.
    const Variant params = Variant::bytes(std::vector<std::uint8_t>(kind.strict ? 3 - (kind.pins == 9) : 1, 0));
    EXPECT_EQ(c->SimMacroCall(0, params, &ret, &affected, nullptr), E_POINTER);
    EXPECT_EQ(c->Control()->Load(nullptr), E_POINTER);
    EXPECT_EQ(c->Control()->Save(nullptr), E_POINTER);
}

// Each component describes its one property page; every list on it names a
// property the control answers, with the current value among the list's.
TEST_P(Conformance, DescribesItsPropertyPage) {
    auto c = library.create(GetParam().class_id);
    ASSERT_TRUE(c);
    ITessarinControl* control = c->Control();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->get_property_page(nullptr), E_POINTER);
    PropertyPage page;
    ASSERT_EQ(control->get_property_page(&page), S_OK);
    EXPECT_FALSE(page.caption.empty());
    // Exactly one of the two is empty: a page has either lists of choices or a text, not both and
    // not neither.
    EXPECT_NE(page.choices.empty(), page.text.empty());
    for (const PropertyChoice& choice : page.choices) {
        SCOPED_TRACE(choice.property);
        std::int32_t value = -1;
        ASSERT_EQ(control->get_property(choice.property, &value), S_OK);
        EXPECT_GE(value, choice.first_value);
        // The value less first_value is the index of the current item. For a list of 4 items
        // starting at 1, the value 4 gives index 3 and passes, while 5 gives 4 and fails. The
        // check above is needed as well, since a value below first_value would give a negative
        // index that passes here.
        EXPECT_LT(value - choice.first_value, static_cast<std::int32_t>(choice.items.size()));
    }
}

TEST_P(Conformance, RegistersItsClassInTheComponentCategory) {
    const ComponentKind& kind = GetParam();
    // The registry's classes are pointed at a file in a temporary folder. This has to happen
    // before register_server, so that the keys written and read below are the ones in that file.
    const std::string folder = platform::make_temporary_folder("component_registry");
    ::setenv("ZEK_REGISTRY_CLASSES", (folder + "/classes.txt").c_str(), 1);
    using platform::RegistryRoot;
    const RegistryRoot root = RegistryRoot::ClassesRoot;
    const std::string clsid = std::string("CLSID\\") + kind.class_id;
    ASSERT_EQ(library.register_server(), S_OK);
    EXPECT_EQ(platform::registry_get_string(root, clsid + "\\InprocServer32", ""),
              std::string(ZEK_BIN_DIR) + "/" + kind.library);
    EXPECT_EQ(platform::registry_get_string(root, clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(platform::registry_get_string(root, std::string(kind.prog_id) + "\\CLSID", ""), kind.class_id);
    EXPECT_EQ(platform::registry_get_string(root, clsid + "\\VersionIndependentProgID", ""), kind.prog_id);
    EXPECT_TRUE(platform::registry_key_exists(root, clsid + "\\Control"));
    // The category id is in lower case in this key and in upper case under Component Categories.
    EXPECT_TRUE(platform::registry_key_exists(
        root, clsid + "\\Implemented Categories\\{8c2d4c41-01cd-11d5-894e-0002e3044ba9}"));
    EXPECT_EQ(
        platform::registry_get_string(root, "Component Categories\\{8C2D4C41-01CD-11D5-894E-0002E3044BA9}", "409"),
        "Tessarin Components");
    const auto picture = platform::registry_get_string(root, clsid + "\\ToolboxBitmap32", "");
    // Asserted, not just expected, because the path is dereferenced below.
    ASSERT_TRUE(picture);
    ensure_application();
    const QImage image(QString::fromStdString(*picture));
    // QImage gives a null image of size 0 by 0 when it cannot load a file, so the size check also
    // catches a missing or unreadable picture.
    EXPECT_EQ(image.size(), QSize(16, 16)) << *picture;

    ASSERT_EQ(library.unregister_server(), S_OK);
    EXPECT_FALSE(platform::registry_key_exists(root, clsid));
    EXPECT_FALSE(platform::registry_key_exists(root, clsid + "\\Control"));
    EXPECT_FALSE(platform::registry_key_exists(root, kind.prog_id));
    // Unregistering removes the class and its prog id but keeps the category, which other
    // components can share.
    EXPECT_TRUE(platform::registry_key_exists(root, "Component Categories\\{8C2D4C41-01CD-11D5-894E-0002E3044BA9}"));
    ::unsetenv("ZEK_REGISTRY_CLASSES");
    platform::remove_folder_tree(folder);
}

INSTANTIATE_TEST_SUITE_P(AllFive, Conformance, ::testing::ValuesIn(kComponentKinds),
                         [](const ::testing::TestParamInfo<ComponentKind>& param_info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // name is cut at the first dot: LEDs.so becomes LEDs. The names must
                             // stay unique after the cut.
                             std::string name = param_info.param.library;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
