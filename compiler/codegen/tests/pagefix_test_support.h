// Helpers of the page-fixer, bank-pass and final-pass tests: assembly line
// lists written as texts without line ends, and a compiler object whose
// symbols have RAM addresses.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/targets/pic14/pic_target.h"
#include "compiler/codegen/tests/target_test_support.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/codegen/options/options.h"
#include "compiler/frontend/symbols/block.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"

namespace pagefix_test {

using Lines = std::vector<std::string>;

// Fills the list with the texts, each followed by "\r\n".
inline void fill(CAsmLineList& list, const Lines& lines) {
    for (const std::string& line : lines) list.add_line(line + "\r\n");
}

// The list's texts; a text that ends in "\r\n" is given without it, any other
// text with a visible "<no line end>" so that a missing line end shows.
inline Lines texts(const CAsmLineList& list) {
    Lines out;
    for (std::string text : list.texts()) {
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
            text.resize(text.size() - 2);
        else
            text += "<no line end>";
        out.push_back(text);
    }
    return out;
}

// The node whose text, without its line end, is the given one (the n-th such).
inline CListNode* find_line(const CAsmLineList& list, const std::string& text, int n = 0) {
    for (CListNode* node = next_node(&list); node; node = next_node(node))
        if (CAsmLineList::line_text(node) == text + "\r\n" && n-- == 0) return node;
    return nullptr;
}

// A scope of a function body.
class TestBlock : public CBlock {
public:
    TestBlock(CNamedList* table, CBlock* parent) : CBlock(table, parent) {}
    int parse(CListNode**, const CCompileOptions*) override { return 1; }
};

// A test with a chip, a compiler object with the 14-bit PIC target, the RAM
// map of the chip as the back end leaves it, and the reports collected; all
// of it goes with the test's compile context.
class CompilerTest : public target_test::ReportCollector {
protected:
    void SetUp() override {
        target_test::ReportCollector::SetUp();
        init_compile_options(&m_options);
        use_chip("PIC16F877");
    }

    // A fresh compiler object and RAM map for the chip.
    void use_chip(const char* name) {
        m_compiler.reset();
        device_state().current_device = find_device_by_name(name);
        ASSERT_NE(device_state().current_device, nullptr) << name;
        m_compiler = std::make_unique<CCompiler>(new CNamedList(""), new CPICTarget);
        delete device_state().ram_map;
        device_state().ram_map = create_ram_map(device_state().current_device->id);
        m_main = nullptr;
    }

    // A global variable (a register name is kept as written) at the address.
    CVariable* global(const char* name, std::uint16_t address, std::uint16_t width = 8) {
        CVariable* v = new CVariable(width, name, nullptr);
        if (!m_compiler->add_variable(v)) {
            delete v;
            ADD_FAILURE() << "variable " << name << " refused";
            return nullptr;
        }
        v->set_address(address);
        return v;
    }

    // A local variable of main (assembly name "_<name>_main").
    CVariable* local(const char* name, std::uint16_t address) {
        if (!m_main) {
            m_main = new TestBlock(new CNamedList("main"), m_compiler.get());
            m_compiler->add_function(new CFunction("main", 0, TYPE_VOID, m_main));
        }
        CVariable* v = new CVariable(8, name, nullptr);
        if (!m_main->add_variable(v)) {
            delete v;
            ADD_FAILURE() << "local " << name << " refused";
            return nullptr;
        }
        v->set_address(address);
        return v;
    }

    CFunction* function(const char* name, bool timing_critical) {
        CFunction* f = new CFunction(name, 0, TYPE_VOID, nullptr);
        f->set_timing_critical(timing_critical ? 1 : 0);
        m_compiler->add_function(f);
        return f;
    }

    CCompiler& compiler() { return *m_compiler; }

    CCompileOptions m_options{};
    std::unique_ptr<CCompiler> m_compiler;
    TestBlock* m_main = nullptr;
};

}  // namespace pagefix_test
