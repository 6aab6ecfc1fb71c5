// Checked as a file of one component: another component stands beside it.
#include "components/lcd/lcd_display.h"
