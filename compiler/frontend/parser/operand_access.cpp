// Operands of expressions: scalar variables with their increments, RAM array
// elements through FSR and INDF, pointer reads, constants and tables in
// program memory; and the width an expression tree predicts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/target_control_flow.h"
#include "compiler/codegen/target/target_emitters.h"
#include "compiler/codegen/target/target_layout.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/frontend/builtins/builtins.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/expression.h"
#include "compiler/frontend/parser/operand_access.h"
#include "compiler/frontend/parser/refusals.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"

namespace {

// Makes a node without operands that carries finished assembler lines. The width must be right,
// because result_width cannot look into the lines and takes m_width as it stands.
CExprNode* new_code_node(std::uint16_t width, std::int32_t uo = UO_NONE) {
    auto* node = new CExprNode(nullptr, nullptr, NODE_CODE, static_cast<std::uint16_t>(0), uo);
    node->m_width = width;
    return node;
}

}  // namespace

int array_extent(const CVariable* variable) { return variable ? variable->array_extent() : 0; }

std::uint16_t index_levels(const CVariable* variable) {
    // The cast below relies on these tests: a variable that is both an array and const is taken to
    // be a CConstArray. Null and everything else have 0 levels.
    if (!variable || !variable->is_array() || !variable->is_const()) return 0;
    return static_cast<const CConstArray*>(variable)->index_levels();
}

// Starts on the variable's name and ends on the last token of the operand: the name, a following
// `++` or `--`, or the ']' of an element. The caller gets a new node, or null after a fault, in
// which case the node has already been deleted.
CExprNode* CExpression::parse_variable(CVariable* variable, CListNode** cursor, const CCompileOptions* options,
                                       std::int32_t prefix) {
    CTarget& target = *current_target();
    CTargetEmitters& emitters = target;
    CTargetLayout& layout = target;
    const int line = token_line(*cursor, m_line);
    const std::uint16_t width = variable->bit_width();
    const char* table = variable->table_name();

    // This flag parts the two cases: when it is false the variable is handled as a scalar or a
    // pointer, otherwise as an array whose '[' must follow.
    if (!variable->is_initialised()) {
        CExprNode* node = nullptr;
        // `~` and `!` are turned into code at once, straight from the variable's cell. Other
        // prefixes stay in the leaf's m_uo, for the code that later handles the tree.
        if (prefix == UO_COMP) {
            node = new_code_node(width, UO_COMP);
            add_lines(node, emitters.emit_complement_to_temp(table, width));
        } else if (prefix == UO_L_NOT) {
            node = new_code_node(width, UO_L_NOT);
            add_lines(node, emitters.emit_bool_from_var(table, width));
        } else if (!variable->is_const() || m_deref_count == 0) {
            node = new CExprNode(nullptr, nullptr, static_cast<std::int32_t>(TK_IDENT), variable->name(), prefix);
            // The variable is noted on the leaf together with the name as written in the source;
            // result_width asks for it again through leaf_variable.
            if (const CToken* t = token_of(*cursor); t && t->m_kind == TK_IDENT)
                note_found_variable(node, variable, t->m_text.c_str());
        } else {
            // *p: the pointer's own symbol is the address.
            node = new_code_node(8);
            std::string load;
            emitters.line_load_address(table, load);
            node->add_line(load.c_str());
            // Reading INDF gives the cell whose address is in FSR, so the address has to be stored
            // and the bank lines placed before the load below.
            add_lines(node, emitters.emit_store_w(layout.fsr_name(), 0));
            // The SX takes the rest of the address from the bank line, as
            // the store through a pointer does.
            CStr bank;
            layout.line_bank_for_var(table, bank);
            if (bank.length() > 0) node->add_line(bank.c_str());
            // The indirect bank bit (IRP on a PIC with more than two banks),
            // as the store through a pointer sets it, unless the bank line
            // above has selected it.
            CStr indirect;
            layout.line_indirect_bank_for_var(table, indirect);
            // The two bank lines can be the same text, and then it is added only once.
            if (indirect.length() > 0 && std::strcmp(indirect.c_str(), bank.c_str()) != 0)
                node->add_line(indirect.c_str());
            add_lines(node, emitters.emit_load_w(layout.indf_name(), 0));
        }
        // Something must follow an operand, if only the ';', so running out of tokens here is a
        // fault.
        CListNode* next = peek_next_token(*cursor);
        if (!next) {
            delete_tree(node);
            fail(line, "Unexpected end of file");
            return nullptr;
        }
        const std::uint32_t k = token_kind(next);
        if (k == TK_INC || k == TK_DEC) {
            // An operand takes one such operator. In `++x--` the prefix is already in m_uo, so the
            // `--` is refused; `~x++` fails in the same way.
            if (node->m_uo != UO_NONE) {
                delete_tree(node);
                fail(token_line(next, line), unary_refusal(k == TK_INC ? "++" : "--", next));
                return nullptr;
            }
            node->m_uo = k == TK_INC ? UO_POST_INC : UO_POST_DEC;
            advance_token(this, cursor);
        }
        return node;
    }

    // A RAM array element.
    CExprNode* node = new_code_node(width);
    // The common way out for faults: it deletes the node, reports if there is a text and sets
    // m_error. A null text adds no report. It knows only the node, so a nested index expression
    // must be deleted before it is called.
    auto give_up = [&](int at, const char* text) -> CExprNode* {
        delete_tree(node);
        if (text) fail(at, text);
        m_error = 1;
        return nullptr;
    };
    if (!advance_token(this, cursor)) return give_up(line, "Unexpected end of file");
    if (token_kind(*cursor) != TK_LBRACKET)
        return give_up(token_line(*cursor, line), message_ring().format_str("'%s' expected", "["));
    int at = token_line(*cursor, line);
    if (!advance_token(this, cursor)) return give_up(at, "Unexpected end of file");

    std::string direct;
    const CToken* t = token_of(*cursor);
    // A literal index needs no FSR: in `a[3]` the 3 is followed by ']', so the element's operand
    // is formed now and the cursor moves to the ']'. `a[3 + i]` fails the test on the next token
    // and takes the general way. `++` and `--` are left out because they are applied through INDF
    // below.
    if (t->m_kind == TK_NUMBER && (prefix == UO_NONE || prefix == UO_COMP || prefix == UO_L_NOT) &&
        token_kind(peek_next_token(*cursor)) == TK_RBRACKET) {
        layout.element_operand(table, static_cast<int>(t->m_value), direct);
        advance_token(this, cursor);
    } else {
        int ok = 0;
        // The index is compiled as an expression of its own, which should stop on the ']' checked
        // below.
        CExpression* index = compile_nested(cursor, options, width, &ok);
        if (!ok) {
            delete index;
            return give_up(line, nullptr);
        }
        // The index's lines come first in the node, so that W holds the index when the table's
        // address is added to it. They are taken over before the index expression is deleted.
        for (CListNode* l = next_node(index->lines()); l; l = next_node(l)) node->add_line(CAsmLineList::line_text(l));
        delete index;
    }
    if (token_kind(*cursor) != TK_RBRACKET)
        return give_up(token_line(*cursor, line), message_ring().format_str("'%s' expected", "]"));

    CStr bank;
    if (direct.empty()) {
        // W goes from index to address here and is then stored in FSR. The lines up to the load of
        // INDF depend on this order.
        add_lines(node, emitters.emit_add_const_text(table));
        layout.line_bank_for_fsr(table, bank);
        if (bank.length() > 0) node->add_line(bank.c_str());
        add_lines(node, emitters.emit_store_w(layout.fsr_name(), 0));
        layout.line_indirect_bank_for_var(table, bank);
        if (bank.length() > 0) node->add_line(bank.c_str());
        const char* indf = layout.indf_name();
        // The element itself is changed before it is loaded, so a prefix operator yields the new
        // value: an element of 4 becomes 5, and 5 is what W gets.
        if (prefix == UO_PRE_INC) add_lines(node, emitters.emit_increment(indf, 8));
        if (prefix == UO_PRE_DEC) add_lines(node, emitters.emit_decrement(indf, 8));
        add_lines(node, emitters.emit_load_w(indf, 0));
    } else {
        // A direct operand is reached through the ordinary bank selection, which must come before
        // the load.
        layout.line_bank_for_var(table, bank);
        if (bank.length() > 0) node->add_line(bank.c_str());
        add_lines(node, emitters.emit_load_w(direct.c_str(), 0));
    }
    std::string buffer;
    // The value is already in W, so the operator works on W and not on a cell, as it does for a
    // scalar.
    if (prefix == UO_COMP) {
        emitters.line_complement_w(buffer);
        node->add_line(buffer.c_str());
    } else if (prefix == UO_L_NOT) {
        add_lines(node, emitters.emit_bool_from_w(8));
    }
    // A fault noted in m_error along the way also discards the node, even if no step above
    // returned early.
    if (m_error) return give_up(line, nullptr);
    return node;
}

// Reads a value from program memory and leaves it in W. A constant scalar is a call of its
// routine. A table element is a literal when index and value are known now, otherwise a call of
// the table's reader or, for a pointer parameter, of the common dispatcher. With an index the
// cursor ends on the ']', without one it stays where it was.
CExprNode* CExpression::parse_program_constant(CVariable* variable, CListNode** cursor, const CCompileOptions* options,
                                               std::int32_t prefix) {
    CTargetControlFlow& control_flow = *current_target();
    CTargetEmitters& emitters = *current_target();
    const int line = token_line(*cursor, m_line);
    CExprNode* node = new_code_node(variable->bit_width());
    auto give_up = [&](int at, const char* text) -> CExprNode* {
        delete_tree(node);
        if (text) fail(at, text);
        m_error = 1;
        return nullptr;
    };

    if (!variable->is_const()) {
        // A constant scalar: its routine returns the value.
        std::string call;
        control_flow.line_call(variable->table_name(), call);
        node->add_line(call.c_str());
    } else {
        auto* table = static_cast<CConstArray*>(variable);
        // The number of brackets still due: each `*` already seen replaces one. One level without
        // `*` gives 1, and with one `*` it gives 0, so no bracket is read.
        const int n = static_cast<int>(index_levels(variable)) - static_cast<int>(m_deref_count);
        if (n > 1) return give_up(line, "Too many indexes");
        bool known = false;
        bool wide_index = false;
        if (n == 1) {
            if (!advance_token(this, cursor)) return give_up(line, "Unexpected end of file");
            if (token_kind(*cursor) != TK_LBRACKET)
                return give_up(token_line(*cursor, line), message_ring().format_str("'%s' expected", "["));
            const int at = token_line(*cursor, line);
            if (!advance_token(this, cursor)) return give_up(at, "Unexpected end of file");
            // Past 256 entries the index needs its high byte too.
            wide_index = table->table_entries() > 256;
            int ok = 0;
            // With 256 entries the last index is 255, which fits a byte. With 257 it is 256, so
            // the index is compiled with 16 bits.
            CExpression* index = compile_nested(cursor, options, wide_index ? 16 : variable->bit_width(), &ok);
            if (!ok) {
                delete index;
                return give_up(line, nullptr);
            }
            // NO_TABLE_VALUE stands for a value not known at this point, whether because the index
            // is not constant or because the table gives none. The element is then read at run
            // time.
            const std::uint32_t value =
                index->is_constant() ? table->table_value(index->constant_value()) : NO_TABLE_VALUE;
            if (value != NO_TABLE_VALUE) {
                // With the value known, a single load replaces the index code and the call.
                std::string load;
                emitters.line_load_const(static_cast<std::uint16_t>(value), load);
                node->add_line(load.c_str());
                known = true;
            } else {
                // The index code leaves the index in W for the read that follows.
                for (CListNode* l = next_node(index->lines()); l; l = next_node(l))
                    node->add_line(CAsmLineList::line_text(l));
            }
            delete index;
            if (token_kind(*cursor) != TK_RBRACKET)
                return give_up(token_line(*cursor, line), message_ring().format_str("'%s' expected", "]"));
        }
        if (!known && !variable->array_extent()) {
            // The reader's name is built from the table number, so a negative number has to be
            // caught first.
            if (table->table_number() < 0) return give_up(line, "Internal error #e32");
            char name[16];
            hidden_table_name(table->table_number(), name, sizeof name);
            // Either emitter may give null; then no preparation is added and the call below does
            // the whole read.
            if (wide_index) {
                // The index's high byte waits in the first free temporary.
                if (CLineArrayPtr read = control_flow.emit_wide_const_table_read(name))
                    add_lines(node, std::move(read));
            } else if (CLineArrayPtr read = control_flow.emit_const_table_read(name)) {
                // The index waits in a temporary while the jump is prepared.
                add_lines(node, emitters.emit_store_w(TMP_NEW, 0));
                // The preparation may change W, which is why the index is stored before it and
                // loaded again after it, just ahead of the call.
                add_lines(node, std::move(read));
                add_lines(node, emitters.emit_load_w(TMP_RELEASE, 0));
            }
            std::string call;
            control_flow.line_call(name, call);
            node->add_line(call.c_str());
        } else if (!known) {
            if (variable->bit_width() != 8 || !variable->is_const())
                return give_up(line, "Function can have only 'const char*' pointer parameter type");
            // The index leaves W first, because the next load puts the pointer there. The
            // dispatcher thus finds the index in its cell and the pointer in W; the pointer is the
            // value that pass_const_pointer stored for the parameter.
            add_lines(node, emitters.emit_store_w("__const_ptr__param00", 0));
            add_lines(node, emitters.emit_load_w(variable->table_name(), 0));
            std::string call;
            control_flow.line_call("const_param__code", call);
            node->add_line(call.c_str());
            // The index cell is declared at the first such read and found by later ones. Its
            // symbol has one leading underscore less than the name used in the code above.
            if (!find_symbol("_const_ptr__param00", 0) && !current_compiler().find_symbol("_const_ptr__param00", 0)) {
                auto* cell = new CVariable(8, "_const_ptr__param00", nullptr);
                // On success the compiler keeps the cell; if it is refused, it has to be deleted
                // here.
                if (!current_compiler().add_variable(cell)) delete cell;
            }
        }
    }
    std::string buffer;
    if (prefix == UO_COMP) {
        emitters.line_complement_w(buffer);
        node->add_line(buffer.c_str());
    } else if (prefix == UO_L_NOT) {
        add_lines(node, emitters.emit_bool_from_w(8));
    }
    if (m_error) return give_up(line, nullptr);
    return node;
}

// Predicts the width of an expression's result without adding code: 8 or 16 for ordinary operands,
// 0 when nothing in the tree gives a width, such as a void function or an unknown name.
std::uint16_t CExpression::result_width(const CExprNode* node) const {
    // Down the first operands iteratively (left-associative chains can be
    // long); second operands are searched recursively, which parentheses
    // bound.
    std::uint16_t widest = 0;
    while (node) {
        switch (static_cast<std::uint32_t>(node->m_kind)) {
        case TK_EQ:
        case TK_NE:
        case TK_LT:
        case TK_GT:
        case TK_LE:
        case TK_GE:
        case TK_AND_AND:
        case TK_OR_OR:
        // A comparison or logical result takes a byte whatever its operands are; a wider operand
        // met earlier under `&`, `|` or `^` still counts.
        case TK_NOT: return std::max<std::uint16_t>(widest, 8);
        case TK_PLUS:
        // Sums and products count as 16 bits without a look at the operands, so even `char + char`
        // gives 16.
        case TK_STAR: return 16;
        case TK_MINUS:
        case TK_SLASH:
        case TK_PERCENT:
        case TK_SHL:
        case TK_SHR:
        case TK_SHL_ASSIGN:
        case TK_SHR_ASSIGN:
        case TK_AND_ASSIGN:
        case TK_OR_ASSIGN:
        // Only the first operand decides here: shifting a `char` gives 8, whatever the width of
        // the shift count.
        case TK_XOR_ASSIGN: node = node->m_op1; continue;
        case TK_AMP:
        case TK_PIPE:
        case TK_CARET:
            // Both sides count for the bitwise operators. For `c & 300` with a `char` c, the
            // second operand gives 16, then c gives 8, and the result is 16.
            widest = std::max(widest, result_width(node->m_op2));
            node = node->m_op1;
            continue;
        case TK_TILDE: return std::max(widest, node->m_width);
        // 255 still counts as 8 bits, 256 as 16.
        case TK_NUMBER: return std::max<std::uint16_t>(widest, node->m_value < 256 ? 8 : 16);
        case TK_IDENT: {
            const char* name = node->m_name.c_str();
            // One leading underscore is dropped before the lookups, so `_count` is searched as
            // `count`.
            const char* plain = name[0] == '_' ? name + 1 : name;
            std::uint16_t w = 0;
            // The order matters: a variable is taken before a function of the same name, and a
            // function before a builtin.
            if (const CVariable* v = leaf_variable(node, plain)) {
                w = v->bit_width();
            } else if (const CFunction* f = current_compiler().find_function(plain)) {
                // A void result counts as 0 and so never widens the expression.
                w = f->result_type() == TYPE_VOID ? 0 : f->result_type() == TYPE_CHAR ? 8 : 16;
            } else if (std::uint32_t type = builtin_result_type(plain)) {
                w = type == TK_CHAR ? 8 : type == TK_VOID ? 0 : 16;
            }
            return std::max(widest, w);
        }
        default:
            // Finished code has no operands to follow, so the width given to the node when it was
            // made is used. Other kinds add nothing to what was found so far.
            if (node->m_kind == NODE_CODE) return std::max(widest, node->m_width);
            return widest;
        }
    }
    // Reached when the chain of first operands ends in null, with the widest operand seen until
    // then.
    return widest;
}
