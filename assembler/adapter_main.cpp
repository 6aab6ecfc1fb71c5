// The assembler adapter's program: the package's assembler command runs this.
#include "assembler/assembler_adapter.h"
#include "platform/file.h"
#include "platform/paths.h"

#include <iostream>

int main(int argc, char** argv) {
    platform::fail_writes_past_size_limit();
    assembler::CAdapterSetting setting;
    setting.program_folder = platform::program_folder();
    setting.out = &std::cout;
    setting.err = &std::cerr;
    return assembler::run_assembler_adapter(std::vector<std::string>(argv + 1, argv + argc), setting);
}
