/*
 * Ends the process when an internal precondition fails.
 */
#include "compiler/support/programming_error.h"

#include <cstdio>
#include <cstdlib>

void programming_error(const char* what) {
    std::fprintf(stderr, "zekw: programming error: %s\n", what);
    // abort() need not flush streams, so the message goes first.
    std::fflush(stderr);
    std::abort();
}
