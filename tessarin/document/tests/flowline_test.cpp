/*
 * Tests the flowline, the list of icons between a begin and an end terminal that makes up a macro
 * or a branch, together with the records it is stored in. Most tests build a macro from a line of
 * words with Macro, find icons in it with Icon and Box, carry out one operation, and compare the
 * result as text made by outline or Labels. The tests go from geometry and hit testing through
 * selection and editing to queries, stored bytes, damaged input and the C text. Reading and
 * pasting need the test icon classes registered, which the fixture does before each test. The
 * factory table is shared between tests, so changes to it go through ScopedIconFactory, which puts
 * the old entry back.
 */
#include "tessarin/document/calculation.h"
#include "tessarin/document/device.h"
#include "tessarin/document/flowline.h"
#include "tessarin/document/operands.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/terminal_cmd.h"
#include "tessarin/document/tests/test_icons.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Replaces the factory of an insert command while it lives.
class ScopedIconFactory {
public:
    // The old factory is copied before the new one is registered, because the pointer leads to the
    // table's own entry, which the registration may overwrite. If there was none, m_old stays
    // empty.
    ScopedIconFactory(int id, IconFactory factory) : m_id(id) {
        if (const IconFactory* old = find_icon_factory(id)) {
            m_old = *old;
        }
        register_icon_factory(id, std::move(factory));
    }
    // Puts back what was there before. With an empty m_old it registers an empty factory, which
    // counts as having none.
    ~ScopedIconFactory() { register_icon_factory(m_id, m_old); }
    // Copying is ruled out because two objects would both restore the same entry, the later one
    // possibly over a newer factory.
    ScopedIconFactory(const ScopedIconFactory&) = delete;
    ScopedIconFactory& operator=(const ScopedIconFactory&) = delete;

private:
    int m_id;
    IconFactory m_old;
};

// The icons of a flowline as text: "[" the begin and "]" the end terminal,
// boxes with their branch in braces.
std::string outline(const KVFlowline& flowline) {
    // "A Box( C ) D" gives "[A|Box{[C]}|D]". The branch is written by the same function, so its
    // own terminals show up as brackets inside the braces.
    std::string text;
    for (const auto& icon : flowline.icons()) {
        if (const auto* terminal = dynamic_cast<const KVStartStopCmd*>(icon.get())) {
            text += terminal->IsBegin() ? "[" : "]";
            continue;
        }
        // The bar goes between icons but not after the opening bracket. back() needs a text that
        // is not empty, so the flowline must start with its begin terminal.
        if (text.back() != '[') {
            text += "|";
        }
        text += icon->GetLabel();
        if (auto* box = dynamic_cast<TestBox*>(icon.get())) {
            text += "{" + outline(box->branch()) + "}";
        }
    }
    return text;
}

// Builds a macro from words: a label makes a test icon, "Box(" opens a box
// whose branch lasts to ")"; "A=" defines letter A, "A>" jumps to it.
void Fill(KVFlowline& flowline, std::istringstream& words) {
    // Both levels read from the same stream: the inner call takes the words up to and including
    // ")", and the outer one goes on with the word after it.
    std::string word;
    while (words >> word && word != ")") {
        if (word == "Box(") {
            // The box gets the name of the flowline it goes into, so that its branch belongs to
            // the same macro. It is filled before the insertion because the move empties the
            // pointer.
            auto box = std::make_unique<TestBox>(flowline.GetName());
            Fill(box->branch(), words);
            flowline.InsertAtEnd(std::move(box));
        } else if (word.size() == 2 && word[1] == '=') {
            // The two numbers are the letter the icon defines and the letter it jumps to, counted
            // from 0 for A, with -1 for none. "C=" therefore defines 2 and jumps nowhere.
            flowline.InsertAtEnd(std::make_unique<TestIcon>(word, word[0] - 'A', -1));
        } else if (word.size() == 2 && word[1] == '>') {
            flowline.InsertAtEnd(std::make_unique<TestIcon>(word, -1, word[0] - 'A'));
        } else {
            flowline.InsertAtEnd(std::make_unique<TestIcon>(word));
        }
    }
}

// InitMacro comes first, since it makes the two terminals between which Fill then inserts the
// icons.
std::unique_ptr<KVFlowline> Macro(const std::string& words, const std::string& name = "Main") {
    auto flowline = std::make_unique<KVFlowline>();
    flowline->InitMacro(name);
    std::istringstream in(words);
    Fill(*flowline, in);
    return flowline;
}

// The icon with the label, searched through the boxes too.
KVCommand* Icon(KVFlowline& flowline, std::string_view label) {
    for (const auto& icon : flowline.icons()) {
        // Terminals carry the macro's name as their label, so they are left out; otherwise a
        // search for a label that equals the name would find the begin terminal.
        if (icon->GetLabel() == label && !dynamic_cast<KVStartStopCmd*>(icon.get())) {
            return icon.get();
        }
        // A box is compared before its branch is searched, so with nested boxes of the same label
        // the outer one is found.
        if (auto* box = dynamic_cast<TestBox*>(icon.get())) {
            if (KVCommand* nested = Icon(box->branch(), label)) {
                return nested;
            }
        }
    }
    return nullptr;
}

// Gives the first icon labelled "Box", and must be used only on a macro that has one, since the
// result of the search is dereferenced unchecked.
TestBox& Box(KVFlowline& flowline) { return dynamic_cast<TestBox&>(*Icon(flowline, "Box")); }

// Keeps the order of the list, so the tests can tell a selection made by clicks, newest first,
// from one made in flowline order.
std::string Labels(const IconList& icons) {
    std::string text;
    for (const KVCommand* icon : icons) {
        text += (text.empty() ? "" : ",") + icon->GetLabel();
    }
    return text;
}

class FlowlineTest : public ::testing::Test {
protected:
    // Records name the class of an object, and reading makes the object from that name, so
    // copying, pasting and loading test icons depend on this registration.
    void SetUp() override { register_test_icon_classes(); }
};

// ---- A new macro, terminals and geometry ----------------------------------

TEST_F(FlowlineTest, ANewMacroHasItsTwoTerminalsAndFitsItsScrollSize) {
    KVFlowline main;
    main.InitMacro("Main");
    ASSERT_EQ(main.icons().size(), 2u);
    const auto& begin = dynamic_cast<const KVStartStopCmd&>(*main.icons().front());
    const auto& end = dynamic_cast<const KVStartStopCmd&>(*main.icons().back());
    EXPECT_EQ(begin.GetLabel(), "Main");
    EXPECT_EQ(end.GetLabel(), "Main");
    EXPECT_TRUE(begin.IsBegin());
    EXPECT_FALSE(end.IsBegin());
    EXPECT_FALSE(begin.IsNested() || end.IsNested());
    EXPECT_EQ(main.get_size(), (KVSize{1800, 2700}));
    // Two terminals of 150 each make the height of 300, and 250 is their width.
    EXPECT_EQ(main.GetExtent(), (KVRect{0, 0, 250, 300}));
    // With its origin at (450, -150) the empty macro reaches to 450 + 250 = 700 and 150 + 300 =
    // 450, so one step of 900 by 1350 is enough and the first size is halved.
    EXPECT_EQ(main.FitScrollSize(450, -150), (KVSize{900, 1350}));
    EXPECT_EQ(main.GetMacroHead(), "void TSM_Main()");

    const std::string description = "what Main does";
    KVFlowline described;
    // The description is passed by pointer and may be left out, as in the call for Main above.
    described.InitMacro("Tick", &description);
    EXPECT_EQ(described.get_description(), description);
}

TEST_F(FlowlineTest, FitScrollSizeGrowsAndShrinksInSteps) {
    const struct {
        // The size must be larger than what is needed. Six icons need 150 + 300 + 6 * 150 = 1350,
        // which is not less than one step, so 2700 stays; twenty need 3450 and get three steps,
        // 4050. One test icon reaches to 450 + 550 = 1000 across, hence 1800 and not 900.
        int icons;
        // The size changes in whole steps, so an odd remainder survives. INT32_MAX leaves 847 when
        // divided by 900 and also by 1350, and 847 is above the 700 and 450 needed. INT32_MIN
        // comes up through 52 to 952 across, as 52 would be too small, and to 502 down.
        KVSize from;
        KVSize size;
    } cases[] = {
        // Extent 550 wide (test icons) and 300 + 150 per icon high.
        {0, {1800, 2700}, {900, 1350}},
        {10, {1800, 2700}, {1800, 2700}},
        {6, {1800, 2700}, {1800, 2700}},  // needs 1350: one step less would be too small
        {20, {1800, 2700}, {1800, 4050}},
        {20, {900, 1350}, {1800, 4050}},
        {1, {9000, 13500}, {1800, 1350}},
        // Sizes from a file may be anything.
        {0, {INT32_MIN, INT32_MIN}, {952, 502}},
        {0, {INT32_MAX, INT32_MAX}, {847, 847}},
    };
    for (const auto& c : cases) {
        KVFlowline flowline;
        flowline.InitMacro("M");
        for (int i = 0; i < c.icons; ++i) {
            flowline.InsertAtEnd(std::make_unique<TestIcon>());
        }
        flowline.set_size(c.from);
        EXPECT_EQ(flowline.FitScrollSize(450, -150), c.size) << c.icons;
    }
}

TEST_F(FlowlineTest, TerminalsFrameTheFlowlineAndCannotBeEdited) {
    KVFlowline main;
    main.InitMacro("Main");
    // The terminals of a branch differ from those of a macro in two ways: they show no symbol
    // text, and a simulation does not stop on them. A begin terminal takes the insertion point in
    // both, an end terminal in neither.
    KVFlowline branch;
    branch.InitBranch("Main");
    const struct {
        const KVStartStopCmd& terminal;
        bool accepts_insert_point;
        bool step_point;
        const char* symbol;
    } cases[] = {
        {dynamic_cast<const KVStartStopCmd&>(*main.icons().front()), true, true, "BEGIN"},
        {dynamic_cast<const KVStartStopCmd&>(*main.icons().back()), false, true, "END"},
        {dynamic_cast<const KVStartStopCmd&>(*branch.icons().front()), true, false, ""},
        {dynamic_cast<const KVStartStopCmd&>(*branch.icons().back()), false, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.terminal.IsSelectable());
        EXPECT_EQ(c.terminal.AcceptsInsertPoint(), c.accepts_insert_point);
        EXPECT_EQ(c.terminal.IsStepPoint(), c.step_point);
        EXPECT_EQ(c.terminal.get_symbol_text(), c.symbol);
        EXPECT_EQ(c.terminal.GetCellRect(), (KVRect{0, 0, 250, 150}));
        EXPECT_EQ(c.terminal.GetDisplayText(), "Main");
    }
    // An end terminal read with its return flag set shows RETURN.
    Archive in = Archive::for_reading({4, 'S', 'u', 'b', '1', 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    // The record is a length byte with the text, then three 32-bit flags. The first, 0, makes this
    // an end terminal, and the second, 1, is the return flag.
    KVStartStopCmd read;
    read.Serialize(in);
    EXPECT_TRUE(read.is_return());
    EXPECT_EQ(read.get_symbol_text(), "RETURN");
    EXPECT_EQ(read.GetLabel(), "Sub1");
}

// The icon at each position is the one a walk from the start comes to, after
// every kind of change of the icons, asked for in between (as a simulation
// asks) or not.
TEST_F(FlowlineTest, TheIconAtAPositionFollowsEveryChangeOfTheIcons) {
    auto main = Macro("A B C");
    // Compares icon_at with a walk over the list, and also asks for the position one past the end
    // and for -1, which must both give null. Each call also makes icon_at answer before the next
    // change, so a result kept from earlier would show up as wrong.
    const auto expect_positions = [&main](const std::string& after) {
        SCOPED_TRACE(after);
        int position = 0;
        for (const auto& icon : main->icons()) EXPECT_EQ(main->icon_at(position++), icon.get()) << position - 1;
        EXPECT_EQ(main->icon_at(position), nullptr);
        EXPECT_EQ(main->icon_at(-1), nullptr);
    };
    expect_positions("made");
    main->InsertAtEnd(std::make_unique<TestIcon>("D"));
    expect_positions("one more at the end");
    main->InsertAtStart(std::make_unique<TestIcon>("Z"));
    expect_positions("one more at the start");
    main->insert_after(Icon(*main, "B"), std::make_unique<TestIcon>("X"));
    expect_positions("one more after B");
    // Taking an icon out and putting another in keeps the count.
    main->detach_icon(Icon(*main, "A"));
    // At this point the list is as long as before the exchange but holds other icons, so a stored
    // table judged only by its length would still give the old ones.
    main->insert_after(Icon(*main, "C"), std::make_unique<TestIcon>("Y"));
    expect_positions("A out, Y in after C");
    EXPECT_TRUE(main->RemoveIcon(Icon(*main, "X")));
    expect_positions("X removed");
    // Starting the macro again drops the icons it had and leaves just two new terminals.
    main->InitMacro("Main");
    expect_positions("made again");
    EXPECT_EQ(main->icons().size(), 2u);
}

TEST_F(FlowlineTest, AnIconHasTheSharedGeometryAndCutsLongTexts) {
    TestIcon icon;
    // Rectangles are left, top, right, bottom, and y falls going down the page. The cell is wider
    // than the body because it also holds the label, which starts 300 to the right of the body's
    // left edge.
    EXPECT_EQ(icon.GetCellRect(), (KVRect{0, 0, 550, 150}));
    EXPECT_EQ(icon.GetBodyRect(), (KVRect{0, 0, 250, 100}));
    EXPECT_EQ(icon.GetInPoint(), (KVPoint{125, 0}));
    EXPECT_EQ(icon.GetLabelOffset(), (KVPoint{300, -50}));
    EXPECT_EQ(icon.GetInsertMarkPoint(), (KVPoint{0, -125}));
    icon.place_at(100, -300);
    // The body is 250 by 100 and starts at the given point: 100 + 250 = 350 and -300 - 100 = -400.
    EXPECT_EQ(icon.GetIconRect(), (KVRect{100, -300, 350, -400}));
    EXPECT_EQ(KVCommand::cut_text(std::string(25, 'x')), std::string(25, 'x'));
    // Up to 25 characters stay whole. From 26 on the text keeps its first 25 and gets three dots,
    // so a cut text is 28 long.
    EXPECT_EQ(KVCommand::cut_text(std::string(26, 'x')), std::string(25, 'x') + "...");
    // An empty line stays empty and gets no tabs.
    EXPECT_EQ(KVCommand::IndentLines("a\n\nb\n", 2), "\t\ta\n\n\t\tb\n");
}

TEST_F(FlowlineTest, PlaceAndFindLabelRectFollowTheCells) {
    auto main = Macro("A Box( C ) D");
    main->place(450, -150);
    // The second icon's cell starts 150 down; its body at (450 - 125, -150 - 150).
    EXPECT_EQ(Icon(*main, "A")->GetIconRect(), (KVRect{325, -300, 575, -400}));
    // The box's branch starts at its in point, 150 below its top.
    EXPECT_EQ(Icon(*main, "C")->GetIconRect(), (KVRect{325, -750, 575, -850}));
    // The box's top lies at -450 and its cell is 600 high: 150 for itself and 450 for its branch
    // of two terminals and C. D therefore starts at -450 - 600 = -1050.
    EXPECT_EQ(Icon(*main, "D")->GetIconRect(), (KVRect{325, -1050, 575, -1150}));
    KVRect label;
    // The label's place is counted from the flowline's own origin and not from where it was
    // placed: the body's left edge -125 plus 300 gives 175, and the cell's top -150 minus 50 gives
    // -200.
    ASSERT_TRUE(main->FindLabelRect(Icon(*main, "A"), label));
    EXPECT_EQ(label, (KVRect{175, -200, 425, -245}));
    EXPECT_FALSE(main->FindLabelRect(Icon(*main, "C"), label));  // the box does not answer for its branch
}

// ---- Hit tests and insertion ----------------------------------------------

// Points of "[A|B|Box{[C]}|D]" relative to the origin: the begin terminal's
// cell spans y 0..-150, A -150..-300, B -300..-450, the box -450..-1050 (its
// branch from -600), D -1050..-1200, the end -1200..-1350.
TEST_F(FlowlineTest, IconAtAndFindInsertPointWalkTheCells) {
    auto main = Macro("A B Box( C ) D");
    const struct {
        // An icon's cell goes from -125 to 425 across, since its 250 wide body is centred on the
        // line and the cell is 550 wide. This is why 424 is a hit and 425 is not.
        KVPoint at;
        const char* icon;
        const char* insert_after;
    } cases[] = {
        {{0, -10}, "[", "["},      {{0, -200}, "A", "A"},
        {{-125, -150}, "[", "["},                           // a cell's lower bound is its own
        {{424, -299}, "A", "A"},   {{425, -200}, "", "A"},  // right edge: outside for hits, inside for insertion
        {{0, -500}, "Box", "Box"}, {{0, -650}, "[branch", "[branch"},
        {{0, -800}, "C", "C"},     {{0, -1100}, "D", "D"},
        {{0, -1250}, "]", ""},     {{200, -10}, "", ""},  // terminals are only 250 wide
        {{0, -1400}, "", ""},      {{-200, -200}, "", ""},
    };
    KVFlowline& branch = Box(*main).branch();
    for (const auto& c : cases) {
        const KVCommand* hit = main->IconAt(c.at.x, c.at.y);
        const KVCommand* after = main->FindInsertPoint(c.at.x, c.at.y);
        // The terminals are told apart by their address, because all four have the label "Main".
        const auto name = [&](const KVCommand* icon) -> std::string {
            if (icon == nullptr) return "";
            if (icon == main->icons().front().get()) return "[";
            if (icon == main->icons().back().get()) return "]";
            if (icon == branch.icons().front().get()) return "[branch";
            return icon->GetLabel();
        };
        EXPECT_EQ(name(hit), c.icon) << c.at.x << "," << c.at.y;
        EXPECT_EQ(name(after), c.insert_after) << c.at.x << "," << c.at.y;
    }
}

TEST_F(FlowlineTest, DroppedIconsGoAfterTheCellUnderThePoint) {
    // The factory ignores the flowline and makes an icon N, so the place of N in the outline shows
    // where the drop went.
    ScopedIconFactory factory(ID_INSERT_CALCULATION, [](KVFlowline&) { return std::make_unique<TestIcon>("N"); });
    const struct {
        KVPoint at;
        bool inserted;
        const char* outline;
    } cases[] = {
        {{0, -10}, true, "[N|A|B|Box{[C]}|D]"},   {{0, -200}, true, "[A|N|B|Box{[C]}|D]"},
        {{0, -500}, true, "[A|B|Box{[C]}|N|D]"},  {{0, -650}, true, "[A|B|Box{[N|C]}|D]"},
        {{0, -800}, true, "[A|B|Box{[C|N]}|D]"},  {{0, -1250}, false, "[A|B|Box{[C]}|D]"},
        {{600, -200}, false, "[A|B|Box{[C]}|D]"},
    };
    for (const auto& c : cases) {
        auto main = Macro("A B Box( C ) D");
        const KVPoint origin = KVFlowline::VIEW_ORIGIN;
        // The points of the table are relative to the origin, which is added here because
        // DropNewIcon takes view coordinates together with the origin. A drop on the end terminal
        // or beside the cells returns false and leaves the macro unchanged.
        EXPECT_EQ(main->DropNewIcon(ID_INSERT_CALCULATION, origin.x + c.at.x, origin.y + c.at.y, origin.x, origin.y),
                  c.inserted)
            << c.outline;
        EXPECT_EQ(outline(*main), c.outline);
    }
}

TEST_F(FlowlineTest, CreateIconGoesThroughTheFactoryTable) {
    auto main = Macro("A");
    {
        // The factory gets the flowline that the icon is made for, so it can take over the macro's
        // name. The block ends its life and with it the replacement.
        ScopedIconFactory factory(ID_INSERT_DELAY,
                                  [](KVFlowline& into) { return std::make_unique<TestIcon>("for " + into.GetName()); });
        std::unique_ptr<KVCommand> icon = main->CreateIcon(ID_INSERT_DELAY);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->GetLabel(), "for Main");
    }
}

// A command that no icon class makes is a fault of the program, never a
// terminal or nothing made in its place: an unknown number, and an insert
// command whose class registered no factory.
TEST_F(FlowlineTest, CreateIconWithACommandNoIconClassMakesIsAProgrammingError) {
    // In the threadsafe style gtest starts the test program anew for the statement that should
    // die, instead of going on from a fork in the middle of the test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto main = Macro("A");
    EXPECT_DEATH(main->CreateIcon(12345),
                 "tessarin: programming error: an icon was asked for with command 12345, which no icon class makes");
    EXPECT_DEATH(main->CreateIcon(0), "programming error: an icon was asked for with command 0,");
    // An empty factory stands in the table here, which must count as the command having no
    // factory. 32804 in the expected message is the number of ID_INSERT_DELAY.
    ScopedIconFactory none(ID_INSERT_DELAY, nullptr);
    EXPECT_DEATH(main->DropNewIcon(ID_INSERT_DELAY, 450, -160, 450, -150),
                 "programming error: an icon was asked for with command 32804");
    // The statements died in child processes, so this macro was never touched by them.
    EXPECT_EQ(outline(*main), "[A]");
}

TEST_F(FlowlineTest, TheTwentySeventhConnectionPointIsRefused) {
    std::string words;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        words += std::string(1, letter) + "= ";
    }
    // The factory asks the flowline for a free letter, as a definition has to. With all 26 taken
    // the answer is -1, and CreateIcon must give no icon and a message.
    ScopedIconFactory factory(ID_INSERT_CONNECTION_DEFINITION, [](KVFlowline& into) {
        return std::make_unique<TestIcon>("def", into.FreeConnectionId(), -1);
    });
    auto main = Macro(words);
    EXPECT_EQ(main->FreeConnectionId(), -1);
    RecordingRequests requests;
    EXPECT_FALSE(main->CreateIcon(ID_INSERT_CONNECTION_DEFINITION));
    EXPECT_EQ(requests.messages,
              std::vector<std::string>{"Unable to define a new connection point as a maximum of 26 connection points "
                                       "are allowed."});
    // With a letter free the definition takes it.
    main->RemoveIcon(Icon(*main, "Q="));
    std::unique_ptr<KVCommand> icon = main->CreateIcon(ID_INSERT_CONNECTION_DEFINITION);
    ASSERT_TRUE(icon);
    // Removing "Q=" leaves one gap, so the free letter is 16, which is Q, and not a number after
    // Z.
    EXPECT_EQ(dynamic_cast<TestIcon&>(*icon).defines(), 'Q' - 'A');
    // Still the one message from the refusal: the creation that worked adds none.
    EXPECT_EQ(requests.messages.size(), 1u);
}

TEST_F(FlowlineTest, InsertionPointMarksAndDragFeedback) {
    auto main = Macro("A B");
    KVCommand* a = Icon(*main, "A");
    KVCommand* b = Icon(*main, "B");
    main->SetInsertPoint(a);
    EXPECT_TRUE(a->has_insert_mark());
    // Setting a new insertion point takes the mark off the old icon, so two marks are never shown
    // here at once.
    main->SetInsertPoint(b);
    EXPECT_FALSE(a->has_insert_mark());
    EXPECT_TRUE(b->has_insert_mark());
    main->SetInsertPoint(nullptr);
    EXPECT_FALSE(b->has_insert_mark());

    // The drag feedback point is the insert-mark point of the icon's body.
    main->place(450, -150);
    KVPoint point;
    // The point lies 200 below the origin and so in A's cell. A's body was placed at (325, -300),
    // and its mark lies 125 lower, which gives (325, -425); place must have run before for this to
    // hold.
    ASSERT_TRUE(main->SetInsertPointAt(450, -150, 450, -350, point));
    EXPECT_EQ(main->get_insert_point(), a);
    // While dragging, the insertion point is set without showing its mark; ShowInsertMark turns it
    // on as a separate step.
    EXPECT_FALSE(a->has_insert_mark());
    EXPECT_EQ(point, (KVPoint{325, -425}));
    main->ShowInsertMark(true);
    EXPECT_TRUE(a->has_insert_mark());
    // 550 below the origin is in the cell of the end terminal. The call fails and also clears the
    // insertion point that was set before.
    EXPECT_FALSE(main->SetInsertPointAt(450, -150, 450, -700, point));  // the end terminal
    EXPECT_EQ(main->get_insert_point(), nullptr);
}

// ---- Selection ------------------------------------------------------------

TEST_F(FlowlineTest, ClicksSelectAndSetTheInsertionPoint) {
    // Each step: a click (origin 0, 0) at a point, with or without Control,
    // and the selection (newest first), insertion point and redraw after it.
    const struct {
        // The steps build on one another, since the macro is made once before the loop. A row
        // cannot be moved or left out without changing the ones after it.
        KVPoint at;
        bool control;
        bool redraw;
        const char* selection;
        const char* insert_point;
        bool on_icon;
    } steps[] = {
        {{0, -200}, false, true, "A", "A", true},
        {{0, -200}, false, true, "A", "A", true},  // A accepts the insertion point again
        {{0, -350}, true, true, "B,A", "B", false},
        {{0, -800}, true, true, "C,B,A", "C", false},
        {{0, -350}, true, true, "C,A", "B", false},
        {{0, -10}, false, true, "", "Main", false},     // the begin terminal: not selectable
        {{0, -1250}, false, false, "", "Main", false},  // the end terminal takes no insertion point
        {{0, -1100}, false, true, "D", "D", true},
        {{2000, -1100}, false, true, "", "D", false},  // the background
        {{2000, -1100}, false, false, "", "D", false},
    };
    auto main = Macro("A B Box( C ) D");
    for (const auto& s : steps) {
        // Control adds an icon to the selection or takes it out again: the second click on B turns
        // "C,B,A" into "C,A", and B still becomes the insertion point. The result says whether
        // something has to be redrawn, so a second click on the background gives false.
        const bool redraw = main->ClickAt(0, 0, s.at.x, s.at.y, s.control ? KVFlowline::KEY_CONTROL : 0);
        EXPECT_EQ(redraw, s.redraw) << s.at.y;
        EXPECT_EQ(Labels(main->selection()), s.selection) << s.at.y;
        // A background click clears the selection but keeps the insertion point. The begin
        // terminal shows up here with the macro's name, "Main".
        EXPECT_EQ(main->get_insert_point()->GetLabel(), s.insert_point) << s.at.y;
        // Only a plain press on a selectable icon counts as a press on an icon; with Control, on a
        // terminal or on the background it does not.
        EXPECT_EQ(main->pressed_on_icon(), s.on_icon) << s.at.y;
        EXPECT_EQ(main->last_press(), s.at);
        for (const KVCommand* icon : main->selection()) {
            EXPECT_TRUE(icon->IsSelected());
        }
        main->ReleaseAt();
    }
    EXPECT_FALSE(Icon(*main, "A")->IsSelected());
}

TEST_F(FlowlineTest, RectangleSelectionReachesNestedIcons) {
    auto main = Macro("A B Box( C ) D");
    // The rectangles are compared with the placed bodies, so the icons have to be placed first.
    // A's body then goes from -150 to -250.
    main->place(0, 0);
    const struct {
        KVRect rect;
        const char* selection;
    } cases[] = {
        {{-200, -160, 600, -190}, "A"},     {{600, -160, -200, -320}, "A,B"},  // corners in any order
        {{-200, -500, 600, -800}, "Box,C"}, {{-200, -10, 600, -20}, ""},       // the begin terminal
        {{500, -160, 600, -1100}, ""},
    };
    for (const auto& c : cases) {
        main->ClearSelection();
        // The rectangle from -160 to -190 covers only part of A's body and still selects it. The
        // result is true exactly when something was selected.
        EXPECT_EQ(main->SelectInRect(c.rect), *c.selection != '\0');
        // A rectangle gives the selection in flowline order, with a box before the icons in its
        // branch, unlike clicks, which put the newest first.
        EXPECT_EQ(Labels(main->selection()), c.selection);
    }
    IconList collected;
    main->SelectInRect({-200, -160, 600, -1100});
    main->CollectSelected(collected);
    // An owner that is selected is collected without its nested icons.
    EXPECT_EQ(Labels(collected), "A,B,Box,D");
}

TEST_F(FlowlineTest, PickAndContextMenu) {
    auto main = Macro("A B");
    // With nothing selected, the pick selects the icon under the point.
    main->PickAt(0, 0, 0, -200);
    EXPECT_EQ(Labels(main->selection()), "A");
    main->PickAt(0, 0, 0, -350);  // one icon selected: nothing changes
    EXPECT_EQ(Labels(main->selection()), "A");
    main->AddToSelection(Icon(*main, "B"));
    // The press on the begin terminal moves the insertion point but leaves both selected icons as
    // they are.
    main->PickAt(0, 0, 0, -10);  // the begin terminal becomes the insertion point
    EXPECT_EQ(Labels(main->selection()), "B,A");
    EXPECT_EQ(main->get_insert_point(), main->FirstIcon());

    const struct {
        KVPoint at;
        bool single;
        bool shown;
        bool icon_commands;
        bool properties;
    } cases[] = {
        {{0, -200}, true, true, true, true},      {{0, -200}, false, true, true, false},
        {{0, -10}, true, true, false, false},     {{0, -500}, true, false, false, false},  // the end terminal
        {{900, -200}, true, false, false, false}, {{-1, -1}, true, true, true, true},
        {{-1, -1}, false, true, true, false},
    };
    for (const auto& c : cases) {
        // A row with single true starts from A alone; the others add B to what the row before
        // left, so they must follow such a row to have two icons selected.
        if (c.single) {
            main->SelectOnly(Icon(*main, "A"));
        } else {
            main->AddToSelection(Icon(*main, "B"));
        }
        IconMenuState menu;
        // Windows gives (-1, -1) for a context menu opened from the keyboard. Read as a point it
        // would lie on the begin terminal, which has no icon commands; the expected values show
        // that the selection decides instead.
        EXPECT_EQ(main->UpdateContextMenu(0, 0, c.at.x, c.at.y, menu), c.shown) << c.at.y;
        if (c.shown) {
            EXPECT_EQ(menu.icon_commands, c.icon_commands) << c.at.y;
            // Properties are for one icon, so they are off when two are selected, while the other
            // icon commands stay on.
            EXPECT_EQ(menu.properties, c.properties) << c.at.y;
        }
    }
}

// ---- Editing --------------------------------------------------------------

TEST_F(FlowlineTest, DeleteRemovesTheSelectedIconsAndTheirBranches) {
    const struct {
        std::vector<const char*> select;
        const char* insert_point;
        bool deleted;
        const char* outline;
        // The insertion point is cleared when its icon goes, either by itself or with the box
        // around it, so that it does not point to a destroyed icon.
        bool insert_point_kept;
    } cases[] = {
        {{"A"}, "B", true, "[B|Box{[C]}|D]", true},
        {{"A", "D"}, "A", true, "[B|Box{[C]}]", false},
        {{"C"}, "C", true, "[A|B|Box{[]}|D]", false},
        {{"Box", "C"}, "C", true, "[A|B|D]", false},  // the owner and a nested icon together
        {{"Box"}, "B", true, "[A|B|D]", true},
        {{"R"}, "B", false, "[A|B|Box{[C|R]}|D]", true},    // R refuses
        {{"Box"}, "B", false, "[A|B|Box{[C|R]}|D]", true},  // so does its owner
        {{}, "B", false, "[A|B|Box{[C]}|D]", true},
    };
    for (const auto& c : cases) {
        // Whether the macro has the icon R follows from the expected outline, so those rows need
        // no field of their own.
        const bool refusing = std::string(c.outline).find('R') != std::string::npos;
        auto main = Macro(refusing ? "A B Box( C R ) D" : "A B Box( C ) D");
        if (refusing) {
            dynamic_cast<TestIcon&>(*Icon(*main, "R")).refuse_delete = true;
        }
        for (const char* label : c.select) {
            main->AddToSelection(Icon(*main, label));
        }
        main->SetInsertPoint(Icon(*main, c.insert_point));
        // Deleting is all or nothing: one icon that refuses, even deep in a selected box, keeps
        // the whole selection in place.
        EXPECT_EQ(main->DeleteSelected(), c.deleted) << c.outline;
        EXPECT_EQ(outline(*main), c.outline);
        EXPECT_EQ(main->get_insert_point() != nullptr, c.insert_point_kept) << c.outline;
        // After a deletion nothing is selected; after a refusal the selection is as it was, so the
        // user can see what was meant.
        EXPECT_EQ(main->selection().empty(), c.deleted || c.select.empty()) << c.outline;
    }
}

TEST_F(FlowlineTest, MoveTakesTheSelectionToTheInsertionPoint) {
    const struct {
        // The order matters because the selection is kept newest first and moved in that order: A
        // and then B arrive as "B|A".
        std::vector<const char*> select;  // in order of selecting
        const char* insert_point;
        bool moved;
        const char* outline;
    } cases[] = {
        {{"A"}, "D", true, "[B|Box{[C]}|D|A]"},           {{"D"}, "[", true, "[D|A|B|Box{[C]}]"},
        {{"A", "B"}, "C", true, "[Box{[C|B|A]}|D]"},  // newest first
        {{"D"}, "[branch", true, "[A|B|Box{[D|C]}]"},     {{"C"}, "A", true, "[A|C|B|Box{[]}|D]"},
        {{"Box", "C"}, "D", true, "[A|B|D|Box{[C]}]"},  // C moves inside its box
        {{"Box"}, "C", false, "[A|B|Box{[C]}|D]"},      // into its own branch
        {{"B", "Box"}, "Box", false, "[A|B|Box{[C]}|D]"}, {{"A"}, "", false, "[A|B|Box{[C]}|D]"},
    };
    for (const auto& c : cases) {
        auto main = Macro("A B Box( C ) D");
        for (const char* label : c.select) {
            main->AddToSelection(Icon(*main, label));
        }
        const std::string ip = c.insert_point;
        // "[" stands for the begin terminal of Main, "[branch" for that of the box and an empty
        // text for no insertion point; labels cannot be used for these.
        main->SetInsertPoint(ip == "["         ? main->FirstIcon()
                             : ip == "[branch" ? Box(*main).branch().FirstIcon()
                             : ip.empty()      ? nullptr
                                               : Icon(*main, ip));
        // Refused are a move of a box into its own branch, a move to an insertion point that is
        // itself selected, and a move without an insertion point. When a box moves with one of its
        // nested icons, only the box is moved and the nested icon goes along inside it.
        EXPECT_EQ(main->MoveSelectedToInsertPoint(), c.moved) << c.outline;
        EXPECT_EQ(outline(*main), c.outline);
        // The icons are moved and not made again, so the same ones are selected afterwards.
        EXPECT_EQ(main->selection().size(), c.select.size()) << c.outline;
        for (const KVCommand* icon : main->selection()) {
            EXPECT_TRUE(icon->IsSelected()) << c.outline;
        }
    }
}

TEST_F(FlowlineTest, CopiedIconsArePastedInOrderAfterTheInsertionPoint) {
    auto main = Macro("A B C");
    main->SelectOnly(Icon(*main, "A"));
    main->AddToSelection(Icon(*main, "B"));
    MemoryClipboard clipboard;
    // B was selected last and stands first in the selection, but the copy follows the flowline, so
    // A is pasted before B.
    main->CopyToClipboard(clipboard);
    main->SelectOnly(Icon(*main, "C"));
    main->PasteFromClipboard(clipboard);
    EXPECT_EQ(outline(*main), "[A|B|C|A|B]");
    // The pasted icons are not selected; C, selected before, still is.
    EXPECT_EQ(Labels(main->selection()), "C");
    auto third = Macro("C", "Third");
    third->SetInsertPoint(Icon(*third, "C"));
    third->PasteFromClipboard(clipboard);
    EXPECT_EQ(outline(*third), "[C|A|B]");

    // Without an insertion point the icons go after the begin terminal; a
    // nested insertion point puts them into the branch.
    auto other = Macro("X Box( Y )", "Sub");
    other->PasteFromClipboard(clipboard);
    EXPECT_EQ(outline(*other), "[A|B|X|Box{[Y]}]");
    other->SetInsertPoint(Icon(*other, "Y"));
    other->PasteFromClipboard(clipboard);
    EXPECT_EQ(outline(*other), "[A|B|X|Box{[Y|A|B]}]");

    // An empty clipboard pastes nothing.
    MemoryClipboard empty;
    // The insertion point is still in the branch, so something pasted by mistake would show up
    // beside Y.
    other->PasteFromClipboard(empty);
    EXPECT_EQ(outline(*other), "[A|B|X|Box{[Y|A|B]}]");
}

TEST_F(FlowlineTest, PastedBranchesKeepTheirIconsAndOwner) {
    auto main = Macro("A Box( C Box( E ) ) D");
    main->SelectOnly(&Box(*main));
    const Bytes block = main->copy_selection();
    auto other = Macro("", "Sub");
    // The macro has no icons and no insertion point, so the block goes directly after the begin
    // terminal.
    other->paste_block(block);
    EXPECT_EQ(outline(*other), "[Box{[C|Box{[E]}]}]");
    TestBox& pasted = Box(*other);
    // The branch must point to the new box and not to the one it was copied from, since
    // FindOwnerFlowline and the checks of a move go by the owner.
    EXPECT_EQ(pasted.branch().get_owner(), &pasted);
    EXPECT_EQ(other->FindOwnerFlowline(Icon(*other, "E"))->get_owner()->GetLabel(), "Box");
    EXPECT_TRUE(other->ContainsIcon(Icon(*other, "E")));
    // The copied block carries the branch descriptions, read as today's format.
    Box(*main).branch().set_description("inner");
    other->paste_block(main->copy_selection());
    // There is still no insertion point, so the second box lands in front of the first; the icon
    // after the begin terminal is the one just pasted.
    EXPECT_EQ(dynamic_cast<TestBox&>(*std::next(other->icons().begin())->get()).branch().get_description(), "inner");
}

TEST_F(FlowlineTest, PasteLeavesOutRefusedIconsAndRefusesDamagedBlocks) {
    auto main = Macro("A= B> Q");
    main->SelectOnly(Icon(*main, "A="));
    main->AddToSelection(Icon(*main, "B>"));
    const Bytes block = main->copy_selection();
    RecordingRequests requests;
    main->SetInsertPoint(Icon(*main, "Q"));
    main->paste_block(block);
    // A is defined already: only the jump arrives.
    EXPECT_EQ(outline(*main), "[A=|B>|Q|B>]");

    // Three blocks that must be refused: one that lacks its last byte, one that announces five
    // icons and has none, and one that is complete but holds a terminal, which would give the
    // flowline a third.
    Bytes truncated = block;
    truncated.pop_back();
    Archive terminal_block = Archive::for_writing();
    KVStartStopCmd terminal("Main", true, false);
    terminal_block.write_count(1);
    terminal_block.WriteObject(&terminal);
    for (const Bytes& bad : {truncated, Bytes{0x05, 0x00}, terminal_block.bytes()}) {
        EXPECT_THROW(main->paste_block(bad), ArchiveError);
        // The outline is the same after the exception, so a block has to be read to the end before
        // the first of its icons goes in.
        EXPECT_EQ(outline(*main), "[A=|B>|Q|B>]");
    }
}

TEST_F(FlowlineTest, BreakpointsToggleOnTheSelectionAndClearEverywhere) {
    auto main = Macro("A Box( C ) D");
    main->SelectOnly(Icon(*main, "A"));
    main->AddToSelection(Icon(*main, "C"));
    // The toggle reaches C inside the box as well as A, and leaves D alone because it is not
    // selected.
    main->ToggleBreakpoints();
    EXPECT_TRUE(Icon(*main, "A")->HasBreakpoint());
    EXPECT_TRUE(Icon(*main, "C")->HasBreakpoint());
    EXPECT_FALSE(Icon(*main, "D")->HasBreakpoint());
    main->SelectOnly(Icon(*main, "A"));
    main->ToggleBreakpoints();
    EXPECT_FALSE(Icon(*main, "A")->HasBreakpoint());
    // Clearing does not look at the selection: only A is selected here, yet the breakpoint of C in
    // the branch goes too.
    main->ClearBreakpoints();
    EXPECT_FALSE(Icon(*main, "C")->HasBreakpoint());
}

// ---- Queries --------------------------------------------------------------

TEST_F(FlowlineTest, ConnectionPointQueries) {
    const struct {
        const char* words;
        // The lowest letter that has no definition. With A and C taken it is 1, which is B, so a
        // gap is filled first.
        int free;
        // -1 when the macro defines no point.
        int last;
        bool clean;
        const char* duplicates;
        const char* undefined;
    } cases[] = {
        {"A= C=", 1, 2, true, "", ""},
        {"A= X A= B>", 1, 0, false, "A", "B"},
        {"Box( A= A= ) C> Box( C= D> )", 1, 2, false, "A", "D"},
        {"", 0, -1, true, "", ""},
    };
    for (const auto& c : cases) {
        auto main = Macro(c.words);
        EXPECT_EQ(main->FreeConnectionId(), c.free) << c.words;
        EXPECT_EQ(main->LastDefinedConnectionId(), c.last) << c.words;
        std::string duplicates;
        std::string undefined;
        // The whole macro counts as one, branches included: A is doubled within a box, while the
        // jump to C is fine although its definition comes later and in another box. The two texts
        // get the letter, or stay empty.
        EXPECT_EQ(main->FindConnectionErrors(duplicates, undefined), c.clean) << c.words;
        EXPECT_EQ(duplicates, c.duplicates) << c.words;
        EXPECT_EQ(undefined, c.undefined) << c.words;
    }
    auto main = Macro("X Box( C= )");
    KVCommand* definition = nullptr;
    EXPECT_TRUE(main->FindConnectionDefinition(2, definition));
    EXPECT_EQ(definition, Icon(*main, "C="));
    EXPECT_TRUE(Macro("Box( C> )")->JumpsTo(2));
    // Main has the definition of C but no jump to it, and a definition alone must not count as a
    // jump.
    EXPECT_FALSE(main->JumpsTo(2));
}

TEST_F(FlowlineTest, OwnershipQueries) {
    auto main = Macro("A Box( C ) D");
    KVFlowline& branch = Box(*main).branch();
    // Find looks at its own level only and counts the begin terminal as 0, so D after A and the
    // box is 3, and C in the branch is not found. ContainsIcon and FindOwnerFlowline do go into
    // the branches.
    EXPECT_EQ(main->Find(Icon(*main, "D")), 3);
    EXPECT_EQ(main->Find(Icon(*main, "C")), -1);
    EXPECT_TRUE(main->ContainsIcon(Icon(*main, "C")));
    EXPECT_EQ(main->FindOwnerFlowline(Icon(*main, "C")), &branch);
    EXPECT_EQ(main->FindOwnerFlowline(Icon(*main, "A")), main.get());
    TestIcon stranger;
    EXPECT_FALSE(main->ContainsIcon(&stranger));
    EXPECT_EQ(main->FindOwnerFlowline(&stranger), nullptr);
    EXPECT_EQ(branch.get_owner(), &Box(*main));
    EXPECT_EQ(main->LastIconBeforeEnd(), Icon(*main, "D"));
}

// ---- Records --------------------------------------------------------------

Bytes Text(std::string_view text) {
    // A text is stored as its length and its characters. The helper writes the length in one byte,
    // so it suits short texts only.
    Bytes bytes{static_cast<std::uint8_t>(text.size())};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

TEST_F(FlowlineTest, TheMacroListOfANewFlowchartHasTheStoredBytes) {
    std::vector<std::unique_ptr<KVFlowline>> macros;
    for (const char* name : {"Main", "INTERRUPT_TMR0", "INTERRUPT_RB0INT", "INTERRUPT_PORTB"}) {
        macros.push_back(std::make_unique<KVFlowline>());
        macros.back()->InitMacro(name);
    }
    Archive out = Archive::for_writing();
    out.write_object_list(macros);

    // The count of four macros in two bytes, then 0xFFFF for a class that appears for the first
    // time, its schema number 1 and the length 10 of the name that follows.
    Bytes expected{0x04, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00};
    const std::string flowline = "KVFlowline";
    expected.insert(expected.end(), flowline.begin(), flowline.end());
    const auto add = [&expected](const Bytes& bytes) { expected.insert(expected.end(), bytes.begin(), bytes.end()); };
    add(Text("Main"));
    // The size in 32-bit numbers, low byte first: 0x0708 is 1800 and 0x0A8C is 2700. Then come an
    // empty description, the count of two icons, and a new class whose name has 14 characters.
    add({0x08, 0x07, 0x00, 0x00, 0x8C, 0x0A, 0x00, 0x00, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x0E, 0x00});
    const std::string terminal = "KVStartStopCmd";
    expected.insert(expected.end(), terminal.begin(), terminal.end());
    add(Text("Main"));
    // The begin flag and two more 32-bit flags, then 0x8003. The top bit marks a class already
    // stored, and its index is 3 because objects are numbered as well: KVFlowline is 1, the first
    // flowline 2 and KVStartStopCmd 3.
    add({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x80});
    add(Text("Main"));
    // The end terminal has its three 32-bit flags all at 0.
    add(Bytes(12, 0));
    // Every further macro refers to the classes by their indices 1 and 3.
    for (const char* name : {"INTERRUPT_TMR0", "INTERRUPT_RB0INT", "INTERRUPT_PORTB"}) {
        add({0x01, 0x80});
        add(Text(name));
        add({0x08, 0x07, 0x00, 0x00, 0x8C, 0x0A, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03, 0x80});
        add(Text(name));
        add({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x80});
        add(Text(name));
        add(Bytes(12, 0));
    }
    EXPECT_EQ(out.bytes(), expected);
}

// Writes, reads back and writes again; the two writings must agree.
template <class T>
void expect_round_trip(T& original, const char* what, int version = CURRENT_FORMAT_VERSION) {
    // Bytes are compared instead of fields, so T needs only a default constructor and Serialize,
    // which writes or reads depending on the archive.
    Archive first = Archive::for_writing();
    original.Serialize(first);
    Archive in = Archive::for_reading(first.bytes(), version);
    T copy;
    copy.Serialize(in);
    // The reader must take exactly the bytes that were written; some left over would be read as
    // the start of the next record.
    EXPECT_TRUE(in.at_end()) << what;
    Archive second = Archive::for_writing();
    copy.Serialize(second);
    EXPECT_EQ(second.bytes(), first.bytes()) << what;
}

TEST_F(FlowlineTest, EveryRecordRoundTrips) {
    auto main = Macro("A= Box( C Box( E> ) ) D");
    // 300 characters do not fit a length of one byte, so this goes through the longer form of the
    // length; the name of 260 characters in the key map does the same.
    main->set_description(std::string(300, 'd'));
    main->set_size({2700, 4050});
    expect_round_trip(*main, "flowline");

    KVStartStopCmd end("Sub", false, true);
    expect_round_trip(end, "terminal");

    KVOperand operand;
    ASSERT_TRUE(operand.SetOperand("count_1"));
    expect_round_trip(operand, "operand");

    Calculation calculation;
    expect_round_trip(calculation, "calculation");

    KVKeyMap keys;
    // Key 3 has a name and an element, and key 9, the last of the ten, has only a name.
    keys.SetKeyInstance(3, "LED1");
    keys.SetKeyElement(3, 7);
    keys.SetKeyInstance(9, std::string(260, 'k'));
    expect_round_trip(keys, "key map");

    VarManager variables;
    expect_round_trip(variables, "no variables");
    for (const char* name : {"b", "a", "C"}) {
        variables.AddVariable(name);
    }
    // The value is not part of the record, so setting it must not change the bytes.
    variables.SetVariableValue("a", 9);
    expect_round_trip(variables, "variables");
}

TEST_F(FlowlineTest, ReadRecordsHoldWhatWasWritten) {
    auto main = Macro("A Box( C ) D");
    Archive out = Archive::for_writing();
    out.WriteObject(main.get());
    Archive in = Archive::for_reading(out.bytes());
    std::unique_ptr<KVFlowline> read = in.read_object_as<KVFlowline>();
    EXPECT_EQ(outline(*read), "[A|Box{[C]}|D]");
    // The owner is not read as a pointer from the bytes but has to be set to the box that was just
    // made.
    EXPECT_EQ(Box(*read).branch().get_owner(), &Box(*read));
    EXPECT_EQ(read->get_size(), (KVSize{1800, 2700}));

    // Variables are written in byte order of their names and read with value 0.
    VarManager variables;
    for (const char* name : {"b", "a", "C"}) {
        variables.AddVariable(name);
    }
    variables.SetVariableValue("a", 9);
    Archive vars = Archive::for_writing();
    variables.Serialize(vars);
    // The upper-case C has a smaller byte value than a and b, so it comes first. Each name is
    // stored twice, as the key and within its Variable object; the class is written out at the
    // first one and is 0x8001 after that.
    const Bytes expected{0x03, 0x00, 0x01, 'C', 0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00, 'V',  'a', 'r',  'i',  'a',  'b',
                         'l',  'e',  0x01, 'C', 0x01, 'a',  0x01, 0x80, 0x01, 'a',  0x01, 'b', 0x01, 0x80, 0x01, 'b'};
    EXPECT_EQ(vars.bytes(), expected);
    Archive vars_in = Archive::for_reading(vars.bytes());
    VarManager back;
    // Reading must replace what the manager held, not add to it.
    back.AddVariable("stale");
    back.Serialize(vars_in);
    ASSERT_EQ(back.variables().size(), 3u);
    EXPECT_FALSE(back.HasVariable("stale"));
    EXPECT_EQ(back.GetVariableValue("a"), 0);

    // The operand's flag is 32 bits; any non-zero value reads as constant.
    Archive operand_in = Archive::for_reading({0x02, '4', '2', 0x00, 0x01, 0x00, 0x00});
    KVOperand operand;
    // The flag bytes 00 01 00 00 make 256, so a reader that looked at the lowest byte alone would
    // take it for 0.
    operand.Serialize(operand_in);
    EXPECT_TRUE(operand.is_constant());
    EXPECT_EQ(operand.GetText(), "42");

    // The key map: ten names, each with its element.
    KVKeyMap keys;
    keys.SetKeyInstance(0, "SW1");
    keys.SetKeyElement(0, 2);
    Archive keys_out = Archive::for_writing();
    keys.Serialize(keys_out);
    Bytes keys_expected{0x03, 'S', 'W', '1', 0x02, 0x00, 0x00, 0x00};
    for (int k = 1; k < 10; ++k) {
        // An unused key takes five bytes: an empty name in one and the element 0 in four.
        keys_expected.insert(keys_expected.end(), {0, 0, 0, 0, 0});
    }
    EXPECT_EQ(keys_out.bytes(), keys_expected);
}

TEST_F(FlowlineTest, DescriptionsAreReadFromVersionEight) {
    // The name and the size come before the description in all the versions tested, so this part
    // is the same for each of them.
    const Bytes head{0x04, 'M', 'a', 'c', '1', 0x08, 0x07, 0x00, 0x00, 0x8C, 0x0A, 0x00, 0x00};
    Bytes icons{0x02, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x0E, 0x00};
    const std::string terminal = "KVStartStopCmd";
    icons.insert(icons.end(), terminal.begin(), terminal.end());
    // The flowline is read by Serialize directly and not as an object, so it takes no index and
    // the terminal class is number 1, not 3 as in a list of macros. Both terminals have an empty
    // name.
    icons.insert(icons.end(), {0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x80, 0x00});
    icons.insert(icons.end(), 12, 0);
    const struct {
        int version;
        bool with_description;
    } cases[] = {{7, false}, {8, true}, {9, true}, {10, true}};
    for (const auto& c : cases) {
        Bytes bytes = head;
        if (c.with_description) {
            bytes.insert(bytes.end(), {0x04, 'n', 'o', 't', 'e'});
        }
        bytes.insert(bytes.end(), icons.begin(), icons.end());
        Archive in = Archive::for_reading(bytes, c.version);
        KVFlowline flowline;
        flowline.Serialize(in);
        // This shows that the description was read or left alone as the version demands: a wrong
        // choice would shift the fields after it.
        EXPECT_TRUE(in.at_end()) << c.version;
        EXPECT_EQ(flowline.GetName(), "Mac1");
        EXPECT_EQ(flowline.get_description(), c.with_description ? "note" : "") << c.version;
        EXPECT_EQ(flowline.icons().size(), 2u);
    }
}

TEST_F(FlowlineTest, DamagedFlowlineRecordsAreRefused) {
    auto main = Macro("A Box( C ) D");
    Archive out = Archive::for_writing();
    out.WriteObject(main.get());
    const Bytes good = out.bytes();
    // The record is cut at each length from nothing to one byte short, so the end comes once in
    // the middle of every field.
    for (std::size_t size = 0; size < good.size(); ++size) {
        Archive in = Archive::for_reading(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
        EXPECT_THROW(in.read_object(), ArchiveError) << size;
    }

    // A flowline must run from one begin terminal to one end terminal.
    const auto flowline_of = [](std::vector<std::unique_ptr<KVCommand>> icons) {
        // The record is written by hand because a flowline made by InitMacro has its terminals in
        // place and could not produce these lists.
        Archive a = Archive::for_writing();
        a.write_string("M");
        a.write_i32(1800);
        a.write_i32(2700);
        a.write_string("");
        a.write_object_list(icons);
        return a.take_bytes();
    };
    const auto terminal = [](bool begin) { return std::make_unique<KVStartStopCmd>("M", begin, false); };
    std::vector<Bytes> bad;
    // The lists are: no icon at all, the end before the begin, two ends, and a begin terminal
    // followed by an icon with no end.
    bad.push_back(flowline_of({}));
    {
        std::vector<std::unique_ptr<KVCommand>> icons;
        icons.push_back(terminal(false));
        icons.push_back(terminal(true));
        bad.push_back(flowline_of(std::move(icons)));
    }
    {
        std::vector<std::unique_ptr<KVCommand>> icons;
        icons.push_back(terminal(true));
        icons.push_back(terminal(false));
        icons.push_back(terminal(false));
        bad.push_back(flowline_of(std::move(icons)));
    }
    {
        std::vector<std::unique_ptr<KVCommand>> icons;
        icons.push_back(terminal(true));
        icons.push_back(std::make_unique<TestIcon>());
        bad.push_back(flowline_of(std::move(icons)));
    }
    for (const Bytes& bytes : bad) {
        Archive in = Archive::for_reading(bytes);
        KVFlowline flowline;
        try {
            flowline.Serialize(in);
            // Reached only when nothing was thrown. ADD_FAILURE does not leave the loop, so the
            // other records are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const ArchiveError& error) {
            EXPECT_NE(std::string(error.what()).find("do not run from one begin to one end terminal"),
                      std::string::npos)
                << error.what();
        }
    }
}

TEST_F(FlowlineTest, AnyChangedByteIsReadOrRefusedCleanly) {
    auto main = Macro("A= Box( C Box( E> ) ) D");
    Archive out = Archive::for_writing();
    out.WriteObject(main.get());
    const Bytes good = out.take_bytes();
    for (std::size_t at = 0; at < good.size(); ++at) {
        // XOR with these values turns the lowest bit, the highest bit and all bits of the byte.
        // This hits small counts, class marks and signs in different ways.
        for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes bad = good;
            bad[at] ^= flip;
            Archive in = Archive::for_reading(bad);
            // Only ArchiveError is caught: a changed byte may give another flowline or this
            // refusal, while a different exception fails the test.
            try {
                std::unique_ptr<KVFlowline> read = in.read_object_as<KVFlowline>();
                // What is read is a whole flowline that the operations can walk.
                ASSERT_TRUE(read);
                // The rectangle is large enough to take in icons at all levels, which makes the
                // selection walk the nested branches. FitScrollSize then has to cope with whatever
                // size the changed bytes gave.
                read->SelectInRect({-100000, 100000, 100000, -100000});
                read->FitScrollSize(450, -150);
                EXPECT_GE(read->icons().size(), 2u);
            } catch (const ArchiveError&) {
            }
        }
    }
}

TEST_F(FlowlineTest, DamagedVariableRecordsAreRefused) {
    // Writes a list of variables by hand, so that names can be stored which the check of a record
    // must refuse. The name goes in once as the key and once inside its object.
    const auto record = [](std::initializer_list<std::string> names) {
        Archive out = Archive::for_writing();
        out.write_count(names.size());
        std::vector<std::unique_ptr<Variable>> variables;
        for (const std::string& name : names) {
            variables.push_back(std::make_unique<Variable>(name));
            out.write_string(name);
            out.WriteObject(variables.back().get());
        }
        return out.take_bytes();
    };
    const struct {
        // The last two records are plain bytes: one has two zero bytes where the object of x
        // belongs, which reads as no object, and one announces 16 variables with only two bytes
        // left to hold them.
        Bytes bytes;
        const char* message;
    } cases[] = {
        {record({"a b"}), "\"a b\" is no variable name"},
        {record({""}), "\"\" is no variable name"},
        {record({std::string(33, 'v')}), "is no variable name"},
        {record({"count;x"}), "\"count;x\" is no variable name"},
        {record({"x", "x"}), "variable x stored twice"},
        {Bytes{0x01, 0x00, 0x01, 'x', 0x00, 0x00}, "variable x without its object"},
        {Bytes{0x10, 0x00, 0x01, 'x'}, "a count of 16"},
    };
    for (const auto& c : cases) {
        Archive in = Archive::for_reading(c.bytes);
        VarManager variables;
        try {
            variables.Serialize(in);
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const ArchiveError& error) {
            // The message is checked as well as the exception, so a record cannot pass by being
            // refused for another reason.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // The longest name is taken.
    Archive in = Archive::for_reading(record({std::string(32, 'v'), "_1"}));
    // 32 characters are the limit, one less than the refused name above, and a name may begin with
    // an underscore.
    VarManager variables;
    variables.Serialize(in);
    EXPECT_TRUE(variables.HasVariable(std::string(32, 'v')));
    EXPECT_TRUE(variables.HasVariable("_1"));
}

TEST_F(FlowlineTest, AMacroInC) {
    auto main = Macro("A B", "Tick");
    // The declaration is the macro's head, as in the definition, with a semicolon and a line end,
    // so the two cannot differ in name.
    EXPECT_EQ(main->generate_declaration(), "void TSM_Tick();\n");
    // A default device is enough here, because the text the test icons write is made from their
    // label and the macro's name.
    KVDevice device;
    std::string body;
    main->generate_body(device, body);
    // The terminals write nothing; the icons get the macro's name, one level in.
    EXPECT_EQ(body, "void TSM_Tick()\n{\n\t// A in Tick\n\t// B in Tick\n}\n\n");
}

}  // namespace
