#include "compiler/codegen/options/options.h"

#include <cstring>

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
