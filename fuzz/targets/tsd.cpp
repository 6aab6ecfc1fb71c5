// The chip definition file (.tsd): its tables and code templates, read into a
// device.
#include "tessarin_common.h"

#include "tessarin/document/device.h"

void zek_fuzz_seeds(std::vector<std::string>& seeds) {
    for (const char* chip : {"16F84", "16F628", "16F877"}) {
        std::string text;
        platform::read_whole_file(std::string(ZEK_SOURCE_DIR "/tessarin/devices/") + chip + ".tsd", text);
        seeds.push_back(text);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The file's base name must stay equal to the chip name given to LoadDeviceDefinition below,
    // which looks in the same folder.
    zek_fuzz::write_input("FUZZ.tsd", data, size);
    KVDevice device;
    // A refused definition is a normal outcome. Pins are queried only after a successful load,
    // with indexes from 0 to the device's own count less one.
    if (device.LoadDeviceDefinition(zek_fuzz::work_folder(), "FUZZ")) {
        for (int pin = 0; pin < device.get_pin_count(); ++pin) {
            device.get_pin_name(pin);
            device.get_pin_port(pin);
        }
        std::string out;
        device.WriteDirectives(out, 4000000);
    }
    return 0;
}
