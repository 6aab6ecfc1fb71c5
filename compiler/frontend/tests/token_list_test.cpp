/*
 * Checks the byte image that token lists are written to and read from, the memory that holds
 * tokens and their texts, and the look-ahead past echoed source lines. The image tests build a
 * list with small helpers, compare its bytes with a layout written out by hand, and read the bytes
 * back into an empty list. An image starts with a four-byte token count, high byte first; then
 * comes a four-byte kind for each token, followed by the fields of that kind. A list owns the
 * tokens appended to it, so the helpers return raw pointers. The memory tests delete whole lists
 * while others live, then check that the survivors are unchanged.
 */
#include "compiler/frontend/lexer/token.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "token_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// Writing takes two calls: with 0 serialise only sets the size and returns null, with 1 it returns
// the buffer. If there is no buffer the result is empty, so the caller's comparison fails instead
// of reading through null.
Bytes image_of(const CTokenList& list) {
    std::size_t size = 0;
    EXPECT_EQ(list.serialise(&size, 0), nullptr);
    auto image = list.serialise(&size, 1);
    if (!image) return {};
    return Bytes(image.get(), image.get() + size);
}

Bytes bytes(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

// Texts are stored with their terminator and without a length, so an empty text still takes one
// zero byte.
Bytes text_bytes(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// The caller owns the token until append_token takes it; one that isn't appended must be deleted
// by hand.
CToken* make(std::uint32_t kind, const char* text = "", std::uint16_t value = 0) {
    auto* t = new CToken;
    t->m_kind = kind;
    t->m_text.assign(text);
    t->m_value = value;
    return t;
}

CDefineToken* make_define(std::uint32_t kind, const char* name, const char* value) {
    auto* t = kind == TK_DEFINE ? new CDefineToken : new CDefineToken(kind);
    t->m_text.assign(name);
    t->m_value_text.assign(value);
    return t;
}

TEST(TokenListImage, WorkedExamples) {
    {
        CTokenList list;
        list.append_token(make(TK_IDENT, "x"));
        EXPECT_EQ(image_of(list), bytes({0, 0, 0, 1, 0, 0, 0, 1, 'x', 0}));
    }
    {
        CTokenList list;
        list.append_token(make(TK_NUMBER, "", 0x1234));
        // The number takes two bytes, high byte first: 0x1234 becomes 0x12, 0x34.
        EXPECT_EQ(image_of(list), bytes({0, 0, 0, 1, 0, 0, 0, 2, 0x12, 0x34}));
    }
    {
        CTokenList list;
        auto* a = new CAsmToken;
        a->add_line("\tnop\r\n");
        a->add_line("\tclrw\r\n");
        list.append_token(a);
        // An asm token stores its number of lines in two bytes (0, 2) before the lines, and each
        // line keeps its own "\r\n".
        EXPECT_EQ(image_of(list),
                  join({bytes({0, 0, 0, 1, 0, 0, 0, 45, 0, 2}), text_bytes("\tnop\r\n"), text_bytes("\tclrw\r\n")}));
    }
    {
        CTokenList list;
        list.append_token(make_define(TK_DEFINE, "FLAG", ""));
        // The empty value isn't left out: its lone zero byte follows the name, so a reader can
        // tell where the token ends.
        EXPECT_EQ(image_of(list), join({bytes({0, 0, 0, 1, 0, 0, 0, 51}), text_bytes("FLAG"), bytes({0})}));
    }
}

TEST(TokenListImage, EachKindHasItsLayout) {
    CTokenList list;
    list.append_token(make(TK_STRING, "hi"));
    list.append_token(make(TK_LABEL, "_l"));
    list.append_token(make(TK_GOTO, "_l"));
    list.append_token(make(TK_INCLUDE, "a.h"));
    list.append_token(make(TK_IFDEF, "A"));
    list.append_token(make(TK_IFNDEF, "B"));
    list.append_token(new CSourceLineToken("\t;;;;;;;;x\r\n"));
    // The name of an #undef and the value of a comma are not stored.
    list.append_token(make(TK_UNDEF, "A"));
    list.append_token(make(TK_COMMA, "", ','));
    list.append_token(make_define(TK_PRAGMA_CLOCK_FREQ, "CLOCK_FREQ", "4000000"));
    // The leading 10 is the number of tokens appended above and must change with them. The #undef
    // and the comma appear as a bare kind.
    Bytes expected = join({bytes({0, 0, 0, 10}),     bytes({0, 0, 0, 47}), text_bytes("hi"),
                           bytes({0, 0, 0, 48}),     text_bytes("_l"),     bytes({0, 0, 0, 49}),
                           text_bytes("_l"),         bytes({0, 0, 0, 50}), text_bytes("a.h"),
                           bytes({0, 0, 0, 53}),     text_bytes("A"),      bytes({0, 0, 0, 54}),
                           text_bytes("B"),          bytes({0, 0, 0, 57}), text_bytes("\t;;;;;;;;x\r\n"),
                           bytes({0, 0, 0, 52}),     bytes({0, 0, 0, 3}),  bytes({0, 0, 0, 93}),
                           text_bytes("CLOCK_FREQ"), text_bytes("4000000")});
    Bytes image = image_of(list);
    EXPECT_EQ(image, expected);

    // Read back: the same tokens, except what the image does not carry.
    CTokenList back;
    // The return value is the number of bytes read, so equality means that nothing was left over.
    ASSERT_EQ(back.deserialise(image.data(), image.size()), image.size());
    EXPECT_EQ(zek_test::describe_list(back),
              (Strings{"STRING hi", "LABEL _l", "GOTO _l", "INCLUDE a.h", "IFDEF A", "IFNDEF B",
                       "SOURCE_LINE \t;;;;;;;;x\r\n", "UNDEF ", "COMMA", "PRAGMA_CLOCK_FREQ CLOCK_FREQ=4000000"}));
    EXPECT_NE(dynamic_cast<CDefineToken*>(CTokenList::token_at(back.tail())), nullptr);
}

// The tokens include the largest 16-bit number and an empty identifier. Comparing both the
// descriptions and a second image also catches a field that one of the two would hide.
TEST(TokenListImage, RoundTripKeepsEveryToken) {
    CTokenList list;
    list.append_token(make(TK_NUMBER, "", 0xFFFF));
    auto* a = new CAsmToken;
    a->add_line("movlw 5\r\n");
    list.append_token(a);
    list.append_token(make_define(TK_DEFINE, "A", "5"));
    list.append_token(make_define(TK_PRAGMA_UNKNOWN, "FOO", "bar"));
    list.append_token(make(TK_IDENT, ""));
    Bytes image = image_of(list);
    CTokenList back;
    ASSERT_EQ(back.deserialise(image.data(), image.size()), image.size());
    EXPECT_EQ(zek_test::describe_list(back), zek_test::describe_list(list));
    EXPECT_EQ(image_of(back), image);
    // Bytes after the list are not the list's.
    Bytes longer = image;
    longer.push_back(0x55);
    CTokenList again;
    // The result is the length of the list's own bytes, not of the buffer, so a caller can go on
    // reading right behind the list.
    EXPECT_EQ(again.deserialise(longer.data(), longer.size()), image.size());
}

TEST(TokenListImage, DamagedImagesAreRefused) {
    CTokenList list;
    list.append_token(make(TK_IDENT, "abc"));
    auto* a = new CAsmToken;
    a->add_line("\tnop\r\n");
    list.append_token(a);
    list.append_token(make_define(TK_DEFINE, "A", "1"));
    list.append_token(make(TK_NUMBER, "", 7));
    Bytes image = image_of(list);

    // Every cut reads nothing and leaves the list empty.
    for (std::size_t n = 0; n < image.size(); ++n) {
        SCOPED_TRACE(n);
        Bytes cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n));
        CTokenList back;
        EXPECT_EQ(back.deserialise(cut.data(), cut.size()), 0u);
        EXPECT_EQ(back.head(), nullptr);
    }

    // A count beyond the tokens.
    Bytes more = image;
    // Byte 3 is the low byte of the count. Raising it from 4 to 5 makes the reader look for a
    // fifth token where the bytes end.
    more[3] = 5;
    CTokenList back;
    EXPECT_EQ(back.deserialise(more.data(), more.size()), 0u);
    EXPECT_EQ(back.head(), nullptr);

    // A list that already holds tokens reads nothing.
    CTokenList full;
    full.append_token(make(TK_IDENT, "x"));
    EXPECT_EQ(full.deserialise(image.data(), image.size()), 0u);
    EXPECT_EQ(zek_test::describe_list(full), Strings{"IDENT x"});

    // An asm line that no line buffer holds.
    CTokenList long_asm;
    auto* big = new CAsmToken;
    // One character above the limit is refused; the second half shows that exactly
    // MAX_ASM_LINE_LENGTH is still accepted.
    big->add_line(std::string(MAX_ASM_LINE_LENGTH + 1, 'n').c_str());
    long_asm.append_token(big);
    Bytes big_image = image_of(long_asm);
    CTokenList refused;
    EXPECT_EQ(refused.deserialise(big_image.data(), big_image.size()), 0u);
    CTokenList fits;
    auto* ok = new CAsmToken;
    ok->add_line(std::string(MAX_ASM_LINE_LENGTH, 'n').c_str());
    fits.append_token(ok);
    Bytes ok_image = image_of(fits);
    CTokenList accepted;
    EXPECT_EQ(accepted.deserialise(ok_image.data(), ok_image.size()), ok_image.size());
}

TEST(TokenListImage, PlainTokensRefuseTheKindsOfTheSubclasses) {
    for (std::uint32_t kind : {TK_ASM, TK_DEFINE, TK_PRAGMA_TURBO_MODE}) {
        // The zero bytes after the kind are enough for an asm token without lines or for two empty
        // texts, so the refusal comes from the kind and not from missing bytes.
        Bytes image = join({bytes({0, 0, 0, static_cast<int>(kind)}), bytes({0, 0, 0, 0})});
        CToken t;
        EXPECT_EQ(t.deserialise(image.data(), image.size()), 0u) << kind;
    }
}

// Tokens and the nodes of token lists are made and deleted by the hundred
// thousand; whatever memory they come from, each keeps its contents while
// others come and go.
TEST(TokenListMemory, TokensKeepTheirContentsWhileOthersComeAndGo) {
    // Three classes of token are mixed so that objects of different classes lie between each
    // other. The test for 7 comes first: 0 and 77 become source lines, 11 becomes a define, 1 an
    // identifier.
    auto fill = [](CTokenList& list, const std::string& tag, int count) {
        for (int i = 0; i < count; ++i) {
            std::string text = tag + std::to_string(i);
            CToken* t = i % 7 == 0    ? new CSourceLineToken(text.c_str())
                        : i % 11 == 0 ? make_define(TK_DEFINE, text.c_str(), "v")
                                      : make(TK_IDENT, text.c_str(), static_cast<std::uint16_t>(i));
            t->m_line = i;
            list.append_token(t);
        }
    };
    auto intact = [](const CTokenList& list, const std::string& tag, int count) {
        int i = 0;
        for (CListNode* n = list.head(); n; n = n->next(), ++i) {
            const CToken* t = CTokenList::token_at(n);
            if (!t || t->m_text.c_str() != tag + std::to_string(i) || t->m_line != i) return false;
            // Only the identifiers were given a value in fill, so the other two classes are
            // skipped here.
            if (i % 7 != 0 && i % 11 != 0 && t->m_value != static_cast<std::uint16_t>(i)) return false;
        }
        return i == count;
    };
    const int count = 5000;  // several slabs' worth
    auto a = std::make_unique<CTokenList>();
    auto b = std::make_unique<CTokenList>();
    fill(*a, "a", count);
    fill(*b, "b", count);
    // Deleting a while b lives frees memory that c may then reuse. A mix-up between freed and live
    // tokens would show in b or c.
    a.reset();
    auto c = std::make_unique<CTokenList>();
    fill(*c, "c", count);
    EXPECT_TRUE(intact(*b, "b", count));
    EXPECT_TRUE(intact(*c, "c", count));
    // Every token gone, then a new round.
    b.reset();
    c.reset();
    for (int round = 0; round < 3; ++round) {
        auto d = std::make_unique<CTokenList>();
        fill(*d, "d", count);
        // A token made and deleted alone in between.
        delete make(TK_IDENT, "alone");
        EXPECT_TRUE(intact(*d, "d", count));
    }
}

// A token's text is replaced by a shorter, a longer, an empty one and a part
// of itself, and a text far longer than a line is kept whole; each token
// keeps its own text while the others change or go.
TEST(TokenListMemory, TextsAreReplacedAndKept) {
    CToken a;
    CToken b;
    EXPECT_STREQ(a.m_text.c_str(), "");
    EXPECT_EQ(a.m_text.length(), 0);
    a.m_text.assign("counter");
    // The view ends inside a longer literal, so no terminator follows "limit". The text must be
    // copied by its length.
    b.m_text.assign_view(std::string_view("limit and more", 5));
    EXPECT_STREQ(a.m_text.c_str(), "counter");
    EXPECT_EQ(a.m_text.length(), 7);
    a.m_text.assign("n");
    EXPECT_STREQ(a.m_text.c_str(), "n");
    EXPECT_EQ(a.m_text.length(), 1);
    a.m_text.assign("a longer name than before");
    EXPECT_STREQ(a.m_text.c_str(), "a longer name than before");
    EXPECT_EQ(a.m_text.length(), 25);
    // The source lies inside the text being replaced, so the old characters must stay readable
    // until they have been copied.
    a.m_text.assign(a.m_text.c_str() + 2);
    EXPECT_STREQ(a.m_text.c_str(), "longer name than before");
    // Null is accepted and acts like an empty text.
    a.m_text.assign(nullptr);
    EXPECT_STREQ(a.m_text.c_str(), "");
    EXPECT_EQ(a.m_text.length(), 0);
    EXPECT_STREQ(b.m_text.c_str(), "limit");
    EXPECT_EQ(b.m_text.length(), 5);

    const std::string long_text(100000, 'x');
    {
        CToken c;
        c.m_text.assign(long_text.c_str());
        EXPECT_EQ(c.m_text.c_str(), long_text);
        EXPECT_EQ(c.m_text.length(), 100000);
        EXPECT_STREQ(b.m_text.c_str(), "limit");
    }
    // Every text of the thread gone, then new ones.
    b.m_text.assign("");
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<CToken>> tokens;
        for (int i = 0; i < 20000; ++i) {
            tokens.push_back(std::make_unique<CToken>());
            tokens.back()->m_text.assign(("t" + std::to_string(i)).c_str());
        }
        // The check runs after all 20000 texts exist, so one that overwrote an earlier text is
        // found.
        for (int i = 0; i < 20000; ++i) ASSERT_EQ(tokens[i]->m_text.c_str(), "t" + std::to_string(i));
    }
}

// From "a" the look-ahead passes two echoed lines and reaches "b". From "b" only an echoed line is
// left, so the answer is null, as it is when the start is null.
TEST(TokenCursor, PeekSkipsEchoedLines) {
    CTokenList list;
    list.append_token(make(TK_IDENT, "a"));
    list.append_token(new CSourceLineToken("\t;;;;;;;;x\r\n"));
    list.append_token(new CSourceLineToken("\t;;;;;;;;y\r\n"));
    list.append_token(make(TK_IDENT, "b"));
    list.append_token(new CSourceLineToken("\t;;;;;;;;z\r\n"));
    CListNode* first = list.head();
    CListNode* next = peek_next_token(first);
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(CTokenList::token_at(next)->m_text.c_str(), "b");
    EXPECT_EQ(peek_next_token(next), nullptr);
    EXPECT_EQ(peek_next_token(nullptr), nullptr);
}

}  // namespace
