// A component storage kept in memory: the streams of one component's part of
// a document, for tests and for copying a component's state.
#pragma once

#include "components/interface/component.h"

#include <map>

namespace tessarin {

class MemoryStorage : public IComponentStorage {
public:
    bool read_stream(const std::string& name, std::vector<std::uint8_t>* bytes) override {
        const auto it = streams.find(name);
        if (it == streams.end() || !bytes) return false;
        *bytes = it->second;
        return true;
    }
    bool write_stream(const std::string& name, const std::vector<std::uint8_t>& bytes) override {
        if (refuse_writes) return false;
        streams[name] = bytes;
        return true;
    }

    std::map<std::string, std::vector<std::uint8_t>> streams;
    // Makes every write fail, as a full disk would.
    bool refuse_writes = false;
};

}  // namespace tessarin
