// Tag removal: the tag leaves an expanded map, the records that named it
// become empty references, and every position is renumbered.
#include <string>
#include <unordered_set>

#include "map/bsp_scenario_data.h"
#include "map/file_manip.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"

namespace H1 {

namespace {

const std::string kScenario = "Error: Cannot delete this SCNR tag";
const std::string kBsp = "Error: Cannot delete this SBSP tag";

// The dependency's words in the tag's meta bytes take the form of an empty
// reference (class word kept, name address 0, ID 0xFFFFFFFF), the form the
// expansion reads as "nulled out": the removed tag's name address would lead
// nowhere in a rebuilt map, and a stale address can be taken for a pointer.
void clearDependencyWords(Meta& tag, const tag_reference& record) {
    const auto& bin = tag.data->bin;
    if (!bin || record.offset < 0 || int64_t{record.offset} + 16 > bin->size()) return;
    uint8_t* words = bin->data() + record.offset;
    for (int b = 4; b < 12; ++b) words[b] = 0;
    for (int b = 12; b < 16; ++b) words[b] = 0xFF;
}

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

    if (removed && !shadowed) {
        // A dependency record shared by several tags is matched at its first
        // holder and recognised by identity at the others.
        std::unordered_set<const tag_reference*> emptied;
        const auto nullOut = [&](Meta& tag) {
            if (!tag.data) return;
            for (const auto& record : tag.data->loneIDs) {
                if (record && record->tag_name == name && record->tag_class.substr(0, 4) == class1)
                    record->tag_name = tag_reference::kNulledOut;
                platform::yield();
            }
            for (const auto& record : tag.data->dependencies) {
                if (record && (emptied.count(record.get()) != 0 ||
                               (record->tag_name == name && record->tag_class.substr(0, 4) == class1))) {
                    record->tag_name = tag_reference::kNulledOut;
                    emptied.insert(record.get());
                    clearDependencyWords(tag, *record);
                }
                platform::yield();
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
