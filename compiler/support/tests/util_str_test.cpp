// CStr growth rules, search and substrings, CStrArray, the bounded
// compares and the message ring (wrap, cuts, checked formatting).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

#include "compiler/support/str.h"

namespace {

// ---------------------------------------------------------------- CStr sizes

TEST(CStrTest, ConstructionCapacities) {
    CStr def;
    EXPECT_EQ(def.capacity(), 16);
    EXPECT_EQ(def.length(), 0);
    EXPECT_STREQ(def.c_str(), "");

    CStr empty("");
    EXPECT_EQ(empty.capacity(), 6);
    EXPECT_EQ(empty.length(), 0);

    CStr null_text(nullptr);
    EXPECT_EQ(null_text.capacity(), 6);
    EXPECT_STREQ(null_text.c_str(), "");

    CStr abc("abc");
    EXPECT_EQ(abc.capacity(), 4);
    EXPECT_EQ(abc.length(), 3);
    EXPECT_STREQ(abc.c_str(), "abc");
}

// Each step: an operation on one string, then its text, length and capacity.
TEST(CStrTest, GrowthIsExactNeverDoubling) {
    CStr s;  // capacity 16
    struct Step {
        const char* what;
        void (*op)(CStr&);
        const char* text;
        int capacity;
    };
    const Step steps[] = {
        {"assign 20 chars to a default string", [](CStr& x) { x.assign("abcdefghijklmnopqrst"); },
         "abcdefghijklmnopqrst", 21},
        {"assign a shorter text keeps the buffer", [](CStr& x) { x.assign("ab"); }, "ab", 21},
        {"append within the room keeps the buffer", [](CStr& x) { x.append("cdefghijklmnopqrst"); },
         "abcdefghijklmnopqrst", 21},
        {"append past the room grows to exactly the new length + 1", [](CStr& x) { x.append("uv"); },
         "abcdefghijklmnopqrstuv", 23},
        {"append_char on a full buffer grows to length + 2", [](CStr& x) { x.append_char('w'); },
         "abcdefghijklmnopqrstuvw", 24},
        {"append_char NUL changes nothing", [](CStr& x) { x.append_char('\0'); }, "abcdefghijklmnopqrstuvw", 24},
        {"append of an empty text changes nothing", [](CStr& x) { x.append(""); }, "abcdefghijklmnopqrstuvw", 24},
        {"assign_char keeps a larger buffer", [](CStr& x) { x.assign_char('z'); }, "z", 24},
        {"assign_char NUL empties", [](CStr& x) { x.assign_char('\0'); }, "", 24},
    };
    for (const Step& step : steps) {
        step.op(s);
        EXPECT_STREQ(s.c_str(), step.text) << step.what;
        EXPECT_EQ(s.length(), static_cast<int>(std::strlen(step.text))) << step.what;
        EXPECT_EQ(s.capacity(), step.capacity) << step.what;
    }
}

TEST(CStrTest, SmallBufferEdgeCases) {
    // "a" has capacity 2; appending "b" makes exactly 3.
    CStr a("a");
    EXPECT_EQ(a.capacity(), 2);
    a.append("b");
    EXPECT_STREQ(a.c_str(), "ab");
    EXPECT_EQ(a.capacity(), 3);

    // assign_char on a buffer of 1 byte grows to 2.
    CStr moved_from("x");
    CStr taker(std::move(moved_from));
    EXPECT_STREQ(taker.c_str(), "x");
    EXPECT_STREQ(moved_from.c_str(), "");  // NOLINT(bugprone-use-after-move)
    moved_from.assign_char('q');
    EXPECT_STREQ(moved_from.c_str(), "q");
    EXPECT_EQ(moved_from.capacity(), 2);

    // append_char on a full buffer: length + 2.
    CStr b("abc");  // capacity 4, full
    b.append_char('d');
    EXPECT_EQ(b.capacity(), 5);
    EXPECT_STREQ(b.c_str(), "abcd");

    // assign_string and append_string.
    CStr c;
    c.assign_string(b).append_string(a);
    EXPECT_STREQ(c.c_str(), "abcdab");
    EXPECT_EQ(c.capacity(), 16);
}

// assign_view takes the view's characters alone, grows as assign does, and
// takes a part of the string's own text.
TEST(CStrTest, AssignViewTakesTheViewAlone) {
    const char* source = "alpha beta gamma delta epsilon";
    CStr s;
    s.assign_view(std::string_view(source + 6, 4));
    EXPECT_STREQ(s.c_str(), "beta");
    EXPECT_EQ(s.length(), 4);
    EXPECT_EQ(s.capacity(), 16);
    s.assign_view(std::string_view(source, 22));
    EXPECT_STREQ(s.c_str(), "alpha beta gamma delta");
    EXPECT_EQ(s.capacity(), 23);
    s.assign_view(std::string_view(s.c_str() + 11, 5));
    EXPECT_STREQ(s.c_str(), "gamma");
    EXPECT_EQ(s.capacity(), 23);
    s.assign_view(std::string_view());
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.length(), 0);
}

TEST(CStrTest, SelfReferencesAreSafe) {
    CStr s("abcdef");
    s.append(s.c_str());  // needs to grow while reading itself
    EXPECT_STREQ(s.c_str(), "abcdefabcdef");
    s.assign(s.c_str() + 6);
    EXPECT_STREQ(s.c_str(), "abcdef");
    s.assign_string(s);
    EXPECT_STREQ(s.c_str(), "abcdef");
    s.append_string(s);
    EXPECT_STREQ(s.c_str(), "abcdefabcdef");
}

TEST(CStrTest, CopyAndMoveOwnTheirBuffers) {
    CStr a("hello");
    CStr b(a);
    b.append(" world");
    EXPECT_STREQ(a.c_str(), "hello");
    EXPECT_STREQ(b.c_str(), "hello world");
    EXPECT_NE(a.c_str(), b.c_str());

    CStr c;
    c = b;
    EXPECT_STREQ(c.c_str(), "hello world");
    EXPECT_NE(c.c_str(), b.c_str());

    // A text longer than a string holds in itself moves with its buffer.
    b.append(", and more of it, past what the string holds in itself");
    const char* buffer = b.c_str();
    CStr d(std::move(b));
    EXPECT_EQ(d.c_str(), buffer);
    EXPECT_STREQ(b.c_str(), "");  // NOLINT(bugprone-use-after-move)

    CStr e("other");
    e = std::move(d);
    EXPECT_EQ(e.c_str(), buffer);
    EXPECT_STREQ(e.c_str(), "hello world, and more of it, past what the string holds in itself");
    EXPECT_STREQ(d.c_str(), "");  // NOLINT(bugprone-use-after-move)
    d.append("still usable");
    EXPECT_STREQ(d.c_str(), "still usable");

    // A short one is copied into the string it moves to, both ways.
    CStr f("short");
    CStr g(std::move(f));
    EXPECT_STREQ(g.c_str(), "short");
    EXPECT_STREQ(f.c_str(), "");  // NOLINT(bugprone-use-after-move)
    CStr h("a long text that lives on the heap, past the string's own room");
    h = std::move(g);
    EXPECT_STREQ(h.c_str(), "short");
    EXPECT_STREQ(g.c_str(), "");  // NOLINT(bugprone-use-after-move)
    g.append("grows past its own room again, well beyond forty bytes");
    EXPECT_STREQ(g.c_str(), "grows past its own room again, well beyond forty bytes");
    // Every string above is destroyed once (AddressSanitizer checks the rest).
}

// ---------------------------------------------------------------- find

TEST(CStrTest, Find) {
    const CStr s("abcabc");
    struct Case {
        const char* pattern;
        int start;
        int expected;
    };
    const Case cases[] = {
        {"", 0, -1},                                                         // an empty text is never found
        {"abc", 0, 0},  {"abc", 1, 3},    {"bc", 4, 4},                      // at the very end
        {"c", 5, 5},    {"abcd", 0, -1},                                     // longer than the rest
        {"abc", 4, -1}, {"a", 6, -1},     {"a", 7, -1},                      // start at and beyond the end
        {"x", 0, -1},   {"abcabc", 0, 0}, {"abcabcx", 0, -1}, {"a", -3, 0},  // a negative start counts as 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.find(c.pattern, c.start), c.expected) << c.pattern << " from " << c.start;
    }
    EXPECT_EQ(s.find(nullptr, 0), -1);
}

// ---------------------------------------------------------------- left/right/mid

TEST(CStrTest, LeftRightMid) {
    CStr s("abc");
    struct Case {
        const char* what;
        const char* (*op)(CStr&);
        const char* expected;
    };
    const Case cases[] = {
        {"left -3", [](CStr& x) { return x.left(-3); }, ""},
        {"left 0", [](CStr& x) { return x.left(0); }, ""},
        {"left 2", [](CStr& x) { return x.left(2); }, "ab"},
        {"left 100", [](CStr& x) { return x.left(100); }, "abc"},
        {"right 2", [](CStr& x) { return x.right(2); }, "bc"},
        {"right -1", [](CStr& x) { return x.right(-1); }, ""},
        {"right 100", [](CStr& x) { return x.right(100); }, "abc"},
        {"mid 1 100", [](CStr& x) { return x.mid(1, 100); }, "bc"},
        {"mid 1 1", [](CStr& x) { return x.mid(1, 1); }, "b"},
        {"mid -5 2", [](CStr& x) { return x.mid(-5, 2); }, "ab"},
        {"mid 3 1", [](CStr& x) { return x.mid(3, 1); }, ""},
        {"mid 9 1", [](CStr& x) { return x.mid(9, 1); }, ""},
        {"mid 0 -1", [](CStr& x) { return x.mid(0, -1); }, ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.op(s), c.expected) << c.what;
    }
    // The result lives in the scratch buffer, not in the text.
    const char* r = s.left(1);
    EXPECT_NE(r, s.c_str());
    EXPECT_STREQ(s.c_str(), "abc");
}

TEST(CStrTest, CharAtAndEquals) {
    CStr s("xyz");
    EXPECT_EQ(s.char_at(0), 'x');
    EXPECT_EQ(s.char_at(2), 'z');
    EXPECT_EQ(s.char_at(3), '\0');
    EXPECT_EQ(s.char_at(-1), '\0');

    CStr same("xyz");
    CStr other("xyZ");
    EXPECT_TRUE(s.equals(same));
    EXPECT_FALSE(s.equals(other));
    EXPECT_TRUE(s.equals("xyz"));
    EXPECT_FALSE(s.equals("xy"));
    EXPECT_TRUE(equals("xyz", s));
    EXPECT_FALSE(equals("XYZ", s));
    EXPECT_TRUE(CStr("").equals(nullptr));
}

// ---------------------------------------------------------------- CStrArray

TEST(CStrArrayTest, NewHoldsTwoAndAtGrows) {
    CStrArray a;
    EXPECT_EQ(a.count(), 2);
    ASSERT_NE(a.at(0), nullptr);
    ASSERT_NE(a.at(1), nullptr);
    EXPECT_EQ(a.count(), 2);
    a.at(1)->assign("kept");

    CStr* fifth = a.at(5);
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(a.count(), 6);
    EXPECT_STREQ(a.at(1)->c_str(), "kept");  // old strings survive
    for (int i = 2; i <= 5; ++i) {
        ASSERT_NE(a.at(i), nullptr);
        EXPECT_STREQ(a.at(i)->c_str(), "") << i;
        EXPECT_EQ(a.at(i)->capacity(), 16) << i;  // new empty (default) strings
    }
    EXPECT_EQ(a.at(5), fifth);
    EXPECT_EQ(a.count(), 6);

    EXPECT_EQ(a.at(-1), nullptr);
    EXPECT_EQ(a.at(65535), nullptr);  // beyond a 16-bit count
    EXPECT_EQ(a.count(), 6);
}

// The texts of an array, in order, up to its count.
std::vector<std::string> texts_of(CStrArray& a) {
    std::vector<std::string> out;
    for (int i = 0; i < a.count(); ++i) out.emplace_back(a.at(i)->c_str());
    return out;
}

CStrArray* array_of(CStrArray* a, const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) a->at(static_cast<std::int32_t>(i))->assign(texts[i].c_str());
    return a;
}

TEST(CStrArrayTest, TakeLinesMovesStringsWithoutCopyingThem) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        V to, from;
        int at, n;
        V to_after, from_after;
    };
    const std::vector<Case> cases = {
        {"at the front", {"x", "y"}, {"a", "b", "", "s"}, 0, 2, {"a", "b"}, {"", "s"}},
        {"after two kept", {"p", "q", "old"}, {"a", "b", "c", ""}, 2, 3, {"p", "q", "a", "b", "c"}, {""}},
        {"beyond the count", {"p", ""}, {"a", ""}, 4, 1, {"p", "", "", "", "a"}, {""}},
        {"nothing", {"p", "q"}, {"a", "b"}, 1, 0, {"p", "q"}, {"a", "b"}},
        {"one kept before many",
         {"p", "old"},
         {"a", "b", "c", "d", "", "s", "t"},
         1,
         4,
         {"p", "a", "b", "c", "d"},
         {"", "s", "t"}},
        {"many kept, one comes", {"p", "q", "r", "old"}, {"a", "", "s"}, 3, 1, {"p", "q", "r", "a"}, {"", "s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStrArray to, from;
        array_of(&to, c.to);
        array_of(&from, c.from);
        const CStr* first = c.n > 0 ? from.at(0) : nullptr;
        ASSERT_TRUE(to.take_lines(c.at, from, c.n));
        EXPECT_EQ(texts_of(to), c.to_after);
        EXPECT_EQ(texts_of(from), c.from_after);
        if (first) {
            EXPECT_EQ(to.at(c.at), first);  // the same string object, moved
        }
    }
    CStrArray to, from;
    EXPECT_FALSE(to.take_lines(0, from, 3));      // from holds only 2
    EXPECT_FALSE(to.take_lines(65534, from, 2));  // beyond a 16-bit count
    EXPECT_FALSE(to.take_lines(0, to, 1));
    EXPECT_EQ(to.count(), 2);
    EXPECT_EQ(from.count(), 2);
}

// How a chain of operators builds its code: each operator writes a few lines
// of its own, takes the lines of its left operand after them, adds a few
// more and becomes the next operator's left operand. Both arrays stay whole
// and grow at either end afterwards.
TEST(CStrArrayTest, TakeLinesBuildsALongChainInOrder) {
    auto left = std::make_unique<CStrArray>();
    array_of(left.get(), {"y", ""});
    constexpr int kOperators = 12000;
    for (int op = 1; op <= kOperators; ++op) {
        auto result = std::make_unique<CStrArray>();
        const std::string tag = std::to_string(op);
        array_of(result.get(), {"a" + tag, "b" + tag});
        const std::int32_t n = left->leading_lines();
        ASSERT_TRUE(result->take_lines(2, *left, n)) << op;
        EXPECT_EQ(texts_of(*left), std::vector<std::string>{""}) << op;
        result->at(n + 2)->assign(("c" + tag).c_str());
        result->at(n + 3)->assign("");
        left = std::move(result);
    }
    // Operator k's lines are "ak", "bk", the chain before it, "ck".
    ASSERT_EQ(left->leading_lines(), 1 + 3 * kOperators);
    for (int op = kOperators, front = 0, back = 3 * kOperators; op >= 1; --op, front += 2, --back) {
        const std::string tag = std::to_string(op);
        ASSERT_STREQ(left->at(front)->c_str(), ("a" + tag).c_str()) << op;
        ASSERT_STREQ(left->at(front + 1)->c_str(), ("b" + tag).c_str()) << op;
        ASSERT_STREQ(left->at(back)->c_str(), ("c" + tag).c_str()) << op;
    }
    EXPECT_STREQ(left->at(2 * kOperators)->c_str(), "y");

    // What a taker leaves behind starts at 0 and grows as any array does.
    CStrArray to, from;
    array_of(&from, {"a", "b", "c", "", "s"});
    ASSERT_TRUE(to.take_lines(20, from, 3));
    EXPECT_EQ(texts_of(from), (std::vector<std::string>{"", "s"}));
    for (int i = 0; i < 5000; ++i) from.at(i + 2)->assign("l");
    EXPECT_STREQ(from.at(1)->c_str(), "s");
    EXPECT_EQ(from.count(), 5002);
    EXPECT_STREQ(to.at(22)->c_str(), "c");
}

TEST(CStrArrayTest, LeadingLinesSwapAndClear) {
    CStrArray a, b;
    array_of(&a, {"one", "two", "", "stale"});
    EXPECT_EQ(a.leading_lines(), 2);
    a.swap(b);
    EXPECT_EQ(b.leading_lines(), 2);
    EXPECT_EQ(a.count(), 2);
    b.clear();
    EXPECT_EQ(texts_of(b), (std::vector<std::string>{"", ""}));
    // Grown line by line far beyond its start, the array keeps every string.
    for (int i = 0; i < 40000; ++i) b.at(i)->assign("l");
    EXPECT_EQ(b.leading_lines(), 40000);
}

// leading_lines remembers the strings it has counted: a change after the
// count (a string emptied or filled again, strings taken in or out, a swap)
// is seen by the next count.
TEST(CStrArrayTest, LeadingLinesSeeChangesAfterACount) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        V texts;
        std::function<void(CStrArray&, CStrArray&)> change;  // on the counted array and another one
        int lines;
    };
    const std::vector<Case> cases = {
        {"a string emptied", {"a", "b", "c", ""}, [](CStrArray& a, CStrArray&) { a.at(1)->assign(""); }, 1},
        {"the end filled", {"a", "b", "", ""}, [](CStrArray& a, CStrArray&) { a.at(2)->assign("c"); }, 3},
        {"taken in over counted ones",
         {"a", "b", "c", ""},
         [](CStrArray& a, CStrArray& o) {
             array_of(&o, {"x", "", "y"});
             a.take_lines(1, o, 1);
         },
         2},
        {"taken in after an empty one",
         {"a", "", "c", ""},
         [](CStrArray& a, CStrArray& o) {
             array_of(&o, {"x", "y", ""});
             a.take_lines(3, o, 2);
         },
         1},
        {"taken out",
         {"a", "b", "", "d", "e", ""},
         [](CStrArray& a, CStrArray& o) {
             o.take_lines(0, a, 2);
             a.at(0)->assign("z");
         },
         3},
        {"swapped",
         {"a", "b", "c", ""},
         [](CStrArray& a, CStrArray& o) {
             array_of(&o, {"x", ""});
             a.swap(o);
         },
         1},
        {"cleared", {"a", "b", ""}, [](CStrArray& a, CStrArray&) { a.clear(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStrArray a, other;
        array_of(&a, c.texts);
        a.leading_lines();
        c.change(a, other);
        EXPECT_EQ(a.leading_lines(), c.lines);
    }
}

// ---------------------------------------------------------------- compares

TEST(ComparePrefixTest, Cases) {
    struct Case {
        const char* a;
        const char* b;
        int n;
        int exact;
        int nocase;
    };
    const Case cases[] = {
        {"-vsfoo", "-vs", 3, 0, 0},  // a text beginning with the switch
        {"-v", "-vs", 3, 1, 1},      // a two-character text against a 3-character switch
        {"-v", "-v", 3, 1, 1},       // equal two-character texts over 3 characters
        {"-v", "-v", 2, 0, 0},         {"abc", "abd", 2, 0, 0},
        {"abc", "abd", 3, 1, 1},       {"", "", 0, 0, 0},              // n = 0 is equal
        {"x", "y", 0, 0, 0},           {"PRAGMA", "pragma", 6, 1, 0},  // same word in upper and in lower case
        {"Pragma", "pRAGMA", 6, 1, 0}, {"ab", "abc", 3, 1, 1},         // a ends first
        {"abc", "ab", 3, 1, 1},                                        // b ends first
        {"[\\", "{|", 2, 1, 1},                                        // only A-Z are folded
        {"\xC4x", "\xE4x", 2, 1, 1},                                   // characters above 127 are not folded
    };
    for (const Case& c : cases) {
        auto n = static_cast<std::uint16_t>(c.n);
        EXPECT_EQ(compare_prefix(c.a, c.b, n), c.exact) << c.a << " / " << c.b << " / " << c.n;
        EXPECT_EQ(compare_prefix_nocase(c.a, c.b, n), c.nocase) << c.a << " / " << c.b << " / " << c.n;
    }
    EXPECT_EQ(compare_prefix(nullptr, "a", 1), 1);
    EXPECT_EQ(compare_prefix("a", nullptr, 1), 1);
}

TEST(IsLowerWordTest, TheWholeTextFoldedIsTheWord) {
    struct Case {
        const char* word;
        const char* text;
        bool same;
    };
    const Case cases[] = {
        {"call", "call", true},   {"call", "CALL", true},   {"call", "Call", true}, {"call", "cal", false},
        {"call", "calls", false}, {"call", "xcall", false}, {"call", "", false},    {"", "", true},
        {"", "a", false},         {"retlw", "RETLW", true}, {"[", "{", false},      {"\xE4", "\xC4", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_lower_word(c.word, c.text), c.same) << c.word << " / " << c.text;
    // The text may stop anywhere: only its length is read.
    EXPECT_TRUE(is_lower_word("goto", std::string_view("GOTO label", 4)));
    EXPECT_FALSE(is_lower_word("goto", std::string_view("GOTO label", 5)));
}

// ---------------------------------------------------------------- message ring

class MessageRingTest : public ::testing::Test {
protected:
    CMessageRing ring;  // a ring of our own, so the global's index is not disturbed
};

TEST_F(MessageRingTest, WrapsAfterSixAndTheSeventhOverwritesTheFirst) {
    const char* slots[7];
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(ring.next_index(), i % 6);
        slots[i] = ring.put_text(std::to_string(i).c_str());
    }
    for (int i = 0; i < 6; ++i) {
        for (int j = i + 1; j < 6; ++j) EXPECT_NE(slots[i], slots[j]);
    }
    EXPECT_EQ(slots[6], slots[0]);
    EXPECT_STREQ(slots[0], "6");  // overwritten
    EXPECT_STREQ(slots[1], "1");  // still there
    EXPECT_STREQ(slots[5], "5");
    EXPECT_EQ(ring.next_index(), 1);
}

TEST_F(MessageRingTest, EveryOperationAdvancesTheIndex) {
    ring.put_text("a");
    ring.format_str("%s", "b");
    ring.format2("%d %d", 1, 2);
    ring.format_long("%ld", 3);
    ring.format_int("%d", 4);
    EXPECT_EQ(ring.next_index(), 5);
    ring.format_char("%c", 'x');
    EXPECT_EQ(ring.next_index(), 0);
}

TEST_F(MessageRingTest, TheInstalledRingIsTheCurrentOne) {
    CStateScope<CMessageRing> installed;
    EXPECT_EQ(&message_ring(), &installed.state);
    EXPECT_STREQ(message_ring().put_text("current"), "current");
    EXPECT_EQ(installed.state.next_index(), 1);
}

TEST_F(MessageRingTest, FormatStrCutsItsArgument) {
    const std::string forty = "0123456789abcdefghijABCDEFGHIJ0123456789";
    ASSERT_EQ(forty.size(), 40u);
    struct Case {
        std::string arg;
        std::string expected;
    };
    const Case cases[] = {
        {forty, "Can not open file '" + forty.substr(0, 32) + "...'"},
        {forty.substr(0, 33), "Can not open file '" + forty.substr(0, 32) + "...'"},
        {forty.substr(0, 32), "Can not open file '" + forty.substr(0, 32) + "'"},  // 32: no cut
        {"name.c\r\nmore", "Can not open file 'name.c'"},                          // ends at the line end
        {"line\nend", "Can not open file 'line'"},
        {"tab\tkept", "Can not open file 'tab\tkept'"},  // a tab stays
        {"bell\x07x", "Can not open file 'bell'"},
        {"caf\xC3\xA9.c", "Can not open file 'caf'"},  // above 127 ends it
        {"", "Can not open file ''"},
        // A line end after the 32 characters is cut away with the rest.
        {forty.substr(0, 34) + "\nrest", "Can not open file '" + forty.substr(0, 32) + "...'"},
        // A line end inside the first 32: only the part before it, no "...".
        {"abc\n" + forty, "Can not open file 'abc'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(ring.format_str("Can not open file '%s'", c.arg.c_str())), c.expected) << c.arg;
    }
    EXPECT_STREQ(ring.format_str("Can not open file '%s'", nullptr), "Can not open file ''");
}

TEST_F(MessageRingTest, NumericAndCharacterFormats) {
    struct Case {
        std::string got;
        const char* expected;
    };
    const Case cases[] = {
        {ring.format2("Line %d, column %d", 12, -3), "Line 12, column -3"},
        {ring.format2("%04x:%X", 0xbe, 0xEF), "00be:EF"},
        {ring.format2("[%5d][%-5d]", 42, 7), "[   42][7    ]"},
        {ring.format2("%d only", 1, 2), "1 only"},
        {ring.format_long("%ld bytes", 70000), "70000 bytes"},
        {ring.format_long("%lx", -1), "ffffffff"},  // long is 32 bits
        {ring.format_long("%lu", -1), "4294967295"},
        {ring.format_int("%x", -1), "ffffffff"},
        {ring.format_int("%d%%", 50), "50%"},
        {ring.format_int("%i", -7), "-7"},
        {ring.format_char("Unexpected '%c'", ';'), "Unexpected ';'"},
        {ring.format_char("code %d", 'A'), "code 65"},
        {ring.format2("%c%c", 'o', 'k'), "ok"},
        {ring.format_str("[%10s]", "abc"), "[       abc]"},
        {ring.format_str("[%.2s]", "abc"), "[ab]"},
        {ring.put_text("100% plain"), "100% plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST_F(MessageRingTest, ConversionsThatDoNotFitAreCopiedAsText) {
    struct Case {
        std::string got;
        const char* expected;
    };
    const Case cases[] = {
        {ring.format_int("%s", 5), "%s"},                     // text wanted, number given
        {ring.format_str("%d", "x"), "%d"},                   // number wanted, text given
        {ring.format_str("%s and %s", "one"), "one and %s"},  // beyond the arguments
        {ring.format2("%d %d %d", 1, 2), "1 2 %d"},
        {ring.format_int("%f", 1), "%f"},  // unknown conversions
        {ring.format_int("%n", 1), "%n"},
        {ring.format_int("%p", 1), "%p"},
        {ring.format_int("%*d", 1), "%*d"},
        {ring.format_int("end %", 1), "end %"},
        {ring.format_int("end %-", 1), "end %-"},
        {ring.put_text(nullptr), ""},
        {ring.format_int(nullptr, 1), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST_F(MessageRingTest, NothingOverrunsASlot) {
    // Fill every slot with a marker, then write long texts and check that the
    // neighbouring slots are untouched and each text is cut at 511.
    const std::string long_text(600, 'x');
    const char* first = ring.put_text(long_text.c_str());
    EXPECT_EQ(std::strlen(first), 511u);
    const char* second = ring.put_text("neighbour");
    EXPECT_STREQ(second, "neighbour");

    const char* wide = ring.format_int("%700d", 5);
    EXPECT_EQ(std::string(wide), std::string(511, ' '));
    const char* wide_left = ring.format_int("%-99999999999d|", 5);
    EXPECT_EQ(std::string(wide_left), "5" + std::string(510, ' '));
    const char* precise = ring.format_int("%.1000d", 5);
    EXPECT_EQ(std::string(precise), std::string(511, '0'));

    // A long format with a number at its end.
    const std::string long_format = std::string(505, '.') + "%d";
    EXPECT_EQ(std::string(ring.format_int(long_format.c_str(), 123456789)), std::string(505, '.') + "123456");

    // A long string argument is cut to 35 characters by format_str anyway;
    // a long format around it is cut at 511.
    const std::string format_text = std::string(500, '-') + "%s";
    EXPECT_EQ(std::string(ring.format_str(format_text.c_str(), long_text.c_str())),
              std::string(500, '-') + std::string(11, 'x'));

    EXPECT_STREQ(second, "neighbour");  // five operations later it is still intact
}

}  // namespace
