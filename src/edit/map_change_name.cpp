// Tag renaming: the tag's class-and-name key moves to the new name, and every
// record of an expanded tag that named the tag follows it.
#include <cmath>
#include <memory>
#include <string>

#include "import/progress_window.h"
#include "map/file_manip.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"

namespace H1 {

namespace {

const std::string kTitle = "Updating References";
const std::string kNameTaken = "Error: Another tag of this class already has this name";
const std::string kNameReserved = "Error: \"nulled out\" names no tag: empty references carry it";

// A record names the tag of `class1` and `name` when the map writer would
// resolve it by that key (its class word and its name).
bool names(const tag_reference& record, const std::string& class1, const std::string& name) {
    return record.tag_name == name && record.tag_class.substr(0, 4) == class1;
}

}  // namespace

void Map::change_name(int32_t index, const std::string& new_name) {
    if (index < 0 || static_cast<std::size_t>(index) >= tags.size() || !tags[static_cast<std::size_t>(index)]) return;
    Meta& tag = *tags[static_cast<std::size_t>(index)];
    const std::string class1 = tag.class1;
    const std::string old_name = tag.name;
    const std::string old_key = classNameKey(class1, old_name);
    const std::string new_key = classNameKey(class1, new_name);

    // The name of an empty reference: a tag under it would catch every empty
    // reference of its class at the next rebuild.
    if (new_name == tag_reference::kNulledOut && new_name != old_name) {
        FileManip::errorbox(kNameReserved);
        return;
    }

    // One position per key: a name that another tag of the class bears is refused,
    // or the two tags (and every record naming either) would become one.
    if (new_name != old_name) {
        const auto taken = tagClassNameTable.find(new_key);
        if (taken != tagClassNameTable.end() && taken->second != index) {
            FileManip::errorbox(kNameTaken);
            return;
        }
    }

    // When the old key leads to another tag of the same name, the records that
    // name it lead there too: they and the key stay with that tag.
    const auto held = tagClassNameTable.find(old_key);
    const bool heldByTag = held != tagClassNameTable.end() && held->second == index;
    const bool keyed = held == tagClassNameTable.end() || heldByTag;

    tag.name = new_name;
    if (heldByTag) tagClassNameTable.erase(held);
    if (keyed || new_name != old_name) tagClassNameTable[new_key] = index;
    generate_class_folders();
    generate_name_folders();

    auto window = std::make_unique<Progress_Window>(kTitle);
    window->tick("Beginning update", 0);
    window->show();
    const std::string label = "Updating " + class1 + ": " + new_name;
    int32_t other = -1;  // the last other tag that still bears the old key
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const double share = static_cast<double>(i + 1) / static_cast<double>(tags.size());
        window->tick(label, static_cast<int32_t>(std::lround(share * 100.0)));
        platform::yield();
        const MetaPtr& visited = tags[i];
        if (!visited) continue;
        if (static_cast<int32_t>(i) != index && visited->class1 == class1 && visited->name == old_name)
            other = static_cast<int32_t>(i);
        if (!keyed || !visited->expanded || !visited->data) continue;
        for (const auto* records : {&visited->data->dependencies, &visited->data->loneIDs}) {
            for (const auto& record : *records) {
                if (record && names(*record, class1, old_name)) record->tag_name = new_name;
                platform::yield();
            }
        }
    }
    // A tag that still bears the old name stays reachable under its key.
    if (heldByTag && other >= 0 && new_name != old_name) tagClassNameTable[old_key] = other;
    window->close();
}

}  // namespace H1
