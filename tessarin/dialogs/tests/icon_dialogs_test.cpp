// The icons' property dialogs, opened through the icons' EditProperties: what
// a user types, the message it gives or the fields the icon keeps.
#include "dialog_fixture.h"

#include "tessarin/dialogs/icon_dialogs.h"
#include "tessarin/dialogs/icon_editors.h"
#include "tessarin/dialogs/port_dialogs.h"
#include "tessarin/dialogs/variable_dialogs.h"
#include "tessarin/document/calculation_cmd.h"
#include "tessarin/document/c_code_cmd.h"
#include "tessarin/document/connection_point_cmd.h"
#include "tessarin/document/decision_cmd.h"
#include "tessarin/document/delay_cmd.h"
#include "tessarin/document/interrupt_cmd.h"
#include "tessarin/document/io_cmd.h"
#include "tessarin/document/loop_cmd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

namespace {

using dialog_test::DialogTest;
using dialog_test::save_picture;
using Messages = std::vector<std::string>;

// Messages are compared whole with these constants, so the line breaks, the space before "Values"
// and its absence before "Variables" are part of what is checked.
const std::string ILLEGAL_1000 =
    "The variable or value specified is illegal.\n Values must be in the range 0 to 1000.\nVariables can be a maximum "
    "of 32 alpha numeric characters.";
const std::string ILLEGAL_255 =
    "The variable or value specified is illegal.\n Values must be in the range 0 to 255.\nVariables can be a maximum "
    "of 32 alpha numeric characters.";
// Expected when the typed name is well formed but not among the document's variables. A name that
// breaks the rules themselves gets one of the range messages above.
const std::string NO_SUCH_VARIABLE =
    "The variable name you have entered does not exist. Please choose an existing variable or use the Variables "
    "button to define a new one.";
// Only the beginnings of messages: each case appends the reason and the full stop, so the tables
// below show just what differs from one mistake to the next.
const std::string CONDITION = "The condition specified is invalid because it contains ";
const std::string CALCULATION =
    "One or more of the calculation lines are invalid. The calculation line highlighted contains ";

class IconDialogTest : public DialogTest {
protected:
    // The base class goes first because it creates the QApplication that widgets need and hooks
    // the nested dialogs. The tests then find a 16F84 document with exactly the variables A, B and
    // COUNT added; names such as Q and NOPE count as undefined because they are left out here.
    void SetUp() override {
        DialogTest::SetUp();
        install_property_editor(&property_dialogs);
        document = new_document();
        for (const char* name : {"A", "B", "COUNT"}) document->get_variables().AddVariable(name);
    }
    void TearDown() override {
        // The editor was installed by the address of a fixture member, so it is taken out before
        // that member is destroyed. The death test above the fixture's tests also relies on
        // nothing being left installed.
        install_property_editor(nullptr);
        DialogTest::TearDown();
    }
    // Opens the icon's properties; the script fills the dialog and presses
    // OK (the answer is then whether it closed) or Cancel.
    template <class Dialog>
    bool edit(KVCommand& icon, const std::function<void(Dialog&)>& fill, bool ok = true, const char* picture = nullptr,
              const std::function<void(Dialog&)>& after_ok = {}) {
        // The script is queued before EditProperties is called, and the run hook pops it when the
        // dialog opens. If no dialog opens, the script stays in the queue and TearDown reports it.
        nested.push_back([&, fill, ok, picture, after_ok](QDialog& dialog) {
            // A cast to a reference throws std::bad_cast when a different dialog opened, so the
            // test fails here instead of reading widgets that don't exist.
            auto& typed = dynamic_cast<Dialog&>(dialog);
            // Taken before the script fills anything, so the picture shows the dialog as the
            // icon's current fields set it up. save_picture hides the dialog again, and the script
            // then works on the hidden widgets.
            if (picture) save_picture(typed, picture);
            fill(typed);
            if (ok) {
                // A dialog that finds a mistake gives its message and stays open. Its result()
                // then keeps the starting value, Rejected, so EditProperties answers false just as
                // it does for Cancel.
                typed.accept();
                // Runs while the dialog still exists, whether or not OK was refused. This is the
                // place to look at widget state such as the selected text, which can't be relied
                // on once EditProperties has returned.
                if (after_ok) after_ok(typed);
            } else {
                typed.reject();
            }
            return typed.result();
        });
        return icon.EditProperties(*document);
    }
    IconPropertyDialogs property_dialogs;
    std::unique_ptr<CKelvarDoc> document;
};

// What the application installs at start-up, asked for with nothing
// installed, stops the program with the reason instead of answering "no".
TEST(IconDialogDeathTest, PropertiesAndHelpAskedWithNothingInstalledAreProgrammingErrors) {
    // The threadsafe style starts the test program afresh for each death check instead of
    // continuing from a fork of this process. This is a plain TEST, without the fixture, because
    // the fixture would install the very editor that must be absent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KVInputCmd input;
    CKelvarDoc document(ZEK_BIN_DIR);
    EXPECT_DEATH(input.EditProperties(document),
                 "tessarin: programming error: an icon's properties were asked for with no property editor installed");
    // EXPECT_DEATH ends only the child process. This process carries on with show_help set to
    // null, so the hooks are copied first and put back afterwards for the tests that follow.
    const auto saved = dialog_hooks();
    dialog_hooks().show_help = nullptr;
    EXPECT_DEATH(show_dialog_help(100),
                 "tessarin: programming error: a dialog's help was asked for with no help installed");
    dialog_hooks() = saved;
}

// One icon goes through all the cases in order. The first stores two lines, each refused case must
// leave those two untouched, and the last, an empty text, is accepted and clears them; moving a
// case changes what the others should expect.
TEST_F(IconDialogTest, CalculationLinesAreCheckedAndTheFailingLineItselfIsSelected) {
    KVCalculationCmd icon;
    struct Case {
        const char* text;
        std::string message;             // empty: accepted
        std::vector<std::string> lines;  // stored (or kept) afterwards
        int selection_start;             // of the failing line
        const char* selected;
    };
    // The first case shows the clean-up: blank lines are dropped, outer spaces trimmed and "a"
    // becomes "A". In the second, the first line has 17 characters and a line break, so the next
    // starts at 18 and its text, after two spaces, at 20. Searching the whole text for "A = B +"
    // would stop at 8, inside the valid line; expecting 20 catches that. In the third case "A = 1"
    // and its break take 6 characters, so the failing line starts at 6.
    const Case cases[] = {
        {"\n  a = 1  \n\n\r\nB = A + 2\n", "", {"A = 1", "B = A + 2"}, -1, ""},
        // The failing text also stands, whole, inside the valid first line.
        {"COUNT = A = B + 1\n  A = B +\nA = B + ",
         CALCULATION + "a syntax error.",
         {"A = 1", "B = A + 2"},
         20,
         "A = B +"},
        {"A = 1\nQ = 2",
         CALCULATION + "an undefined variable. Please choose an existing variable or use the Browse for "
                       "variable button to define a new one.",
         {"A = 1", "B = A + 2"},
         6,
         "Q = 2"},
        {"A = (1", CALCULATION + "a mismatch of parenthesis pairs.", {"A = 1", "B = A + 2"}, 0, "A = (1"},
        // What is wrong with the line's form comes before the names in it.
        {"A = (Q<<1", CALCULATION + "a mismatch of parenthesis pairs.", {"A = 1", "B = A + 2"}, 0, "A = (Q<<1"},
        {"A = Q ?? 1", CALCULATION + "a syntax error.", {"A = 1", "B = A + 2"}, 0, "A = Q ?? 1"},
        // C's operators are named with the words to write instead.
        {"A = B % 2",
         CALCULATION + "a syntax error: use MOD for the remainder.",
         {"A = 1", "B = A + 2"},
         0,
         "A = B % 2"},
        {"A = B && 1", CALCULATION + "a syntax error: use AND.", {"A = 1", "B = A + 2"}, 0, "A = B && 1"},
        {"A = B | 1", CALCULATION + "a syntax error: use OR.", {"A = 1", "B = A + 2"}, 0, "A = B | 1"},
        {"A = !B", CALCULATION + "a syntax error: use NOT.", {"A = 1", "B = A + 2"}, 0, "A = !B"},
        // A character constant is no operator.
        {"A = '%' ??", CALCULATION + "a syntax error.", {"A = 1", "B = A + 2"}, 0, "A = '%' ??"},
        {"A 1", CALCULATION + "no equals sign.", {"A = 1", "B = A + 2"}, 0, "A 1"},
        {"", "", {}, -1, ""},
    };
    for (const Case& c : cases) {
        // A value no case expects: if the callback after OK never ran, a refused case would fail
        // on the selection instead of passing by chance.
        int start = -2;
        std::string selected;
        const bool closed = edit<CCalculationDialog>(
            icon, [&](CCalculationDialog& dialog) { dialog.calculations_edit->setPlainText(c.text); }, true,
            c.lines.size() == 2 && c.message.empty() ? "calculation" : nullptr,
            [&](CCalculationDialog& dialog) {
                // Cursor positions count a line break as one character, which is how the expected
                // offsets in the table are counted.
                start = dialog.calculations_edit->textCursor().selectionStart();
                selected = dialog.calculations_edit->textCursor().selectedText().toStdString();
            });
        EXPECT_EQ(closed, c.message.empty()) << c.text;
        // take_messages empties the record, so each case sees its own messages only. Comparing the
        // whole list also proves that one mistake gives one message, not several.
        EXPECT_EQ(take_messages(), c.message.empty() ? Messages{} : Messages{c.message}) << c.text;
        if (!c.message.empty()) {
            EXPECT_EQ(start, c.selection_start) << c.text;
            EXPECT_EQ(selected, c.selected) << c.text;
        }
        // Read back from the icon and not from the dialog, since a refused dialog still holds the
        // bad text while the icon must keep its earlier lines.
        std::vector<std::string> lines;
        for (const auto& line : icon.get_lines()) lines.push_back(line->GetLineText());
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST_F(IconDialogTest, ConditionsAreCheckedAsExpressions) {
    KVDecisionCmd decision;
    KVLoopCmd loop;
    // A null stored means the condition must be refused. The same field decides whether the option
    // set beside the condition may change and whether a picture is saved.
    struct Case {
        const char* condition;
        std::string message;
        const char* stored;
    };
    // The accepted condition has to stay last. Once it is stored, the decision is swapped and the
    // loop tests at its end, and the checks for a refused case expect both options still at their
    // starting values. It also shows that outer spaces are trimmed.
    const Case cases[] = {
        {"   ", CONDITION + "an empty expression.", nullptr},
        {"Q > 1",
         CONDITION + "an undefined variable. Please choose an existing variable or use the Variables button "
                     "to define a new one.",
         nullptr},
        {"(A > 1", CONDITION + "a mismatch of parenthesis pairs.", nullptr},
        {"A == 1", CONDITION + "a syntax error: use = to compare.", nullptr},
        {"A != 1", CONDITION + "a syntax error: use <> for not equal.", nullptr},
        {"A % 2 = 1", CONDITION + "a syntax error: use MOD for the remainder.", nullptr},
        {"A ^ B", CONDITION + "a syntax error: use XOR.", nullptr},
        {"  A > 1 AND B = 2  ", "", "A > 1 AND B = 2"},
    };
    for (const Case& c : cases) {
        const std::string before_decision = decision.get_condition();
        edit<CDecisionDialog>(
            decision,
            [&](CDecisionDialog& d) {
                d.condition_edit->setText(c.condition);
                // Set in every case, valid or not, so that a refused OK is seen to store none of
                // the fields and not merely to skip the condition.
                d.swap_box->setChecked(true);
            },
            true, c.stored ? "decision" : nullptr);
        EXPECT_EQ(take_messages(), c.message.empty() ? Messages{} : Messages{c.message}) << c.condition;
        EXPECT_EQ(decision.get_condition(), c.stored ? c.stored : before_decision) << c.condition;
        EXPECT_EQ(decision.is_swapped(), c.stored != nullptr) << c.condition;
    }
    // The loop dialog must give the same messages for the same conditions. Its end_radio plays the
    // part swap_box plays above: tests_at_start stays true until a condition is accepted.
    for (const Case& c : cases) {
        edit<CLoopDialog>(
            loop,
            [&](CLoopDialog& d) {
                d.condition_edit->setText(c.condition);
                d.end_radio->setChecked(true);
            },
            true, c.stored ? "loop" : nullptr);
        EXPECT_EQ(take_messages(), c.message.empty() ? Messages{} : Messages{c.message}) << c.condition;
        EXPECT_EQ(loop.tests_at_start(), c.stored == nullptr) << c.condition;
    }
    // Checked once after the whole table, because only the last case is accepted and its text is
    // the one that must remain.
    EXPECT_EQ(loop.get_condition(), "A > 1 AND B = 2");
}

// A line the C compiler would refuse is taken, as every accepted expression
// is, with a warning that Compile will stop at it (each such line, a shift by
// a variable among them).
TEST_F(IconDialogTest, LinesTheCompilerWouldRefuseAreTakenWithAWarning) {
    // A warning is built as "The line", a blank line, the line itself, this text, the reason, and
    // then the ending below. Only the line and the reason vary.
    const std::string kept = "\n\nis kept, but the C compiler cannot take it: ";
    const std::string stops = ". Compile stops at this line until it is changed.";
    KVCalculationCmd icon;
    // Three lines go in and OK succeeds, yet two warnings come out, one message per doubtful line
    // and in the order of the lines. "A = 1" gets none.
    EXPECT_TRUE(edit<CCalculationDialog>(
        icon, [](CCalculationDialog& d) { d.calculations_edit->setPlainText("A = 1\nB = A * 2 - 1\nB = 1 << A"); }));
    EXPECT_EQ(
        take_messages(),
        (Messages{"The line\n\nB = A * 2 - 1" + kept +
                      "a sum or a product (and what is calculated from one) is 16 bits wide on the chip, and the "
                      "compiler cannot subtract with it or negate it in the same line; split it into two "
                      "calculations" +
                      stops,
                  "The line\n\nB = 1 << A" + kept +
                      "the number of places to shift must be a number, not a variable or a calculation" + stops}));
    std::vector<std::string> lines;
    for (const auto& line : icon.get_lines()) lines.push_back(line->GetLineText());
    EXPECT_EQ(lines, (std::vector<std::string>{"A = 1", "B = A * 2 - 1", "B = 1 << A"}));

    // Conditions go through the same check as calculations, with a reason of their own: here the
    // wide sum A + B is compared with >, while in the calculation a product was subtracted from.
    KVDecisionCmd decision;
    EXPECT_TRUE(edit<CDecisionDialog>(decision, [](CDecisionDialog& d) { d.condition_edit->setText("A + B > 10"); }));
    EXPECT_EQ(take_messages(),
              Messages{"The line\n\nA + B > 10" + kept +
                       "a sum or a product (and what is calculated from one) is 16 bits wide on the chip, and the "
                       "compiler cannot compare it with <, <=, > or >= in the same line; split it into two "
                       "calculations" +
                       stops});
    EXPECT_EQ(decision.get_condition(), "A + B > 10");

    KVLoopCmd loop;
    EXPECT_TRUE(edit<CLoopDialog>(loop, [](CLoopDialog& d) { d.condition_edit->setText("A + B"); }));
    EXPECT_EQ(take_messages(), Messages{});  // kept to 8 bits: the compiler takes it
    EXPECT_EQ(loop.get_condition(), "A + B");
}

TEST_F(IconDialogTest, DelayAmountsAreConstantsUpTo1000OrExistingVariables) {
    KVDelayCmd icon;
    struct Case {
        const char* typed;
        std::string message;
    };
    // The long name has 33 characters, one more than the limit, so it is refused as illegal before
    // anyone asks whether it exists. 1001 and 1000 stand on either side of the upper limit, and
    // 'A' shows that a character constant counts as a value.
    const Case cases[] = {
        {"1001", ILLEGAL_1000}, {"A23456789012345678901234567890123", ILLEGAL_1000},
        {"-1", ILLEGAL_1000},   {"NOPE", NO_SUCH_VARIABLE},
        {"1000", ""},           {"'A'", ""},
        {"COUNT", ""},
    };
    for (const Case& c : cases) {
        // Copied before the dialog opens, because a refused entry must leave the amount as the
        // previous case left it.
        const std::string before = icon.get_amount().GetText();
        const bool closed = edit<CDelayDialog>(
            icon,
            [&](CDelayDialog& d) {
                d.amount_box->setEditText(c.typed);
                d.seconds_radio->setChecked(true);
            },
            true, std::string(c.typed) == "1000" ? "delay" : nullptr);
        EXPECT_EQ(closed, c.message.empty()) << c.typed;
        EXPECT_EQ(take_messages(), c.message.empty() ? Messages{} : Messages{c.message}) << c.typed;
        EXPECT_EQ(icon.get_amount().GetText(), c.message.empty() ? c.typed : before) << c.typed;
        // Every case chooses seconds, so the unit changes exactly when the dialog closes with OK.
        EXPECT_EQ(icon.in_milliseconds(), !closed) << c.typed;
        // Back to milliseconds, or a refused case after an accepted one would find seconds already
        // set and fail the check above.
        icon.set_milliseconds(true);
    }
}

TEST_F(IconDialogTest, CodeConnectionPointAndDisplayNameKeepWhatWasTyped) {
    KVCCodeCmd code;
    // Leading spaces, an empty line, a tab and a last line with no line break: C code must come
    // back character for character, unlike calculation lines, which are trimmed.
    const std::string text = "  x = 1;\n\n\tasm nop\n// end";
    edit<CCCodeDialog>(
        code,
        [&](CCCodeDialog& d) {
            d.code_edit->setPlainText(QString::fromStdString(text));
            d.name_edit->setText(QString(80, 'n'));
        },
        true, "c_code");
    EXPECT_EQ(code.GetCode(), text);
    EXPECT_EQ(code.GetLabel(), std::string(64, 'n')) << "display names hold 64 characters";

    // Letters are numbers counted from 0, so 2 is shown as C and 25 as Z, the last of the 26
    // entries.
    KVConPtCmd jump(false, 2);
    edit<CConnectionPointDialog>(
        jump,
        [&](CConnectionPointDialog& d) {
            EXPECT_EQ(d.letter_box->count(), 26);
            EXPECT_EQ(d.letter_box->currentText(), "C");
            EXPECT_EQ(d.letter_box->itemText(25), "Z");
            d.letter_box->setCurrentIndex(25);
            d.name_edit->setText(QString(80, 'j'));
        },
        true, "connection_point");
    EXPECT_EQ(jump.get_letter(), 25);
    EXPECT_EQ(jump.GetLabel(), std::string(80, 'j')) << "the connection point's name has no limit";

    // The definition's own letter can't be chosen in its dialog: the box is hidden, and OK must
    // leave 4 as it was.
    KVConPtCmd definition(true, 4);
    edit<CConnectionPointDialog>(definition, [&](CConnectionPointDialog& d) { EXPECT_TRUE(d.letter_box->isHidden()); });
    EXPECT_EQ(definition.get_letter(), 4);

    // The label is changed in the dialog and then cancelled, so the icon must still carry the old
    // one.
    KVDecisionCmd cancelled;
    cancelled.SetLabel("Kept");
    EXPECT_FALSE(edit<CDecisionDialog>(
        cancelled, [](CDecisionDialog& d) { d.name_edit->setText("Changed"); }, false));
    EXPECT_EQ(cancelled.GetLabel(), "Kept");
}

TEST_F(IconDialogTest, InputNeedsAVariableAndOutputAConstantOrAVariable) {
    // A second document with no variables added. The script is queued by hand because edit always
    // opens the properties on the fixture's own document.
    auto empty = new_document();
    KVInputCmd input;
    nested.push_back([](QDialog& dialog) {
        dialog.accept();
        return dialog.result();
    });
    EXPECT_FALSE(input.EditProperties(*empty));
    EXPECT_EQ(
        take_messages(),
        Messages{"Input operations can only be made to variables.  Please choose an existing  variable or use the "
                 "Variables button to define a new one."});
    EXPECT_TRUE(edit<CInputDialog>(
        input, [](CInputDialog& d) { d.operand_box->setCurrentText("COUNT"); }, true, "input"));
    EXPECT_EQ(input.get_operand().GetText(), "COUNT");

    KVOutputCmd output;
    struct Case {
        const char* typed;
        std::string message;
    };
    // 256 is one past the largest value for an 8-bit port and 255 is the largest. 'z' and B show
    // the two other accepted forms, a character constant and an existing variable.
    const Case cases[] = {{"256", ILLEGAL_255}, {"NOPE", NO_SUCH_VARIABLE}, {"255", ""}, {"'z'", ""}, {"B", ""}};
    for (const Case& c : cases) {
        const bool closed = edit<COutputDialog>(
            output, [&](COutputDialog& d) { d.operand_box->setEditText(c.typed); }, true,
            std::string(c.typed) == "B" ? "output" : nullptr);
        EXPECT_EQ(closed, c.message.empty()) << c.typed;
        EXPECT_EQ(take_messages(), c.message.empty() ? Messages{} : Messages{c.message}) << c.typed;
        if (closed) {
            EXPECT_EQ(output.get_operand().GetText(), c.typed);
        }
    }
}

// Each case opens the icon as the case before left it, so the table is one continuous session and
// its order matters. It starts at port B with the single bit 7, whose mask is 1 << 7 = 0x80.
TEST_F(IconDialogTest, PortBitsAndMasksFollowThePortsMask) {
    // 16F84: port A has bits 0 to 4, port B 0 to 7.
    KVOutputCmd icon;
    icon.SetPort(1);
    icon.set_one_bit(7);
    struct Case {
        const char* what;
        std::function<void(COutputDialog&)> fill;
        int port;
        bool one_bit;
        bool masked;
        std::uint32_t mask;
    };
    const Case cases[] = {
        {"bit 7 of port B", [](COutputDialog&) {}, 1, true, false, 0x80},
        {"bit 3 chosen", [](COutputDialog& d) { d.bit_box->setCurrentIndex(3); }, 1, true, false, 0x08},
        // Bit 3 exists on port A; the list shrinks to 0..4.
        {"to port A",
         [](COutputDialog& d) {
             d.port_box->setCurrentIndex(0);
             EXPECT_EQ(d.bit_box->count(), 5);
             EXPECT_EQ(d.bit_box->currentIndex(), 3);
         },
         0, true, false, 0x08},
        {"masked port A",
         [](COutputDialog& d) {
             // Real clicks, because a click sends the button's clicked signal and setChecked does
             // not; handlers tied to either kind of change are reached this way.
             QTest::mouseClick(d.entire_port_radio, Qt::LeftButton);
             QTest::mouseClick(d.masking_box, Qt::LeftButton);
             EXPECT_FALSE(d.bit_box->isEnabled());
             EXPECT_TRUE(d.mask_boxes[4]->isEnabled());
             EXPECT_FALSE(d.mask_boxes[5]->isEnabled());
             EXPECT_FALSE(d.mask_labels[7]->isEnabled());
             // setChecked works on disabled boxes too, so bits 5 and 7 are checked although port A
             // lacks them. The stored mask must leave them out: bits 0, 3 and 4 give 0x01 + 0x08 +
             // 0x10 = 0x19, where all the checked boxes would give 0xB9.
             for (int bit : {0, 4, 5, 7}) d.mask_boxes[bit]->setChecked(true);
         },
         0, false, true, 0x19},  // bit 3 was checked from the single bit before
        {"single bit drops the mask though the box stays checked",
         [](COutputDialog& d) {
             QTest::mouseClick(d.single_bit_radio, Qt::LeftButton);
             EXPECT_FALSE(d.masking_box->isEnabled());
             EXPECT_TRUE(d.masking_box->isChecked());
         },
         0, true, false, 0x01},
        {"whole port B",
         [](COutputDialog& d) {
             d.port_box->setCurrentIndex(1);
             QTest::mouseClick(d.entire_port_radio, Qt::LeftButton);
             d.masking_box->setChecked(false);
         },
         1, false, false, 0},
    };
    for (const Case& c : cases) {
        // ASSERT and not EXPECT: the next case builds on what this one stored, so going on after a
        // failure would only report errors that follow from it.
        ASSERT_TRUE(
            edit<COutputDialog>(icon, c.fill, true, std::string(c.what) == "masked port A" ? "output_masked" : nullptr))
            << c.what;
        EXPECT_EQ(icon.GetPort(), c.port) << c.what;
        EXPECT_EQ(icon.is_one_bit(), c.one_bit) << c.what;
        EXPECT_EQ(icon.is_masked(), c.masked) << c.what;
        EXPECT_EQ(icon.get_mask(), c.mask) << c.what;
    }
}

TEST_F(IconDialogTest, InterruptShowsTheTimerFrequencyAndStoresItsChoices) {
    // Set before the dialog opens, since the clock label and the frequencies are worked out from
    // the document's clock.
    document->set_clock(4000000);
    KVInterruptCmd icon;
    ASSERT_TRUE(edit<CInterruptDialog>(
        icon,
        [](CInterruptDialog& d) {
            EXPECT_EQ(d.clock_label->text(), "4000000 Hz");
            EXPECT_EQ(d.prescaler_box->count(), 8);
            EXPECT_EQ(d.prescaler_box->itemText(0), "1 : 2");
            EXPECT_EQ(d.prescaler_box->itemText(7), "1 : 256");
            EXPECT_EQ(d.macro_label->text(), "INTERRUPT_TMR0");
            d.prescaler_box->setCurrentIndex(7);
            // The timer counts at a quarter of the clock and overflows every 256 counts: 4000000 /
            // 4 / 256 / 256 = 15.2588, shown with four digits. With 1 : 2 the last divisor is 2,
            // which gives 1953.125 and the 1953 expected below.
            EXPECT_EQ(d.frequency_label->text(), "15.26 Hz");
            d.source_box->setCurrentIndex(2);
            EXPECT_FALSE(d.timer_group->isEnabled());
            EXPECT_EQ(d.macro_label->text(), "INTERRUPT_PORTB");
            d.prescaler_box->setCurrentIndex(0);
            EXPECT_EQ(d.frequency_label->text(), "1953 Hz") << "it follows the prescaler while disabled";
            d.disable_radio->setChecked(true);
        },
        true, "interrupt"));
    EXPECT_FALSE(icon.enables());
    // The third entry of the source list is stored as 4, so the icon's value is not the row
    // number.
    EXPECT_EQ(icon.get_source(), 4u);
    EXPECT_EQ(icon.get_prescaler_option(), 0u);
}

// The Variables buttons run the Variable Manager with using allowed and put
// the chosen name where the dialog wants it.
TEST_F(IconDialogTest, VariablesButtonsPutTheChosenName) {
    // Called from inside a running script. The hook has already taken that script off the queue,
    // so the one added here is at the front when Variables() opens the manager; it must therefore
    // be queued before that call.
    auto choose = [this](const char* name) {
        nested.push_back([name](QDialog& dialog) {
            auto& manager = static_cast<CVariableManagerDialog&>(dialog);
            EXPECT_FALSE(manager.use_button->isHidden());
            manager.list->setCurrentItem(manager.list->findItems(name, Qt::MatchExactly).front());
            manager.accept();
            return manager.result();
        });
    };
    KVDecisionCmd decision;
    edit<CDecisionDialog>(decision, [&](CDecisionDialog& d) {
        d.condition_edit->setText("A > 1");
        // Selects the "A" of "A > 1". The chosen name replaces the selection, which gives "COUNT >
        // 1"; the rest of the condition stays.
        d.condition_edit->setSelection(0, 1);
        choose("COUNT");
        d.Variables();
    });
    EXPECT_EQ(decision.get_condition(), "COUNT > 1");

    KVDelayCmd delay;
    edit<CDelayDialog>(delay, [&](CDelayDialog& d) {
        choose("B");
        d.Variables();
        EXPECT_EQ(d.amount_box->currentText(), "B");
    });
    EXPECT_EQ(delay.get_amount().GetText(), "B");
    // The name put in by the button must be stored as a variable, not as a constant that happens
    // to read "B".
    EXPECT_FALSE(delay.get_amount().is_constant());

    KVCalculationCmd calculation;
    edit<CCalculationDialog>(calculation, [&](CCalculationDialog& d) {
        d.calculations_edit->setPlainText("A = ");
        // setPlainText leaves the cursor at the start, and the name goes in at the cursor. Without
        // this move the line would become "COUNTA = " instead of "A = COUNT".
        d.calculations_edit->moveCursor(QTextCursor::End);
        choose("COUNT");
        d.browse_for_variable();
    });
    // ASSERT, because the next check reads element 0 and would run past the end if no line had
    // been stored.
    ASSERT_EQ(calculation.get_lines().size(), 1u);
    EXPECT_EQ(calculation.get_lines()[0]->GetLineText(), "A = COUNT");

    KVInputCmd input;
    edit<CInputDialog>(input, [&](CInputDialog& d) {
        choose("B");
        d.Variables();
        EXPECT_EQ(d.operand_box->currentText(), "B");
    });
    EXPECT_EQ(input.get_operand().GetText(), "B");
}

}  // namespace
