// The .tsf file: the MAIN stream byte for byte, the components' numbered
// sub-storages, the older format versions, components that cannot be made,
// old class ids, and damaged files refused with the file left as it was.
#include "tessarin/document/document.h"

#include "platform/file.h"
#include "platform/tests/compound_file_tools.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/branching_cmd.h"
#include "tessarin/document/macro_call_cmd.h"
#include "tessarin/document/terminal_cmd.h"
#include "tessarin/document/tests/fake_component.h"
#include "tessarin/document/tests/icon_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kDevices = ZEK_BIN_DIR;
constexpr const char* kLedBank = "{06402979-589A-4DD3-8E06-6CCBAD7A72BC}";
constexpr const char* kSwitchBank = "{E22D11BE-A511-4F22-A429-989B07C162D7}";
// The fixture does not register this id with the factory. A component stored under it can load
// only because the document replaces it with kSwitchBank.
constexpr const char* kOldSwitchBank = "{C7032FE8-616A-11D5-894E-0002E3044BA9}";

using Bytes = std::vector<std::uint8_t>;

// Little helpers that spell out stream bytes as the file format gives them.
void u16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void u32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// One length byte, then the characters with no closing zero. This holds for texts shorter than
// 255, since a length byte of 255 announces a longer length field, as the huge_text case below
// uses.
void text(Bytes& b, const std::string& s) {
    b.push_back(static_cast<std::uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// The example stream of a new 16F84 flowchart, as the file format spells it.
Bytes new_16f84_stream() {
    Bytes b;
    u16(b, 0);         // no components
    u32(b, 10);        // version
    text(b, "16F84");  // chip
    u32(b, 4000000);   // clock
    u32(b, 0);         // speed index
    text(b, "");       // configuration text
    u16(b, 4);         // four macros
    const char* names[] = {"Main", "INTERRUPT_TMR0", "INTERRUPT_RB0INT", "INTERRUPT_PORTB"};
    for (int m = 0; m < 4; ++m) {
        if (m == 0) {
            // A class is spelled out at its first object: the mark 0xFFFF, the schema number 1,
            // the length of the name in 16 bits and the name itself. Classes and objects share one
            // count, which is why the next class is number 3.
            u16(b, 0xFFFF);  // new class KVFlowline (class 1, object 2)
            u16(b, 1);
            u16(b, 10);
            for (char c : std::string("KVFlowline")) b.push_back(static_cast<std::uint8_t>(c));
        } else {
            // Later objects refer to a class already written by its number with the top bit set,
            // so 0x8001 is class 1. The icons below use 0x8003 in the same way.
            u16(b, 0x8001);
        }
        text(b, names[m]);
        // Width, then height, the order in which OldLayoutMacro below writes the size.
        u32(b, 1800);
        u32(b, 2700);
        text(b, "");  // description
        u16(b, 2);    // two icons
        if (m == 0) {
            u16(b, 0xFFFF);  // new class KVStartStopCmd (class 3, object 4)
            u16(b, 1);
            u16(b, 14);
            for (char c : std::string("KVStartStopCmd")) b.push_back(static_cast<std::uint8_t>(c));
        } else {
            u16(b, 0x8003);
        }
        text(b, names[m]);
        u32(b, 1);  // begin
        u32(b, 0);
        u32(b, 0);
        // The closing icon refers to its class by number even in the first macro, because the
        // opening icon has just introduced it. It differs from the opening icon in its first
        // number, 0 instead of 1.
        u16(b, 0x8003);
        text(b, names[m]);
        u32(b, 0);
        u32(b, 0);
        u32(b, 0);
    }
    u16(b, 0);  // no variables
    // The key map always fills ten places, each an instance name and an element number. An unused
    // place takes 1 + 4 bytes, so the stream ends with 50 bytes of key map.
    for (int k = 0; k < 10; ++k) {
        text(b, "");
        u32(b, 0);
    }
    return b;
}

// Gives the index of the first byte that differs. When one stream is the beginning of the other,
// that index is the shorter size, so the two sizes are printed with it.
std::string hex_diff(const Bytes& got, const Bytes& want) {
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) + ", first difference at " +
           std::to_string(i);
}

class DocumentFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = platform::make_temporary_folder("tessarin-docfile-");
        ASSERT_FALSE(m_dir.empty());
        // The factory runs these functions on the fakes it makes. They set the number of pins a
        // fresh component has, three for the LED bank and two for the switch bank; loading or
        // attach() then fills in the real ones.
        factory.classes[kLedBank] = [](fake::Component& c) { c.pins.assign(3, fake::Pin{}); };
        factory.classes[kSwitchBank] = [](fake::Component& c) { c.pins.assign(2, fake::Pin{}); };
    }
    void TearDown() override { platform::remove_folder_tree(m_dir); }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    // Without a factory the document has no means of making components, which is enough for tests
    // that have none. A test that attaches components passes &factory.
    std::unique_ptr<CKelvarDoc> new_document(ComponentFactory* with = nullptr) {
        auto doc = std::make_unique<CKelvarDoc>(kDevices, with);
        EXPECT_TRUE(doc->OnNewDocument());
        return doc;
    }

    // A component made by the factory and attached, its pins wired as given.
    KVComponent* attach(CKelvarDoc& doc, const char* clsid, const std::string& type, int instance,
                        std::vector<fake::Pin> pins) {
        auto component = factory.Create(fake::id(clsid));
        // The cast holds because this factory makes nothing but fakes. The pins must be set before
        // the component is moved into the document, which owns it from then on; the returned
        // pointer is valid only as long as the document keeps the entry.
        static_cast<fake::Component*>(component.get())->pins = std::move(pins);
        return fake::attach(doc, std::move(component), type, instance);
    }

    // Documents are never handed this object, yet their questions and messages arrive here. Tests
    // that count messages clear the list first, because earlier calls may have added to it.
    RecordingRequests requests;
    // Documents hold a pointer to the factory. As a fixture member it outlives those made inside a
    // test body.
    fake::Factory factory;
    std::string m_dir;
};

TEST_F(DocumentFileTest, NewDocumentIsTheExampleStreamAndOtherToolsReadIt) {
    auto doc = new_document();
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->get_clock(), 4000000);
    EXPECT_EQ(doc->get_speed_index(), 0);
    // A new document asks exactly one question, the chip, and the recorder's default answer is
    // 16F84.
    ASSERT_EQ(requests.log, std::vector<std::string>{"target: 16F84"});
    Bytes stream = doc->SerializeDocument(nullptr);
    Bytes want = new_16f84_stream();
    EXPECT_TRUE(stream == want) << hex_diff(stream, want);

    std::string file = path("new.tsf");
    ASSERT_TRUE(doc->OnSaveDocument(file));
    EXPECT_FALSE(doc->IsModified());
    // Without components the file holds no sub-storage at all, just the one stream.
    EXPECT_EQ(compound_file_tools::gsf_list(file), std::vector<std::string>{"MAIN"});
    auto dumped = compound_file_tools::gsf_dump(file, "MAIN");
    ASSERT_TRUE(dumped.has_value());
    EXPECT_TRUE(Bytes(dumped->begin(), dumped->end()) == want);

    CKelvarDoc back(kDevices);
    ASSERT_TRUE(back.OnOpenDocument(file)) << ::testing::PrintToString(requests.messages);
    EXPECT_FALSE(back.IsModified());
    EXPECT_TRUE(back.SerializeDocument(nullptr) == want);
}

// Every icon class, nested in decisions and loops, through the file and
// through an exported macro file: what is read writes the same bytes again.
TEST_F(DocumentFileTest, EveryIconRoundTripsThroughTheFileAndTheMacroFile) {
    auto doc = new_document();
    // The icons use these variables in their expressions and targets, so the document gets them
    // before the icons are built.
    for (const std::string& name : icon_fixture::variable_names()) doc->get_variables().AddVariable(name);
    KVFlowline* macro = doc->AddMacro("Every", "every icon kind");
    icon_fixture::build_every_icon(*macro);  // which names it Main
    macro->SetName("Every");
    macro->set_description("every icon kind");
    std::string file = path("every.tsf");
    ASSERT_TRUE(doc->OnSaveDocument(file));
    const Bytes stream = doc->SerializeDocument(nullptr);

    CKelvarDoc back(kDevices);
    ASSERT_TRUE(back.OnOpenDocument(file)) << ::testing::PrintToString(requests.messages);
    EXPECT_TRUE(back.SerializeDocument(nullptr) == stream);
    const KVFlowline* read = back.FindMacro("Main");
    ASSERT_NE(read, nullptr);
    // The four macros of a new document come first, so the added one is fifth, at index 4.
    ASSERT_EQ(back.get_macros().size(), 5u);
    EXPECT_EQ(back.get_macros()[4]->icons().size(), macro->icons().size());
    auto c_text = [](CKelvarDoc& d) { return d.generate_c_text().value_or("none"); };
    EXPECT_EQ(c_text(back), c_text(*doc));

    std::string tsm = path("every.tsm");
    ASSERT_TRUE(doc->export_macro("Every", tsm));
    CKelvarDoc other(kDevices);
    // The importing document is made for another chip, which shows that a macro file does not
    // depend on the chip it was exported under.
    requests.target_answers.push_back(std::string("16F877"));
    ASSERT_TRUE(other.OnNewDocument());
    ASSERT_TRUE(other.import_macro(tsm));
    ASSERT_NE(other.FindMacro("Every"), nullptr);
    // Exporting the imported macro again must give the original's bytes, so nothing is lost on the
    // way in or added on the way out.
    EXPECT_TRUE(other.export_macro_bytes(*other.FindMacro("Every")) == doc->export_macro_bytes(*macro));
}

TEST_F(DocumentFileTest, ComponentsLiveInNumberedSubStoragesWithTheirClassIds) {
    auto doc = new_document(&factory);
    // Each pin is a port and a bit: {0, 4} is port A, bit 4.
    attach(*doc, kLedBank, "LED", 1, {{1, 0}, {1, 1}, {0, 4}});
    attach(*doc, kSwitchBank, "Switch", 2, {{0, 2}, {1, 7}});
    doc->get_components()[0]->set_placement({1, 2, -3, -4, 5, 6, 100, 200, 300, 400});
    doc->set_configuration("__CONFIG 0x3FF1");
    // Added against the alphabet on purpose: the check at the end finds alpha before zeta, which
    // insertion order would not give.
    doc->get_variables().AddVariable("zeta");
    doc->get_variables().AddVariable("alpha");
    doc->get_key_map().SetKeyInstance(3, "Switch2");
    doc->get_key_map().SetKeyElement(3, 1);
    std::string file = path("parts.tsf");
    ASSERT_TRUE(doc->OnSaveDocument(file));

    std::vector<std::string> listed = compound_file_tools::gsf_list(file);
    for (const char* name : {"MAIN", "KVCOMPSTG1", "KVCOMPSTG1/Contents", "KVCOMPSTG2", "KVCOMPSTG2/Contents"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
    EXPECT_EQ(compound_file_tools::raw_class_id(file, "KVCOMPSTG1")->text(), kLedBank);
    EXPECT_EQ(compound_file_tools::raw_class_id(file, "KVCOMPSTG2")->text(), kSwitchBank);
    auto contents = compound_file_tools::gsf_dump(file, "KVCOMPSTG2/Contents");
    ASSERT_TRUE(contents.has_value());
    // The fake stores a pin count and then a port and a bit for each pin: 02, then 00 02, then 01
    // 07. The length 5 must be given, because the text contains a zero byte at which a plain
    // literal would end.
    EXPECT_EQ(*contents, std::string("\x02\x00\x02\x01\x07", 5));

    CKelvarDoc back(kDevices, &factory);
    ASSERT_TRUE(back.OnOpenDocument(file)) << ::testing::PrintToString(requests.messages);
    ASSERT_EQ(back.get_components().size(), 2u);
    const KVComponent& led = *back.get_components()[0];
    EXPECT_EQ(led.get_display_name(), "LED1");
    EXPECT_EQ(led.get_class_id().text(), kLedBank);
    ASSERT_TRUE(led.is_available());
    auto* led_fake = static_cast<fake::Component*>(led.get_component());
    ASSERT_EQ(led_fake->pins.size(), 3u);
    EXPECT_EQ(led_fake->pins[2].port, 0);
    EXPECT_EQ(led_fake->pins[2].bit, 4);
    // The ten numbers include negative ones, so they must be read back as signed values.
    EXPECT_EQ(led.get_placement(), (WindowPlacementRecord{1, 2, -3, -4, 5, 6, 100, 200, 300, 400}));
    EXPECT_EQ(back.get_components()[1]->get_display_name(), "Switch2");
    EXPECT_EQ(back.get_configuration(), "__CONFIG 0x3FF1");
    EXPECT_EQ(back.get_key_map().GetKeyInstance(3), "Switch2");
    EXPECT_TRUE(back.get_variables().HasVariable("alpha"));
    EXPECT_TRUE(back.SerializeDocument(nullptr) == doc->SerializeDocument(nullptr));
    // Variables are written in the byte order of their names.
    Bytes stream = doc->SerializeDocument(nullptr);
    std::string s(stream.begin(), stream.end());
    EXPECT_LT(s.find("alpha"), s.find("zeta"));
}

// A stream of an older format, written with the archive as those versions
// laid it out: no description before 8, no configuration text before 9, no
// placement records before 10.
struct OldFile {
    int version;
    const char* description;  // of the main macro (read from 8 on)
    const char* configuration;
};

// A macro record as a file of the archive's version lays it out.
class OldLayoutMacro : public KVObject {
public:
    explicit OldLayoutMacro(const std::string& description) { m_macro.InitMacro("Main", &description); }
    // The archive writes this name into the stream. Returning the real macro class's name makes
    // the reader build a KVFlowline from a record that this class laid out.
    const char* get_class_name() const override { return "KVFlowline"; }
    void Serialize(Archive& ar) override {
        ar.write_string(m_macro.GetName());
        ar.write_i32(m_macro.get_size().cx);
        ar.write_i32(m_macro.get_size().cy);
        // The stream carries no field names, so a field written for a version that does not expect
        // it would shift whatever is read after it.
        if (ar.version() >= 8) ar.write_string(m_macro.get_description());
        ar.write_object_list(m_macro.icons());
    }

private:
    KVFlowline m_macro;
};

// Builds the whole storage tree of an older file: MAIN and one numbered sub-storage per component.
// The writes to the archive must keep this order: component records, version, chip, clock, speed
// index, configuration, placements, macros, variables, key map. The version also goes to the
// archive itself, where Serialize functions can ask for it.
platform::Storage old_file(const OldFile& f, int components) {
    Archive ar = Archive::for_writing(f.version);
    std::vector<std::unique_ptr<KVComponent>> list;
    // These entries hold just a type and an instance number. The component's own state goes into
    // its sub-storage below, not into the list.
    for (int n = 1; n <= components; ++n) list.push_back(std::make_unique<KVComponent>("LED", n));
    ar.write_object_list(list);
    ar.write_i32(f.version);
    ar.write_string("16F877");
    ar.write_i32(20000000);
    ar.write_i32(3);
    if (f.version >= 9) ar.write_string(f.configuration);
    platform::Storage root;
    for (int n = 1; n <= components; ++n) {
        platform::Storage& sub = root.create_storage("KVCOMPSTG" + std::to_string(n));
        platform::ClassId id;
        platform::ClassId::parse(kLedBank, &id);
        sub.set_class_id(id);
        // One pin on port 1 whose bit is the component's number. A component that took its state
        // from the wrong sub-storage would show the wrong bit.
        sub.create_stream("Contents") = std::string("\x01\x01", 2) + static_cast<char>(n);
        // The values tell component and position apart: component 2 gets 200 to 209.
        if (f.version >= 10)
            for (int k = 0; k < 10; ++k) ar.write_i32(n * 100 + k);
    }
    std::vector<std::unique_ptr<OldLayoutMacro>> macros;
    macros.push_back(std::make_unique<OldLayoutMacro>(f.description));
    ar.write_object_list(macros);
    VarManager variables;
    variables.AddVariable("count");
    variables.Serialize(ar);
    KVKeyMap keys;
    keys.SetKeyInstance(9, "LED1");
    keys.Serialize(ar);
    Bytes bytes = ar.take_bytes();
    root.create_stream("MAIN").assign(bytes.begin(), bytes.end());
    return root;
}

// A component names its macros in the user's language; a flowchart made in
// the other one stores that language's names. Read here, each call is known
// by its name in this language (the same place in the component's table),
// shows, writes C and is found by it; the file keeps the names it stores.
TEST_F(DocumentFileTest, ComponentCallsOfEitherLanguageAreKnownByTheUsersNames) {
    // Replaces the fixture's LED class before a document uses it. The last field of each macro is
    // its name in the other language; it is empty for Same.
    factory.classes[kLedBank] = [](fake::Component& c) {
        c.pins.assign(3, fake::Pin{});
        c.macros = {{"LEDOn", false, {"WhichLED"}, "", false, "Allumer_LED"},
                    {"LEDOff", false, {"WhichLED"}, "", false, "Eteindre_LED"},
                    {"Same", false, {}, "", false, ""}};
    };
    auto doc = new_document(&factory);
    attach(*doc, kLedBank, "LED", 1, {{1, 0}, {1, 1}, {1, 2}});
    struct Case {
        const char* instance;
        const char* stored;
        const char* called;
    };
    // The rows cover a name of the other language, a name already in this one, a macro without a
    // second name, a macro the component lacks and an instance the document does not have. In the
    // last two cases there is nothing to translate with, so the stored name is also the called
    // one.
    const Case cases[] = {
        {"LED1", "Eteindre_LED", "LEDOff"},
        {"LED1", "LEDOn", "LEDOn"},
        {"LED1", "Same", "Same"},
        {"LED1", "Gone", "Gone"},
        {"LED7", "Allumer_LED", "Allumer_LED"},
    };
    KVFlowline& main = *doc->GetMainMacro();
    // The last call sits in a loop's body.
    auto loop = icon_fixture::loop("1");
    for (const Case& c : cases) {
        auto call = icon_fixture::component_call(c.instance, c.stored, {"2"});
        // Comparing addresses picks out the last row, so its call goes into the loop and the
        // others into the macro itself.
        if (&c == &cases[std::size(cases) - 1])
            loop->Body().InsertAtEnd(std::move(call));
        else
            main.InsertAtEnd(std::move(call));
    }
    // The loop is added after the plain calls, so a walk through the macro meets the nested call
    // last and the collected calls keep the order of the rows.
    main.InsertAtEnd(std::move(loop));
    const std::string file = path("either.tsf");
    ASSERT_TRUE(doc->OnSaveDocument(file));
    const auto read = [](const std::string& name) {
        std::string bytes;
        EXPECT_EQ(platform::read_regular_file(name, bytes, 1 << 20), platform::ReadResult::Ok) << name;
        return bytes;
    };
    const std::string written = read(file);

    CKelvarDoc back(kDevices, &factory);
    ASSERT_TRUE(back.OnOpenDocument(file));
    // Finding the user's names while loading is no change to the document, since the stored names
    // are kept.
    EXPECT_FALSE(back.IsModified());
    std::vector<const KVMacroCallCmd*> calls;
    for_each_icon(*back.GetMainMacro(), [&](const KVCommand& icon) {
        if (const auto* call = dynamic_cast<const KVMacroCallCmd*>(&icon)) calls.push_back(call);
    });
    ASSERT_EQ(calls.size(), std::size(cases));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(cases[i].stored);
        EXPECT_EQ(calls[i]->get_macro_name(), cases[i].stored);
        EXPECT_EQ(calls[i]->get_called_name(), cases[i].called);
        EXPECT_EQ(calls[i]->GetDisplayText(), std::string(cases[i].called) + "(2)");
        std::string code;
        // The last argument is the indent, which gives the single tab in the expected line.
        calls[i]->GenerateCode(*back.GetDevice(), code, "Main", 1);
        EXPECT_EQ(code, "\tTSD_" + std::string(cases[i].instance) + "_" + cases[i].called + "(2);\n");
    }
    const std::string led = "LED1";
    EXPECT_TRUE(back.IsMacroCalled(nullptr, &led));
    KVFlowline* where = nullptr;
    KVCommand* icon = nullptr;
    // The search is given the name in this language and must find the icon that stores
    // Eteindre_LED, which is the first row.
    EXPECT_TRUE(back.GetMainMacro()->FindMacroCall("LEDOff", &led, &where, &icon));
    EXPECT_EQ(icon, calls[0]);
    // Saved again, the file stores what it stored.
    const std::string again = path("again.tsf");
    ASSERT_TRUE(back.OnSaveDocument(again));
    // This compares the complete files, not just MAIN, so the storage layout has to come out the
    // same as well.
    EXPECT_EQ(read(again), written);
}

TEST_F(DocumentFileTest, OlderVersionsOpenWithTheirOwnLayout) {
    const struct {
        OldFile file;
        const char* description;    // read back
        const char* configuration;  // read back
        bool placements;
    } cases[] = {
        {{7, "ignored", "ignored"}, "", "", false},
        {{8, "the main macro", "ignored"}, "the main macro", "", false},
        {{9, "the main macro", "__CONFIG 1"}, "the main macro", "__CONFIG 1", false},
        {{10, "the main macro", "__CONFIG 2"}, "the main macro", "__CONFIG 2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.file.version));
        CKelvarDoc doc(kDevices, &factory);
        // Loading from a tree in memory follows the same path as a file without writing one, so
        // each version needs just its own tree.
        ASSERT_TRUE(doc.load_from_tree(old_file(c.file, 2), "old.tsf")) << ::testing::PrintToString(requests.messages);
        EXPECT_EQ(doc.get_loaded_version(), c.file.version);
        EXPECT_EQ(doc.GetDevice()->GetName(), "16F877");
        EXPECT_EQ(doc.get_clock(), 20000000);
        EXPECT_EQ(doc.get_speed_index(), 3);
        EXPECT_EQ(doc.get_configuration(), c.configuration);
        EXPECT_EQ(doc.GetMainMacro()->get_description(), c.description);
        EXPECT_TRUE(doc.get_variables().HasVariable("count"));
        EXPECT_EQ(doc.get_key_map().GetKeyInstance(9), "LED1");
        ASSERT_EQ(doc.get_components().size(), 2u);
        for (int n = 1; n <= 2; ++n) {
            const KVComponent& entry = *doc.get_components()[static_cast<std::size_t>(n - 1)];
            ASSERT_TRUE(entry.is_available());
            EXPECT_EQ(static_cast<fake::Component*>(entry.get_component())->pins.at(0).bit, n)
                << "component " << n << " takes its state from KVCOMPSTG" << n;
            // Versions before 10 have no placements, and their components must then show ten
            // zeros.
            WindowPlacementRecord want{};
            if (c.placements)
                for (int k = 0; k < 10; ++k) want[static_cast<std::size_t>(k)] = n * 100 + k;
            EXPECT_EQ(entry.get_placement(), want);
        }
        EXPECT_FALSE(doc.IsModified());
    }
}

TEST_F(DocumentFileTest, UnavailableComponentKeepsItsRecordPlacementAndStorage) {
    platform::Storage root = old_file({10, "", ""}, 2);
    // The first component's class is one this machine does not have.
    platform::ClassId unknown;
    platform::ClassId::parse("{11111111-2222-3333-4444-555555555555}", &unknown);
    // Only the id changes. The Contents stream stays, and the Private stream is one that the fake
    // knows nothing about, so it can survive a save only if the whole sub-storage is carried over.
    root.storage("KVCOMPSTG1")->set_class_id(unknown);
    root.storage("KVCOMPSTG1")->create_stream("Private") = "kept as it was";

    CKelvarDoc doc(kDevices, &factory);
    ASSERT_TRUE(doc.load_from_tree(root, "two.tsf"));
    // One unknown component gives one message but does not stop the load.
    ASSERT_EQ(requests.messages.size(), 1u);
    EXPECT_NE(requests.messages[0].find("could not load one of the components"), std::string::npos);
    ASSERT_EQ(doc.get_components().size(), 2u);
    EXPECT_FALSE(doc.get_components()[0]->is_available());
    ASSERT_TRUE(doc.get_components()[1]->is_available());
    EXPECT_EQ(static_cast<fake::Component*>(doc.get_components()[1]->get_component())->pins.at(0).bit, 2)
        << "the second component still reads KVCOMPSTG2";

    // Saved again: the same stream, the first sub-storage as it was read.
    platform::Storage again = doc.store_to_tree();
    // MAIN is compared whole, so the placement and record of the component that could not be made
    // must be written back as well.
    EXPECT_TRUE(*again.stream("MAIN") == *root.stream("MAIN"));
    ASSERT_NE(again.storage("KVCOMPSTG1"), nullptr);
    EXPECT_EQ(again.storage("KVCOMPSTG1")->class_id(), unknown);
    EXPECT_EQ(*again.storage("KVCOMPSTG1")->stream("Private"), "kept as it was");
    EXPECT_EQ(*again.storage("KVCOMPSTG1")->stream("Contents"), *root.storage("KVCOMPSTG1")->stream("Contents"));

    // The checks skip it; a call of its macros is another matter (see the C file tests).
    std::string warning;
    // The pin moves to port 1 bit 1, the one that the first component's stored Contents names.
    // Both checks still pass because that component is skipped.
    static_cast<fake::Component*>(doc.get_components()[1]->get_component())->pins = {{1, 1}};
    EXPECT_TRUE(doc.CheckComponentPins(warning)) << warning;
    EXPECT_TRUE(doc.FitComponentPins(*doc.GetDevice(), warning));
}

TEST_F(DocumentFileTest, OldClassIdLoadsAsItsReplacementAndMarksTheDocument) {
    auto doc = new_document(&factory);
    attach(*doc, kSwitchBank, "Switch", 1, {{1, 0}, {1, 1}});
    // Working on the tree lets the test put the old id in place, which the document itself would
    // not write.
    platform::Storage root = doc->store_to_tree();
    platform::ClassId old;
    platform::ClassId::parse(kOldSwitchBank, &old);
    root.storage("KVCOMPSTG1")->set_class_id(old);
    std::string file = path("old-id.tsf");
    platform::save_compound_file(file, root);

    CKelvarDoc back(kDevices, &factory);
    ASSERT_TRUE(back.OnOpenDocument(file));
    // The document now differs from its file by the new id, so it counts as modified until it is
    // saved. The save then stores the new id, and the next load has nothing to replace.
    EXPECT_TRUE(back.IsModified());
    ASSERT_TRUE(back.get_components()[0]->is_available());
    EXPECT_EQ(back.get_components()[0]->get_component()->get_class_id().text(), kSwitchBank);
    ASSERT_TRUE(back.OnSaveDocument(file));
    EXPECT_EQ(compound_file_tools::raw_class_id(file, "KVCOMPSTG1")->text(), kSwitchBank);

    // Not mapped, not modified.
    CKelvarDoc plain(kDevices, &factory);
    ASSERT_TRUE(plain.OnOpenDocument(file));
    EXPECT_FALSE(plain.IsModified());
}

TEST_F(DocumentFileTest, BadFilesAreRefusedAndLeaveDocumentAndFileAsTheyWere) {
    Bytes good = new_16f84_stream();
    // Overwrites bytes in a copy without changing its length, so the position plus the new bytes
    // must stay within the stream.
    auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)); };
    // Offsets in the example stream.
    const std::size_t version_at = 2, chip_at = 6, macros_count_at = 21, class_name_at = 29;
    // The macro count ends at 22 and the new-class mark takes 23 and 24, so the schema number
    // stands at 25, the length of the class name at 27 and the name at 29.
    const std::size_t schema_at = 25;
    Bytes unknown_chip = good;
    unknown_chip[chip_at + 1] = 'X';  // "X6F84"
    Bytes counts = good;
    // Low byte first, FE FF reads as 0xFFFE.
    counts[macros_count_at] = 0xFE;
    counts[macros_count_at + 1] = 0xFF;  // 65534 macros
    Bytes huge_text = good;
    huge_text[chip_at] = 0xFF;  // a chip name of 255 + 16-bit length
    huge_text[chip_at + 1] = 0xFF;
    huge_text[chip_at + 2] = 0xFF;
    Bytes components = good;
    components[0] = 0x10;  // 16 components that are not there

    const struct {
        const char* what;
        Bytes main;
        const char* message;
    } cases[] = {
        {"version 6", patched(version_at, {6, 0, 0, 0}), "Unable to load Tessarin file as the format is invalid."},
        {"version 0", patched(version_at, {0, 0, 0, 0}), "Unable to load Tessarin file as the format is invalid."},
        {"version 11", patched(version_at, {11, 0, 0, 0}), "newer version of Tessarin (file format 11;"},
        {"unknown chip", unknown_chip,
         "Unable to create microcontroller X6F84 as the definition file X6F84.TSD is missing or corrupt."},
        {"unknown class", patched(class_name_at, {'X'}), "damaged"},
        {"schema 2", patched(schema_at, {2}), "damaged"},
        {"count beyond the data", counts, "damaged"},
        {"text beyond the data", huge_text, "damaged"},
        {"components beyond the data", components, "damaged"},
        {"empty stream", Bytes(), "damaged"},
        {"cut in the header", cut(9), "damaged"},
        {"cut in the first macro", cut(60), "damaged"},
        {"cut before the key map", cut(good.size() - 30), "damaged"},
        {"cut by one byte", cut(good.size() - 1), "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Storage root;
        root.create_stream("MAIN").assign(c.main.begin(), c.main.end());
        std::string file = path("bad.tsf");
        platform::save_compound_file(file, root);
        std::string before;
        ASSERT_TRUE(platform::read_whole_file(file, before));

        // The variable makes this document differ from a fresh one, so a refused load that had
        // reset it would show in the comparison below.
        auto doc = new_document();
        doc->get_variables().AddVariable("keep");
        Bytes doc_before = doc->SerializeDocument(nullptr);
        // From here on the list holds only what the load reports.
        requests.messages.clear();
        EXPECT_FALSE(doc->OnOpenDocument(file));
        ASSERT_EQ(requests.messages.size(), 1u);
        EXPECT_NE(requests.messages[0].find(c.message), std::string::npos) << requests.messages[0];
        EXPECT_TRUE(doc->SerializeDocument(nullptr) == doc_before);
        EXPECT_EQ(doc->get_path_name(), "");
        std::string after;
        ASSERT_TRUE(platform::read_whole_file(file, after));
        EXPECT_TRUE(after == before);
    }

    // Files that are no flowchart at all.
    const struct {
        const char* what;
        std::string bytes;
        bool compound;
    } files[] = {
        {"plain text", "this is not a flowchart", false},
        {"empty", "", false},
    };
    for (const auto& f : files) {
        std::string file = path("other.tsf");
        ASSERT_TRUE(platform::write_whole_file(file, f.bytes));
        auto doc = new_document();
        requests.messages.clear();
        EXPECT_FALSE(doc->OnOpenDocument(file)) << f.what;
        ASSERT_EQ(requests.messages.size(), 1u);
        EXPECT_NE(requests.messages[0].find(file), std::string::npos) << requests.messages[0];
    }
    // A sound compound file is not enough; without a MAIN stream the load is refused, as it is for
    // a file that does not exist.
    platform::Storage no_main;
    no_main.create_stream("OTHER") = "x";
    std::string file = path("nomain.tsf");
    platform::save_compound_file(file, no_main);
    auto doc = new_document();
    EXPECT_FALSE(doc->OnOpenDocument(file));
    EXPECT_FALSE(doc->OnOpenDocument(path("missing.tsf")));
}

// Every cut of a full stream is refused with one message; every byte set to
// 0xFF either still reads or is refused with one message. Nothing crashes,
// and a refused load leaves the document alone.
TEST_F(DocumentFileTest, EveryCutAndDamagedByteOfAStreamIsHandled) {
    auto source = new_document(&factory);
    for (const std::string& name : icon_fixture::variable_names()) source->get_variables().AddVariable(name);
    icon_fixture::build_every_icon(*source->AddMacro("Every", ""));
    attach(*source, kLedBank, "LED", 1, {{1, 0}, {1, 1}, {0, 4}});
    source->set_configuration("config");
    const platform::Storage whole = source->store_to_tree();
    const std::string stream = *whole.stream("MAIN");

    // A folder with the one chip, so that the thousands of loads below do not
    // each list the whole program folder.
    const std::string chips = path("chips");
    std::string chip;
    ASSERT_TRUE(platform::read_whole_file(kDevices + "/16F84.tsd", chip));
    ASSERT_TRUE(platform::make_folders(chips));
    ASSERT_TRUE(platform::write_whole_file(chips + "/16F84.tsd", chip));
    CKelvarDoc doc(chips, &factory);
    // The one document serves for all the loads below, and this is the state that a refused load
    // must leave behind.
    ASSERT_TRUE(doc.load_from_tree(whole, "whole.tsf"));
    const Bytes loaded = doc.SerializeDocument(nullptr);
    // Loads the whole tree with just MAIN replaced, so a failure comes from the stream and not
    // from a component's storage. With must_fail false either outcome is accepted, because a
    // changed byte may still be a legal value, such as a character in a name.
    auto try_load = [&](const std::string& main, bool must_fail, const std::string& what) {
        platform::Storage damaged = whole;
        damaged.create_stream("MAIN") = main;
        requests.messages.clear();
        const bool ok = doc.load_from_tree(damaged, "damaged.tsf");
        if (must_fail) {
            EXPECT_FALSE(ok) << what;
        }
        if (!ok) {
            EXPECT_EQ(requests.messages.size(), 1u) << what;
            EXPECT_TRUE(doc.SerializeDocument(nullptr) == loaded) << what;
        } else {
            // An accepted stream has replaced the document's contents. The good tree is loaded
            // again, or the next refused load would be compared with the wrong state.
            ASSERT_TRUE(doc.load_from_tree(whole, "whole.tsf"));
        }
    };
    // Each load reads the chip's file again, so the cuts and changes take
    // every third position: each record and field is still met several times.
    ASSERT_GT(stream.size(), 1000u);
    // The header is tried byte by byte and the rest in steps of three: 0, 1, 2 up to 64, then 67,
    // 70 and so on. The full size is never reached, so each of these is a real cut.
    for (std::size_t size = 0; size < stream.size(); size += size < 64 ? 1 : 3)
        try_load(stream.substr(0, size), true, "cut to " + std::to_string(size));
    for (std::size_t at = 0; at < stream.size(); at += at < 64 ? 1 : 3) {
        std::string changed = stream;
        changed[at] = static_cast<char>(0xFF);
        try_load(changed, false, "0xFF at " + std::to_string(at));
    }
}

TEST_F(DocumentFileTest, FailedSaveKeepsTheOldFile) {
    auto doc = new_document(&factory);
    // The first save succeeds because the document has no component yet; its bytes are the ones
    // that the failed save has to leave in place.
    std::string file = path("keep.tsf");
    ASSERT_TRUE(doc->OnSaveDocument(file));
    std::string before;
    ASSERT_TRUE(platform::read_whole_file(file, before));

    KVComponent* entry = attach(*doc, kLedBank, "LED", 1, {{1, 0}});
    static_cast<fake::Component*>(entry->get_component())->fail_save = true;
    requests.messages.clear();
    EXPECT_FALSE(doc->OnSaveDocument(file));
    ASSERT_EQ(requests.messages.size(), 1u);
    // The message names the component that could not be saved.
    EXPECT_NE(requests.messages[0].find("LED1"), std::string::npos) << requests.messages[0];
    EXPECT_TRUE(doc->IsModified());
    std::string after;
    ASSERT_TRUE(platform::read_whole_file(file, after));
    EXPECT_TRUE(after == before);
    // The folder must hold nothing but the old file, so a save that works through a temporary file
    // has to remove it when it fails.
    EXPECT_EQ(platform::files_in_folder(m_dir), std::vector<std::string>{"keep.tsf"});

    // A folder that does not exist.
    static_cast<fake::Component*>(entry->get_component())->fail_save = false;
    EXPECT_FALSE(doc->OnSaveDocument(path("no/such/folder.tsf")));
}

}  // namespace
