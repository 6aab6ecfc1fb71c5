// The engine's steps as traces of where it stands and what each step cost:
// terminals, macro calls and step over, interrupts before and after icons,
// loops, jumps, delays, ports, component macro calls and the screens.
#include "sim_fixture.h"

#include "tessarin/document/calculation.h"

namespace {

using namespace sim_test;

// A plain icon of fixed cost: the output of a constant to the whole port B
// (7 cycles).
std::unique_ptr<KVOutputCmd> plain(const std::string& label) { return named(output(1, WHOLE, "1"), label); }

// The instruction cycles the expression parser counts for the text.
std::int64_t eval(const std::string& text, const CKelvarDoc& doc) {
    // Receives the expression's result, which is dropped: only the returned cycle count matters
    // here. The count must not depend on the variables' current values, because expected lines are
    // expanded once while x changes during the run.
    std::uint8_t value = 0;
    return Calculation::EvaluateExpression(text, value, doc.get_variables());
}

// The trace from the engine's first position on: "BEGIN Main", then
// "+<cycles> <where the step left the engine>".
std::vector<std::string> steps(KVSimEngine& engine, int limit = 40) {
    // The first entry carries no cost, since no step has run yet, so a trace of n steps has n + 1
    // lines.
    std::vector<std::string> out{describe(engine.get_current_icon(), engine.get_macro_name())};
    KVDevice& device = *engine.GetDocument().GetDevice();
    for (int i = 0; i < limit; ++i) {
        // The device's counter is read on both sides of the step, so a cost includes everything
        // the step charged, also an interrupt entered at its end.
        const std::int64_t before = device.get_cycles();
        const bool more = engine.EngineStep();
        const std::string cost = "+" + std::to_string(device.get_cycles() - before) + " ";
        // EngineStep answers false when the program has ended; there is no position to describe
        // then, so the line says "end" and the trace stops, whatever is left of the limit.
        if (!more) {
            out.push_back(cost + "end");
            break;
        }
        // The cost belongs to the icon the engine stood on before the step, while the name is
        // where it stands now: "+7 END Sub" means that the icon before END Sub cost 7.
        out.push_back(cost + describe(engine.get_current_icon(), engine.get_macro_name()));
    }
    return out;
}

using Trace = std::vector<std::string>;

// An expected line "+E(<expression>)[+<n>] <where>" stands for the cycles of
// evaluating the expression (plus n); other lines stay as they are.
Trace expand(const Trace& lines, const CKelvarDoc& doc) {
    Trace out;
    for (const std::string& line : lines) {
        // The bracket is part of the test, so a literal cost such as "+7 b" and the first line
        // "BEGIN Main" pass through unchanged.
        if (!line.starts_with("+E(")) {
            out.push_back(line);
            continue;
        }
        // The first closing bracket ends the expression, so an expression with brackets of its own
        // can't be written in an expected line. For "+E(x + 1)+1 test" close is 8, and the five
        // characters from index 3 give "x + 1".
        const std::size_t close = line.find(')');
        std::int64_t cycles = eval(line.substr(3, close - 3), doc);
        std::size_t rest = close + 1;
        // Optional fixed part after the bracket. In "+E(x + 1)+1 test" rest is 9 and the next
        // space is at 11, so the "1" between them is added and the copy resumes at " test". A
        // space must follow the number, as its position ends it.
        if (line[rest] == '+') {
            const std::size_t space = line.find(' ', rest);
            cycles += std::stoll(line.substr(rest + 1, space - rest - 1));
            rest = space;
        }
        out.push_back("+" + std::to_string(cycles) + line.substr(rest));
    }
    return out;
}

// One program and its expected trace: build fills an empty document, and expected may use the
// "+E(...)" lines that expand resolves against that same document.
struct TraceCase {
    const char* what;
    std::function<void(SimDocument&)> build;
    Trace expected;
};

// Runs each case on a document of its own, so variables, ports and cycle counts start afresh and
// the order of the cases doesn't matter.
void check_traces(const std::vector<TraceCase>& cases) {
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.what);
        SimDocument d;
        c.build(d);
        // The engine comes after build, because the Stepper resets the simulation of the macros
        // that exist at that moment and then starts the engine on the finished flowchart.
        Stepper run(d);
        // C++ doesn't fix which of the two arguments is evaluated first, so expand may see the
        // variables from before or after the run. This works as long as an expression's cost
        // doesn't change with their values.
        EXPECT_EQ(steps(*run.engine), expand(c.expected, *d.doc));
    }
}

TEST(EngineTrace, TerminalsCallsAndJumps) {
    check_traces({
        {"BEGIN and END only: the first step stands on END, the second ends the program",
         [](SimDocument&) {},
         {"BEGIN Main", "+0 END Main", "+0 end"}},
        {"a call before END: the called macro's END returns to the caller's END; Step Into on the call passes "
         "the called macro's begin terminal",
         [](SimDocument& d) {
             d.add(d.main(), named(macro_call("Sub"), "call"));
             d.add(d.macro("Sub"), plain("set"));
         },
         {"BEGIN Main", "+0 call", "+2 set", "+7 END Sub", "+0 END Main", "+0 end"}},
        {"a jump costs 2 cycles and stands on its definition, which costs nothing",
         [](SimDocument& d) {
             // The definition (true) and the jump (false) find each other through the shared
             // number 0; the labels A and goA only name them in the trace.
             d.add(d.main(), named(std::make_unique<KVConPtCmd>(true, 0), "A"));
             d.add(d.main(), named(calculation({"x = x + 1"}), "inc"));
             auto test = named(decision("x < 2"), "test");
             // The right branch is the one for a non-zero condition. x is 1 at the first test, so
             // 1 < 2 takes the jump back to A; at the second x is 2 and the engine goes on to END
             // Main.
             test->right_branch().InsertAtEnd(named(std::make_unique<KVConPtCmd>(false, 0), "goA"));
             d.add(d.main(), std::move(test));
         },
         {"BEGIN Main", "+0 A", "+0 inc", "+E(x + 1)+1 test", "+E(x < 2) goA", "+2 A", "+0 inc", "+E(x + 1)+1 test",
          "+E(x < 2) END Main", "+0 end"}},
    });
}

TEST(EngineTrace, CallStackListsTheMacrosMostRecentFirst) {
    SimDocument d;
    RecordingObserver screens;
    d.add(d.main(), named(macro_call("Outer"), "call outer"));
    d.add(d.macro("Outer"), named(macro_call("Inner"), "call inner"));
    d.add(d.macro("Inner"), plain("deep"));
    Stepper run(d, &screens);
    // The observer already has the stack before any step has run, so it is reported while the
    // engine is being created.
    EXPECT_EQ(screens.call_stack, (std::vector<std::string>{"Main"}));
    // The three steps are BEGIN Main, "call outer" and "call inner"; each call passes the called
    // macro's begin terminal, which leaves the engine on "deep".
    for (int i = 0; i < 3; ++i) run.engine->EngineStep();
    EXPECT_EQ(describe(run.engine->get_current_icon(), run.engine->get_macro_name()), "deep");
    EXPECT_EQ(screens.call_stack, (std::vector<std::string>{"Inner", "Outer", "Main"}));
    // The first of these two steps runs "deep" and stands on Inner's END; the second runs that END
    // and takes Inner off the stack.
    run.engine->EngineStep();
    run.engine->EngineStep();
    EXPECT_EQ(screens.call_stack, (std::vector<std::string>{"Outer", "Main"}));
}

// Step over a flowchart macro call: the called macro runs free until it
// returns to the icon after the call, or until a breakpoint inside halts it;
// either way the running-free flag is as it was before the step over.
TEST(EngineTrace, StepOverEndsAtTheReturnOrAtABreakpoint) {
    const struct {
        const char* breakpoint;  // label in Sub, or nullptr
        const char* halts_on;
        // Steps needed after the one that runs the call, which stands on s1. Without a breakpoint
        // they are s1, s2, s3 and END Sub, so 4; with one on s2, running s1 is enough, so 1.
        int steps_after_call;
    } cases[] = {
        {nullptr, "after", 4},
        {"s2", "s2", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.halts_on);
        SimDocument d;
        d.add(d.main(), named(macro_call("Sub"), "call"));
        d.add(d.main(), plain("after"));
        KVFlowline& sub = d.macro("Sub");
        for (const char* label : {"s1", "s2", "s3"}) {
            KVOutputCmd* icon = d.add(sub, plain(label));
            // The null test must come first: comparing a std::string with a null pointer is
            // undefined.
            if (c.breakpoint && std::string(label) == c.breakpoint) icon->SetBreakpoint(true);
        }
        Stepper run(d);
        KVSimEngine& engine = *run.engine;
        engine.EngineStep();  // BEGIN: stands on the call
        // The request acts on the next step, so the engine must already stand on the call when it
        // is made.
        engine.RequestStepOver();
        engine.EngineStep();
        // While the called macro runs, the engine is running free and not halted, and it remembers
        // the icon at which to stop again.
        EXPECT_TRUE(engine.is_running_free());
        EXPECT_FALSE(engine.is_break());
        ASSERT_NE(engine.get_step_over_return_icon(), nullptr);
        EXPECT_EQ(engine.get_step_over_return_icon()->GetLabel(), "after");
        for (int i = 0; i < c.steps_after_call; ++i) engine.EngineStep();
        EXPECT_EQ(describe(engine.get_current_icon(), engine.get_macro_name()), c.halts_on);
        EXPECT_TRUE(engine.is_break());
        // A breakpoint inside Sub drops the pending return as well, so going on from s2 doesn't
        // halt at "after" because of the old request.
        EXPECT_EQ(engine.get_step_over_return_icon(), nullptr);
        EXPECT_FALSE(engine.is_running_free());
    }
}

TEST(EngineTrace, StepOverAnIconThatCallsNoMacroIsOneStep) {
    SimDocument d;
    d.add(d.main(), plain("a"));
    d.add(d.main(), plain("b"));
    Stepper run(d);
    run.engine->EngineStep();
    run.engine->RequestStepOver();
    run.engine->EngineStep();
    EXPECT_EQ(describe(run.engine->get_current_icon(), "Main"), "b");
    // Nothing was called, so no return icon may be left behind and the engine must not be set
    // running free; otherwise a later step would act on a step over that is already done.
    EXPECT_EQ(run.engine->get_step_over_return_icon(), nullptr);
    EXPECT_FALSE(run.engine->is_running_free());
}

// A component drives RB0 (port B bit 0) and RB4 from the chosen read of its
// pins on.
PinComponent* drive_port_b(SimDocument& d, int bit, int from_read) {
    PinComponent* driver = d.attach("Driver", 1, {{1, bit}});
    // With ioInput the component's level is what the port sees, so raising it makes the edge that
    // the interrupts react to.
    driver->directions = {tessarin::ioInput};
    driver->levels = {0};
    // The counter lives in the lambda, which is why it is mutable. The level stays 1 once raised,
    // so the driver gives one edge and no more: with from_read 3 the first two reads answer 0 and
    // the later ones 1.
    driver->before_read = [from_read, reads = 0](PinComponent& self) mutable {
        if (++reads >= from_read) self.levels = {1};
    };
    return driver;
}

TEST(EngineTrace, InterruptsBeforeAndAfterIcons) {
    check_traces({
        {"an RB0 edge before an icon runs the interrupt's begin terminal as the step's icon; the icon runs after "
         "the return",
         [](SimDocument& d) {
             // The enable icon has to run before the edge comes. In the expected trace it runs in
             // the second step and the interrupt is taken in the third, in place of "a", which
             // therefore costs nothing until the engine returns to it.
             d.add(d.main(), named(interrupt(true, INT_SOURCE_INT_PIN), "enable"));
             d.add(d.main(), plain("a"));
             d.add(d.main(), plain("b"));
             d.add(d.macro(INT_PIN_INTERRUPT_MACRO), plain("isr"));
             drive_port_b(d, 0, 3);
         },
         {"BEGIN Main", "+0 enable", "+3 a", "+0 isr", "+7 END INTERRUPT_RB0INT", "+0 a", "+7 b", "+7 END Main",
          "+0 end"}},
        {"a port B change while a loop test stands next: the test runs after the interrupt",
         [](SimDocument& d) {
             d.add(d.main(), named(interrupt(true, INT_SOURCE_PORT_B), "enable"));
             auto repeat = named(loop("x < 1"), "while");
             // The body is filled before the loop is moved into the document. x goes from 0 to 1
             // here, so the test passes once and fails the second time, with the 2-cycle repeat
             // step between the two.
             repeat->Body().InsertAtEnd(named(calculation({"x = x + 1"}), "inc"));
             d.add(d.main(), std::move(repeat));
             d.add(d.macro(PORT_B_INTERRUPT_MACRO), plain("isr"));
             drive_port_b(d, 4, 3);
         },
         {"BEGIN Main", "+0 enable", "+3 while", "+0 isr", "+7 END INTERRUPT_PORTB", "+0 while", "+E(x < 1) inc",
          "+E(x + 1)+1 while", "+2 while", "+E(x < 1) END Main", "+0 end"}},
        {"an icon that passes several timer overflows is followed by one interrupt for each, as on the chip, "
         "and each interrupt costs the chip's interrupt function's 28 cycles",
         [](SimDocument& d) {
             d.add(d.main(), named(interrupt(true, INT_SOURCE_TIMER, 0), "tmr"));  // 1:2, 512 cycles
             // 2000 cycles: overflows at 512, 1024 and 1536; the three
             // interrupts' own cycles take the time past the one at 2048.
             d.add(d.main(), named(delay("2"), "wait"));
             // Runs only once, at the very end. Each "+28 isr" after "+0 a" is an interrupt taken
             // instead of this icon, whose 7 cycles would otherwise show in the cost. The first
             // one reads 2028 because it is entered in the delay's own step: 2000 + 28.
             d.add(d.main(), plain("a"));
             d.add(d.macro(TIMER_INTERRUPT_MACRO), plain("isr"));
         },
         {"BEGIN Main", "+0 tmr", "+10 wait", "+2028 isr", "+7 END INTERRUPT_TMR0", "+0 a", "+28 isr",
          "+7 END INTERRUPT_TMR0", "+0 a", "+28 isr", "+7 END INTERRUPT_TMR0", "+0 a", "+28 isr",
          "+7 END INTERRUPT_TMR0", "+0 a", "+7 END Main", "+0 end"}},
    });
}

// Only an interrupt the engine entered ends the chip's interrupt: the RB0
// interrupt macro calls the port B macro through an icon, and a new RB0 edge
// right after that call must wait for the RB0 interrupt's end.
TEST(EngineTrace, ACalledInterruptMacroLeavesTheInterruptRunning) {
    SimDocument d;
    d.add(d.main(), named(interrupt(true, INT_SOURCE_INT_PIN), "enable"));
    d.add(d.main(), plain("a"));
    d.add(d.main(), plain("b"));
    // The port B macro is empty, so stepping into it stands on its END at once, for the call's 2
    // cycles.
    d.add(d.macro(INT_PIN_INTERRUPT_MACRO), named(macro_call(PORT_B_INTERRUPT_MACRO), "call"));
    d.add(d.macro(INT_PIN_INTERRUPT_MACRO), plain("isr"));
    PinComponent* driver = d.attach("Driver", 1, {{1, 0}});
    driver->directions = {tessarin::ioInput};
    // RB0 rises at the third read, falls at the fifth (in the called macro)
    // and rises again at the sixth, while the RB0 interrupt still runs.
    driver->before_read = [reads = 0](PinComponent& self) mutable {
        ++reads;
        // The level is 0 for reads 1 and 2, 1 for 3 and 4, 0 for 5 and 1 from 6 on, which gives
        // two rising edges. If the END of the called macro ended the interrupt, the second edge
        // could enter the RB0 macro again before "isr" had run.
        self.levels = {reads >= 3 && reads != 5 ? 1 : 0};
    };
    Stepper run(d);
    // The expected trace shows the RB0 macro entered once: "isr" goes straight on to the
    // interrupt's END, and then "a" and "b" run undisturbed.
    EXPECT_EQ(steps(*run.engine),
              (Trace{"BEGIN Main", "+0 enable", "+3 a", "+0 call", "+2 END INTERRUPT_PORTB", "+0 isr",
                     "+7 END INTERRUPT_RB0INT", "+0 a", "+7 b", "+7 END Main", "+0 end"}));
}

TEST(EngineTrace, LoopsRunAsTheirTableSays) {
    // One loop and its trace in shorthand. The lines leave out the expressions, because the
    // condition is already given in the case and the increment is the same in each.
    struct Case {
        const char* what;
        bool at_start;
        const char* condition;
        bool body;  // the body increments x
        Trace expected;
    };
    // +E: the condition's evaluation; +I: the increment's.
    const Case cases[] = {
        {"while, false at the first test: only the evaluation, the body never runs",
         true,
         "x > 0",
         true,
         {"BEGIN Main", "+0 loop", "+E END Main", "+0 end"}},
        {"while, true twice: test, body, repeat step of 2 cycles, test ...",
         true,
         "x < 2",
         true,
         {"BEGIN Main", "+0 loop", "+E inc", "+I loop", "+2 loop", "+E inc", "+I loop", "+2 loop", "+E END Main",
          "+0 end"}},
        {"test at the end: the body runs once at 0 cycles before the first test",
         false,
         "x > 5",
         true,
         {"BEGIN Main", "+0 loop", "+0 inc", "+I loop", "+E END Main", "+0 end"}},
        {"test at the end, true once: a repeat costs the evaluation and 2",
         false,
         "x < 2",
         true,
         {"BEGIN Main", "+0 loop", "+0 inc", "+I loop", "+E+2 loop", "+0 inc", "+I loop", "+E END Main", "+0 end"}},
        {"an empty body with a true condition alternates a test and a 2-cycle repeat",
         true,
         "x < 1",
         false,
         {"BEGIN Main", "+0 loop", "+E loop", "+2 loop", "+E loop", "+2 loop"}},
        {"an empty body, test at the end: a repeat of 0 cycles, then the tests",
         false,
         "x < 1",
         false,
         {"BEGIN Main", "+0 loop", "+0 loop", "+E+2 loop", "+0 loop", "+E+2 loop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimDocument d;
        auto repeat = named(loop(c.condition, c.at_start), "loop");
        if (c.body) repeat->Body().InsertAtEnd(named(calculation({"x = x + 1"}), "inc"));
        d.add(d.main(), std::move(repeat));
        Stepper run(d);
        Trace expected;
        // Taken by value, since the table is const and the line is rewritten in place.
        for (std::string line : c.expected) {
            // Puts the condition in after "+E", so with "x < 2" the line "+E+2 loop" becomes "+E(x
            // < 2)+2 loop", the form that expand reads.
            if (line.starts_with("+E")) line.insert(2, "(" + std::string(c.condition) + ")");
            if (line.starts_with("+I ")) line.replace(0, 2, "+E(x + 1)+1");
            expected.push_back(line);
        }
        expected = expand(expected, *d.doc);
        // An empty body never changes x, so "x < 1" stays true and the program has no end. The
        // limit is therefore one step per expected line after the first: six lines allow five
        // steps.
        EXPECT_EQ(steps(*run.engine, static_cast<int>(expected.size()) - 1), expected);
    }
}

TEST(EngineTrace, DecisionsEnterTheChosenBranchOnlyWhenItHasIcons) {
    const struct {
        bool swap;
        const char* condition;
        bool lower_icons;
        bool right_icons;
        // Without swap a non-zero condition goes right and zero goes down; swap exchanges the two.
        // The last two cases choose a branch without icons, and the engine then stands on the icon
        // after the decision even though the other branch has one.
        const char* stands_on;
    } cases[] = {
        {false, "1", true, true, "right"}, {false, "0", true, true, "lower"},  {true, "1", true, true, "lower"},
        {true, "0", true, true, "right"},  {false, "1", true, false, "after"}, {false, "0", false, true, "after"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.condition) + (c.swap ? " swapped" : "") + " -> " + c.stands_on);
        SimDocument d;
        auto choice = named(decision(c.condition, c.swap), "choice");
        if (c.lower_icons) choice->lower_branch().InsertAtEnd(plain("lower"));
        if (c.right_icons) choice->right_branch().InsertAtEnd(plain("right"));
        d.add(d.main(), std::move(choice));
        d.add(d.main(), plain("after"));
        Stepper run(d);
        // The first step leaves BEGIN and the second evaluates the decision, so the position
        // checked next is the branch's choice.
        run.engine->EngineStep();
        run.engine->EngineStep();
        EXPECT_EQ(describe(run.engine->get_current_icon(), "Main"), c.stands_on);
        if (std::string(c.stands_on) != "after") {
            run.engine->EngineStep();  // the branch's icon, then its end returns after the decision
            EXPECT_EQ(describe(run.engine->get_current_icon(), "Main"), "after");
        }
    }
}

TEST(EngineIcons, PortAndInterruptIconsCostTheirCycles) {
    const struct {
        const char* what;
        // A function rather than an icon, because the document takes ownership of the icon through
        // a unique_ptr, which can't be copied out of a const table.
        std::function<std::unique_ptr<KVCommand>()> make;
        std::int64_t cycles;
        // A masked output changes only the bits in the mask: with 15 and mask 0x3C, 0xA5 keeps
        // 0x81 outside the mask and takes 0x0C inside it, giving 0x8D. A one-bit output only asks
        // whether the value is zero, so 9 sets bit 1 and gives 0xA7.
        std::uint8_t port_b;  // after the icon, with 0xA5 on port B before it
        // Input bits keep their place and aren't shifted down: bit 2 of 0xA5 reads as 0x04, not 1.
        // Of the mask 0x1F0 only the low byte 0xF0 shows in the result, 0xA0. Icons that aren't
        // inputs leave x at 0.
        std::uint8_t x;
    } cases[] = {
        {"input of one bit", [] { return input(1, 2, "x"); }, 12, 0xA5, 0x04},
        {"input masked", [] { return input(1, MASKED, "x", 0x1F0); }, 8, 0xA5, 0xA0},
        {"input of the whole port", [] { return input(1, WHOLE, "x"); }, 7, 0xA5, 0xA5},
        {"output of one bit, non-zero", [] { return output(1, 1, "9"); }, 16, 0xA7, 0},
        {"output of one bit, zero", [] { return output(1, 0, "0"); }, 16, 0xA4, 0},
        {"output masked", [] { return output(1, MASKED, "15", 0x3C); }, 9, 0x8D, 0},
        {"output of the whole port", [] { return output(1, WHOLE, "60"); }, 7, 0x3C, 0},
        {"output to a port the chip lacks", [] { return output(7, WHOLE, "60"); }, 7, 0xA5, 0},
        {"timer interrupt enabled", [] { return interrupt(true, INT_SOURCE_TIMER, 2); }, 10, 0xA5, 0},
        {"timer interrupt disabled", [] { return interrupt(false, INT_SOURCE_TIMER); }, 3, 0xA5, 0},
        {"RB0 interrupt enabled", [] { return interrupt(true, INT_SOURCE_INT_PIN); }, 3, 0xA5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimDocument d;
        // 165 is 0xA5, the starting level the table's results are based on.
        d.add(d.main(), output(1, WHOLE, "165"));
        d.add(d.main(), c.make());
        Stepper run(d);
        // BEGIN and the output of 165 run before the counter is read, so the measured step is the
        // tested icon alone.
        run.engine->EngineStep();
        run.engine->EngineStep();
        const std::int64_t before = d.doc->GetDevice()->get_cycles();
        run.engine->EngineStep();
        EXPECT_EQ(d.doc->GetDevice()->get_cycles() - before, c.cycles);
        EXPECT_EQ(d.doc->GetDevice()->get_ports().GetPort(1), c.port_b);
        EXPECT_EQ(d.value("x"), c.x);
    }
}

TEST(EngineIcons, TheTimerIconSetsThePrescalerAndRestartsThePeriod) {
    SimDocument d;
    d.add(d.main(), interrupt(true, INT_SOURCE_TIMER, 2));
    Stepper run(d);
    run.engine->EngineStep();
    d.doc->GetDevice()->AddCycles(100);
    run.engine->EngineStep();
    EXPECT_EQ(d.doc->GetDevice()->get_prescale(), 8);
    // Compared as a whole, so enabling the timer must not enable another interrupt too.
    EXPECT_EQ(d.doc->GetDevice()->get_interrupt_enables(), static_cast<unsigned>(INT_SOURCE_TIMER));
}

TEST(EngineIcons, DelaysChargeTheirCyclesAndWait) {
    const struct {
        const char* amount;
        bool milliseconds;
        std::int32_t clock;
        bool halted;
        // An instruction cycle is four clocks: 10 ms at 4 MHz is 10 * 1000 cycles, and 42 ms at 20
        // MHz is 42 * 5000. The case of 1000 s at 2 GHz gives 500,000,000,000 cycles, which a
        // 32-bit count can't hold.
        std::int64_t cycles;
        const char* wait;
    } cases[] = {
        {"10", true, 4000000, true, 10000, "10 ms"},
        {"2", false, 4000000, true, 2000000, "2 s"},
        {"2", false, 4000000, false, 2000000, "2 s running"},
        {"0", false, 4000000, true, 0, "0 s"},
        {"1000", false, 2000000000, true, 500000LL * 1000 * 1000, "1000 s"},
        {"x", true, 20000000, true, 5000 * 42, "42 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.amount) + (c.milliseconds ? " ms" : " s"));
        SimDocument d;
        d.doc->set_clock(c.clock);
        d.add(d.main(), calculation({"x = 42"}));
        d.add(d.main(), delay(c.amount, c.milliseconds));
        // Declared before the Stepper, so it outlives the engine that is given its address.
        FakeWait wait;
        Stepper run(d, nullptr, &wait);
        std::vector<bool> flag_during;
        // Set once the Stepper exists, because it reads the engine's flag from inside the wait.
        // That is the only moment at which the flag can be seen set.
        wait.during = [&] { flag_during.push_back(run.engine->is_delay_running()); };
        // Whether the engine is halted shows only in the wait for seconds, which is told it is
        // "running" when the engine isn't halted; the cycles charged are the same.
        run.engine->set_break(c.halted);
        run.engine->EngineStep();
        run.engine->EngineStep();
        const std::int64_t before = d.doc->GetDevice()->get_cycles();
        run.engine->EngineStep();
        EXPECT_EQ(d.doc->GetDevice()->get_cycles() - before, c.cycles);
        // Exactly one wait is expected in each case, also for an amount of 0, which charges no
        // cycles but still asks for a wait of 0 s.
        EXPECT_EQ(wait.log, std::vector<std::string>{c.wait});
        EXPECT_EQ(flag_during, std::vector<bool>{true});
        EXPECT_FALSE(run.engine->is_delay_running());
    }
}

// A component "Box1" with a function Show (three parameters) and a macro
// Clear; pin 0 on port B bit 2, pin 1 unconnected. Main sets x to 7 and then
// runs the call; the answer is the call's step's cycles.
struct BoxCall {
    // A BoxCall serves one run: a second one would append its call after the first, and the
    // measured third step would still be the first call.
    SimDocument d;
    PinComponent* box = nullptr;
    BoxCall() {
        // The position in this list is the pin's index: 0 is port B bit 2, and 1 is given -1 for
        // port and bit, as it is connected to nothing.
        box = d.attach("Box", 1, {{1, 2}, {-1, -1}});
        box->macros = {{"Show", true, {"a", "b", "c"}, "", false}, {"Clear", false, {}, "", false}};
        box->call_cycles = 10;
        box->call_result = 0x5A;
        d.add(d.main(), calculation({"x = 7"}));
    }
    std::int64_t run(std::unique_ptr<KVMacroCallCmd> call) {
        d.add(d.main(), std::move(call));
        Stepper r(d);
        r.engine->EngineStep();
        // BEGIN and the calculation are done by now, so x is 7 when the call's parameters are
        // evaluated. An error thrown by the call's step passes through to the caller of run.
        r.engine->EngineStep();
        const std::int64_t before = d.doc->GetDevice()->get_cycles();
        r.engine->EngineStep();
        return d.doc->GetDevice()->get_cycles() - before;
    }
};

TEST(EngineComponentCall, ThreeParametersAndTenCyclesCostEighteen) {
    BoxCall b;
    // Indices of the pins the call changes, with their new levels in call_levels; both go to 1,
    // though only the first has a port bit to set.
    b.box->call_affects = {0, 1};
    b.box->call_levels = {1, 1};
    // The component reports 10 cycles, and a call without parameters costs 2 by itself, as the
    // next test shows; the other 6 go to the three parameters.
    EXPECT_EQ(b.run(component_call("Box1", "Show", {"5", "x", "16"}, "y")), 18);
    // The component gets values, not texts: x arrives as 7, and "16" is read as decimal, hence
    // 0x10.
    EXPECT_EQ(b.box->calls, (std::vector<std::vector<std::uint8_t>>{{5, 7, 0x10}}));
    EXPECT_EQ(b.d.value("y"), 0x5A);
    // The changed pin on port B bit 2 is set; the unconnected one changes nothing.
    EXPECT_EQ(b.d.doc->GetDevice()->get_ports().GetPort(1), 0x04);
}

TEST(EngineComponentCall, UnknownNamesCostNothing) {
    const struct {
        const char* instance;
        const char* macro;
        std::int64_t cycles;
        std::uint8_t y;
    } cases[] = {{"Box2", "Show", 0, 0},
                 {"Box1", "Hide", 0, 0},
                 {"box1", "Show", 0, 0},
                 {"Box1", "Clear", 2, 0},
                 {"Box1", "Show", 2, 0x5A}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.instance) + "." + c.macro);
        BoxCall b;
        // With the component's own cycles at 0, what remains is the engine's charge: 2 for a call
        // that is made, 0 for one that isn't.
        b.box->call_cycles = 0;
        EXPECT_EQ(b.run(component_call(c.instance, c.macro, {}, "y")), c.cycles);
        // Clear has the same result byte ready as Show, but y stays 0: the result is stored only
        // for a function. The name "box1" fails because the instance is matched with case.
        EXPECT_EQ(b.d.value("y"), c.y);
        // The cost tells whether the component was reached, so a call that costs nothing must not
        // appear in its list either.
        EXPECT_EQ(b.box->calls.size(), c.cycles != 0 ? 1u : 0u);
    }
}

TEST(EngineComponentCall, AFailingCallNamesTheComponent) {
    BoxCall b;
    b.box->call_failure = tessarin::E_FAIL;
    try {
        b.run(component_call("Box1", "Show", {"1", "2", "3"}));
        // Reached only when the call returned normally; a ComponentError jumps past it to the
        // checks on its text.
        FAIL() << "no error";
    } catch (const ComponentError& error) {
        EXPECT_NE(std::string(error.what()).find("Box1"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("SimMacroCall"), std::string::npos) << error.what();
    }
}

// The screens are updated after a step only while the engine is not running
// free, or when it is halted.
TEST(EngineScreens, RunningFreeStepsUpdateNothing) {
    const struct {
        bool running_free;
        bool halted;
        bool updates;
    } cases[] = {{false, false, true}, {false, true, true}, {true, true, true}, {true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.running_free) + std::to_string(c.halted));
        SimDocument d;
        d.add(d.main(), calculation({"x = 1"}));
        d.add(d.main(), plain("a"));
        RecordingObserver screens;
        Stepper run(d, &screens);
        // Leaves BEGIN before the flags are set, so the measured step is the calculation, which
        // has variables to refresh.
        run.engine->EngineStep();
        run.engine->set_running_free(c.running_free);
        run.engine->set_break(c.halted);
        // Drops the updates from creating the engine and from the first step, leaving only those
        // of the step under test.
        screens.log.clear();
        run.engine->EngineStep();
        if (c.updates) {
            // The order is checked too: the variables first, then the chip, and the old icon is
            // unmarked before the macro is shown at the new one and that one is marked.
            EXPECT_EQ(screens.log,
                      (std::vector<std::string>{"variables", "chip", "unmark Calculation", "show Main at a", "mark a"}))
                << "the calculation refreshes the variables inside the step";
        } else {
            // The streamed text is evaluated only when the check fails, that is, when the log has
            // an entry, so front() is never called on an empty log.
            EXPECT_TRUE(screens.log.empty()) << screens.log.front();
        }
    }
}

}  // namespace
