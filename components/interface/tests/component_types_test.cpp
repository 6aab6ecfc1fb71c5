/*
 * Checks the small types that components and the document exchange: ids parsed from text, arrays
 * tagged with their element type, and streams held in memory. Each test builds its own values, so
 * none depends on another having run. Expected values are written out as literals, so a change of
 * text form or type tag shows up here.
 */
#include "components/interface/component.h"
#include "components/interface/memory_storage.h"

#include <gtest/gtest.h>

namespace {

using namespace tessarin;

TEST(ClassIdText, ReadsEitherCaseAndWritesUpperCase) {
    const auto lower = Guid::parse("{8c2d4c41-01cd-11d5-894e-0002e3044ba9}");
    const auto mixed = Guid::parse("{8C2D4C41-01CD-11d5-894E-0002E3044BA9}");
    ASSERT_TRUE(lower && mixed);
    EXPECT_EQ(*lower, *mixed);
    EXPECT_EQ(lower->text(), "{8C2D4C41-01CD-11D5-894E-0002E3044BA9}");
    EXPECT_EQ(lower->data1, 0x8C2D4C41u);
    EXPECT_EQ(lower->data4[7], 0xA9);
    EXPECT_FALSE(*lower == *Guid::parse(kComponentInterfaceIdText));
}

TEST(ClassIdText, RefusesMalformedText) {
    // One defect per text: nothing at all, no braces, a digit short, a letter beyond F, a plus for
    // a hyphen, and a hyphen one place late in a text of the right length.
    for (const char* text : {"", "8C2D4C41-01CD-11D5-894E-0002E3044BA9", "{8C2D4C41-01CD-11D5-894E-0002E3044BA}",
                             "{8C2D4C41-01CD-11D5-894E-0002E3044BAG}", "{8C2D4C41+01CD-11D5-894E-0002E3044BA9}",
                             "{8C2D4C41-01CD-11D5-894E0-002E3044BA9}"})
        EXPECT_FALSE(Guid::parse(text)) << text;
}

TEST(VariantArrays, CarryTheirElementTypeAndBounds) {
    EXPECT_EQ(Variant().type(), VT_EMPTY);
    EXPECT_EQ(Variant().upper_bound(), -1);
    const Variant names = Variant::strings({"Start", "Clear"});
    EXPECT_EQ(names.type(), VT_ARRAY | VT_BSTR);
    EXPECT_EQ(names.upper_bound(), 1);
    EXPECT_EQ(names.as_strings()[1], "Clear");
    EXPECT_TRUE(names.as_longs().empty());
    // An array without elements still has a type, so it is not empty(), although its upper bound
    // is -1 like that of a plain Variant.
    const Variant none = Variant::empty_variants();
    EXPECT_EQ(none.type(), VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(none.upper_bound(), -1);
    EXPECT_FALSE(none.empty());
    EXPECT_EQ(Variant::bools({-1, 0}).as_longs(), (std::vector<std::int32_t>{-1, 0}));
    EXPECT_EQ(Variant::bytes({7}).type(), VT_ARRAY | VT_UI1);
    EXPECT_EQ(Variant::reals({1.5}).as_reals()[0], 1.5);
    Variant pins = Variant::longs({0, 1});
    pins.clear();
    EXPECT_TRUE(pins.empty());
    // The element type counts in the comparison, not only the number 1.
    EXPECT_FALSE(Variant::bools({1}) == Variant::longs({1}));
}

TEST(MemoryStorageStreams, ReadBackWhatWasWrittenAndRefuseWhenFull) {
    MemoryStorage storage;
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(storage.read_stream("Contents", &bytes));
    EXPECT_TRUE(storage.write_stream("Contents", {1, 2, 3}));
    EXPECT_TRUE(storage.read_stream("Contents", &bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    // A refused write returns before it touches the map, so the three earlier bytes stay readable.
    storage.refuse_writes = true;
    EXPECT_FALSE(storage.write_stream("Contents", {4}));
    EXPECT_TRUE(storage.read_stream("Contents", &bytes));
    EXPECT_EQ(bytes.size(), 3u);
}

}  // namespace
