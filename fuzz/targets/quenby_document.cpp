// _Quenby's document reader: the product named in a document's header is
// started with the document's path, or the document is refused.
#include "fuzz/fuzz_target.h"

#include "launcher/document_launcher.h"
#include "platform/registry.h"

#include <cstdlib>

namespace {

// The static initialiser runs once per process. It names the registry file in the environment
// before the three writes, so they go to the work folder's file, and later calls only return the
// path.
const std::string& product_registry() {
    static const std::string path = [] {
        const std::string file = zek_fuzz::work_folder() + "/registry-machine.txt";
        ::setenv("ZEK_REGISTRY_MACHINE", file.c_str(), 1);
        platform::registry_set_string(platform::RegistryRoot::LocalMachine, "SOFTWARE\\halvorco\\Tessarin", "FilesPath",
                                      "/opt/docs/");
        platform::registry_set_string(platform::RegistryRoot::LocalMachine, "SOFTWARE\\halvorco\\Tessarin", "ExePath",
                                      "/opt/tessarin");
        platform::registry_set_string(platform::RegistryRoot::LocalMachine, "SOFTWARE\\halvorco\\Tessarin", "Extension",
                                      ".tsf");
        return file;
    }();
    return path;
}

}  // namespace

void zek_fuzz_seeds(std::vector<std::string>& seeds) {
    // The reader skips the four leading bytes, stops at '>' and drops the two characters before
    // it, which leaves the name "flash".
    seeds.push_back(std::string("\x01\x02\x03\x04", 4) + "flash\r\n>rest of the document");
    // "HEAD" is skipped and the name is "-c Lesson lesson1", so the command becomes
    // "/opt/tessarin", "-c", "Lesson", "/opt/docs/lesson1.tsf".
    seeds.push_back("HEAD-c Lesson lesson1\r\n>");
    // With '>' directly at offset 4 the name is empty but accepted, and the path becomes
    // "/opt/docs/.tsf".
    seeds.push_back("....>");
}

void zek_fuzz_dictionary(std::vector<std::string>& words) {
    for (const char* w : {">", "-c ", "\r\n", "..", "/", "\\", " ", "-"}) words.push_back(w);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    product_registry();
    const std::string document = zek_fuzz::write_input("doc.qby", data, size);
    // The text after the '_' of this program path is "Tessarin", which selects the key that
    // product_registry filled.
    const int code = launcher::document_launcher_main(
        "/opt/_Tessarin", {document}, [](const std::vector<std::string>& command, std::string&) {
            // What a document starts: the product's own program, with the
            // document inside the product's folder and no word read as an option.
            if (command.empty() || command[0] != "/opt/tessarin") std::abort();
            const std::string& path = command.back();
            // The prefix is 10 characters long. A path outside the folder becomes "/", which the
            // next test is sure to reject.
            const std::string name = path.compare(0, 10, "/opt/docs/") == 0 ? path.substr(10) : "/";
            if (name.find('/') != std::string::npos || name == "." || name == "..") std::abort();
            for (std::size_t i = 1; i < command.size(); ++i)
                if (!command[i].empty() && command[i][0] == '-' && !(i == 1 && command[i] == "-c")) std::abort();
            return true;
        });
    if (code != 0 && code != -1) std::abort();
    return 0;
}
