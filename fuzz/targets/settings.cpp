// The settings readers: a profile (INI) file, such as zekw.ini, a .tsd or
// velmo_pic_config.ini, and the file-backed registry.
#include "fuzz/fuzz_target.h"

#include "platform/profile.h"
#include "platform/registry.h"

#include <cstdlib>

void zek_fuzz_seeds(std::vector<std::string>& seeds) {
    seeds.push_back(
        "[Compiler]\r\nCompiler=zekw -PPIC%p\r\nInclude=\r\n; note\r\n[Other]\r\nkey = value \r\nn=-12\r\n");
    seeds.push_back(zek_fuzz::read_file(ZEK_SOURCE_DIR "/velmo/velmo_pic_config.ini"));
    std::string registry;
    // The registry seed is written through RegistryKey itself, so it has the layout that the
    // reader expects. The variable must name this file before the key is created.
    const std::string saved = zek_fuzz::work_folder() + "/seed-registry.txt";
    ::setenv("ZEK_REGISTRY_USER", saved.c_str(), 1);
    platform::RegistryKey key;
    if (key.create(platform::RegistryRoot::CurrentUser, "Software\\Halvorco\\VELMO\\Configuration")) {
        key.set_dword("portVal", 888);
        key.set_string("PICtype", "16F84");
    }
    seeds.push_back(zek_fuzz::read_file(saved));
}

void zek_fuzz_dictionary(std::vector<std::string>& words) {
    for (const char* w : {"[", "]", "=", ";", "\r\n", "Compiler", "Software\\Halvorco\\VELMO\\Configuration"})
        words.push_back(w);
}

// The same bytes are used twice, first as a profile file and then as the registry's backing file,
// so each seed of either kind also exercises the other reader.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string ini = zek_fuzz::write_input("in.ini", data, size);
    // The list mixes section names found in the first seed with an empty name and one which that
    // seed lacks, so the defaults are asked for too.
    for (const char* section : {"Compiler", "Other", "", "DEVICE"}) {
        platform::get_profile_string(section, "Compiler", "default", ini, 260);
        platform::get_profile_string(section, "key", "", ini);
        platform::get_profile_int(section, "n", 7, ini);
    }
    // A value written is the value read back.
    if (platform::write_profile_string("Other", "key", "written", ini) &&
        platform::get_profile_string("Other", "key", "", ini) != "written")
        std::abort();
    // The deletions follow the read-back check, because removing "Other" also removes the key that
    // was just written there.
    platform::delete_profile_key("Compiler", "Include", ini);
    platform::delete_profile_section("Other", ini);

    const std::string registry = zek_fuzz::write_input("registry.txt", data, size);
    ::setenv("ZEK_REGISTRY_USER", registry.c_str(), 1);
    platform::RegistryKey key;
    if (key.open(platform::RegistryRoot::CurrentUser, "Software\\Halvorco\\VELMO\\Configuration")) {
        key.value("portVal");
        key.value("PICtype");
    }
    platform::registry_subkeys(platform::RegistryRoot::CurrentUser, "Software");
    platform::registry_get_string(platform::RegistryRoot::CurrentUser, "Software\\Halvorco", "x");
    // The write comes last, so the lookups above see the registry as the input gave it.
    platform::registry_set_string(platform::RegistryRoot::CurrentUser, "Software\\Fuzz", "v", "text");
    return 0;
}
