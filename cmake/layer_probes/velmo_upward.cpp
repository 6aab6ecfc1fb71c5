// Checked as a file of velmo's engine: its windows stand above it.
#include "velmo/ui/main_window.h"
