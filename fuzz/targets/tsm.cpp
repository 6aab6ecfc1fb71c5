// The exported macro file (.tsm): one macro's record, imported into a document.
#include "tessarin_common.h"

#include "tessarin/document/document.h"

void zek_fuzz_seeds(std::vector<std::string>& seeds) {
    CKelvarDoc doc(zek_fuzz::chip_folder());
    platform::Storage root;
    root.create_stream("MAIN") = zek_fuzz::example_main_stream();
    if (!doc.load_from_tree(root, "flash.tsf")) return;
    for (const auto& macro : doc.get_macros()) {
        const std::vector<std::uint8_t> bytes = doc.export_macro_bytes(*macro);
        seeds.emplace_back(bytes.begin(), bytes.end());
    }
}

void zek_fuzz_dictionary(std::vector<std::string>& words) {
    for (const char* w : {"KVFlowline", "KVStartStopCmd", "KVCalculationCmd", "Calculation", "KVOperand",
                          "KVDecisionCmd", "KVLoopCmd", "KVMacroCallCmd", "\xFF\xFF", "\x01\x80", "\x03\x80"})
        words.push_back(w);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CKelvarDoc doc(zek_fuzz::chip_folder());
    static bool made = doc.OnNewDocument();
    (void)made;
    // A document that grows with every import would slow the run down.
    if (doc.get_macros().size() > 64) doc.OnNewDocument();
    doc.import_macro_bytes(std::vector<std::uint8_t>(data, data + size));
    return 0;
}
