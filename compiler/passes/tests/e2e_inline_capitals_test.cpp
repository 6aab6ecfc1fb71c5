// Inline instructions written in capitals are the instructions written in
// lower case to every pass: a jump to a label whose line jumps on is
// threaded, a call and a jump across a code page get their page lines, a
// test of zero loses its needless subtraction, a computed jump into a table
// is read as one, and the compiler's page line becomes page bits. Each
// program is compiled by zekw with its inline mnemonics in lower case and in
// capitals, on a 12-bit and a 14-bit chip of several code pages (and the
// jumps on an SX chip), and the two outputs are the same but for the case of
// those mnemonics.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>

#include "compiler/passes/tests/e2e_support.h"

namespace {

struct Chip {
    const char* name;
    int page_words;
    bool sx;
    bool fourteen_bit;
};

const Chip kPics[] = {{"PIC16C57", 512, false, false}, {"PIC16F877", 2048, false, true}};
const Chip kSx = {"SX28AC", 512, true, false};

struct Program {
    const char* what;
    // The statements of main; "@nops" stands for enough nops to fill a page.
    const char* pic;
    const char* sx;                  // nullptr: not on the SX
    bool fourteen_bit_only = false;  // "sublw" is the 14-bit core's
};

const Program kPrograms[] = {
    {"a jump to a label whose line jumps on",
     "    asm goto label_0901\n    asm: label_0901\n    asm goto label_0902\n    asm: label_0902\n",
     "    asm jmp label_0901\n    asm: label_0901\n    asm jmp label_0902\n    asm: label_0902\n"},
    {"a test of zero",
     "    asm {\n        movf _x, W\n        sublw 0\n        btfsc STATUS, Z\n        incf _y, F\n    }\n", nullptr,
     true},
    {"a call and a jump across a code page",
     "    asm {\n        goto ahead_\n    }\n@nops    asm: {\nahead_:\n    }\n    asm {\n        call _f\n"
     "        goto back_\n    }\n    asm: {\nback_:\n    }\n",
     nullptr},
    {"a computed jump into a table",
     "    asm {\n        movlw 1\n        call table_one\n        goto done_\n    }\n    asm: {\ntable_one:\n"
     "        addwf PCL, F\n        retlw 4\n        retlw 5\ndone_:\n    }\n",
     nullptr},
    {"the compiler's page line", "    asm {\n        page 0\n        incf _y, F\n    }\n", nullptr},
};

std::string program(const std::string& statements, int page_words) {
    std::string body = statements;
    if (const std::size_t at = body.find("@nops"); at != std::string::npos) {
        std::string nops = "    asm {\n";
        for (int i = 0; i < page_words; ++i) nops += "        nop\n";
        body.replace(at, 5, nops + "    }\n");
    }
    return "char x, y;\nvoid f(void)\n{\n    y = 2;\n}\nvoid main(void)\n{\n    x = 1;\n" + body +
           "    while (1) ;\n}\n";
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The mnemonics of the inline instructions in capitals: the word after
// "asm " on a line of its own, the first word of a line of an asm block
// (indented by eight blanks). Operands stay as written.
std::string mnemonics_in_capitals(const std::string& source) {
    std::istringstream in(source);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        std::size_t word = std::string::npos;
        if (line.rfind("    asm ", 0) == 0 && line.find('{') == std::string::npos) word = 8;
        if (line.rfind("        ", 0) == 0) word = 8;
        if (word != std::string::npos) {
            const std::size_t end = line.find(' ', word);
            line = line.substr(0, word) + upper(line.substr(word, end - word)) +
                   (end == std::string::npos ? "" : line.substr(end));
        }
        out += line + "\n";
    }
    return out;
}

// The output in one case: the case of the mnemonics is all that may set the
// two apart.
std::string folded(const e2e::Compile& c) { return c.asm_path.empty() ? "" : upper(e2e::slurp(c.asm_path)); }

void expect_alike(const Chip& chip, const std::string& source) {
    const std::string capitals = mnemonics_in_capitals(source);
    ASSERT_NE(capitals, source);
    const e2e::Compile lower = e2e::compile_only(chip.name, source, {"-O2"}, {}, !chip.sx);
    ASSERT_EQ(lower.exit_code, 0) << lower.err;
    const e2e::Compile upper_case = e2e::compile_only(chip.name, capitals, {"-O2"}, {}, !chip.sx);
    ASSERT_EQ(upper_case.exit_code, 0) << upper_case.err;
    EXPECT_EQ(upper(upper_case.err), upper(lower.err));
    EXPECT_EQ(folded(upper_case), folded(lower));
}

TEST(InlineCapitals, CompileAsLowerCaseOnEveryCore) {
    for (const Chip& chip : kPics)
        for (const Program& p : kPrograms) {
            if (p.fourteen_bit_only && !chip.fourteen_bit) continue;
            SCOPED_TRACE(std::string(chip.name) + ": " + p.what);
            expect_alike(chip, program(p.pic, chip.page_words));
        }
    for (const Program& p : kPrograms)
        if (p.sx) {
            SCOPED_TRACE(std::string(kSx.name) + ": " + p.what);
            expect_alike(kSx, program(p.sx, kSx.page_words));
        }
}

// The jump is threaded in either case: main's first jump goes straight to
// the end of the chain.
TEST(InlineCapitals, JumpsAreThreadedInEitherCase) {
    for (const Chip& chip : {kPics[0], kPics[1], kSx})
        for (const bool capitals : {false, true}) {
            SCOPED_TRACE(std::string(chip.name) + (capitals ? " in capitals" : ""));
            const std::string source = program(chip.sx ? kPrograms[0].sx : kPrograms[0].pic, chip.page_words);
            const e2e::Compile c =
                e2e::compile_only(chip.name, capitals ? mnemonics_in_capitals(source) : source, {"-O2"}, {}, !chip.sx);
            ASSERT_EQ(c.exit_code, 0) << c.err;
            const std::string text = upper(e2e::slurp(c.asm_path));
            EXPECT_EQ(text.find("JMP LABEL_0901"), std::string::npos);
            EXPECT_EQ(text.find("GOTO LABEL_0901"), std::string::npos);
            EXPECT_NE(text.find(chip.sx ? "JMP LABEL_0902" : "GOTO LABEL_0902"), std::string::npos);
        }
}

}  // namespace
