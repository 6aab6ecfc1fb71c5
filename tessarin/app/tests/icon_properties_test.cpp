// The icons' properties as the program opens them: what their dialogs refuse
// and in which words.
#include "app_test_support.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/dialogs/icon_dialogs.h"

#include <QPlainTextEdit>

#include <string>

namespace {

class IconProperties : public app_test::FlowchartFixture {};

// A remainder written as C writes it is refused with the word to use, and
// the dialog stays open for the user to change it; MOD is taken.
TEST_F(IconProperties, APercentSignInACalculationIsRefusedWithTheWordToUse) {
    doc().get_variables().AddVariable("X");
    KVFlowline& main = *doc().GetMainMacro();
    KVCommand* icon = main.InsertAtEnd(main.CreateIcon(ID_INSERT_CALCULATION));
    main.SelectOnly(icon);
    frame().update_command_ui();
    bool stayed_open = false;
    dialog_answers.push_back([&stayed_open](QDialog& dialog) {
        auto& calculation = dynamic_cast<CCalculationDialog&>(dialog);
        calculation.calculations_edit->setPlainText("X = X % 4");
        calculation.accept();
        stayed_open = calculation.result() != QDialog::Accepted;
        calculation.calculations_edit->setPlainText("X = X MOD 4");
        calculation.accept();
    });
    ASSERT_TRUE(frame().Execute(tessarin::ID_ICON_PROPERTIES));
    EXPECT_TRUE(stayed_open);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "One or more of the calculation lines are invalid. The calculation line highlighted contains a syntax "
              "error: use MOD for the remainder.");
    EXPECT_EQ(icon->GetDisplayText(), "X = X MOD 4");
}

}  // namespace
