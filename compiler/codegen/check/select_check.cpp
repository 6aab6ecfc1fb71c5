/*
 * Runs a data-flow walk over the instruction list, with a CState per instruction that says which
 * select bits and which bits of W are known before it runs. The order in run() matters: the
 * landing places of computed jumps come first, since the search for the bits each routine may
 * write follows them, and the walk needs both. Only when the walk has ended does check() compare
 * the states with the page of each jump or call target and the bank of each register. Where paths
 * meet, knowledge can only shrink, so a bit counts as known only if the paths agree on it.
 */
#include "compiler/codegen/check/select_check.h"

#include "compiler/codegen/check/path_walk.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/pagefix/pic_page_fixer.h"
#include "compiler/codegen/target/compile_services.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

using namespace asm_text;

namespace {

using Flow = CSelectInstruction::Flow;

// With five select bits this is 0x1F, the answer for a callee whose writes are not known.
constexpr std::uint8_t ALL_BITS = (1u << SELECT_BITS) - 1;

// What is known at one instruction: each select bit known 0, known 1 or
// unknown, and so each bit of W (two paths that load W with a page's high
// address byte and with one more still agree on its page bits).
struct CState {
    // A bit that is not known must be 0 in the value too, for the select bits and for W alike. The
    // comparison below goes field by field, so a stale value bit would make two equal states look
    // different.
    std::uint8_t known = 0;
    std::uint8_t value = 0;
    std::uint8_t w_known = 0;
    std::uint8_t w_value = 0;

    bool operator==(const CState&) const = default;

    void set(int bit, bool on) {
        known |= static_cast<std::uint8_t>(1u << bit);
        if (on)
            value |= static_cast<std::uint8_t>(1u << bit);
        else
            value &= static_cast<std::uint8_t>(~(1u << bit));
    }
    void forget(std::uint8_t mask) {
        known &= static_cast<std::uint8_t>(~mask);
        value &= static_cast<std::uint8_t>(~mask);
    }
    // What both states agree on.
    CState meet(const CState& other) const {
        // A bit stays known when both sides know it with the same value. With bits 0 and 1 known
        // on both sides and values 01 and 11, the exclusive or is 10, so only bit 0 stays known,
        // as 1.
        CState out;
        out.known = static_cast<std::uint8_t>(known & other.known & ~(value ^ other.value));
        out.value = static_cast<std::uint8_t>(value & out.known);
        out.w_known = static_cast<std::uint8_t>(w_known & other.w_known & ~(w_value ^ other.w_value));
        out.w_value = static_cast<std::uint8_t>(w_value & out.w_known);
        return out;
    }
    // Gives W only when all eight bits are known; a partly known W counts as no number here.
    std::optional<std::uint8_t> w() const {
        return w_known == 0xFF ? std::optional<std::uint8_t>(w_value) : std::nullopt;
    }
    void set_w(std::optional<std::uint8_t> v) {
        w_known = v ? 0xFF : 0;
        w_value = v ? *v : 0;
    }
    // The number that `count` bits from `first` on give when all are known.
    std::optional<int> number(int first, int count) const {
        // Bit `first` becomes the lowest bit of the number: with bank bit 0 known as 0 and bank
        // bit 1 known as 1, the result is 2. One unknown bit makes the whole number unknown, and a
        // count of 0 gives 0.
        int n = 0;
        for (int i = 0; i < count; ++i) {
            if (!(known & (1u << (first + i)))) return std::nullopt;
            if (value & (1u << (first + i))) n |= 1 << i;
        }
        return n;
    }
};

class CSelectWalk {
public:
    // The program and the setup are kept by reference and must outlive the walk. emplace keeps the
    // first entry when a name or an address comes twice.
    CSelectWalk(const CSelectProgram& program, const CSelectSetup& setup) : m_program(program), m_setup(setup) {
        for (const auto& [name, index] : program.labels) m_labels.emplace(name, index);
        for (const auto& [name, address] : program.loose_labels) m_loose.emplace(name, address);
        for (std::size_t i = 0; i < code().size(); ++i) m_by_address.emplace(code()[i].address, static_cast<int>(i));
    }

    bool run() {
        find_table_entries();
        find_routine_writes();
        walk();
        return check();
    }

private:
    const std::vector<CSelectInstruction>& code() const { return m_program.code; }
    int size() const { return static_cast<int>(code().size()); }
    const CSelectInstruction& at(int i) const { return code()[static_cast<std::size_t>(i)]; }
    int index_of_label(const std::string& name) const {
        const auto it = m_labels.find(name);
        return it == m_labels.end() ? -1 : it->second;
    }
    // Gives the index of the instruction the target stands at, or -1 when there is none.
    int target_of(const CSelectInstruction& insn) const;
    std::optional<std::uint8_t> literal(const std::string& operand) const;
    CState after(const CSelectInstruction& insn, const CState& in) const;
    void find_table_entries();
    void find_routine_writes();
    void reach(int index, const CState& state);
    void walk();
    // Hands the state an instruction runs with on to those that may run next.
    void step(int i, const CState& state);
    bool check() const;
    std::string describe(const char* what, int first, int count, const CState& state) const;
    void report(const CSelectInstruction& insn, const std::string& what) const;

    const CSelectProgram& m_program;
    const CSelectSetup& m_setup;
    std::unordered_map<std::string, int> m_labels;
    std::unordered_map<std::string, std::int32_t> m_loose;
    std::unordered_map<std::int32_t, int> m_by_address;
    // The entries a computed jump lands on, by the jump's index.
    std::unordered_map<int, std::vector<int>> m_entries;
    // The select bits that each called routine, or one it calls, may write.
    std::unordered_map<int, std::uint8_t> m_routine_writes;
    // Tells the path walk how to join the states of two paths that reach the same instruction.
    struct CMeet {
        CState operator()(const CState& a, const CState& b) const { return a.meet(b); }
    };
    CPathWalk<CState, CMeet> m_paths;
};

int CSelectWalk::target_of(const CSelectInstruction& insn) const {
    const std::string& target = insn.target;
    if (!target.empty() && target[0] == '$') {
        // The distance counts in words from the instruction's own address, so the landing place is
        // looked up by address and not by index; the two differ wherever org lines leave gaps.
        const auto it = m_by_address.find(insn.address + relative_jump_distance(target.c_str() + 1));
        return it == m_by_address.end() ? -1 : it->second;
    }
    return index_of_label(target);
}

// Reads the operand forms it knows and cuts the number to its low byte. Any other form gives
// nothing, which leaves W unknown instead of wrongly known.
std::optional<std::uint8_t> CSelectWalk::literal(const std::string& operand) const {
    auto byte = [](std::int32_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
    if (operand.size() > 3 && operand.compare(0, 2, "D'") == 0 && operand.back() == '\'')
        return byte(read_decimal(operand.c_str() + 2));
    if (!operand.empty() && operand.find_first_not_of("0123456789") == std::string::npos)
        return byte(read_decimal(operand.c_str()));
    if (operand.compare(0, 2, "0x") == 0 || operand.compare(0, 2, "0X") == 0)
        return byte(read_address(operand.c_str()));
    // HIGH(label) and HIGH(label+n): the high byte of the label's address.
    if (operand.compare(0, 5, "HIGH(") == 0 && operand.back() == ')') {
        // Takes off the five characters of `HIGH(` and the closing bracket: `HIGH(_f+3)` leaves
        // `_f+3`.
        const std::string inner = operand.substr(5, operand.size() - 6);
        const std::size_t plus = inner.find('+');
        const int index = index_of_label(inner.substr(0, plus));
        if (index < 0) return std::nullopt;
        const std::int32_t offset = plus == std::string::npos ? 0 : read_decimal(inner.c_str() + plus + 1);
        // The offset is added before the shift, so that it can carry into the high byte: a label
        // at 0x1FE with +3 gives 0x201, whose high byte is 2.
        return byte((at(index).address + offset) >> 8);
    }
    return std::nullopt;
}

// Works out the state behind an instruction from the one before it. Forgetting comes first, so a
// bit that the instruction both forgets and sets ends up known.
CState CSelectWalk::after(const CSelectInstruction& insn, const CState& in) const {
    CState out = in;
    out.forget(insn.forget_mask);
    for (int bit = 0; bit < SELECT_BITS; ++bit) {
        if (insn.set_mask & (1u << bit)) out.set(bit, (insn.set_value >> bit) & 1);
        if (insn.from_w_mask & (1u << bit)) {
            // Reads W from `in`, the value before the instruction, because `out` is given its new
            // W only further down. If select bit 0 takes bit 5 of W and W is known to be 0x20, the
            // bit becomes a known 1.
            if ((in.w_known >> insn.w_bit[bit]) & 1)
                out.set(bit, (in.w_value >> insn.w_bit[bit]) & 1);
            else
                out.forget(static_cast<std::uint8_t>(1u << bit));
        }
    }
    switch (insn.w) {
    case CSelectInstruction::W::keep: break;
    case CSelectInstruction::W::unknown: out.set_w(std::nullopt); break;
    case CSelectInstruction::W::load:
        out.set_w(literal(insn.literal));
        // Bits outside the load mask are cleared in both fields, which keeps unknown bits at value
        // 0.
        out.w_known &= insn.w_load_mask;
        out.w_value &= insn.w_load_mask;
        break;
    case CSelectInstruction::W::add: {
        const std::optional<std::uint8_t> n = literal(insn.literal);
        const std::optional<std::uint8_t> w = in.w();
        // The sum needs every bit of W, since a carry out of an unknown bit could change the bits
        // above it. It wraps at eight bits: 0xF0 plus 0x20 gives 0x10.
        out.set_w(w && n ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*w + *n)) : std::nullopt);
        break;
    }
    }
    return out;
}

void CSelectWalk::find_table_entries() {
    // A computed jump lands on the instruction after it and on every
    // instruction after an unguarded jump or return that follows, up to the
    // next label: the entries of a table or of a dispatcher.
    std::vector<bool> labelled(code().size());
    for (const auto& [name, index] : m_labels)
        if (index >= 0 && index < size()) labelled[static_cast<std::size_t>(index)] = true;
    for (int i = 0; i < size(); ++i) {
        if (!at(i).computed) continue;
        std::vector<int>& entries = m_entries[i];
        bool entry = true;
        for (int j = i + 1; j < size(); ++j) {
            // A label right after the computed jump may be the table's own and does not end the
            // table; a label on any later instruction does.
            if (j > i + 1 && labelled[static_cast<std::size_t>(j)]) break;
            if (entry) entries.push_back(j);
            const Flow flow = at(j).flow;
            // A jump or return behind a skip is conditional, so the code may run past it and what
            // follows is no new entry. In a row of load and jump pairs, only the loads become
            // entries.
            entry = !at(j - 1).skip && (flow == Flow::jump || flow == Flow::leave);
        }
    }
}

// Collects for each called routine a mask of the bits it may write, first from its own code and
// then from its callees. It needs m_entries, or code behind a computed jump would be missed.
void CSelectWalk::find_routine_writes() {
    // The select bits each routine's own code writes, and the routines it
    // calls, over every instruction its entry reaches.
    for (const CSelectInstruction& insn : code())
        if (insn.flow == Flow::call) m_routine_writes.emplace(target_of(insn), 0);
    // Drops the key that targets without an instruction share. Calls to them then find no mask and
    // count as writing every bit.
    m_routine_writes.erase(-1);
    std::unordered_map<int, std::vector<int>> calls;
    for (auto& [entry, mask] : m_routine_writes) {
        std::vector<bool> seen(code().size());
        std::vector<int> work{entry};
        while (!work.empty()) {
            const int i = work.back();
            work.pop_back();
            // Successors are pushed without a range test, so -1 and indexes past the end are
            // dropped here. The `seen` flags end the search in loops.
            if (i < 0 || i >= size() || seen[static_cast<std::size_t>(i)]) continue;
            seen[static_cast<std::size_t>(i)] = true;
            const CSelectInstruction& insn = at(i);
            mask |= insn.set_mask | insn.forget_mask | insn.from_w_mask;
            // A call is noted and not entered; the callee's bits are added by the rounds below.
            if (insn.flow == Flow::call) calls[entry].push_back(target_of(insn));
            if (insn.flow == Flow::jump) work.push_back(target_of(insn));
            if (insn.flow == Flow::next || insn.flow == Flow::call) work.push_back(i + 1);
            if (insn.skip) work.push_back(i + 2);
            const auto entries = m_entries.find(i);
            if (entries != m_entries.end()) work.insert(work.end(), entries->second.begin(), entries->second.end());
        }
    }
    // Repeats until no mask grows, because bits may have to travel up several calls: if A calls B
    // and B calls C, a bit written in C may reach A only in a later round. Masks only gain bits,
    // so this ends for recursive routines as well.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto& [entry, mask] : m_routine_writes)
            for (int callee : calls[entry]) {
                const auto it = m_routine_writes.find(callee);
                const std::uint8_t more = it == m_routine_writes.end() ? ALL_BITS : it->second;
                if ((mask | more) != mask) {
                    mask = static_cast<std::uint8_t>(mask | more);
                    changed = true;
                }
            }
    }
}

// Drops the -1 of an unresolved target or of an absent reset or interrupt entry.
void CSelectWalk::reach(int index, const CState& state) {
    if (index >= 0) m_paths.reach(static_cast<std::size_t>(index), state);
}

void CSelectWalk::walk() {
    m_paths.start(code().size());
    CState reset;
    for (int bit = 0; bit < SELECT_BITS; ++bit)
        if (m_setup.cleared_at_reset & (1u << bit)) reset.set(bit, false);
    reach(m_setup.reset, reset);
    CState interrupt;
    for (int bit = 0; bit < SELECT_BITS; ++bit)
        if (m_setup.cleared_at_interrupt & (1u << bit)) interrupt.set(bit, false);
    reach(m_setup.interrupt, interrupt);
    // A routine starts with the page its call selected, and nothing else.
    for (const auto& [entry, mask] : m_routine_writes) {
        CState start;
        // With pages of 0x800 words, a routine at 0xA00 lies in page 1, so page bit 0 starts as 1
        // and the other page bits in use as 0. This may be assumed because check() tests the page
        // at every call it finds reached.
        const std::int32_t page = at(entry).address / m_setup.page_words;
        for (int i = 0; i < m_setup.page_bits; ++i) start.set(SELECT_PAGE0 + i, (page >> i) & 1);
        reach(entry, start);
    }
    m_paths.run([this](std::size_t index, const CState& state) { step(static_cast<int>(index), state); });
}

void CSelectWalk::step(int i, const CState& state) {
    const CSelectInstruction& insn = at(i);
    CState out = after(insn, state);
    // The state handed past the skipped instruction already holds this instruction's own writes.
    if (insn.skip) reach(i + 2, out);
    switch (insn.flow) {
    case Flow::next: reach(i + 1, out); break;
    case Flow::jump: reach(target_of(insn), out); break;
    case Flow::call: {
        const auto it = m_routine_writes.find(target_of(insn));
        CState back = out;
        // Bits that neither the routine nor its callees write keep what was known before the call.
        // W is dropped in any case.
        back.forget(it == m_routine_writes.end() ? ALL_BITS : it->second);
        back.set_w(std::nullopt);
        reach(i + 1, back);
        break;
    }
    case Flow::leave: break;
    }
    const auto entries = m_entries.find(i);
    // The entries are reached whatever the flow says, so a computed jump whose flow is `leave`
    // still leads into its table. Its W is not carried along.
    if (entries != m_entries.end()) {
        out.set_w(std::nullopt);
        for (int entry : entries->second) reach(entry, out);
    }
}

std::string CSelectWalk::describe(const char* what, int first, int count, const CState& state) const {
    const std::optional<int> n = state.number(first, count);
    if (!n) return std::string("no known ") + what;
    return std::string(what) + " " + std::to_string(*n);
}

void CSelectWalk::report(const CSelectInstruction& insn, const std::string& what) const {
    const std::string shown = "'" + without_line_end(skip_blanks(text_of(insn.node))) + "' " + what;
    // A line of the program's own inline assembly is refused at its source
    // line; a line the compiler wrote is the compiler's fault.
    if (inline_source_line_of(text_of(insn.node)) >= 0) {
        report_line_fault(text_of(insn.node), shown);
        return;
    }
    const std::string text = "internal error: line " + std::to_string(insn.line) + " ('" +
                             without_line_end(skip_blanks(text_of(insn.node))) + "') " + what;
    report_assembler_error(message_ring().put_text(text.c_str()));
}

// Tests the state before each instruction, as an instruction's own writes come too late for its
// own jump or register access. It runs after the walk, because a path that arrives late may still
// take knowledge away. The first fault in list order is reported and ends the check.
bool CSelectWalk::check() const {
    for (int i = 0; i < size(); ++i) {
        if (!m_paths.in(static_cast<std::size_t>(i))) continue;  // never runs
        const CSelectInstruction& insn = at(i);
        const CState& in = *m_paths.in(static_cast<std::size_t>(i));
        const int pages = m_setup.page_bits;
        if ((insn.flow == Flow::jump || insn.flow == Flow::call) && pages > 0) {
            const int target = target_of(insn);
            // A loose label has an address but no instruction, so its page can be tested although
            // the walk does not go there. A target found in neither table gets no page test.
            const auto loose = target < 0 ? m_loose.find(insn.target) : m_loose.end();
            if (target >= 0 || loose != m_loose.end()) {
                const std::int32_t page = (target >= 0 ? at(target).address : loose->second) / m_setup.page_words;
                const std::optional<int> selected = in.number(SELECT_PAGE0, pages);
                // An unknown page bit is a fault just like a wrong one. The page is cut to the
                // bits the chip uses, since `selected` holds no more: with one page bit, page 2 is
                // compared as 0.
                if (!selected || *selected != (page & ((1 << pages) - 1))) {
                    report(insn, "reaches " + insn.target + " in page " + std::to_string(page) + " while " +
                                     describe("page", SELECT_PAGE0, pages, in) + " is selected");
                    return false;
                }
            }
        }
        const int banks = m_setup.bank_bits;
        if (insn.bank && banks > 0) {
            const std::optional<int> selected = in.number(SELECT_BANK0, banks);
            // The bank is cut in the same way: with one bank bit, bank 3 is compared as 1.
            if (!selected || *selected != (*insn.bank & ((1 << banks) - 1))) {
                report(insn, "works on " + insn.operand + " in bank " + std::to_string(*insn.bank) + " while " +
                                 describe("bank", SELECT_BANK0, banks, in) + " is selected");
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool check_select_bits(const CSelectProgram& program, const CSelectSetup& setup) {
    // With neither entry nothing is walked, not even the called routines, and the result is true
    // without any test.
    if (setup.reset < 0 && setup.interrupt < 0) return true;
    CSelectWalk walk(program, setup);
    return walk.run();
}
