// The compiler's library file (.lib): records of token lists, each compiled
// as a unit of the program that names the library.
#include "fuzz/fuzz_target.h"

#include "compiler/driver/driver.h"

void zek_fuzz_seeds(std::vector<std::string>& seeds) {
    const std::string& work = zek_fuzz::work_folder();
    const std::string source = work + "/seed.c";
    const std::string text =
        "char shared;\nchar add(char a, char b) { return a + b; }\n"
        "void wait(char n) { while (n) n--; }\nchar table[4];\n";
    // The seed is made by the compiler itself: this source is compiled with -lib and the resulting
    // library is read back, so the seed follows the current record format.
    zek_fuzz::write_input("seed.c", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const std::string command = "-lib -PPIC16F84 -o" + work + "/seed.lib " + source;
    compile_command_line(command.c_str());
    seeds.push_back(zek_fuzz::read_file(work + "/seed.lib"));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string work = zek_fuzz::work_folder();
    // The program is written once, since only the library changes between runs. It uses shared and
    // add without declaring them, so both have to come from the library, as they do with the seed.
    static const std::string program = [] {
        const std::string text = "void main() { shared = add(1, 2); }\n";
        zek_fuzz::write_input("main.c", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        return work + "/main.c";
    }();
    zek_fuzz::write_input("in.lib", data, size);
    const std::string command = "-PPIC16F84 -o" + work + "/out.asm " + program + " " + work + "/in.lib";
    // The result is ignored, because refusing a damaged library is a valid outcome.
    compile_command_line(command.c_str());
    return 0;
}
