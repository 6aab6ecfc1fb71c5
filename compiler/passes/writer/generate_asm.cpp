#include "compiler/passes/writer/generate_asm.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compiler/passes/calltree/call_tree.h"
#include "compiler/passes/calltree/function_code.h"
#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/muldiv/helper_routines.h"
#include "compiler/passes/optimise/pattern_script.h"
#include "compiler/passes/optimise/peephole.h"
#include "compiler/passes/writer/configuration_word.h"
#include "compiler/passes/writer/interrupt_work_cells.h"
#include "compiler/passes/placement/placement.h"
#include "compiler/codegen/target/target.h"
#include "compiler/frontend/builtins/delay.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/codegen/options/options.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"
#include "platform/file.h"
#include "platform/profile.h"
#include "platform/ui.h"

namespace {

const char SETTINGS_FILE[] = "zekw.ini";
// The call scans start one level below the roots.
constexpr int FIRST_COUNT_DEPTH = 2;

// A run that ends without a file leaves none at the output path, not even
// an older one.
int fail(const char* output_path) {
    if (output_path && *output_path) platform::remove_file(output_path);
    return 0;
}

// The RAM map of the current chip, with the first register from -vs or from
// the chip's VarStart in the settings.
void make_ram_map() {
    delete device_state().ram_map;
    device_state().ram_map = create_ram_map(current_chip().id);
    if (!device_state().ram_map) return;
    int first = first_register(device_state().ram_map);
    if (options_state().var_start == VAR_START_NOT_GIVEN) {
        first = platform::get_profile_int(current_chip().name, "VarStart", first, SETTINGS_FILE);
    } else {
        first = options_state().var_start;
    }
    device_state().ram_map->set_first_register(first);
}

// Every function's code ends with its "__end" label; bank lines of
// temporaries go (temporaries live in shared RAM while it has room).
void close_function_code(CCompiler& compiler) {
    for (CListNode* n = next_node(compiler.function_list()); n; n = next_node(n)) {
        const CFunction* f = CFunctionList::function_at(n);
        CAsmLineList* code = function_code_lines(f);
        if (code && next_node(code)) code->add_line(std::string(f->decorated_name()) + "__end\r\n");
    }
    for (CListNode* n = next_node(compiler.function_list()); n; n = next_node(n))
        drop_temp_bank_lines(function_code_lines(CFunctionList::function_at(n)));
}

// Head of the file; the temporaries' declarations come later at the marker.
void write_file_head(CTargetOutput& target, CAsmFileLines& file, const CCompileOptions& options) {
    target.write_banner(file);
    target.write_include(file, options.m_include_file);
    target.write_variables_header(file, device_state().ram_map->first_register());
    file.add_line(TMP_VARS_MARKER);
}

// Calls are counted first, so that the walk knows which code is shared.
void count_calls(CCompiler& compiler, CAsmLineList& start_up, CFunction* main_function, CFunction* interrupt_function) {
    CCallTree counter(compiler, nullptr);
    if (main_function) {
        counter.count_calls(&start_up, CALL_CONTEXT_MAIN, FIRST_COUNT_DEPTH);
        if (CAsmLineList* code = function_code_lines(main_function))
            counter.count_calls(code, CALL_CONTEXT_MAIN, FIRST_COUNT_DEPTH);
    }
    // "MAIN" or "Interrupt" is kept uncalled, like main and interrupt, as
    // an ordinary function: what it calls is kept with it.
    for (CListNode* n = next_node(compiler.function_list()); n; n = next_node(n)) {
        CFunction* f = CFunctionList::function_at(n);
        if (!f || f == main_function || f == interrupt_function || !f->has_entry_name()) continue;
        if (CAsmLineList* code = function_code_lines(f))
            counter.count_calls(code, CALL_CONTEXT_MAIN, FIRST_COUNT_DEPTH);
    }
    if (CAsmLineList* code = function_code_lines(interrupt_function))
        counter.count_calls(code, CALL_CONTEXT_INTERRUPT, FIRST_COUNT_DEPTH);
}

// The call-tree walk from main and interrupt. A chain of calls deeper than
// the chip's return stack would return to the wrong place: refused, with the
// chain named.
void walk_from_main_and_interrupt(CCallTree& tree, CAsmLineList& start_up, CFunction* main_function,
                                  CFunction* interrupt_function) {
    if (main_function) {
        tree.walk_function_code(0, &start_up, nullptr, 0, CALL_CONTEXT_MAIN);
        tree.walk_call_tree(0, main_function->decorated_name(), 0, CALL_CONTEXT_MAIN);
    }
    if (interrupt_function) tree.walk_call_tree(0, interrupt_function->decorated_name(), 0, CALL_CONTEXT_INTERRUPT);
    if (!tree.found_recursion())
        tree.check_stack_depth(hardware_stack_levels(&current_chip()), current_chip().name,
                               interrupt_function != nullptr);
}

// Functions that main and interrupt do not reach are still placed.
void walk_unreached_functions(CCompiler& compiler, CCallTree& tree, const CCompileOptions& options) {
    for (CListNode* n = next_node(compiler.function_list()); n; n = next_node(n)) {
        CFunction* f = CFunctionList::function_at(n);
        if (!f || f->walked() || is_dropped_by_smart_calls(f, &options)) continue;
        tree.walk_call_tree(0, f->decorated_name(), 0, CALL_CONTEXT_MAIN);
    }
}

// A function with temporaries in both main and interrupt code is warned about.
void warn_of_functions_in_both(CFunctionCodeList& records) {
    for (CListNode* n = next_node(&records); n; n = next_node(n)) {
        const CFunctionCode* r = CFunctionCodeList::record_at(n);
        if (r->reached_from_main() && r->reached_from_interrupt() && r->temporaries_in_main() &&
            r->temporaries_in_interrupt())
            report_warning(-1, message_ring().format_str("Function '%s' used both in interrupt and main code",
                                                         r->function_code_name()));
    }
}

void write_vectors(CTargetOutput& target, CAsmFileLines& file, const CCompileOptions& options, CFunction* main_function,
                   CFunction* interrupt_function) {
    if (interrupt_function) {
        target.write_interrupt_vector(file, function_code_lines(interrupt_function));
    } else if (main_function) {
        if (options.m_default_interrupt)
            target.write_default_interrupt(file);
        else
            target.write_reset_vector(file);
    }
}

// Code layout: entry stubs, cycle-counted routines, constant tables, start-up
// code, main and the other functions; then the SX's native constant tables
// and the end of the file.
void write_code(CTargetOutput& target, CAsmFileLines& file, CCompiler& compiler, const CCompileOptions& options,
                bool has_main) {
    const std::uint32_t family = current_chip().family;
    // The 12-bit core's call reaches only the first half of a code page: its
    // calls always go through the entry stubs near the reset vector.
    const CDeviceInfo* chip = &current_chip();
    const bool paged = family != FAMILY_PIC || chip->pages > 1 || has_twelve_bit_core(chip);
    if (paged) write_entry_stubs(file, compiler, options);
    write_cycle_counted_routines(file, compiler, options);
    write_const_dispatcher(file, compiler);
    write_const_tables(file, compiler);
    if (has_main) target.write_start_label(file);
    write_global_init(file, compiler, options, 1);
    if (has_main) write_main_code(file, compiler);
    write_functions(file, compiler, options, paged ? "__code" : nullptr);

    if (options.m_native_const_sx && family == FAMILY_SX) write_data_tables(file, compiler);
    if (has_main) target.write_end(file);
}

// The functions as the final pass checks the code's layout against them:
// where `@` placed one, its code must find its words free.
std::vector<CLaidOutFunction> laid_out_functions(CCompiler& compiler) {
    std::vector<CLaidOutFunction> out;
    for (CListNode* n = next_node(compiler.function_list()); n; n = next_node(n)) {
        const CFunction* f = CFunctionList::function_at(n);
        if (!f) continue;
        CLaidOutFunction laid{f->decorated_name(), f->declared_line(), std::nullopt};
        if (f->fixed_address() != NO_FIXED_ADDRESS) laid.address = static_cast<std::uint16_t>(f->fixed_address());
        out.push_back(std::move(laid));
    }
    return out;
}

// Bank lines, once every variable has its address.
void settle_banks(CAsmFileLines& file, CCompiler& compiler, const CCompileOptions& options, std::uint32_t family) {
    if (family == FAMILY_SX) settle_fsr_bank_lines(file, compiler, options);
    settle_bank_lines(file, compiler);
    if (family == FAMILY_SX) bank_banked_temporaries(file, compiler);
}

// The assembly file could not be written: said in a message box, with the
// system's reason (a full disk, a folder that may not be written), and in the
// error file, the record that callers read.
void report_unwritten_file(const char* output_path) {
    const std::string reason = platform::last_file_problem();
    platform::message_box(reason.empty() ? std::string("Can not create asm file")
                                         : "Can not create asm file: " + reason,
                          {}, platform::MessageIcon::Stop);
    std::string entry = message_ring().format_str("Can not create asm file '%s'", output_path);
    if (!reason.empty()) entry += ": " + reason;
    report_error(-1, entry.c_str());
}

}  // namespace

int generate_asm_file(CCompiler& compiler, const char* output_path, const CCompileOptions* options_given,
                      std::string* written) {
    CCompileOptions defaults;
    init_compile_options(&defaults);
    const CCompileOptions& options = options_given ? *options_given : defaults;
    // Of the target the writer asks only the file around the code and the
    // final pass.
    CTargetOutput* target = compiler.target();

    // The program's variables join the outermost scope, where placement finds them.
    if (compiler.table()) compiler.table()->merge_variables(&compiler.program_variables());
    CAsmFileLines file;

    // The chip's RAM map: placement and the file's head need it.
    make_ram_map();
    if (!device_state().ram_map) {
        report_error(0, "Internal error #g0");
        return fail(output_path);
    }
    write_file_head(*target, file, options);
    const std::uint32_t family = current_chip().family;

    // Every function's code gets its end label before calls are counted.
    close_function_code(compiler);

    CFunction* main_function = compiler.find_function("main");
    CFunction* interrupt_function = compiler.find_function("interrupt");
    CAsmLineList start_up;
    if (main_function) write_global_init(start_up, compiler, options, 0);
    count_calls(compiler, start_up, main_function, interrupt_function);

    // Function-code records, and the call-tree walk from main and interrupt.
    CFunctionCodeList records(compiler.function_list(), &options);
    CCallTree tree(compiler, &records);
    walk_from_main_and_interrupt(tree, start_up, main_function, interrupt_function);

    // An error of the walk (an unknown function, a recursion) ends the compile here.
    if (report_state().had_errors) return fail(output_path);
    walk_unreached_functions(compiler, tree, options);
    warn_of_functions_in_both(records);

    // Interrupt code that reaches a helper routine keeps main code's work
    // cells across the interrupt.
    if (CAsmLineList* code = function_code_lines(interrupt_function))
        if (interrupt_reaches_helper_routine(records)) save_work_cells_in_interrupt(compiler, *code);

    write_vectors(*target, file, options, main_function, interrupt_function);
    release_function_code(interrupt_function);
    write_code(*target, file, compiler, options, main_function != nullptr);
    // The code of every function is in the file now (or left out by smart
    // calls): the functions' own lines go.
    for (CListNode* n = next_node(compiler.function_list()); n; n = next_node(n))
        release_function_code(CFunctionList::function_at(n));

    // The whole program is here: an extern variable still without a
    // definition has none anywhere.
    check_extern_variables(file, compiler);
    if (report_state().had_errors) return fail(output_path);

    // The built-in peephole rules, before the temporaries are numbered.
    compiler.add_instructions_saved(builtin_peephole(file, family, options.m_opt_level));

    // Temporaries and RAM.
    number_temporaries(file, records);
    if (!place_ram(file, records, options)) return fail(output_path);
    settle_banks(file, compiler, options, family);

    // Jumps to jumps go straight to their end, unless optimising is off.
    if (options.m_opt_level != 0) thread_jumps(file, family);

    // The pattern scripts, then the target's final pass over the file.
    apply_pattern_scripts(file, family);
    target->set_laid_out_functions(laid_out_functions(compiler));
    target->post_proceed(file, options);

    // The configuration word the program needs goes with it to the chip and
    // the simulator (a file without main has no frame to run in).
    std::uint32_t clock = 0;
    const std::string& clock_pragma = compiler.clock_pragma();
    if (main_function && family == FAMILY_PIC &&
        clock_freq_of_pragma(clock_pragma.empty() ? nullptr : clock_pragma.c_str(), &clock))
        add_configuration_word(file, current_chip(), options.m_include_file, clock);

    // A C label is an assembly label: it must not take a name the file
    // defines for something else.
    check_source_label_names(file, compiler);
    check_variable_names(file, compiler);

    // A compile with an error leaves no assembly file.
    if (report_state().had_errors) return fail(output_path);
    if (!write_asm_file(output_path, file, written)) {
        report_unwritten_file(output_path);
        return fail(output_path);
    }

    // The error file records how much the optimisers saved.
    report_error(-1, message_ring().format_int("Optimized %d instruction\r\n", compiler.instructions_saved()));
    return 1;
}
