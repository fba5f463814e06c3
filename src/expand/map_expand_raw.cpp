// Raw-data pieces of a model, sound or bitmap tag: every block of data of this
// map that the tag's meta points to, first planned and checked against the
// file, then copied out with its key into the tag's storage.
#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_set>

#include "expand/tag_regions.h"
#include "map/map.h"
#include "map/map_index_header.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"
#include "rawdata/bitmap_class_rw.h"
#include "rawdata/mod2_class.h"
#include "rawdata/mod2_part.h"
#include "rawdata/snd_class_rw.h"
#include "rawdata/snd_perm.h"

namespace H1::expand_detail {

namespace {

// Bytes copied per bulk read; the copy yields between chunks.
constexpr int64_t kChunk = int64_t{1} << 20;

// Blocks of one tag's storage start on cache lines.
constexpr size_t kBlockAlignment = 64;
size_t aligned(int64_t size) {
    return (static_cast<size_t>(size) + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
}

int32_t wrapSum(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Plans one piece of `count` bytes at `source` keyed `key`. `budget` is what
// is left of the bytes the tag's pieces may hold together.
class PiecePlanner {
public:
    PiecePlanner(platform::BinaryStream& stream, std::vector<PlannedPiece>& plan)
        : stream_(stream), plan_(plan), length_(stream.length()), budget_(length_) {}

    platform::BinaryStream& stream() { return stream_; }

    bool add(int64_t count, int32_t source, std::string key) {
        if (count < 0 || count > INT32_MAX || count > budget_) return false;
        if (!regionInFile(source, count, length_)) return false;
        budget_ -= count;
        plan_.push_back(PlannedPiece{count, source, std::move(key)});
        return true;
    }

private:
    platform::BinaryStream& stream_;
    std::vector<PlannedPiece>& plan_;
    int64_t length_;
    int64_t budget_;
};

void addBlock(RawStructure& structure, int64_t countAt, int32_t count, int32_t start, int32_t elementSize) {
    structure.blocks.push_back({countAt, count, start, int64_t{count} * elementSize});
}

void addField(RawStructure& structure, int64_t element, int64_t at, int64_t bytes) {
    structure.fields.push_back({element + at, bytes});
}

bool planModel(const Map& map, const Meta& tag, PiecePlanner& planner, RawStructure& structure) {
    mod2_class reader(map.fs, tag.offset, map.magic);
    reader.read(planner.stream());
    if (!reader.ok()) return false;
    structure.headerSize = mod2_header::element_size;
    addBlock(structure, int64_t{tag.offset} + mod2_header::count_at, reader.header->geometries_count,
             reader.header->geometries_offset, mod2_geometry::element_size);
    const int32_t area = map.Index_Header->vert_offset;
    const int32_t indexArea = wrapSum(map.Index_Header->ind_offset, area);
    for (size_t g = 0; g < reader.geometries.size(); ++g) {
        platform::yield();
        const auto& geometry = reader.geometries[g];
        if (!geometry) return false;
        addBlock(structure, int64_t{geometry->pos} + mod2_geometry::count_at, geometry->parts_count,
                 geometry->parts_offset, mod2_part::element_size);
        for (size_t p = 0; p < geometry->parts.size(); ++p) {
            platform::yield();
            const auto& part = geometry->parts[p];
            if (!part) return false;
            addField(structure, part->pos, 72, 12);  // index count and offsets
            addField(structure, part->pos, 88, 4);   // vertex count
            addField(structure, part->pos, 100, 4);  // vertex offset
            const auto gi = static_cast<int32_t>(g);
            const auto pi = static_cast<int32_t>(p);
            if (!planner.add(int64_t{part->ind_count} * 2 + 4, wrapSum(part->ind_offset1, indexArea),
                            Meta_Raw::modelIndKey(gi, pi)))
                return false;
            if (!planner.add(int64_t{part->vert_count} * 68, wrapSum(part->vert_offset, area),
                            Meta_Raw::modelVertKey(gi, pi)))
                return false;
        }
    }
    return true;
}

bool planSound(const Map& map, const Meta& tag, PiecePlanner& planner, RawStructure& structure) {
    snd_class_RW reader(map.fs, map.fs, tag.offset, map.magic);
    reader.read(planner.stream());
    if (!reader.ok()) return false;
    structure.headerSize = snd_header_RW::element_size;
    addBlock(structure, int64_t{tag.offset} + snd_header_RW::count_at, reader.header->pitch_count,
             reader.header->pitch_offset, snd_pitch_RW::element_size);
    for (size_t i = 0; i < reader.pitch.size(); ++i) {
        platform::yield();
        const auto& pitch = reader.pitch[i];
        if (!pitch) return false;
        // The pitch ranges lie back to back from the first.
        const int64_t at = int64_t{reader.header->pitch_offset} + static_cast<int64_t>(i) * snd_pitch_RW::element_size;
        addBlock(structure, at + snd_pitch_RW::count_at, pitch->perm_count, pitch->perm_offset, snd_perm::element_size);
        for (size_t j = 0; j < pitch->permutations.size(); ++j) {
            platform::yield();
            const auto& perm = pitch->permutations[j];
            if (!perm) return false;
            addField(structure, perm->pos, 64, 12);  // size, flag, offset
            if (!perm->internal) continue;
            if (!planner.add(int64_t{perm->size}, perm->offset,
                            Meta_Raw::soundKey(static_cast<int32_t>(i), static_cast<int32_t>(j))))
                return false;
        }
    }
    return true;
}

bool planBitmap(const Map& map, const Meta& tag, PiecePlanner& planner, RawStructure& structure) {
    bitmap_class_RW reader(map.fs, map.fs, tag.offset, map.magic);
    reader.read(planner.stream());
    if (!reader.ok()) return false;
    structure.headerSize = bitm_header_RW::element_size;
    addBlock(structure, int64_t{tag.offset} + bitm_header_RW::count_at, reader.header->image_count,
             reader.header->image_offset, bitm_image_info::element_size);
    for (size_t i = 0; i < reader.image_info.size(); ++i) {
        platform::yield();
        const auto& image = reader.image_info[i];
        if (!image) return false;
        addField(structure, image->position, 12, 4);  // format and flags
        addField(structure, image->position, 24, 8);  // offset and size
        if ((image->flags & bitm_image_info::external_flag) == bitm_image_info::external_flag) continue;
        if (!planner.add(int64_t{image->size}, image->offset, Meta_Raw::bitmapKey(static_cast<int32_t>(i))))
            return false;
    }
    return true;
}

}  // namespace

bool regionInFile(int64_t position, int64_t size, int64_t length) {
    if (size < 0) return false;
    if (size == 0) return true;
    return position >= 0 && position <= length && size <= length - position;
}

bool readRegion(platform::BinaryStream& stream, int64_t position, int64_t count, uint8_t* out) {
    if (!regionInFile(position, count, stream.length())) return false;
    stream.setPosition(position);
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(kChunk, count - done);
        stream.readInto(out + done, n);
        done += n;
        platform::yield();
    }
    return !stream.shortRead();
}

bool planRawPieces(const Map& map, const Meta& tag, platform::BinaryStream& stream, std::vector<PlannedPiece>& plan,
                   RawStructure& structure) {
    PiecePlanner planner(stream, plan);
    if (tag.class1 == "2dom") return planModel(map, tag, planner, structure);
    if (tag.class1 == "!dns") return planSound(map, tag, planner, structure);
    if (tag.class1 == "mtib") return planBitmap(map, tag, planner, structure);
    return true;
}

bool carriedByMeta(const RawStructure& structure, int64_t base, int64_t size,
                   std::vector<std::shared_ptr<reflexive>>& reflexives,
                   std::vector<std::shared_ptr<tag_reference>>& dependencies,
                   std::vector<std::shared_ptr<tag_reference>>& loneIDs) {
    if (structure.headerSize > size) return false;

    // The words of the structure (positions in the meta): each block's count,
    // the address of a block with elements, and the pieces' fields.
    struct Span {
        int64_t from, to;
    };
    std::vector<Span> words;
    std::vector<Span> rewritten;  // of them, those the rebuild gives other values: addresses and fields
    std::unordered_set<const reflexive*> designating;
    for (const auto& block : structure.blocks) {
        platform::yield();
        const int64_t at = block.countAt - base;
        words.push_back({at, at + 4});
        if (block.count <= 0) continue;
        if (block.start < base || block.start + block.bytes > base + size) return false;
        const reflexive* found = nullptr;
        for (const auto& r : reflexives)
            if (r && r->offset == at && r->count == block.count && r->translation == block.start - base) found = r.get();
        if (!found) return false;
        designating.insert(found);
        words.push_back({at + 4, at + 8});
        rewritten.push_back({at + 4, at + 8});
    }
    std::vector<Span> fields;
    for (const auto& field : structure.fields) fields.push_back({field.at - base, field.at - base + field.bytes});
    // Each piece has fields of its own (an element that two blocks reach would
    // be relocated once per piece, and only the last would stay), and the
    // relocation of a field leaves every block's count and address alone.
    std::sort(fields.begin(), fields.end(), [](const Span& x, const Span& y) { return x.from < y.from; });
    for (size_t i = 1; i < fields.size(); ++i) {
        if (fields[i].from < fields[i - 1].to) return false;
        platform::yield();
    }
    for (const Span& word : words) {
        const auto meets = [&](const Span& f) { return f.from < word.to && word.from < f.to; };
        if (std::any_of(fields.begin(), fields.end(), meets)) return false;
        platform::yield();
    }
    words.insert(words.end(), fields.begin(), fields.end());
    rewritten.insert(rewritten.end(), fields.begin(), fields.end());

    // A record the scan found is none when the rebuild would write over the
    // structure's words with it (a reflexive its address, not its count; a
    // lone ID its word; a dependency its four words, an empty one its name
    // address), or when the structure's rewritten words fall on the words the
    // record keeps (a reflexive's count; an empty dependency's class and ID).
    const auto meetsAny = [](const std::vector<Span>& spans, int64_t from, int64_t to) {
        return std::any_of(spans.begin(), spans.end(), [&](const Span& w) { return w.from < to && from < w.to; });
    };
    const auto covers = [&](int64_t from, int64_t to) { return meetsAny(words, from, to); };
    const auto rewrites = [&](int64_t from, int64_t to) { return meetsAny(rewritten, from, to); };
    std::erase_if(reflexives, [&](const std::shared_ptr<reflexive>& r) {
        if (!r || designating.count(r.get())) return false;
        return covers(int64_t{r->offset} + 4, int64_t{r->offset} + 8) || rewrites(r->offset, int64_t{r->offset} + 4);
    });
    std::erase_if(dependencies, [&](const std::shared_ptr<tag_reference>& d) {
        if (!d) return false;
        if (d->tag_name == tag_reference::kNulledOut)
            return covers(int64_t{d->offset} + 4, int64_t{d->offset} + 8) || rewrites(d->offset, int64_t{d->offset} + 4) ||
                   rewrites(int64_t{d->offset} + 12, int64_t{d->offset} + 16);
        return covers(d->offset, int64_t{d->offset} + 16);
    });
    std::erase_if(loneIDs, [&](const std::shared_ptr<tag_reference>& l) {
        return l && covers(l->offset, int64_t{l->offset} + 4);
    });
    return true;
}

bool readRawPieces(platform::BinaryStream& stream, const std::vector<PlannedPiece>& plan, TagStorage& storage,
                   std::vector<Meta_RawPtr>& pieces) {
    for (const auto& planned : plan) {
        auto piece = std::make_shared<Meta_Raw>();
        piece->bin = storage.next(planned.count);
        if (!readRegion(stream, planned.source, planned.count, piece->bin->data())) return false;
        piece->size = static_cast<int32_t>(planned.count);
        piece->offset = planned.source;
        piece->str_info = planned.key;
        pieces.push_back(std::move(piece));
    }
    return true;
}

TagStorage::TagStorage(platform::ByteArena& arena, int64_t metaBytes, const std::vector<PlannedPiece>& plan) {
    size_t total = aligned(metaBytes);
    for (const auto& planned : plan) total += aligned(planned.count);
    region_ = arena.allocate(total);
}

platform::MemoryBlockPtr TagStorage::next(int64_t size) {
    // Past what was planned (never, as used), a block of its own.
    if (!region_ || used_ > region_->size() || static_cast<size_t>(size) > region_->size() - used_)
        return platform::MemoryBlock::create(size);
    auto block = std::make_shared<platform::MemoryBlock>(region_, used_, static_cast<size_t>(size));
    used_ += aligned(size);
    return block;
}

}  // namespace H1::expand_detail
