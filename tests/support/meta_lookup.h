#pragma once
// What the checks read of a map: a word of a tag's meta bytes, and the tag a
// class and name lead to.
#include <cstdint>
#include <string>

#include "map/map.h"
#include "map/meta.h"

namespace fixture {

// The little-endian word at `at` of the tag's meta bytes; 0 where it does not
// lie wholly inside them.
uint32_t metaWord(const H1::Meta& tag, int64_t at);

// The tag the map's class-and-name table gives for the class (its first four
// bytes) and name; null when there is none.
H1::MetaPtr tagByClassAndName(const H1::Map& map, const std::string& tag_class, const std::string& name);

}  // namespace fixture
