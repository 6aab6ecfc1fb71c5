/*
 * Answers two questions about the current chip's RAM and writes the end of an interrupt function.
 * Each question creates a RAM map, reads one figure from it and deletes it again, so nothing is
 * kept between calls. The context is restored only when the options ask for it and the chip has
 * shared RAM; the code that saves the context has to follow the same two conditions.
 */
#include "compiler/frontend/parser/interrupt_context.h"

#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/options/options.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/target_control_flow.h"
#include "compiler/codegen/target/target_emitters.h"
#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"
#include "compiler/frontend/symbols/block.h"

bool chip_has_shared_ram() {
    CRamMap* map = create_ram_map(current_chip().id);
    // Without a map for the chip the answer is false, so no restore code is added.
    bool shared = map && map->shared_size() != 0;
    delete map;
    return shared;
}

int chip_bank_count() {
    CRamMap* map = create_ram_map(current_chip().id);
    const int banks = map ? map->bank_count() : 0;
    delete map;
    return banks;
}

void add_interrupt_return(CBlock* body, const CCompileOptions* options, CTarget& target) {
    CTargetControlFlow& control_flow = target;
    CTargetEmitters& emitters = target;
    // The restore lines must precede the return, as nothing placed after it would run.
    if (options && options->m_save_context && chip_has_shared_ram())
        append_lines(*body->ensure_lines(), emitters.emit_restore_context(), nullptr, 1);
    std::string ret;
    control_flow.line_return(ret, 1);
    body->add_code_line(ret.c_str());
}
