// Checked as a file of Tessarin's document layer: the simulation stands above it.
#include "tessarin/sim/sim_engine.h"
