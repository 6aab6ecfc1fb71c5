// A component's own macro names inside its macro bodies become the generated
// function names: whole words only, in list order, and so in the C file.
#include "tessarin/document/component_prefix.h"

#include "tessarin/document/macro_call_cmd.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/tests/fake_component.h"

#include <gtest/gtest.h>

namespace {

// Gives each macro no parameters and an empty body; a test then sets the body it needs on
// macros[0].
ComponentRecord lcd(std::vector<std::string> names) {
    ComponentRecord record{"LCD0", {}};
    for (std::string& name : names) record.macros.push_back({std::move(name), false, {}, ""});
    return record;
}

// The rows fix both sides of a match. Before the name stands white space or the start of the text;
// after it comes an opening bracket, with white space allowed between, or the end of the text. So
// x=Clear() and Clear; stay as they are, while a bare Clear at the very end is prefixed.
TEST(ComponentPrefixing, WholeWordsAfterWhiteSpaceOrAtTheStart) {
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"Clear();", "TSD_LCD0_Clear();"},
        {"x=Clear();", "x=Clear();"},
        {"\tClear ();", "\tTSD_LCD0_Clear ();"},
        {"a; Clear(1);", "a; TSD_LCD0_Clear(1);"},
        {"Clear;", "Clear;"},
        {"ClearAll(", "ClearAll("},
        {"MyClear(", "MyClear("},
        {"(Clear)", "(Clear)"},
        {"y = 1;\n Clear", "y = 1;\n TSD_LCD0_Clear"},
        {"Clear", "TSD_LCD0_Clear"},
        {"Clear(); Clear();", "TSD_LCD0_Clear(); TSD_LCD0_Clear();"},
        {"Start(); Clear(Start);", "TSD_LCD0_Start(); TSD_LCD0_Clear(Start);"},
        {"\vStart\f(\r", "\vTSD_LCD0_Start\f(\r"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Each row needs a fresh record because the call rewrites m.code in place as well as
        // returning the text.
        ComponentRecord record = lcd({"Start", "Clear"});
        ComponentMacroRecord& m = record.macros[0];
        m.code = c.code;
        EXPECT_EQ(m.PrefixComponentIdentifiers(record), c.expected) << c.code;
        EXPECT_EQ(m.code, c.expected) << c.code;
    }
}

TEST(ComponentPrefixing, NamesAreTakenOneAfterAnotherOnTheProcessedText) {
    // "LCD0_Clear" is the tail of the first generated name: preceded by "_",
    // it is never prefixed again.
    ComponentRecord record = lcd({"Clear", "LCD0_Clear", ""});
    ComponentMacroRecord& m = record.macros[0];
    // The pass for Clear changes just the first call, since the second has "_" before its Clear.
    // The pass for LCD0_Clear then changes just the second, giving TSD_LCD0_LCD0_Clear. The empty
    // name in the list must match nothing.
    m.code = "Clear(); LCD0_Clear();";
    EXPECT_EQ(m.PrefixComponentIdentifiers(record), "TSD_LCD0_Clear(); TSD_LCD0_LCD0_Clear();");
    m.code = " Clear(";
    EXPECT_EQ(m.PrefixComponentIdentifiers(record), " TSD_LCD0_Clear(");
}

TEST(ComponentPrefixing, TheCFileCallsTheComponentsOwnFunctions) {
    RecordingRequests requests;
    CKelvarDoc doc(ZEK_BIN_DIR);
    ASSERT_TRUE(doc.OnNewDocument());
    for (int instance : {0, 1}) {
        auto component = std::make_unique<fake::Component>(fake::id("{06402979-589A-4DD3-8E06-6CCBAD7A72BC}"));
        component->pins = {{1, instance}};
        // Show calls Wait twice, once at the start of a line and once right after "=". Only the
        // first becomes the generated name, with the instance number of its own component, so the
        // two Show bodies differ.
        component->macros = {{"Show", false, {"n"}, "Wait(n);\nx=Wait(1);\n"}, {"Wait", false, {"t"}, "t = t;\n"}};
        fake::attach(doc, std::move(component), "Panel", instance);
        auto call = std::make_unique<KVMacroCallCmd>();
        call->set_macro_name("Show");
        call->set_component_macro(true);
        call->set_instance_name("Panel" + std::to_string(instance));
        doc.GetMainMacro()->InsertAtEnd(std::move(call));
    }
    const std::optional<std::string> text = doc.generate_c_text();
    ASSERT_TRUE(text);
    for (const char* body : {"void TSD_Panel0_Show(char n)\n{\n\tTSD_Panel0_Wait(n);\n\tx=Wait(1);\n}\n",
                             "void TSD_Panel1_Show(char n)\n{\n\tTSD_Panel1_Wait(n);\n\tx=Wait(1);\n}\n"})
        EXPECT_NE(text->find(body), std::string::npos) << *text;
}

}  // namespace
