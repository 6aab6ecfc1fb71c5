/*
 * Checks the archive's byte format in both directions and its refusal of damaged input. Small test
 * classes and their own registry stand in for the document model, so expected streams can be
 * written out byte by byte. The encoding tests write values, compare the bytes, then read them
 * back and check that nothing is left over. The refusal tests feed cut, altered or hostile streams
 * to a reader and expect an ArchiveError, in many cases with a given message.
 */
#include "tessarin/document/archive.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A stored class with one value, and one that holds a list of others.
class Leaf : public KVObject {
public:
    // The registry's factories make an empty object first; its value comes afterwards from
    // Serialize.
    Leaf() = default;
    explicit Leaf(std::int32_t v) : value(v) {}
    const char* get_class_name() const override { return "Leaf"; }
    // One call serves both directions, and the value takes four bytes, low byte first.
    void Serialize(Archive& ar) override { ar.exchange(value); }
    std::int32_t value = 0;
};

// Differs from Leaf only in its stored name, so its data has the same four bytes. It exists to
// bring a second leaf class into a stream late, when the indices are already high.
class Twig : public Leaf {
public:
    const char* get_class_name() const override { return "Twig"; }
};

class Node : public KVObject {
public:
    const char* get_class_name() const override { return "Node"; }
    // Stored as a count followed by the objects. KVObject as the element type lets leaves, twigs
    // and further nodes mix in one list.
    void Serialize(Archive& ar) override { ar.serialize_object_list<KVObject>(children); }
    std::vector<std::unique_ptr<KVObject>> children;
};

const ClassRegistry& test_classes() {
    // Built on first use and kept until the program ends, so archives may go on referring to it.
    static const ClassRegistry classes = [] {
        ClassRegistry c;
        c.Register("Leaf", [] { return std::make_unique<Leaf>(); });
        c.Register("Node", [] { return std::make_unique<Node>(); });
        c.Register("Twig", [] { return std::make_unique<Twig>(); });
        return c;
    }();
    return classes;
}

// The stream has no header: the version is handed to writer and reader alike, and the first byte
// already belongs to the first value.
Archive writer() { return Archive::for_writing(CURRENT_FORMAT_VERSION, test_classes()); }

Archive reader(Bytes bytes) { return Archive::for_reading(std::move(bytes), CURRENT_FORMAT_VERSION, test_classes()); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The bare characters without a length prefix; the tests spell the prefix out themselves.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The lengths sit on both sides of each change of form. One byte is enough up to 254; FF then
// announces 16 bits, and FF FF FF announces 32 bits. 65534 already needs the long form, because as
// 16 bits it would give FF FE FF, the mark of a wide text.
TEST(ArchiveEncoding, TextsCarryTheirLengthPrefixes) {
    const struct {
        std::size_t length;
        Bytes prefix;
    } cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        std::string text(c.length, 'x');
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A running alphabet instead of one repeated letter, so that a lost or shifted
            // character shows up in the comparison.
            text[i] = static_cast<char>('a' + i % 26);
        }
        Archive out = writer();
        out.write_string(text);
        const Bytes expected = concat({c.prefix, Text(text)});
        EXPECT_EQ(out.bytes(), expected) << c.length;
        Archive in = reader(out.take_bytes());
        EXPECT_EQ(in.read_string(), text) << c.length;
        EXPECT_TRUE(in.at_end()) << c.length;
    }
}

// 16-bit characters of a wide text.
Bytes Wide(std::string_view text) {
    Bytes bytes;
    for (char c : text) {
        // Low byte first with a zero high byte, so 'M' becomes 4D 00. Characters above FF have to
        // be written as bytes by hand, as the 3A 04 case does.
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}

TEST(ArchiveEncoding, WideTextsAreReadAsEightBitText) {
    const std::string long_text(257, 'w');
    const struct {
        Bytes bytes;
        std::string text;
    } cases[] = {
        // FF FE FF marks wide characters; a one-byte length follows.
        {concat({{0xFF, 0xFE, 0xFF, 0x03}, Wide("Ma\xE9")}), "Ma\xE9"},
        // A character beyond 8 bits cannot be kept.
        {{0xFF, 0xFE, 0xFF, 0x02, 'A', 0, 0x3A, 0x04}, "A?"},
        // The long length form after the wide mark.
        {concat({{0xFF, 0xFE, 0xFF, 0xFF, 0x01, 0x01}, Wide(long_text)}), long_text},
        {{0xFF, 0xFE, 0xFF, 0x00}, ""},
    };
    for (const auto& c : cases) {
        Archive in = reader(c.bytes);
        EXPECT_EQ(in.read_string(), c.text);
        EXPECT_TRUE(in.at_end());
    }
}

// FFFF is the mark of the long form, so 65535 cannot stand for itself in 16 bits and is the first
// count to take the extra four bytes. 100000 is 186A0 in hexadecimal, hence A0 86 01 00 after the
// mark.
TEST(ArchiveEncoding, CountsUseTheLongFormFrom65535) {
    const struct {
        std::size_t count;
        Bytes bytes;
    } cases[] = {
        {0, {0x00, 0x00}},
        {65534, {0xFE, 0xFF}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {100000, {0xFF, 0xFF, 0xA0, 0x86, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        Archive out = writer();
        out.write_count(c.count);
        EXPECT_EQ(out.bytes(), c.bytes) << c.count;
        // The reader wants the elements' bytes behind a count.
        Bytes data = out.take_bytes();
        data.resize(data.size() + c.count, 0);
        Archive in = reader(data);
        EXPECT_EQ(in.ReadCount(1), c.count);
    }
}

// Classes and objects share one numbering from 1, in the order they first appear. A new class is
// written as FFFF, its schema, the length of its name and the name; later objects of it carry only
// 8000 plus the class index, here 8003 for Leaf. A null pointer is the tag 0.
TEST(ArchiveEncoding, ObjectsAreTaggedByClassAndIndex) {
    Node root;
    for (int i = 0; i < 3; ++i) {
        root.children.push_back(std::make_unique<Leaf>(i));
    }
    Archive out = writer();
    out.WriteObject(&root);
    out.WriteObject(nullptr);
    // Node is class 1 and object 2; Leaf class 3, its objects 4, 5 and 6.
    const Bytes expected = concat({{0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00},
                                   Text("Node"),
                                   {0x03, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00},
                                   Text("Leaf"),
                                   {0x00, 0x00, 0x00, 0x00},
                                   {0x03, 0x80, 0x01, 0x00, 0x00, 0x00},
                                   {0x03, 0x80, 0x02, 0x00, 0x00, 0x00},
                                   {0x00, 0x00}});
    EXPECT_EQ(out.bytes(), expected);

    Archive in = reader(out.take_bytes());
    std::unique_ptr<Node> back = in.read_object_as<Node>();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->children.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dynamic_cast<Leaf&>(*back->children[static_cast<std::size_t>(i)]).value, i);
    }
    EXPECT_EQ(in.read_object(), nullptr);
    EXPECT_TRUE(in.at_end());
}

// A 16-bit tag has 15 bits for the index, and 7FFF is taken as the mark that a 32-bit tag follows.
// The test therefore needs tens of thousands of objects to get past that limit.
TEST(ArchiveEncoding, IndicesFrom32767TakeThirtyTwoBitTags) {
    // Node is class 1 and object 2, Leaf class 3, the leaves objects 4 to
    // 40003; Twig then becomes class 40004 (9C44), its objects 40005 and 40006.
    Node root;
    for (int i = 0; i < 40000; ++i) {
        root.children.push_back(std::make_unique<Leaf>(i));
    }
    root.children.push_back(std::make_unique<Twig>());
    root.children.push_back(std::make_unique<Twig>());
    Archive out = writer();
    out.WriteObject(&root);
    // Remembers where the first object ends, both to find the bytes of the repeated reference and
    // to cut them off again before reading.
    const std::size_t tail = out.bytes().size();
    // The second twig refers to its class by a 32-bit tag with bit 31.
    EXPECT_EQ(Bytes(out.bytes().end() - 10, out.bytes().end() - 4), (Bytes{0xFF, 0x7F, 0x44, 0x9C, 0x00, 0x80}));
    // Leaf 32770 is object 32774 (8006): a repeated reference takes 32 bits.
    out.WriteObject(root.children[32770].get());
    EXPECT_EQ(Bytes(out.bytes().begin() + static_cast<std::ptrdiff_t>(tail), out.bytes().end()),
              (Bytes{0xFF, 0x7F, 0x06, 0x80, 0x00, 0x00}));

    Bytes bytes = out.take_bytes();
    // The repeated leaf reference goes, since the reader refuses a second reference to an object
    // and at_end would not hold with it left unread.
    bytes.resize(tail);
    Archive in = reader(bytes);
    std::unique_ptr<Node> back = in.read_object_as<Node>();
    ASSERT_EQ(back->children.size(), 40002u);
    EXPECT_EQ(dynamic_cast<Leaf&>(*back->children[39999]).value, 39999);
    // This twig was made through the 32-bit class tag, so its name proves that the tag led to the
    // right class.
    EXPECT_STREQ(back->children[40001]->get_class_name(), "Twig");
    EXPECT_TRUE(in.at_end());
}

TEST(ArchiveEncoding, FlagsReadAnyNonZeroValueAsTrue) {
    // Three flags of four bytes each. The last has only its top bit set, so a reader that looked
    // at the low byte alone would take it for false.
    Archive in = reader({0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x80});
    EXPECT_FALSE(in.read_flag());
    EXPECT_TRUE(in.read_flag());
    EXPECT_TRUE(in.read_flag());
}

// A valid stream: a node with two leaves, then a text.
Bytes good_stream() {
    Node root;
    root.children.push_back(std::make_unique<Leaf>(7));
    // The second leaf adds a class reference to the stream, so that the cuts also fall inside that
    // form of tag.
    root.children.push_back(std::make_unique<Leaf>(8));
    Archive out = writer();
    out.WriteObject(&root);
    out.write_string("end");
    return out.take_bytes();
}

void read_good_stream(Archive& in) {
    in.read_object_as<Node>();
    in.read_string();
}

TEST(ArchiveRefusal, EveryTruncationIsRefused) {
    const Bytes good = good_stream();
    {
        // The uncut stream has to pass first; otherwise the refusals below could come from a fault
        // in the stream itself.
        Archive whole = reader(good);
        read_good_stream(whole);
        EXPECT_TRUE(whole.at_end());
    }
    // Cuts the 36-byte stream after 0 to 35 bytes, and so inside each tag, count, name, value and
    // text at least once.
    for (std::size_t size = 0; size < good.size(); ++size) {
        Archive in = reader(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
        EXPECT_THROW(read_good_stream(in), ArchiveError) << size;
    }
}

TEST(ArchiveRefusal, DamagedDataGetsAMessageNamingTheFault) {
    const struct {
        const char* what;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"unknown class", concat({{0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00}, Text("KVSecret")}),
         "unknown class \"KVSecret\""},
        {"schema 2", concat({{0xFF, 0xFF, 0x02, 0x00, 0x04, 0x00}, Text("Leaf"), {0, 0, 0, 0}}),
         "class Leaf has schema 2"},
        {"class name beyond the data", {0xFF, 0xFF, 0x01, 0x00, 0xFF, 0xFF, 'L'}, "a class name of 65535 characters"},
        {"class never given", {0x05, 0x80}, "a reference to class 5"},
        {"big class never given", {0xFF, 0x7F, 0x00, 0x90, 0x00, 0x80}, "a reference to class 36864"},
        {"object never given", {0x09, 0x00}, "a reference to object 9"},
        {"count beyond the data",
         concat({{0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00}, Text("Node"), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}),
         "a count of 2147483647"},
        {"text beyond the data", {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x40, 'a'}, "a text of 1073741824 characters"},
        {"wide text beyond the data", {0xFF, 0xFE, 0xFF, 0x03, 'a', 0, 'b', 0}, "a text of 3 characters"},
        {"wide mark twice", {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x00}, "marked as wide twice"},
        {"empty list entry", concat({{0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00}, Text("Node"), {0x01, 0x00, 0x00, 0x00}}),
         "an empty entry in a list"},
    };
    for (const auto& c : cases) {
        Archive in = reader(c.bytes);
        try {
            // The first bytes tell which call to make: the text cases begin with FF FE or FF FF
            // FF, the others hold an object. A new class starts with FF FF and its schema, so a
            // case with a schema whose low byte is FF would be taken for a text. A case that
            // begins with FF FF needs a third byte, which is read here.
            if (c.bytes[0] == 0xFF && c.bytes[1] == 0xFE) {
                in.read_string();
            } else if (c.bytes[0] == 0xFF && c.bytes[1] == 0xFF && c.bytes[2] == 0xFF) {
                in.read_string();
            } else {
                in.read_object();
            }
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ArchiveError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
            // With start position 0, rfind can match only at the very beginning, so the offset has
            // to open the message.
            EXPECT_EQ(std::string(error.what()).rfind("archive offset ", 0), 0u) << error.what();
        }
    }
}

TEST(ArchiveRefusal, AnObjectIsOwnedOnce) {
    Leaf leaf(3);
    Archive out = writer();
    out.WriteObject(&leaf);
    out.WriteObject(&leaf);
    // The second time only its index (2) is written.
    EXPECT_EQ(Bytes(out.bytes().end() - 2, out.bytes().end()), (Bytes{0x02, 0x00}));
    Archive in = reader(out.take_bytes());
    // The returned object is destroyed at the end of this statement, and the next read must still
    // be refused: what counts is that the index was handed out, not that the object is alive.
    EXPECT_TRUE(in.read_object());
    try {
        in.read_object();
        ADD_FAILURE() << "a second reference was accepted";
    } catch (const ArchiveError& error) {
        EXPECT_NE(std::string(error.what()).find("a second reference to object 2"), std::string::npos) << error.what();
    }
}

TEST(ArchiveRefusal, ObjectsOfAnotherClassThanExpectedAreRefused) {
    Leaf leaf(3);
    Archive out = writer();
    out.WriteObject(&leaf);
    Archive in = reader(out.take_bytes());
    // Leaf is a registered class, so the refusal comes from the expected type and not from an
    // unknown name.
    EXPECT_THROW(in.read_object_as<Node>(), ArchiveError);
}

TEST(ArchiveRefusal, DeepNestingIsRefusedBeforeTheStackRunsOut) {
    // Node in node in node ...: each level is a class reference and a count of 1.
    Bytes bytes = concat({{0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00}, Text("Node"), {0x01, 0x00}});
    for (int level = 0; level < 100000; ++level) {
        // Four bytes add one level: the tag 8001 for Node and a list count of 1. A file of about
        // 400 KB could thus ask for 100001 nested reads, which is why the depth is limited and not
        // just the size.
        bytes.insert(bytes.end(), {0x01, 0x80, 0x01, 0x00});
    }
    Archive in = reader(bytes);
    try {
        in.read_object();
        ADD_FAILURE() << "accepted";
    } catch (const ArchiveError& error) {
        EXPECT_NE(std::string(error.what()).find("nested more than 200 deep"), std::string::npos) << error.what();
    }
}

TEST(ArchiveRefusal, OnlyRegisteredClassesAreMade) {
    // The model's registry knows the flowline but not a test class.
    EXPECT_TRUE(model_classes().has("KVFlowline"));
    EXPECT_TRUE(model_classes().has("KVStartStopCmd"));
    EXPECT_FALSE(model_classes().has("Leaf"));
    Archive out = writer();
    Leaf leaf(1);
    out.WriteObject(&leaf);
    // Written with the test registry but read without it: a class name in the stream is not enough
    // to get an object made.
    Archive in = Archive::for_reading(out.take_bytes());
    EXPECT_THROW(in.read_object(), ArchiveError);
}

}  // namespace
