// Expansion of one tag: its meta words cut out of the map, scanned into
// reflexives, dependencies and lone tag IDs, and its raw-data pieces.
#include <string>
#include <vector>

#include "expand/tag_regions.h"
#include "map/bsp_scenario_data.h"
#include "map/map.h"
#include "map/map_header.h"
#include "map/meta.h"
#include "platform/binary_stream.h"
#include "platform/cooperative_thread.h"

namespace H1 {

namespace {

constexpr uint32_t kEmptyReference = 0xFFFFFFFFu;
constexpr uint32_t kFiller = 0xCACACACAu;

// Word i of little-endian meta bytes.
inline uint32_t wordAt(const uint8_t* bytes, size_t i) {
    const uint8_t* b = bytes + 4 * i;
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

inline int32_t wrapSum(int32_t a, uint32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + b); }

tag_referencePtr makeReference(int32_t offset, std::string tag_class, std::string tag_name) {
    auto ref = std::make_shared<tag_reference>();
    ref->offset = offset;
    ref->tag_class = std::move(tag_class);
    ref->tag_name = std::move(tag_name);
    return ref;
}

}  // namespace

bool Map::isReflexiveOffset(int32_t value, int32_t base, int32_t size, int32_t here) {
    const int32_t end = wrapSum(base, static_cast<uint32_t>(size));
    return base <= value && value <= end && here < value;
}

// The word's four bytes, most significant first, as a key of the class table:
// a class word stored as "mtib" reads as the value 0x6269746D and gives "bitm".
bool Map::isTag(int32_t word) { return hasClassWord(static_cast<uint32_t>(word)); }

bool Map::isOffset(int32_t value, int32_t /*second*/, int32_t /*third*/) {
    return Header && Header->TagIndexOffset <= value && value <= Header->decomp_len;
}

// Everything is built aside and given to the tag only when every step has
// succeeded, so a tag that cannot be expanded is left as it was.
void Map::expandTag(int32_t index, bool flag) {
    if (index < 0 || static_cast<size_t>(index) >= tags.size()) return;
    const MetaPtr& tag = tags[static_cast<size_t>(index)];
    if (!tag || tag->CE_flag == 1) return;
    if (!fs) return;
    const auto stream = platform::BinaryStream::open(*fs, false);
    if (!stream) return;
    expandTag(index, flag, *stream);
}

void Map::expandTag(int32_t index, bool flag, platform::BinaryStream& stream) {
    if (index < 0 || static_cast<size_t>(index) >= tags.size()) return;
    const MetaPtr tag = tags[static_cast<size_t>(index)];
    if (!tag || tag->CE_flag == 1) return;
    stream.setLittleEndian(true);
    // A short read of an earlier tag on a shared stream does not fail this one.
    stream.setShortRead(false);

    // The region the words come from: the tag's meta, or a structure BSP's data
    // with positions counted from its start and its own address base.
    const bool bsp = tag->class1 == "psbs";
    int32_t d = magic;
    int32_t position = tag->offset;
    int32_t size = tag->metasize;
    int32_t base = tag->offset;
    if (bsp) {
        position = 0;
        size = 0;
        base = 0;
        for (const auto& record : bsp_data) {
            platform::yield();
            if (record && record->tagID == tag->tagID) {
                position = record->offset;
                size = record->size;
                d = record->magic;
                break;
            }
        }
    }
    if (!expand_detail::regionInFile(position, size, stream.length())) return;

    // Every raw-data piece is checked before anything is read, so that a tag
    // that fails leaves no storage behind.
    std::vector<expand_detail::PlannedPiece> plan;
    expand_detail::RawStructure structure;
    if (!bsp && !expand_detail::planRawPieces(*this, *tag, stream, plan, structure)) return;

    // The words, in one bulk read straight into what becomes data.bin.
    const size_t wordCount = static_cast<size_t>(size) / 4;
    const auto wordBytes = static_cast<int64_t>(wordCount) * 4;
    expand_detail::TagStorage storage(*expansion_storage, wordBytes, plan);
    platform::MemoryBlockPtr bin = storage.next(wordBytes);
    if (!expand_detail::readRegion(stream, position, wordBytes, bin->data())) return;
    const uint8_t* words = bin->data();

    std::vector<reflexivePtr> reflexives;
    std::vector<tag_referencePtr> dependencies;
    std::vector<tag_referencePtr> loneIDs;
    const bool reflexivesAllowed = (!bsp && base > 0) || flag;
    const auto classWordBefore = [&](size_t i) { return i >= 3 && isTag(static_cast<int32_t>(wordAt(words, i - 3))); };

    for (size_t i = 0; i < wordCount; ++i) {
        platform::yield();
        const uint32_t w = wordAt(words, i);
        if (w == 0 || w == kFiller) continue;
        const auto at = static_cast<int32_t>(4 * i);
        if (w == kEmptyReference) {
            // An empty reference: a known class word three words before.
            if (classWordBefore(i)) {
                const auto classAt = static_cast<size_t>(at - 12);
                dependencies.push_back(makeReference(at - 12, std::string(reinterpret_cast<const char*>(words + classAt), 4),
                                                     tag_reference::kNulledOut));
            }
            continue;
        }
        // A pointer into the region: a reflexive's pointer when a positive count
        // precedes it and a zero word follows; otherwise nothing.
        const auto p = static_cast<int32_t>(w - static_cast<uint32_t>(d));
        if (isReflexiveOffset(p, base, size, wrapSum(base, static_cast<uint32_t>(at)))) {
            if (i >= 1 && reflexivesAllowed && static_cast<int32_t>(wordAt(words, i - 1)) > 0 && i + 1 < wordCount &&
                wordAt(words, i + 1) == 0) {
                auto r = std::make_shared<reflexive>();
                r->offset = at - 4;
                r->count = static_cast<int32_t>(wordAt(words, i - 1));
                r->translation = static_cast<int32_t>(static_cast<uint32_t>(p) - static_cast<uint32_t>(base));
                reflexives.push_back(std::move(r));
            }
            continue;
        }
        // A tag ID: a dependency when a known class word stands three words
        // before, otherwise a lone ID.
        const auto found = tagIDTable.find(w);
        if (found == tagIDTable.end()) continue;
        const int32_t target = found->second;
        if (target < 0 || static_cast<size_t>(target) >= tags.size() || !tags[static_cast<size_t>(target)]) continue;
        const Meta& referenced = *tags[static_cast<size_t>(target)];
        if (classWordBefore(i))
            dependencies.push_back(makeReference(at - 12, referenced.class1, referenced.name));
        else
            loneIDs.push_back(makeReference(at, referenced.class1, referenced.name));
    }

    // A raw-data structure the rebuild would not carry as it stands (outside
    // the meta, or reached through a word that is no reflexive) would be read
    // from other bytes in the rebuilt map: such a tag is not expanded. Words
    // of the structure that the scan took for references are none.
    if (!expand_detail::carriedByMeta(structure, base, size, reflexives, dependencies, loneIDs)) return;

    std::vector<Meta_RawPtr> pieces;
    if (!expand_detail::readRawPieces(stream, plan, storage, pieces)) return;

    // Commit. The bytes read are the words as the map holds them, so they are
    // data.bin as it is (4 x the word count bytes).
    if (!tag->data) tag->data = std::make_shared<Meta_Expanded_Data>();
    Meta_Expanded_Data& data = *tag->data;
    if (!data.bin) data.bin = platform::MemoryBlock::create(0);
    *data.bin = std::move(*bin);
    data.size = size;
    data.reflexives.insert(data.reflexives.end(), reflexives.begin(), reflexives.end());
    data.dependencies.insert(data.dependencies.end(), dependencies.begin(), dependencies.end());
    data.loneIDs.insert(data.loneIDs.end(), loneIDs.begin(), loneIDs.end());
    tag->raw_data.insert(tag->raw_data.end(), pieces.begin(), pieces.end());
    tag->expanded = true;
    tag->magic = d;
}

}  // namespace H1
