// The name indexes of the variable tables and of the function list: after
// every kind of change a table goes through (add, a definition taking an
// extern declaration's place, a new table name, a variable put into a node,
// a merge, a new head) a look-up answers what a walk of the list answers:
// the first entry of the name, with the same comparison rules.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compile_test_support.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/registers.h"

namespace {

using zek_test::CompilerFixture;

// What find_variable answers, found by walking the list.
CVariable* walk_find(const CNamedList& table, const char* text, int flag) {
    const bool is_register = is_predefined_register(text) != 0;
    for (CListNode* n = next_node(&table); n; n = next_node(n)) {
        CVariable* v = CNamedList::variable_at(n);
        if (!v) continue;
        const char* stored = flag ? v->table_name() : v->name();
        if (!is_register && stored[0] == '_') ++stored;
        if (std::string(stored) == text) return v;
    }
    return nullptr;
}

CVariable* plain(const char* name, int is_extern = 0) {
    auto* v = new CVariable(8, name, nullptr);
    v->set_is_extern(is_extern);
    return v;
}

// The node holding the nth variable of the table (0 first).
CListNode* nth_node(const CNamedList& table, int index) {
    CListNode* n = next_node(&table);
    while (n && index-- > 0) n = next_node(n);
    return n;
}

const std::vector<std::string> kTexts = {"x",   "_x",     "y",       "_y",       "z",      "x_f",    "y_f",
                                         "z_f", "_x_f",   "renamed", "_renamed", "STATUS", "status", "w",
                                         "w_f", "zombie", "_zombie", "other",    "q",      "q_f"};

class NameIndex : public CompilerFixture {};

TEST_F(NameIndex, LookUpsAnswerAsAWalkOfTheListAfterEachChange) {
    struct Case {
        const char* what;
        std::function<void(CNamedList&)> change;
    };
    // Each case starts from a table "f" holding x, y, STATUS, looked up once
    // so that its index is built before the change.
    const std::vector<Case> cases = {
        {"add", [](CNamedList& t) { ASSERT_TRUE(t.add_variable_to_table(plain("z"))); }},
        {"add of a name already there is refused",
         [](CNamedList& t) {
             std::unique_ptr<CVariable> again(plain("x"));
             EXPECT_EQ(t.add_variable_to_table(again.get()), 0);
         }},
        {"a definition takes the extern declaration's place",
         [](CNamedList& t) {
             ASSERT_TRUE(t.add_variable_to_table(plain("w", 1)));
             ASSERT_TRUE(t.find_variable("w", 0));
             ASSERT_TRUE(t.add_variable_to_table(plain("w")));
         }},
        {"a new table name", [](CNamedList& t) { t.find_variable("x", 0)->set_table_name("renamed"); }},
        {"a new table name that an earlier entry's name shares",
         [](CNamedList& t) { t.find_variable("y", 0)->set_table_name("x_f"); }},
        {"a variable put into a node",
         [](CNamedList& t) { delete CNamedList::replace_variable(nth_node(t, 0), new CVariable()); }},
        {"a node emptied", [](CNamedList& t) { delete CNamedList::replace_variable(nth_node(t, 1), nullptr); }},
        {"a merge",
         [](CNamedList& t) {
             CNamedList unit("f");
             for (const char* name : {"q", "y", "other"}) ASSERT_TRUE(unit.add_variable_to_table(plain(name)));
             ASSERT_TRUE(unit.find_variable("q", 0));  // the unit's index is built too
             t.merge_variables(&unit);
             EXPECT_EQ(unit.find_variable("q", 0), nullptr);
         }},
        {"a new head",
         [](CNamedList& t) {
             CListNode* rest = nth_node(t, 1);
             CListNode* first = t.head();
             t.set_head(rest);
             delete CNamedList::variable_at(first);
             delete first;
         }},
        {"emptied",
         [](CNamedList& t) {
             CListNode* n = t.head();
             t.set_head(nullptr);
             while (n) {
                 CListNode* next = n->next();
                 delete CNamedList::variable_at(n);
                 delete n;
                 n = next;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CNamedList table("f");
        for (const char* name : {"x", "y", "STATUS"}) ASSERT_TRUE(table.add_variable_to_table(plain(name)));
        ASSERT_NE(table.find_variable("x", 0), nullptr);
        c.change(table);
        for (const std::string& text : kTexts)
            for (int flag : {0, 1})
                EXPECT_EQ(table.find_variable(text.c_str(), flag), walk_find(table, text.c_str(), flag))
                    << "'" << text << "' flag " << flag;
    }
}

TEST_F(NameIndex, TheFirstOfSeveralEntriesThatCompareEqualIsFound) {
    // Two table names that differ only in the leading '_': a look-up of the
    // name without it matches both, and the earlier entry wins.
    CNamedList table("f");
    auto* first = plain("a");
    first->set_table_name("_k");
    auto* second = plain("b");
    second->set_table_name("k");
    ASSERT_TRUE(table.add_variable_to_table(first));
    ASSERT_TRUE(table.add_variable_to_table(second));
    EXPECT_EQ(table.find_variable("k", 1), first);

    // Renaming the first away makes the second the first match.
    first->set_table_name("gone");
    EXPECT_EQ(table.find_variable("k", 1), second);
    EXPECT_EQ(table.find_variable("gone", 1), first);
}

TEST_F(NameIndex, ALargeTableGrownBetweenLookUpsAnswersAsAWalk) {
    // Hundreds of names, some with a leading '_', some sharing a name once
    // the '_' is dropped, some with table names of their own. Look-ups of
    // one kind run while the table grows; the other kinds are asked for only
    // at the end, after all the appends.
    CNamedList table("big");
    std::vector<std::string> texts;
    for (int i = 0; i < 600; ++i) {
        const std::string name = (i % 3 == 0 ? "_" : "") + std::string("v") + std::to_string(i % 500);
        auto* v = plain(name.c_str());
        if (i % 7 == 0) v->set_table_name(("_t" + std::to_string(i)).c_str());
        std::unique_ptr<CVariable> refused(table.add_variable_to_table(v) ? nullptr : v);
        texts.push_back(name);
        texts.push_back(name.substr(name[0] == '_'));
        texts.push_back("t" + std::to_string(i));
        texts.push_back(name + "_big");
        if (i % 50 != 0) continue;
        for (const std::string& text : texts)
            ASSERT_EQ(table.find_variable(text.c_str(), 0), walk_find(table, text.c_str(), 0)) << text;
    }
    for (const std::string& text : texts)
        for (int flag : {0, 1})
            ASSERT_EQ(table.find_variable(text.c_str(), flag), walk_find(table, text.c_str(), flag))
                << "'" << text << "' flag " << flag;
}

TEST_F(NameIndex, FunctionLookUpsFindTheFirstOfANameAfterAppendsAndANewHead) {
    CFunctionList list;
    auto* f1 = new CFunction("f", 1, TYPE_VOID, nullptr);
    ASSERT_TRUE(list.add_function(f1));
    EXPECT_EQ(find_in_function_list(&list, "f"), f1);  // builds the index
    auto* g = new CFunction("g", 1, TYPE_VOID, nullptr);
    auto* f2 = new CFunction("f", 1, TYPE_VOID, nullptr);
    ASSERT_TRUE(list.add_function(g));
    ASSERT_TRUE(list.add_function(f2));
    struct Case {
        const char* name;
        CFunction* expected;
    };
    for (const Case& c : {Case{"f", f1}, Case{"g", g}, Case{"_f", nullptr}, Case{"F", nullptr}, Case{"h", nullptr}})
        EXPECT_EQ(find_in_function_list(&list, c.name), c.expected) << c.name;

    // Without its first node the list finds the later "f".
    CListNode* first = list.head();
    list.set_head(first->next());
    delete f1;
    delete first;
    EXPECT_EQ(find_in_function_list(&list, "f"), f2);
    EXPECT_EQ(find_in_function_list(&list, "g"), g);
}

}  // namespace
