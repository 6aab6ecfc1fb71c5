// A pass that tells a return in any case with strcasecmp: the check refuses
// it.
#include <strings.h>

bool is_return(const char* word) { return strcasecmp(word, "retlw") == 0; }
