// The Variable Manager, the new variable dialog and the macro dialogs, driven
// as a user would, with the messages they give.
#include "dialog_fixture.h"

#include "tessarin/dialogs/macro_dialogs.h"
#include "tessarin/dialogs/variable_dialogs.h"
#include "tessarin/document/calculation_cmd.h"
#include "tessarin/document/macro_call_cmd.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

using dialog_test::DialogTest;
using dialog_test::save_picture;

class VariableDialogTest : public DialogTest {};
class MacroDialogTest : public DialogTest {};

// Puts a calculation icon with one parsed line at the end of a macro. The macro must exist,
// because the result of FindMacro is used unchecked. Parse returns 0 for a good line; a bad one
// fails the test but the icon is still added. Ownership moves into the document, so the returned
// pointer is only borrowed.
KVCalculationCmd* add_calculation(CKelvarDoc& document, const std::string& macro, const std::string& label,
                                  const std::string& line) {
    auto icon = std::make_unique<KVCalculationCmd>();
    icon->SetLabel(label);
    auto calculation = std::make_unique<Calculation>();
    EXPECT_EQ(calculation->Parse(line, document.get_variables()), 0) << line;
    icon->get_lines().push_back(std::move(calculation));
    return static_cast<KVCalculationCmd*>(document.FindMacro(macro)->InsertAtEnd(std::move(icon)));
}

// Keeps the row order, so comparing the result checks the sequence of the list as well as its
// contents.
QStringList entries(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
    return texts;
}

// Makes the entry current as a click on it would, which lets the dialog update its buttons.
// ASSERT_FALSE needs a void function and leaves only this helper, so after a missing entry the
// calling test carries on.
void select(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    list->setCurrentItem(found.front());
}

// The "No variables defined" text is an ordinary row of the list, so the dialog must keep its
// buttons off even when that row is current.
TEST_F(VariableDialogTest, WithoutVariablesTheOnlyEntryCanBeNeitherUsedNorDeleted) {
    auto document = new_document();
    CVariableManagerDialog dialog(*document, true);
    save_picture(dialog, "variable_manager_empty");
    EXPECT_EQ(entries(dialog.list), QStringList{"No variables defined"});
    // Made current on purpose: with no current row, disabled buttons would prove nothing about the
    // placeholder.
    dialog.list->setCurrentRow(0);
    EXPECT_FALSE(dialog.use_button->isEnabled());
    EXPECT_FALSE(dialog.delete_button->isEnabled());
    // The second argument tells whether the dialog was opened to pick a variable; with false the
    // Use button is hidden altogether.
    CVariableManagerDialog from_menu(*document, false);
    EXPECT_TRUE(from_menu.use_button->isHidden());
}

// A variable used by an icon is refused with the place of use, and an unused one is deleted only
// after a yes. COUNT appears in an icon, SPARE and KEEP in none.
TEST_F(VariableDialogTest, DeletingNamesTheIconThatUsesTheVariableOrAsksFirst) {
    auto document = new_document();
    for (const char* name : {"COUNT", "SPARE", "KEEP"}) document->get_variables().AddVariable(name);
    add_calculation(*document, "Main", "Add one", "COUNT = COUNT + 1");
    CVariableManagerDialog dialog(*document, true);
    save_picture(dialog, "variable_manager");

    select(dialog.list, "COUNT");
    EXPECT_TRUE(dialog.delete_button->isEnabled());
    QTest::mouseClick(dialog.delete_button, Qt::LeftButton);
    EXPECT_EQ(take_messages(), std::vector<std::string>{
                                   "Cannot delete this variable because it is used in flowline Main by icon Add one. "
                                   "Please remove any references to the variable  before deleting it."});
    EXPECT_TRUE(document->get_variables().HasVariable("COUNT"));

    // The answers are used up in order, so KEEP gets the no and SPARE the yes.
    requests.yes_no_answers = {false, true};
    select(dialog.list, "KEEP");
    dialog.delete_variable();
    EXPECT_TRUE(document->get_variables().HasVariable("KEEP"));
    select(dialog.list, "SPARE");
    // Cleared between the two deletions, so the flag checked below can only come from deleting
    // SPARE.
    document->SetModifiedFlag(false);
    dialog.delete_variable();
    // Two questions in the whole log also show that COUNT was refused without asking.
    EXPECT_EQ(requests.log, (std::vector<std::string>{"yesno: Are you sure you wish to delete KEEP?",
                                                      "yesno: Are you sure you wish to delete SPARE?"}));
    EXPECT_FALSE(document->get_variables().HasVariable("SPARE"));
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(entries(dialog.list), (QStringList{"COUNT", "KEEP"}));
}

// Goes from the Add button through the nested dialog and back, and expects the new variable in the
// document and as the current row.
TEST_F(VariableDialogTest, ANewVariableIsAddedListedAndSelected) {
    auto document = new_document();
    document->get_variables().AddVariable("B");
    CVariableManagerDialog dialog(*document, true);
    // Queued before the click, because the click opens the new variable dialog and does not return
    // until this handler has finished with it.
    nested.push_back([](QDialog& nested_dialog) {
        auto& named = static_cast<CNewVariableDialog&>(nested_dialog);
        save_picture(named, "new_variable");
        QTest::keyClicks(named.name_edit, "total");
        EXPECT_EQ(named.name_edit->text(), "TOTAL") << "typed letters become capitals";
        named.accept();
        return named.result();
    });
    QTest::mouseClick(dialog.add_button, Qt::LeftButton);
    EXPECT_TRUE(document->get_variables().HasVariable("TOTAL"));
    // B was there already, so this tells selecting the new entry apart from falling back to an
    // existing one.
    EXPECT_EQ(dialog.selected_name(), "TOTAL");
    EXPECT_EQ(dialog.list->currentItem()->text(), "TOTAL");
    EXPECT_TRUE(dialog.use_button->isEnabled());
}

// Checks names for form, reserved words and duplicates. Each kind of refusal has its own message,
// and just one is given.
TEST_F(VariableDialogTest, NewVariableNamesAreChecked) {
    auto document = new_document();
    document->get_variables().AddVariable("TAKEN");
    document->AddMacro("SUB", "");
    const std::string bad_name =
        "The variable name supplied is invalid. Variable names can be a maximum of 32 alpha numeric characters "
        "including underscore characters but not spaces.";
    struct Case {
        const char* name;
        std::string message;  // empty: accepted
    };
    // The limit is tried from both sides: the name ending in 0123 has 33 characters and is
    // refused, the one ending in 9012 has 32 and passes. Digits alone are refused, while a leading
    // underscore is enough to make "_1" valid.
    const Case cases[] = {
        {"123", bad_name},
        {"TWO WORDS", bad_name},
        {"", bad_name},
        {"'A'", bad_name},
        {"A23456789012345678901234567890123", bad_name},
        {"A2345678901234567890123456789012", ""},
        {"_1", ""},
        {"SUB", ""},  // a macro's name is free for a variable
        {"MOD",
         "The variable name supplied is invalid because it uses a reserved word. A variable name cannot use "
         "any of the following reserved words: MOD, AND, XOR, OR, NOT."},
        {"NOT",
         "The variable name supplied is invalid because it uses a reserved word. A variable name cannot use "
         "any of the following reserved words: MOD, AND, XOR, OR, NOT."},
        {"TAKEN", "The variable name TAKEN already exists. Please choose a unique name."},
    };
    for (const Case& c : cases) {
        // A new dialog for each row starts with a fresh result, so there is nothing to reset
        // between rows.
        CNewVariableDialog dialog(*document);
        dialog.name_edit->setText(c.name);
        dialog.accept();
        const auto messages = take_messages();
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty()) << c.name;
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name;
            EXPECT_EQ(dialog.Name(), c.name);
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.name;
            EXPECT_NE(dialog.result(), QDialog::Accepted) << c.name;
        }
    }
}

// Macro names follow the same rules of form as variable names but are compared with the other
// macros only. The second half goes through run_new_macro to see the name and description reach
// the document.
TEST_F(MacroDialogTest, NewMacroNamesAreChecked) {
    auto document = new_document();
    document->get_variables().AddVariable("SPEED");
    document->AddMacro("SUB", "");
    const std::string bad_name =
        "The macro name supplied is invalid. Macro names can be a maximum of 32 alpha numeric characters including "
        "underscore characters but not spaces.";
    struct Case {
        const char* name;
        std::string message;
    };
    // The document has a Main macro from the start, and both "MAIN" and "Main" collide with it, so
    // the comparison ignores case. The message repeats the name as typed, not as stored.
    const Case cases[] = {
        {"MAIN", "The macro name MAIN already exists. Please choose a unique name."},
        {"Main", "The macro name Main already exists. Please choose a unique name."},
        {"SUB", "The macro name SUB already exists. Please choose a unique name."},
        {"123", bad_name},
        {"A B", bad_name},
        {"_1", ""},
        {"SPEED", ""},  // a variable's name is free for a macro
    };
    for (const Case& c : cases) {
        CNewMacroDialog dialog(*document);
        dialog.name_edit->setText(c.name);
        dialog.description_edit->setPlainText("What it does");
        dialog.accept();
        const auto messages = take_messages();
        EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
            << c.name;
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.message.empty()) << c.name;
    }
    nested.push_back([](QDialog& dialog) {
        auto& named = static_cast<CNewMacroDialog&>(dialog);
        save_picture(named, "new_macro");
        named.name_edit->setText("BLINK");
        named.description_edit->setPlainText("Flashes the lamp");
        named.accept();
        return named.result();
    });
    std::string added;
    EXPECT_TRUE(run_new_macro(*document, nullptr, &added));
    // Must stop the test on failure, because the next line uses the macro.
    ASSERT_NE(document->FindMacro("BLINK"), nullptr);
    EXPECT_EQ(document->FindMacro("BLINK")->get_description(), "Flashes the lamp");
}

// Three kinds of macro are protected in different ways: Main by a disabled button, interrupt
// macros and called macros by a message after the click.
TEST_F(MacroDialogTest, EditDeleteRefusesMainInterruptAndCalledMacros) {
    auto document = new_document();
    document->AddMacro("CALLED", "");
    document->AddMacro("FREE", "");
    auto call = std::make_unique<KVMacroCallCmd>();
    call->SetLabel("Call it");
    call->set_macro_name("CALLED");
    // FREE calls CALLED, so CALLED cannot go while this icon exists, yet nothing calls FREE
    // itself.
    document->FindMacro("FREE")->InsertAtEnd(std::move(call));
    CEditDeleteMacroDialog dialog(*document);
    save_picture(dialog, "edit_delete_macro");
    EXPECT_TRUE(dialog.list->isSortingEnabled());

    select(dialog.list, "Main");
    EXPECT_FALSE(dialog.delete_button->isEnabled()) << "the main macro is never deleted";
    EXPECT_TRUE(dialog.edit_button->isEnabled());

    struct Case {
        const char* name;
        std::string message;
        bool deleted;
    };
    // The order matters: deleting FREE takes its call to CALLED with it, so FREE comes last, or
    // the CALLED row would no longer be refused. The two interrupt macros are in the new document
    // without being added here.
    const Case cases[] = {
        {"INTERRUPT_TMR0", "INTERRUPT_TMR0 is an interrupt macro and cannot be deleted.", false},
        {"INTERRUPT_PORTB", "INTERRUPT_PORTB is an interrupt macro and cannot be deleted.", false},
        {"CALLED",
         "Cannot delete this macro because it is called in flowline FREE by icon Call it. Please delete any calls to "
         "the macro before deleting it.",
         false},
        {"FREE", "", true},
    };
    for (const Case& c : cases) {
        select(dialog.list, c.name);
        // The button is on even for macros that will be refused, since the reason is given only
        // when it is pressed.
        EXPECT_TRUE(dialog.delete_button->isEnabled()) << c.name;
        QTest::mouseClick(dialog.delete_button, Qt::LeftButton);
        const auto messages = take_messages();
        EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
            << c.name;
        EXPECT_EQ(document->FindMacro(c.name) == nullptr, c.deleted) << c.name;
    }
    EXPECT_FALSE(dialog.list->findItems("FREE", Qt::MatchExactly).size());
    select(dialog.list, "CALLED");
    dialog.accept();
    EXPECT_EQ(dialog.chosen_name(), "CALLED");
}

// Export needs a macro to work on, given either as a preset or by selecting a row. The description
// part runs its dialog through nested.
TEST_F(MacroDialogTest, ExportEnablesOnAPresetOrASelectionAndDescriptionsAreKeptTo255Characters) {
    auto document = new_document();
    document->AddMacro("SUB", "");
    CExportMacroDialog unset(*document, "");
    EXPECT_FALSE(unset.export_button->isEnabled());
    select(unset.list, "SUB");
    EXPECT_TRUE(unset.export_button->isEnabled());
    unset.accept();
    EXPECT_EQ(unset.chosen_name(), "SUB");

    // The preset is in small letters but finds SUB, and chosen_name() gives back the document's
    // own spelling.
    CExportMacroDialog preset(*document, "sub");
    save_picture(preset, "export_macro");
    EXPECT_TRUE(preset.export_button->isEnabled());
    preset.accept();
    EXPECT_EQ(preset.chosen_name(), "SUB");

    nested.push_back([](QDialog& dialog) {
        auto& described = static_cast<CMacroDescriptionDialog&>(dialog);
        save_picture(described, "macro_description");
        // 300 characters go in and 255 are expected in the document: the text is cut, not refused,
        // and the dialog still ends with OK.
        described.description_edit->setPlainText(QString(300, 'x'));
        described.accept();
        return described.result();
    });
    // Cleared after the set-up above, so that the flag checked at the end belongs to the
    // description change.
    document->SetModifiedFlag(false);
    EXPECT_TRUE(run_macro_description(*document, "SUB", nullptr));
    EXPECT_EQ(document->FindMacro("SUB")->get_description(), std::string(255, 'x'));
    EXPECT_TRUE(document->IsModified());
}

}  // namespace
