/*
 * Puts a map into its empty starting state and forms the keys of its name table.
 */
#include "map/map.h"

#include "map/bsp_scenario_data.h"
#include "map/map_header.h"
#include "map/map_index_header.h"
#include "map/meta.h"
#include "map/v_folder.h"

namespace H1 {

Map::Map() { Map::Constructor(); }

Map::~Map() = default;

// Run again on a used map, this leaves magic, fs, bsp_data, the folder trees and the expansion
// state as they were.
void Map::Constructor() {
    Header = std::make_shared<Map_Header>();
    Header->Constructor();
    Index_Header = std::make_shared<Map_Index_Header>();
    tags.clear();
    tagIDTable = {};
    tagClassNameTable = {};
    cTagTypes.clear();
}

// Class "mtib" and name "ui\logo" give "mtib:ui\logo".
std::string Map::classNameKey(const std::string& class1, const std::string& name) { return class1 + ":" + name; }

}  // namespace H1
