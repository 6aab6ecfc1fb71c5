/*
 * Checks the way from gpasm's console text to the error file, first line by line and then as a
 * whole. The first test reads single lines and compares the parts found in them. The second gives
 * the converter a complete output together with the way the run ended, and compares the finished
 * text exactly, line ends included. Two small helpers build those ends.
 */
#include "assembler/gpasm_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using assembler::CAssemblerEnd;
using assembler::CErrorFileBuilder;
using assembler::CGpasmMessage;
using Kind = CGpasmMessage::Kind;

TEST(GpasmMessages, ReadsTheFileLineAndKindOfEachMessage) {
    struct Case {
        std::string line;
        Kind kind;
        std::string file;
        int line_number;
        std::string text;
    };
    const Case cases[] = {
        {"prog.asm:4:Error[113]   Symbol not previously defined: \"foo\"", Kind::Error, "prog.asm", 4,
         "Error[113] Symbol not previously defined: \"foo\""},
        {"/a b/my prog.asm:12:Warning[215] Processor superseded by command line.", Kind::Warning, "/a b/my prog.asm",
         12, "Warning[215] Processor superseded by command line."},
        {"c:x.inc:7:Message[302] Register in operand not in bank 0.", Kind::Message, "c:x.inc", 7,
         "Message[302] Register in operand not in bank 0."},
        {"Didn't find any processor named: 16f99", Kind::Other, "", 0, "Didn't find any processor named: 16f99"},
        {"nosuch.asm: No such file or directory", Kind::Other, "", 0, "nosuch.asm: No such file or directory"},
        {"prog.asm:x:Error[113] no number", Kind::Other, "", 0, "prog.asm:x:Error[113] no number"},
        {"", Kind::Other, "", 0, ""},
    };
    for (const Case& c : cases) {
        const CGpasmMessage m = assembler::parse_gpasm_line(c.line);
        EXPECT_EQ(m.kind, c.kind) << c.line;
        EXPECT_EQ(m.file, c.file) << c.line;
        EXPECT_EQ(m.line, c.line_number) << c.line;
        EXPECT_EQ(m.text, c.text) << c.line;
    }
}

// The kind stays at its default, Exited, so only code 0 makes a clean end.
CAssemblerEnd exited(int code) {
    CAssemblerEnd end;
    end.exit_code = code;
    return end;
}

// exit_code stays 0 here, so the converter must see the failure from the kind alone.
CAssemblerEnd ended(CAssemblerEnd::Kind kind, const std::string& detail) {
    CAssemblerEnd end;
    end.kind = kind;
    end.detail = detail;
    return end;
}

TEST(GpasmMessages, WritesAnErrorFileThatReadsBackLikeTheCompilers) {
    struct Case {
        const char* what;
        std::string output;
        CAssemblerEnd end;
        std::string error_file;
    };
    const Case cases[] = {
        {"a clean run", "", exited(0), ""},
        {"errors and warnings of one file under its name",
         "/s/p.asm:1:Warning[215] Processor superseded by command line.\n"
         "/s/p.asm:4:Error[113]   Symbol not previously defined: \"foo\"\n"
         "/s/p.asm:1007:Message[302] Register in operand not in bank 0.\n",
         exited(1),
         "\r\n/s/p.asm"
         "\r\nWarning in line 1: Warning[215] Processor superseded by command line."
         "\r\nline    4: Error[113] Symbol not previously defined: \"foo\""
         "\r\nWarning in line 1007: Message[302] Register in operand not in bank 0."},
        {"a relative (included) file is named from gpasm's folder; each change of file names it again",
         "/s/p.asm:2:Error[181]   Unknown opcode: \"a\"\n"
         "c.inc:1:Error[181]   Unknown opcode: \"foo\"\r\n"
         "/s/p.asm:9:Error[181]   Unknown opcode: \"b\"\n",
         exited(1),
         "\r\n/s/p.asm\r\nline    2: Error[181] Unknown opcode: \"a\""
         "\r\n/s/c.inc\r\nline    1: Error[181] Unknown opcode: \"foo\""
         "\r\n/s/p.asm\r\nline    9: Error[181] Unknown opcode: \"b\""},
        {"a line without a place between two reports of one file: the file is named again",
         "/s/p.asm:2:Error[181]   Unknown opcode: \"a\"\nsomething else\n/s/p.asm:3:Error[181]   Unknown opcode: \"b\"\n",
         exited(1),
         "\r\n/s/p.asm\r\nline    2: Error[181] Unknown opcode: \"a\"\r\nassembler error: something else"
         "\r\n/s/p.asm\r\nline    3: Error[181] Unknown opcode: \"b\""},
        {"an unknown processor, without gpasm's list of the known ones",
         "Didn't find any processor named: 16f99\nHere are the supported processors:\np10f200  p10f202\n", exited(1),
         "\r\nassembler error: Didn't find any processor named: 16f99"},
        {"a failure that printed no error", "", exited(2),
         "\r\nassembler error: The assembler 'gpasm' failed with exit code 2"},
        {"a line without a place in a clean run is a plain line", "note\n", exited(0), "\r\nnote"},
        {"no assembler", "",
         ended(CAssemblerEnd::Kind::NotStarted, "no program of that name in the program folder or on PATH"),
         "\r\nassembler error: Can not start the assembler 'gpasm': no program of that name in the program folder or on PATH"},
        {"a signal, after what was printed before it", "/s/p.asm:2:Warning[215] w\n",
         ended(CAssemblerEnd::Kind::Signalled, "signal 11 (Segmentation fault)"),
         "\r\n/s/p.asm\r\nWarning in line 2: Warning[215] w"
         "\r\nassembler error: The assembler 'gpasm' was ended by signal 11 (Segmentation fault)"},
        {"a time limit", "", ended(CAssemblerEnd::Kind::TimedOut, "not ended after 55000 ms"),
         "\r\nassembler error: The assembler 'gpasm' did not end in time and was stopped (not ended after 55000 ms)"},
    };
    for (const Case& c : cases) {
        // Each case needs a new builder, because it collects text and remembers the last named
        // file. The second case ends under "/s/p.asm" and the third begins with it, so a shared
        // builder would leave out that heading.
        CErrorFileBuilder builder;
        assembler::convert_gpasm_output(c.output, c.end, "gpasm", "/s", builder);
        EXPECT_EQ(builder.text(), c.error_file) << c.what;
        // Worked out from the end and not from the output: the signalled run printed just a
        // warning, yet has_errors must be true, and the clean run that printed "note" must give
        // false.
        const bool failed = c.end.kind != CAssemblerEnd::Kind::Exited || c.end.exit_code != 0;
        EXPECT_EQ(builder.has_errors(), failed) << c.what;
    }
}

}  // namespace
