// Tag ID allocation: the first usable value of the ID sequence not yet in use.
#include "import/tag_id_sequence.h"
#include "map/map.h"
#include "platform/cooperative_thread.h"

namespace H1 {

namespace tag_ids {

uint32_t nextFree(const std::unordered_map<uint32_t, int32_t>& table, uint64_t& k) {
    while (k < kLength) {
        const uint32_t v = value(k);
        if (v < kFirst) {
            // After the wrap the values climb by kStep without wrapping again
            // until they are back at or above kFirst: jump there at once.
            k += (static_cast<uint64_t>(kFirst - v) + kStep - 1) / kStep;
            continue;
        }
        platform::yield();
        if (v != kNone && table.find(v) == table.end()) return v;
        ++k;
    }
    k = kLength;
    return kNone;
}

}  // namespace tag_ids

uint32_t Map::new_ID() {
    uint64_t k = 0;
    return tag_ids::nextFree(tagIDTable, k);
}

}  // namespace H1
