// The tag index and the tag names: the index header and one entry per tag
// (provisional: the final ones follow once the metas are placed), the new tag
// IDs, the address constant of the rebuilt file, and every name right behind
// the entries.
#include <string>

#include "map/bsp_scenario_data.h"
#include "map/map.h"
#include "map/map_header.h"
#include "map/map_index_header.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"
#include "write/rebuild_state.h"

namespace H1::rebuild {

namespace {

// Made once: the progress labels are passed on every tag.
const std::string kIndexLabel = "Writing tag index data";
const std::string kNamesLabel = "Writing tag name data";

}  // namespace

void writeIndex(State& state) {
    Map& map = state.map;
    auto& index = *map.Index_Header;
    const bool longForm = map.Header->version != 5;

    state.pct_base = 35;
    state.index_start = state.position();
    // The first tag entry keeps the address index_magic: every address in the
    // rebuilt file is its file position + new_magic.
    state.new_magic = static_cast<int32_t>(static_cast<uint32_t>(index.index_magic) -
                                           static_cast<uint32_t>(state.index_start) -
                                           static_cast<uint32_t>(Map_Index_Header::byteSize(longForm)));

    index.ind_count = state.ind_pieces;
    index.ind_offset = state.vert_size;
    index.vert_count = state.vert_pieces;
    index.vert_offset = state.vert_start;
    index.ModelRawDataSize = state.model_size;
    index.tagcount = static_cast<int32_t>(map.tags.size());
    state.stream->setLittleEndian(true);
    index.write(*state.stream, longForm);

    // The BSP records' tags, taken while the records and the table still carry the old IDs.
    std::vector<int32_t> bsp_tag_indices;
    bsp_tag_indices.reserve(map.bsp_data.size());
    for (const auto& record : map.bsp_data) {
        const auto found = map.tagIDTable.find(record->tagID);
        bsp_tag_indices.push_back(found == map.tagIDTable.end() ? -1 : found->second);
        platform::yield();
    }

    map.tagIDTable = {};
    map.tagIDTable.reserve(map.tags.size());
    state.new_scnr_id = 0;
    const int64_t n = static_cast<int64_t>(map.tags.size());
    for (int64_t i = 0; i < n; ++i) {
        Meta& tag = *map.tags[static_cast<std::size_t>(i)];
        tag.tagID = newTagID(i);
        if (i == state.scenario_index) state.new_scnr_id = tag.tagID;
        state.tick(kIndexLabel, i, 10, n);
        tag.write(*state.stream, state.new_magic);
        map.tagIDTable[tag.tagID] = static_cast<int32_t>(i);
        platform::yield();
    }

    for (std::size_t j = 0; j < map.bsp_data.size(); ++j) {
        // Every record's tag was checked before the write began.
        if (bsp_tag_indices[j] < 0) {
            state.fail();
            return;
        }
        map.bsp_data[j]->tagID = map.tags[static_cast<std::size_t>(bsp_tag_indices[j])]->tagID;
    }
}

void writeNames(State& state) {
    Map& map = state.map;
    state.pct_base = 45;
    const int64_t n = static_cast<int64_t>(map.tags.size());
    for (int64_t i = 0; i < n; ++i) {
        Meta& tag = *map.tags[static_cast<std::size_t>(i)];
        tag.nameoffset = state.position();
        state.tick(kNamesLabel, i, 5, n);
        state.stream->write(tag.name);
        state.stream->writeUInt8(0);
        platform::yield();
    }

    // Each BSP record takes over its tag's name offset.
    state.pct_base = 50;
    for (const auto& record : map.bsp_data) {
        const auto found = map.tagIDTable.find(record->tagID);
        if (found != map.tagIDTable.end())
            record->dep_name_offset = map.tags[static_cast<std::size_t>(found->second)]->nameoffset;
        platform::yield();
    }
}

}  // namespace H1::rebuild
