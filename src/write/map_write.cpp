// The map rebuild: writes a complete map file from an expanded map, phase by
// phase, into a temporary file beside the target that replaces the target only
// once every phase has succeeded.
//
// Layout of a rebuilt map, region after region with no gap: the 2048-byte
// header; one BSP slot per BSP record (the BSP tag's data.size bytes); the
// internalized bitmap data; the internalized sound data; the model vertex
// data; the model index data; the tag index header (36 bytes for version 5,
// else 40); the 32-byte tag entries; the tag names, each followed by a zero
// byte; the tag metas in tag order (less the BSP metas, which fill their slots).
#include <algorithm>
#include <cmath>
#include <limits>

#include "map/bsp_scenario_data.h"
#include "map/h1_filetypes.h"
#include "map/map.h"
#include "map/map_header.h"
#include "map/map_index_header.h"
#include "map/meta.h"
#include "map/v_folder.h"
#include "platform/cooperative_thread.h"
#include "platform/replacement_file.h"
#include "write/map_rebuild_window.h"
#include "write/rebuild_state.h"

namespace H1::rebuild {

namespace {

constexpr int64_t kChunk = 1 << 20;
// Pieces gathered into one write: at most this many bytes and runs.
constexpr int64_t kBatchBytes = 4 << 20;
constexpr std::size_t kBatchRuns = 1024;
constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();
constexpr std::size_t kMaxTags = 65536;
constexpr int64_t kScenarioBlockEnd = bsp_scenario_data::kBlockOffsetInScenario + 8;

const std::string kHeaderLabel = "Writing header";
const std::string kPaddingLabel = "Writing BSP padding";
const std::string kBspLabel = "Writing bsp index data";
const std::string kFinishLabel = "Finishing up";

// The temporary output beside the target. Unless committed, it is closed and
// removed when it goes out of scope, also when the writer's stack is unwound,
// and the map's fs is set back.
class TemporaryOutput {
public:
    TemporaryOutput(Map& map, platform::BinaryStreamPtr& stream) : map_(map), file_(stream), oldFs_(map.fs) {}
    ~TemporaryOutput() {
        if (!committed_) map_.fs = oldFs_;
    }
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    // Creates the temporary file in the target's folder; false when it cannot.
    bool create(const platform::FolderItem& target) {
        const auto type = H1_Filetypes::HaloMapFile();
        return file_.create(target, "rebuild", type ? type->toString() : std::string());
    }

    const platform::FolderItemPtr& item() const { return file_.item(); }

    // Closes the output and renames it over the target; false (and the
    // temporary file removed by the destructor) when that fails.
    bool commit(const platform::FolderItemPtr& target) {
        if (!file_.commit(*target)) return false;
        committed_ = true;
        map_.fs = target;
        return true;
    }

private:
    Map& map_;
    platform::ReplacementFile file_;
    platform::FolderItemPtr oldFs_;
    bool committed_ = false;
};

int64_t metaSize(const Meta& tag) { return tag.data ? tag.data->size : 0; }

bool validItem(const Map& map, int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < map.tags.size() && map.tags[index];
}

// The bytes phases 3 to 6 will write for a class folder (pieces of every listed
// tag; for models only the vertex and index pieces). False on a bad item.
bool folderBytes(const Map& map, const std::string& prefix, int64_t& total) {
    const int32_t folder = findClassFolder(map, prefix);
    if (folder < 0) return true;
    const bool model = prefix == "mod2";
    for (const int32_t index : map.meta_class_folders->child[folder]->item) {
        if (!validItem(map, index)) return false;
        for (const auto& piece : map.tags[index]->raw_data) {
            if (!piece || !piece->bin) return false;
            if (model) {
                const std::string kind = lastField(piece->str_info);
                if (kind != "vert" && kind != "ind") continue;
            }
            total += piece->bin->size();
        }
    }
    return true;
}

}  // namespace

void State::tickAt(const std::string& label, int32_t percent) const {
    if (window) window->tick(label, percent);
}

void State::tick(const std::string& label, int64_t i, int32_t span, int64_t n) const {
    if (!window || n <= 0) return;
    const double quotient = (static_cast<double>(i) * span + 1.0) / static_cast<double>(n);
    window->tick(label, pct_base + static_cast<int32_t>(std::lround(quotient)));
}

int32_t State::position() {
    const int64_t at = stream ? stream->position() : -1;
    if (at < 0 || at > kMaxPosition) {
        ok = false;
        return 0;
    }
    return static_cast<int32_t>(at);
}

bool State::healthy() {
    if (!stream || stream->writeError()) ok = false;
    return ok;
}

bool PieceWriter::place(Meta_Raw& piece) {
    // Pieces of a megabyte or more are written on their own, in chunks.
    const int64_t size = piece.bin->size();
    if (size >= kChunk) flush();
    const int64_t at = static_cast<int64_t>(state_.position()) + pending_;
    if (!state_.ok || at > kMaxPosition) {
        state_.fail();
        return false;
    }
    piece.offset = static_cast<int32_t>(at);
    state_.placed.insert(&piece);
    if (size >= kChunk) {
        writeBulk(*state_.stream, piece.bin->data(), size);
        return true;
    }
    runs_.push_back(platform::ByteRun{piece.bin->data(), size});
    pending_ += size;
    if (pending_ >= kBatchBytes || runs_.size() >= kBatchRuns) flush();
    return true;
}

void PieceWriter::flush() {
    if (runs_.empty()) return;
    state_.stream->writeRuns(runs_.data(), runs_.size());
    runs_.clear();
    pending_ = 0;
    platform::yield();
}

void writeBulk(platform::BinaryStream& stream, const uint8_t* bytes, int64_t n) {
    for (int64_t done = 0; done < n;) {
        const int64_t chunk = std::min(kChunk, n - done);
        stream.writeBytes(bytes + done, chunk);
        done += chunk;
        platform::yield();
    }
}

void writeZerosBulk(platform::BinaryStream& stream, int64_t n) {
    for (int64_t done = 0; done < n;) {
        const int64_t chunk = std::min(kChunk, n - done);
        stream.writeZeros(chunk);
        done += chunk;
        platform::yield();
    }
}

int32_t findClassFolder(const Map& map, const std::string& prefix) {
    if (!map.meta_class_folders) return -1;
    const auto& children = map.meta_class_folders->child;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i] && children[i]->name.compare(0, 4, prefix) == 0 && children[i]->name.size() >= 4)
            return static_cast<int32_t>(i);
        platform::yield();
    }
    return -1;
}

std::string lastField(const std::string& key) {
    const auto colon = key.rfind(':');
    return colon == std::string::npos ? key : key.substr(colon + 1);
}

int32_t chooseScenario(const Map& map) {
    if (map.base_scnr != -1) {
        if (validItem(map, map.base_scnr) && map.tags[map.base_scnr]->class1 == "rncs") return map.base_scnr;
        return -1;
    }
    for (std::size_t i = 0; i < map.tags.size(); ++i)
        if (map.tags[i] && map.tags[i]->class1 == "rncs") return static_cast<int32_t>(i);
    return -1;
}

bool checkBeforeWrite(const Map& map) {
    if (!map.Header || !map.Index_Header) return false;
    if (map.tags.size() > kMaxTags) return false;  // the ID rule would repeat IDs

    const bool longForm = map.Header->version != 5;
    int64_t total = 2048 + Map_Index_Header::byteSize(longForm) + static_cast<int64_t>(map.tags.size()) * 32;
    for (const auto& tag : map.tags) {
        if (!tag) return false;
        if (tag->CE_flag != 1 && (!tag->expanded || !tag->data || tag->data->size < 0)) return false;
        total += static_cast<int64_t>(tag->name.size()) + 1;
    }

    // Every BSP record names a structure BSP tag the map holds; its slot is that
    // tag's data.size. (The reader would place any other tag a record names in
    // the record's slot, where the rebuild does not put it.)
    std::unordered_map<uint32_t, bool> bspTags;
    for (const auto& record : map.bsp_data) {
        if (!record) return false;
        const auto found = map.tagIDTable.find(record->tagID);
        if (found == map.tagIDTable.end() || !validItem(map, found->second)) return false;
        const Meta& tag = *map.tags[found->second];
        if (tag.class1 != "psbs") return false;
        total += metaSize(tag);
        bspTags[tag.tagID] = true;
    }
    // The reader gives an ordinary tag (CE_flag 0, no BSP) without a size the
    // size of an ordinary tag at the same offset: an empty meta right before
    // the meta of such a tag would read back with that one's bytes.
    bool emptyHere = false;
    for (const auto& tag : map.tags) {
        if (tag->CE_flag == 1) continue;
        if (tag->class1 == "psbs" && bspTags.count(tag->tagID)) continue;
        total += metaSize(*tag);
        const bool ordinary = tag->CE_flag == 0 && tag->class1 != "psbs";
        if (metaSize(*tag) == 0) {
            emptyHere = emptyHere || ordinary;
            continue;
        }
        if (emptyHere && ordinary) return false;
        emptyHere = false;
    }
    if (!folderBytes(map, "bitm", total) || !folderBytes(map, "snd!", total) || !folderBytes(map, "mod2", total))
        return false;
    if (total > kMaxPosition) return false;

    // The scenario's BSP block must hold every record, inside the scenario's meta.
    // Without a scenario to hold them (the tag the map was read with is no
    // "rncs" tag), the rebuilt map would have no records, and its BSPs would
    // be lost.
    const int32_t scenario = chooseScenario(map);
    const int64_t records = static_cast<int64_t>(map.bsp_data.size());
    if (records > 0 && scenario < 0) return false;
    if (scenario >= 0 && records > 0) {
        const Meta& tag = *map.tags[scenario];
        if (tag.CE_flag == 1 || metaSize(tag) < kScenarioBlockEnd) return false;
        reflexive* block = nullptr;
        for (const auto& record : tag.data->reflexives)
            if (record && record->offset == bsp_scenario_data::kBlockOffsetInScenario) block = record.get();
        if (!block || block->count < records || block->translation < 0 ||
            static_cast<int64_t>(block->translation) + records * bsp_scenario_data::kRecordSize > metaSize(tag))
            return false;
    }
    // Without records, the count word must lie inside the scenario's meta (where
    // it is set to 0), or no meta may follow it: else the rebuilt map's reader
    // would take the next tag's bytes as the block.
    if (scenario >= 0 && records == 0) {
        const Meta& tag = *map.tags[scenario];
        if (tag.CE_flag != 1 && metaSize(tag) < bsp_scenario_data::kBlockOffsetInScenario + 4)
            for (std::size_t i = static_cast<std::size_t>(scenario) + 1; i < map.tags.size(); ++i)
                if (map.tags[i]->CE_flag != 1 && metaSize(*map.tags[i]) > 0) return false;
    }
    return true;
}

}  // namespace H1::rebuild

namespace H1 {

bool Map::write(const platform::FolderItemPtr& file, const std::shared_ptr<Map_Rebuild_Window>& window) {
    using namespace rebuild;
    // Set-up: nothing is created unless the map can be rebuilt.
    if (!expanded || !file) return false;
    if (!checkBeforeWrite(*this)) return false;

    State state(*this, window);
    TemporaryOutput output(*this, state.stream);
    if (!output.create(*file)) return false;
    fs = output.item();  // every reader of the map's file now reads the output
    state.scenario_index = chooseScenario(*this);

    // Header.
    state.pct_base = 0;
    state.tickAt(kHeaderLabel, 0);
    Header->write(*state.stream);
    state.pct_base = 5;
    if (!state.healthy()) return false;

    // BSP slots: each record's tag's data.size zero bytes.
    const int64_t records = static_cast<int64_t>(bsp_data.size());
    for (int64_t i = 0; i < records; ++i) {
        auto& record = *bsp_data[static_cast<std::size_t>(i)];
        record.offset = state.position();
        const auto found = tagIDTable.find(record.tagID);
        if (found != tagIDTable.end()) {
            state.tick(kPaddingLabel, i, 10, records);
            writeZerosBulk(*state.stream, metaSize(*tags[found->second]));
        }
        platform::yield();
    }
    state.pct_base = 15;
    if (!state.healthy()) return false;

    placeRawData(state);
    if (!state.healthy()) return false;
    placeModelData(state);
    if (!state.healthy()) return false;
    writeIndex(state);
    if (!state.healthy()) return false;
    writeNames(state);
    if (!state.healthy()) return false;
    writeTagData(state);
    if (!state.healthy()) return false;
    writeFixups(state);
    if (!state.healthy()) return false;

    // BSP metas into their slots, pointers counted from each record's own magic.
    for (int64_t i = 0; i < records; ++i) {
        const auto& record = *bsp_data[static_cast<std::size_t>(i)];
        state.stream->setPosition(record.offset);
        state.tick(kBspLabel, i, 5, records);
        const auto found = tagIDTable.find(record.tagID);
        if (found != tagIDTable.end() &&
            !writeMeta(*this, state.stream, *tags[found->second], record.magic, state.new_magic, true,
                       &state.placed, state.scratch))
            return false;
        platform::yield();
    }
    if (!state.healthy()) return false;

    // Finishing.
    state.pct_base = 100;
    state.tickAt(kFinishLabel, 100);
    return output.commit(file);
}

}  // namespace H1
