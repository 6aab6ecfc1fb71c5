// What a page-fixing pass keeps in step with the lines it inserts and
// removes: the predecessor index, the label lines moved by the words of a page
// line, and the list's removal behind a known node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/codegen/pagefix/line_index.h"
#include "compiler/codegen/pagefix/pic_page_fixer.h"
#include "compiler/codegen/tests/pagefix_test_support.h"
#include "compiler/codegen/tests/target_test_support.h"

namespace {

using pagefix_test::fill;
using pagefix_test::find_line;
using pagefix_test::texts;
using target_test::DeviceScope;

// The index gives every node's true predecessor, and knows no other node.
void expect_index_matches(const CLineIndex& index, const CAsmLineList& list) {
    CListNode* before = nullptr;
    std::size_t n = 0;
    for (CListNode* node = next_node(&list); node; node = next_node(node), ++n) {
        EXPECT_EQ(index.previous(node), before) << CAsmLineList::line_text(node);
        before = node;
    }
    EXPECT_EQ(index.size(), n);
    EXPECT_EQ(static_cast<std::size_t>(list.count()), n);
    EXPECT_EQ(node_data(&list), before);  // the tail
}

TEST(CountedList, RemoveAfterKeepsHeadTailAndCount) {
    CAsmLineList list;
    fill(list, {"a", "b", "c", "d"});
    EXPECT_EQ(list.remove_after(nullptr), find_line(list, "b"));  // the head
    EXPECT_EQ(list.remove_after(find_line(list, "b")), find_line(list, "d"));
    EXPECT_EQ(list.remove_after(find_line(list, "b")), nullptr);  // the tail
    EXPECT_EQ(texts(list), (pagefix_test::Lines{"b"}));
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(node_data(&list), find_line(list, "b"));
    EXPECT_EQ(list.remove_after(find_line(list, "b")), nullptr);  // nothing follows: no change
    EXPECT_EQ(list.count(), 1);
    list.add_line("e\r\n");
    EXPECT_EQ(texts(list), (pagefix_test::Lines{"b", "e"}));
    EXPECT_EQ(list.remove_after(nullptr), find_line(list, "e"));
    EXPECT_EQ(list.remove_after(nullptr), nullptr);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(next_node(&list), nullptr);
    EXPECT_EQ(node_data(&list), nullptr);
    EXPECT_EQ(list.remove_after(nullptr), nullptr);
}

TEST(LineIndex, FollowsInsertionsAndRemovalsAnywhere) {
    CAsmLineList list;
    fill(list, {"a", "b", "c"});
    CLineIndex index(list);
    expect_index_matches(index, list);
    EXPECT_EQ(index.previous(nullptr), nullptr);

    index.insert_after("head\r\n", nullptr);
    expect_index_matches(index, list);
    index.insert_after("mid\r\n", find_line(list, "a"));
    expect_index_matches(index, list);
    index.insert_after("tail\r\n", find_line(list, "c"));
    expect_index_matches(index, list);
    EXPECT_EQ(texts(list), (pagefix_test::Lines{"head", "a", "mid", "b", "c", "tail"}));

    EXPECT_EQ(index.remove(find_line(list, "mid")), find_line(list, "b"));
    expect_index_matches(index, list);
    EXPECT_EQ(index.remove(find_line(list, "head")), find_line(list, "a"));
    expect_index_matches(index, list);
    EXPECT_EQ(index.remove(find_line(list, "tail")), nullptr);
    expect_index_matches(index, list);
    // After the tail went, a line appended behind the new tail is found.
    index.insert_after("end\r\n", node_data(&list));
    expect_index_matches(index, list);
    EXPECT_EQ(texts(list), (pagefix_test::Lines{"a", "b", "c", "end"}));

    // A node of another list is not known.
    CAsmLineList other;
    fill(other, {"x"});
    EXPECT_EQ(index.previous(next_node(&other)), nullptr);
    EXPECT_EQ(index.remove(next_node(&other)), nullptr);
    expect_index_matches(index, list);
}

// The addresses the shifter keeps are the ones a full count gives.
void expect_addresses_as_counted(CPICPageFixer& fixer, const CLabelTable& kept, const CAsmLineList& list,
                                 const std::vector<std::string>& names) {
    CLabelTable counted;
    fixer.compute_label_addresses(counted, list);
    for (const std::string& name : names) {
        ASSERT_NE(counted.find_label(name.c_str()), nullptr) << name;
        ASSERT_NE(kept.find_label(name.c_str()), nullptr) << name;
        EXPECT_EQ(kept.find_label(name.c_str())->address(), counted.find_label(name.c_str())->address()) << name;
    }
}

TEST(LabelShifter, MovesTheLabelsUpToTheNextOrgLine) {
    DeviceScope chip("PIC16F877");
    CPICPageFixer fixer(0x2000);
    CAsmLineList list;
    fill(list, {
                   "\tORG 0",
                   "\tclrf PCLATH",
                   "start__code",
                   "\tgoto $",
                   "twice",
                   "\tmovlw 1",
                   "; a comment",
                   "label_0007",
                   "\tmovwf _x",
                   "twice",  // the last line of a name sets its address
                   "\tnop",
                   "\tORG 0x800",
                   "far",
                   "\tnop",
                   "label_0008",
               });
    const std::vector<std::string> names = {"start__code", "twice", "label_0007", "far", "label_0008"};
    CLabelTable labels;
    fixer.compute_label_addresses(labels, list);
    CListNode* first = fixer.first_code_line(list);
    CLabelShifter shifter;
    shifter.build(fixer, labels, first);
    EXPECT_EQ(shifter.label_lines(), 6u);  // "twice" twice
    CLineIndex index(list);
    const int words = fixer.page_line_words();

    // In front of a label line.
    CListNode* page = index.insert_after("\tpage 2048\r\n", find_line(list, "\tgoto $"));
    EXPECT_TRUE(shifter.shift(next_node(page), words));
    expect_addresses_as_counted(fixer, labels, list, names);
    EXPECT_EQ(labels.find_label("twice")->address(), 6);

    // In front of an instruction, before a comment and a label.
    CListNode* second = index.insert_after("\tpage 0\r\n", find_line(list, "\tmovlw 1"));
    EXPECT_TRUE(shifter.shift(next_node(second), words));
    expect_addresses_as_counted(fixer, labels, list, names);

    // Behind the last label before the org line: no label moves.
    CListNode* third = index.insert_after("\tpage 0\r\n", find_line(list, "\tnop"));
    EXPECT_TRUE(shifter.shift(next_node(third), words));
    expect_addresses_as_counted(fixer, labels, list, names);
    EXPECT_EQ(labels.find_label("far")->address(), 0x800);

    // After the org line.
    CListNode* fourth = index.insert_after("\tpage 0\r\n", find_line(list, "far"));
    EXPECT_TRUE(shifter.shift(next_node(fourth), words));
    expect_addresses_as_counted(fixer, labels, list, names);
    EXPECT_EQ(labels.find_label("label_0008")->address(), 0x803);

    // Removals move them back.
    EXPECT_TRUE(shifter.shift(next_node(page), -words));
    index.remove(page);
    expect_addresses_as_counted(fixer, labels, list, names);
    EXPECT_TRUE(shifter.shift(next_node(fourth), -words));
    index.remove(fourth);
    expect_addresses_as_counted(fixer, labels, list, names);
    expect_index_matches(index, list);

    // A label line the shifter never read: it says so and changes nothing.
    index.insert_after("unknown\r\n", find_line(list, "\tmovwf _x"));
    CListNode* fifth = index.insert_after("\tpage 0\r\n", find_line(list, "\tmovwf _x"));
    const std::uint16_t before = labels.find_label("twice")->address();
    EXPECT_FALSE(shifter.shift(next_node(fifth), words));
    EXPECT_EQ(labels.find_label("twice")->address(), before);
}

}  // namespace
