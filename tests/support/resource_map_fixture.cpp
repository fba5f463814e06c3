/*
 * Builds a resource map front to back in one buffer, noting where each piece lands so that the
 * index and the header can be filled in afterwards.
 */
#include "support/resource_map_fixture.h"

namespace fixture {

Bytes resourceMap(int32_t type, const std::vector<ResourceEntry>& entries) {
    Bytes b(16);
    b.putI32(0, type);
    std::vector<uint32_t> dataAt, nameAt;
    for (const ResourceEntry& e : entries) dataAt.push_back(static_cast<uint32_t>(b.append(e.data)));
    const auto paths = static_cast<uint32_t>(b.size());
    // Name offsets count from the start of the path block, data offsets from the start of the
    // file: paths "ab" and "c" get 0 and 3.
    for (const ResourceEntry& e : entries) nameAt.push_back(static_cast<uint32_t>(b.append(e.path + '\0') - paths));
    const auto index = static_cast<uint32_t>(b.size());
    for (size_t k = 0; k < entries.size(); ++k) {
        const size_t at = b.appendZeros(12);
        b.putU32(at, nameAt[k]);
        b.putU32(at + 4, static_cast<uint32_t>(entries[k].data.size()));
        b.putU32(at + 8, dataAt[k]);
    }
    b.putU32(4, paths);
    b.putU32(8, index);
    b.putU32(12, static_cast<uint32_t>(entries.size()));
    return b;
}

}  // namespace fixture
