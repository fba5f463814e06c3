// The tag data and the final fix-ups: every meta in tag order behind the names
// (the BSP metas go to their slots later), the scenario's structure-BSP block
// patched with the rebuilt map's BSP records right after the scenario's meta,
// then the header, index header and entries rewritten with their final values.
#include <string>
#include <unordered_set>

#include "map/bsp_scenario_data.h"
#include "map/map.h"
#include "map/map_header.h"
#include "map/map_index_header.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"
#include "write/rebuild_state.h"

namespace H1::rebuild {

namespace {

// Made once: the progress label is passed on every tag.
const std::string kTagDataLabel = "Writing tag data";

uint32_t get32(const ScratchBuffer& buffer, int64_t at) {
    const auto* p = buffer.data() + at;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Rewrites the scenario's BSP block with the map's BSP records. The scratch
// buffer holds the scenario's meta as just written at `start`. Writes only
// inside that meta; false when the block cannot hold the records there.
bool patchBspBlock(State& state, int64_t start, int64_t size) {
    Map& map = state.map;
    auto& stream = *state.stream;
    const int64_t resume = stream.position();
    const int64_t countAt = bsp_scenario_data::kBlockOffsetInScenario;
    const int64_t records = static_cast<int64_t>(map.bsp_data.size());
    const auto& meta = state.scratch;

    if (records == 0) {
        // Only the count word, and only when it lies inside the meta.
        if (countAt + 4 <= size && get32(meta, countAt) != 0) {
            stream.setPosition(start + countAt);
            stream.writeUInt32(0);
        }
        stream.setPosition(resume);
        return true;
    }
    if (countAt + 8 > size) return false;
    const int64_t count = static_cast<int32_t>(get32(meta, countAt));
    const int64_t block =
        static_cast<int32_t>(get32(meta, countAt + 4) - static_cast<uint32_t>(state.new_magic));
    if (count < records || block < start || block + records * bsp_scenario_data::kRecordSize > start + size)
        return false;
    if (count != records) {
        stream.setPosition(start + countAt);
        stream.writeUInt32(static_cast<uint32_t>(records));
    }
    stream.setPosition(block);
    for (const auto& record : map.bsp_data) {
        record->write(stream, state.new_magic);
        platform::yield();
    }
    stream.setPosition(resume);
    return true;
}

}  // namespace

void writeTagData(State& state) {
    Map& map = state.map;
    state.pct_base = 50;
    // The BSP tags the records name lie in their slots, not here.
    std::unordered_set<uint32_t> slotted;
    for (const auto& record : map.bsp_data) slotted.insert(record->tagID);

    const int64_t n = static_cast<int64_t>(map.tags.size());
    for (int64_t i = 0; i < n; ++i) {
        Meta& tag = *map.tags[static_cast<std::size_t>(i)];
        state.tick(kTagDataLabel, i, 45, n);
        const bool written = !(tag.class1 == "psbs" && slotted.count(tag.tagID));
        if (written) {
            // A Custom Edition tag keeps its external offset and writes nothing.
            if (tag.CE_flag != 1) tag.offset = state.position();
            if (!writeMeta(map, state.stream, tag, state.new_magic, state.new_magic, false, &state.placed,
                           state.scratch)) {
                state.fail();
                return;
            }
        }
        if (i == state.scenario_index && tag.CE_flag != 1 && written) {
            if (!patchBspBlock(state, tag.offset, tag.data->size)) {
                state.fail();
                return;
            }
        }
        if (!state.healthy()) return;
        platform::yield();
    }
}

void writeFixups(State& state) {
    Map& map = state.map;
    const bool longForm = map.Header->version != 5;
    state.pct_base = 95;
    const int32_t end = state.position();

    map.Header->decomp_len = end;
    map.Header->TagIndexOffset = state.index_start;
    map.Header->TagIndexMetaLength = end - state.index_start;
    state.stream->setPosition(0);
    map.Header->write(*state.stream);

    state.stream->setPosition(state.index_start);
    map.Index_Header->BaseTag = state.new_scnr_id;
    state.stream->setLittleEndian(true);
    map.Index_Header->write(*state.stream, longForm);
    int64_t entry = state.index_start + Map_Index_Header::byteSize(longForm);
    for (const auto& tag : map.tags) {
        // The reader takes a meta address that is not above its entry + 24 as
        // a file offset: with a source index_magic that makes the rebuilt
        // addresses that small, the rebuilt map would not read back.
        const uint32_t address = static_cast<uint32_t>(tag->offset) + static_cast<uint32_t>(state.new_magic);
        if (tag->CE_flag != 1 && tag->class1 != "psbs" && static_cast<int64_t>(address) <= entry + 24) {
            state.fail();
            return;
        }
        tag->write(*state.stream, state.new_magic);
        entry += Meta::kEntrySize;
        platform::yield();
    }
}

}  // namespace H1::rebuild
