#include "remdo/remdo.h"

#include "compiler/devices/sx_instructions.h"

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/switches.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>

namespace remdo {

namespace {

// Token codes of the tokenizer.
enum Code {
    COMMENT = 0,
    OTHER = 1,
    NUMBER = 2,
    IDENTIFIER = 4,
    END_OF_LINE = 5,
    DELETE_CHAR = 6,
};

struct Token {
    std::string text;
    int code = OTHER;
    std::size_t start = 0;  // where it begins in its line
};

// The characters and words the rewrite knows, with their codes; numbers and
// identifiers are everything else of their class.
const std::map<std::string, int>& keywords() {
    static const std::map<std::string, int> table = [] {
        std::map<std::string, int> t;
        const char* marks[] = {";", ":", "@", "#", "$", "!", "_", "+", "-", "=", ".", "'", "(", ")"};
        int code = 7;
        for (const char* m : marks) t[m] = code++;
        // The directives, then every instruction of the SX table, then the
        // words of the Fenwick tool's own assembler that the table does not
        // have: its compound instructions and its DEVICE keywords.
        for (const char* w : {"device", "id", "reset", "equ", "org"}) t[w] = code++;
        for (const SxInstruction& row : sx_instructions()) t.emplace(row.mnemonic, code++);
        const char* tool_words[] = {
            "clc",      "clz",      "stc",      "stz",        "addb",     "subb",   "movb",  "ijnz",    "djnz",
            "cse",      "csne",     "csa",      "csae",       "csb",      "csbe",   "cje",   "cjne",    "cja",
            "cjae",     "cjb",      "cjbe",     "jb",         "jc",       "jz",     "jnb",   "jnc",     "jnz",
            "lset",     "ljmp",     "lcall",    "oschs",      "oscxt",    "osclp",  "oscrc", "drt18ms", "drt1920ms",
            "drt960ms", "drt480ms", "drt60ms",  "drt8ms",     "drt60us",  "drtoff", "turbo", "stackx",  "optionx",
            "carryx",   "sync",     "brownout", "sleepclock", "watchdog", "protect"};
        for (const char* w : tool_words) t.emplace(w, code++);
        t["_code_tmp_0000"] = 116;
        t["_code_tmp_0001"] = 117;
        t["const_param__code"] = 122;
        t["_main__code"] = 123;
        return t;
    }();
    return table;
}

int code_of(const std::string& text, int otherwise) {
    auto it = keywords().find(text);
    return it == keywords().end() ? otherwise : it->second;
}

bool is_word_start(unsigned char c) { return std::isalpha(c) || c == '_'; }
bool is_word_body(unsigned char c) { return std::isalnum(c) || c == '_'; }

// The tokens of one line up to its end-of-line token (a line without a line
// feed ends at its last character).
std::vector<Token> tokenize(const std::string& line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        Token t;
        t.start = i;
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c == '\n') {
            t.text = "\n";
            t.code = END_OF_LINE;
            tokens.push_back(t);
            return tokens;
        }
        if (c == ';') {
            std::size_t end = line.find('\n', i);
            if (end == std::string::npos) end = line.size();
            t.text = line.substr(i, end - i);
            t.code = COMMENT;
            i = end;
        } else if (is_word_start(c)) {
            std::size_t end = i;
            while (end < line.size() && is_word_body(static_cast<unsigned char>(line[end]))) ++end;
            t.text = line.substr(i, end - i);
            for (char& ch : t.text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            t.code = code_of(t.text, IDENTIFIER);
            i = end;
        } else if (std::isdigit(c)) {
            std::size_t end = i;
            while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
            t.text = line.substr(i, end - i);
            t.code = code_of(t.text, NUMBER);
            i = end;
        } else if (c == 0x7F) {
            t.text = line.substr(i, 1);
            t.code = DELETE_CHAR;
            ++i;
        } else {
            t.text = line.substr(i, 1);
            t.code = code_of(t.text, OTHER);
            ++i;
        }
        tokens.push_back(t);
    }
    Token end;
    end.text = "";
    end.code = END_OF_LINE;
    end.start = line.size();
    tokens.push_back(end);
    return tokens;
}

// Instructions that skip the next word: a jump, call or return placed after
// one of them must stay a single word.
bool is_skip(const std::string& first) { return sx_skips(first); }

const std::string DASHES = std::string(63, '-');

std::string format_bank(unsigned b) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "    bank 0%02Xh\n", b);
    return buf;
}

// The line with "@" put in front of its operand (the token at operand).
std::string with_at(const std::string& line, const Token& operand) {
    return line.substr(0, operand.start) + "@" + line.substr(operand.start);
}

// The number one past a run of decimal digits, written without leading zeros;
// counted on the digits themselves, so that no number is too long for it.
std::string decimal_plus_one(const std::string& digits) {
    std::string n = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    for (std::size_t i = n.size(); i-- > 0;) {
        if (n[i] != '9') {
            ++n[i];
            return n;
        }
        n[i] = '0';
    }
    return "1" + n;
}

}  // namespace

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size() - 1;
        std::string line = text.substr(start, end - start + 1);
        // Read as text: a CR LF line end is a line feed, like every line
        // that is written new, so TEMP.ASM has one line end throughout.
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) line.erase(line.size() - 2, 1);
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> rewrite(const std::vector<std::string>& input) {
    std::vector<std::string> out = {";" + DASHES + "\n", ";  SX48/52 flat addressing, written by remdo\n",
                                    ";" + DASHES + "\n"};
    // Inserts a line before the last line written.
    auto insert_before_last = [&out](const std::string& line) { out.insert(out.end() - 1, line); };
    bool after_reti = false;  // flag A: jumps are rewritten once the interrupt routine's reti is passed
    bool after_main = false;  // flag B: retw is rewritten below _main__code
    std::string previous;     // first token of the last non-empty line
    int retw_labels = 0;

    for (const std::string& line : input) {
        const std::vector<Token> tokens = tokenize(line);
        const Token& first = tokens[0];
        const std::string before = previous;
        if (first.code == END_OF_LINE) {
            out.push_back("\n");
            continue;
        }
        previous = first.text;
        auto token = [&tokens](std::size_t i) -> const Token* {
            return i < tokens.size() && tokens[i].code != END_OF_LINE ? &tokens[i] : nullptr;
        };
        const std::string& word = first.text;
        // The first word's row, asked of the table in lower case as the
        // tokenizer gives it; none for a label, a directive or a comment.
        const SxInstruction* row = sx_instruction(word);
        auto is = [row](SxOp op) { return row && row->op == op; };

        if (word == "device") {
            const Token* second = token(1);
            if (!(second && second->text == "pins52")) out.push_back(line);
        } else if (row && row->flow == SxFlow::jump && after_reti) {
            const Token* second = token(1);
            if (second && second->text == "$") {
                const Token* sign = token(2);
                const Token* number = token(3);
                if (sign && number && (sign->text == "+" || sign->text == "-") && number->code == NUMBER) {
                    out.push_back("    " + word + " $" + sign->text + decimal_plus_one(number->text) + "\n");
                } else {
                    out.push_back(line);
                }
            } else if (second && second->code == IDENTIFIER) {
                if (is_skip(before)) {
                    insert_before_last("    page " + second->text + "\n");
                    out.push_back(line);
                } else {
                    out.push_back(with_at(line, *second));
                }
            } else {
                out.push_back(line);
            }
        } else if (row && row->flow == SxFlow::call) {
            const Token* second = token(1);
            if (!second) {
                out.push_back(line);
            } else if (is_skip(before)) {
                insert_before_last("    page " + second->text + "\n");
                out.push_back(line);
            } else {
                out.push_back(with_at(line, *second));
            }
        } else if (is(SxOp::retw) && after_main) {
            const Token* second = token(1);
            const std::string value = second ? second->text : "";
            if (is_skip(before)) {
                // Two words cannot stand where one is skipped: the word the
                // skip passes over jumps to the return, the skip's other path
                // jumps past it, and W is untouched on that path.
                const std::string label = "remdo_retw_" + std::to_string(++retw_labels);
                insert_before_last("    page " + label + "\n");
                out.push_back("    jmp " + label + "\n");
                out.push_back("    jmp @" + label + "_past\n");
                out.push_back(label + "\n");
                out.push_back("    mov w,#" + value + "\n");
                out.push_back("    retp\n");
                out.push_back(label + "_past\n");
            } else {
                out.push_back("    mov w,#" + value + "\n");
                out.push_back("    retp\n");
            }
        } else if (is(SxOp::ret)) {
            out.push_back("    retp\n");
        } else if (is(SxOp::reti)) {
            after_reti = true;
            out.push_back(line);
            out.push_back("    org $+2    ;Inserted for Fenwick52 debugging\n");
        } else if (row && row->page == SxPageEffect::select) {
            // dropped: "@" jumps set the page themselves
        } else if (row && row->bank == SxBankEffect::select) {
            const Token* second = token(1);
            if (!second) {
                out.push_back(line);
            } else {
                const unsigned long v = std::strtoul(second->text.c_str(), nullptr, 16);
                const unsigned b = static_cast<unsigned>((v >> 1) & 0xF0);
                out.push_back(format_bank(b));
                if (b & 0x10) out.push_back("    setb fsr.4\n");
            }
        } else if (word == "_main__code") {
            after_main = true;
        } else {
            out.push_back(line);
        }
    }
    return out;
}

std::string output_path(const std::string& input_path) {
    const std::size_t cut = input_path.find_last_of("/\\");
    if (cut == std::string::npos) return "TEMP.ASM";
    return input_path.substr(0, cut + 1) + "TEMP.ASM";
}

int run_tool(const std::string& tool, const std::string& file, std::string& problem) {
    const platform::ProcessResult r = platform::run_process({tool, file}, {}, platform::program_folder());
    if (r.outcome == platform::ProcessResult::Outcome::Exited) return r.exit_code;
    problem = r.outcome == platform::ProcessResult::Outcome::NotStarted
                  ? "cannot run the Fenwick tool \"" + tool + "\": " + r.problem
                  : "the Fenwick tool \"" + tool + "\" ended with " + platform::describe_process_end(r);
    return -1;
}

namespace {

// The largest input read: 4 MiB, as for the compiler's sources.
constexpr std::int64_t MAX_INPUT_BYTES = 4 * 1024 * 1024;

void banner(std::ostream& out) {
    const std::string dashes = ";" + std::string(65, '-') + "\n";
    out << dashes << ";  remdo: SX assembly for the SX48 and SX52 chips\n" << dashes << "\n";
}

void progress(std::ostream& out, std::size_t line, std::size_t total) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Processing line: %05zu of %05zu\r", line, total);
    out << buf;
}

}  // namespace

int remdo_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const ToolRunner& runner) {
    const char* const usage =
        "Usage: remdo <Fenwick52_location> <input_file>\n\n"
        "This program takes as an input the assembled 'C' file generated by\n"
        "Zek. It removes all 'page' instructions, and instead use '@' symbol\n"
        "in front of any labels, thus allowing flat addressing space.\n"
        "It also fixes the 'bank' statements, and replaces all 'ret' with 'retp'\n"
        "My main purpose was to generate the usable code for SX52\n"
        "and SX48 chips.\n";
    for (const std::string& arg : args)
        if (platform::is_help_switch(arg)) {
            banner(out);
            out << usage;
            return 0;
        }
    // A command line remdo cannot carry out is told with its form, before
    // anything is read or written.
    std::string refusal;
    for (const std::string& arg : args)
        if (refusal.empty() && !arg.empty() && arg[0] == '-') refusal = platform::unknown_switch(arg);
    if (refusal.empty() && args.size() < 2) refusal = "the Fenwick tool and the input file are not both named";
    if (!refusal.empty()) {
        err << "remdo: " << refusal << "\n" << usage;
        return 1;
    }
    banner(out);
    const std::string& tool = args[0];
    const std::string& input_path = args[1];
    const std::string path = output_path(input_path);
    // Nothing is written before it is sure that the tool can run and that
    // TEMP.ASM is none of the files the run reads.
    const std::string tool_file = platform::find_program(tool, platform::program_folder());
    if (tool_file.empty()) {
        err << "ERROR: cannot run the Fenwick tool \"" << tool << "\": no such program\n";
        return 1;
    }
    for (const std::string& input : {input_path, tool_file}) {
        if (platform::output_is_input(path, input)) {
            err << "ERROR: the output file \"" << path << "\" is the input \"" << input
                << "\"; remdo does not overwrite what it reads\n";
            return 1;
        }
    }
    std::string text;
    switch (platform::read_regular_file(input_path, text, MAX_INPUT_BYTES)) {
    case platform::ReadResult::Ok: break;
    case platform::ReadResult::TooLarge:
        // Bound as the compiler bounds its sources.
        err << "ERROR: the input file \"" << input_path << "\" is larger than 4 MiB\n";
        return 1;
    default: err << "ERROR: cannot read the input file \"" << input_path << "\"\n"; return 1;
    }
    const std::vector<std::string> lines = split_lines(text);
    for (std::size_t n = 0; n < lines.size(); n += 100) progress(out, n + 1, lines.size());
    std::string result;
    for (const std::string& line : rewrite(lines)) result += line;
    progress(out, lines.size(), lines.size());
    out << "\n";
    if (!platform::write_output_file(path, result)) {
        const std::string reason = platform::last_file_problem();
        err << "ERROR: cannot write \"" << path << "\"" << (reason.empty() ? "" : ": " + reason) << "\n";
        return 1;
    }
    out.flush();
    std::string problem;
    const int code = runner(tool, path, problem);
    if (code < 0) {
        err << "ERROR: " << problem << "\n";
        return 1;
    }
    if (code != 0) {
        err << "ERROR: the Fenwick tool \"" << tool << "\" ended with exit code " << code << "\n";
        return 1;
    }
    return 0;
}

}  // namespace remdo
