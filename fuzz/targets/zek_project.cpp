// The development environment's project file (.Zek).
#include "fuzz/fuzz_target.h"

#include "compiler/ide/project/project.h"

void zek_fuzz_seeds(std::vector<std::string>& seeds) {
    const std::string path = zek_fuzz::work_folder() + "/seed.Zek";
    {
        // The inner block ends the project's lifetime before the file is read back for the seed.
        CProject project(path, false);
        project.add_project_file(zek_fuzz::work_folder() + "/main.c");
        project.add_project_file(zek_fuzz::work_folder() + "/lib.lib");
        project.set_output_name("out.asm");
        project.save_project();
    }
    seeds.push_back(zek_fuzz::read_file(path));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = zek_fuzz::write_input("in.Zek", data, size);
    CProject project(path, false);
    // The sources are looked up only after a successful load. Each name that the project lists is
    // passed back to its own search, so the list and the lookup are exercised together.
    if (project.load_project()) {
        for (const std::string& source : project.sources()) project.find_project_file(source);
    }
    return 0;
}
