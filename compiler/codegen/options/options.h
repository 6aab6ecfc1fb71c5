// The switches and settings of one compile, read by the front end and the back
// end, and the per-compile counters that run on across all units.
#pragma once

#include <cstdint>

// Room for a path or name of the command line, its NUL included.
inline constexpr int PATH_FIELD_SIZE = 256;
inline constexpr int MAX_PATH_LENGTH = PATH_FIELD_SIZE - 1;

struct CCompileOptions {
    int m_one_local_space;                 // -ols
    int m_default_interrupt;               // cleared by -ndi
    int m_save_context;                    // cleared by -nsc
    char m_include_file[PATH_FIELD_SIZE];  // -I, or the chip's include file from -P
    int m_inline_mul_div;                  // cleared by -md
    int m_smart_calls;                     // cleared by -nosc
    std::int16_t m_opt_level;              // -O0, -O1, -O2
    int m_native_const_sx;                 // settings only
};

void init_compile_options(CCompileOptions* options);

// Six counters that every unit of one compile continues (label numbers and the
// like); zero at the start of a compile.
struct CUnitCounters {
    static constexpr int COUNT = 6;
    std::uint16_t m_values[COUNT] = {};
};

inline constexpr std::uint16_t VAR_START_NOT_GIVEN = 0xFFFF;

// What the switches set for the whole compile, beyond CCompileOptions.
struct COptionsState {
    // Echo every C source line into the assembly as a comment (-SRC).
    int insert_c_sources = 0;
    // First RAM address for variables (-vs); VAR_START_NOT_GIVEN when not given.
    std::uint16_t var_start = VAR_START_NOT_GIVEN;
};

// The switch state of the compile running on this thread.
COptionsState& options_state();

const char* version_code();
// Writes the version text ("3.28.11m"); buffer holds at least 16 characters.
void format_version(char* buffer);
