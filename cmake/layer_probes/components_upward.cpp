// Checked as a file of the components' common layer: each component stands above it.
#include "components/leds/led_bank.h"
