/*
 * Turns a chip kind into a new code generator by searching a constant table that pairs kinds with
 * factory functions.
 */
#include "compiler/driver/target_registry.h"

#include "compiler/targets/pic12/pic12_target.h"
#include "compiler/targets/pic14/pic_target.h"
#include "compiler/targets/sx/sx_target.h"

namespace {

struct CTargetEntry {
    TargetKind kind;
    // Must stay a plain function pointer, so the table's lambdas cannot capture anything.
    CTarget* (*make)();
};

// One line per code generator.
const CTargetEntry TARGETS[] = {
    {TargetKind::PIC14, []() -> CTarget* { return new CPICTarget; }},
    {TargetKind::PIC16C5X, []() -> CTarget* { return new CPIC5XTarget; }},
    {TargetKind::PIC12C5XX, []() -> CTarget* { return new CPIC12C5XXTarget; }},
    {TargetKind::SX, []() -> CTarget* { return new CSXTarget; }},
};

}  // namespace

// The first matching entry wins; a second one for the same kind would never be reached.
CTarget* make_target(TargetKind kind) {
    for (const CTargetEntry& entry : TARGETS)
        if (entry.kind == kind) return entry.make();
    return nullptr;
}
