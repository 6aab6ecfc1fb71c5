// The singly linked lists of fixed-size payload copies that every
// collection of the compiler is made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// One node: its own copy of the list's payload size, and the successor.
class CListNode {
public:
    // A new block of `size` bytes holding a copy of the payload, or zero bytes
    // when the payload is null; state -1; no successor. A size beyond 32 bits
    // is refused (std::bad_alloc). Inline: nearly every list holds pointers,
    // whose copy is one move, not a call.
    CListNode(const void* payload, std::size_t size)
        : m_state(-1), m_size(static_cast<std::uint32_t>(size)), m_payload{}, m_next(nullptr) {
        if (size != sizeof m_payload.bytes)
            take_payload(payload, size);
        else if (payload)
            std::memcpy(m_payload.bytes, payload, sizeof m_payload.bytes);
    }
    // Frees the payload block. Inline: a compile deletes a node for every
    // token and line it made.
    virtual ~CListNode() {
        if (m_size > sizeof m_payload.bytes) delete[] m_payload.block;
    }
    CListNode(const CListNode&) = delete;
    CListNode& operator=(const CListNode&) = delete;

    // Nodes of this class's own size are kept for reuse when freed, per
    // thread: a compile makes and drops tens of thousands of them. Larger
    // nodes of derived classes come from the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);

    // Copies n bytes of a new payload over the block and sets the state to -1.
    // Refuses (returns false, writes nothing) when n exceeds the block's size
    // or the payload is null.
    bool set_data_bytes(const void* payload, std::size_t n);

    void* data() const { return m_size <= sizeof m_payload.bytes ? m_payload.bytes : m_payload.block; }
    std::size_t size() const { return m_size; }
    CListNode* next() const { return m_next; }
    void set_next(CListNode* node) { m_next = node; }
    std::int32_t state() const { return m_state; }
    void set_state(std::int32_t state) { m_state = state; }

private:
    // The constructor's payload of any size other than a pointer's.
    void take_payload(const void* payload, std::size_t size);

    std::int32_t m_state;
    // The block size, so set_data_bytes cannot write past it. 32 bits, beside
    // the state: a compile holds a node for every token of its unit, and the
    // node stays within half a cache line.
    std::uint32_t m_size;
    // A payload of up to a pointer's size (the lists of pointers, nearly
    // every list there is) lives in the node itself: one heap block a node.
    union Payload {
        unsigned char* block;
        alignas(void*) mutable unsigned char bytes[sizeof(void*)];
    } m_payload;
    CListNode* m_next;
};

// A list without a count.
//
// Lists of pointers take a payload of sizeof(void*) (kPointerPayload). The
// payload size is a std::size_t, so that a record larger than 255 bytes can
// never be cut short silently.
class CList {
public:
    explicit CList(std::size_t item_size);
    // Deletes every node from the head on (not what payloads point to).
    virtual ~CList();
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;

    // Appends an existing node at the tail and gives it (its successor is
    // cleared: the tail has none); null changes nothing and gives null.
    virtual CListNode* add_node(CListNode* node);
    // A new node holding a copy of the payload, passed to add_node.
    CListNode* append_copy(const void* payload);
    // Makes the node the head and the last node reachable from it the tail
    // (null empties the list). The nodes that were in the list are not
    // deleted: the caller has taken them over. A counted list recounts.
    virtual void set_head(CListNode* node);
    // The number of nodes found by walking the list.
    std::int32_t count_nodes() const;
    std::size_t item_size() const { return m_item_size; }

    CListNode* head() const { return m_head; }
    CListNode* tail() const { return m_tail; }

protected:
    std::size_t m_item_size;
    CListNode* m_tail;
    CListNode* m_head;
};

inline constexpr std::size_t kPointerPayload = sizeof(void*);

// next_node: a list's first node, or a node's successor; null at the end.
// node_data: a list's last node, or a node's payload. Both take null.
inline CListNode* next_node(const CList* list) { return list ? list->head() : nullptr; }
inline CListNode* next_node(const CListNode* node) { return node ? node->next() : nullptr; }
inline CListNode* node_data(const CList* list) { return list ? list->tail() : nullptr; }
inline void* node_data(const CListNode* node) { return node ? node->data() : nullptr; }

// A list that keeps its element count equal to its number of nodes.
class CCountedList : public CList {
public:
    explicit CCountedList(std::size_t item_size);

    CListNode* add_node(CListNode* node) override;
    // A new node with a copy of the payload behind `after` (which must be a
    // node of this list), or at the head when `after` is null.
    virtual CListNode* insert_after(const void* payload, CListNode* after);
    // Unlinks and deletes the node: 1, or 0 when the list is empty or the node
    // is not in it.
    virtual int remove_node(CListNode* node);
    // Unlinks and deletes the successor of `before` (the head when `before`
    // is null) without walking the list: `before` must be a node of this list
    // or null. The node that now follows `before` (null at the end).
    virtual CListNode* remove_after(CListNode* before);
    virtual std::int32_t count() const;
    void set_head(CListNode* node) override;

    // The element count field itself (count() may be overridden).
    std::int32_t element_count() const { return m_count; }

protected:
    // Links a new node in behind `after` (at the head for null) and counts it.
    CListNode* link_after(CListNode* node, CListNode* after);

    std::int32_t m_count;
};

// A counted list of pointers to heap blocks that the list owns: its destructor
// frees every non-null stored pointer with std::free (so the blocks must come
// from std::malloc, std::calloc or strdup), then deletes the nodes.
class CPointerList : public CCountedList {
public:
    CPointerList();
    ~CPointerList() override;

    // Appends a node holding the pointer (the list takes the block over).
    CListNode* append_pointer(void* block);
    // The pointer stored in a node of such a list (null for a null node).
    static void* pointer_at(const CListNode* node);

    // Only the nodes whose stored pointer is not null.
    std::int32_t count() const override;
};

// A stack of values, used for the break and continue labels of nested
// statements (pointers to their label texts).
//
// Values are intptr_t, so that pointers survive a push and a pop.
class CValueStack : public CCountedList {
public:
    CValueStack();

    // Appends a copy of the value (as append_copy).
    void push(std::intptr_t value);
    void push_pointer(const void* pointer) { push(reinterpret_cast<std::intptr_t>(pointer)); }
    // Removes the last node and gives its value; 0 when the stack is empty.
    std::intptr_t pop();
    void* pop_pointer() { return reinterpret_cast<void*>(pop()); }
};
