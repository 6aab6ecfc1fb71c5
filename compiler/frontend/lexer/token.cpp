#include "compiler/frontend/lexer/token.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "compiler/support/binstream.h"

namespace {

struct KindName {
    std::uint32_t kind;
    const char* name;
};

const KindName KIND_NAMES[] = {
    {TK_IDENT, "TK_IDENT"},
    {TK_NUMBER, "TK_NUMBER"},
    {TK_COMMA, "TK_COMMA"},
    {TK_SEMICOLON, "TK_SEMICOLON"},
    {TK_ASSIGN, "TK_ASSIGN"},
    {TK_LPAREN, "TK_LPAREN"},
    {TK_RPAREN, "TK_RPAREN"},
    {TK_LBRACE, "TK_LBRACE"},
    {TK_RBRACE, "TK_RBRACE"},
    {TK_LBRACKET, "TK_LBRACKET"},
    {TK_RBRACKET, "TK_RBRACKET"},
    {TK_CHAR, "TK_CHAR"},
    {TK_VOID, "TK_VOID"},
    {TK_INT, "TK_INT"},
    {TK_CONST, "TK_CONST"},
    {TK_RETURN, "TK_RETURN"},
    {TK_IF, "TK_IF"},
    {TK_ELSE, "TK_ELSE"},
    {TK_WHILE, "TK_WHILE"},
    {TK_BREAK, "TK_BREAK"},
    {TK_CONTINUE, "TK_CONTINUE"},
    {TK_FOR, "TK_FOR"},
    {TK_PLUS, "TK_PLUS"},
    {TK_MINUS, "TK_MINUS"},
    {TK_STAR, "TK_STAR"},
    {TK_SLASH, "TK_SLASH"},
    {TK_PERCENT, "TK_PERCENT"},
    {TK_TILDE, "TK_TILDE"},
    {TK_INC, "TK_INC"},
    {TK_DEC, "TK_DEC"},
    {TK_AMP, "TK_AMP"},
    {TK_PIPE, "TK_PIPE"},
    {TK_CARET, "TK_CARET"},
    {TK_AND_AND, "TK_AND_AND"},
    {TK_OR_OR, "TK_OR_OR"},
    {TK_GE, "TK_GE"},
    {TK_LE, "TK_LE"},
    {TK_LT, "TK_LT"},
    {TK_GT, "TK_GT"},
    {TK_EQ, "TK_EQ"},
    {TK_NE, "TK_NE"},
    {TK_ASM, "TK_ASM"},
    {TK_EXTERN, "TK_EXTERN"},
    {TK_STRING, "TK_STRING"},
    {TK_LABEL, "TK_LABEL"},
    {TK_GOTO, "TK_GOTO"},
    {TK_INCLUDE, "TK_INCLUDE"},
    {TK_DEFINE, "TK_DEFINE"},
    {TK_UNDEF, "TK_UNDEF"},
    {TK_IFDEF, "TK_IFDEF"},
    {TK_IFNDEF, "TK_IFNDEF"},
    {TK_PP_ELSE, "TK_PP_ELSE"},
    {TK_ENDIF, "TK_ENDIF"},
    {TK_SOURCE_LINE, "TK_SOURCE_LINE"},
    {TK_NOT, "TK_NOT"},
    {TK_SHL, "TK_SHL"},
    {TK_SHR, "TK_SHR"},
    {TK_SHL_ASSIGN, "TK_SHL_ASSIGN"},
    {TK_SHR_ASSIGN, "TK_SHR_ASSIGN"},
    {TK_SWITCH, "TK_SWITCH"},
    {TK_CASE, "TK_CASE"},
    {TK_DEFAULT, "TK_DEFAULT"},
    {TK_COLON, "TK_COLON"},
    {TK_STATIC, "TK_STATIC"},
    {TK_UNSIGNED, "TK_UNSIGNED"},
    {TK_AND_ASSIGN, "TK_AND_ASSIGN"},
    {TK_OR_ASSIGN, "TK_OR_ASSIGN"},
    {TK_XOR_ASSIGN, "TK_XOR_ASSIGN"},
    {TK_AT, "TK_AT"},
    {TK_PRAGMA_RS232_TXPORT, "TK_PRAGMA_RS232_TXPORT"},
    {TK_PRAGMA_RS232_RXPORT, "TK_PRAGMA_RS232_RXPORT"},
    {TK_PRAGMA_RS232_TXPIN, "TK_PRAGMA_RS232_TXPIN"},
    {TK_PRAGMA_RS232_RXPIN, "TK_PRAGMA_RS232_RXPIN"},
    {TK_PRAGMA_TRUE_RS232, "TK_PRAGMA_TRUE_RS232"},
    {TK_PRAGMA_RS232_BAUD, "TK_PRAGMA_RS232_BAUD"},
    {TK_PRAGMA_CLOCK_FREQ, "TK_PRAGMA_CLOCK_FREQ"},
    {TK_PRAGMA_TURBO_MODE, "TK_PRAGMA_TURBO_MODE"},
    {TK_PRAGMA_UNKNOWN, "TK_PRAGMA_UNKNOWN"},
};

// How the image of a kind continues after the kind itself.
enum class Layout { Nothing, Value, Text, AsmLines, TwoTexts };

Layout layout_of(std::uint32_t kind) {
    switch (kind) {
    case TK_NUMBER: return Layout::Value;
    case TK_IDENT:
    case TK_STRING:
    case TK_LABEL:
    case TK_GOTO:
    case TK_INCLUDE:
    case TK_IFDEF:
    case TK_IFNDEF:
    case TK_SOURCE_LINE: return Layout::Text;
    case TK_ASM: return Layout::AsmLines;
    case TK_DEFINE: return Layout::TwoTexts;
    default: return is_pragma_kind(kind) ? Layout::TwoTexts : Layout::Nothing;
    }
}

std::size_t text_size(const CStr& s) { return static_cast<std::size_t>(s.length()) + 1; }
std::size_t text_size(const CTokenText& s) { return static_cast<std::size_t>(s.length()) + 1; }

std::unique_ptr<std::uint8_t[]> new_image(std::size_t size) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]);
}

bool put_text(CBinStream& out, const char* text) {
    std::size_t n = std::strlen(text) + 1;
    return out.write_bytes(text, n) == n;
}

// Reads the NUL-terminated text at image[*pos] (inside `available` bytes);
// false when it has no NUL before the end.
bool take_text(const std::uint8_t* image, std::size_t available, std::size_t* pos, const char** text) {
    if (*pos >= available) return false;
    const void* nul = std::memchr(image + *pos, 0, available - *pos);
    if (!nul) return false;
    *text = reinterpret_cast<const char*>(image + *pos);
    *pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - image) + 1;
    return true;
}

bool take_kind(const std::uint8_t* image, std::size_t available, std::uint32_t* kind) {
    if (!image || available < 4) return false;
    *kind = CBinStream::read_be32(image);
    return true;
}

// Blocks of one size for objects that a compile makes by the hundred
// thousand. Blocks are cut in order from slabs of 64 KB and kept on a free
// list when given back; the block given back last is taken first, while it
// is still in the cache. The slabs stay with the pool until the thread ends:
// the pool grows to the largest number of tokens a compile held at once, and
// handing slabs back to the heap after each compile only to take them again
// for the next would cost more than it saves. One pool per thread; the pool
// is trivially destructible, so that it may still be used while the thread
// ends.
template <std::size_t BLOCK_SIZE, std::size_t ALIGN>
class BlockPool {
public:
    void* take() {
        if (m_free) {
            FreeBlock* b = m_free;
            m_free = b->next;
            ++m_live;
            return b;
        }
        if (m_next == m_end) add_slab();
        void* b = m_next;
        m_next += STRIDE;
        ++m_live;
        return b;
    }
    void give_back(void* block) {
        auto* b = static_cast<FreeBlock*>(block);
        b->next = m_free;
        m_free = b;
        --m_live;
    }
    // When no block is in use: every slab but one goes back to the heap, so
    // that the memory of a large unit's tokens serves what the compile does
    // after them. The one kept serves the next small list without a call to
    // the heap.
    void trim_if_unused() {
        if (m_live != 0 || !m_slabs || !m_slabs->next) return;
        Slab* slab = m_slabs->next;
        while (slab) {
            Slab* next = slab->next;
            ::operator delete(slab);
            slab = next;
        }
        m_slabs->next = nullptr;
        m_free = nullptr;
        start_cutting(m_slabs);
    }
    // When the thread ends: the slabs go back to the heap if no block is in
    // use (otherwise they stay for the blocks still in use).
    void release_if_unused() {
        if (m_live != 0) return;
        while (m_slabs) {
            Slab* next = m_slabs->next;
            ::operator delete(m_slabs);
            m_slabs = next;
        }
        m_free = nullptr;
        m_next = m_end = nullptr;
    }

private:
    static_assert(ALIGN >= alignof(void*) && ALIGN <= alignof(std::max_align_t));
    static constexpr std::size_t STRIDE = (BLOCK_SIZE + ALIGN - 1) / ALIGN * ALIGN;
    static constexpr std::size_t SLAB_BYTES = 64 * 1024;
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Slab {
        Slab* next;
    };
    static constexpr std::size_t HEADER = alignof(std::max_align_t);  // holds a Slab
    static_assert(sizeof(Slab) <= HEADER);
    static constexpr std::size_t BLOCKS_PER_SLAB = (SLAB_BYTES - HEADER) / STRIDE;

    void add_slab();
    void start_cutting(Slab* slab) {
        m_next = reinterpret_cast<char*>(slab) + HEADER;
        m_end = m_next + BLOCKS_PER_SLAB * STRIDE;
    }

    FreeBlock* m_free = nullptr;
    Slab* m_slabs = nullptr;  // newest first
    char* m_next = nullptr;   // the next uncut block of the newest slab
    char* m_end = nullptr;
    std::size_t m_live = 0;  // blocks taken and not given back
};

// Tokens and the nodes of token lists have the same size: one pool serves
// both.
static_assert(sizeof(CToken) == sizeof(CListNode) && alignof(CToken) == alignof(CListNode));
thread_local constinit BlockPool<sizeof(CToken), alignof(CToken)> t_token_pool;

// The address sanitizer must see every token text as a heap block of its
// own, so that a text used after its token is gone is caught.
#if defined(ZEK_ADDRESS_SANITIZER)
constexpr bool STORE_TEXTS = false;
#else
constexpr bool STORE_TEXTS = true;
#endif

constexpr std::size_t LENGTH_BYTES = sizeof(std::uint32_t);

// The store of the thread's token texts (see CTokenText): texts are cut in
// turn from blocks of 64 KB; a text too large for a quarter of one gets a
// block of its own. Trivially destructible, like the pools.
class TextStore {
public:
    // Room for a text of n characters behind its length: the characters and
    // the NUL go at the result, the length in front of it.
    char* take(std::size_t n) {
        const std::size_t bytes = LENGTH_BYTES + n + 1;
        char* room;
        if (!STORE_TEXTS)
            room = new char[bytes];
        else if (bytes <= static_cast<std::size_t>(m_end - m_next)) {
            room = m_next;
            m_next += bytes;
        } else {
            room = take_new(bytes);
        }
        ++m_live;
        return room + LENGTH_BYTES;
    }
    // A text taken before is no longer used. Once none is, the store starts
    // again from its newest block of 64 KB, and hands the others back.
    void give_back(const char* text) {
        if (!STORE_TEXTS) delete[](text - LENGTH_BYTES);
        if (--m_live == 0 && STORE_TEXTS) start_again();
    }
    // When the thread ends: every block goes back to the heap if no text is in
    // use.
    void release_if_unused() {
        if (m_live != 0) return;
        start_again();
        free_blocks(m_blocks);
        m_blocks = nullptr;
        m_next = m_end = nullptr;
    }

private:
    static constexpr std::size_t BLOCK_BYTES = 64 * 1024;
    static constexpr std::size_t HEADER = alignof(std::max_align_t);  // holds a Block
    struct Block {
        Block* next;
    };
    static_assert(sizeof(Block) <= HEADER);

    static void free_blocks(Block* block) {
        while (block) {
            Block* next = block->next;
            ::operator delete(block);
            block = next;
        }
    }
    char* take_new(std::size_t bytes);
    void start_again() {
        free_blocks(m_own);
        m_own = nullptr;
        if (!m_blocks) return;
        free_blocks(m_blocks->next);
        m_blocks->next = nullptr;
        m_next = reinterpret_cast<char*>(m_blocks) + HEADER;
    }

    Block* m_blocks = nullptr;  // of BLOCK_BYTES, newest first: the texts are cut from the newest
    Block* m_own = nullptr;     // the blocks of single large texts
    char* m_next = nullptr;
    char* m_end = nullptr;
    std::size_t m_live = 0;  // texts taken and not given back
};

thread_local constinit TextStore t_text_store;

// The thread that ran the program's static initialisation: the main thread.
const std::thread::id g_main_thread = std::this_thread::get_id();

// Hands the slabs of a thread's pools back when the thread ends. When the
// main thread ends, the process ends with it and the system takes the memory
// back: handing the slabs to the heap first would only make it sort every
// small block freed before (a good part of a short compile's time).
struct PoolReaper {
    bool armed = false;
    ~PoolReaper() {
        if (std::this_thread::get_id() == g_main_thread) return;
        t_token_pool.release_if_unused();
        t_text_store.release_if_unused();
    }
};
thread_local PoolReaper t_pool_reaper;

char* TextStore::take_new(std::size_t bytes) {
    t_pool_reaper.armed = true;
    if (bytes > BLOCK_BYTES / 4) {
        auto* own = static_cast<Block*>(::operator new(HEADER + bytes));
        own->next = m_own;
        m_own = own;
        return reinterpret_cast<char*>(own) + HEADER;
    }
    auto* block = static_cast<Block*>(::operator new(BLOCK_BYTES));
    block->next = m_blocks;
    m_blocks = block;
    char* room = reinterpret_cast<char*>(block) + HEADER;
    m_next = room + bytes;
    m_end = reinterpret_cast<char*>(block) + BLOCK_BYTES;
    return room;
}

template <std::size_t BLOCK_SIZE, std::size_t ALIGN>
void BlockPool<BLOCK_SIZE, ALIGN>::add_slab() {
    void* memory = ::operator new(SLAB_BYTES);
    t_pool_reaper.armed = true;
    auto* slab = static_cast<Slab*>(memory);
    slab->next = m_slabs;
    m_slabs = slab;
    start_cutting(slab);
}

// The address sanitizer must see every token and node as a heap block of its
// own, so that a token used after its deletion is caught.
#if defined(ZEK_ADDRESS_SANITIZER)
constexpr bool USE_POOLS = false;
#else
constexpr bool USE_POOLS = true;
#endif

// The node of a token list: a list node whose memory comes from the pool.
// Lists delete their nodes through the virtual destructor, which gives the
// memory back to the pool.
class CTokenListNode final : public CListNode {
public:
    CTokenListNode(const void* payload, std::size_t size) : CListNode(payload, size) {}

    static void* operator new(std::size_t size) {
        return USE_POOLS && size == sizeof(CListNode) ? t_token_pool.take() : ::operator new(size);
    }
    static void operator delete(void* block, std::size_t size) noexcept {
        if (USE_POOLS && size == sizeof(CListNode))
            t_token_pool.give_back(block);
        else
            ::operator delete(block);
    }
};
static_assert(sizeof(CTokenListNode) == sizeof(CListNode));

}  // namespace

// ---- Token memory ----

void* CToken::operator new(std::size_t size) {
    return USE_POOLS && size == sizeof(CToken) ? t_token_pool.take() : ::operator new(size);
}

void CToken::operator delete(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (USE_POOLS && size == sizeof(CToken))
        t_token_pool.give_back(block);
    else
        ::operator delete(block);
}

// ---- Token texts ----

CTokenText& CTokenText::assign_view(std::string_view text) {
    const std::size_t n = text.size();
    if (n > UINT32_MAX) throw std::bad_alloc();
    const bool stored = m_text != empty_text();
    if (n == 0) {
        if (stored) {
            drop();
            m_text = empty_text();
        }
        return *this;
    }
    // A text that is no longer than the one it replaces takes its place; the
    // new text may lie in the old one.
    char* room = stored && n <= static_cast<std::size_t>(length()) ? const_cast<char*>(m_text) : nullptr;
    if (room) {
        std::memmove(room, text.data(), n);
    } else {
        room = t_text_store.take(n);
        std::memcpy(room, text.data(), n);
        if (stored) drop();
    }
    room[n] = '\0';
    const auto length = static_cast<std::uint32_t>(n);
    std::memcpy(room - LENGTH_BYTES, &length, LENGTH_BYTES);
    m_text = room;
    return *this;
}

void CTokenText::drop() { t_text_store.give_back(m_text); }

const char* token_kind_name(std::uint32_t kind) {
    for (const KindName& k : KIND_NAMES)
        if (k.kind == kind) return k.name;
    return nullptr;
}

// ---- CToken ----

std::unique_ptr<std::uint8_t[]> CToken::serialise(std::size_t* size, int write) const {
    Layout layout = layout_of(m_kind);
    std::size_t n = 4;
    switch (layout) {
    case Layout::Nothing: break;
    case Layout::Value: n += 2; break;
    case Layout::Text: n += text_size(m_text); break;
    case Layout::AsmLines: n += 2; break;                      // no lines
    case Layout::TwoTexts: n += text_size(m_text) + 1; break;  // empty value
    }
    if (size) *size = n;
    if (!write) return nullptr;
    auto image = new_image(n);
    if (!image) return nullptr;
    CBinStream out(image.get(), n);
    out.put_u32(m_kind);
    switch (layout) {
    case Layout::Nothing: break;
    case Layout::Value: out.put_u16(m_value); break;
    case Layout::Text: put_text(out, m_text.c_str()); break;
    case Layout::AsmLines: out.put_u16(0); break;
    case Layout::TwoTexts:
        put_text(out, m_text.c_str());
        put_text(out, "");
        break;
    }
    return image;
}

std::size_t CToken::deserialise(const std::uint8_t* image, std::size_t available) {
    std::uint32_t kind;
    if (!take_kind(image, available, &kind)) return 0;
    std::size_t pos = 4;
    switch (layout_of(kind)) {
    case Layout::Nothing: break;
    case Layout::Value:
        if (available < 6) return 0;
        m_value = static_cast<std::uint16_t>(image[4] << 8 | image[5]);
        pos = 6;
        break;
    case Layout::Text: {
        const char* text;
        if (!take_text(image, available, &pos, &text)) return 0;
        m_text.assign(text);
        break;
    }
    case Layout::AsmLines:
    case Layout::TwoTexts: return 0;
    }
    m_kind = kind;
    return pos;
}

// ---- CAsmToken ----

CAsmToken::CAsmToken() { m_kind = TK_ASM; }

void CAsmToken::add_line(const char* line, int source_line) {
    m_lines.append_pointer(::strdup(line ? line : ""));
    m_source_lines.push_back(source_line);
}

int CAsmToken::source_line(std::size_t index) const {
    return index < m_source_lines.size() && m_source_lines[index] > 0 ? m_source_lines[index] : m_line;
}

const char* CAsmToken::line_at(const CListNode* node) {
    return static_cast<const char*>(CPointerList::pointer_at(node));
}

std::unique_ptr<std::uint8_t[]> CAsmToken::serialise(std::size_t* size, int write) const {
    std::size_t n = 4 + 2;
    std::uint16_t count = 0;
    for (CListNode* node = m_lines.head(); node; node = node->next()) {
        n += std::strlen(line_at(node)) + 1;
        ++count;
    }
    if (size) *size = n;
    if (!write) return nullptr;
    auto image = new_image(n);
    if (!image) return nullptr;
    CBinStream out(image.get(), n);
    out.put_u32(m_kind);
    out.put_u16(count);
    for (CListNode* node = m_lines.head(); node; node = node->next()) put_text(out, line_at(node));
    return image;
}

std::size_t CAsmToken::deserialise(const std::uint8_t* image, std::size_t available) {
    std::uint32_t kind;
    if (!take_kind(image, available, &kind) || available < 6) return 0;
    std::uint16_t count = static_cast<std::uint16_t>(image[4] << 8 | image[5]);
    std::size_t pos = 6;
    // Every line is checked before any is kept, so a refused image leaves the
    // token as it was.
    for (std::uint16_t i = 0; i < count; ++i) {
        const char* line = "";
        if (!take_text(image, available, &pos, &line)) return 0;
        if (std::strlen(line) > static_cast<std::size_t>(MAX_ASM_LINE_LENGTH)) return 0;
    }
    pos = 6;
    for (std::uint16_t i = 0; i < count; ++i) {
        const char* line = "";
        take_text(image, available, &pos, &line);
        add_line(line);
    }
    m_kind = kind;
    return pos;
}

// ---- CDefineToken ----

CDefineToken::CDefineToken() { m_kind = TK_DEFINE; }

CDefineToken::CDefineToken(std::uint32_t pragma_kind) { m_kind = pragma_kind; }

std::unique_ptr<std::uint8_t[]> CDefineToken::serialise(std::size_t* size, int write) const {
    std::size_t n = 4 + text_size(m_text) + text_size(m_value_text);
    if (size) *size = n;
    if (!write) return nullptr;
    auto image = new_image(n);
    if (!image) return nullptr;
    CBinStream out(image.get(), n);
    out.put_u32(m_kind);
    put_text(out, m_text.c_str());
    put_text(out, m_value_text.c_str());
    return image;
}

std::size_t CDefineToken::deserialise(const std::uint8_t* image, std::size_t available) {
    std::uint32_t kind;
    if (!take_kind(image, available, &kind)) return 0;
    std::size_t pos = 4;
    const char* name;
    const char* value;
    if (!take_text(image, available, &pos, &name) || !take_text(image, available, &pos, &value)) return 0;
    m_kind = kind;
    m_text.assign(name);
    m_value_text.assign(value);
    return pos;
}

// ---- CSourceLineToken ----

CSourceLineToken::CSourceLineToken(const char* text) {
    m_kind = TK_SOURCE_LINE;
    m_text.assign(text);
    m_line = 0;
}

// ---- CTokenList ----

CTokenList::CTokenList() : CList(kPointerPayload) {}

CTokenList::~CTokenList() {
    // Each token with its node, in one walk over the list.
    CListNode* node = m_head;
    m_head = m_tail = nullptr;
    while (node) {
        CListNode* next = node->next();
        delete token_at(node);
        delete node;
        node = next;
    }
    trim_pools();
}

void CTokenList::trim_pools() {
    if (!USE_POOLS) return;
    t_token_pool.trim_if_unused();
}

CListNode* CTokenList::append_token(CToken* token) {
    // As add_node, without the call: a compile appends every token it reads.
    CListNode* node = new CTokenListNode(&token, kPointerPayload);
    if (m_tail)
        m_tail->set_next(node);
    else
        m_head = node;
    m_tail = node;
    return node;
}

void CTokenList::clear_token(CListNode* node) {
    CToken* none = nullptr;
    if (node) node->set_data_bytes(&none, sizeof none);
}

void CTokenList::delete_tokens() {
    for (CListNode* node = m_head; node; node = node->next()) {
        delete token_at(node);
        clear_token(node);
    }
}

void CTokenList::discard_all() {
    CListNode* node = m_head;
    delete_tokens();
    set_head(nullptr);
    while (node) {
        CListNode* next = node->next();
        delete node;
        node = next;
    }
    trim_pools();
}

std::unique_ptr<std::uint8_t[]> CTokenList::serialise(std::size_t* size, int write) const {
    std::size_t n = 4;
    std::uint32_t count = 0;
    for (CListNode* node = m_head; node; node = node->next()) {
        const CToken* token = token_at(node);
        if (!token) continue;
        std::size_t token_size = 0;
        token->serialise(&token_size, 0);
        n += token_size;
        ++count;
    }
    if (size) *size = n;
    if (!write) return nullptr;
    auto image = new_image(n);
    if (!image) return nullptr;
    CBinStream out(image.get(), n);
    out.put_u32(count);
    for (CListNode* node = m_head; node; node = node->next()) {
        const CToken* token = token_at(node);
        if (!token) continue;
        std::size_t token_size = 0;
        auto token_image = token->serialise(&token_size, 1);
        if (!token_image || out.write_bytes(token_image.get(), token_size) != token_size) return nullptr;
    }
    return image;
}

std::size_t CTokenList::deserialise(const std::uint8_t* buffer, std::size_t size) {
    if (m_head || !buffer || size < 4) return 0;
    std::uint32_t count = CBinStream::read_be32(buffer);
    std::size_t pos = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t kind;
        if (!take_kind(buffer + pos, size - pos, &kind)) {
            discard_all();
            return 0;
        }
        std::unique_ptr<CToken> token;
        if (kind == TK_ASM)
            token = std::make_unique<CAsmToken>();
        else if (kind == TK_DEFINE || is_pragma_kind(kind))
            token = std::make_unique<CDefineToken>(kind);
        else
            token = std::make_unique<CToken>();
        std::size_t used = token->deserialise(buffer + pos, size - pos);
        if (used == 0) {
            discard_all();
            return 0;
        }
        pos += used;
        append_token(token.release());
    }
    return pos;
}

CListNode* peek_next_token(CListNode* node) {
    CListNode* next = next_node(node);
    while (next) {
        const CToken* token = CTokenList::token_at(next);
        if (!token || token->m_kind != TK_SOURCE_LINE) break;
        next = next->next();
    }
    return next;
}
