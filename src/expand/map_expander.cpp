#include "expand/map_expander.h"

#include <cmath>
#include <string>

#include "expand/map_expand_window.h"
#include "map/file_manip.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/binary_stream.h"

namespace H1 {

map_expander::map_expander(Map& map) : map(map) {}

void map_expander::Event_Run() {
    Map_Expand_Window window;
    window.tick(0);
    // One read-only stream on the map file serves every tag of the run (a tag
    // of a map whose file cannot be opened stays unexpanded).
    const auto stream = map.fs ? platform::BinaryStream::open(*map.fs, false) : nullptr;
    // The bound is read again on every pass.
    for (size_t i = 0; i < map.tags.size(); ++i) {
        if (stream) map.expandTag(static_cast<int32_t>(i), true, *stream);
        const MetaPtr& tag = map.tags[i];
        if (!tag || !tag->expanded) {
            window.close();
            FileManip::errorbox("ERROR: Unable to expand " + (tag ? FileManip::reverse(tag->class1) : std::string()) +
                                ": " + (tag ? tag->name : std::string()));
            map.expansion_failed = true;
            map.expansion_finished = true;
            return;
        }
        // i x 100 / (number of tags - 1); a map of one tag is done at once.
        const size_t upper = map.tags.size() - 1;
        const int32_t percent =
            upper == 0 ? 100
                       : static_cast<int32_t>(std::lround(static_cast<double>(i) * 100.0 / static_cast<double>(upper)));
        window.tick(percent);
        platform::yield();
    }
    window.close();
    map.expanded = true;
    succeeded_ = true;
    map.expansion_failed = false;
    map.expansion_finished = true;
}

}  // namespace H1
