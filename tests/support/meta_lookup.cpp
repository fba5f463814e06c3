/*
 * Bounds-checked lookups on an expanded map: a word assembled byte by byte from a tag's meta, and
 * a tag reached through the class-and-name table.
 */
#include "meta_lookup.h"

namespace fixture {

uint32_t metaWord(const H1::Meta& tag, int64_t at) {
    const auto& bin = tag.data->bin;
    if (!bin || at < 0 || at + 4 > bin->size()) return 0;
    return uint32_t{bin->byte(at)} | uint32_t{bin->byte(at + 1)} << 8 | uint32_t{bin->byte(at + 2)} << 16 |
           uint32_t{bin->byte(at + 3)} << 24;
}

H1::MetaPtr tagByClassAndName(const H1::Map& map, const std::string& tag_class, const std::string& name) {
    // A class longer than four bytes is cut, a shorter one is used whole.
    const auto found = map.tagClassNameTable.find(H1::Map::classNameKey(tag_class.substr(0, 4), name));
    if (found == map.tagClassNameTable.end()) return nullptr;
    if (found->second < 0 || static_cast<size_t>(found->second) >= map.tags.size()) return nullptr;
    return map.tags[static_cast<size_t>(found->second)];
}

}  // namespace fixture
