// The flowchart file's MAIN stream (the archive of components, chip, macros,
// variables and key map), read into a document.
#include "tessarin_common.h"

#include "tessarin/document/document.h"

void zek_fuzz_seeds(std::vector<std::string>& seeds) { seeds.push_back(zek_fuzz::example_main_stream()); }

void zek_fuzz_dictionary(std::vector<std::string>& words) {
    for (const char* w : {"KVFlowline", "KVStartStopCmd", "KVCalculationCmd", "Calculation", "KVOperand",
                          "KVDecisionCmd", "KVLoopCmd", "KVMacroCallCmd", "KVComponent", "Variable", "16F84",
                          "\xFF\xFF", "\x01\x80", "\x03\x80", "\xFF\xFE\xFF", "\x0A\x00\x00\x00"})
        words.push_back(w);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CKelvarDoc doc(zek_fuzz::chip_folder());
    platform::Storage root;
    root.create_stream("MAIN") = std::string(reinterpret_cast<const char*>(data), size);
    if (doc.load_from_tree(root, "fuzz.tsf")) {
        // What was read must write out and generate its C text.
        doc.SerializeDocument(nullptr);
        doc.generate_c_text();
    }
    return 0;
}
