// Tag removal: the tag leaves an expanded map, the records that named it
// become empty references, and every position is renumbered.
#include <string>

#include "map/bsp_scenario_data.h"
#include "map/file_manip.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"

namespace H1 {

namespace {

const std::string kScenario = "Error: Cannot delete this SCNR tag";
const std::string kBsp = "Error: Cannot delete this SBSP tag";

}  // namespace

bool Map::remove_tag(int32_t index) {
    if (!expanded) return false;
    if (index < 0 || static_cast<std::size_t>(index) >= tags.size()) return false;
    const MetaPtr removed = tags[static_cast<std::size_t>(index)];
    const std::string class1 = removed ? removed->class1 : std::string();
    const std::string name = removed ? removed->name : std::string();
    if (index == base_scnr) {
        FileManip::errorbox(kScenario);
        return false;
    }
    for (const auto& record : bsp_data) {
        if (record) {
            const auto found = tagIDTable.find(record->tagID);
            if (found != tagIDTable.end() && found->second == index) {
                FileManip::errorbox(kBsp);
                return false;
            }
        }
        platform::yield();
    }

    // The records that name the tag become empty references, unless its key leads
    // to another tag of the same class and name: the writer resolves them to that
    // one, which stays in the map.
    const auto holder = tagClassNameTable.find(classNameKey(class1, name));
    const bool shadowed = holder != tagClassNameTable.end() && holder->second != index;

    tags.erase(tags.begin() + index);
    if (index < base_scnr) --base_scnr;
    rebuild_lookup_tables();

    // The rebuild writes each of them empty (no name address, ID 0xFFFFFFFF).
    if (removed && !shadowed) {
        const auto nullOut = [&](Meta& tag) {
            if (!tag.data) return;
            for (const auto* records : {&tag.data->dependencies, &tag.data->loneIDs}) {
                for (const auto& record : *records) {
                    if (record && record->tag_name == name && record->tag_class.substr(0, 4) == class1)
                        record->tag_name = tag_reference::kNulledOut;
                    platform::yield();
                }
            }
        };
        for (const MetaPtr& tag : tags) {
            if (tag) nullOut(*tag);
            platform::yield();
        }
        nullOut(*removed);
    }

    generate_class_folders();
    generate_name_folders();
    return true;
}

}  // namespace H1
