#include "compiler/support/list.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

// ---------------------------------------------------------------- CListNode

namespace {

// The thread that ran the program's static initialisation: the main thread.
const std::thread::id g_main_thread = std::this_thread::get_id();

// Nodes cut from three blocks shared by every thread, so that most nodes
// cost no call to the heap. Each block is taken from the heap when the nodes
// before it have run out: a small compile then takes a small block of the
// heap's memory rather than room for every node a large one needs, while the
// last block, large enough for most nodes, is one large page. The blocks last
// as long as the program: their nodes go from pool to pool like any other
// but never back to the heap. Once they are used up, nodes come from the
// heap.
class CNodeArena {
public:
    static constexpr std::size_t NODES = 1 << 16;

    void* take() {
        const std::size_t i = m_used.fetch_add(1, std::memory_order_relaxed);
        if (i >= NODES) return nullptr;
        const std::size_t segment = i < FIRST[1] ? 0 : i < FIRST[2] ? 1 : 2;
        unsigned char* begin = m_segments[segment].load(std::memory_order_acquire);
        if (!begin) begin = add_segment(segment);
        return begin + (i - FIRST[segment]) * sizeof(CListNode);
    }
    bool holds(const void* block) const {
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        for (std::size_t segment = 0; segment < SEGMENTS; ++segment) {
            const auto begin = reinterpret_cast<std::uintptr_t>(m_segments[segment].load(std::memory_order_acquire));
            if (at >= begin && at < begin + bytes(segment) && begin != 0) return true;
        }
        return false;
    }

private:
    static constexpr std::size_t SEGMENTS = 3;
    // The first node of each block: 4,096 nodes, 12,288 and the rest.
    static constexpr std::size_t FIRST[SEGMENTS + 1] = {0, 4096, 16384, NODES};
    static constexpr std::size_t bytes(std::size_t segment) {
        return (FIRST[segment + 1] - FIRST[segment]) * sizeof(CListNode);
    }

    // The block of a segment, taken by the first thread to reach it.
    unsigned char* add_segment(std::size_t segment) {
        auto* made = static_cast<unsigned char*>(::operator new(bytes(segment)));
        unsigned char* expected = nullptr;
        if (m_segments[segment].compare_exchange_strong(expected, made, std::memory_order_acq_rel,
                                                        std::memory_order_acquire))
            return made;
        ::operator delete(made);
        return expected;
    }

    std::atomic<unsigned char*> m_segments[SEGMENTS] = {};
    std::atomic<std::size_t> m_used{0};
};

// Never destroyed: nodes may still be freed while the program ends.
CNodeArena& node_arena() {
    static CNodeArena* const arena = new CNodeArena;
    return *arena;
}

// The freed nodes of one thread, given back to the heap when it ends. When
// the main thread ends, the process ends with it and the system takes the
// memory back: freeing tens of thousands of nodes one by one first would only
// make the heap sort them (a good part of a short compile's time).
struct CNodePool {
    struct CFree {
        CFree* next;
    };
    // More are given back at once: a bound on what one burst keeps.
    static constexpr std::size_t MAX_KEPT = 1 << 16;

    CFree* head = nullptr;
    std::size_t kept = 0;

    ~CNodePool() {
        if (std::this_thread::get_id() == g_main_thread) return;
        while (head) {
            CFree* block = head;
            head = block->next;
            if (!node_arena().holds(block)) ::operator delete(block);
        }
    }
};

#if defined(ZEK_ADDRESS_SANITIZER)
// The address checks see every node's own block.
constexpr bool kPoolNodes = false;
#else
constexpr bool kPoolNodes = true;
#endif

thread_local CNodePool t_node_pool;

}  // namespace

void* CListNode::operator new(std::size_t size) {
    if (kPoolNodes && size == sizeof(CListNode)) {
        CNodePool& pool = t_node_pool;
        if (CNodePool::CFree* block = pool.head) {
            pool.head = block->next;
            --pool.kept;
            return block;
        }
        if (void* block = node_arena().take()) return block;
    }
    return ::operator new(size);
}

void CListNode::operator delete(void* block, std::size_t size) {
    if (!block) return;
    if (kPoolNodes && size == sizeof(CListNode)) {
        CNodePool& pool = t_node_pool;
        if (pool.kept < CNodePool::MAX_KEPT || node_arena().holds(block)) {
            auto* free_block = static_cast<CNodePool::CFree*>(block);
            free_block->next = pool.head;
            pool.head = free_block;
            ++pool.kept;
            return;
        }
    }
    ::operator delete(block);
}

void CListNode::take_payload(const void* payload, std::size_t size) {
    if (size > UINT32_MAX) throw std::bad_alloc();
    if (size > sizeof m_payload.bytes) m_payload.block = new unsigned char[size]();
    if (payload && size) std::memcpy(data(), payload, size);
}

bool CListNode::set_data_bytes(const void* payload, std::size_t n) {
    if (n > m_size || (!payload && n)) return false;
    if (n) std::memcpy(data(), payload, n);
    m_state = -1;
    return true;
}

// ---------------------------------------------------------------- CList

CList::CList(std::size_t item_size) : m_item_size(item_size), m_tail(nullptr), m_head(nullptr) {}

CList::~CList() {
    CListNode* node = m_head;
    while (node) {
        CListNode* next = node->next();
        delete node;
        node = next;
    }
    m_head = m_tail = nullptr;
}

CListNode* CList::add_node(CListNode* node) {
    if (!node) return nullptr;
    node->set_next(nullptr);
    if (m_tail) {
        m_tail->set_next(node);
    } else {
        m_head = node;
    }
    m_tail = node;
    return node;
}

CListNode* CList::append_copy(const void* payload) { return add_node(new CListNode(payload, m_item_size)); }

void CList::set_head(CListNode* node) {
    m_head = node;
    m_tail = node;
    while (m_tail && m_tail->next()) m_tail = m_tail->next();
}

std::int32_t CList::count_nodes() const {
    std::int32_t n = 0;
    for (CListNode* node = m_head; node; node = node->next()) ++n;
    return n;
}

// ---------------------------------------------------------------- CCountedList

CCountedList::CCountedList(std::size_t item_size) : CList(item_size), m_count(0) {}

CListNode* CCountedList::add_node(CListNode* node) {
    CListNode* added = CList::add_node(node);
    if (added) ++m_count;
    return added;
}

CListNode* CCountedList::insert_after(const void* payload, CListNode* after) {
    return link_after(new CListNode(payload, m_item_size), after);
}

CListNode* CCountedList::link_after(CListNode* node, CListNode* after) {
    if (after) {
        node->set_next(after->next());
        after->set_next(node);
        if (after == m_tail) m_tail = node;
    } else {
        node->set_next(m_head);
        m_head = node;
        m_tail = node;
        while (m_tail->next()) m_tail = m_tail->next();
    }
    ++m_count;
    return node;
}

int CCountedList::remove_node(CListNode* node) {
    if (!m_head || !node) return 0;
    CListNode* before = nullptr;
    CListNode* at = m_head;
    while (at && at != node) {
        before = at;
        at = at->next();
    }
    if (!at) return 0;
    if (before) {
        before->set_next(node->next());
    } else {
        m_head = node->next();
    }
    if (node == m_tail) m_tail = before;
    node->set_next(nullptr);
    delete node;
    --m_count;
    return 1;
}

CListNode* CCountedList::remove_after(CListNode* before) {
    CListNode* node = before ? before->next() : m_head;
    if (!node) return nullptr;
    CListNode* next = node->next();
    if (before)
        before->set_next(next);
    else
        m_head = next;
    if (node == m_tail) m_tail = before;
    node->set_next(nullptr);
    delete node;
    --m_count;
    return next;
}

std::int32_t CCountedList::count() const { return m_count; }

void CCountedList::set_head(CListNode* node) {
    CList::set_head(node);
    m_count = count_nodes();
}

// ---------------------------------------------------------------- CPointerList

CPointerList::CPointerList() : CCountedList(kPointerPayload) {}

CPointerList::~CPointerList() {
    for (CListNode* node = m_head; node; node = node->next()) std::free(pointer_at(node));
}

CListNode* CPointerList::append_pointer(void* block) { return append_copy(&block); }

void* CPointerList::pointer_at(const CListNode* node) {
    void* p = nullptr;
    if (node && node->size() >= sizeof p) std::memcpy(&p, node->data(), sizeof p);
    return p;
}

std::int32_t CPointerList::count() const {
    std::int32_t n = 0;
    for (CListNode* node = m_head; node; node = node->next()) {
        if (pointer_at(node)) ++n;
    }
    return n;
}

// ---------------------------------------------------------------- CValueStack

CValueStack::CValueStack() : CCountedList(sizeof(std::intptr_t)) {}

void CValueStack::push(std::intptr_t value) { append_copy(&value); }

std::intptr_t CValueStack::pop() {
    CListNode* last = m_tail;
    if (!last) return 0;
    if (m_head == last) {
        m_head = m_tail = nullptr;
    } else {
        CListNode* before = m_head;
        while (before->next() != last) before = before->next();
        before->set_next(nullptr);
        m_tail = before;
    }
    std::intptr_t value = 0;
    if (last->size() >= sizeof value) std::memcpy(&value, last->data(), sizeof value);
    delete last;
    --m_count;
    return value;
}
