// Picking icons in the flowchart window with the mouse: Shift-click takes the
// icons from the one clicked before, a click on a line puts the insertion
// point there so that Paste goes where the user pointed, and while a
// simulation is paused a click picks the icon that F9 marks.
#include "app_test_support.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/frame_simulation.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/document/loop_cmd.h"
#include "tessarin/ui/kelvar_view.h"

#include <QTest>

#include <iterator>
#include <string>

namespace {

using app_test::RunUntil;

class Selection : public app_test::FlowchartFixture {
protected:
    CKelvarView& view() { return *dynamic_cast<CKelvarView*>(frame().active_child()->get_view()->widget()); }
    KVFlowline& main() { return *doc().GetMainMacro(); }
    // A calculation icon labelled with the name, at the end of the flowline.
    KVCommand* add(KVFlowline& flowline, const std::string& name) {
        KVCommand* icon = flowline.InsertAtEnd(flowline.CreateIcon(tessarin::ID_INSERT_CALCULATION));
        icon->SetLabel(name);
        return icon;
    }
    // A point of the flowchart where the view shows it now.
    QPoint device(KVPoint logical) {
        main().place(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
        return view().LogicalToDevice(logical);
    }
    // The centre of the icon's body, scrolled into sight.
    QPoint centre(const KVCommand& icon) {
        view().show_icon(icon, true);
        main().place(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
        const KVRect r = icon.GetIconRect();
        return device({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    void click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(view().viewport(), Qt::LeftButton, modifiers, at);
    }
    // The labels of the selected icons in the order of the flowchart.
    std::string selected() {
        IconList icons;
        main().CollectSelected(icons);
        std::string labels;
        for (const KVCommand* icon : icons) labels += (labels.empty() ? "" : " ") + icon->GetLabel();
        return labels;
    }
    static std::string labels(const KVFlowline& flowline) {
        std::string text;
        for (const auto& icon : flowline.icons()) {
            if (icon->IsSelectable()) text += (text.empty() ? "" : " ") + icon->GetLabel();
        }
        return text;
    }
};

// A Shift-click takes the icons from the one clicked last without Shift to
// the one clicked; across a loop's border it takes the loop whole, in the
// flowline that holds both ends.
TEST_F(Selection, ShiftClickTakesTheIconsFromTheOneClickedBefore) {
    KVCommand* a = add(main(), "A");
    KVCommand* b = add(main(), "B");
    add(main(), "C");
    KVCommand* d = add(main(), "D");
    auto* loop = static_cast<KVLoopCmd*>(main().InsertAtEnd(main().CreateIcon(tessarin::ID_INSERT_LOOP)));
    loop->SetLabel("L");
    KVCommand* x = add(loop->Body(), "X");
    KVCommand* y = add(loop->Body(), "Y");
    KVCommand* e = add(main(), "E");
    view().on_update();

    struct Step {
        KVCommand* icon;
        Qt::KeyboardModifiers keys;
        const char* selected;
    };
    const Step steps[] = {
        {b, Qt::NoModifier, "B"},          {d, Qt::ShiftModifier, "B C D"},
        {a, Qt::ShiftModifier, "A B"},                                     // from B still
        {d, Qt::ControlModifier, "A B D"}, {y, Qt::ShiftModifier, "D L"},  // from D to the loop that holds Y
        {x, Qt::NoModifier, "X"},          {y, Qt::ShiftModifier, "X Y"},
        {e, Qt::ShiftModifier, "L E"},  // from the loop that holds X to E
    };
    for (const Step& step : steps) {
        click(centre(*step.icon), step.keys);
        EXPECT_EQ(selected(), step.selected) << step.icon->GetLabel() << " " << int(step.keys);
    }
    // The range is cut as one block (Yes to removing the loop's icons too)
    // and pasted back in its order.
    answers = {platform::ANSWER_YES};
    ASSERT_TRUE(frame().Execute(tessarin::ID_EDIT_CUT));
    EXPECT_EQ(labels(main()), "A B C D");
    click(centre(*d));
    ASSERT_TRUE(frame().Execute(tessarin::ID_EDIT_PASTE));
    EXPECT_EQ(labels(main()), "A B C D L E");
}

// The icon cut from a loop goes back into it when the user clicks anywhere
// on the loop's empty line before Paste.
TEST_F(Selection, AClickOnALinePutsThePasteWhereTheUserPointed) {
    add(main(), "A");
    auto* loop = static_cast<KVLoopCmd*>(main().InsertAtEnd(main().CreateIcon(tessarin::ID_INSERT_LOOP)));
    loop->SetLabel("L");
    add(loop->Body(), "X");
    add(main(), "B");
    view().on_update();

    for (const int quarter : {1, 2, 3}) {
        SCOPED_TRACE(quarter);
        click(centre(*std::next(loop->Body().icons().begin())->get()));
        ASSERT_EQ(selected(), "X");
        ASSERT_TRUE(frame().Execute(tessarin::ID_EDIT_CUT));
        ASSERT_EQ(labels(loop->Body()), "");
        // The loop's line runs from below its upper shape to its lower one.
        main().place(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
        const KVRect top = loop->GetIconRect();
        const std::int32_t length = loop->Body().GetExtent().height();
        click(device({(top.left + top.right) / 2, top.bottom - length * quarter / 4}));
        EXPECT_EQ(selected(), "");
        ASSERT_TRUE(frame().Execute(tessarin::ID_EDIT_PASTE));
        EXPECT_EQ(labels(loop->Body()), "X");
        EXPECT_EQ(labels(main()), "A L B");
    }
}

// Paused, a click picks an icon (it does not move it) and F9 marks it, not the
// icon the simulation stands on; Go lets the pick go and stops there.
TEST_F(Selection, WhilePausedAClickPicksTheIconThatF9Marks) {
    KVCommand* a = add(main(), "A");
    add(main(), "B");
    KVCommand* c = add(main(), "C");
    view().on_update();
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STEP_INTO));
    ASSERT_TRUE(app->get_frame_simulation()->is_paused());
    const KVCommand* begin = app->get_frame_simulation()->current_icon();
    ASSERT_NE(begin, nullptr);

    click(centre(*c));
    EXPECT_EQ(selected(), "C");
    ASSERT_TRUE(frame().Execute(tessarin::ID_TOGGLE_BREAKPOINT));
    EXPECT_TRUE(c->HasBreakpoint());
    EXPECT_FALSE(begin->HasBreakpoint());
    // A drag moves nothing while the simulation runs.
    QTest::mousePress(view().viewport(), Qt::LeftButton, Qt::NoModifier, centre(*c));
    QTest::mouseMove(view().viewport(), centre(*a));
    QTest::mouseRelease(view().viewport(), Qt::LeftButton, Qt::NoModifier, centre(*a));
    EXPECT_EQ(labels(main()), "A B C");

    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_RUN));
    ASSERT_TRUE(RunUntil([this] { return app->get_frame_simulation()->is_paused(); }));
    EXPECT_EQ(app->get_frame_simulation()->current_icon(), c);
    EXPECT_EQ(selected(), "") << "the pick is let go as the simulation moves on: its current frame shows";
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
}

}  // namespace
