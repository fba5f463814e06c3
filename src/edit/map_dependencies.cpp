// The dependency closure of one tag.
#include <unordered_set>

#include "edit/tag_closure.h"
#include "map/file_manip.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"

namespace H1 {

std::vector<int32_t>& Map::recursive_tags(int32_t index, std::vector<int32_t>& list) {
    if (index < 0 || static_cast<std::size_t>(index) >= tags.size() || !tags[static_cast<std::size_t>(index)]) return list;
    const Meta& tag = *tags[static_cast<std::size_t>(index)];
    // An unexpanded tag whose meta lies outside the map: the list comes back as given.
    if (!tag.expanded && tag.CE_flag == 1) return list;

    std::unordered_set<int32_t> known;
    known.reserve(list.size() + tags.size());
    for (const int32_t value : list) {
        known.insert(value);
        platform::yield();
    }
    tag_closure closure(*this);
    closure.extend(index, list, known);
    return FileManip::remove_redundant_ints(list);
}

}  // namespace H1
