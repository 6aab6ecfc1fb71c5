// The interrupt function's context on the current chip: whether there is RAM
// to save it in, and the return that restores it.
#pragma once

class CBlock;
class CTarget;
struct CCompileOptions;

// True when the chip's RAM map has a region mapped into every bank, where the
// interrupt's context can be saved.
bool chip_has_shared_ram();
// The number of RAM banks of the chip.
int chip_bank_count();
// The end of the interrupt function: the saved context restored (when it was
// saved), then the return from the interrupt, in the target's words.
void add_interrupt_return(CBlock* body, const CCompileOptions* options, CTarget& target);
