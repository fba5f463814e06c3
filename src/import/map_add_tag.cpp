// Adding one copy of an expanded tag to a map.
#include "map/file_manip.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"

namespace H1 {

bool Map::addTag(const MetaPtr& tag) {
    if (!tag || !tag->expanded) return false;
    if (tag->class1 == "psbs") {
        FileManip::errorbox("Error: Cannot import SBSP tags");
        return false;
    }
    const std::string code = FileManip::reverse(tag->class1);
    if (cTagTypes.find(code) == cTagTypes.end()) cTagTypes[code] = "Unknown";

    MetaPtr added = tag->copy();
    const uint32_t id = new_ID();
    // Leaving here, before the tag list and both lookup tables are touched, keeps them in step
    // when no usable ID is found.
    if (id == 0xFFFFFFFFu || id < 0xE1740000u) return false;
    added->tagID = id;
    // Names need only be unique within a class: if "a" and "a+" are taken there, the copy becomes
    // "a++".
    while (tagClassNameTable.find(classNameKey(added->class1, added->name)) != tagClassNameTable.end()) {
        added->name += "+";
        platform::yield();
    }

    tags.push_back(added);
    // Taken after the append, so both tables point at the new last slot: 10 tags before give index
    // 10.
    const int32_t index = static_cast<int32_t>(tags.size() - 1);
    tagIDTable[id] = index;
    tagClassNameTable[classNameKey(added->class1, added->name)] = index;
    generate_class_folders();
    generate_name_folders();
    return true;
}

}  // namespace H1
