// A programmer plug-in for the tests: it keeps the word image it is handed
// in the file named by FAKE_SXPRG_DUMP (4115 words, low byte first) and the
// settings name in that file's name plus ".init", and answers Init with
// FAKE_SXPRG_INIT (default 1) and Program with FAKE_SXPRG_RESULT (default 0);
// PortError gives FAKE_SXPRG_PORT_ERROR.
// Built once with every export and once without each of Init, Program and
// Erase.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::int32_t answer(const char* variable, std::int32_t def) {
    const char* value = std::getenv(variable);
    return value ? static_cast<std::int32_t>(std::atoi(value)) : def;
}

void keep(const std::string& path, const void* data, std::size_t size) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace

#ifndef FAKE_SXPRG_NO_INIT
FAKE_EXPORT std::int32_t SXprg_Init(const char* settings_file) {
    if (const char* dump = std::getenv("FAKE_SXPRG_DUMP"))
        keep(std::string(dump) + ".init", settings_file, std::string(settings_file).size());
    return answer("FAKE_SXPRG_INIT", 1);
}
#endif

// Setup leaves a file of that name plus ".setup", to show it was reached.
FAKE_EXPORT std::int32_t SXprg_Setup() {
    if (const char* dump = std::getenv("FAKE_SXPRG_DUMP")) keep(std::string(dump) + ".setup", "setup", 5);
    return 0;
}
FAKE_EXPORT std::int32_t SXprg_Read(std::uint16_t*) { return 0; }

// The device a result 6 could not open, from FAKE_SXPRG_PORT_ERROR.
FAKE_EXPORT const char* SXprg_PortError() {
    const char* said = std::getenv("FAKE_SXPRG_PORT_ERROR");
    return said ? said : "";
}

#ifndef FAKE_SXPRG_NO_ERASE
FAKE_EXPORT std::int32_t SXprg_Erase() { return 0; }
#endif

#ifndef FAKE_SXPRG_NO_PROGRAM
FAKE_EXPORT std::int32_t SXprg_Program(std::uint16_t* image) {
    if (const char* dump = std::getenv("FAKE_SXPRG_DUMP")) {
        unsigned char bytes[4115 * 2];
        for (int i = 0; i < 4115; ++i) {
            bytes[2 * i] = static_cast<unsigned char>(image[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<unsigned char>(image[i] >> 8);
        }
        keep(dump, bytes, sizeof bytes);
    }
    return answer("FAKE_SXPRG_RESULT", 0);
}
#endif
