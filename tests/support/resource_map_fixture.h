#pragma once
// Resource-map files built from their entries, for tests and fuzz seeds.
#include <cstdint>
#include <string>
#include <vector>

#include "support/map_fixture.h"

namespace fixture {

struct ResourceEntry {
    std::string path;
    std::string data;
};

// A resource map of `type` in the layout this system writes: the 16-byte
// header, every entry's data, the NUL-ended paths, then the index.
Bytes resourceMap(int32_t type, const std::vector<ResourceEntry>& entries);

}  // namespace fixture
