// The printer of the random programs: a program tree as source in the
// dialect.
#include <cctype>
#include <cstdio>
#include <string>

#include "randprog_tree.h"

namespace zek_randprog {

namespace {

class Printer {
public:
    explicit Printer(const Tree& tree)
        : m_chip(*tree.chip), m_shape(tree.shape), m_irq(tree.irq), m_vars(tree.vars), m_functions(tree.functions),
          m_declared(tree.declared), m_main(tree.main), m_handler(tree.handler), m_interrupts(tree.interrupts) {}

    std::string source() const;

private:
    std::string text(const ExprP& e) const;
    std::string text(const CondP& c) const;
    void print(const Body& b, int indent, std::string& out) const;
    // The body inside braces the statement prints: a block alone declares its
    // local in them.
    void print_braced(const Body& b, int indent, std::string& out) const;
    std::string block_local(const Stmt& block) const;
    void print(const StmtP& st, int indent, std::string& out) const;
    std::string declaration(const Variable& v) const;
    void print_asm(const Stmt& st, const std::string& pad, std::string& out) const;

    const Chip& m_chip;
    const Shape& m_shape;
    const Irq m_irq;
    const std::vector<Variable>& m_vars;
    const std::vector<Function>& m_functions;
    const std::vector<int>& m_declared;
    const Body& m_main;
    const Body& m_handler;
    const unsigned m_interrupts;
};

std::string Printer::source() const {
    const bool irq = m_irq != Irq::None;
    const int count = static_cast<int>(m_functions.size());
    std::string out;
    out += "// random program: chip " + std::string(m_chip.name) + ", shape " + m_shape.name + "\n";
    for (int v : m_declared) out += declaration(m_vars[v]);
    for (int f = count - 1; f >= 0; --f) {
        const Function& fn = m_functions[f];
        static const char* const types[] = {"void", "char", "int"};
        out += std::string(types[fn.result]) + " " + fn.name + "(";
        for (std::size_t i = 0; i < fn.params.size(); ++i)
            out +=
                std::string(i ? ", " : "") + (m_vars[fn.params[i]].wide ? "int " : "char ") + m_vars[fn.params[i]].name;
        out += ")";
        if (fn.address >= 0) {
            char at[16];
            std::snprintf(at, sizeof at, " @ 0x%lX", static_cast<unsigned long>(fn.address));
            out += at;
        }
        out += "\n{\n";
        for (int l : fn.locals) out += "    " + declaration(m_vars[l]);
        for (int c : fn.counters) out += "    " + declaration(m_vars[c]);
        out += "    " + declaration(m_vars[fn.index_cell]);
        print(fn.body, 1, out);
        out += "}\n";
    }
    if (irq) {
        out += "void interrupt(void)\n{\n";
        if (m_chip.core == Core::Pic14)
            out += m_irq == Irq::Port ? "    clear_bit(INTCON, 1);\n" : "    clear_bit(INTCON, 2);\n";
        out += "    if (hcount != " + std::to_string(m_interrupts) + ") {\n";
        print(m_handler, 2, out);
        out += "        hcount++;\n    }\n}\n";
    }
    out += "void main(void)\n{\n";
    print(m_main, 1, out);
    if (irq && m_chip.core == Core::Pic14) out += "    INTCON = 0;\n";
    out += "asm: end_of_test\n    while (1) ;\n}\n";
    return out;
}

std::string Printer::text(const ExprP& e) const {
    switch (e->kind) {
    case Expr::Num: return std::to_string(e->num);
    case Expr::Var: return m_vars[e->var].name;
    case Expr::Inv: return "~" + m_vars[e->var].name;
    case Expr::Step: return e->pre ? e->op + m_vars[e->var].name : m_vars[e->var].name + e->op;
    case Expr::Elem: return m_vars[e->var].name + "[" + text(e->l) + "]";
    case Expr::Port: return m_chip.core == Core::Sx ? "RB" : "PORTB";
    case Expr::Call: {
        std::string s = m_functions[e->var].name + "(";
        for (std::size_t i = 0; i < e->args.size(); ++i) s += (i ? ", " : "") + text(e->args[i]);
        return s + ")";
    }
    case Expr::Fold:
        if (e->op == "~") return "(~" + text(e->l) + ")";
        break;
    case Expr::Bin: break;
    }
    return "(" + text(e->l) + " " + e->op + " " + text(e->r) + ")";
}

std::string Printer::text(const CondP& c) const {
    switch (c->kind) {
    case Cond::And: return "(" + text(c->a) + ") && (" + text(c->b) + ")";
    case Cond::Or: return "(" + text(c->a) + ") || (" + text(c->b) + ")";
    case Cond::Not: return "!(" + text(c->a) + ")";
    case Cond::Cmp: break;
    }
    return text(c->l) + " " + c->op + " " + text(c->r);
}

std::string Printer::declaration(const Variable& v) const {
    std::string s = v.length ? "char " : (v.wide ? "int " : "char ");
    s += v.name;
    if (v.length) s += "[" + std::to_string(v.length) + "]";
    if (v.address >= 0) {
        char at[16];
        std::snprintf(at, sizeof at, " @ 0x%X", static_cast<unsigned>(v.address));
        s += at;
    }
    if (!v.init.empty()) {
        if (v.length) {
            s += " = {";
            for (std::size_t i = 0; i < v.init.size(); ++i) s += (i ? ", " : "") + std::to_string(v.init[i]);
            s += "}";
        } else {
            s += " = " + std::to_string(v.init[0]);
        }
    }
    return s + ";\n";
}

void Printer::print(const Body& b, int indent, std::string& out) const {
    for (const StmtP& st : b) print(st, indent, out);
}

std::string Printer::block_local(const Stmt& block) const {
    return (m_vars[block.var].wide ? "int " : "char ") + m_vars[block.var].name + " = " + text(block.e) + ";\n";
}

void Printer::print_braced(const Body& b, int indent, std::string& out) const {
    if (b.size() == 1 && b[0]->kind == Stmt::Block) {
        out += std::string(static_cast<std::size_t>(indent) * 4, ' ') + block_local(*b[0]);
        print(b[0]->body, indent, out);
        return;
    }
    print(b, indent, out);
}

void Printer::print(const StmtP& st, int indent, std::string& out) const {
    const std::string pad(static_cast<std::size_t>(indent) * 4, ' ');
    switch (st->kind) {
    case Stmt::Assign: out += pad + m_vars[st->var].name + " = " + text(st->e) + ";\n"; return;
    case Stmt::Store: out += pad + m_vars[st->var].name + "[" + text(st->index) + "] = " + text(st->e) + ";\n"; return;
    case Stmt::CallStmt: out += pad + text(st->e) + ";\n"; return;
    case Stmt::Step: out += pad + m_vars[st->var].name + st->op + ";\n"; return;
    case Stmt::Compound: out += pad + m_vars[st->var].name + " " + st->op + " " + text(st->e) + ";\n"; return;
    case Stmt::If:
        if (st->op == "pair") {
            print(st->body, indent, out);
            return;
        }
        out += pad + "if (" + text(st->c) + ") {\n";
        print_braced(st->body, indent + 1, out);
        if (!st->other.empty()) {
            out += pad + "} else {\n";
            print(st->other, indent + 1, out);
        }
        out += pad + "}\n";
        return;
    case Stmt::For: {
        const std::string& c = m_vars[st->var].name;
        out += pad + "for (" + c + " = 0; " + c + " < " + std::to_string(st->count) + "; " + c + "++) {\n";
        print_braced(st->body, indent + 1, out);
        out += pad + "}\n";
        return;
    }
    case Stmt::While: {
        const std::string& c = m_vars[st->var].name;
        out += pad + c + " = 0;\n" + pad + "while (" + c + " != " + std::to_string(st->count) + ") {\n";
        out += pad + "    " + c + "++;\n";
        print(st->body, indent + 1, out);
        out += pad + "}\n";
        return;
    }
    case Stmt::Switch:
        out += pad + "switch (" + text(st->e) + ") {\n";
        for (const auto& [labels, body] : st->cases) {
            for (unsigned l : labels) out += pad + "case " + std::to_string(l) + ":\n";
            print(body, indent + 1, out);
            out += pad + "    break;\n";
        }
        if (!st->fallback.empty()) {
            out += pad + "default:\n";
            print(st->fallback, indent + 1, out);
            out += pad + "    break;\n";
        }
        out += pad + "}\n";
        return;
    case Stmt::StepWhile:
        out += pad + "while (" + text(st->c) + ") {\n";
        print(st->body, indent + 1, out);
        out += pad + "}\n";
        return;
    case Stmt::Block:
        out += pad + "{\n" + pad + "    " + block_local(*st);
        print(st->body, indent + 1, out);
        out += pad + "}\n";
        return;
    case Stmt::Asm: print_asm(*st, pad, out); return;
    case Stmt::Break: out += pad + "break;\n"; return;
    case Stmt::Continue: out += pad + "continue;\n"; return;
    case Stmt::Return: out += pad + "return " + text(st->e) + ";\n"; return;
    case Stmt::Wait:
        if (st->count == 0) {  // the interrupts begin
            // The PICs: TMR0 from the instruction clock, or a rising edge on RB0.
            if (m_chip.core == Core::Pic14 && m_irq == Irq::Port)
                out += pad + "OPTION_REG = 0xC8;\n" + pad + "INTCON = 0x90;\n";
            else if (m_chip.core == Core::Pic14)
                out += pad + "OPTION_REG = 0x88;\n" + pad + "INTCON = 0xA0;\n";
            out += "asm: irq_on\n";
            return;
        }
        out += pad + "while (hcount != " + std::to_string(st->count) + ") ;\n";
        return;
    }
}

// The mnemonic in lower case, in capitals, or with its first letter a capital.
std::string spelled(std::string mnemonic, unsigned spelling) {
    for (std::size_t i = 0; i < mnemonic.size(); ++i)
        if (spelling == 1 || (spelling == 2 && i == 0))
            mnemonic[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(mnemonic[i])));
    return mnemonic;
}

// Inline assembly: each instruction an `asm` line, each label an `asm:` line
// in the first column, alone or with the instruction after it.
void Printer::print_asm(const Stmt& st, const std::string& pad, std::string& out) const {
    const bool sx = m_chip.core == Core::Sx;
    for (const Stmt::AsmOp& op : st.asm_ops) {
        const auto line = [&](const std::string& mnemonic, const std::string& operands) {
            out += pad + "asm " + spelled(mnemonic, op.spelling) + (operands.empty() ? "" : " " + operands) + "\n";
        };
        const std::string var = "_" + m_vars[op.var].name;
        // Numbers in hexadecimal: a PIC's assembler reads a bare number so.
        char literal[8];
        std::snprintf(literal, sizeof literal, "0x%02X", op.num & 0xFFu);
        // On the SX a cell is named after its bank line; a bank line right
        // after a label only where the switch asks for it.
        // On a PIC of several banks the cell inline code works on lies in
        // the bank its address gives (unless every bank reaches it), and the
        // code selects that bank itself: RP0 and RP1 of STATUS on a 14-bit
        // chip, bits 5 and 6 of FSR on a 12-bit one.
        const auto bank = [&](const std::string& cell) {
            if (sx) {
                line("bank", cell);
                return;
            }
            const int address = m_vars[op.var].address;
            if (!m_chip.banked || cell != var || address < 0 || address == m_chip.shared_cell) return;
            const bool fourteen = m_chip.core == Core::Pic14;
            const unsigned b = (static_cast<unsigned>(address) >> (fourteen ? 7 : 5)) & 3u;
            line(b & 1u ? "bsf" : "bcf", fourteen ? "STATUS, RP0" : "FSR, 5");
            if (m_chip.banks > 2) line(b & 2u ? "bsf" : "bcf", fourteen ? "STATUS, RP1" : "FSR, 6");
        };
        const auto load = [&] { sx ? line("mov", std::string("w, #") + literal) : line("movlw", literal); };
        const auto increment = [&](const std::string& cell) {
            bank(cell);
            sx ? line("inc", cell) : line("incf", cell + ", F");
        };
        const auto label = [&] {
            if (op.same_line || (sx && !op.bank_after_label))
                out += "asm: " + op.label + "    " + spelled("nop", op.spelling) + "\n";
            else
                out += "asm: " + op.label + "\n";
        };
        switch (op.kind) {
        case Stmt::AsmOp::Add:
            load();
            bank(var);
            sx ? line("add", var + ", w") : line("addwf", var + ", F");
            break;
        case Stmt::AsmOp::Xor:
            load();
            bank(var);
            sx ? line("xor", var + ", w") : line("xorwf", var + ", F");
            break;
        case Stmt::AsmOp::Inc:
        case Stmt::AsmOp::Bank: increment(var); break;
        case Stmt::AsmOp::Skip:
            // On a PIC the bank is selected before the jump, so that the
            // label is reached with it selected either way.
            if (!sx) bank(var);
            line(sx ? "jmp" : "goto", op.label);
            sx ? increment(var) : line("incf", var + ", F");
            if (op.other >= 0 && op.same_line && sx) {
                // The bank line on the label's own line.
                const std::string other = "_" + m_vars[op.other].name;
                out += "asm: " + op.label + "    " + spelled("bank", op.spelling) + " " + other + "\n";
                line("inc", other);
                break;
            }
            label();
            if (op.other >= 0) increment("_" + m_vars[op.other].name);
            break;
        case Stmt::AsmOp::Rel:
            // The jump skips one word: the bank line goes in front of it.
            bank(var);
            line(sx ? "jmp" : "goto", "$+2");
            sx ? line("inc", var) : line("incf", var + ", F");
            break;
        case Stmt::AsmOp::Call:
            if (op.label.empty())
                line("call", "_" + m_functions[op.num].name);
            else
                out +=
                    "asm: " + op.label + "    " + spelled("call", op.spelling) + " _" + m_functions[op.num].name + "\n";
            break;
        case Stmt::AsmOp::Table: {
            line(sx ? "jmp" : "goto", op.skip);
            out += "asm: " + op.label + "    " +
                   (sx ? spelled("add", op.spelling) + " pc, w" : spelled("addwf", op.spelling) + " PCL, F") + "\n";
            for (unsigned entry : op.table) {
                char value[8];
                std::snprintf(value, sizeof value, "0x%02X", entry);
                line(sx ? "retw" : "retlw", value);
            }
            out += "asm: " + op.skip + "    " + spelled("nop", op.spelling) + "\n";
            char index[8];
            std::snprintf(index, sizeof index, "0x%02X", op.num);
            sx ? line("mov", std::string("w, #") + index) : line("movlw", index);
            line("call", op.label);
            bank(var);
            sx ? line("mov", var + ", w") : line("movwf", var);
            break;
        }
        case Stmt::AsmOp::Page:
            line("page", op.label);
            line("jmp", op.label);
            increment(var);
            label();
            break;
        }
    }
}

}  // namespace

std::string print_source(const Tree& tree) { return Printer(tree).source(); }

}  // namespace zek_randprog
