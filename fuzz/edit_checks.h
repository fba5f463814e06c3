#pragma once
// Pieces shared by the fuzz targets of the editing operations: expanding a
// fuzzed map in place, a picture of a map's state to tell whether a refused
// edit changed anything, the checks of the lookup tables and folder trees an
// edit rebuilds, and the rebuilt-map check as a fuzz property.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map/map.h"
#include "platform/folder_item.h"

namespace fuzz {

// Expands every tag through one stream on the map file, as the expander
// thread does without its window: the map counts as expanded when every tag
// has been expanded, and a Custom Edition map is refused (it is not
// expanded; its tags and those of CE_flag 1 never are). Returns whether the
// map is expanded.
bool expandAll(H1::Map& map);

// What an edit may change of a map: its tags, their names and the names of
// their records, the tables, the scenario position and the BSP records.
struct MapState {
    std::vector<H1::MetaPtr> tags;
    std::vector<std::string> names;
    std::vector<std::string> recordNames;
    std::unordered_map<uint32_t, int32_t> ids;
    std::unordered_map<std::string, int32_t> keys;
    int32_t base_scnr = -1;
    std::vector<int64_t> bspRecords;  // offset, size, magic, tag ID of each

    static MapState of(const H1::Map& map);
    bool operator==(const MapState& other) const = default;
};

// The tables describe the tags in their positions (a later tag wins a shared
// ID or key, and no entry is left for a tag that is gone), and both folder
// trees hold every position once.
void requireRebuiltTables(const H1::Map& map, const char* edit);

// The rebuilt file re-reads and re-expands with the written map's tags,
// reflexives, dependencies and lone IDs (and, with `fixedPoint`, rebuilds to
// the same bytes); stops with the problems found otherwise.
void requireWorkingRebuild(const platform::FolderItemPtr& rebuilt, const H1::Map& written, bool fixedPoint);

}  // namespace fuzz
