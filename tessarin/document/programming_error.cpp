/*
 * Reports an internal fault on standard error, then aborts the process.
 */
#include "tessarin/document/programming_error.h"

#include <cstdio>
#include <cstdlib>

void tessarin_programming_error(const char* what) {
    std::fprintf(stderr, "tessarin: programming error: %s\n", what);
    std::fflush(stderr);
    std::abort();
}
