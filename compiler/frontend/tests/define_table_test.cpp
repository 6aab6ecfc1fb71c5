#include "compiler/frontend/preprocessor/define_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "token_test_support.h"

namespace {

using Strings = std::vector<std::string>;

// name=value for macros, name=value/kind for pragma entries; dead entries
// show an empty name.
Strings entries(const CDefineTable* table) {
    Strings out;
    for (CListNode* n = table->head(); n; n = n->next()) {
        const CDefineEntry* e = CDefineTable::entry_at(n);
        std::string s = std::string(e->m_name.c_str()) + "=" + e->m_value.c_str();
        // The kind is written as its number, so the expected strings hold token values, such as 95
        // for TK_PRAGMA_UNKNOWN and 93 for TK_PRAGMA_CLOCK_FREQ; they must follow if those values
        // move.
        if (e->m_kind != DEFINE_KIND_MACRO) s += "/" + std::to_string(e->m_kind);
        out.push_back(s);
    }
    return out;
}

using DefineTableTest = zek_test::CapturedReports;

TEST_F(DefineTableTest, RedefinitionWarnsAndTheLastDefinitionWins) {
    record_define("A", "1", 3);
    record_define("B", "x", 4);
    record_define("A", "2", 7);
    EXPECT_EQ(reports, Strings{"Warning in line 8: Redefinition of 'A'"});
    EXPECT_STREQ(find_macro(define_state().define_table, "A"), "2");
    // The first entry stays with an empty name.
    EXPECT_EQ(entries(define_state().define_table), (Strings{"=1", "B=x", "A=2"}));
    // Without a line the warning has none.
    record_define("B", "y", -1);
    EXPECT_EQ(reports.back(), "Warning: Redefinition of 'B'");
    // A redefinition is a warning and must not count as an error.
    EXPECT_EQ(report_state().had_errors, 0);
}

TEST_F(DefineTableTest, LookUpsByName) {
    define_state().define_table->define_macro("A", "1");
    define_state().define_table->define_macro("EMPTY", "");
    record_pragma(TK_PRAGMA_UNKNOWN, "P", "v", 0);
    EXPECT_STREQ(find_macro(define_state().define_table, "A"), "1");
    // An empty value is a hit and gives an empty string; a null pointer means that the name is not
    // defined, as in the next check, where only the case differs.
    EXPECT_STREQ(find_macro(define_state().define_table, "EMPTY"), "");
    EXPECT_EQ(find_macro(define_state().define_table, "a"), nullptr);
    // Pragma keys are no macros.
    EXPECT_EQ(find_macro(define_state().define_table, "P"), nullptr);
    // A missing table is a permitted argument and holds no macros.
    EXPECT_EQ(find_macro(nullptr, "A"), nullptr);

    // #undef kills the first live entry; undefining nothing changes nothing.
    undefine_macro("NONE");
    EXPECT_EQ(entries(define_state().define_table), (Strings{"A=1", "EMPTY=", "P=v/95"}));
    undefine_macro("A");
    EXPECT_EQ(find_macro(define_state().define_table, "A"), nullptr);
    // Dead entries have empty names, yet an empty name finds nothing.
    EXPECT_EQ(find_macro(define_state().define_table, ""), nullptr);
    // The table accepts an empty name and appends the entry, but neither find_macro nor
    // undefine_macro may match it: such a match would also hit the dead entry that A left behind.
    define_state().define_table->define_macro("", "zz");
    EXPECT_EQ(find_macro(define_state().define_table, ""), nullptr);
    undefine_macro("");
    EXPECT_EQ(entries(define_state().define_table), (Strings{"=1", "EMPTY=", "P=v/95", "=zz"}));
}

TEST_F(DefineTableTest, TheFirstValueOfAKnownPragmaStaysInForce) {
    record_pragma(TK_PRAGMA_CLOCK_FREQ, "CLOCK_FREQ", "4000000", 0);
    record_pragma(TK_PRAGMA_RS232_BAUD, "RS232_BAUD", "9600", 1);
    // Afterwards the first entry is dead and a live one at the end of the list holds the old value
    // 4000000; the warning quotes the refused 8000000.
    record_pragma(TK_PRAGMA_CLOCK_FREQ, "CLOCK_FREQ", "8000000", 2);
    EXPECT_EQ(reports, Strings{"Warning in line 3: Redefinition of '#pragma CLOCK_FREQ 8000000'"});
    EXPECT_STREQ(find_pragma(define_state().define_table, TK_PRAGMA_CLOCK_FREQ), "4000000");
    EXPECT_EQ(entries(define_state().define_table),
              (Strings{"=4000000/93", "RS232_BAUD=9600/92", "CLOCK_FREQ=4000000/93"}));
    // A third value is refused against the copy, which is alive.
    record_pragma(TK_PRAGMA_CLOCK_FREQ, "CLOCK_FREQ", "1", 5);
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_STREQ(find_pragma(define_state().define_table, TK_PRAGMA_CLOCK_FREQ), "4000000");
    EXPECT_EQ(find_pragma(define_state().define_table, TK_PRAGMA_TURBO_MODE), nullptr);
    EXPECT_EQ(find_pragma(define_state().define_table, 0), nullptr);
}

TEST_F(DefineTableTest, UnknownPragmasAccumulate) {
    record_pragma(TK_PRAGMA_UNKNOWN, "FOO", "1", 0);
    record_pragma(TK_PRAGMA_UNKNOWN, "FOO", "2", 1);
    EXPECT_EQ(reports, Strings{});
    EXPECT_EQ(entries(define_state().define_table), (Strings{"FOO=1/95", "FOO=2/95"}));
}

TEST_F(DefineTableTest, PragmasCarryOverToTheNextSourceMacrosDoNot) {
    // Both replacements below take their macros from this list, so the call must leave it whole;
    // the second table begins with the same two macros.
    CDefineTable define_list;
    define_list.define_macro("_ZEK_", "");
    define_list.define_macro("CMD", "1");

    replace_define_table(&define_state().define_table, &define_list);
    record_define("LOCAL", "5", 0);
    record_pragma(TK_PRAGMA_CLOCK_FREQ, "CLOCK_FREQ", "4000000", 1);
    record_pragma(TK_PRAGMA_CLOCK_FREQ, "CLOCK_FREQ", "8000000", 2);

    // The returned pointer is the table now in the slot. LOCAL goes with the old table, while both
    // CLOCK_FREQ entries move on, the dead one still ahead of the live one.
    CDefineTable* second = replace_define_table(&define_state().define_table, &define_list);
    EXPECT_EQ(second, define_state().define_table);
    // Fresh macros first, then every pragma entry of the old table, dead ones too.
    EXPECT_EQ(entries(define_state().define_table),
              (Strings{"_ZEK_=", "CMD=1", "=4000000/93", "CLOCK_FREQ=4000000/93"}));
    EXPECT_EQ(find_macro(define_state().define_table, "LOCAL"), nullptr);
    EXPECT_STREQ(find_pragma(define_state().define_table, TK_PRAGMA_CLOCK_FREQ), "4000000");

    // An empty slot just receives the new table; no source gives an empty one.
    CDefineTable* fresh = nullptr;
    replace_define_table(&fresh, nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->head(), nullptr);
    // The slot is a local variable, so the test itself has to free the table it received.
    delete fresh;
}

TEST_F(DefineTableTest, IterationSeparatesMacrosFromPragmas) {
    define_state().define_table->define_macro("A", "1");
    record_pragma(TK_PRAGMA_TURBO_MODE, "TURBO_MODE", "1", 0);
    define_state().define_table->define_macro("B", "2");
    record_pragma(TK_PRAGMA_UNKNOWN, "X", "y", 0);
    Strings macros, pragmas;
    for (CListNode* n = define_state().define_table->first_macro(); n; n = define_state().define_table->next_macro(n))
        macros.push_back(CDefineTable::entry_at(n)->m_name.c_str());
    for (CListNode* n = define_state().define_table->first_pragma_entry(); n;
         n = define_state().define_table->next_pragma_entry(n))
        pragmas.push_back(CDefineTable::entry_at(n)->m_name.c_str());
    EXPECT_EQ(macros, (Strings{"A", "B"}));
    EXPECT_EQ(pragmas, (Strings{"TURBO_MODE", "X"}));
    define_state().define_table->delete_entries();
    EXPECT_EQ(define_state().define_table->first_macro(), nullptr);
    EXPECT_EQ(define_state().define_table->head(), nullptr);
}

TEST_F(DefineTableTest, ManyMacrosKeepTheirOrderRules) {
    // Enough names that the look-up index grows several times while entries
    // die and come back.
    const int n = 1000;
    auto name = [](int i) { return "NAME" + std::to_string(i); };
    for (int i = 0; i < n; ++i) record_define(name(i).c_str(), std::to_string(i).c_str(), i);
    // The names 0, 3, ... 999 get a second value here, and the next loop undefines 1, 4, ... 997.
    // Those with remainder 2 keep their first value, so the check below has three cases.
    for (int i = 0; i < n; i += 3) record_define(name(i).c_str(), ("again" + std::to_string(i)).c_str(), n + i);
    for (int i = 1; i < n; i += 3) undefine_macro(name(i).c_str());
    record_pragma(TK_PRAGMA_CLOCK_FREQ, "CLOCK_FREQ", "4000000", 0);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(name(i));
        const char* value = find_macro(define_state().define_table, name(i).c_str());
        if (i % 3 == 0)
            EXPECT_STREQ(value, ("again" + std::to_string(i)).c_str());
        else if (i % 3 == 1)
            EXPECT_EQ(value, nullptr);
        else
            EXPECT_STREQ(value, std::to_string(i).c_str());
    }
    // (1000 + 2) / 3 rounds up to 334, the number of redefinitions; undefining adds no report.
    EXPECT_EQ(reports.size(), static_cast<std::size_t>((n + 2) / 3));
    // Names that only share a beginning or an ending with defined ones.
    EXPECT_EQ(find_macro(define_state().define_table, "NAME"), nullptr);
    EXPECT_EQ(find_macro(define_state().define_table, "NAME10000"), nullptr);
    // NAME2 is alive at this point, so a comparison that lost the first letter would show up here.
    EXPECT_EQ(find_macro(define_state().define_table, "AME2"), nullptr);
    EXPECT_EQ(find_macro(define_state().define_table, "CLOCK_FREQ"), nullptr);

    // An undefined name defined again is live again.
    record_define(name(1).c_str(), "back", 0);
    EXPECT_STREQ(find_macro(define_state().define_table, name(1).c_str()), "back");

    // After delete_entries nothing is found until it is defined anew.
    define_state().define_table->delete_entries();
    // NAME2 was alive until now. An index that kept its nodes after the list was emptied would
    // still find it, and the definition that follows has to enter the name again.
    EXPECT_EQ(find_macro(define_state().define_table, name(2).c_str()), nullptr);
    EXPECT_EQ(find_pragma(define_state().define_table, TK_PRAGMA_CLOCK_FREQ), nullptr);
    define_state().define_table->define_macro(name(2).c_str(), "new");
    EXPECT_STREQ(find_macro(define_state().define_table, name(2).c_str()), "new");
}

TEST_F(DefineTableTest, PragmaKeysAreExact) {
    EXPECT_EQ(pragma_kind_for_key("CLOCK_FREQ"), TK_PRAGMA_CLOCK_FREQ);
    EXPECT_EQ(pragma_kind_for_key("RS232_TXPORT"), TK_PRAGMA_RS232_TXPORT);
    // Case and length both count: a key that differs in either gives TK_PRAGMA_UNKNOWN, and so
    // does the empty key.
    EXPECT_EQ(pragma_kind_for_key("clock_freq"), TK_PRAGMA_UNKNOWN);
    EXPECT_EQ(pragma_kind_for_key("CLOCK_FREQ2"), TK_PRAGMA_UNKNOWN);
    EXPECT_EQ(pragma_kind_for_key(""), TK_PRAGMA_UNKNOWN);
}

}  // namespace
