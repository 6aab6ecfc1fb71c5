/*
 * Checks what the user typed in an icon dialog and words the answer. check_operand hands its
 * refusal back as text for the caller to show, expression_message turns the result number of an
 * expression check into a sentence, and warn_if_compiler_refuses shows its warning itself.
 */
#include "tessarin/dialogs/dialog_checks.h"

#include "tessarin/dialogs/dialog_texts.h"
#include "tessarin/document/document.h"
#include "tessarin/document/expr_parser.h"
#include "tessarin/document/operands.h"
#include "tessarin/document/strings.h"

std::string check_operand(const std::string& text, int largest, const CKelvarDoc& document, KVOperand& operand) {
    // The text is parsed into a local operand, so a refusal leaves the caller's operand as it was.
    KVOperand checked;
    if (!checked.SetOperand(text, largest)) {
        return dialog_message(IDS_ILLEGAL_OPERAND,
                              {0LL, static_cast<long long>(largest), static_cast<long long>(LONGEST_VARIABLE_NAME)});
    }
    if (!checked.is_constant() && !document.get_variables().HasVariable(checked.GetText())) {
        return dialog_text(IDS_UNKNOWN_VARIABLE);
    }
    operand = checked;
    return {};
}

std::string expression_message(int lead_id, int result, std::string_view expression,
                               const std::string& variables_button) {
    // Results count from 1 and their texts have consecutive ids: result 1 gives
    // IDS_EXPR_UNDEFINED_VARIABLE itself, result 3 the id two above it.
    std::string text = dialog_text(lead_id) + " " + dialog_text(IDS_EXPR_UNDEFINED_VARIABLE - 1 + result);
    const std::string named = "the Variables button";
    if (const std::size_t at = text.find(named); at != std::string::npos)
        text.replace(at, named.size(), "the " + variables_button + " button");
    const std::string hint = result == EXPR_SYNTAX ? c_form_hint(expression) : std::string();
    // The hint goes inside the sentence, before its full stop; a text that does not end in one
    // gets no hint.
    if (!hint.empty() && !text.empty() && text.back() == '.') text.insert(text.size() - 1, ": " + hint);
    return text;
}

bool warn_if_compiler_refuses(const std::string& line, std::string_view expression) {
    KVExprParser parser;
    const std::string reason = parser.compile_problem(expression);
    if (reason.empty()) {
        return false;
    }
    show_message("The line\n\n" + line + "\n\nis kept, but the C compiler cannot take it: " + reason +
                 ". Compile stops at this line until it is changed.");
    return true;
}
