// Raw-data pieces of a model, sound or bitmap tag: every block of data of this
// map that the tag's meta points to, copied out with its key.
#include <algorithm>
#include <string>

#include "expand/tag_regions.h"
#include "map/map.h"
#include "map/map_index_header.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"
#include "rawdata/bitmap_class_rw.h"
#include "rawdata/mod2_class.h"
#include "rawdata/snd_class_rw.h"

namespace H1::expand_detail {

namespace {

// Bytes copied per bulk read; the copy yields between chunks.
constexpr int64_t kChunk = int64_t{1} << 20;

int32_t wrapSum(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Cuts one piece of `count` bytes at `source` keyed `key`. `budget` is what is
// left of the bytes the tag's pieces may hold together.
class PieceCutter {
public:
    PieceCutter(platform::BinaryStream& stream, std::vector<Meta_RawPtr>& pieces)
        : stream_(stream), pieces_(pieces), length_(stream.length()), budget_(length_) {}

    platform::BinaryStream& stream() { return stream_; }

    bool cut(int64_t count, int32_t source, std::string key) {
        if (count < 0 || count > INT32_MAX || count > budget_) return false;
        if (!regionInFile(source, count, length_)) return false;
        auto piece = std::make_shared<Meta_Raw>();
        if (!readRegion(stream_, source, count, piece->bin->bytes())) return false;
        budget_ -= count;
        piece->size = static_cast<int32_t>(count);
        piece->offset = source;
        piece->str_info = std::move(key);
        pieces_.push_back(std::move(piece));
        return true;
    }

private:
    platform::BinaryStream& stream_;
    std::vector<Meta_RawPtr>& pieces_;
    int64_t length_;
    int64_t budget_;
};

bool cutModel(const Map& map, const Meta& tag, PieceCutter& cutter) {
    mod2_class reader(map.fs, tag.offset, map.magic);
    reader.read(cutter.stream());
    if (!reader.ok()) return false;
    const int32_t area = map.Index_Header->vert_offset;
    const int32_t indexArea = wrapSum(map.Index_Header->ind_offset, area);
    for (size_t g = 0; g < reader.geometries.size(); ++g) {
        platform::yield();
        const auto& geometry = reader.geometries[g];
        if (!geometry) return false;
        for (size_t p = 0; p < geometry->parts.size(); ++p) {
            platform::yield();
            const auto& part = geometry->parts[p];
            if (!part) return false;
            const auto gi = static_cast<int32_t>(g);
            const auto pi = static_cast<int32_t>(p);
            if (!cutter.cut(int64_t{part->ind_count} * 2 + 4, wrapSum(part->ind_offset1, indexArea),
                            Meta_Raw::modelIndKey(gi, pi)))
                return false;
            if (!cutter.cut(int64_t{part->vert_count} * 68, wrapSum(part->vert_offset, area),
                            Meta_Raw::modelVertKey(gi, pi)))
                return false;
        }
    }
    return true;
}

bool cutSound(const Map& map, const Meta& tag, PieceCutter& cutter) {
    snd_class_RW reader(map.fs, map.fs, tag.offset, map.magic);
    reader.read(cutter.stream());
    if (!reader.ok()) return false;
    for (size_t i = 0; i < reader.pitch.size(); ++i) {
        platform::yield();
        const auto& pitch = reader.pitch[i];
        if (!pitch) return false;
        for (size_t j = 0; j < pitch->permutations.size(); ++j) {
            platform::yield();
            const auto& perm = pitch->permutations[j];
            if (!perm) return false;
            if (!perm->internal) continue;
            if (!cutter.cut(int64_t{perm->size}, perm->offset,
                            Meta_Raw::soundKey(static_cast<int32_t>(i), static_cast<int32_t>(j))))
                return false;
        }
    }
    return true;
}

bool cutBitmap(const Map& map, const Meta& tag, PieceCutter& cutter) {
    bitmap_class_RW reader(map.fs, map.fs, tag.offset, map.magic);
    reader.read(cutter.stream());
    if (!reader.ok()) return false;
    for (size_t i = 0; i < reader.image_info.size(); ++i) {
        platform::yield();
        const auto& image = reader.image_info[i];
        if (!image) return false;
        if ((image->flags & bitm_image_info::external_flag) == bitm_image_info::external_flag) continue;
        if (!cutter.cut(int64_t{image->size}, image->offset, Meta_Raw::bitmapKey(static_cast<int32_t>(i))))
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

bool readRegion(platform::BinaryStream& stream, int64_t position, int64_t count, std::vector<uint8_t>& out) {
    if (!regionInFile(position, count, stream.length())) return false;
    out.resize(static_cast<size_t>(count));
    stream.setPosition(position);
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(kChunk, count - done);
        stream.readInto(out.data() + done, n);
        done += n;
        platform::yield();
    }
    return !stream.shortRead();
}

bool cutRawPieces(const Map& map, const Meta& tag, platform::BinaryStream& stream, std::vector<Meta_RawPtr>& pieces) {
    PieceCutter cutter(stream, pieces);
    if (tag.class1 == "2dom") return cutModel(map, tag, cutter);
    if (tag.class1 == "!dns") return cutSound(map, tag, cutter);
    if (tag.class1 == "mtib") return cutBitmap(map, tag, cutter);
    return true;
}

}  // namespace H1::expand_detail
