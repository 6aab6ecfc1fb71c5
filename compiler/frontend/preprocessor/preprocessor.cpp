#include "compiler/frontend/preprocessor/preprocessor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <typeinfo>

#include "compiler/codegen/options/options.h"
#include "compiler/devices/catalogue.h"
#include "compiler/devices/ports.h"
#include "compiler/frontend/builtins/delay.h"
#include "compiler/frontend/lexer/lexer.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"
#include "platform/file.h"

namespace {

const char* const TOO_MANY_CONDITIONS = "#ifdef or #ifndef nested too deeply";
const char* const UNBALANCED = "Unbalanced #ifdef or #ifndef";
const char* const STRAY_ELSE = "#else without #ifdef or #ifndef";
const char* const STRAY_ENDIF = "#endif without #ifdef or #ifndef";
const char* const MACRO_PARAMETERS =
    "General error: macros take no parameters; write a function, or a macro of one value (#define N 8)";

// An #else or #endif with no condition open closes nothing: a fault of the
// source (the region it was meant to end is lost), reported at its line.
bool is_stray(std::uint32_t kind, const CConditionStack* stack, std::int32_t line) {
    if (stack->depth() != 0) return false;
    report_error(line, kind == TK_PP_ELSE ? STRAY_ELSE : STRAY_ENDIF);
    return true;
}

// #ifdef (defined_means_active) or #ifndef. Returns false when the stack is
// full: the region cannot be tracked.
bool open_condition(CConditionStack* stack, bool is_macro, bool defined_means_active, bool* paused) {
    *paused = false;
    if (stack->top_state() != COND_ACTIVE) return stack->push_skipped() != 0;
    if (is_macro == defined_means_active) return stack->push_active() != 0;
    *paused = true;
    return stack->push_inactive() != 0;
}

void else_condition(CConditionStack* stack) {
    std::uint16_t top = stack->top_state();
    if (top == COND_ACTIVE && stack->depth() != 0) {
        stack->pop_state();
        stack->push_inactive();
    } else if (top == COND_INACTIVE) {
        stack->pop_state();
        stack->push_active();
    }
}

// The '#' of the directive that ends just before cursor.
const char* directive_start(const char* text, const char* cursor) {
    const char* p = cursor;
    while (p > text && *p != '#') --p;
    return p;
}

// Whether the token is a plain token, not one of the kinds made from it.
bool is_plain_token(const CToken& token) { return typeid(token) == typeid(CToken); }

// Empties a token as if it were new.
void make_fresh(CToken& token) {
    token.m_kind = 0;
    token.m_value = 0;
    if (token.m_text.length() != 0) token.m_text.assign("");
    token.m_line = 0;
}

void echo_from(const char* position, CTokenList* list) {
    lexer_state().echo_position = position;
    echo_source_line(list);
}

int preprocess_text(CTokenList* list, const char* text, std::int32_t* line, std::int16_t level, int include_flag,
                    int library_flag, CConditionStack* stack);

// A quoted include is looked for in the folder of the file that includes it
// (the directive's line tells which file that is), then as its name is
// written, from the folder the compile runs in.
std::string quoted_include_path(const std::string& name, std::int32_t directive_line) {
    if (name.empty() || name.front() == '/') return name;
    const std::vector<std::string>& files = report_state().source_files;
    const auto number = static_cast<std::size_t>(file_number_of_line(directive_line));
    if (number >= files.size()) return name;
    const std::string& includer = files[number];
    const std::size_t slash = includer.find_last_of('/');
    if (slash == std::string::npos) return name;
    const std::string beside = includer.substr(0, slash + 1) + name;
    return platform::regular_file_exists(beside) ? beside : name;
}

// A serial port pragma naming no port of the chip is refused at its line, as
// a built-in that names a port the chip lacks is: the assembler would refuse
// the routine's first use of it, far from the cause. True when refused.
bool refuse_foreign_port(std::uint32_t kind, const char* key, const char* value, std::int32_t line) {
    if (kind != TK_PRAGMA_RS232_TXPORT && kind != TK_PRAGMA_RS232_RXPORT) return false;
    const CDeviceInfo* chip = device_state().current_device;
    if (!chip || is_chip_port_name(chip, value)) return false;
    const std::string text = std::string("#pragma ") + key + " '" + value + "' names no port of the chip " + chip->name;
    report_error(line, text.c_str());
    return true;
}

// A clock that is no whole number of Hz is refused at its line: the
// delays and the serial line count by it and the chip's configuration word
// follows it, so a program without a delay would otherwise lose its
// configuration word unsaid. The value is still recorded, and a delay's
// call still says that it cannot count by it.
void refuse_clock(std::uint32_t kind, const char* value, std::int32_t line) {
    std::uint32_t hz = 0;
    if (kind != TK_PRAGMA_CLOCK_FREQ || (parse_decimal(value, &hz) && hz != 0)) return;
    report_error(line, message_ring().format_str("Invalid #pragma CLOCK_FREQ value '%s': the clock is a whole number "
                                                 "of Hz, in decimal (#pragma CLOCK_FREQ 20000000)",
                                                 value));
}

}  // namespace

int preprocess(CTokenList* list, const char* text, std::int32_t* line, std::int16_t level, int include_flag,
               int library_flag, CConditionStack* stack) {
    int result = preprocess_text(list, text, line, level, include_flag, library_flag, stack);
    // The echo never points into a text that its caller may free.
    if (level == 0) lexer_state().echo_position = nullptr;
    return result;
}

namespace {

int preprocess_text(CTokenList* list, const char* text, std::int32_t* line, std::int16_t level, int include_flag,
                    int library_flag, CConditionStack* stack) {
    if (level == 0) {
        lexer_state().tokens_without_break = 0;
        lexer_state().macro_refused = false;
        if (!options_state().insert_c_sources || library_flag) {
            lexer_state().echo_source = 0;
            lexer_state().echo_position = nullptr;
        } else {
            lexer_state().echo_source = 1;
            lexer_state().echo_position = text;
            echo_source_line(list);
        }
    }
    ++level;
    if (level > MAX_INCLUDE_LEVEL) {
        report_error(-2, "Include nested too deeply");
        return 0;
    }
    if (!define_state().define_table) replace_define_table(&define_state().define_table, nullptr);

    CLexerState& state = lexer_state();
    const char* cursor = text;
    std::uint32_t previous_kind = 0;
    auto token = std::make_unique<CToken>();
    // Hands the token of the program to the list; false when the expression
    // it belongs to has grown too long (reported).
    const auto keep_token = [&] {
        const std::uint32_t kind = token->m_kind;
        if (kind == TK_SEMICOLON || kind == TK_LBRACE || kind == TK_RBRACE) {
            state.tokens_without_break = 0;
        } else if (++state.tokens_without_break > MAX_TOKENS_WITHOUT_BREAK) {
            report_error(token->m_line, "Expression is too long");
            return false;
        }
        list->append_token(token.release());
        return true;
    };
    while (next_token(token, &cursor, line, list, previous_kind)) {
        const std::uint32_t kind = token->m_kind;
        previous_kind = kind;
        const bool active = stack->top_state() == COND_ACTIVE;
        const bool main_text = level == 1;

        if (active && kind < TK_INCLUDE) {
            // A plain token of the program (no directive, pragma or define):
            // what the last branch below does, without asking the others.
            if (!keep_token()) return 0;
            continue;
        }
        if (kind == TK_INCLUDE && include_flag && active) {
            std::string name = token->m_text.c_str();
            std::int32_t directive_line = token->m_line;
            const bool quoted = token->m_value == INCLUDE_QUOTED;
            token.reset();
            if (name.size() > static_cast<std::size_t>(MAX_PATH_LENGTH)) {
                report_error(directive_line, message_ring().format_str("File name is too long: '%s'", name.c_str()));
                return 0;
            }
            // The level the included text would be read at.
            if (level + 1 > MAX_INCLUDE_LEVEL) {
                report_error(directive_line, "Include nested too deeply");
                return 0;
            }
            if (quoted) name = quoted_include_path(name, directive_line);
            std::unique_ptr<char[]> included = read_source_file(name.c_str(), directive_line);
            if (included) lexer_state().included_files.push_back(name);
            if (!included) {
                report_error(directive_line, ("Can't open include file " + name).c_str());
                return 0;
            }
            // Included texts are never echoed. Their lines are counted in
            // their own file, which their reports name; past the last file
            // number they count on from the includer's.
            std::int32_t saved_line = *line;
            const int file_number = number_included_file(platform::absolute_path(name));
            std::int32_t included_line = file_number > 0 ? included_file_line(file_number, 0) : *line;
            const char* saved_echo = lexer_state().echo_position;
            lexer_state().echo_position = nullptr;
            int ok = preprocess(list, included.get(), &included_line, level, include_flag, library_flag, stack);
            lexer_state().echo_position = saved_echo;
            if (!ok) return 0;
            *line = saved_line;
            previous_kind = 0;
        } else if ((kind == TK_IFDEF || kind == TK_IFNDEF) && !library_flag) {
            bool is_macro = find_macro(define_state().define_table, token->m_text.c_str()) != nullptr;
            bool paused = false;
            if (!open_condition(stack, is_macro, kind == TK_IFDEF, &paused)) {
                report_error(token->m_line, TOO_MANY_CONDITIONS);
                return 0;
            }
            if (paused && main_text) lexer_state().echo_position = nullptr;
        } else if ((kind == TK_PP_ELSE || kind == TK_ENDIF) && !library_flag && is_stray(kind, stack, token->m_line)) {
            return 0;
        } else if (kind == TK_PP_ELSE && !library_flag) {
            else_condition(stack);
            if (main_text) {
                if (stack->top_state() == COND_ACTIVE) {
                    if (lexer_state().echo_source) echo_from(directive_start(text, cursor - 1), list);
                } else {
                    lexer_state().echo_position = nullptr;
                }
            }
        } else if (kind == TK_ENDIF && !library_flag) {
            stack->pop_state();
            if (main_text && lexer_state().echo_source)
                echo_from(lexer_state().echo_position ? cursor : directive_start(text, cursor - 1), list);
        } else if (is_pragma_kind(kind) && active && !library_flag) {
            auto* pragma = dynamic_cast<CDefineToken*>(token.get());
            const char* value = pragma ? pragma->m_value_text.c_str() : "";
            refuse_clock(kind, value, *line);
            if (!refuse_foreign_port(kind, token->m_text.c_str(), value, *line))
                record_pragma(kind, token->m_text.c_str(), value, *line);
        } else if (kind == TK_DEFINE && active && !library_flag) {
            auto* define = dynamic_cast<CDefineToken*>(token.get());
            // The name runs to the first blank, so a macro with parameters
            // would be defined under a name no identifier can have.
            if (std::strchr(token->m_text.c_str(), '('))
                report_error(*line, MACRO_PARAMETERS);
            else
                record_define(token->m_text.c_str(), define ? define->m_value_text.c_str() : "", *line);
        } else if (kind == TK_UNDEF && active && !library_flag) {
            undefine_macro(token->m_text.c_str());
        } else if (active) {
            if (!keep_token()) return 0;
        }
        // A fresh token for the next one: a plain token that was dropped is
        // emptied and used again.
        if (token && is_plain_token(*token))
            make_fresh(*token);
        else
            token = std::make_unique<CToken>();
    }
    token.reset();
    // The text after a refused macro cannot be read: the unit is not compiled.
    if (lexer_state().macro_refused) return 0;

    if (level == 1 && stack->depth() != 0) {
        report_error(*line, UNBALANCED);
        return 0;
    }
    return 1;
}

}  // namespace

std::unique_ptr<CTokenList> preprocess_token_list(CTokenList* input, int directive_flag, CConditionStack* stack) {
    auto out = std::make_unique<CTokenList>();
    std::uint32_t previous_kind = 0;
    for (CListNode* node = input ? input->head() : nullptr; node; node = node->next()) {
        std::unique_ptr<CToken> token(CTokenList::token_at(node));
        CTokenList::clear_token(node);
        if (!token) continue;
        const std::uint32_t kind = token->m_kind;
        const bool active = stack->top_state() == COND_ACTIVE;

        if (kind == TK_IDENT && active) {
            const char* value = find_macro(define_state().define_table, token->m_text.c_str());
            if (value) {
                auto made = std::make_unique<CToken>();
                if (*value) {
                    std::string copy(value);
                    const char* cursor = copy.c_str();
                    std::int32_t line = 0;
                    // A value that gives no token ends the walk here.
                    if (!next_token(made, &cursor, &line, nullptr, previous_kind)) return out;
                } else {
                    made->m_kind = TK_IDENT;
                }
                token = std::move(made);
            }
            previous_kind = token->m_kind;
            out->append_token(token.release());
            continue;
        }

        previous_kind = kind;
        if (directive_flag && (kind == TK_IFDEF || kind == TK_IFNDEF)) {
            bool is_macro = find_macro(define_state().define_table, token->m_text.c_str()) != nullptr;
            bool paused = false;
            if (!open_condition(stack, is_macro, kind == TK_IFDEF, &paused)) {
                report_error(-2, TOO_MANY_CONDITIONS);
                return out;
            }
        } else if (directive_flag && (kind == TK_PP_ELSE || kind == TK_ENDIF) && is_stray(kind, stack, -2)) {
            return out;
        } else if (directive_flag && kind == TK_PP_ELSE) {
            else_condition(stack);
        } else if (directive_flag && kind == TK_ENDIF) {
            stack->pop_state();
        } else if (directive_flag && kind == TK_DEFINE && active) {
            auto* define = dynamic_cast<CDefineToken*>(token.get());
            record_define(token->m_text.c_str(), define ? define->m_value_text.c_str() : "", -1);
        } else if (directive_flag && kind == TK_UNDEF && active) {
            undefine_macro(token->m_text.c_str());
        } else if (active) {
            out->append_token(token.release());
        }
    }
    if (stack->depth() != 0) report_error(-2, UNBALANCED);
    return out;
}

std::unique_ptr<char[]> read_source_file(const char* path, int line) {
    if (platform::folder_exists(path)) {
        report_error(line, format_whole("The input file '%s' is a folder", path).c_str());
        return nullptr;
    }
    if (!platform::file_exists(path)) {
        report_error(line, format_whole("Can not find input file '%s'", path).c_str());
        return nullptr;
    }
    std::string content;
    switch (platform::read_regular_file(path, content, MAX_SOURCE_BYTES)) {
    case platform::ReadResult::Ok: break;
    case platform::ReadResult::NotRegular:
        // A device or a pipe (/dev/zero, a FIFO) would be read for ever.
        report_error(line, format_whole("The input file '%s' is not a regular file", path).c_str());
        return nullptr;
    case platform::ReadResult::TooLarge:
        report_error(line, format_whole("The input file '%s' is larger than 4 MiB", path).c_str());
        return nullptr;
    case platform::ReadResult::Missing:
    case platform::ReadResult::Failed:
        // Present but unreadable: an error of the compile like any other.
        report_error(line, format_whole("Can not open input file '%s'", path).c_str());
        return nullptr;
    }
    // The text ends at its first NUL byte: a file that holds one would lose
    // what follows without a word.
    if (std::size_t nul = content.find('\0'); nul != std::string::npos) {
        int nul_line =
            static_cast<int>(std::count(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
        report_error(nul_line, format_whole("The input file '%s' holds a NUL byte", path).c_str());
        return nullptr;
    }
    auto buffer = std::make_unique<char[]>(content.size() + 1);
    std::memcpy(buffer.get(), content.data(), content.size());
    buffer[content.size()] = '\0';
    return buffer;
}
