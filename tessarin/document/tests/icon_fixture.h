// Icons with chosen fields, a chip to generate their C for, and a macro
// flowline that holds every icon kind, nested in decisions and loops.
#pragma once

#include "tessarin/document/calculation_cmd.h"
#include "tessarin/document/c_code_cmd.h"
#include "tessarin/document/connection_point_cmd.h"
#include "tessarin/document/decision_cmd.h"
#include "tessarin/document/delay_cmd.h"
#include "tessarin/document/device.h"
#include "tessarin/document/expr_parser.h"
#include "tessarin/document/flowline.h"
#include "tessarin/document/interrupt_cmd.h"
#include "tessarin/document/io_cmd.h"
#include "tessarin/document/loop_cmd.h"
#include "tessarin/document/macro_call_cmd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace icon_fixture {

// The variables that the fixture's icons name.
inline const std::vector<std::string>& variable_names() {
    static const std::vector<std::string> names = {"count", "d", "r", "v", "x", "y", "z"};
    return names;
}

inline VarManager variables() {
    VarManager vars;
    for (const std::string& name : variable_names()) {
        vars.AddVariable(name);
    }
    return vars;
}

// A chip of the shipped device files.
inline std::unique_ptr<KVDevice> chip(const std::string& name = "16F84") {
    // A failed lookup is only recorded, since gtest's ASSERT macros need a function returning
    // void. The null pointer still reaches the caller, so a test that dereferences the chip
    // asserts on it first.
    std::unique_ptr<KVDevice> device = CreateDevice(ZEK_BIN_DIR, name);
    EXPECT_TRUE(device) << name;
    return device;
}

// Port values, call parameters and call results go through here too, so all of them are parsed
// with the delay's LARGEST_AMOUNT as the limit.
inline KVOperand operand(const std::string& text) {
    KVOperand op;
    EXPECT_TRUE(op.SetOperand(text, KVDelayCmd::LARGEST_AMOUNT)) << text;
    return op;
}

inline std::unique_ptr<KVCalculationCmd> calculation(const std::vector<std::string>& lines) {
    auto icon = std::make_unique<KVCalculationCmd>();
    // Parse is given just the names of variable_names(), so a new test line that needs another
    // variable adds it to that list.
    const VarManager vars = variables();
    for (const std::string& text : lines) {
        auto line = std::make_unique<Calculation>();
        // A line that fails to parse is reported with its text and still added, so the icon keeps
        // one entry for each text passed in.
        EXPECT_EQ(line->Parse(text, vars), EXPR_OK) << text;
        icon->get_lines().push_back(std::move(line));
    }
    return icon;
}

inline std::unique_ptr<KVCCodeCmd> c_code(const std::string& code) {
    auto icon = std::make_unique<KVCCodeCmd>();
    icon->set_code(code);
    return icon;
}

inline std::unique_ptr<KVDecisionCmd> decision(const std::string& condition, bool swap = false,
                                               const std::string& macro = "Main") {
    auto icon = std::make_unique<KVDecisionCmd>();
    // Gives both branches their begin and end terminals and the macro's name, so it has to come
    // before a test inserts icons into them. Pass the name of the macro the decision will lie in,
    // because labels of connection points are built from it.
    icon->init_branches(macro);
    icon->set_condition(condition);
    // Unswapped, a true condition runs the right branch and a false one the lower branch; swapped,
    // it is the other way round.
    icon->set_swapped(swap);
    return icon;
}

inline std::unique_ptr<KVLoopCmd> loop(const std::string& condition, bool at_start = true,
                                       const std::string& macro = "Main") {
    auto icon = std::make_unique<KVLoopCmd>();
    icon->init_branches(macro);
    icon->set_condition(condition);
    // With false the C text is an endless while that breaks after the body when the condition is
    // false, so the body runs at least once.
    icon->set_test_at_start(at_start);
    return icon;
}

inline std::unique_ptr<KVMacroCallCmd> macro_call(const std::string& macro) {
    auto icon = std::make_unique<KVMacroCallCmd>();
    icon->set_macro_name(macro);
    return icon;
}

inline std::unique_ptr<KVMacroCallCmd> component_call(const std::string& instance, const std::string& macro,
                                                      const std::vector<std::string>& parameters,
                                                      const std::string& result = "0") {
    auto icon = macro_call(macro);
    icon->set_component_macro(true);
    icon->set_instance_name(instance);
    for (const std::string& p : parameters) {
        icon->get_parameters().push_back(std::make_unique<KVOperand>(operand(p)));
    }
    // A variable here receives the macro's return value. The default "0" is a constant, and the
    // call is then written without an assignment.
    icon->set_return_variable(operand(result));
    return icon;
}

inline std::unique_ptr<KVDelayCmd> delay(const std::string& amount, bool milliseconds = true) {
    auto icon = std::make_unique<KVDelayCmd>();
    icon->set_amount(operand(amount));
    icon->set_milliseconds(milliseconds);
    return icon;
}

// bit -1: the whole port; bit 8: masked with the mask.
inline constexpr int WHOLE = -1;
// One past the highest bit number of an eight-bit port, so it cannot be confused with bits 0 to 7.
inline constexpr int MASKED = 8;

template <class T>
std::unique_ptr<T> port_icon(int port, int bit, const std::string& op, std::uint32_t mask = 0) {
    auto icon = std::make_unique<T>();
    icon->SetPort(port);
    // This test has to come first, since MASKED is 8 and would also pass as a bit number below. A
    // negative bit such as WHOLE takes neither path and keeps the setting of a new icon, the whole
    // port. The mask is ignored unless bit is MASKED.
    if (bit == MASKED) {
        icon->set_masked(mask);
    } else if (bit >= 0) {
        icon->set_one_bit(bit);
    }
    // For an input the operand is the variable that receives the port's value; for an output it is
    // the value written.
    icon->SetOperand(operand(op));
    return icon;
}

inline std::unique_ptr<KVInputCmd> input(int port, int bit, const std::string& op, std::uint32_t mask = 0) {
    return port_icon<KVInputCmd>(port, bit, op, mask);
}

inline std::unique_ptr<KVOutputCmd> output(int port, int bit, const std::string& op, std::uint32_t mask = 0) {
    return port_icon<KVOutputCmd>(port, bit, op, mask);
}

// The source is a single bit: 1 is the timer, 2 is RB0/INT and 4 is the port B change. The
// prescaler option reaches the C text only when the timer is enabled.
inline std::unique_ptr<KVInterruptCmd> interrupt(bool enable, std::uint32_t source, std::uint32_t prescaler = 0) {
    auto icon = std::make_unique<KVInterruptCmd>();
    icon->set_enable(enable);
    icon->set_source(source);
    icon->set_prescaler_option(prescaler);
    return icon;
}

// Main: every icon kind at the outer level, in both branches of a decision,
// in loops testing at the start and at the end, and a decision inside a
// loop inside a decision. Connection point A is defined at the outer level
// and jumped to from a branch; B is defined in a branch.
inline void build_every_icon(KVFlowline& main) {
    // Creates the begin and end terminals, between which InsertAtEnd places the icons. Tests
    // address icons by position, with the begin terminal at 0 and the outer decision at 8, so an
    // icon added before that decision shifts their indexes.
    main.InitMacro("Main");
    main.InsertAtEnd(calculation({"x = y + 1", "z = x * 3"}))->SetLabel("two lines");
    main.InsertAtEnd(std::make_unique<KVConPtCmd>(true, 0));
    main.InsertAtEnd(c_code("asm nop\nTSV_x = TSV_x;"));
    main.InsertAtEnd(input(1, WHOLE, "count"));
    main.InsertAtEnd(output(0, 3, "v"));
    main.InsertAtEnd(delay("1000"));
    main.InsertAtEnd(interrupt(true, 1, 5));

    auto outer = decision("count > 3", false);
    outer->SetLabel("Outer decision");
    KVFlowline& lower = outer->lower_branch();
    lower.InsertAtEnd(input(1, 2, "y"));
    lower.InsertAtEnd(output(1, MASKED, "15", 0x0F));
    lower.InsertAtEnd(std::make_unique<KVConPtCmd>(false, 0));
    lower.InsertAtEnd(component_call("Display1", "ShowDigit", {"5", "v"}, "r"));
    KVFlowline& right = outer->right_branch();
    auto inner_loop = loop("x < 10", false);
    inner_loop->Body().InsertAtEnd(delay("d", false));
    inner_loop->Body().InsertAtEnd(calculation({"x = x + 1"}));
    auto innermost = decision("x = 5", true);
    innermost->lower_branch().InsertAtEnd(macro_call("Blink"));
    // Letter numbers count from 0 for A, so this defines B, three levels deep. The jump to it
    // stands at the outer level of main.
    innermost->right_branch().InsertAtEnd(std::make_unique<KVConPtCmd>(true, 1));
    inner_loop->Body().InsertAtEnd(std::move(innermost));
    right.InsertAtEnd(std::move(inner_loop));
    right.InsertAtEnd(interrupt(false, 4));
    main.InsertAtEnd(std::move(outer));

    auto while_loop = loop("z");
    while_loop->Body().InsertAtEnd(component_call("Display1", "Clear", {}));
    while_loop->Body().InsertAtEnd(interrupt(true, 2));
    // Mask 0x13 selects RA0, RA1 and RA4. The flowline has to stay within the 16F84's ports,
    // because one test compiles it for that chip and another expects its own port C icon to be the
    // first that does not fit.
    while_loop->Body().InsertAtEnd(input(0, MASKED, "d", 0x13));
    main.InsertAtEnd(std::move(while_loop));
    main.InsertAtEnd(std::make_unique<KVConPtCmd>(false, 1));
    main.InsertAtEnd(output(1, WHOLE, "'A'"));
    main.InsertAtEnd(delay("2", false));
}

}  // namespace icon_fixture
