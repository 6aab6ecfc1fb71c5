// The simulation's keys: digits to the components once per press, F5, F8 and
// Shift+F8 to the simulator from any window, never a second timer.
#include "app_test_support.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/key_filter.h"

#include <QApplication>
#include <QKeyEvent>

#include <string>
#include <vector>

namespace {

using tessarin::KeyMessage;

// A simulation whose timer is armed by Go and Step Over and disarmed by a
// tick, as the simulator's one-shot timer is.
class FakeSimulation : public tessarin::SimulationKeys {
public:
    bool simulating = true;
    bool in_delay = false;
    bool armed = false;
    std::vector<std::string> log;

    bool IsSimulating() const override { return simulating; }
    bool is_in_delay() const override { return in_delay; }
    bool is_timer_armed() const override { return armed; }
    void ForwardKeyDown(int key, std::uint32_t) override { log.push_back("down " + std::to_string(key)); }
    void ForwardKeyUp(int key, std::uint32_t) override { log.push_back("up " + std::to_string(key)); }
    void SimulationGo() override { arm("go"); }
    void simulation_step_into() override { log.push_back("step into"); }
    void simulation_step_over() override { arm("step over"); }

private:
    void arm(const char* what) {
        if (armed) log.push_back("second timer");
        armed = true;
        log.push_back(what);
    }
};

KeyMessage down(int key, bool shift = false, bool ctrl = false) { return {true, key, 0, shift, ctrl}; }

struct Case {
    const char* what;
    bool simulating;
    bool in_delay;
    bool armed;
    KeyMessage key;
    bool taken;
    std::vector<std::string> log;
};

TEST(KeyFilter, KeysTakenAndPassedByTheSimulationsState) {
    const int f5 = tessarin::VK_F1 + 4;
    const int f8 = tessarin::VK_F1 + 7;
    const Case cases[] = {
        {"digit while halted", true, false, false, down('7'), true, {"down 55"}},
        {"digit repeat", true, false, false, {true, '7', tessarin::KEY_FLAG_REPEAT, false, false}, true, {}},
        {"digit up", true, false, false, {false, '7', 0, false, false}, true, {"up 55"}},
        {"digit up of a repeat pair",
         true,
         false,
         false,
         {false, '7', tessarin::KEY_FLAG_REPEAT, false, false},
         true,
         {}},
        {"keypad digit", true, false, true, down(tessarin::VK_NUMPAD_0 + 3), true, {"down 99"}},
        {"digit while not simulating", false, false, false, down('7'), false, {}},
        {"F5 while halted", true, false, false, down(f5), true, {"go"}},
        {"F8 while halted", true, false, false, down(f8), true, {"step into"}},
        {"Shift+F8 while halted", true, false, false, down(f8, true), true, {"step over"}},
        {"F5 while running", true, false, true, down(f5), true, {}},
        {"Shift+F8 while running", true, false, true, down(f8, true), true, {}},
        {"F8 while running", true, false, true, down(f8), true, {"step into"}},
        {"F5 during a delay", true, true, false, down(f5), false, {}},
        {"F8 during a delay", true, true, false, down(f8), false, {}},
        {"Shift+F8 during a delay", true, true, false, down(f8, true), false, {}},
        {"digit during a delay", true, true, false, down('1'), true, {"down 49"}},
        {"Shift+F5 is Stop's accelerator", true, false, false, down(f5, true), false, {}},
        {"Ctrl+F8", true, false, false, down(f8, false, true), false, {}},
        {"F5 while not simulating", false, false, false, down(f5), false, {}},
        {"other key", true, false, false, down('A'), false, {}},
    };
    for (const Case& c : cases) {
        FakeSimulation simulation;
        simulation.simulating = c.simulating;
        simulation.in_delay = c.in_delay;
        simulation.armed = c.armed;
        EXPECT_EQ(tessarin::filter_simulation_key(&simulation, c.key), c.taken) << c.what;
        EXPECT_EQ(simulation.log, c.log) << c.what;
    }
    EXPECT_FALSE(tessarin::filter_simulation_key(nullptr, down(f5))) << "no document";
}

// The function keys are the ones the command rows give Go, Step Into and
// Step Over: on a table that gives Step Into F10, F10 steps into and F8 is
// left to the other windows.
TEST(KeyFilter, TheSimulationKeysAreTheKeysOfTheRunRows) {
    std::vector<tessarin::CommandRow> rows(tessarin::command_rows().begin(), tessarin::command_rows().end());
    for (tessarin::CommandRow& row : rows)
        if (row.id == tessarin::ID_SIM_STEP_INTO) row.keys = {QKeyCombination(Qt::Key_F10)};
    FakeSimulation simulation;
    EXPECT_TRUE(tessarin::filter_simulation_key(&simulation, down(tessarin::VK_F1 + 9), rows));
    EXPECT_FALSE(tessarin::filter_simulation_key(&simulation, down(tessarin::VK_F1 + 7), rows));
    EXPECT_TRUE(tessarin::filter_simulation_key(&simulation, down(tessarin::VK_F1 + 4), rows));
    EXPECT_EQ(simulation.log, (std::vector<std::string>{"step into", "go"}));
}

// The program on a new flowchart with a fake simulation: key events sent to
// its flowchart window go through the application's filter.
class KeyFilterInProgram : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        app = make_app();
        ASSERT_TRUE(app->init_instance({}));
        dialog_answers.push_back(app_test::ChooseListText(1057, "16F84"));
        ASSERT_TRUE(app->on_file_new());
        app->set_simulation(&simulation);
    }
    void TearDown() override {
        if (app) app->set_simulation(nullptr);
        app.reset();
        AppFixture::TearDown();
    }
    void send(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool repeat) {
        QKeyEvent event(type, key, modifiers, QString(), repeat);
        QApplication::sendEvent(app->get_main_frame()->active_child()->widget(), &event);
    }

    std::unique_ptr<tessarin::CKelvarApp> app;
    FakeSimulation simulation;
};

// Real key events through the application: a held digit (one press, repeats,
// one release) gives one key-down and one key-up, and F5 pressed twice while
// the program runs arms one timer.
TEST_F(KeyFilterInProgram, HeldDigitAndRepeatedF5ReachTheSimulationOnce) {
    send(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, false);
    for (int i = 0; i < 3; ++i) send(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, true);
    send(QEvent::KeyRelease, Qt::Key_4, Qt::NoModifier, false);
    send(QEvent::KeyPress, Qt::Key_2, Qt::KeypadModifier, false);
    send(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, false);
    send(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, false);
    send(QEvent::KeyPress, Qt::Key_F8, Qt::ShiftModifier, false);
    EXPECT_EQ(simulation.log, (std::vector<std::string>{"down 52", "up 52", "down 98", "go"}));
}

// A digit held past the repeat delay on a window system that repeats with
// release-and-press pairs (both marked as repeats): the component sees the key
// go down once and come up once, when it is let go.
TEST_F(KeyFilterInProgram, DigitHeldWithRepeatPairsStaysDownUntilLetGo) {
    send(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, false);
    for (int i = 0; i < 5; ++i) {
        send(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, true);
        send(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, true);
    }
    EXPECT_EQ(simulation.log, (std::vector<std::string>{"down 49"})) << "still held";
    send(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, false);
    EXPECT_EQ(simulation.log, (std::vector<std::string>{"down 49", "up 49"}));
}

}  // namespace
