// Attached components on screen with the real component libraries: their
// windows drawing the controls, placed at the frame's top right, pointer and
// digit keys reaching the switches, LEDOn lighting an LED, the Components
// menu grayed while simulating, the property frame redrawing the LEDs, and
// the attached-components menu renumbered after a deletion.
#include "simui_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

using namespace simui_test;

class ComponentWindows : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is made, and every test here makes
    // widgets.
    void SetUp() override { ensure_application(); }
};

// Where LED i's centre lies in its window.
QPoint led_centre(const CComponentWnd& window, int led) {
    // LEDs are 25 pixels apart, so LED 3 has its centre 10 + 75 = 85 pixels right of the control's
    // left edge and 15 below its top.
    return window.control_rect().topLeft() + QPoint(10 + 25 * led, 15);
}

TEST_F(ComponentWindows, FirstShowLaysOutAtTheTopRightAndMovesAndClosesMarkTheDocument) {
    ComponentsDocument c;
    CComponentWnd* window = c.Attach(LEDS_CLASS);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), window->get_component().get_display_name());
    EXPECT_EQ(window->windowTitle().left(4), QStringLiteral("LEDs"));
    const QRect control = window->control_rect();
    EXPECT_EQ(control.topLeft(), QPoint(10, 10));
    // The extra 30 pixels are three margins of 10: left of the control, between control and
    // button, and right of the button. The extra 20 are the margins above and below the control.
    EXPECT_EQ(window->size(), QSize(control.width() + window->menu_button()->width() + 30, control.height() + 20));
    EXPECT_EQ(window->menu_button()->geometry().topLeft(),
              QPoint(window->width() - window->menu_button()->width() - 10, 10));
    const QPoint corner = c.frame->mapToGlobal(QPoint(c.frame->width(), 0));
    // A QRect's right edge is its last column inside, while the corner lies one past the frame's
    // last column; adding 1 makes the two comparable.
    EXPECT_EQ(window->frameGeometry().topRight().x() + 1, corner.x());
    keep_picture(*window, "leds_window");

    // The flag is cleared before each action, so that every check of it proves that this action
    // alone marked the document.
    c.document.SetModifiedFlag(false);
    window->move(window->pos() + QPoint(-30, 20));
    EXPECT_TRUE(c.document.IsModified());
    c.document.SetModifiedFlag(false);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(c.document.IsModified());
    // Closing only hides the window; the component stays attached, which is what lets the menu
    // entry bring the same window back.
    EXPECT_FALSE(c.document.get_components().empty());

    // The attached-components entry shows it again, where it was put.
    const QPoint moved = window->pos();
    c.document.SetModifiedFlag(false);
    ASSERT_TRUE(c.frame->on_command(tessarin_host::ID_ATTACHED_COMPONENT_FIRST));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), moved);
    EXPECT_TRUE(c.document.IsModified());
    EXPECT_TRUE(c.frame->attached_menu().actions().at(0)->isChecked());
}

// Three input icons read the same whole port in turn: with the switch held by the mouse, with it
// released, and with it held by a key. Only the bit of the switch's pin is compared, so the other
// pins of the port may read anything.
TEST_F(ComponentWindows, SwitchClickAndMappedDigitKeyChangeWhatAnInputIconReads) {
    ComponentsDocument c;
    CComponentWnd* window = c.Attach(SWITCHES_CLASS);
    ASSERT_NE(window, nullptr);
    const std::int32_t port = c.pin_port(*window, 0);
    const std::int32_t bit = c.pin_bit(*window, 0);
    ASSERT_GE(port, 0);
    auto* first = c.add(input(port, WHOLE, "x"));
    auto* second = c.add(input(port, WHOLE, "y"));
    // Gives the simulation an icon to stand on after the second input, so that the third can still
    // be added behind it during the run.
    auto* end = c.add(calculation({"z = 1"}));
    // A switch on bit 2, for example, gives the mask 1 << 2 = 4.
    const std::uint8_t mask = static_cast<std::uint8_t>(1u << bit);

    // Switch 0 held down with the mouse while the first input runs.
    ASSERT_TRUE(c.step_to(first));
    const QPoint on_switch = window->control_rect().topLeft() + QPoint(40, 10);
    // The button has to stay down across the step, because the input icon reads the port while it
    // runs; releasing before the step would make x read an open switch.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, on_switch);
    c.frame->on_command(ID_SIM_STEP_INTO);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, on_switch);
    keep_picture(*window, "switches_window");
    EXPECT_EQ(c.document.get_variables().GetVariableValue("x") & mask, mask);

    // Released, the second reads it open; then key 1, mapped to switch 0
    // (stored as element 1), holds it down for the third.
    ASSERT_EQ(c.frame->current_icon(), second);
    c.frame->on_command(ID_SIM_STEP_INTO);
    EXPECT_EQ(c.document.get_variables().GetVariableValue("y") & mask, 0);
    // The mapping names the component by its display name, the same text the window shows as its
    // title.
    c.document.get_key_map().SetKeyInstance(1, window->get_component().get_display_name());
    c.document.get_key_map().SetKeyElement(1, 1);
    ASSERT_EQ(c.frame->current_icon(), end);
    // Added while the simulation stands on the calculation; the next step runs that calculation
    // and must arrive here.
    auto* third = c.add(input(port, WHOLE, "v"));
    c.frame->on_command(ID_SIM_STEP_INTO);
    ASSERT_EQ(c.frame->current_icon(), third);
    // The key goes to the frame and not to the component's window, so this also covers the way
    // from the frame through the key map to the switch. Like the mouse button, it is held across
    // the step.
    QTest::keyPress(c.frame.get(), Qt::Key_1);
    c.frame->on_command(ID_SIM_STEP_INTO);
    QTest::keyRelease(c.frame.get(), Qt::Key_1);
    EXPECT_EQ(c.document.get_variables().GetVariableValue("v") & mask, mask);
    c.frame->on_command(ID_SIM_STOP);
}

TEST_F(ComponentWindows, LedOnLightsItsLedInTheWindow) {
    ComponentsDocument c;
    CComponentWnd* window = c.Attach(LEDS_CLASS);
    ASSERT_NE(window, nullptr);
    tessarin::ITessarinComponent* leds = window->get_component().get_component();
    ASSERT_EQ(leds->Control()->put_property("LEDCount", 8), tessarin::S_OK);
    // Eight LEDs on port B, LED i on bit i.
    for (std::int32_t i = 0; i < 8; ++i) {
        // Port number 1 is port B here. Each LED gets a bit of its own, so that lighting one
        // cannot light its neighbour through a shared pin.
        ASSERT_EQ(leds->put_Port(i, 1), tessarin::S_OK);
        ASSERT_EQ(leds->put_Bit(i, i), tessarin::S_OK);
    }
    // The count was put straight into the control and not through the property frame, so the
    // window is laid out explicitly before LED positions are looked up in it.
    window->Layout();
    // The argument counts from 0: "3" is the LED whose centre led_centre(window, 3) gives, the
    // fourth from the left.
    auto* call = c.add(component_call(window->get_component().get_display_name(), "LEDOn", {"3"}));
    auto* after = c.add(calculation({"x = 1"}));
    ASSERT_TRUE(c.step_to(call));
    const QColor dim(0, 128, 0);
    const QColor lit(0, 255, 0);
    // Seen dim first, so that the lit pixel after the step can only come from the call icon having
    // run.
    EXPECT_EQ(pixel(*window, led_centre(*window, 3)), dim);
    c.frame->on_command(ID_SIM_STEP_INTO);
    ASSERT_EQ(c.frame->current_icon(), after);
    EXPECT_EQ(pixel(*window, led_centre(*window, 3)), lit);
    // The neighbour must stay dim; a call that lit the whole row would pass the check before this
    // one.
    EXPECT_EQ(pixel(*window, led_centre(*window, 2)), dim);
    keep_picture(*window, "leds_window_led3_on");
    c.frame->on_command(ID_SIM_STOP);
}

TEST_F(ComponentWindows, ComponentsMenuGrayedWhileSimulating) {
    ComponentsDocument c;
    CComponentWnd* window = c.Attach(LEDS_CLASS);
    ASSERT_NE(window, nullptr);
    c.add(calculation({"x = 1"}));
    for (const bool simulating : {false, true}) {
        SCOPED_TRACE(simulating ? "simulating" : "idle");
        // The idle round comes first; in the second round this step starts the simulation, which
        // then stays active while the menu is opened.
        if (simulating) c.frame->on_command(ID_SIM_STEP_INTO);
        // With the selection emptied in each round, finding the component selected afterwards
        // shows that the click on the button did it.
        c.host.set_selected_component(nullptr);
        QTest::mouseClick(window->menu_button(), Qt::LeftButton);
        // The click has already returned here with the menu still to be examined, so the window
        // must open it without waiting for a choice.
        QMenu* menu = window->last_menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(c.host.get_selected_component(), &window->get_component());
        ASSERT_EQ(menu->actions().size(), 3);
        std::vector<int> commands;
        for (QAction* action : menu->actions()) {
            // Entries are identified by the command number in their data, which leaves their
            // wording free to change.
            commands.push_back(action->data().toInt());
            EXPECT_EQ(action->isEnabled(), !simulating) << action->text().toStdString();
        }
        EXPECT_EQ(commands, (std::vector<int>{ID_COMPONENT_DELETE, ID_COMPONENT_CONNECTIONS, ID_COMPONENT_PROPERTIES}));
        EXPECT_EQ(menu->defaultAction()->data().toInt(), ID_COMPONENT_CONNECTIONS);
        menu->close();
    }
    c.frame->on_command(ID_SIM_STOP);
}

TEST_F(ComponentWindows, LedPropertyPageCountAndColourRedrawTheWindow) {
    ComponentsDocument c;
    CComponentWnd* window = c.Attach(LEDS_CLASS);
    ASSERT_NE(window, nullptr);
    const int narrow_width = window->width();
    // Indices count from 0 while LED counts start at 1: index 2 means 3 LEDs and a control 75
    // pixels wide, index 5 means 6 LEDs and 150 pixels. The colours are those of unlit LEDs, at
    // about half strength.
    const struct {
        int count_index;
        int colour_index;
        QColor dim;
    } cases[] = {{2, 3, QColor(0, 0, 128)}, {5, 0, QColor(128, 0, 0)}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.count_index);
        c.document.SetModifiedFlag(false);
        // Stands in for the user while the command runs: it makes the choices and presses Apply.
        // The cast holds only for a component that has a property page, as the LEDs do.
        c.frame->run_dialog = [&k](QDialog& dialog) {
            auto& frame = static_cast<ComponentPropertyFrame&>(dialog);
            EXPECT_EQ(frame.windowTitle(), QStringLiteral("Edit Component"));
            frame.combo(0)->setCurrentIndex(k.count_index);
            frame.combo(1)->setCurrentIndex(k.colour_index);
            EXPECT_TRUE(frame.apply_button()->isEnabled());
            frame.show();
            keep_picture(frame, "led_property_page");
            frame.apply_button()->click();
            return 1;
        };
        c.host.set_selected_component(&window->get_component());
        c.frame->on_command(ID_COMPONENT_PROPERTIES);
        EXPECT_TRUE(c.document.IsModified());
        const int count = k.count_index + 1;
        EXPECT_EQ(window->control_rect().width(), 25 * count);
        // The window never gets narrower than its caption needs, so with few LEDs the caption can
        // decide the width instead of the control and button.
        EXPECT_EQ(window->width(), std::max(25 * count + window->menu_button()->width() + 30, window->caption_width()));
        // The last LED is sampled because it exists only if the new count was really drawn: for 3
        // LEDs that is LED 2, with its centre 60 pixels into the control.
        EXPECT_EQ(pixel(*window, led_centre(*window, count - 1)), k.dim);
    }
    EXPECT_NE(window->width(), narrow_width);

    // A component whose class has no page: IDS_NO_COMPONENT_PROPERTIES, nothing changes.
    auto fake = std::make_unique<PinComponent>();
    fake->pins = {fake::Pin{}};
    fake::attach(c.document, std::move(fake), "Fake", 1);
    // The fake was moved into the document, so its entry is fetched from there; the newest
    // component is the last one.
    KVComponent* entry = c.document.get_components().back().get();
    CComponentWnd* fake_window = c.frame->AddComponentWindow(*entry);
    c.document.SetModifiedFlag(false);
    // The comparison below is with the whole list, so messages from earlier commands must be gone.
    c.requests.messages.clear();
    c.host.set_selected_component(&fake_window->get_component());
    c.frame->on_command(ID_COMPONENT_PROPERTIES);
    EXPECT_EQ(c.requests.messages, std::vector<std::string>{"There are no properties for this component."});
    EXPECT_FALSE(c.document.IsModified());
}

TEST_F(ComponentWindows, PagesWithoutChoicesShowTheirTextAndStillMarkTheDocument) {
    const struct {
        const char* component;
        const char* caption;
        const char* text_start;
    } cases[] = {
        {"Dorvel4", "Seven Segment Display", "There are no properties for this component"},
        {"Dorvel1", "Seven Segment Display", "There are no properties for this component"},
        {"LCDDisplay", "LCD Display Properties", "There are no properties to adjust for this component."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.component);
        ComponentsDocument c;
        CComponentWnd* window = c.Attach(host_test::real(k.component).class_id);
        ASSERT_NE(window, nullptr);
        std::vector<std::string> texts;
        // Starts at -1, a count no dialog can give, so that 0 afterwards also proves the dialog
        // was opened.
        int combos = -1;
        // The labels and combo boxes are read in here, while the dialog is known to exist; only
        // the copied texts and the count are used after the command.
        c.frame->run_dialog = [&](QDialog& dialog) {
            for (const QLabel* label : dialog.findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
            combos = static_cast<int>(dialog.findChildren<QComboBox*>().size());
            dialog.show();
            keep_picture(dialog, std::string("property_page_") + k.component);
            dialog.reject();
            return 0;
        };
        c.document.SetModifiedFlag(false);
        c.host.set_selected_component(&window->get_component());
        c.frame->on_command(ID_COMPONENT_PROPERTIES);
        EXPECT_EQ(combos, 0);
        // Stops the test on any other number of labels, since both are indexed next.
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], k.caption);
        // Searching backwards from position 0 can only match at the very start, so this tests a
        // prefix and leaves the rest of the text open.
        EXPECT_EQ(texts[1].rfind(k.text_start, 0), 0u) << texts[1];
        // Cancelled, the document is marked modified all the same.
        EXPECT_TRUE(c.document.IsModified());
    }
}

TEST_F(ComponentWindows, AttachedEntriesRenumberedAfterADelete) {
    ComponentsDocument c;
    CComponentWnd* first = c.Attach(LEDS_CLASS);
    CComponentWnd* middle = c.Attach(SWITCHES_CLASS);
    CComponentWnd* last = c.Attach(LEDS_CLASS);
    ASSERT_TRUE(first && middle && last);
    // Reads the menu afresh at each call, so the same helper shows the entries before and after
    // the deletion.
    auto entries = [&c] {
        std::vector<std::pair<std::string, int>> out;
        for (QAction* action : c.frame->attached_menu().actions())
            out.emplace_back(action->text().toStdString(), action->data().toInt());
        return out;
    };
    const std::string a = first->get_component().get_display_name();
    const std::string b = middle->get_component().get_display_name();
    const std::string z = last->get_component().get_display_name();
    EXPECT_EQ(entries(), (std::vector<std::pair<std::string, int>>{{a, 32875}, {b, 32876}, {z, 32877}}));
    QTest::mouseClick(middle->menu_button(), Qt::LeftButton);
    QMenu* menu = middle->last_menu();
    ASSERT_NE(menu, nullptr);
    menu->actions().at(0)->trigger();  // Delete
    // Lets anything the deletion has posted run before the result is checked. The middle window is
    // not used from here on.
    QCoreApplication::processEvents();
    EXPECT_EQ(c.document.get_components().size(), 2u);
    // The third component has moved up to index 1 and must have kept the window it had.
    EXPECT_EQ(c.frame->window_of(c.document.get_components()[1].get()), last);
    // The numbers close up without a gap: the last component goes from 32877 to 32876, which
    // belonged to the deleted one.
    EXPECT_EQ(entries(), (std::vector<std::pair<std::string, int>>{{a, 32875}, {z, 32876}}));

    // The renumbered entry toggles the window of the component it names.
    ASSERT_TRUE(last->isVisible());
    // If the command were still tied to the old order it would miss the last window; that the
    // first stays visible shows that only the named one is toggled.
    c.frame->on_command(32876);
    EXPECT_FALSE(last->isVisible());
    EXPECT_TRUE(first->isVisible());
}

}  // namespace
