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
    void SetUp() override { ensure_application(); }
};

// Where LED i's centre lies in its window.
QPoint led_centre(const CComponentWnd& window, int led) {
    return window.ControlRect().topLeft() + QPoint(10 + 25 * led, 15);
}

TEST_F(ComponentWindows, FirstShowLaysOutAtTheTopRightAndMovesAndClosesMarkTheDocument) {
    ComponentsDocument c;
    CComponentWnd* window = c.Attach(LEDS_CLASS);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), window->GetComponent().GetDisplayName());
    EXPECT_EQ(window->windowTitle().left(4), QStringLiteral("LEDs"));
    const QRect control = window->ControlRect();
    EXPECT_EQ(control.topLeft(), QPoint(10, 10));
    EXPECT_EQ(window->size(), QSize(control.width() + window->MenuButton()->width() + 30, control.height() + 20));
    EXPECT_EQ(window->MenuButton()->geometry().topLeft(),
              QPoint(window->width() - window->MenuButton()->width() - 10, 10));
    const QPoint corner = c.frame->mapToGlobal(QPoint(c.frame->width(), 0));
    EXPECT_EQ(window->frameGeometry().topRight().x() + 1, corner.x());
    keep_picture(*window, "leds_window");

    c.document.SetModifiedFlag(false);
    window->move(window->pos() + QPoint(-30, 20));
    EXPECT_TRUE(c.document.IsModified());
    c.document.SetModifiedFlag(false);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(c.document.IsModified());
    EXPECT_FALSE(c.document.GetComponents().empty());

    // The attached-components entry shows it again, where it was put.
    const QPoint moved = window->pos();
    c.document.SetModifiedFlag(false);
    ASSERT_TRUE(c.frame->OnCommand(tessarin_host::FIRST_ATTACHED_COMMAND));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), moved);
    EXPECT_TRUE(c.document.IsModified());
    EXPECT_TRUE(c.frame->AttachedMenu().actions().at(0)->isChecked());
}

TEST_F(ComponentWindows, SwitchClickAndMappedDigitKeyChangeWhatAnInputIconReads) {
    ComponentsDocument c;
    CComponentWnd* window = c.Attach(SWITCHES_CLASS);
    ASSERT_NE(window, nullptr);
    const std::int32_t port = c.PinPort(*window, 0);
    const std::int32_t bit = c.PinBit(*window, 0);
    ASSERT_GE(port, 0);
    auto* first = c.add(input(port, WHOLE, "x"));
    auto* second = c.add(input(port, WHOLE, "y"));
    auto* end = c.add(calculation({"z = 1"}));
    const std::uint8_t mask = static_cast<std::uint8_t>(1u << bit);

    // Switch 0 held down with the mouse while the first input runs.
    ASSERT_TRUE(c.StepTo(first));
    const QPoint on_switch = window->ControlRect().topLeft() + QPoint(40, 10);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, on_switch);
    c.frame->OnCommand(ID_SIM_STEP_INTO);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, on_switch);
    keep_picture(*window, "switches_window");
    EXPECT_EQ(c.document.GetVariables().GetVariableValue("x") & mask, mask);

    // Released, the second reads it open; then key 1, mapped to switch 0
    // (stored as element 1), holds it down for the third.
    ASSERT_EQ(c.frame->CurrentIcon(), second);
    c.frame->OnCommand(ID_SIM_STEP_INTO);
    EXPECT_EQ(c.document.GetVariables().GetVariableValue("y") & mask, 0);
    c.document.GetKeyMap().SetKeyInstance(1, window->GetComponent().GetDisplayName());
    c.document.GetKeyMap().SetKeyElement(1, 1);
    ASSERT_EQ(c.frame->CurrentIcon(), end);
    auto* third = c.add(input(port, WHOLE, "v"));
    c.frame->OnCommand(ID_SIM_STEP_INTO);
    ASSERT_EQ(c.frame->CurrentIcon(), third);
    QTest::keyPress(c.frame.get(), Qt::Key_1);
    c.frame->OnCommand(ID_SIM_STEP_INTO);
    QTest::keyRelease(c.frame.get(), Qt::Key_1);
    EXPECT_EQ(c.document.GetVariables().GetVariableValue("v") & mask, mask);
    c.frame->OnCommand(ID_SIM_STOP);
}

TEST_F(ComponentWindows, LedOnLightsItsLedInTheWindow) {
    ComponentsDocument c;
    CComponentWnd* window = c.Attach(LEDS_CLASS);
    ASSERT_NE(window, nullptr);
    tessarin::ITessarinComponent* leds = window->GetComponent().GetComponent();
    ASSERT_EQ(leds->Control()->PutProperty("LEDCount", 8), tessarin::S_OK);
    // Eight LEDs on port B, LED i on bit i.
    for (std::int32_t i = 0; i < 8; ++i) {
        ASSERT_EQ(leds->put_Port(i, 1), tessarin::S_OK);
        ASSERT_EQ(leds->put_Bit(i, i), tessarin::S_OK);
    }
    window->Layout();
    auto* call = c.add(component_call(window->GetComponent().GetDisplayName(), "LEDOn", {"3"}));
    auto* after = c.add(calculation({"x = 1"}));
    ASSERT_TRUE(c.StepTo(call));
    const QColor dim(0, 128, 0);
    const QColor lit(0, 255, 0);
    EXPECT_EQ(pixel(*window, led_centre(*window, 3)), dim);
    c.frame->OnCommand(ID_SIM_STEP_INTO);
    ASSERT_EQ(c.frame->CurrentIcon(), after);
    EXPECT_EQ(pixel(*window, led_centre(*window, 3)), lit);
    EXPECT_EQ(pixel(*window, led_centre(*window, 2)), dim);
    keep_picture(*window, "leds_window_led3_on");
    c.frame->OnCommand(ID_SIM_STOP);
}

TEST_F(ComponentWindows, ComponentsMenuGrayedWhileSimulating) {
    ComponentsDocument c;
    CComponentWnd* window = c.Attach(LEDS_CLASS);
    ASSERT_NE(window, nullptr);
    c.add(calculation({"x = 1"}));
    for (const bool simulating : {false, true}) {
        SCOPED_TRACE(simulating ? "simulating" : "idle");
        if (simulating) c.frame->OnCommand(ID_SIM_STEP_INTO);
        c.host.SetSelectedComponent(nullptr);
        QTest::mouseClick(window->MenuButton(), Qt::LeftButton);
        QMenu* menu = window->LastMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(c.host.GetSelectedComponent(), &window->GetComponent());
        ASSERT_EQ(menu->actions().size(), 3);
        std::vector<int> commands;
        for (QAction* action : menu->actions()) {
            commands.push_back(action->data().toInt());
            EXPECT_EQ(action->isEnabled(), !simulating) << action->text().toStdString();
        }
        EXPECT_EQ(commands, (std::vector<int>{ID_COMPONENT_DELETE, ID_COMPONENT_CONNECTIONS, ID_COMPONENT_PROPERTIES}));
        EXPECT_EQ(menu->defaultAction()->data().toInt(), ID_COMPONENT_CONNECTIONS);
        menu->close();
    }
    c.frame->OnCommand(ID_SIM_STOP);
}

TEST_F(ComponentWindows, LedPropertyPageCountAndColourRedrawTheWindow) {
    ComponentsDocument c;
    CComponentWnd* window = c.Attach(LEDS_CLASS);
    ASSERT_NE(window, nullptr);
    const int narrow_width = window->width();
    const struct {
        int count_index;
        int colour_index;
        QColor dim;
    } cases[] = {{2, 3, QColor(0, 0, 128)}, {5, 0, QColor(128, 0, 0)}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.count_index);
        c.document.SetModifiedFlag(false);
        c.frame->run_dialog = [&k](QDialog& dialog) {
            auto& frame = static_cast<ComponentPropertyFrame&>(dialog);
            EXPECT_EQ(frame.windowTitle(), QStringLiteral("Edit Component"));
            frame.Combo(0)->setCurrentIndex(k.count_index);
            frame.Combo(1)->setCurrentIndex(k.colour_index);
            EXPECT_TRUE(frame.ApplyButton()->isEnabled());
            frame.show();
            keep_picture(frame, "led_property_page");
            frame.ApplyButton()->click();
            return 1;
        };
        c.host.SetSelectedComponent(&window->GetComponent());
        c.frame->OnCommand(ID_COMPONENT_PROPERTIES);
        EXPECT_TRUE(c.document.IsModified());
        const int count = k.count_index + 1;
        EXPECT_EQ(window->ControlRect().width(), 25 * count);
        EXPECT_EQ(window->width(), 25 * count + window->MenuButton()->width() + 30);
        EXPECT_EQ(pixel(*window, led_centre(*window, count - 1)), k.dim);
    }
    EXPECT_NE(window->width(), narrow_width);

    // A component whose class has no page: message 216, nothing changes.
    auto fake = std::make_unique<PinComponent>();
    fake->pins = {fake::Pin{}};
    c.document.AddComponent(std::move(fake), "Fake", 1);
    KVComponent* entry = c.document.GetComponents().back().get();
    CComponentWnd* fake_window = c.frame->AddComponentWindow(*entry);
    c.document.SetModifiedFlag(false);
    c.requests.messages.clear();
    c.host.SetSelectedComponent(&fake_window->GetComponent());
    c.frame->OnCommand(ID_COMPONENT_PROPERTIES);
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
        int combos = -1;
        c.frame->run_dialog = [&](QDialog& dialog) {
            for (const QLabel* label : dialog.findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
            combos = static_cast<int>(dialog.findChildren<QComboBox*>().size());
            dialog.show();
            keep_picture(dialog, std::string("property_page_") + k.component);
            dialog.reject();
            return 0;
        };
        c.document.SetModifiedFlag(false);
        c.host.SetSelectedComponent(&window->GetComponent());
        c.frame->OnCommand(ID_COMPONENT_PROPERTIES);
        EXPECT_EQ(combos, 0);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], k.caption);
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
    auto entries = [&c] {
        std::vector<std::pair<std::string, int>> out;
        for (QAction* action : c.frame->AttachedMenu().actions())
            out.emplace_back(action->text().toStdString(), action->data().toInt());
        return out;
    };
    const std::string a = first->GetComponent().GetDisplayName();
    const std::string b = middle->GetComponent().GetDisplayName();
    const std::string z = last->GetComponent().GetDisplayName();
    EXPECT_EQ(entries(), (std::vector<std::pair<std::string, int>>{{a, 32875}, {b, 32876}, {z, 32877}}));
    QTest::mouseClick(middle->MenuButton(), Qt::LeftButton);
    QMenu* menu = middle->LastMenu();
    ASSERT_NE(menu, nullptr);
    menu->actions().at(0)->trigger();  // Delete
    QCoreApplication::processEvents();
    EXPECT_EQ(c.document.GetComponents().size(), 2u);
    EXPECT_EQ(c.frame->WindowOf(c.document.GetComponents()[1].get()), last);
    EXPECT_EQ(entries(), (std::vector<std::pair<std::string, int>>{{a, 32875}, {z, 32876}}));

    // The renumbered entry toggles the window of the component it names.
    ASSERT_TRUE(last->isVisible());
    c.frame->OnCommand(32876);
    EXPECT_FALSE(last->isVisible());
    EXPECT_TRUE(first->isVisible());
}

}  // namespace
