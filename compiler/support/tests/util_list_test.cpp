// Lists of payload copies: head/tail/count after every operation,
// insert and remove corner cases, the value stack and the pointer list.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compiler/support/list.h"

namespace {

// The int payloads of a list in order, by walking next_node.
std::vector<int> values(const CList& list) {
    std::vector<int> out;
    for (CListNode* n = next_node(&list); n; n = next_node(n)) {
        int v = 0;
        std::memcpy(&v, node_data(n), sizeof v);
        out.push_back(v);
    }
    return out;
}

// Checks the list's shape: payloads in order, tail = last node, tail has no
// successor, and the count equals the number of nodes.
void expect_shape(const CCountedList& list, const std::vector<int>& expected) {
    EXPECT_EQ(values(list), expected);
    EXPECT_EQ(list.count(), static_cast<int>(expected.size()));
    EXPECT_EQ(list.count_nodes(), static_cast<int>(expected.size()));
    if (expected.empty()) {
        EXPECT_EQ(list.head(), nullptr);
        EXPECT_EQ(list.tail(), nullptr);
    } else {
        CListNode* last = list.head();
        while (last->next()) last = last->next();
        EXPECT_EQ(node_data(&list), last);
        EXPECT_EQ(list.tail(), last);
    }
}

// A counted list of ints 1..n.
void fill(CCountedList& list, int n) {
    for (int i = 1; i <= n; ++i) list.append_copy(&i);
}

TEST(ListNodeTest, PayloadCopies) {
    int v = 0x11223344;
    CListNode copy(&v, sizeof v);
    EXPECT_NE(copy.data(), static_cast<void*>(&v));  // its own block
    v = 0;
    int got = 0;
    std::memcpy(&got, copy.data(), sizeof got);
    EXPECT_EQ(got, 0x11223344);
    EXPECT_EQ(copy.state(), -1);
    EXPECT_EQ(copy.next(), nullptr);

    // A node made with a null payload holds zero bytes.
    CListNode zero(nullptr, 12);
    const auto* bytes = static_cast<const unsigned char*>(zero.data());
    for (int i = 0; i < 12; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(ListNodeTest, SetDataBytesStaysInsideTheBlock) {
    CCountedList list(4);
    int v = 1;
    CListNode* node = list.append_copy(&v);
    node->set_state(7);

    const unsigned char two[2] = {0xAA, 0xBB};
    EXPECT_TRUE(node->set_data_bytes(two, 2));  // part of the payload
    EXPECT_EQ(node->state(), -1);
    const auto* b = static_cast<const unsigned char*>(node->data());
    EXPECT_EQ(b[0], 0xAA);
    EXPECT_EQ(b[1], 0xBB);

    node->set_state(7);
    const unsigned char five[5] = {1, 2, 3, 4, 5};
    EXPECT_FALSE(node->set_data_bytes(five, 5));  // more than item_size: refused
    EXPECT_EQ(b[0], 0xAA);
    EXPECT_EQ(node->state(), 7);
    EXPECT_TRUE(node->set_data_bytes(five, list.item_size()));
    EXPECT_EQ(b[3], 4);
}

TEST(ListTest, AppendCopyOnANewCountedList) {
    CCountedList list(sizeof(int));
    EXPECT_EQ(next_node(&list), nullptr);
    EXPECT_EQ(node_data(&list), nullptr);
    int v = 5;
    CListNode* n = list.append_copy(&v);
    EXPECT_EQ(list.head(), n);
    EXPECT_EQ(list.tail(), n);
    EXPECT_EQ(list.count(), 1);
    expect_shape(list, {5});
}

TEST(ListTest, AddNode) {
    CCountedList list(sizeof(int));
    EXPECT_EQ(list.add_node(nullptr), nullptr);  // null changes nothing
    expect_shape(list, {});
    int v = 9;
    auto* node = new CListNode(&v, sizeof v);
    EXPECT_EQ(list.add_node(node), node);
    fill(list, 2);
    expect_shape(list, {9, 1, 2});
}

TEST(ListTest, PlainListHasNoCountButCountsNodes) {
    CList list(sizeof(int));
    for (int i = 0; i < 4; ++i) list.append_copy(&i);
    EXPECT_EQ(list.count_nodes(), 4);
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(list.item_size(), sizeof(int));
}

TEST(ListTest, InsertAfter) {
    struct Case {
        const char* what;
        int size;         // list of 1..size before
        int after_index;  // -1: null position
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"null position on three nodes becomes the head", 3, -1, {99, 1, 2, 3}},
        {"null position on an empty list", 0, -1, {99}},
        {"behind the tail becomes the tail", 3, 2, {1, 2, 3, 99}},
        {"behind the head", 3, 0, {1, 99, 2, 3}},
        {"in the middle", 3, 1, {1, 2, 99, 3}},
        {"behind the only node", 1, 0, {1, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCountedList list(sizeof(int));
        fill(list, c.size);
        CListNode* old_tail = list.tail();
        CListNode* after = list.head();
        for (int i = 0; c.after_index >= 0 && i < c.after_index; ++i) after = after->next();
        int v = 99;
        CListNode* made = list.insert_after(&v, c.after_index < 0 ? nullptr : after);
        ASSERT_NE(made, nullptr);
        expect_shape(list, c.expected);
        if (c.after_index < 0) {
            EXPECT_EQ(list.head(), made);
            if (old_tail) {
                EXPECT_EQ(list.tail(), old_tail);
            }  // the old tail is kept
        }
        if (c.after_index == c.size - 1 && c.size > 0) {
            EXPECT_EQ(list.tail(), made);
        }
    }
}

TEST(ListTest, RemoveNode) {
    struct Case {
        const char* what;
        int size;
        int index;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"the head", 3, 0, {2, 3}},
        {"the middle", 3, 1, {1, 3}},
        {"the tail: its predecessor becomes the tail", 3, 2, {1, 2}},
        {"the only node empties the list", 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCountedList list(sizeof(int));
        fill(list, c.size);
        CListNode* node = list.head();
        for (int i = 0; i < c.index; ++i) node = node->next();
        EXPECT_EQ(list.remove_node(node), 1);
        expect_shape(list, c.expected);
        if (list.tail()) {
            EXPECT_EQ(list.tail()->next(), nullptr);
        }
    }
}

TEST(ListTest, RemoveNodeNotInTheList) {
    CCountedList list(sizeof(int));
    CCountedList other(sizeof(int));
    fill(list, 3);
    fill(other, 2);
    EXPECT_EQ(list.remove_node(other.head()), 0);  // another list's node
    EXPECT_EQ(list.remove_node(nullptr), 0);
    expect_shape(list, {1, 2, 3});
    expect_shape(other, {1, 2});

    CCountedList empty(sizeof(int));
    EXPECT_EQ(empty.remove_node(other.head()), 0);
    expect_shape(empty, {});
}

TEST(ListTest, SetHead) {
    CCountedList list(sizeof(int));
    fill(list, 4);
    CListNode* second = list.head()->next();
    CListNode* first = list.head();
    list.set_head(second);  // the caller takes the first node over
    expect_shape(list, {2, 3, 4});
    delete first;

    // Detach the whole chain and hand it to another list.
    CListNode* chain = list.head();
    list.set_head(nullptr);
    expect_shape(list, {});
    CCountedList taker(sizeof(int));
    taker.set_head(chain);
    expect_shape(taker, {2, 3, 4});
}

TEST(ValueStackTest, PopOrderAndEmpty) {
    CValueStack stack;
    EXPECT_EQ(stack.pop(), 0);  // empty
    stack.push(1);
    stack.push(2);
    stack.push(3);
    EXPECT_EQ(stack.count(), 3);
    EXPECT_EQ(stack.pop(), 3);
    EXPECT_EQ(stack.pop(), 2);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.tail(), stack.head());
    EXPECT_EQ(stack.tail()->next(), nullptr);
    EXPECT_EQ(stack.pop(), 1);
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(stack.head(), nullptr);
    EXPECT_EQ(stack.tail(), nullptr);
    EXPECT_EQ(stack.pop(), 0);
    EXPECT_EQ(stack.count(), 0);
}

TEST(ValueStackTest, PointersSurvive) {
    // Full pointers survive on a 64-bit host.
    static const char label_a[] = "label_0001";
    static const char label_b[] = "label_0002";
    CValueStack stack;
    EXPECT_EQ(stack.item_size(), sizeof(void*));
    stack.push_pointer(label_a);
    stack.push_pointer(label_b);
    std::intptr_t big = static_cast<std::intptr_t>(0x123456789ABCLL);
    stack.push(big);
    EXPECT_EQ(stack.pop(), big);
    EXPECT_EQ(stack.pop_pointer(), static_cast<const void*>(label_b));
    EXPECT_EQ(stack.pop_pointer(), static_cast<const void*>(label_a));
}

TEST(PointerListTest, CountSkipsNullAndBlocksAreFreed) {
    CPointerList list;
    EXPECT_EQ(list.item_size(), sizeof(void*));
    list.append_pointer(std::malloc(16));
    list.append_pointer(nullptr);
    char* text = static_cast<char*>(std::malloc(6));
    std::memcpy(text, "hello", 6);
    list.append_pointer(text);
    EXPECT_EQ(list.count(), 2);          // only non-null pointers
    EXPECT_EQ(list.element_count(), 3);  // the field counts every node
    EXPECT_EQ(list.count_nodes(), 3);
    EXPECT_EQ(CPointerList::pointer_at(list.tail()), text);
    EXPECT_EQ(CPointerList::pointer_at(list.head()->next()), nullptr);
    // Polymorphic count through the base class.
    const CCountedList& base = list;
    EXPECT_EQ(base.count(), 2);
    // The destructor frees both blocks (LeakSanitizer checks it).
}

// Deleted through the base, the pointer list still frees its blocks
// (LeakSanitizer checks them in the sanitizer builds) and gives its nodes back
// to the thread's pool, which hands its last node out again first.
TEST(PointerListTest, DestroyedThroughTheBase) {
    CCountedList* list = new CPointerList();
    static_cast<CPointerList*>(list)->append_pointer(std::malloc(8));
    const auto node = reinterpret_cast<std::uintptr_t>(list->head());
    delete list;
#if !defined(ZEK_ADDRESS_SANITIZER) && !defined(ZEK_THREAD_SANITIZER)
    auto* next = new CListNode(nullptr, 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(next), node);
    delete next;
#else
    static_cast<void>(node);
#endif
}

}  // namespace
