/*
 * Checks the lexer from outside: a short source text goes in, and the tokens, their lines and the
 * reports that come out are compared with written-out lists. Most tests go through lex_all, which
 * runs a whole text and gives readable token strings, while a few call next_token, skip_blanks or
 * count_line directly to see the cursor, the token's value or the echo list. Macros, error flag
 * and echo settings live in shared state reached through define_state(), report_state() and
 * lexer_state(), so a test sets them before it lexes. Token lines count from 0, the lines in
 * reports from 1.
 */
#include "compiler/frontend/lexer/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "token_test_support.h"

namespace {

using zek_test::lex_all;
using Strings = std::vector<std::string>;

// One source text and the tokens it must give, each written as the kind and, where the token has
// one, its text or number: "NUMBER 13", "IDENT x", "COLON".
struct LexCase {
    const char* text;
    Strings tokens;
};

// Adds the table check for texts that must lex without a report. Texts that are expected to report
// something need their own loop, as in the tests of malformed numbers and of errors.
class LexerTest : public zek_test::CapturedReports {
protected:
    // Runs every case and demands silence as well as the right tokens, so a case whose number is
    // cut or whose word is dropped also proves that nothing is said about it. Macros defined by
    // the test beforehand stay in force for the whole table.
    void expect_cases(const std::vector<LexCase>& cases) {
        for (const LexCase& c : cases) {
            SCOPED_TRACE(c.text);
            // Without this a report from one case would fail the cases after it too.
            reports.clear();
            EXPECT_EQ(lex_all(c.text).tokens, c.tokens);
            EXPECT_EQ(reports, Strings{});
        }
    }
};

// A number keeps its low 16 bits, and silently: 70000 - 65536 = 4464. The b at the end decides
// before the leading 0 does, so 0101b is binary 5, while 017 is octal, 1 * 8 + 7 = 15.
TEST_F(LexerTest, CommentsAndNumbers) {
    expect_cases({
        // The search for the end starts at the opening star.
        {"/*/x", {"IDENT x"}},
        {"/**/", {}},
        {"a /* b\n c */ d // e\nf", {"IDENT a", "IDENT d", "IDENT f"}},
        {"// only a comment", {}},
        {"123 0 7", {"NUMBER 123", "NUMBER 0", "NUMBER 7"}},
        {"1101b", {"NUMBER 13"}},
        {"0101b", {"NUMBER 5"}},
        {"0101B 101B", {"NUMBER 5", "NUMBER 5"}},
        {"0b 1b", {"NUMBER 0", "NUMBER 1"}},
        {"017", {"NUMBER 15"}},
        {"0x1F 0xff 0xAb", {"NUMBER 31", "NUMBER 255", "NUMBER 171"}},
        {"70000", {"NUMBER 4464"}},
        {"12", {"NUMBER 12"}},
    });
}

// A number written wrongly is one token, refused at its line with its text
// as written; the compile goes on with the number read.
TEST_F(LexerTest, AMalformedNumberIsRefusedByItsWrittenText) {
    // The start shared by the reports below. Every text here is a single line, so the line is
    // always 1, padded with blanks on the left.
    const std::string T = "line    1: Unexpected type: ";
    // The expected number is what the lexer read before or in spite of the mistake. In 19b and 2b
    // a digit other than 0 counts as 1, giving 1 * 2 + 1 = 3 and 1; 0179 stops after 017, which is
    // 15; 100000UL still wraps, 100000 - 65536 = 34464. What follows the number, such as UL or
    // _000, must not come out as a token of its own.
    const struct {
        const char* text;
        Strings tokens;
        std::string report;
    } cases[] = {
        {"19b",
         {"NUMBER 3"},
         T + "19b is not a number: a binary number, ended by b, has the digits 0 and 1 only (101b)"},
        {"2b", {"NUMBER 1"}, T + "2b is not a number: a binary number, ended by b, has the digits 0 and 1 only (101b)"},
        {"0x", {"NUMBER 0"}, T + "0x is not a number: a hexadecimal number has at least one digit after the 0x (0x1F)"},
        {"''", {"NUMBER 0"}, T + "'' holds no character; a character constant is one character between quotes ('A')"},
        {"0xG1",
         {"NUMBER 0"},
         T + "0xG1 is not a number: a hexadecimal number has the digits 0 to 9 and a to f (or A to F) after the 0x "
             "(0x1F)"},
        {"1_000",
         {"NUMBER 1"},
         T + "1_000 is not a number: a number is decimal (200), hexadecimal (0x1F), octal (017) or binary (101b), "
             "and a name begins with a letter or '_'; write the number alone"},
        {"08",
         {"NUMBER 0"},
         T + "two numbers stand side by side (a number that begins with 0 is octal, with the digits 0 to 7: 08 is 0 "
             "and then 8); write one number, without a leading 0"},
        {"0179",
         {"NUMBER 15"},
         T + "two numbers stand side by side (a number that begins with 0 is octal, with the digits 0 to 7: 0179 is "
             "017 and then 9); write one number, without a leading 0"},
        {"100000UL",
         {"NUMBER 34464"},
         T + "a number takes no suffix ('UL' after the number 100000 is a name of its own; and 100000 is out of "
             "range: the numbers go from 0 to 65535); write the number alone"},
        {"10u",
         {"NUMBER 10"},
         T + "a number takes no suffix ('u' after the number 10 is a name of its own); write the number alone"},
        {"0X1F",
         {"NUMBER 0"},
         T + "0X1F is the number 0 and then the name X1F: a hexadecimal number begins with 0x, the x in lower case "
             "(0x1F)"},
        {"0b101",
         {"NUMBER 0"},
         T + "0b101 is not a number: a number is decimal (200), hexadecimal (0x1F), octal (017) or binary (101b), "
             "and a name begins with a letter or '_'; write the number alone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        reports.clear();
        EXPECT_EQ(lex_all(c.text).tokens, c.tokens);
        // Exactly one report for each text: a second one about the rest of the same word would
        // fail here.
        EXPECT_EQ(reports, Strings{c.report});
    }
}

// Each further character of a constant moves the value up one byte, and only 16 bits stay: 'abc'
// loses its a and gives 98 * 256 + 99 = 25187. An escaped 0 differs between the two forms: in a
// character constant it is the digit, 48, in a string it is the character with code 0. In a string
// at most three digits belong to the escape, so \1234 is character 123, '{', and then a 4.
TEST_F(LexerTest, CharacterConstantsAndStrings) {
    expect_cases({
        {"'a'", {"NUMBER 97"}},
        // Two characters survive: b in the upper byte, c in the lower.
        {"'abc'", {"NUMBER " + std::to_string('b' * 256 + 'c')}},
        {"'\\0'", {"NUMBER 48"}},
        {"'\\''", {"NUMBER 39"}},
        {"'\\n' '\\r' '\\t' '\\\\'", {"NUMBER 10", "NUMBER 13", "NUMBER 9", "NUMBER 92"}},
        // A byte above 127 adds a negative amount.
        {"'a\xff'", {"NUMBER " + std::to_string(('a' * 256 - 1) & 0xFFFF)}},
        {"'ab", {"NUMBER " + std::to_string('a' * 256 + 'b')}},
        {"\"ab c\"", {"STRING ab c"}},
        {"\"a\\n\\r\\t\\\"\"", {"STRING a\n\r\t\""}},
        // Escaped digits are decimal, one to three of them.
        {"\"\\101\" \"\\65x\" \"\\1234\"", {"STRING e", "STRING Ax", "STRING {4"}},
        {"\"open", {"STRING open"}},
        // A character 0 ends the text of the string.
        {"\"ab\\0cd\" x", {"STRING ab", "IDENT x"}},
    });
}

TEST_F(LexerTest, LineEndsInsideStringsAreNotCounted) {
    auto run = lex_all("\"a\nb\"\nx");
    EXPECT_EQ(run.tokens, (Strings{"STRING a\nb", "IDENT x"}));
    EXPECT_EQ(run.lines, (std::vector<std::int32_t>{0, 1}));
    // Inside a character constant they count like everywhere else.
    auto constant = lex_all("'\n'\nx");
    EXPECT_EQ(constant.tokens, (Strings{"NUMBER 10", "IDENT x"}));
    EXPECT_EQ(constant.lines, (std::vector<std::int32_t>{1, 2}));
}

// A word with a colon directly behind it is a label, and one blank between them is enough to make
// it an identifier and a COLON. The name after goto is taken into the GOTO token with the same
// leading underscore as a label gets, so GOTO _end and LABEL _end agree. The words unsigned and
// static give no token at all, and short and long both become INT, so the parser never sees the
// difference.
TEST_F(LexerTest, KeywordsLabelsAndDroppedWords) {
    expect_cases({
        {"char if else while for const default", {"CHAR", "IF", "ELSE", "WHILE", "FOR", "CONST", "DEFAULT"}},
        {"void short int long return break continue switch case extern",
         {"VOID", "INT", "INT", "INT", "RETURN", "BREAK", "CONTINUE", "SWITCH", "CASE", "EXTERN"}},
        {"Char IF do struct _x9", {"IDENT Char", "IDENT IF", "IDENT do", "IDENT struct", "IDENT _x9"}},
        // Words of a keyword's length, or holding one, are identifiers.
        {"fi iff chars cha whilE int8 voids cas returns extern_ gotos asmx",
         {"IDENT fi", "IDENT iff", "IDENT chars", "IDENT cha", "IDENT whilE", "IDENT int8", "IDENT voids", "IDENT cas",
          "IDENT returns", "IDENT extern_", "IDENT gotos", "IDENT asmx"}},
        {"end:", {"LABEL _end"}},
        {"end :", {"IDENT end", "COLON"}},
        {"case x:", {"CASE", "IDENT x", "COLON"}},
        {"default:", {"DEFAULT", "COLON"}},
        // The label rule comes before the later keywords.
        {"return:", {"LABEL _return"}},
        {"char:", {"CHAR", "COLON"}},
        {"unsigned char c", {"CHAR", "IDENT c"}},
        {"static int x", {"INT", "IDENT x"}},
        {"unsigned static unsigned", {}},
        {"goto end;", {"GOTO _end", "SEMICOLON"}},
        {"goto \t x9 y", {"GOTO _x9", "IDENT y"}},
    });
}

// The longest operator is taken from the left: >>=>=> splits into >>=, >= and >, and x---y into x,
// --, - and y. There is no token for +=, so it comes out as PLUS and ASSIGN.
TEST_F(LexerTest, OperatorsTakeTheLongestForm) {
    expect_cases({
        {", ; = ( ) { } [ ]",
         {"COMMA", "SEMICOLON", "ASSIGN", "LPAREN", "RPAREN", "LBRACE", "RBRACE", "LBRACKET", "RBRACKET"}},
        {"+ - * / % ~ ++ -- & | ^",
         {"PLUS", "MINUS", "STAR", "SLASH", "PERCENT", "TILDE", "INC", "DEC", "AMP", "PIPE", "CARET"}},
        {"&& || >= <= < > == != ! : @", {"AND_AND", "OR_OR", "GE", "LE", "LT", "GT", "EQ", "NE", "NOT", "COLON", "AT"}},
        {"<< >> <<= >>= &= |= ^=", {"SHL", "SHR", "SHL_ASSIGN", "SHR_ASSIGN", "AND_ASSIGN", "OR_ASSIGN", "XOR_ASSIGN"}},
        {">>=>=>", {"SHR_ASSIGN", "GE", "GT"}},
        {"a+=1", {"IDENT a", "PLUS", "ASSIGN", "NUMBER 1"}},
        {"x---y", {"IDENT x", "DEC", "MINUS", "IDENT y"}},
    });
}

TEST_F(LexerTest, SingleCharacterTokensCarryTheirCode) {
    const std::string chars = ",;=(){}[]+-*/%~&|^";
    std::string text;
    // The blank keeps neighbours from being read as one longer operator, whatever order the
    // characters are listed in.
    for (char c : chars) text += std::string(1, c) + " ";
    {
        zek_test::ExactText buffer(text);
        const char* cursor = buffer.get();
        std::int32_t line = 0;
        for (char c : chars) {
            // A fresh token for each call, so a value left by the one before can't make the check
            // pass.
            auto token = std::make_unique<CToken>();
            // The result 1 means a token was made. The test has to stop otherwise, since the later
            // characters would no longer line up with the cursor.
            ASSERT_EQ(next_token(token, &cursor, &line, nullptr, 0), 1) << c;
            EXPECT_EQ(token->m_value, static_cast<std::uint16_t>(c)) << c;
        }
    }
    // Longer operators carry no value.
    zek_test::ExactText two("== &&");
    const char* cursor = two.get();
    std::int32_t line = 0;
    auto token = std::make_unique<CToken>();
    ASSERT_EQ(next_token(token, &cursor, &line, nullptr, 0), 1);
    EXPECT_EQ(token->m_value, 0);
}

// Lengths on both sides of 64 and one far beyond it. The word is followed once by + and once by a
// colon, so the identifier and the label are both checked for lost characters.
TEST_F(LexerTest, LongWordsKeepTheirWholeText) {
    for (std::size_t n : {63u, 64u, 65u, 300u}) {
        SCOPED_TRACE(n);
        const std::string word = "w" + std::string(n - 1, 'x');
        EXPECT_EQ(lex_all(word + "+" + word + ":").tokens, (Strings{"IDENT " + word, "PLUS", "LABEL _" + word}));
    }
}

// Line ends count inside a comment too, and \r\n counts once: a is at 0, b at 2, c at 3 after the
// comment's line end, d at 5 after the \r\n and the // line.
TEST_F(LexerTest, LinesAreCountedAndTheCursorStopsBehindTheToken) {
    auto run = lex_all("a\n\n b /* x\n */ c\r\n// z\nd");
    EXPECT_EQ(run.tokens, (Strings{"IDENT a", "IDENT b", "IDENT c", "IDENT d"}));
    EXPECT_EQ(run.lines, (std::vector<std::int32_t>{0, 2, 3, 5}));
    EXPECT_EQ(run.line, 5);

    zek_test::ExactText text("abc+1");
    const char* cursor = text.get();
    std::int32_t line = 0;
    auto token = std::make_unique<CToken>();
    ASSERT_EQ(next_token(token, &cursor, &line, nullptr, 0), 1);
    // The cursor is left on the first character not used, so the next call starts with the + and
    // nothing is skipped between them.
    EXPECT_EQ(cursor - text.get(), 3);
    EXPECT_EQ(*cursor, '+');
}

// A macro name is replaced inside the lexer, but a single token comes of it: PAREN gives its
// LPAREN, and the 8+1) behind it does not follow. Values are lexed like source text, so a value
// can name another macro or form a label. An empty value still gives a token, an identifier
// without text. Names are matched with their case, so two is not TWO.
TEST_F(LexerTest, MacrosGiveTheFirstTokenOfTheirValue) {
    define_state().define_table->define_macro("TWO", "2");
    define_state().define_table->define_macro("EMPTY", "");
    define_state().define_table->define_macro("PAREN", "(8+1)");
    define_state().define_table->define_macro("ALIAS", "TWO");
    define_state().define_table->define_macro("LBL", "here:");
    define_state().define_table->define_macro("U", "unsigned");
    expect_cases({
        {"TWO", {"NUMBER 2"}},
        {"EMPTY x", {"IDENT ", "IDENT x"}},
        {"PAREN", {"LPAREN"}},
        {"ALIAS", {"NUMBER 2"}},
        {"LBL", {"LABEL _here"}},
        {"two", {"IDENT two"}},
        // A value of dropped words only lets the text go on.
        {"U char c", {"CHAR", "IDENT c"}},
        {"U", {}},
    });
}

// The lexer turns a directive into a token and does not carry it out: after #define A 5 the next A
// is still an identifier. A macro's name runs to the next blank, so F(x) is a name as a whole and
// not a macro with a parameter. An #include may open with a quote and close with >, and blanks are
// dropped before the file name but kept after it.
TEST_F(LexerTest, DirectiveLines) {
    expect_cases({
        {"#define A 5\nA", {"DEFINE A=5", "IDENT A"}},
        {"#define\tA\t5 // five\nx", {"DEFINE A=5", "IDENT x"}},
        {"#define A 5/* five */", {"DEFINE A=5"}},
        {"#define FLAG\nx", {"DEFINE FLAG=", "IDENT x"}},
        // Only the first word is the value; the rest of the line is code.
        {"#define X 1 2", {"DEFINE X=1", "NUMBER 2"}},
        {"#define F(x) x", {"DEFINE F(x)=x"}},
        {"#undef A\n#ifdef B\n#ifndef C\n#else\n#endif", {"UNDEF A", "IFDEF B", "IFNDEF C", "PP_ELSE", "ENDIF"}},
        {"#endif // done\n#else x", {"ENDIF", "PP_ELSE", "IDENT x"}},
        {"#include \"a.h\"", {"INCLUDE a.h"}},
        {"#include <my file.h>", {"INCLUDE my file.h"}},
        {"#include \"a.h>", {"INCLUDE a.h"}},
        {"#include < a.h > x", {"INCLUDE a.h ", "IDENT x"}},
        {"#pragma CLOCK_FREQ 20000000", {"PRAGMA_CLOCK_FREQ CLOCK_FREQ=20000000"}},
        {"#pragma RS232_TXPORT PORTA\n#pragma RS232_RXPORT PORTB\n#pragma RS232_TXPIN 1\n"
         "#pragma RS232_RXPIN 2\n#pragma TRUE_RS232 1\n#pragma RS232_BAUD 9600\n#pragma TURBO_MODE 1",
         {"PRAGMA_RS232_TXPORT RS232_TXPORT=PORTA", "PRAGMA_RS232_RXPORT RS232_RXPORT=PORTB",
          "PRAGMA_RS232_TXPIN RS232_TXPIN=1", "PRAGMA_RS232_RXPIN RS232_RXPIN=2", "PRAGMA_TRUE_RS232 TRUE_RS232=1",
          "PRAGMA_RS232_BAUD RS232_BAUD=9600", "PRAGMA_TURBO_MODE TURBO_MODE=1"}},
    });
}

TEST_F(LexerTest, DirectiveTokensCarryTheirLine) {
    auto run = lex_all("x\n#define A 1\n#ifdef A\n#include \"f\"\n#pragma CLOCK_FREQ 1\n#endif");
    EXPECT_EQ(run.lines, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
}

// Each line of assembly ends in \r\n whatever the source used. Plain asm puts a tab before the
// instruction, while asm: on one line leaves it without. Text up to the closing brace belongs to
// the line, which is why "asm { nop }" keeps the blank after nop.
TEST_F(LexerTest, AsmStatementsAndBlocks) {
    expect_cases({
        {"asm movlw 5", {"ASM \tmovlw 5\r\n"}},
        {"asm: movlw 5", {"ASM movlw 5\r\n"}},
        {"asm { nop }", {"ASM \tnop \r\n"}},
        {"asm {\n  clrw\n  movwf x\n}\ny", {"ASM \tclrw\r\n\tmovwf x\r\n", "IDENT y"}},
        {"asm {}", {"ASM "}},
        {"asm movlw 5\r\nx", {"ASM \tmovlw 5\r\n", "IDENT x"}},
    });
    auto run = lex_all("asm {\n nop\n nop\n}\nx");
    EXPECT_EQ(run.lines, (std::vector<std::int32_t>{0, 4}));
}

// The lines reach the assembly as the assemblers read them: an indented line
// of `asm:` is an instruction after a tab, a line that begins in the first
// column stands there, and a name written with a colon is a label alone in
// the first column in either form, the rest of its line the next line.
TEST_F(LexerTest, AsmLinesKeepTheirLayout) {
    // A line of blanks alone yields no line of assembly. The colon makes a label only after a
    // name, so neither 1: nor the quoted ':' of retlw is split off.
    expect_cases({
        {"asm:{\nlab\n nop}", {"ASM lab\r\n\tnop\r\n"}},
        {"asm: {\nhere    goto here\n        movlw 5\n\tmovwf x\r\n  \n}",
         {"ASM here    goto here\r\n\tmovlw 5\r\n\tmovwf x\r\n"}},
        // Text on the line of the brace begins where the column begins.
        {"asm: { top\n  clrw }", {"ASM top\r\n\tclrw \r\n"}},
        {"asm {\nhere:\n goto here\n}", {"ASM here\r\n\tgoto here\r\n"}},
        {"asm { loop: decfsz n, F\n}", {"ASM loop\r\n\tdecfsz n, F\r\n"}},
        {"asm: {\n  there: nop\nback:\tgoto there\n}", {"ASM there\r\n\tnop\r\nback\r\n\tgoto there\r\n"}},
        {"asm here:", {"ASM here\r\n"}},
        {"asm: x_1:", {"ASM x_1\r\n"}},
        // No name before the colon: no label of this kind.
        {"asm: {\n:loop\n 1: nop\n}", {"ASM :loop\r\n\t1: nop\r\n"}},
        {"asm retlw ':'", {"ASM \tretlw ':'\r\n"}},
    });
}

TEST_F(LexerTest, UnknownPragmaIsKeptWithAWarning) {
    auto run = lex_all("\n#pragma FOO bar\nx");
    EXPECT_EQ(run.tokens, (Strings{"PRAGMA_UNKNOWN FOO=bar", "IDENT x"}));
    EXPECT_EQ(reports, Strings{"Warning in line 2: Unknown #pragma FOO ignored"});
    // Only a warning: the error flag stays clear and lexing goes on to x.
    EXPECT_EQ(report_state().had_errors, 0);
}

// A text that the lexer gives up on, with what must be seen up to that point and the report of the
// reason.
struct ErrorCase {
    std::string text;
    Strings tokens;   // made before the error
    Strings reports;  // as the Output window shows them
};

// Nothing behind an error is lexed: "a $ b" gives no token for b. The report carries the line
// reached when the error was found, so an unclosed comment or asm block is reported at the end of
// the text and not where it opened.
TEST_F(LexerTest, ErrorsEndTheText) {
    // Two ways to loop: SELF names itself, PING and PONG name each other. The report gives the
    // name written in the source, where the expansion began. DOLLAR is different: its value can be
    // reached but not lexed, and the report is that of the bad symbol itself.
    define_state().define_table->define_macro("SELF", "SELF");
    define_state().define_table->define_macro("PING", "PONG");
    define_state().define_table->define_macro("PONG", "PING");
    define_state().define_table->define_macro("DOLLAR", "$");
    // What an unknown directive other than those of C that the language
    // lacks is told.
    const std::string directives =
        "the directives are #include, #define, #undef, #ifdef, #ifndef, #else, #endif and #pragma";
    // One case reports nothing: in #defineX 1 the word #define is recognised, the X is passed over
    // as if it were the separator, and 1 becomes the name with an empty value. A long unknown
    // directive is shown with its first 32 characters, the # included, and then three dots.
    const std::vector<ErrorCase> cases = {
        {"a\n/* open\n", {"IDENT a"}, {"line    3: Unexpected end of file"}},
        {"a $ b", {"IDENT a"}, {"line    1: Unknown symbol '$'"}},
        {"x\n?",
         {"IDENT x"},
         {"line    2: Unknown symbol '?': the conditional operator ?: is not part of the language; write if (c) x = "
          "a; else x = b;"}},
        {"a.b",
         {"IDENT a"},
         {"line    1: Unknown symbol '.': '.' is not part of the language, neither for a member of a struct nor in "
          "a number; write a variable for each member, and whole numbers"}},
        // An unknown directive is reported at its line, with what the
        // language has instead.
        {"#if A\nx",
         {},
         {"line    1: Unknown preprocessor directive '#if': #if and #elif are not part of the language; write #ifdef "
          "NAME or #ifndef NAME"}},
        {"x\n\n#elif A\nx",
         {"IDENT x"},
         {"line    3: Unknown preprocessor directive '#elif': #if and #elif are not part of the language; write "
          "#ifdef NAME or #ifndef NAME"}},
        {"# define A",
         {},
         {"line    1: Unknown preprocessor directive '#': the name of a directive follows the '#' with no blank "
          "between: write #define"}},
        {"#\n", {}, {"line    1: Unknown preprocessor directive '#': " + directives}},
        {"#defineX 1\n", {"DEFINE 1="}, {}},
        {"#error ",
         {},
         {"line    1: Unknown preprocessor directive '#error': '#error' is not part of the language; write a comment"}},
        {"\n#line 7",
         {},
         {"line    2: Unknown preprocessor directive '#line': '#line' is not part of the language; write a comment"}},
        {"#abcdefghijklmnopqrstuvwxyzabcdefghij",
         {},
         {"line    1: Unknown preprocessor directive '#abcdefghijklmnopqrstuvwxyzabcde...': " + directives}},
        // A malformed #include is an error; it never ends the text silently.
        {"\n#include a.h\nx", {}, {"line    2: Invalid #include directive"}},
        {"#include \"a.h\nx", {}, {"line    1: Invalid #include directive"}},
        {"#include", {}, {"line    1: Invalid #include directive"}},
        {"#include \"", {}, {"line    1: Invalid #include directive"}},
        // Macros that lead back to themselves.
        {"x SELF y", {"IDENT x"}, {"line    1: Recursive macro 'SELF'"}},
        {"PING", {}, {"line    1: Recursive macro 'PING'"}},
        {"DOLLAR", {}, {"line    1: Unknown symbol '$'"}},
        // The end of the text before an asm statement or block is complete.
        {"asm {\n nop\n", {}, {"line    3: Unexpected end of file"}},
        {"asm:{ nop", {}, {"line    1: Unexpected end of file"}},
        {"x asm \n", {"IDENT x"}, {"line    2: Unexpected end of file"}},
        {"asm " + std::string(253, 'n'), {}, {"line    1: Assembly line too long"}},
        {"asm {\n nop\n" + std::string(253, 'n') + "\n}", {}, {"line    3: Assembly line too long"}},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        reports.clear();
        // Clearing the reports does not clear this flag, so it is set back by hand; otherwise the
        // case without a report would see the error of the one before.
        report_state().had_errors = 0;
        auto run = lex_all(c.text);
        EXPECT_EQ(run.tokens, c.tokens);
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(report_state().had_errors, c.reports.empty() ? 0 : 1);
    }
}

TEST_F(LexerTest, LongestAsmLinesFit) {
    // Tab, 252 characters and the line end fill 255 characters.
    auto run = lex_all("asm " + std::string(252, 'n'));
    ASSERT_EQ(run.tokens.size(), 1u);
    EXPECT_EQ(run.tokens[0], "ASM \t" + std::string(252, 'n') + "\r\n");
    // Without the tab there is room for one character more: 253 and the line end make 255. The
    // same 253 characters after plain asm would make 256 and are refused, as the error cases show.
    auto plain = lex_all("asm: " + std::string(253, 'n'));
    ASSERT_EQ(plain.tokens.size(), 1u);
    EXPECT_EQ(reports, Strings{});
}

// chain(n) defines n + 1 macros, M0 to Mn, the last with the value 5. So chain(MAX_MACRO_NESTING -
// 1) has exactly as many macros as are allowed and gives the 5, and one more is refused, with the
// name at the start of the chain in the report.
TEST_F(LexerTest, MacroChainsAreBounded) {
    // M0 -> M1 -> ... -> Mn -> 5
    auto chain = [](int n) {
        for (int i = 0; i < n; ++i)
            define_state().define_table->define_macro(("M" + std::to_string(i)).c_str(),
                                                      ("M" + std::to_string(i + 1)).c_str());
        define_state().define_table->define_macro(("M" + std::to_string(n)).c_str(), "5");
    };
    chain(MAX_MACRO_NESTING - 1);
    EXPECT_EQ(lex_all("M0").tokens, Strings{"NUMBER 5"});
    EXPECT_EQ(reports, Strings{});

    // The first chain gave its last macro the value 5. The second needs that same name to lead on
    // to another macro, so it is built in an empty table.
    define_state().define_table->delete_entries();
    chain(MAX_MACRO_NESTING);
    EXPECT_EQ(lex_all("M0").tokens, Strings{});
    EXPECT_EQ(reports, Strings{"line    1: Macro 'M0' nested too deeply: more than 64 macros, each named in the "
                               "value of the one before"});
}

TEST_F(LexerTest, DirectivesAtTheVeryEndNeverReadPastTheText) {
    // Each of these stops at the terminator (the sanitizer build checks that
    // nothing behind it is read).
    for (const char* text :
         {"goto",      "goto ",    "#define", "#define ", "#define A", "#pragma", "#pragma X", "#undef",
          "#ifdef",    "#ifndef ", "'\\",     "\"\\",     "'",         "\"",      "asm",       "asm {",
          "asm { nop", "/*",       "/* *",    "//",       "0x",        "1",       "#"}) {
        SCOPED_TRACE(text);
        auto run = lex_all(text);
        // The cursor must end on the terminator itself, neither short of it nor behind it. Reports
        // are not compared here, since several of these texts are errors.
        EXPECT_EQ(run.stopped_at, std::strlen(text));
    }
}

TEST_F(LexerTest, SkippedLineEndsAreCounted) {
    // The character after a directive word is passed over unexamined; a line
    // end there still counts.
    auto run = lex_all("#undef\nA\nx");
    EXPECT_EQ(run.tokens, (Strings{"UNDEF A", "IDENT x"}));
    EXPECT_EQ(run.lines, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(run.line, 2);
}

// A line end stops it, so that the caller can count the line; an empty text leaves the cursor
// where it was.
TEST_F(LexerTest, SkipBlanksPassesOnlySpacesAndTabs) {
    const char* text = " \t \tx";
    const char* cursor = text;
    skip_blanks(&cursor);
    EXPECT_EQ(cursor, text + 4);
    const char* stop = " \n x";
    cursor = stop;
    skip_blanks(&cursor);
    EXPECT_EQ(cursor, stop + 1);
    const char* empty = "";
    cursor = empty;
    skip_blanks(&cursor);
    EXPECT_EQ(cursor, empty);
}

TEST_F(LexerTest, EchoedLinesGoIntoTheEchoList) {
    zek_test::ExactText text("a\r\nb\n\nc");
    CTokenList echo;
    lexer_state().echo_source = 1;
    lexer_state().echo_position = text.get();
    // The first line has no line end before it that could set off its echo, so it is echoed by
    // hand. The later ones are echoed when the line end before them is counted.
    echo_source_line(&echo);
    auto run = [&] {
        const char* cursor = text.get();
        std::int32_t line = 0;
        auto token = std::make_unique<CToken>();
        // The echo list is handed to next_token, which adds a source line while it passes the line
        // end, before the token it returns is appended. That is why each SOURCE_LINE stands ahead
        // of its line's tokens, and why the empty third line has an entry with no token after it.
        while (next_token(token, &cursor, &line, &echo, 0)) {
            echo.append_token(token.release());
            token = std::make_unique<CToken>();
        }
    };
    run();
    EXPECT_EQ(zek_test::describe_list(echo),
              (Strings{"SOURCE_LINE \t;;;;;;;;a\r\n", "IDENT a", "SOURCE_LINE \t;;;;;;;;b\r\n", "IDENT b",
                       "SOURCE_LINE \t;;;;;;;;\r\n", "SOURCE_LINE \t;;;;;;;;c\r\n", "IDENT c"}));

    // Paused (no position) or off: nothing is echoed.
    CTokenList none;
    // Echoing needs both the switch and a position. With either missing count_line still counts
    // but adds nothing, and with the switch off it also leaves the position unmoved.
    lexer_state().echo_position = nullptr;
    std::int32_t line = 0;
    count_line(&line, &none);
    EXPECT_EQ(line, 1);
    lexer_state().echo_source = 0;
    lexer_state().echo_position = text.get();
    count_line(&line, &none);
    EXPECT_EQ(none.head(), nullptr);
    EXPECT_EQ(lexer_state().echo_position, text.get());
}

}  // namespace
