// Every dialog of the program as a keyboard user meets it: the field that
// needs a value has the focus when the dialog opens, Tab reaches every field
// and button in reading order (top to bottom, left to right among those side
// by side), and the title shows whole beside the title bar's buttons.
#include "app_test_support.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/dialogs/dialog_layout.h"
#include "tessarin/ui/kelvar_view.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// The widget that stands for a focused one: an editable combo box for its
// own edit, a list for its viewport.
QWidget* stop_of(QWidget* widget, const QDialog& dialog) {
    QWidget* stop = widget;
    for (QWidget* up = widget != nullptr ? widget->parentWidget() : nullptr; up != nullptr && up != &dialog;
         up = up->parentWidget()) {
        if ((up->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) stop = up;
    }
    return stop;
}

bool is_field(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractItemView*>(widget) != nullptr ||
           qobject_cast<const QAbstractButton*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

QRect place_of(const QWidget* widget, const QDialog& dialog) {
    return QRect(widget->mapTo(&dialog, QPoint(0, 0)), widget->size());
}

std::string describe(const QWidget* widget) {
    std::string text = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) text += " " + widget->objectName().toStdString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text += " \"" + button->text().toStdString() + "\"";
    return text;
}

// A dialog a command opens, and the control number of the field that has
// the focus when it opens ("" for the first in reading order).
struct Shot {
    const char* name;
    int command;
    const char* first;
};

// The dialogs of the menus' commands, with a component selected.
const Shot kCommands[] = {
    {"target", tessarin::ID_TARGET_PIC, "1057"},
    {"variables", tessarin::ID_EDIT_VARIABLES, "1076"},
    {"key_mappings", tessarin::ID_KEY_MAPPINGS, "1153"},
    {"pin_connections", tessarin::ID_COMPONENT_CONNECTIONS, "1126"},
    {"clock_speed", tessarin::ID_CLOCK_SPEED, "1024"},
    {"compiler_options", tessarin::ID_COMPILER_OPTIONS, "1080"},
    {"new_macro", tessarin::ID_MACRO_NEW, "1092"},
    {"edit_delete_macro", tessarin::ID_MACRO_EDIT, "1096"},
    {"macro_description", tessarin::ID_MACRO_DESCRIPTION, "1177"},
    {"export_macro", tessarin::ID_MACRO_EXPORT, "1096"},
    {"about", tessarin::ID_APP_ABOUT, ""},
    // The components' property pages.
    {"switches_properties", tessarin::ID_COMPONENT_PROPERTIES, ""},
};
// The icons' properties.
const Shot kIcons[] = {
    {"input", ID_INSERT_INPUT, "1025"},
    {"output", ID_INSERT_OUTPUT, "1025"},
    {"delay", ID_INSERT_DELAY, "1024"},
    {"decision", ID_INSERT_DECISION, "1119"},
    {"connection_point", ID_INSERT_CONNECTION_DEFINITION, "1108"},
    {"goto_connection_point", ID_INSERT_CONNECTION_JUMP, "1024"},
    {"loop", ID_INSERT_LOOP, "1119"},
    {"macro_call", ID_INSERT_MACRO_CALL, "1008"},
    {"calculation", ID_INSERT_CALCULATION, "1084"},
    {"interrupt", ID_INSERT_INTERRUPT, "1032"},
    {"c_code", ID_INSERT_C_CODE, "1010"},
};

class DialogTabOrder : public app_test::FlowchartFixture {
protected:
    // Answers the next dialog: shows it, checks the field that has the focus
    // (its control number; "" for the first in reading order), walks it with
    // Tab and closes it.
    void Walk(const std::string& name, const std::string& first) {
        dialog_answers.push_back([this, name, first](QDialog& dialog) {
            walked.push_back(name);
            dialog.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << name;
            // The title, in the title bar's bold face, beside room for the
            // window's icon and its three buttons.
            QFont bold = dialog.font();
            bold.setBold(true);
            EXPECT_GE(dialog.width(), QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + 120)
                << name << ": the title \"" << dialog.windowTitle().toStdString() << "\" is cut";

            // The fields and buttons a user can reach.
            std::vector<QWidget*> reachable;
            for (QWidget* widget : dialog.findChildren<QWidget*>()) {
                if (!widget->isVisible() || !widget->isEnabled() || !is_field(widget)) continue;
                if ((widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) continue;
                if (stop_of(widget, dialog) != widget) continue;
                reachable.push_back(widget);
            }
            QWidget* start = stop_of(dialog.focusWidget(), dialog);
            ASSERT_NE(start, nullptr) << name << ": nothing has the focus";
            if (first.empty()) {
                const auto reading_first =
                    std::min_element(reachable.begin(), reachable.end(), [&](QWidget* a, QWidget* b) {
                        return reads_before(place_of(a, dialog), place_of(b, dialog));
                    });
                ASSERT_NE(reading_first, reachable.end()) << name;
                EXPECT_EQ(start, *reading_first) << name << ": " << describe(start) << " has the focus";
            } else {
                EXPECT_EQ(start->objectName().toStdString(), first)
                    << name << ": " << describe(start) << " has the focus";
            }

            // Tab round the dialog until the focus comes back.
            std::vector<QWidget*> visited;
            for (int presses = 0; presses < 80; ++presses) {
                QWidget* now = stop_of(dialog.focusWidget(), dialog);
                if (!visited.empty() && now == visited.front()) break;
                visited.push_back(now);
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
            }
            for (QWidget* widget : reachable) {
                if (std::find(visited.begin(), visited.end(), widget) != visited.end()) continue;
                // A radio button is reached through the one of its group that
                // is checked; the arrow keys move within the group.
                const auto* radio = qobject_cast<QRadioButton*>(widget);
                const bool group_reached =
                    radio != nullptr && std::any_of(visited.begin(), visited.end(), [&](QWidget* other) {
                        const auto* r = qobject_cast<QRadioButton*>(other);
                        return r != nullptr && r->parentWidget() == radio->parentWidget() && r->autoExclusive();
                    });
                EXPECT_TRUE(group_reached) << name << ": Tab never reaches " << describe(widget);
            }
            // The round starts from the field first in reading order.
            const auto top = std::min_element(visited.begin(), visited.end(), [&](QWidget* a, QWidget* b) {
                return reads_before(place_of(a, dialog), place_of(b, dialog));
            });
            std::rotate(visited.begin(), top, visited.end());
            for (std::size_t i = 0; i < visited.size(); ++i) {
                for (std::size_t j = i + 1; j < visited.size(); ++j) {
                    EXPECT_FALSE(reads_before(place_of(visited[j], dialog), place_of(visited[i], dialog)))
                        << name << ": Tab reaches " << describe(visited[i]) << " before " << describe(visited[j])
                        << ", which stands before it";
                }
            }
            dialog.reject();
        });
    }

    std::vector<std::string> walked;
};

TEST_F(DialogTabOrder, EveryDialogTabsThroughItsFieldsInReadingOrderFromTheFieldThatNeedsAValue) {
    AddComponent("Switches");
    AddComponent("LEDs");
    app->select_component(doc().get_components().front().get());
    doc().get_variables().AddVariable("X");
    for (const Shot& shot : kCommands) {
        Walk(shot.name, shot.first);
        EXPECT_TRUE(frame().Execute(shot.command)) << shot.name;
    }
    app->select_component(doc().get_components().back().get());
    Walk("leds_properties", "");
    EXPECT_TRUE(frame().Execute(tessarin::ID_COMPONENT_PROPERTIES));
    Walk("startup", "1000");
    app->RunStartupDialog();
    // The new variable dialog from the Variable Manager's button.
    run_new_variable_dialog([this] { Walk("new_variable", "1099"); });

    KVFlowline& main = *doc().GetMainMacro();
    for (const auto& [name, id, first] : kIcons) {
        main.SelectOnly(main.InsertAtEnd(main.CreateIcon(id)));
        frame().update_command_ui();
        Walk(name, first);
        EXPECT_TRUE(frame().Execute(tessarin::ID_ICON_PROPERTIES)) << name;
    }
    EXPECT_EQ(walked.size(), std::size(kCommands) + std::size(kIcons) + 3);
}

// The Delay dialog as a user fills it: Tab from the name reaches the value,
// and what is typed there is what OK keeps.
TEST_F(DialogTabOrder, AValueTypedAfterTabFromTheNameIsKept) {
    KVFlowline& main = *doc().GetMainMacro();
    KVCommand* icon = main.InsertAtEnd(main.CreateIcon(ID_INSERT_DELAY));
    main.SelectOnly(icon);
    frame().update_command_ui();
    dialog_answers.push_back([](QDialog& dialog) {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Back to the name, then Tab to the value.
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(qobject_cast<QLineEdit*>(dialog.focusWidget())->text(), "Delay");
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
        QTest::keyClick(dialog.focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog.focusWidget(), "250");
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    });
    EXPECT_TRUE(frame().Execute(tessarin::ID_ICON_PROPERTIES));
    EXPECT_EQ(icon->GetDisplayText(), "250 ms");
}


// An editable list keeps exactly what is typed into it, also a value that
// begins an entry of the list: each such list of every dialog, with the start
// of one of its entries typed over its text.
TEST_F(DialogTabOrder, EveryEditableListKeepsATypedValueThatBeginsAnEntry) {
    AddComponent("Switches");
    app->select_component(doc().get_components().front().get());
    doc().get_variables().AddVariable("X");
    doc().get_variables().AddVariable("COUNT");
    std::vector<std::string> tried;
    auto type_into_lists = [this, &tried](const std::string& name) {
        dialog_answers.push_back([&tried, name](QDialog& dialog) {
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << name;
            for (QComboBox* box : dialog.findChildren<QComboBox*>()) {
                if (!box->isEditable()) continue;
                // An entry whose start (all but its last character) is no entry itself.
                QString typed;
                for (int i = 0; i < box->count() && typed.isEmpty(); ++i) {
                    const QString start = box->itemText(i).chopped(1);
                    if (!start.isEmpty() && box->findText(start, Qt::MatchFixedString) < 0) typed = start;
                }
                ASSERT_FALSE(typed.isEmpty())
                    << name << ": the list " << box->objectName().toStdString() << " has no entry to begin";
                // A list the dialog enables only for some choices takes the
                // text the same way once enabled.
                box->setEnabled(true);
                box->setFocus();
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(box, typed);
                EXPECT_EQ(box->currentText().toStdString(), typed.toStdString())
                    << name << ": the list completed the typed text";
                QTest::keyClick(box, Qt::Key_Tab);
                EXPECT_EQ(box->currentText().toStdString(), typed.toStdString())
                    << name << ": the list changed the typed text on Tab";
                EXPECT_EQ(box->findText(typed, Qt::MatchFixedString), -1) << name << ": the list took the text in";
                tried.push_back(name);
            }
            dialog.reject();
        });
    };
    for (const Shot& shot : kCommands) {
        type_into_lists(shot.name);
        EXPECT_TRUE(frame().Execute(shot.command)) << shot.name;
    }
    KVFlowline& main = *doc().GetMainMacro();
    for (const Shot& shot : kIcons) {
        main.SelectOnly(main.InsertAtEnd(main.CreateIcon(shot.command)));
        frame().update_command_ui();
        type_into_lists(shot.name);
        EXPECT_TRUE(frame().Execute(tessarin::ID_ICON_PROPERTIES)) << shot.name;
    }
    EXPECT_EQ(tried, (std::vector<std::string>{"clock_speed", "output", "delay", "macro_call"}));

    // The clock as the user types it, kept through OK into the document and its C.
    dialog_answers.push_back([](QDialog& dialog) {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(dialog.focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog.focusWidget(), "32768");
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    });
    EXPECT_TRUE(frame().Execute(tessarin::ID_CLOCK_SPEED));
    EXPECT_EQ(doc().get_clock(), 32768);
}

}  // namespace
