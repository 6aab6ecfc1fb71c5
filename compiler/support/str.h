// The compiler's string class, string arrays, the two bounded
// prefix compares and the message ring in which every diagnostic text is made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "compiler/support/programming_error.h"

// A text that always exists and is always NUL-terminated, with a second
// buffer for the result of the last left/right/mid call.
//
// Growth never doubles: a buffer grows to exactly the size the new text needs.
// Copying makes a deep copy; moving hands a heap buffer over (a text short
// enough to live in the string itself is copied) and leaves the source an
// empty string; no buffer is ever shared.
class CStr {
public:
    // Capacity 16, empty. Inline, like the destructor: the code generator
    // makes and drops a string for nearly every line it writes.
    CStr() : m_text(m_inline), m_scratch(nullptr), m_capacity(INLINE_CAPACITY), m_length(0) { m_inline[0] = '\0'; }
    explicit CStr(const char* text);  // capacity length + 1 (6 for an empty or null text)
    ~CStr() {
        if (on_heap()) delete[] m_text;  // capacity 0: the static text of a failed move
        delete[] m_scratch;
    }

    CStr(const CStr& other);             // as CStr(other.c_str())
    CStr& operator=(const CStr& other);  // as assign_string(other)
    CStr(CStr&& other) noexcept;         // takes the buffers; other becomes empty
    CStr& operator=(CStr&& other) noexcept;

    // A null text counts as an empty one everywhere.
    CStr& assign(const char* text);
    // The n characters of the view (which need not end in a NUL; a NUL among
    // them is copied like any other character).
    CStr& assign_view(std::string_view text);
    // The first n characters of text (which holds at least n).
    CStr& assign(const char* text, std::int32_t n);
    CStr& assign_string(const CStr& other);
    CStr& assign_char(char c);  // empty when c is NUL
    CStr& append(const char* text);
    CStr& append_char(char c);  // NUL appends nothing
    CStr& append_string(const CStr& other);

    // First position p >= start at which text occurs; -1 when text is empty,
    // longer than length - start, or absent. A negative start counts as 0.
    std::int32_t find(const char* text, std::int32_t start = 0) const;

    // Results live in the scratch buffer until the next left/right/mid call on
    // this string or its destruction.
    const char* left(std::int32_t n);
    const char* right(std::int32_t n);
    const char* mid(std::int32_t start, std::int32_t count);

    char char_at(std::int32_t i) const;  // NUL outside 0..length-1

    bool equals(const CStr& other) const;
    bool equals(const char* text) const;

    const char* c_str() const { return m_text; }
    std::int32_t length() const { return m_length; }
    std::int32_t capacity() const { return m_capacity; }

private:
    void replace_buffer(std::int32_t new_capacity, bool keep_text);
    const char* set_scratch(const char* from, std::int32_t n);

    // The capacity of a new string.
    static constexpr std::int32_t INLINE_CAPACITY = 16;
    // A buffer of up to INLINE_BYTES bytes lives in the string itself: most
    // compiler strings are short names or code lines, and a heap block for
    // each cost the compile much of its time. The capacity stays what the
    // texts asked for, wherever the buffer is.
    static constexpr std::int32_t INLINE_BYTES = 40;
    // A buffer of the capacity: the inline one when it is large enough.
    char* buffer_for(std::int32_t capacity);
    bool on_heap() const { return m_capacity > 0 && m_text != m_inline; }
    // The bytes of the buffer the text is in.
    std::int32_t buffer_size() const { return m_text == m_inline ? INLINE_BYTES : m_capacity; }
    // Takes the other string's text (and its buffer when on the heap).
    void take_text(CStr& other);

    char* m_text;     // m_inline or a heap block; NUL-terminated
    char* m_scratch;  // last left/right/mid result, or null
    std::int32_t m_capacity;
    std::int32_t m_length;
    char m_inline[INLINE_BYTES];
};

// The third form of `equals`: text with string.
bool equals(const char* text, const CStr& s);

// A growable array of owned strings; a new array holds 2 empty strings.
//
// The pointer array keeps room beyond the count and doubles it when it runs
// out, so filling an array line by line costs time in proportion to its
// length, not to its square. It can keep room before the first string too,
// which take_lines uses to put a few strings in front of many.
class CStrArray {
public:
    CStrArray();
    ~CStrArray();
    CStrArray(const CStrArray&) = delete;
    CStrArray& operator=(const CStrArray&) = delete;

    // The string at i, growing the array to i + 1 strings when i >= count.
    // Null for a negative index or one that the 16-bit count cannot reach
    // (i > 65534). The caller writes the string before it next asks for
    // leading_lines.
    CStr* at(std::int32_t i) {
        // The string is there already: the common case, kept inline.
        if (i >= 0 && i < m_count && m_items[i]) {
            // The caller may empty the string it gets.
            if (m_counted > i) m_counted = i;
            return m_items[i];
        }
        return make_at(i);
    }
    std::uint16_t count() const { return m_count; }
    // The number of strings before the first empty one (or the count): the
    // lines of an array that holds a list of lines. The strings counted
    // once are not read again until one of them is handed out or replaced,
    // so an array that grows at its end is counted in time proportional to
    // what it gained.
    std::int32_t leading_lines() const;

    // Exchanges the strings of the two arrays without copying a text.
    void swap(CStrArray& other) noexcept;

    // Moves the first n strings of `from` to positions at..at+n-1 of this
    // array, which ends after them: its strings from position at on are
    // deleted, and empty ones fill in below at when it was shorter. `from`
    // keeps the strings after the n, from its position 0 on. No text is
    // copied. True when n is 0 (nothing changes); false, with nothing moved,
    // when the array cannot grow that far (at + n - 1 beyond 65534) or from
    // holds fewer than n strings.
    bool take_lines(std::int32_t at, CStrArray& from, std::int32_t n);

    // Back to the state of a new array: 2 empty strings.
    void clear();

private:
    // at() for a string that is not there yet.
    CStr* make_at(std::int32_t i);
    // The block of the pointer array (m_local for the one in the array itself).
    CStr** block() const { return m_items - m_front; }
    // A new block with front entries before the strings and room from them on.
    void reallocate(std::int32_t front, std::int32_t room);
    void reserve(std::int32_t room);
    void reserve_front(std::int32_t front);
    void truncate(std::int32_t n);
    // leading_lines among the first `end` strings.
    std::int32_t counted_up_to(std::int32_t end) const;
    // Carries what leading_lines knew over a take_lines.
    void note_taken(CStrArray& from, std::int32_t at, std::int32_t counted_here, std::int32_t counted_moved,
                    std::int32_t counted_left);

    std::uint16_t m_count;
    std::int32_t m_front;  // free entries of the block before m_items
    std::int32_t m_room;   // entries from m_items to the block's end; at least m_count
    CStr** m_items;
    // The first m_counted strings are known to be non-empty.
    mutable std::int32_t m_counted = 0;
    // The block of a new array: most arrays never hold more than two strings,
    // and a heap block for each cost the code generator much of its time.
    CStr* m_local[2] = {};
};

// 0 when the first n characters of a and b are equal and a has no NUL among
// them (0 also for n = 0); 1 otherwise. Null texts count as empty.
int compare_prefix(const char* a, const char* b, std::uint16_t n);
// The same with A-Z folded to a-z (other characters compare unchanged).
int compare_prefix_nocase(const char* a, const char* b, std::uint16_t n);
// Whether a and b are the same text with A-Z folded to a-z (whole texts, of
// any length).
bool equal_nocase(std::string_view a, std::string_view b);
// Whether the text with A-Z folded to a-z is the word, which is in lower
// case: read up to the first letter that differs (a table of words is looked
// up without measuring each).
inline bool is_lower_word(const char* word, std::string_view text) {
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (word[i] == '\0' || word[i] != c) return false;
    }
    return word[i] == '\0';
}

// Six text slots of 512 bytes used in turn. Every operation clears the slot
// at the index, writes it, advances the index (after 5 back to 0) and returns
// the slot; the text stays valid until six more operations have run.
//
// Nothing ever overruns a slot: every text is cut at 511 characters.
//
// Formatting takes these conversions only: %s %d %i %u %x %X %c
// with the flags "-+ #0", a width, a precision and the size prefix l (long is
// 32 bits here, whatever the host's), and %%. Every conversion is checked
// against the argument the operation was given before it is formatted: a
// conversion of the wrong kind (%s given a number, %d given a text), one
// beyond the arguments, or one that is unknown (%f, %n, %p, a '*' width) is
// copied into the text as it stands and consumes no argument. So a wrong
// format can give a wrong text, never undefined behaviour.
// A message of the development environment that names a file or a setting:
// the format's first "%s" replaced by the whole text, whatever its length and
// characters (a UTF-8 name stays whole).
std::string format_whole(const std::string& format, const std::string& text);

class CMessageRing {
public:
    static constexpr int SLOT_COUNT = 6;
    static constexpr int SLOT_SIZE = 512;
    static constexpr int MAX_TEXT = SLOT_SIZE - 1;
    // format_str cuts its argument to this many characters followed by "...".
    static constexpr int ARG_CUT = 32;

    constexpr CMessageRing() : m_slots{}, m_next(0) {}
    CMessageRing(const CMessageRing&) = delete;
    CMessageRing& operator=(const CMessageRing&) = delete;

    const char* put_text(const char* text);
    // One string argument: a text of 33 characters or more is first cut to its
    // first 32 characters followed by "..."; it then ends at its first
    // character below 32 other than a tab, or above 127.
    const char* format_str(const char* format, const char* text);
    // Two numeric (or character) arguments, in order.
    const char* format2(const char* format, std::int32_t a, std::int32_t b);
    const char* format_long(const char* format, std::int32_t value);
    const char* format_int(const char* format, std::int32_t value);
    const char* format_char(const char* format, char c);

    // Index of the slot the next operation writes (0 to 5).
    std::uint16_t next_index() const { return m_next; }

private:
    struct Arg;
    char* take_slot();
    const char* format_args(const char* format, const Arg* args, int count);

    char m_slots[SLOT_COUNT][SLOT_SIZE];
    std::uint16_t m_next;
};

// The ring of the compile (or the environment's session) running on this
// thread.
CMessageRing& message_ring();

// The text CMessageRing::format_str makes, made in a ring of its own: for the
// environment's own messages, which need no compile's or session's state.
std::string format_str_alone(const char* format, const std::string& text);

// The state one part of the compiler keeps for the compile running on this
// thread: the one the compile's context installed. Each thread sees only its
// own, so compiles on several threads never share state. A part asked for its
// state outside any compile was run by a caller that forgot the context: that
// stops at once (programming_error), rather than hand out a default that one
// caller fills and the next one finds.
template <class State>
class CCurrentState {
public:
    static State& get() {
        if (!t_installed)
            programming_error(
                (std::string("compiler state used outside a compile (no compile context on this thread): ") +
                 typeid(State).name())
                    .c_str());
        return *t_installed;
    }
    // Makes state the current one (null: none) and returns the one it
    // replaces.
    static State* install(State* state) { return std::exchange(t_installed, state); }
    static bool installed() { return t_installed != nullptr; }

private:
    static inline thread_local State* t_installed = nullptr;
};

// Makes a state kept elsewhere the current one of its part while this lives,
// and gives the one before back when it ends.
template <class State>
class CInstalledState {
public:
    explicit CInstalledState(State& state) : m_old(CCurrentState<State>::install(&state)) {}
    ~CInstalledState() { CCurrentState<State>::install(m_old); }
    CInstalledState(const CInstalledState&) = delete;
    CInstalledState& operator=(const CInstalledState&) = delete;

private:
    State* m_old;
};

// One part's state of its own while this lives, the one before given back
// when it ends: what a compile's context does for every part, for a caller
// that needs one part alone (a test of that part, say).
template <class State>
class CStateScope {
public:
    CStateScope() = default;
    CStateScope(const CStateScope&) = delete;
    CStateScope& operator=(const CStateScope&) = delete;

    State state;

private:
    CInstalledState<State> m_installed{state};
};
