// A flowchart file read into a document: an input that begins as a compound
// file is a whole .tsf (its streams and component sub-storages, read as
// opening the file does), any other input is the MAIN stream alone (the
// archive of components, chip, macros, variables and key map).
#include "tessarin_common.h"

#include "tessarin/document/document.h"

namespace {

const std::string COMPOUND_SIGNATURE("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

}  // namespace

void zek_fuzz_seeds(std::vector<std::string>& seeds) {
    seeds.push_back(zek_fuzz::example_main_stream());
    for (const char* example : {ZEK_SOURCE_DIR "/examples/flash.tsf"}) {
        std::string whole;
        if (platform::read_whole_file(example, whole)) seeds.push_back(whole);
    }
}

void zek_fuzz_dictionary(std::vector<std::string>& words) {
    for (const char* w : {"KVFlowline", "KVStartStopCmd", "KVCalculationCmd", "Calculation", "KVOperand",
                          "KVDecisionCmd", "KVLoopCmd", "KVMacroCallCmd", "KVComponent", "Variable", "16F84",
                          "\xFF\xFF", "\x01\x80", "\x03\x80", "\xFF\xFE\xFF", "\x0A\x00\x00\x00"})
        words.push_back(w);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CKelvarDoc doc(zek_fuzz::chip_folder());
    const std::string input(reinterpret_cast<const char*>(data), size);
    bool loaded;
    if (input.compare(0, COMPOUND_SIGNATURE.size(), COMPOUND_SIGNATURE) == 0) {
        loaded = doc.OnOpenDocument(zek_fuzz::write_input("fuzz.tsf", data, size));
    } else {
        platform::Storage root;
        root.create_stream("MAIN") = input;
        loaded = doc.load_from_tree(root, "fuzz.tsf");
    }
    if (loaded) {
        // What was read must write out and generate its C text.
        doc.SerializeDocument(nullptr);
        doc.generate_c_text();
    }
    return 0;
}
