#include "compiler/passes/placement/placement.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/passes/calltree/function_code.h"
#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/codegen/options/options.h"
#include "compiler/frontend/symbols/block.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/registers.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/str.h"
#include "compiler/support/diagnostics.h"

using asm_text::begins_with_word;

const char* const g_reserved_variable_names[RESERVED_VARIABLE_COUNT] = {
    "_int_save_cont_W",
    "_int_save_cont_STATUS",
    "_int_save_cont_FSR",
    "_int_save_cont_PCLATH",
    "_const_ptr__param00",
    "_const_ptr__PCLATH",
    "_ret__lobyte",
    "_const_ptr__W",
    "C5X_tmp",
    "_md__tmp0",
    "_md__tmp1",
    "_md__tmp2",
    "_md__tmp3",
    "_md__tmp4",
    "_md__tmp5",
    "_md__tmp6",
    "_md__isave0",
    "_md__isave1",
    "_md__isave2",
    "_md__isave3",
    "_md__isave4",
    "_md__isave5",
    "_md__isave6",
};

namespace {

// RAM map levels.
constexpr int LEVEL_FIXED = 0;
constexpr int LEVEL_PERMANENT = 1;
constexpr int LEVEL_FREE = 255;

const char PARAMETER_PREFIX[] = "param";
// "param" + two digits + one more character come before the owner's name.
constexpr std::size_t PARAMETER_OWNER_OFFSET = 8;
const char CODE_TMP[] = "_code_tmp_";

bool starts_with(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool is_blank_or_control(char c) { return static_cast<unsigned char>(c) <= ' '; }


// Placement asks the target only where the data lives.
CTargetLayout& layout() { return *current_target(); }

// The equ lines of one placed object, at the end of the list.
void declare(CAsmLineList& out, const char* name, std::uint16_t address, int size) {
    append_lines(out, layout().declare_variable(name, address, static_cast<std::uint16_t>(size)), "\r\n", 1);
}

// The assembly name under which a variable is declared: its table name, cut
// after the digits that follow a "_code_tmp_" in it.
std::string placement_name(const CVariable* v) {
    std::string name = v->table_name();
    std::size_t at = name.find(CODE_TMP);
    if (at != std::string::npos) {
        std::size_t end = at + sizeof CODE_TMP - 1;
        while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
        name.resize(end);
    }
    return name;
}

bool is_parameter(const CVariable* v) { return starts_with(v->table_name(), PARAMETER_PREFIX); }

// A parameter of a function that smart calls leave out gets no RAM.
bool is_parameter_of_dropped_function(const CVariable* v, const CCompileOptions& options) {
    if (!is_parameter(v)) return false;
    const char* table_name = v->table_name();
    if (std::strlen(table_name) <= PARAMETER_OWNER_OFFSET) return false;
    const CFunction* owner = current_compiler().find_function(table_name + PARAMETER_OWNER_OFFSET);
    return owner && is_dropped_by_smart_calls(owner, &options);
}

// A reserved variable of the program's outermost scope, which
// map_reserved_variables places. Only those whole names count: a variable
// whose name merely begins like one, or a function's local of that name, is
// placed like any other.
bool is_reserved_variable(const CBlock* block, const CVariable* v) {
    if (block != &current_compiler()) return false;
    const char* name = v->name();
    if (name[0] == '\0') return false;
    for (const char* reserved : g_reserved_variable_names)
        if (std::strcmp(name + 1, reserved) == 0) return true;
    return false;
}

// What place_variables and place_parameters leave to other steps or to no one.
bool is_placed_elsewhere(const CBlock* block, const CVariable* v, int size_class) {
    if (size_class_of(v) != size_class) return true;
    if (v->address() != ADDRESS_NOT_SET) return true;
    if (v->is_placeholder()) return true;
    if (v->is_extern()) return true;
    if (v->is_array() && (v->is_extern() || v->array_extent() == 0)) return true;
    if (is_reserved_variable(block, v)) return true;
    if (is_predefined_register(v->name())) return true;
    return false;
}

// What a request at the level could still get: the longest run that
// find_free_run hands out (it starts no run in the shared region that
// reaches beyond it) and the free cells of all banks, the shared ones once.
struct FreeRoom {
    int longest_run = 0;
    int free_cells = 0;
};

FreeRoom free_room(CRamMap& map, int level) {
    FreeRoom room;
    const int banks = map.bank_count();
    const int shared_end = map.shared_start() + map.shared_size();
    for (int bank = 0; bank < banks; ++bank) {
        for (int cell = map.first_register(); cell < map.bank_size(); ++cell) {
            const bool shared_copy = bank > 0 && cell >= map.shared_start() && cell < shared_end;
            if (map.cell_value(bank, cell) > level && !shared_copy) ++room.free_cells;
        }
    }
    for (int size = std::min<int>(room.free_cells, map.bank_size()); size > 0; --size) {
        if (map.find_free_run(size, level) != 0) {
            room.longest_run = size;
            break;
        }
    }
    return room;
}

std::string byte_count(int n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// The line that follows "Not enough RAM": what could not be placed, what it
// needs and why no place was found for it.
void explain_no_room(const std::string& what, int size, int level) {
    if (!device_state().ram_map) return;
    CRamMap& map = *device_state().ram_map;
    const FreeRoom room = free_room(map, level);
    std::string text = what + " needs " + byte_count(size);
    // A map may keep cells that it never hands out (the SX48/52's special
    // registers in bank 0): when not one byte can be had, none is left.
    if (room.longest_run == 0)
        text += ", and no RAM is left free";
    else if (room.free_cells < size)
        text += ", but only " + byte_count(room.free_cells) + " of RAM " + (room.free_cells == 1 ? "is" : "are") +
                " left free";
    else
        text += " in one RAM bank, but no bank has so many free bytes in a row (the longest free run is " +
                byte_count(room.longest_run) + ", " + byte_count(room.free_cells) + " are free in all banks)";
    report_error(-1, text.c_str());
}

// How explain_no_room names a variable of the block.
std::string describe_variable(const CBlock* block, const CVariable* v) {
    if (is_parameter(v)) {
        const char* table_name = v->table_name();
        const char* owner = std::strlen(table_name) > PARAMETER_OWNER_OFFSET ? table_name + PARAMETER_OWNER_OFFSET : "";
        return std::string("A parameter of the function '") + owner + "'";
    }
    const std::string kind = v->element_count() > 0 ? "array" : "variable";
    const std::string name = std::string("'") + plain_variable_name(v) + "'";
    if (block == &current_compiler()) return "The " + kind + " " + name;
    for (CListNode* n = next_node(current_compiler().function_list()); n; n = next_node(n)) {
        const CFunction* f = CFunctionList::function_at(n);
        if (f && f->body() == block)
            return "The local " + kind + " " + name + " of the function '" + f->plain_name() + "'";
    }
    return "The local " + kind + " " + name;
}

int place_in_block(CBlock* block, CAsmLineList& out, const CCompileOptions& options, int size_class, int level,
                   bool parameters) {
    if (!block) return 0;
    CRamMap* map = device_state().ram_map;
    if (!map) return 0;
    for (CListNode* n = next_node(block->table()); n; n = next_node(n)) {
        CVariable* v = CNamedList::variable_at(n);
        if (!v || is_parameter(v) != parameters) continue;
        if (is_placed_elsewhere(block, v, size_class)) continue;
        if (parameters && is_parameter_of_dropped_function(v, options)) continue;
        const int size = variable_size(v);
        const bool indirect = v->is_initialised() || v->is_const();
        const std::uint16_t address =
            indirect ? map->find_free_indirect_run(size, level) : map->find_free_run(size, level);
        if (address == 0) {
            report_assembler_error("Not enough RAM");
            explain_no_room(describe_variable(block, v), size, level);
            return 0;
        }
        map->mark_cells(address, size, level);
        declare(out, placement_name(v).c_str(), address, size);
        v->set_address(address);
    }
    return 1;
}

// Places one temporary of the name in permanent RAM, as a new 8-bit variable
// of the outermost scope, with its equ line after *after (which moves past
// it). 0 when no cell is free.
int place_temporary(const char* name, CAsmLineList& file, CListNode** after, bool* warned) {
    CRamMap* map = device_state().ram_map;
    const std::uint16_t address = map->find_free_run(1, LEVEL_PERMANENT);
    if (address == 0) {
        report_assembler_error("Not enough RAM");
        explain_no_room(std::string("The temporary '") + name + "' of the generated code", 1, LEVEL_PERMANENT);
        return 0;
    }
    if (!map->in_shared(address) && shared_size(map) != 0 && !*warned) {
        report_warning(-1, "Too many temporary variables");
        *warned = true;
    }
    map->mark_cells(address, 1, LEVEL_PERMANENT);
    auto* v = new CVariable(8, name + 1, nullptr);
    if (current_compiler().add_variable(v))
        v->set_address(address);
    else
        delete v;
    if (CLineArrayPtr lines = layout().declare_variable(name, address, 1))
        for (const std::string& line : lines->lines()) *after = file.insert_line_after(line + "\r\n", *after);
    return 1;
}

// The digit of a control line, with its sign; false for another line.
bool control_delta(const char* line, int* delta) {
    const char* at = std::strstr(line, TMP_CONTROL);
    if (!at) return false;
    at += sizeof TMP_CONTROL - 1;
    *delta = 0;
    if ((at[0] == '+' || at[0] == '-') && at[1] >= '0' && at[1] <= '9')
        *delta = (at[0] == '-' ? -1 : 1) * (at[1] - '0');
    return true;
}

// The position of the 'T' of the first placeholder with the ending
// ("T++++"), of either prefix; npos when there is none.
std::size_t find_placeholder(const std::string& line, const char* ending) {
    std::size_t best = std::string::npos;
    for (const char* prefix : {"code_tmp_", "intr_tmp_"}) {
        std::size_t at = line.find(std::string(prefix) + ending);
        if (at != std::string::npos && (best == std::string::npos || at + 9 < best)) best = at + 9;
    }
    return best;
}

// The cell indexes of the shared region that the searches use: from the
// region's start, or from the first register when that lies inside or past
// it, to the region's end.
int shared_search_start(const CRamMap& map) { return std::max<int>(map.shared_start(), map.first_register()); }
int shared_search_end(const CRamMap& map) {
    return std::min<int>(map.shared_start() + map.shared_size(), map.bank_size());
}

void report_context_saves_unplaceable(const CRamMap& map) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "The interrupt's W and STATUS saves need %d free cells of the RAM shared by all banks "
                  "(0x%02x to 0x%02x); variables at fixed addresses take too many of them",
                  RESERVED_CONTEXT_COUNT, shared_search_start(map), shared_search_end(map) - 1);
    report_assembler_error(text);
}

}  // namespace

int is_ident_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ? 1 : 0;
}

int size_class_of(const CVariable* variable) {
    if (variable->is_initialised() || variable->is_const()) return SIZE_CLASS_INITIALISED;
    return variable->bit_width() == 16 ? 16 : 8;
}

int variable_size(const CVariable* variable) {
    int size = variable->bit_width() / 8;
    if (variable->is_initialised()) size *= variable->element_count();
    return size < 1 ? 1 : size;
}

namespace {

// Whether the instruction line names the name, as is_name_used tells it.
bool line_names(const char* line, const char* name, std::size_t length) {
    if (!line || line[0] == '\0' || !is_blank_or_control(line[0]) || line[1] == ';') return false;
    const char* at = std::strstr(line + 1, name);
    if (!at) return false;
    if (is_ident_char(at[-1])) return false;
    if (is_ident_char(at[length])) return false;
    return !std::memchr(line, ';', static_cast<std::size_t>(at - line));
}

// Whether a line from first up to and with last names the name.
bool is_name_used_between(const char* name, const CListNode* first, const CListNode* last) {
    if (!name || !*name) return false;
    const std::size_t length = std::strlen(name);
    for (const CListNode* n = first; n; n = next_node(n)) {
        if (line_names(CAsmLineList::line_text(n), name, length)) return true;
        if (n == last) break;
    }
    return false;
}

}  // namespace

int is_name_used(const char* name, const CAsmLineList* list) {
    return is_name_used_between(name, next_node(list), nullptr) ? 1 : 0;
}

namespace {

// Where a line begins or ends the code of a function: its record, and
// whether it begins ("name__code") or ends it ("name__end").
struct CFunctionBound {
    CFunctionCode* record = nullptr;
    bool begins = false;
};

// The records by their names, so that a label line is matched against the
// functions without comparing it with each of them.
class CFunctionBounds {
public:
    explicit CFunctionBounds(const CFunctionCodeList& records) {
        for (CListNode* r = next_node(&records); r; r = next_node(r)) {
            CFunctionCode* record = CFunctionCodeList::record_at(r);
            m_by_name.emplace(std::string_view(record->function_code_name()), Entry{record, m_by_name.size()});
        }
    }

    // The first record in list order whose name the line begins with,
    // followed by "__code" or "__end" as a word; none when there is none.
    CFunctionBound find(const char* text) const {
        CFunctionBound bound;
        std::size_t first = SIZE_MAX;
        for (const char* p = std::strstr(text, "__"); p; p = std::strstr(p + 1, "__")) {
            const bool begins = begins_with_word(p, "__code");
            if (!begins && !begins_with_word(p, "__end")) continue;
            auto it = m_by_name.find(std::string_view(text, static_cast<std::size_t>(p - text)));
            if (it == m_by_name.end() || it->second.order >= first) continue;
            first = it->second.order;
            bound = {it->second.record, begins};
        }
        return bound;
    }

private:
    struct Entry {
        CFunctionCode* record;
        std::size_t order;
    };
    std::unordered_map<std::string_view, Entry> m_by_name;
};

}  // namespace

void number_temporaries(CAsmLineList& file, CFunctionCodeList& records) {
    const CFunctionBounds bounds(records);
    CFunctionCode* current = nullptr;
    int live = 0;
    // The last label line was the start-up code's.
    bool in_start_up = false;
    std::string line;
    static const struct {
        const char* ending;
        const char* fault;
    } kinds[] = {
        {"T++++", "Internal error currentItem#1"},
        {"T----", "Internal error currentItem#2"},
        {"T====", "Internal error currentItem#3"},
    };

    // The node before the one at hand, so that a control line is taken out
    // without walking the list from its head.
    CListNode* before = nullptr;
    CListNode* node = next_node(&file);
    while (node) {
        const char* text = CAsmLineList::line_text(node);
        CListNode* next = next_node(node);
        if (!text) {
            before = node;
            node = next;
            continue;
        }
        int delta = 0;
        if (control_delta(text, &delta)) {
            live += delta;
            node = file.remove_after(before);
            continue;
        }
        if (text[0] == '_' || begins_with_word(text, "start__code")) {
            in_start_up = begins_with_word(text, "start__code");
            if (const CFunctionBound bound = bounds.find(text); bound.record) {
                current = bound.begins ? bound.record : nullptr;
                if (bound.begins) live = 0;
            }
        }

        // Every placeholder has "_tmp_T" in it: most lines have none.
        if (!std::strstr(text, "_tmp_T")) {
            before = node;
            node = next;
            continue;
        }
        line = text;
        bool changed = false;
        for (int kind = 0; kind < 3; ++kind) {
            const std::size_t at = find_placeholder(line, kinds[kind].ending);
            if (at == std::string::npos) continue;
            int base = 0;
            bool start_up = false;
            if (current) {
                base = current->reached_from_interrupt() ? current->interrupt_base() : current->main_base();
            } else if (in_start_up) {
                start_up = true;
            } else {
                report_error(0, kinds[kind].fault);
                continue;
            }
            int number;
            if (kind == 0)
                number = base + live++;
            else if (kind == 1)
                number = base + --live;
            else
                number = base + live - 1;
            if (start_up && kind == 0) records.raise_temporaries(CALL_CONTEXT_MAIN, live);
            if (number < 0) {
                // More temporaries given back than taken: there is none to name.
                report_error(0, kinds[kind].fault);
                continue;
            }
            // As "%04d " (the number is not negative here), without the
            // formatter's cost.
            std::string digits = std::to_string(number);
            if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
            digits += ' ';
            line.replace(at, 5, digits);
            changed = true;
        }
        if (changed) file.set_line(node, line);
        before = node;
        node = next;
    }
}

std::uint16_t shared_size(const CRamMap* map) { return map ? map->shared_size() : 0; }

int place_fixed_variables(CBlock* block, CAsmLineList& out, const CCompileOptions& options, int size_class) {
    if (!block) return 1;
    CRamMap* map = device_state().ram_map;
    if (!map) return 0;
    for (CListNode* n = next_node(block->table()); n; n = next_node(n)) {
        CVariable* v = CNamedList::variable_at(n);
        if (!v || size_class_of(v) != size_class || v->address() == ADDRESS_NOT_SET || v->is_placeholder()) continue;
        if (is_parameter_of_dropped_function(v, options)) continue;
        if (is_predefined_register(v->name())) continue;
        const int size = variable_size(v);
        const int lowest = map->lowest_level(v->address(), size);
        if (lowest == LEVEL_FREE) {
            map->mark_cells(v->address(), size, LEVEL_FIXED);
        } else if (lowest != LEVEL_FIXED) {
            report_assembler_error(
                message_ring().format_str("Location of '%s' already occupied or not valid", v->table_name()));
            return 0;
        }
        declare(out, placement_name(v).c_str(), v->address(), size);
    }
    return 1;
}

int map_reserved_variables(CBlock* block, CAsmLineList& out, const CCompileOptions&) {
    if (!block) return 0;
    CCompiler* compiler = &current_compiler();
    if (block != compiler) return 1;
    CRamMap* map = device_state().ram_map;
    if (!map) return 0;
    for (int i = 0; i < RESERVED_VARIABLE_COUNT; ++i) {
        const char* name = g_reserved_variable_names[i];
        CVariable* v = find_global_symbol(*compiler, name, 0);
        // One given a fixed address has its place and its line already.
        if (!v || v->address() != ADDRESS_NOT_SET) continue;
        if (compiler->find_function(name))
            report_error(
                0, message_ring().format_str("The name '%s' is reserved. It can not be used as a function name", name));
        const int size = variable_size(v);
        const std::uint16_t address = map->find_free_run(size, LEVEL_PERMANENT);
        if (address == 0) {
            report_assembler_error("Not enough RAM");
            explain_no_room(std::string("The compiler's work cell '") + name + "'", size, LEVEL_PERMANENT);
            return 0;
        }
        if (i < RESERVED_CONTEXT_COUNT && !map->in_shared(address) && shared_size(map) != 0 && map->bank_count() > 1) {
            report_context_saves_unplaceable(*map);
            return 0;
        }
        if (i < RESERVED_SHARED_COUNT && !map->in_shared(address))
            report_warning(-1, "Can't map context saving variables into mapped ram area");
        map->mark_cells(address, size, LEVEL_PERMANENT);
        declare(out, v->table_name(), address, size);
        v->set_address(address);
    }
    return 1;
}

int place_variables(CBlock* block, CAsmLineList& out, const CCompileOptions& options, int size_class, int level) {
    return place_in_block(block, out, options, size_class, level, false);
}

int place_parameters(CBlock* block, CAsmLineList& out, const CCompileOptions& options, int size_class) {
    return place_in_block(block, out, options, size_class, LEVEL_PERMANENT, true);
}

namespace {

// The functions whose locals and parameters get RAM: those with code that
// smart calls keep.
bool is_placed_function(const CFunction* f, const CCompileOptions& options) {
    return f && function_code_lines(f) && !is_dropped_by_smart_calls(f, &options);
}

int place_locals_apart(CCompiler& compiler, CAsmLineList& out, const CCompileOptions& options) {
    for (int size_class : SIZE_CLASSES) {
        if (!place_parameters(&compiler, out, options, size_class)) return 0;
        if (!place_variables(&compiler, out, options, size_class, LEVEL_PERMANENT)) return 0;
        for (CListNode* n = next_node(compiler.function_list()); n; n = next_node(n)) {
            CFunction* f = CFunctionList::function_at(n);
            if (!is_placed_function(f, options)) continue;
            if (!place_parameters(f->body(), out, options, size_class)) return 0;
            if (!place_variables(f->body(), out, options, size_class, LEVEL_PERMANENT)) return 0;
        }
    }
    return 1;
}

// The record of a function that has code; a missing one is a fault of the
// back end itself.
CFunctionCode* record_of(const CFunction* f, CFunctionCodeList& records) {
    CFunctionCode* record = records.find_function_code(f->decorated_name());
    if (!record)
        report_error(0, message_ring().format_str("Internal error: no call-tree record for '%s'", f->decorated_name()));
    return record;
}

int place_locals_by_level(CCompiler& compiler, CAsmLineList& out, const CCompileOptions& options,
                          CFunctionCodeList& records) {
    CRamMap* map = device_state().ram_map;
    for (int size_class : SIZE_CLASSES) {
        if (!place_parameters(&compiler, out, options, size_class)) return 0;
        if (!place_variables(&compiler, out, options, size_class, LEVEL_PERMANENT)) return 0;
        for (CListNode* n = next_node(compiler.function_list()); n; n = next_node(n)) {
            CFunction* f = CFunctionList::function_at(n);
            if (!is_placed_function(f, options)) continue;
            CFunctionCode* record = record_of(f, records);
            if (!record) return 0;
            // Roots and everything interrupt code reaches keep their locals
            // for good.
            if (record->call_level() == 0 || f->interrupt_reached())
                if (!place_variables(f->body(), out, options, size_class, LEVEL_PERMANENT)) return 0;
            if (!place_parameters(f->body(), out, options, size_class)) return 0;
        }
    }
    // Functions of one call level share their cells: each one's cells are
    // given back before the next one is placed, and become that level's for
    // good once the level is done. Every level the walk accepts is placed.
    for (int level = 1; level <= DEEPEST_CALL_LEVEL; ++level) {
        const int ram_level = level + 1;
        for (CListNode* n = next_node(compiler.function_list()); n; n = next_node(n)) {
            CFunction* f = CFunctionList::function_at(n);
            if (!is_placed_function(f, options)) continue;
            CFunctionCode* record = record_of(f, records);
            if (!record) return 0;
            if (record->call_level() != level || f->interrupt_reached()) continue;
            for (int size_class : SIZE_CLASSES)
                if (!place_variables(f->body(), out, options, size_class, ram_level)) return 0;
            map->release_level(ram_level);
        }
        map->relevel_released(ram_level);
    }
    for (CListNode* n = next_node(compiler.function_list()); n; n = next_node(n)) {
        CFunction* f = CFunctionList::function_at(n);
        if (!is_placed_function(f, options)) continue;
        const CFunctionCode* record = records.find_function_code(f->decorated_name());
        if (record && record->call_level() > DEEPEST_CALL_LEVEL) {
            report_warning(-1, "Too many nested calls");
            break;
        }
    }
    return 1;
}

// The cells that the saves of W and STATUS still need.
int context_save_cells_needed(CCompiler& compiler) {
    int cells = 0;
    for (int i = 0; i < RESERVED_CONTEXT_COUNT; ++i) {
        const CVariable* v = find_global_symbol(compiler, g_reserved_variable_names[i], 0);
        if (v && v->address() == ADDRESS_NOT_SET) cells += variable_size(v);
    }
    return cells;
}

// Takes up to count free cells of the shared region, from its end down, out
// of the searches; their addresses, for free_cells to give them back.
std::vector<std::uint16_t> hold_shared_cells(CRamMap& map, int count) {
    std::vector<std::uint16_t> held;
    for (int c = shared_search_end(map) - 1; c >= shared_search_start(map) && static_cast<int>(held.size()) < count;
         --c)
        if (map.lowest_level(c, 1) == LEVEL_FREE && map.mark_cells(c, 1, LEVEL_FIXED))
            held.push_back(static_cast<std::uint16_t>(c));
    return held;
}

// A variable of a cycle-counted routine: its own, or a global that its code
// names (its parameter, a counter it shares with another routine).
struct CCycleCountedVariable {
    const CFunction* routine;
    CVariable* variable;
};

// The lines of a function's code in the file: from its "__code" label to its
// "__end" label.
struct CWrittenCode {
    const CListNode* first = nullptr;
    const CListNode* last = nullptr;
};

// The written code of each of the functions, found in one walk of the file
// (a function's own lines are freed once they are written). A function whose
// code has no end label, as one without lines, has none.
std::unordered_map<const CFunction*, CWrittenCode> written_code(const CAsmLineList& file,
                                                                const std::vector<const CFunction*>& functions) {
    std::unordered_map<std::string, const CFunction*> by_code_label;
    for (const CFunction* f : functions) by_code_label.emplace(std::string(f->decorated_name()) + "__code", f);
    std::unordered_map<const CFunction*, CWrittenCode> found;
    const CFunction* open = nullptr;
    const CListNode* open_at = nullptr;
    std::string end_label;
    for (const CListNode* n = next_node(&file); n; n = next_node(n)) {
        const char* line = CAsmLineList::line_text(n);
        if (!line || is_blank_or_control(line[0])) continue;
        if (open && begins_with_word(line, end_label)) {
            found.emplace(open, CWrittenCode{open_at, n});
            open = nullptr;
            continue;
        }
        std::size_t length = 0;
        while (!is_blank_or_control(line[length])) ++length;
        const auto it = by_code_label.find(std::string(line, length));
        if (it == by_code_label.end()) continue;
        open = it->second;
        open_at = n;
        end_label = std::string(open->decorated_name()) + "__end";
    }
    return found;
}

std::vector<CCycleCountedVariable> cycle_counted_variables(CCompiler& compiler, const CCompileOptions& options,
                                                           const CAsmLineList& file) {
    std::vector<const CFunction*> routines;
    for (CListNode* n = next_node(compiler.function_list()); n; n = next_node(n)) {
        const CFunction* f = CFunctionList::function_at(n);
        if (f && f->is_cycle_counted() && is_placed_function(f, options)) routines.push_back(f);
    }
    const std::unordered_map<const CFunction*, CWrittenCode> code = written_code(file, routines);
    std::vector<CCycleCountedVariable> found;
    auto take = [&](const CFunction* f, CBlock* block, CVariable* v) {
        if (!v || v->address() != ADDRESS_NOT_SET || v->is_placeholder() || v->is_extern() || v->is_array()) return;
        if (is_reserved_variable(block, v) || is_predefined_register(v->name())) return;
        for (const CCycleCountedVariable& known : found)
            if (known.variable == v) return;
        found.push_back({f, v});
    };
    for (CListNode* n = next_node(compiler.function_list()); n; n = next_node(n)) {
        CFunction* f = CFunctionList::function_at(n);
        if (!f || !f->is_cycle_counted() || !is_placed_function(f, options)) continue;
        for (CListNode* l = next_node(f->body()->table()); l; l = next_node(l))
            take(f, f->body(), CNamedList::variable_at(l));
        for (CListNode* g = next_node(compiler.table()); g; g = next_node(g)) {
            CVariable* v = CNamedList::variable_at(g);
            const auto written = code.find(f);
            if (v && written != code.end() &&
                is_name_used_between(placement_name(v).c_str(), written->second.first, written->second.last))
                take(f, &compiler, v);
        }
    }
    return found;
}

// On a PIC of several code pages the variables of the cycle-counted routines
// take shared RAM before everything but the fixed variables and the saves of
// W and STATUS: reached from every bank without a bank selection, they add
// no instruction to a routine whose cycles are counted, nor to a call that
// passes its argument. One that finds no shared cell is placed later like
// any other variable, and the routine's timing is warned about: the bank
// selections that reach it are not counted.
void place_cycle_counted_in_shared(CCompiler& compiler, const CAsmLineList& file, CAsmLineList& out,
                                   const CCompileOptions& options) {
    const CDeviceInfo* device = &current_chip();
    if (device->family != FAMILY_PIC || device->pages < 2 || has_twelve_bit_core(device)) return;
    CRamMap& map = *device_state().ram_map;
    if (map.bank_count() < 2) return;
    for (const CCycleCountedVariable& entry : cycle_counted_variables(compiler, options, file)) {
        CVariable* v = entry.variable;
        const int size = variable_size(v);
        const std::uint16_t address = map.find_free_run(size, LEVEL_PERMANENT);
        if (address == 0 || !map.in_shared(address) || !map.in_shared(address + size - 1)) {
            const std::string text = std::string("Timing of '") + entry.routine->plain_name() +
                                     "' is not exact: its variable '" + plain_variable_name(v) +
                                     "' is not in shared RAM";
            report_warning(-1, message_ring().put_text(text.c_str()));
            continue;
        }
        map.mark_cells(address, size, LEVEL_PERMANENT);
        declare(out, placement_name(v).c_str(), address, size);
        v->set_address(address);
    }
}

// The temporaries of interrupt code, then of main code, first of all; one of
// main code that no instruction names gets nothing. Their equ lines go after
// *at.
int place_temporaries(CAsmLineList& file, CFunctionCodeList& records, CListNode** at) {
    bool warned = false;
    char name[32];
    for (int i = 0; i < records.interrupt_temporaries(); ++i) {
        std::snprintf(name, sizeof name, "%s%04d", TMP_INTR_PREFIX, i);
        if (!place_temporary(name, file, at, &warned)) return 0;
    }
    for (int i = 0; i < records.main_temporaries(); ++i) {
        std::snprintf(name, sizeof name, "%s%04d", TMP_CODE_PREFIX, i);
        if (!is_name_used(name, &file)) continue;
        if (!place_temporary(name, file, at, &warned)) return 0;
    }
    return 1;
}

}  // namespace

int place_ram(CAsmLineList& file, CFunctionCodeList& records, const CCompileOptions& options) {
    CCompiler* compiler = &current_compiler();
    if (!device_state().ram_map) return 0;
    CListNode* marker = nullptr;
    for (CListNode* n = next_node(&file); n; n = next_node(n)) {
        if (std::strcmp(CAsmLineList::line_text(n), TMP_VARS_MARKER) == 0) {
            marker = n;
            break;
        }
    }
    if (!marker) return 1;

    // Variables at fixed addresses first: nothing else may take their cells.
    CAsmLineList fixed;
    for (int size_class : SIZE_CLASSES) {
        if (!place_fixed_variables(compiler, fixed, options, size_class)) return 0;
        for (CListNode* n = next_node(compiler->function_list()); n; n = next_node(n)) {
            CFunction* f = CFunctionList::function_at(n);
            if (!is_placed_function(f, options)) continue;
            if (!place_fixed_variables(f->body(), fixed, options, size_class)) return 0;
        }
    }

    // Then the temporaries, with the shared cells that the saves of W and
    // STATUS need kept from them. The saves are the first reserved variables
    // placed after them, so they get those cells (or earlier free ones).
    CListNode* at = marker;
    const std::vector<std::uint16_t> held =
        hold_shared_cells(*device_state().ram_map, context_save_cells_needed(*compiler));
    place_cycle_counted_in_shared(*compiler, file, fixed, options);
    const int temporaries_placed = place_temporaries(file, records, &at);
    for (std::uint16_t cell : held) device_state().ram_map->free_cells(cell, 1);
    if (!temporaries_placed) return 0;

    // Then the reserved variables, then everything else.
    CAsmLineList placed;
    if (!map_reserved_variables(compiler, placed, options)) return 0;
    const int result = options.m_one_local_space ? place_locals_by_level(*compiler, placed, options, records)
                                                 : place_locals_apart(*compiler, placed, options);
    if (!result) return 0;

    // The equ lines follow the temporaries', and the marker goes.
    for (const CAsmLineList* list : {&fixed, &placed})
        for (CListNode* n = next_node(list); n; n = next_node(n))
            at = file.insert_line_after(CAsmLineList::line_text(n), at);
    file.remove_node(marker);
    return 1;
}
