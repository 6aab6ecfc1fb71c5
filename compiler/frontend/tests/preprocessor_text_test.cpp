#include "compiler/frontend/preprocessor/preprocessor.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "compiler/frontend/preprocessor/condition_stack.h"
#include "compiler/support/diagnostics.h"
#include "test_support.h"
#include "token_test_support.h"

namespace {

using Strings = std::vector<std::string>;
using zek_test::describe_list;

// Reports captured, and a temporary current folder for included files.
class PreprocessorTest : public zek_test::CapturedReports {
protected:
    // A failed chdir is fatal here, so the test body does not run and no test writes its files
    // into the folder the tests were started from.
    void SetUp() override {
        CapturedReports::SetUp();
        char cwd[4096];
        // If getcwd() fails, the name stays empty and TearDown() makes no attempt to go back.
        if (::getcwd(cwd, sizeof cwd)) m_old_cwd = cwd;
        ASSERT_EQ(::chdir(m_dir.path().c_str()), 0);
    }
    void TearDown() override {
        // The process leaves the temporary folder before m_dir is destroyed with the fixture;
        // otherwise the next test would remember that folder as its old one.
        if (!m_old_cwd.empty() && ::chdir(m_old_cwd.c_str()) != 0) ADD_FAILURE() << "cannot go back";
        CapturedReports::TearDown();
    }

    // The top call of an ordinary compile (include flag 1) or of a library's
    // source (library flag 1).
    int run(const std::string& text, CTokenList* list, bool library = false) {
        // Each call has its own condition stack, so an #ifdef left open in one text cannot affect
        // the next. The define table is not reset, so macros do carry over. Lines count from 0 in
        // the tokens and from 1 in the messages. The result is 1 on success and 0 on failure.
        zek_test::ExactText buffer(text);
        CConditionStack stack;
        std::int32_t line = 0;
        return preprocess(list, buffer.get(), &line, 0, library ? 0 : 1, library ? 1 : 0, &stack);
    }
    Strings tokens_of(const std::string& text) {
        CTokenList list;
        // A fatal assertion cannot stand in a function that returns a value, so after a failure
        // the tokens read so far are still described and compared.
        EXPECT_EQ(run(text, &list), 1) << text;
        return describe_list(list);
    }
    // The current folder of the test, where included files are.
    const std::string& folder() const { return m_dir.path(); }

private:
    zek_test::TempFolder m_dir;
    std::string m_old_cwd;
};

// A text that must pass without any report, and its tokens in the form describe_list() gives them.
struct PpCase {
    const char* text;
    Strings tokens;
};

TEST_F(PreprocessorTest, ConditionsKeepOrDropTheirRegions) {
    // A macro's value goes into the list last token first: X defined as 1 2 gives NUMBER 2 and
    // then NUMBER 1. A macro without a value leaves an identifier with empty text, and a value
    // that is a keyword becomes that keyword's token, as int becomes INT.
    const std::vector<PpCase> cases = {
        {"#define A\n#ifdef A\na\n#else\nb\n#endif", {"IDENT a"}},
        {"#ifdef A\na\n#else\nb\n#endif", {"IDENT b"}},
        {"#ifndef A\na\n#else\nb\n#endif", {"IDENT a"}},
        {"#define A\n#ifndef A\na\n#else\nb\n#endif", {"IDENT b"}},
        // The inner region is skipped; the #else turns the outer one active.
        {"#ifdef A\n#ifdef B\nx\n#endif\n#else\ny\n#endif", {"IDENT y"}},
        // An #else inside a skipped region changes nothing.
        {"#ifdef A\n#ifdef B\n#else\nx\n#endif\n#endif\nz", {"IDENT z"}},
        // Only macros count, never pragma keys.
        {"#pragma CLOCK_FREQ 1\n#ifdef CLOCK_FREQ\nx\n#endif", {}},
        {"#define A 1\n#undef A\n#ifdef A\nx\n#endif", {}},
        {"#undef NEVER\nx", {"IDENT x"}},
        // Directives of inactive regions are not carried out.
        {"#ifdef NO\n#define A 1\n#include \"missing.h\"\n#pragma CLOCK_FREQ 1\n#endif\nA", {"IDENT A"}},
        {"#define TWO 2\nTWO", {"NUMBER 2"}},
        {"#define X 1 2\nX", {"NUMBER 2", "NUMBER 1"}},
        {"#define EMPTY\nEMPTY", {"IDENT "}},
        {"#define U16 int\nU16 x;", {"INT", "IDENT x", "SEMICOLON"}},
    };
    for (const PpCase& c : cases) {
        SCOPED_TRACE(c.text);
        reports.clear();
        // The first case defines A and the second expects A to be undefined, so every case needs a
        // new table. The old one is deleted here because the global is a plain pointer.
        delete define_state().define_table;
        define_state().define_table = new CDefineTable;
        EXPECT_EQ(tokens_of(c.text), c.tokens);
        EXPECT_EQ(reports, Strings{});
    }
}

TEST_F(PreprocessorTest, TokensAfterDroppedOnesCarryNothingOfThem) {
    // Directive tokens and tokens of inactive regions are dropped; what comes
    // after them is made fresh.
    CTokenList list;
    ASSERT_EQ(run("#ifdef SOME_LONG_NAME_TO_DROP\n\"a long string to drop\"\n#endif\n;\n"
                  "#define A 1\n#undef A\n:\n#pragma CLOCK_FREQ 4\n5",
                  &list),
              1);
    // The raw fields are compared, so that text or a value left over from an earlier token would
    // show: the colon must have value 0 although the semicolon before it has ';'.
    std::vector<std::tuple<std::uint32_t, std::string, std::uint16_t, std::int32_t>> seen;
    for (CListNode* n = list.head(); n; n = n->next()) {
        const CToken* t = CTokenList::token_at(n);
        seen.emplace_back(t->m_kind, t->m_text.c_str(), t->m_value, t->m_line);
    }
    using T = std::tuple<std::uint32_t, std::string, std::uint16_t, std::int32_t>;
    EXPECT_EQ(seen, (std::vector<T>{T{TK_SEMICOLON, "", ';', 3}, T{TK_COLON, "", 0, 6}, T{TK_NUMBER, "", 5, 8}}));
}

TEST_F(PreprocessorTest, DefinesAndPragmasGoIntoTheActiveTable) {
    // The later definition wins, and the redefinition is only a warning: the run still succeeds.
    EXPECT_EQ(tokens_of("#define A 1\n#define A 2\n#pragma CLOCK_FREQ 20000000\nA"), Strings{"NUMBER 2"});
    EXPECT_EQ(reports, Strings{"Warning in line 2: Redefinition of 'A'"});
    EXPECT_STREQ(find_pragma(define_state().define_table, TK_PRAGMA_CLOCK_FREQ), "20000000");

    // Without an active table the preprocessor installs an empty one.
    delete define_state().define_table;
    // The pointer must be cleared after the delete, because null is what tells the preprocessor
    // that there is no table.
    define_state().define_table = nullptr;
    EXPECT_EQ(tokens_of("#define B 3\nB"), Strings{"NUMBER 3"});
    EXPECT_NE(define_state().define_table, nullptr);
}

// An included text's tokens join the list with their lines counted in their
// own file, which the line carries (its number among the included files).
TEST_F(PreprocessorTest, IncludedTextsJoinTheListAndCountTheirOwnLines) {
    zek_test::write_file("inc.h", "x\ny");
    // This file leaves its condition open. The stack is shared with the includer, so the region
    // goes on in the main text and drops "hidden" until the main text's own #endif.
    zek_test::write_file("open.h", "#ifdef NO\n");
    zek_test::write_file("dir name.h", "q");
    CTokenList list;
    ASSERT_EQ(run("a\n#include \"inc.h\"\nb\n#include \"open.h\"\nhidden\n#endif\n#include <dir name.h>\nc", &list), 1);
    EXPECT_EQ(describe_list(list), (Strings{"IDENT a", "IDENT x", "IDENT y", "IDENT b", "IDENT q", "IDENT c"}));
    std::vector<std::int32_t> lines;
    Strings files;
    for (CListNode* n = list.head(); n; n = n->next()) {
        const std::int32_t line = CTokenList::token_at(n)->m_line;
        lines.push_back(line_in_file(line));
        const int file = file_number_of_line(line);
        // Number 0 is the main text and is not looked up; at() throws on a number outside the list
        // instead of reading past it.
        const std::string name = file == 0 ? "main" : report_state().source_files.at(static_cast<std::size_t>(file));
        // Only the part after the last slash is kept. Without a slash the search gives npos, and
        // npos + 1 is 0, so "main" stays whole.
        files.push_back(name.substr(name.find_last_of('/') + 1));
    }
    EXPECT_EQ(lines, (std::vector<std::int32_t>{0, 0, 1, 2, 0, 7}));
    EXPECT_EQ(files, (Strings{"main", "inc.h", "inc.h", "main", "dir name.h", "main"}));
    EXPECT_EQ(reports, Strings{});
}

// A quoted include is found beside the file that includes it before the
// current folder, at every level; a name in <> only in the current folder;
// a quoted name that is not beside its includer is still read from the
// current folder.
TEST_F(PreprocessorTest, AQuotedIncludeIsFoundBesideItsIncluderFirst) {
    // Both defs.h and more.h exist twice with different contents, so the token shows which copy
    // was read.
    std::filesystem::create_directories("src/sub");
    zek_test::write_file("src/defs.h", "beside\n#include \"sub/inner.h\"\n");
    zek_test::write_file("src/sub/inner.h", "inner\n#include \"more.h\"\n");
    zek_test::write_file("src/sub/more.h", "more_beside\n");
    zek_test::write_file("more.h", "more_here\n");
    zek_test::write_file("defs.h", "here\n");
    zek_test::write_file("only_here.h", "only_here\n");
    // The main text comes from memory, so its name is set here; the folder src/ of that name is
    // where its quoted includes are looked for first.
    begin_source_reports("src/main.c");
    EXPECT_EQ(tokens_of("#include \"defs.h\"\n#include <defs.h>\n#include \"only_here.h\"\n"),
              (Strings{"IDENT beside", "IDENT inner", "IDENT more_beside", "IDENT here", "IDENT only_here"}));
    EXPECT_EQ(reports, Strings{});
}

TEST_F(PreprocessorTest, IncludeFailures) {
    {
        CTokenList list;
        // A missing file ends the reading: the token before it stays in the list and b is never
        // reached.
        EXPECT_EQ(run("a\n#include \"nope.h\"\nb", &list), 0);
        EXPECT_EQ(describe_list(list), Strings{"IDENT a"});
        EXPECT_EQ(reports, (Strings{"line    2: Can not find input file 'nope.h'",
                                    "line    2: Can't open include file nope.h"}));
    }
    {
        reports.clear();
        // The file includes itself, so only the level limit ends the nesting. Each level read adds
        // one s, which makes the node count a count of levels.
        zek_test::write_file("self.h", "s\n#include \"self.h\"\n");
        CTokenList list;
        EXPECT_EQ(run("#include \"self.h\"\nafter", &list), 0);
        // An error inside an included file is preceded by that file's path, and its line is
        // counted in that file.
        EXPECT_EQ(reports, (Strings{folder() + "/self.h", "line    2: Include nested too deeply"}));
        // The main text and 31 nested levels were read.
        EXPECT_EQ(list.count_nodes(), MAX_INCLUDE_LEVEL - 1);
    }
    {
        reports.clear();
        // One character over the limit is enough for the refusal, and the message shows only the
        // first 32 characters of the name.
        std::string name(MAX_PATH_LENGTH + 1, 'f');
        CTokenList list;
        EXPECT_EQ(run("#include \"" + name + "\"", &list), 0);
        EXPECT_EQ(reports, Strings{"line    1: File name is too long: '" + std::string(32, 'f') + "...'"});
    }
    {
        // A failure inside an included text fails the includer.
        reports.clear();
        zek_test::write_file("bad.h", "#include \"gone.h\"\n");
        CTokenList list;
        EXPECT_EQ(run("#include \"bad.h\"\nz", &list), 0);
        EXPECT_EQ(list.head(), nullptr);
    }
}

TEST_F(PreprocessorTest, BalanceIsCheckedWhenTheMainTextEnds) {
    CTokenList list;
    // The report names the line where the text ends, here 3 after two line ends, not the line of
    // the open #ifdef.
    EXPECT_EQ(run("#ifdef A\nx\n", &list), 0);
    EXPECT_EQ(reports, Strings{"line    3: Unbalanced #ifdef or #ifndef"});
    EXPECT_EQ(report_state().had_errors, 1);
}

TEST_F(PreprocessorTest, ALexerErrorEndsTheTextButNotTheSuccess) {
    CTokenList list;
    // The result stays 1, so a caller learns of the error only from had_errors.
    EXPECT_EQ(run("a\n$\nb", &list), 1);
    EXPECT_EQ(describe_list(list), Strings{"IDENT a"});
    EXPECT_EQ(reports, Strings{"line    2: Unknown symbol '$'"});
    EXPECT_EQ(report_state().had_errors, 1);
}

TEST_F(PreprocessorTest, OpenConditionsAreLimited) {
    // X is never defined, so every level is active and "inner" must come through. "outer" comes
    // through only if each #endif closed its level.
    auto nested = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "#ifndef X\n";
        text += "inner\n";
        for (int i = 0; i < n; ++i) text += "#endif\n";
        return text + "outer";
    };
    EXPECT_EQ(tokens_of(nested(CConditionStack::MAX_DEPTH)), (Strings{"IDENT inner", "IDENT outer"}));
    EXPECT_EQ(reports, Strings{});

    CTokenList list;
    EXPECT_EQ(run(nested(CConditionStack::MAX_DEPTH + 1), &list), 0);
    EXPECT_EQ(reports, Strings{"line   64: #ifdef or #ifndef nested too deeply"});
}

TEST_F(PreprocessorTest, EchoedSourceLinesComeBeforeTheirTokens) {
    // The option stays set for the rest of this test, also for the library run at its end.
    options_state().insert_c_sources = 1;
    EXPECT_EQ(tokens_of("a\nb\nc"), (Strings{"SOURCE_LINE \t;;;;;;;;a\r\n", "IDENT a", "SOURCE_LINE \t;;;;;;;;b\r\n",
                                             "IDENT b", "SOURCE_LINE \t;;;;;;;;c\r\n", "IDENT c"}));
    // Included texts add no echo lines.
    zek_test::write_file("e.h", "q\nr");
    EXPECT_EQ(tokens_of("#include \"e.h\"\nz"), (Strings{"SOURCE_LINE \t;;;;;;;;#include \"e.h\"\r\n", "IDENT q",
                                                         "IDENT r", "SOURCE_LINE \t;;;;;;;;z\r\n", "IDENT z"}));
    // An inactive region pauses the echo; its #else and #endif restart it.
    EXPECT_EQ(tokens_of("#ifdef NO\nx\n#else\ny\n#endif\nz"),
              (Strings{"SOURCE_LINE \t;;;;;;;;#ifdef NO\r\n", "SOURCE_LINE \t;;;;;;;;#else\r\n",
                       "SOURCE_LINE \t;;;;;;;;y\r\n", "IDENT y", "SOURCE_LINE \t;;;;;;;;#endif\r\n",
                       "SOURCE_LINE \t;;;;;;;;\r\n", "SOURCE_LINE \t;;;;;;;;z\r\n", "IDENT z"}));
    // Here no empty echo line stands between #endif and z, unlike the case above, where the #else
    // region was active up to its #endif.
    EXPECT_EQ(tokens_of("#ifdef NO\nx\n#endif\nz"),
              (Strings{"SOURCE_LINE \t;;;;;;;;#ifdef NO\r\n", "SOURCE_LINE \t;;;;;;;;#endif\r\n",
                       "SOURCE_LINE \t;;;;;;;;z\r\n", "IDENT z"}));
    // A library's source is never echoed.
    CTokenList list;
    ASSERT_EQ(run("a\nb", &list, true), 1);
    EXPECT_EQ(describe_list(list), (Strings{"IDENT a", "IDENT b"}));
}

// A library's source in the library form, stored and read back as a library
// would keep it.
std::unique_ptr<CTokenList> stored_library_list(const CTokenList& list) {
    // The bytes read back must equal the bytes written, so a field that only one side handles is
    // noticed.
    std::size_t size = 0;
    auto image = list.serialise(&size, 1);
    auto back = std::make_unique<CTokenList>();
    EXPECT_EQ(back->deserialise(image.get(), size), size);
    return back;
}

TEST_F(PreprocessorTest, LibraryFormKeepsDirectivesThatTakeEffectWhenUsed) {
    const char* source =
        "#define A 5\n#ifdef A\nA\n#endif\n#ifdef NO\nB\n#endif\n#include \"x.h\"\n"
        "#pragma CLOCK_FREQ 1\n#undef A\nA\n";
    CTokenList library_form;
    ASSERT_EQ(run(source, &library_form, true), 1);
    // Nothing is decided yet: B stays although NO is undefined, and A is not replaced by 5.
    EXPECT_EQ(describe_list(library_form),
              (Strings{"DEFINE A=5", "IFDEF A", "IDENT A", "ENDIF", "IFDEF NO", "IDENT B", "ENDIF", "INCLUDE x.h",
                       "PRAGMA_CLOCK_FREQ CLOCK_FREQ=1", "UNDEF A", "IDENT A"}));
    EXPECT_EQ(find_pragma(define_state().define_table, TK_PRAGMA_CLOCK_FREQ), nullptr);
    EXPECT_EQ(find_macro(define_state().define_table, "A"), nullptr);

    // Using the library: the definitions and conditions take effect, the
    // #undef (stored without its name) does not; #include and #pragma pass on.
    auto stored = stored_library_list(library_form);
    // Macros of the first pass must not answer for A; its value has to come from the stored list.
    replace_define_table(&define_state().define_table, nullptr);
    CConditionStack stack;
    auto used = preprocess_token_list(stored.get(), 1, &stack);
    EXPECT_EQ(describe_list(*used), (Strings{"NUMBER 5", "INCLUDE x.h", "PRAGMA_CLOCK_FREQ CLOCK_FREQ=1", "NUMBER 5"}));
    // Using a list empties its nodes of their tokens, so a stored list can be used only once.
    for (CListNode* n = stored->head(); n; n = n->next()) EXPECT_EQ(CTokenList::token_at(n), nullptr);
    EXPECT_EQ(reports, Strings{});
}

TEST_F(PreprocessorTest, LibraryListMessagesCarryNoLine) {
    CTokenList library_form;
    // The open #ifdef passes while the library form is made; it is reported only when the list is
    // used.
    ASSERT_EQ(run("#define A 1\n#define A 2\n#ifdef A\nA\n", &library_form, true), 1);
    auto stored = stored_library_list(library_form);
    CConditionStack stack;
    auto used = preprocess_token_list(stored.get(), 1, &stack);
    EXPECT_EQ(describe_list(*used), Strings{"NUMBER 2"});
    EXPECT_EQ(reports, (Strings{"Warning: Redefinition of 'A'", "line ???: Unbalanced #ifdef or #ifndef"}));
}

TEST_F(PreprocessorTest, LibraryListStopsWhereAMacroGivesNoToken) {
    CTokenList library_form;
    // The value $ is accepted in the definition and read as a token only where BAD is used. The
    // failure there ends the list, so b is missing.
    ASSERT_EQ(run("a\n#define BAD $\nBAD\nb", &library_form, true), 1);
    auto stored = stored_library_list(library_form);
    CConditionStack stack;
    auto used = preprocess_token_list(stored.get(), 1, &stack);
    EXPECT_EQ(describe_list(*used), Strings{"IDENT a"});
    EXPECT_EQ(reports, Strings{"line    1: Unknown symbol '$'"});
}

TEST_F(PreprocessorTest, LibraryListWithoutDirectivesKeepsThemAsTokens) {
    CTokenList library_form;
    ASSERT_EQ(run("#ifdef NO\n#define A 1\n#endif\nA", &library_form, true), 1);
    CConditionStack stack;
    // With the second argument 0 no condition drops anything and no macro is replaced, so A
    // remains an identifier.
    auto used = preprocess_token_list(&library_form, 0, &stack);
    EXPECT_EQ(describe_list(*used), (Strings{"IFDEF NO", "DEFINE A=1", "ENDIF", "IDENT A"}));
}

TEST_F(PreprocessorTest, LibraryListConditionsAreLimited) {
    CTokenList list;
    // The <= makes one condition more than the stack holds.
    for (int i = 0; i <= CConditionStack::MAX_DEPTH; ++i) {
        auto* t = new CToken;
        t->m_kind = TK_IFNDEF;
        t->m_text.assign("X");
        list.append_token(t);
    }
    CConditionStack stack;
    auto used = preprocess_token_list(&list, 1, &stack);
    EXPECT_EQ(used->head(), nullptr);
    EXPECT_EQ(reports, Strings{"line ???: #ifdef or #ifndef nested too deeply"});
}

TEST(ConditionStack, StatesAndLimits) {
    CConditionStack s;
    // An empty stack counts as active, and popping it changes nothing, so a text outside all
    // conditions is kept.
    EXPECT_EQ(s.top_state(), COND_ACTIVE);
    EXPECT_EQ(s.pop_state(), COND_ACTIVE);
    EXPECT_EQ(s.depth(), 0);
    EXPECT_EQ(s.push_inactive(), 1);
    EXPECT_EQ(s.push_skipped(), 1);
    EXPECT_EQ(s.top_state(), COND_SKIPPED);
    EXPECT_EQ(s.pop_state(), COND_SKIPPED);
    EXPECT_EQ(s.pop_state(), COND_INACTIVE);
    for (int i = 0; i < CConditionStack::MAX_DEPTH; ++i) EXPECT_EQ(s.push_active(), 1);
    // A refused push returns 0 and leaves both the depth and the top state as they were.
    EXPECT_EQ(s.push_inactive(), 0);
    EXPECT_EQ(s.depth(), CConditionStack::MAX_DEPTH);
    EXPECT_EQ(s.top_state(), COND_ACTIVE);
}

}  // namespace
