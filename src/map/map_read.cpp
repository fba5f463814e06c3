// The map reader: header, tag index, the scenario's BSP records and the tag sizes.
#include <algorithm>
#include <cstdint>

#include "map/bsp_scenario_data.h"
#include "map/file_manip.h"
#include "map/map.h"
#include "map/map_header.h"
#include "map/map_index_header.h"
#include "map/meta.h"
#include "map/v_folder.h"
#include "platform/binary_stream.h"
#include "platform/cooperative_thread.h"
#include "platform/parallel_sort.h"

namespace H1 {

namespace {

constexpr int64_t kHeaderSize = 2048;
constexpr int64_t kMaxMapLength = int64_t{1} << 31;  // a map's offsets are signed 32-bit

int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// True when [start, start + count * size) lies within a file of `length` bytes.
bool fits(int64_t start, int64_t count, int64_t size, int64_t length) {
    return start >= 0 && count >= 0 && start <= length && count <= (length - start) / size;
}

bool isOrdinary(const Meta& tag) { return tag.CE_flag == 0 && tag.class1 != "psbs"; }

}  // namespace

std::vector<int32_t> SortByOffset(std::vector<MetaPtr>& tags) {
    std::vector<int32_t> offsets;
    offsets.reserve(tags.size());
    for (const MetaPtr& tag : tags) {
        offsets.push_back(tag->offset);
        platform::yield();
    }
    std::vector<int32_t> positions;
    positions.reserve(tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        positions.push_back(static_cast<int32_t>(i));
        platform::yield();
    }
    // Tags already in offset order (as maps usually are) stay where they are.
    if (!std::is_sorted(offsets.begin(), offsets.end())) platform::sortWithParallel(offsets, tags, positions);
    return positions;
}

bool Map::read(const platform::FolderItemPtr& file) {
    fs = file;
    if (!file) return false;
    auto stream = platform::BinaryStream::open(*file, false);
    if (!stream) return false;
    stream->setLittleEndian(true);
    stream->setPosition(0);
    const int64_t length = stream->length();
    if (length < kHeaderSize || length >= kMaxMapLength) return false;

    if (!Header->read(*stream)) return false;
    const int32_t version = Header->version;
    const bool longForm = version != 5;

    // The tag index header and the entry table must lie within the file.
    const int64_t indexStart = Header->TagIndexOffset;
    const int64_t indexSize = Map_Index_Header::byteSize(longForm);
    if (!fits(indexStart, 1, indexSize, length)) return false;
    Map_Index_Header index = *Index_Header;
    stream->setPosition(indexStart);
    index.read(*stream, longForm);
    const int64_t firstEntry = indexStart + indexSize;
    const int32_t newMagic = wrapSub(index.index_magic, static_cast<int32_t>(firstEntry));
    const int64_t tagcount = index.tagcount > 0 ? index.tagcount : 0;
    if (!fits(firstEntry, tagcount, Meta::kEntrySize, length)) return false;

    // The entries, one after the other.
    std::vector<MetaPtr> newTags;
    newTags.reserve(static_cast<std::size_t>(tagcount));
    std::unordered_map<uint32_t, int32_t> newIDTable;
    std::unordered_map<std::string, int32_t> newClassNameTable;
    newIDTable.reserve(static_cast<std::size_t>(tagcount));
    newClassNameTable.reserve(static_cast<std::size_t>(tagcount));
    stream->setPosition(firstEntry);
    for (int64_t i = 0; i < tagcount; ++i) {
        auto tag = std::make_shared<Meta>();
        tag->map_version = version;
        tag->map_name = Header->name;
        tag->read(*stream, newMagic);
        const auto at = static_cast<int32_t>(newTags.size());
        newTags.push_back(tag);
        newIDTable[tag->tagID] = at;
        newClassNameTable[classNameKey(tag->class1, tag->name)] = at;
        platform::yield();
    }

    // The scenario's structure-BSP block.
    std::vector<std::shared_ptr<bsp_scenario_data>> newBsp;
    int32_t newBase = base_scnr;
    const auto base = newIDTable.find(index.BaseTag);
    if (base != newIDTable.end()) {
        newBase = base->second;
        const int64_t block = int64_t{newTags[static_cast<std::size_t>(newBase)]->offset} +
                              bsp_scenario_data::kBlockOffsetInScenario;
        int32_t count = 0;
        int32_t address = 0;
        if (fits(block, 2, 4, length)) {
            stream->setPosition(block);
            count = stream->readInt32();
            address = stream->readInt32();
        }
        if (count > 0) {
            const int64_t records = wrapSub(address, newMagic);
            if (!fits(records, count, bsp_scenario_data::kRecordSize, length)) return false;
            stream->setPosition(records);
            newBsp.reserve(static_cast<std::size_t>(count));
            for (int32_t r = 0; r < count; ++r) {
                auto record = std::make_shared<bsp_scenario_data>();
                record->read(*stream, newMagic);
                newBsp.push_back(record);
                const auto owner = newIDTable.find(record->tagID);
                if (owner != newIDTable.end()) newTags[static_cast<std::size_t>(owner->second)]->offset = record->offset;
                platform::yield();
            }
        }
    }

    // Everything checked: the map now takes the new file's contents.
    *Index_Header = index;
    magic = newMagic;
    tags = std::move(newTags);
    tagIDTable = std::move(newIDTable);
    tagClassNameTable = std::move(newClassNameTable);
    bsp_data = std::move(newBsp);
    base_scnr = newBase;
    expanded = false;

    computeTagSizes(length);

    initCTagTypes();
    for (const MetaPtr& tag : tags) {
        const std::string code = FileManip::reverse(tag->class1);
        if (cTagTypes.find(code) == cTagTypes.end()) cTagTypes[code] = "Unknown";
        platform::yield();
    }
    generate_class_folders();
    generate_name_folders();
    return true;
}

void Map::computeTagSizes(int64_t fileLength) {
    const std::size_t n = tags.size();
    if (n == 0) return;

    // A structure BSP's size comes from the last record that names it.
    std::unordered_map<uint32_t, int32_t> bspSize;
    for (const auto& record : bsp_data) {
        bspSize[record->tagID] = record->size;
        platform::yield();
    }
    auto applyRecordSize = [&](Meta& tag) {
        if (tag.class1 != "psbs") return;
        const auto found = bspSize.find(tag.tagID);
        if (found != bspSize.end()) tag.metasize = found->second;
        platform::yield();
    };

    const std::vector<int32_t> positions = SortByOffset(tags);
    auto t = [&](std::size_t k) -> Meta& { return *tags[k]; };

    // First pass: the span to the next offset.
    for (std::size_t j = 1; j < n; ++j) {
        Meta& previous = t(j - 1);
        previous.metasize = wrapSub(t(j).offset, previous.offset);
        if (j > 1 && previous.offset < 0) t(j - 2).metasize = wrapSub(t(j).offset, t(j - 2).offset);
        if (previous.CE_flag == 1) previous.metasize = 0;
        applyRecordSize(previous);
        platform::yield();
    }

    // The last tag: up to the end of the file.
    Meta& last = t(n - 1);
    last.metasize = static_cast<int32_t>(static_cast<uint32_t>(fileLength - int64_t{last.offset}));
    if (last.CE_flag == 1) last.metasize = 0;
    applyRecordSize(last);

    // Second pass: within each run of equal offsets, an ordinary tag without a
    // size takes the size of the highest-placed ordinary tag of the run with
    // one. The last tag's size is known already, so the run it ends shares it too.
    std::size_t end = n;
    while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && t(begin - 1).offset == t(end - 1).offset) --begin;
        bool have = false;
        int32_t size = 0;
        for (std::size_t l = end; l-- > begin;) {
            Meta& tag = t(l);
            if (isOrdinary(tag) && tag.metasize == 0) {
                if (have) tag.metasize = size;
            } else if (!have && isOrdinary(tag) && tag.metasize > 0) {
                have = true;
                size = tag.metasize;
            }
            platform::yield();
        }
        end = begin;
    }

    // Back to index order: the tag at offset position k came from positions[k].
    if (std::is_sorted(positions.begin(), positions.end())) return;  // the sort left every tag in place
    std::vector<MetaPtr> restored(n);
    for (std::size_t k = 0; k < n; ++k) {
        restored[static_cast<std::size_t>(positions[k])] = std::move(tags[k]);
        platform::yield();
    }
    tags = std::move(restored);
}

}  // namespace H1
