#include "compiler/frontend/builtins/bcd.h"

#include <cstring>
#include <string>

#include "compiler/codegen/target/temporaries.h"
#include "compiler/frontend/builtins/builtin_call.h"
#include "compiler/frontend/builtins/routine_lines.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/parser/function_body.h"
#include "compiler/frontend/symbols/named_list.h"

namespace {

using I = CRoutineInstruction;

const std::string NEW = TMP_NEW;
const std::string CURRENT = TMP_CURRENT;
const std::string RELEASE = TMP_RELEASE;

// The routine's new body, its parameter made, with the routine's label and
// the bank line of the parameter (an empty line when the target gives
// none); null when the parameter cannot be made.
CFunctionBody* start_routine_body(CFunction* function) {
    CCompiler* compiler = &current_compiler();
    if (!function) return nullptr;
    if (!routine_parameter(function->decorated_name(), 8)) return nullptr;
    auto* body = new CFunctionBody(new CNamedList(function->decorated_name()), compiler, function);
    function->set_body(body);
    CRoutineLines out(*body);
    out.text(function->decorated_name());
    out.bank_line(routine_parameter_name(function->decorated_name()));
    return body;
}

// Twice: the temporary shifted right by one into W (the bit rotated in
// masked off, two bits the first time), the value added, the sum stored back
// into the temporary.
void halve_and_add(CRoutineLines& out, const std::string& value) {
    for (std::uint16_t mask : {63, 127}) {
        out.instruction(I::ROTATE_RIGHT_TO_W, CURRENT);
        out.and_const(mask);
        out.add_var_to_w(value);
        out.store_w(CURRENT);
    }
}

}  // namespace

CCharToBcdFunction::CCharToBcdFunction() : CFunction("_zek_char_to_bcd", 1, TYPE_CHAR, nullptr) {
    set_param(0, CParamRecord(TYPE_CHAR));
}

CCharToBcdFunction::~CCharToBcdFunction() = default;

CBcdToCharFunction::CBcdToCharFunction() : CFunction("_zek_bcd_to_char", 1, TYPE_CHAR, nullptr) {
    set_param(0, CParamRecord(TYPE_CHAR));
}

CBcdToCharFunction::~CBcdToCharFunction() = default;

int generate_char_to_bcd_body(CFunction* function) {
    CFunctionBody* body = start_routine_body(function);
    if (!body) return 0;
    CRoutineLines out(*body);
    const std::string p = routine_parameter_name(function->decorated_name());
    // The tens: 1.6 x / 16, in shifts and additions.
    out.instruction(I::ROTATE_RIGHT_TO_W, p);
    out.store_w(NEW);
    halve_and_add(out, p);
    out.instruction(I::ROTATE_RIGHT_TO_W, CURRENT);
    out.and_const(127);
    out.store_w(CURRENT);
    out.instruction(I::ROTATE_RIGHT, CURRENT);
    halve_and_add(out, p);
    out.instruction(I::SWAP_TO_W, CURRENT);
    out.and_const(15);
    out.store_w(CURRENT);
    out.store_w(NEW);
    // The units: x - 10 tens, with 10 tens made as (2 tens * 2 + tens) * 2.
    out.instruction(I::ROTATE_LEFT, CURRENT);
    out.instruction(I::ROTATE_LEFT_TO_W, RELEASE);
    out.and_const(252);
    out.add_var_to_w(CURRENT);
    out.store_w(NEW);
    out.instruction(I::ROTATE_LEFT_TO_W, CURRENT);
    out.and_const(254);
    out.instruction(I::SUBTRACT_W_TO_W, p);
    out.store_w(RELEASE);
    // Tens into the high nibble, units added.
    out.instruction(I::SWAP_TO_W, CURRENT);
    out.and_const(240);
    out.add_var_to_w(NEW);
    out.text(tmp_control_line(-2));
    out.keep_result();
    out.return_line();
    return 1;
}

int generate_bcd_to_char_body(CFunction* function) {
    CFunctionBody* body = start_routine_body(function);
    if (!body) return 0;
    CRoutineLines out(*body);
    const std::string p = routine_parameter_name(function->decorated_name());
    // t, the tens.
    out.instruction(I::SWAP_TO_W, p);
    out.and_const(15);
    out.store_w(NEW);
    // 4t in W, 5t in the temporary, then 10t.
    for (int i = 0; i < 3; ++i) out.add_var_to_w(CURRENT);
    out.instruction(I::ADD_W_INTO, CURRENT);
    out.instruction(I::ROTATE_LEFT, CURRENT);
    out.clear_bit(CURRENT, 0);
    // Units + 10t; the temporary is released.
    out.load_w(p);
    out.and_const(15);
    out.add_var_to_w(RELEASE);
    out.keep_result();
    out.return_line();
    return 1;
}

int append_bcd_call(CBlock* block, const char* name) {
    CCompiler* compiler = &current_compiler();
    if (!block) return 0;
    const bool to_bcd = std::strcmp(name, "char_to_bcd") == 0;
    const char* routine = to_bcd ? "_zek_char_to_bcd" : "_zek_bcd_to_char";
    CFunction* function = compiler->find_function(routine);
    if (!function) {
        function = to_bcd ? static_cast<CFunction*>(new CCharToBcdFunction) : new CBcdToCharFunction;
        if (!compiler->add_function(function)) {
            delete function;
            return 0;
        }
        if (!(to_bcd ? generate_char_to_bcd_body(function) : generate_bcd_to_char_body(function))) return 0;
    }
    append_routine_call(block, function->decorated_name(), true);
    return 1;
}

int compile_bcd_call(CBuiltinCall& call) {
    if (!call.expression_argument()) return 0;
    return append_bcd_call(call.block(), call.name());
}
