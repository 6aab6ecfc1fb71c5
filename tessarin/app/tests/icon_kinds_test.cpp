// Every icon kind of the kinds' list has its part in every layer: its class
// and record, its insert commands, its drawing and cursor words, its
// properties dialog and its command toolbox buttons. The C text and the
// simulation step are the class's own (a kind without them does not build).
// A part left out is named; an icon of a kind that no layer knows stops the
// program by name.
#include "tessarin/app/command_table.h"
#include "tessarin/dialogs/icon_editors.h"
#include "tessarin/document/archive.h"
#include "tessarin/document/document.h"
#include "tessarin/document/icon_kind.h"
#include "tessarin/ui/icon_drawing.h"
#include "tessarin/ui/icon_look.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The parts of the kind that are missing, by name.
std::vector<std::string> missing_parts(const IconKind& kind) {
    std::vector<std::string> missing;
    const auto need = [&missing](bool present, std::string part) {
        if (!present) missing.push_back(std::move(part));
    };
    const std::unique_ptr<KVCommand> icon = kind.make ? kind.make() : nullptr;
    need(icon != nullptr && icon->get_class_name() == kind.key, "class");
    const ObjectFactory* record = model_classes().Find(kind.key);
    need(record != nullptr && *record && (*record)()->get_class_name() == kind.key, "file record");
    const IconLook* look = find_icon_look(kind.key);
    need(look != nullptr && look->symbol != nullptr, "drawing");
    need(find_icon_editor(kind.key) != nullptr, "editor");
    for (const IconInsert& insert : kind.inserts) {
        const std::string command = std::to_string(insert.command);
        need(insert.make && find_icon_factory(insert.command) != nullptr, "insert factory " + command);
        need(find_insert_word(insert.command) != nullptr, "cursor word " + command);
        const tessarin::CommandRow* row = tessarin::find_command(insert.command);
        need(row != nullptr && (row->menu_flags & tessarin::IN_COMMAND_TOOLBOX) != 0 && *insert.prompt != '\0',
             "toolbox button " + command);
    }
    return missing;
}

const IconKind& kind_named(const std::string& key) {
    for (const IconKind& kind : icon_kinds())
        if (kind.key == key) return kind;
    throw std::runtime_error("no kind " + key);
}

TEST(IconKinds, EveryKindHasEveryPart) {
    ASSERT_FALSE(icon_kinds().empty());
    std::set<std::string> keys;
    for (const IconKind& kind : icon_kinds()) {
        EXPECT_TRUE(keys.insert(kind.key).second) << kind.key << " stands in the list twice";
        EXPECT_EQ(missing_parts(kind), std::vector<std::string>{}) << kind.key;
    }
}

// Each part, taken away from a kind that has it, is named by the check (and
// put back after).
TEST(IconKinds, APartLeftOutIsNamed) {
    const IconKind& delay = kind_named("KVDelayCmd");
    const IconLook look = *find_icon_look(delay.key);
    const IconEditor editor = *find_icon_editor(delay.key);
    const ObjectFactory record = *model_classes().Find(delay.key);
    const IconFactory factory = *find_icon_factory(ID_INSERT_DELAY);
    const std::string command = std::to_string(ID_INSERT_DELAY);
    const struct {
        std::string missing;
        std::function<void()> remove;
        std::function<void()> restore;
    } cases[] = {
        {"drawing", [&] { register_icon_look(delay.key, IconLook{.words = look.words}); },
         [&] { register_icon_look(delay.key, look); }},
        {"cursor word " + command, [&] { register_icon_look(delay.key, IconLook{.symbol = look.symbol}); },
         [&] { register_icon_look(delay.key, look); }},
        {"editor", [&] { register_icon_editor(delay.key, nullptr); }, [&] { register_icon_editor(delay.key, editor); }},
        {"file record", [&] { model_classes().Register(delay.key, nullptr); },
         [&] { model_classes().Register(delay.key, record); }},
        {"insert factory " + command, [&] { register_icon_factory(ID_INSERT_DELAY, nullptr); },
         [&] { register_icon_factory(ID_INSERT_DELAY, factory); }},
    };
    for (const auto& c : cases) {
        c.remove();
        const std::vector<std::string> missing = missing_parts(delay);
        c.restore();
        EXPECT_EQ(missing, std::vector<std::string>{c.missing});
    }
    EXPECT_EQ(missing_parts(delay), std::vector<std::string>{});
}

// An icon of a kind the list does not hold.
class StrayIcon : public KVCommand {
public:
    const char* get_class_name() const override { return "KVStrayCmd"; }
    void Serialize(Archive& ar) override { KVCommand::Serialize(ar); }
    void GenerateCode(const KVDevice&, std::string&, const std::string&, int) const override {}
    std::int64_t Simulate(KVSimContext&, KVDevice&, CKelvarDoc&) override { return 0; }
};

TEST(IconKinds, AKindNoLayerKnowsIsAProgrammingError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StrayIcon stray;
    QImage image(64, 64, QImage::Format_RGB32);
    EXPECT_DEATH(
        {
            QPainter painter(&image);
            DrawIcon(painter, stray);
        },
        "tessarin: programming error: an icon of the kind KVStrayCmd was drawn, which has no look");
    EXPECT_DEATH(insert_word(12345), "programming error: the cursor of command 12345 was asked for");
    EXPECT_DEATH(
        {
            CKelvarDoc document("");
            IconPropertyDialogs().EditProperties(stray, document);
        },
        "programming error: an icon of the kind KVStrayCmd was edited, which has no properties dialog");
}

}  // namespace
