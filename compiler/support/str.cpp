#include "compiler/support/str.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

namespace {

const char* or_empty(const char* text) { return text ? text : ""; }

// Length of a text as a 32-bit count. Texts of 2 GB are not expected; a longer
// one is treated as cut (the copy functions below never read past the count).
std::int32_t text_length(const char* text) {
    std::size_t n = std::strlen(text);
    return n > 0x7FFFFFF0u ? 0x7FFFFFF0 : static_cast<std::int32_t>(n);
}

char* new_buffer(std::int32_t capacity) {
    char* p = new char[static_cast<std::size_t>(capacity)];
    p[0] = '\0';
    return p;
}

// Whether p points into the block [begin, begin + size).
bool points_into(const char* p, const char* begin, std::int32_t size) {
    std::less<const char*> less;
    return !less(p, begin) && less(p, begin + size);
}

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// ---------------------------------------------------------------- CStr

char* CStr::buffer_for(std::int32_t capacity) { return capacity > INLINE_BYTES ? new_buffer(capacity) : m_inline; }

CStr::CStr(const char* text) : m_text(nullptr), m_scratch(nullptr), m_capacity(0), m_length(0) {
    text = or_empty(text);
    std::int32_t n = text_length(text);
    m_capacity = n == 0 ? 6 : n + 1;
    m_text = buffer_for(m_capacity);
    std::memcpy(m_text, text, static_cast<std::size_t>(n));
    m_text[n] = '\0';
    m_length = n;
}

CStr::CStr(const CStr& other) : CStr(other.m_text) {}

CStr& CStr::operator=(const CStr& other) { return assign_string(other); }

void CStr::take_text(CStr& other) {
    if (other.m_text == other.m_inline) {
        std::memcpy(m_inline, other.m_inline, sizeof m_inline);
        m_text = m_inline;
    } else {
        m_text = other.m_text;
    }
    m_scratch = other.m_scratch;
    m_capacity = other.m_capacity;
    m_length = other.m_length;
}

CStr::CStr(CStr&& other) noexcept : m_text(nullptr), m_scratch(nullptr), m_capacity(0), m_length(0) {
    take_text(other);
    // The source keeps an empty text of capacity 1, in its own inline buffer.
    other.m_text = other.m_inline;
    other.m_inline[0] = '\0';
    other.m_capacity = 1;
    other.m_scratch = nullptr;
    other.m_length = 0;
}

CStr& CStr::operator=(CStr&& other) noexcept {
    if (this != &other) {
        // The buffers change hands: the source keeps this string's old
        // buffer, emptied.
        CStr old;
        old.take_text(*this);
        take_text(other);
        other.take_text(old);
        old.m_text = old.m_inline;  // handed over: old frees nothing
        old.m_capacity = INLINE_CAPACITY;
        old.m_scratch = nullptr;
        other.assign("");
    }
    return *this;
}

// Replaces the text buffer by one of exactly new_capacity bytes, keeping the
// old text when asked (the caller guarantees it fits).
void CStr::replace_buffer(std::int32_t new_capacity, bool keep_text) {
    const bool was_on_heap = on_heap();
    char* old = m_text;
    char* p = buffer_for(new_capacity);
    if (keep_text) {
        if (p != old) std::memcpy(p, old, static_cast<std::size_t>(m_length) + 1);
    } else {
        m_length = 0;
        p[0] = '\0';
    }
    if (was_on_heap) delete[] old;  // capacity 0: the static text of a failed move
    m_text = p;
    m_capacity = new_capacity;
}

CStr& CStr::assign(const char* text) {
    text = or_empty(text);
    return assign(text, text_length(text));
}

CStr& CStr::assign(const char* text, std::int32_t n) {
    if (points_into(text, m_text, buffer_size())) {
        // The text lies in this string's own buffer: it fits, move it down.
        std::memmove(m_text, text, static_cast<std::size_t>(n));
        if (m_capacity < n + 1) m_capacity = n + 1;
    } else {
        if (m_capacity < n + 1) {
            // A text that still fits in the string itself needs no new buffer.
            if (m_text == m_inline && n < INLINE_BYTES)
                m_capacity = n + 1;
            else
                replace_buffer(n + 1, false);
        }
        std::memcpy(m_text, text, static_cast<std::size_t>(n));
    }
    m_text[n] = '\0';
    m_length = n;
    return *this;
}

CStr& CStr::assign_view(std::string_view text) {
    const std::int32_t n = text.size() > 0x7FFFFFF0u ? 0x7FFFFFF0 : static_cast<std::int32_t>(text.size());
    return n == 0 ? assign("") : assign(text.data(), n);
}

CStr& CStr::assign_string(const CStr& other) {
    if (&other == this) return *this;
    return assign(other.m_text);
}

CStr& CStr::assign_char(char c) {
    if (m_capacity < 2) replace_buffer(2, false);
    m_text[0] = c;
    m_text[1] = '\0';
    m_length = c == '\0' ? 0 : 1;
    return *this;
}

CStr& CStr::append(const char* text) {
    text = or_empty(text);
    std::int32_t n = text_length(text);
    if (n == 0) return *this;
    if (m_capacity - m_length - 1 < n) {
        if (points_into(text, m_text, buffer_size())) {
            // Appending (part of) itself: copy the text out before the buffer goes.
            CStr copy(text);
            return append(copy.m_text);
        }
        replace_buffer(m_length + n + 1, true);
    }
    std::memmove(m_text + m_length, text, static_cast<std::size_t>(n));
    m_length += n;
    m_text[m_length] = '\0';
    return *this;
}

CStr& CStr::append_char(char c) {
    if (c == '\0') return *this;
    if (m_capacity - m_length - 1 < 1) replace_buffer(m_length + 2, true);
    m_text[m_length++] = c;
    m_text[m_length] = '\0';
    return *this;
}

CStr& CStr::append_string(const CStr& other) { return append(other.m_text); }

std::int32_t CStr::find(const char* text, std::int32_t start) const {
    text = or_empty(text);
    if (start < 0) start = 0;
    std::int32_t n = text_length(text);
    if (n == 0 || start > m_length || n > m_length - start) return -1;
    for (std::int32_t p = start; p <= m_length - n; ++p) {
        if (std::memcmp(m_text + p, text, static_cast<std::size_t>(n)) == 0) return p;
    }
    return -1;
}

const char* CStr::set_scratch(const char* from, std::int32_t n) {
    char* p = new char[static_cast<std::size_t>(n) + 1];
    std::memcpy(p, from, static_cast<std::size_t>(n));
    p[n] = '\0';
    delete[] m_scratch;
    m_scratch = p;
    return m_scratch;
}

const char* CStr::left(std::int32_t n) {
    if (n < 0) n = 0;
    if (n > m_length) n = m_length;
    return set_scratch(m_text, n);
}

const char* CStr::right(std::int32_t n) {
    if (n < 0) n = 0;
    if (n > m_length) n = m_length;
    return set_scratch(m_text + (m_length - n), n);
}

const char* CStr::mid(std::int32_t start, std::int32_t count) {
    if (start < 0) start = 0;
    if (start > m_length) start = m_length;
    if (count < 0) count = 0;
    if (count > m_length - start) count = m_length - start;
    return set_scratch(m_text + start, count);
}

char CStr::char_at(std::int32_t i) const {
    if (i < 0 || i >= m_length) return '\0';
    return m_text[i];
}

bool CStr::equals(const CStr& other) const {
    return m_length == other.m_length && std::strcmp(m_text, other.m_text) == 0;
}

bool CStr::equals(const char* text) const { return std::strcmp(m_text, or_empty(text)) == 0; }

bool equals(const char* text, const CStr& s) { return s.equals(text); }

// ---------------------------------------------------------------- CStrArray

// A string of the array is made when at() first hands it out: until then its
// entry is null and counts as an empty string. Most arrays of the code
// generator's operands never use both of the two they start with.
CStrArray::CStrArray() : m_count(2), m_front(0), m_room(2), m_items(m_local) {}

CStrArray::~CStrArray() {
    for (std::uint16_t i = 0; i < m_count; ++i) delete m_items[i];
    if (block() != m_local) delete[] block();
}

void CStrArray::reallocate(std::int32_t front, std::int32_t room) {
    auto** fresh = new CStr*[static_cast<std::size_t>(front + room)];
    std::copy(m_items, m_items + m_count, fresh + front);
    if (block() != m_local) delete[] block();
    m_items = fresh + front;
    m_front = front;
    m_room = room;
}

void CStrArray::reserve(std::int32_t room) {
    if (room <= m_room) return;
    reallocate(m_front, std::min<std::int32_t>(std::max(room, 2 * m_room), 0xFFFF));
}

void CStrArray::reserve_front(std::int32_t front) {
    if (front <= m_front) return;
    // As much room in front as the array holds: a run of small insertions at
    // the front moves the whole array only now and then.
    reallocate(std::min<std::int32_t>(std::max<std::int32_t>(front, m_count), 0xFFFF), m_room);
}

void CStrArray::truncate(std::int32_t n) {
    m_counted = std::min(m_counted, std::max<std::int32_t>(n, 0));
    for (std::int32_t k = n; k < m_count; ++k) delete m_items[k];
    if (n < m_count) m_count = static_cast<std::uint16_t>(n);
}

CStr* CStrArray::make_at(std::int32_t i) {
    if (i < 0 || i > 0xFFFE) return nullptr;
    // The caller may empty the string it gets.
    m_counted = std::min(m_counted, i);
    if (i >= m_count) {
        if (i >= m_room) reserve(i + 1);
        // Mostly the array grows by the one string.
        if (i == m_count)
            m_items[i] = nullptr;
        else
            std::fill(m_items + m_count, m_items + i + 1, nullptr);
        m_count = static_cast<std::uint16_t>(i + 1);
    }
    if (!m_items[i]) m_items[i] = new CStr();
    return m_items[i];
}

std::int32_t CStrArray::leading_lines() const { return counted_up_to(m_count); }

std::int32_t CStrArray::counted_up_to(std::int32_t end) const {
    end = std::min<std::int32_t>(end, m_count);
    std::int32_t n = std::min(m_counted, end);
    while (n < end && m_items[n] && m_items[n]->length() > 0) ++n;
    m_counted = std::max(m_counted, n);
    return n;
}

void CStrArray::swap(CStrArray& other) noexcept {
    const bool local = block() == m_local;
    const bool other_local = other.block() == other.m_local;
    std::swap(m_count, other.m_count);
    std::swap(m_front, other.m_front);
    std::swap(m_room, other.m_room);
    std::swap(m_items, other.m_items);
    std::swap(m_counted, other.m_counted);
    std::swap(m_local, other.m_local);
    // A block in an array itself stays there: its strings went with the
    // swap, and the pointers follow them.
    if (local) other.m_items = other.m_local + (other.m_items - m_local);
    if (other_local) m_items = m_local + (m_items - other.m_local);
}

bool CStrArray::take_lines(std::int32_t at, CStrArray& from, std::int32_t n) {
    if (n < 0 || at < 0 || n > from.m_count || at + n - 1 > 0xFFFE || &from == this) return false;
    if (n == 0) return true;
    // What is known of the strings that stay here, and of those that come.
    const std::int32_t counted_here = counted_up_to(at);
    const std::int32_t counted_moved = std::min(from.m_counted, n);
    const std::int32_t counted_left = std::max(from.m_counted - n, 0);
    if (at > m_count) this->at(at - 1);
    truncate(at);
    if (at < n) {
        // Fewer strings stay than come: the pointer array of `from` changes
        // hands, and the ones that stay go in front of its strings. In a long
        // chain of operators, where each operator's few lines come before
        // the lines of its growing left operand, no operator moves what the
        // ones before it produced.
        swap(from);
        reserve_front(at);
        m_items -= at;
        m_front -= at;
        m_room += at;
        std::copy(from.m_items, from.m_items + at, m_items);
        m_count = static_cast<std::uint16_t>(m_count + at);
        // `from` keeps the strings after the n.
        const std::int32_t end = at + n;
        const std::int32_t rest = m_count - end;
        from.m_count = 0;
        from.reserve(rest);
        std::copy(m_items + end, m_items + m_count, from.m_items);
        from.m_count = static_cast<std::uint16_t>(rest);
        m_count = static_cast<std::uint16_t>(end);
        note_taken(from, at, counted_here, counted_moved, counted_left);
        return true;
    }
    reserve(at + n);
    std::copy(from.m_items, from.m_items + n, m_items + at);
    m_count = static_cast<std::uint16_t>(at + n);
    // The strings that stay in `from` now start n places further on.
    from.m_items += n;
    from.m_front += n;
    from.m_room -= n;
    from.m_count = static_cast<std::uint16_t>(from.m_count - n);
    note_taken(from, at, counted_here, counted_moved, counted_left);
    return true;
}

void CStrArray::note_taken(CStrArray& from, std::int32_t at, std::int32_t counted_here, std::int32_t counted_moved,
                           std::int32_t counted_left) {
    // The strings before `at` are known up to where they were; the moved ones
    // continue the known run only when it reached `at`.
    m_counted = counted_here == at ? at + counted_moved : counted_here;
    from.m_counted = counted_left;
}

void CStrArray::clear() {
    truncate(0);
    // The block stays when it has room for the two strings.
    m_items = block();
    m_room += m_front;
    m_front = 0;
    if (m_room < 2) {
        if (m_items != m_local) delete[] m_items;
        m_items = m_local;
        m_room = 2;
    }
    m_items[0] = nullptr;
    m_items[1] = nullptr;
    m_count = 2;
}

// ---------------------------------------------------------------- compares

int compare_prefix(const char* a, const char* b, std::uint16_t n) {
    a = or_empty(a);
    b = or_empty(b);
    for (std::uint16_t i = 0; i < n; ++i) {
        if (a[i] == '\0' || a[i] != b[i]) return 1;
    }
    return 0;
}

int compare_prefix_nocase(const char* a, const char* b, std::uint16_t n) {
    a = or_empty(a);
    b = or_empty(b);
    for (std::uint16_t i = 0; i < n; ++i) {
        // b cannot end before a here: a NUL in b differs from a's character.
        if (a[i] == '\0' || fold(a[i]) != fold(b[i])) return 1;
    }
    return 0;
}

bool equal_nocase(std::string_view a, std::string_view b) { return platform::equal_ignoring_case(a, b); }

// ---------------------------------------------------------------- CMessageRing

CMessageRing& message_ring() { return CCurrentState<CMessageRing>::get(); }

std::string format_str_alone(const char* format, const std::string& text) {
    CMessageRing ring;
    return ring.format_str(format, text.c_str());
}

struct CMessageRing::Arg {
    bool is_text;
    const char* text;
    std::int32_t number;
};

namespace {

// Writes into a slot with the room that is left, never past its last byte.
class SlotWriter {
public:
    explicit SlotWriter(char* slot) : m_slot(slot) {}

    void put(const char* p, std::size_t n) {
        std::size_t room = CMessageRing::MAX_TEXT - m_pos;
        if (n > room) n = room;
        std::memcpy(m_slot + m_pos, p, n);
        m_pos += n;
        m_slot[m_pos] = '\0';
    }

    // One conversion whose spec has been checked against the value's type.
    template <typename T>
    void put_formatted(const char* spec, T value) {
        std::size_t room = CMessageRing::SLOT_SIZE - m_pos;  // includes the NUL
        if (room <= 1) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        int n = std::snprintf(m_slot + m_pos, room, spec, value);
#pragma GCC diagnostic pop
        if (n < 0) {
            m_slot[m_pos] = '\0';
            return;
        }
        std::size_t written = static_cast<std::size_t>(n);
        m_pos += written < room - 1 ? written : room - 1;
    }

private:
    char* m_slot;
    std::size_t m_pos = 0;
};

// Reads a decimal count of a width or precision, held at 512 at most: a slot
// holds 511 characters, so any larger count gives the same text.
const char* read_count(const char* p, int& out) {
    out = 0;
    while (*p >= '0' && *p <= '9') {
        if (out < CMessageRing::SLOT_SIZE) out = out * 10 + (*p - '0');
        ++p;
    }
    if (out > CMessageRing::SLOT_SIZE) out = CMessageRing::SLOT_SIZE;
    return p;
}

}  // namespace

char* CMessageRing::take_slot() {
    char* slot = m_slots[m_next];
    m_next = static_cast<std::uint16_t>(m_next + 1 == SLOT_COUNT ? 0 : m_next + 1);
    std::memset(slot, 0, SLOT_SIZE);
    return slot;
}

const char* CMessageRing::put_text(const char* text) {
    char* slot = take_slot();
    SlotWriter out(slot);
    text = or_empty(text);
    out.put(text, std::strlen(text));
    return slot;
}

const char* CMessageRing::format_args(const char* format, const Arg* args, int count) {
    char* slot = take_slot();
    SlotWriter out(slot);
    const char* p = or_empty(format);
    int next_arg = 0;
    while (*p) {
        if (*p != '%') {
            const char* run = p;
            while (*p && *p != '%') ++p;
            out.put(run, static_cast<std::size_t>(p - run));
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out.put("%", 1);
            ++p;
            continue;
        }
        // Parse "%[flags][width][.precision][l]conv" into a spec of our own.
        char spec[32];
        std::size_t len = 0;
        spec[len++] = '%';
        bool seen[5] = {};
        static const char kFlags[] = "-+ #0";
        for (const char* f; *p && (f = std::strchr(kFlags, *p)) != nullptr; ++p) {
            std::size_t k = static_cast<std::size_t>(f - kFlags);
            if (!seen[k]) spec[len++] = *p;  // each flag once: the spec stays short
            seen[k] = true;
        }
        int width = -1;
        int precision = -1;
        if (*p >= '0' && *p <= '9') p = read_count(p, width);
        if (*p == '.') p = read_count(p + 1, precision);
        bool is_long = false;
        if (*p == 'l') {
            is_long = true;
            ++p;
        }
        char conv = *p;
        if (conv != '\0') ++p;
        if (width >= 0) len += static_cast<std::size_t>(std::snprintf(spec + len, 8, "%d", width));
        if (precision >= 0) len += static_cast<std::size_t>(std::snprintf(spec + len, 9, ".%d", precision));

        bool numeric = conv == 'd' || conv == 'i' || conv == 'u' || conv == 'x' || conv == 'X';
        bool known = numeric || conv == 'c' || conv == 's';
        const Arg* arg = next_arg < count ? &args[next_arg] : nullptr;
        bool fits = known && arg && (conv == 's') == arg->is_text;
        if (!fits) {
            // Wrong kind, no argument left or unknown: the spec as it stands.
            out.put(start, static_cast<std::size_t>(p - start));
            continue;
        }
        ++next_arg;
        if (conv == 's') {
            spec[len++] = 's';
            spec[len] = '\0';
            out.put_formatted(spec, arg->text);
        } else if (conv == 'c') {
            spec[len++] = 'c';
            spec[len] = '\0';
            out.put_formatted(spec, static_cast<int>(static_cast<unsigned char>(arg->number)));
        } else {
            // Values are 32-bit (this system's long is 32 bits, whatever the host's), so
            // %lx of -1 is ffffffff here as well.
            if (is_long) spec[len++] = 'l';
            spec[len++] = conv;
            spec[len] = '\0';
            bool is_signed = conv == 'd' || conv == 'i';
            if (is_signed && is_long) {
                out.put_formatted(spec, static_cast<long>(arg->number));
            } else if (is_signed) {
                out.put_formatted(spec, static_cast<int>(arg->number));
            } else if (is_long) {
                out.put_formatted(spec, static_cast<unsigned long>(static_cast<std::uint32_t>(arg->number)));
            } else {
                out.put_formatted(spec, static_cast<unsigned int>(static_cast<std::uint32_t>(arg->number)));
            }
        }
    }
    return slot;
}

const char* CMessageRing::format_str(const char* format, const char* text) {
    // The argument: at most 32 characters and "...", ending at a control
    // character (other than a tab) or a character above 127.
    char arg[ARG_CUT + 4];
    text = or_empty(text);
    std::size_t n = std::strlen(text);
    if (n > ARG_CUT) {
        std::memcpy(arg, text, ARG_CUT);
        std::memcpy(arg + ARG_CUT, "...", 4);
    } else {
        std::memcpy(arg, text, n + 1);
    }
    for (char* q = arg; *q; ++q) {
        auto u = static_cast<unsigned char>(*q);
        if ((u < 32 && u != '\t') || u > 127) {
            *q = '\0';
            break;
        }
    }
    Arg a{true, arg, 0};
    return format_args(format, &a, 1);
}

const char* CMessageRing::format2(const char* format, std::int32_t a, std::int32_t b) {
    Arg args[2] = {{false, nullptr, a}, {false, nullptr, b}};
    return format_args(format, args, 2);
}

const char* CMessageRing::format_long(const char* format, std::int32_t value) {
    Arg a{false, nullptr, value};
    return format_args(format, &a, 1);
}

const char* CMessageRing::format_int(const char* format, std::int32_t value) { return format_long(format, value); }

const char* CMessageRing::format_char(const char* format, char c) {
    Arg a{false, nullptr, static_cast<unsigned char>(c)};
    return format_args(format, &a, 1);
}

std::string format_whole(const std::string& format, const std::string& text) {
    const std::size_t at = format.find("%s");
    if (at == std::string::npos) return format;
    return format.substr(0, at) + text + format.substr(at + 2);
}
