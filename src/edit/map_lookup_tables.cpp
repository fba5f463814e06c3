// The lookup tables rebuilt from the tags in their current positions.
#include "map/map.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"

namespace H1 {

void Map::rebuild_lookup_tables() {
    std::unordered_map<uint32_t, int32_t> ids;
    std::unordered_map<std::string, int32_t> keys;
    ids.reserve(tags.size());
    keys.reserve(tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (const MetaPtr& tag = tags[i]) {
            // A later tag with the same ID or key takes the entry.
            ids[tag->tagID] = static_cast<int32_t>(i);
            keys[classNameKey(tag->class1, tag->name)] = static_cast<int32_t>(i);
        }
        platform::yield();
    }
    tagIDTable = std::move(ids);
    tagClassNameTable = std::move(keys);
}

}  // namespace H1
