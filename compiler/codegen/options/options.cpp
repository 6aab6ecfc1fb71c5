/*
 * Gives a new compile its switch defaults, hands out the current switch state and builds the
 * version text.
 */
#include "compiler/codegen/options/options.h"

#include <cstdio>
#include <cstring>

#include "compiler/support/str.h"

void init_compile_options(CCompileOptions* options) {
    std::memset(options, 0, sizeof *options);
    options->m_one_local_space = 0;
    options->m_default_interrupt = 1;
    options->m_save_context = 1;
    options->m_inline_mul_div = 1;
    options->m_smart_calls = 1;
    options->m_opt_level = 2;
    options->m_native_const_sx = 0;
}

COptionsState& options_state() { return CCurrentState<COptionsState>::get(); }

namespace {
const char VERSION_CODE[] = "328B";
}  // namespace

const char* version_code() { return VERSION_CODE; }

void format_version(char* buffer) {
    const char* code = version_code();
    // The third character picks the form: "328B" has '8' there and keeps both minor digits, while
    // a '0' drops that digit and the ".11".
    if (code[2] == '0')
        std::sprintf(buffer, "%c.%cm", code[0], code[1]);
    else
        std::sprintf(buffer, "%c.%c%c.11m", code[0], code[1], code[2]);
}
