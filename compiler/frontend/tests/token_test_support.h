// Helpers of the lexer, token and preprocessor tests: tokens as short texts,
// a whole text lexed, and a fixture that captures the reports.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiler/driver/compile_context.h"
#include "compiler/driver/driver.h"
#include "compiler/frontend/lexer/lexer.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/support/diagnostics.h"

namespace zek_test {

// "IDENT x", "NUMBER 5", "COMMA", "DEFINE A=1", "ASM \tnop\r\n" ...
inline std::string describe(const CToken& t) {
    const char* name = token_kind_name(t.m_kind);
    std::string s = name ? std::string(name + 3) : "KIND" + std::to_string(t.m_kind);
    switch (t.m_kind) {
    case TK_NUMBER: return s + " " + std::to_string(t.m_value);
    case TK_IDENT:
    case TK_STRING:
    case TK_LABEL:
    case TK_GOTO:
    case TK_INCLUDE:
    case TK_UNDEF:
    case TK_IFDEF:
    case TK_IFNDEF:
    case TK_SOURCE_LINE: return s + " " + t.m_text.c_str();
    case TK_ASM: {
        const auto* a = dynamic_cast<const CAsmToken*>(&t);
        s += " ";
        if (a)
            for (CListNode* n = a->lines().head(); n; n = n->next()) s += CAsmToken::line_at(n);
        return s;
    }
    default: break;
    }
    if (const auto* d = dynamic_cast<const CDefineToken*>(&t))
        return s + " " + d->m_text.c_str() + "=" + d->m_value_text.c_str();
    return s;
}

inline std::vector<std::string> describe_list(const CTokenList& list) {
    std::vector<std::string> out;
    for (CListNode* n = list.head(); n; n = n->next())
        if (const CToken* t = CTokenList::token_at(n)) out.push_back(describe(*t));
    return out;
}

// A text in a heap block of exactly its size, so that a read past its
// terminator is caught by the address sanitizer.
class ExactText {
public:
    explicit ExactText(const std::string& text) : m_buffer(new char[text.size() + 1]) {
        std::memcpy(m_buffer.get(), text.c_str(), text.size() + 1);
    }
    const char* get() const { return m_buffer.get(); }

private:
    std::unique_ptr<char[]> m_buffer;
};

struct LexRun {
    std::vector<std::string> tokens;
    std::vector<std::int32_t> lines;  // the line of each token
    std::int32_t line = 0;            // the counter at the end
    std::size_t stopped_at = 0;       // cursor offset when next_token gave 0
};

// Lexes the text until next_token gives 0, with the previous kind carried on
// as the preprocessor does.
inline LexRun lex_all(const std::string& text, CTokenList* echo = nullptr) {
    ExactText buffer(text);
    LexRun run;
    const char* cursor = buffer.get();
    std::uint32_t previous = 0;
    for (;;) {
        auto token = std::make_unique<CToken>();
        if (!next_token(token, &cursor, &run.line, echo, previous)) break;
        previous = token->m_kind;
        run.tokens.push_back(describe(*token));
        run.lines.push_back(token->m_line);
    }
    run.stopped_at = static_cast<std::size_t>(cursor - buffer.get());
    return run;
}

// Collects every report as the Output window would show it, and gives each
// test a compile context of its own, an empty active define table and the
// echo switched off.
class CapturedReports : public ::testing::Test, public COutputSink {
protected:
    CCompileContext m_context;

    void SetUp() override {
        report_state().command_line_mode = 0;
        report_state().error_file.clear();
        report_state().had_errors = 0;
        report_state().in_library = 0;
        report_state().output_window = this;
        options_state().insert_c_sources = 0;
        lexer_state().echo_source = 0;
        lexer_state().echo_position = nullptr;
        delete define_state().define_table;
        define_state().define_table = new CDefineTable;
    }
    void TearDown() override {
        report_state().output_window = nullptr;
        report_state().had_errors = 0;
        options_state().insert_c_sources = 0;
        lexer_state().echo_source = 0;
        lexer_state().echo_position = nullptr;
        delete define_state().define_table;
        define_state().define_table = nullptr;
    }
    void append_report_line(const std::string& line) override { reports.push_back(line); }

    std::vector<std::string> reports;
};

}  // namespace zek_test
