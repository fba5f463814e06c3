// The tag meta writer: one expanded tag's meta, translated for the rebuilt file.
//
// The meta is patched in a scratch buffer (reflexives, then lone IDs, then
// dependencies, so a later record wins where records overlap) and written
// once. Model, sound and bitmap tags then have their raw-data references
// re-pointed at the pieces the rebuild has placed: the class's reader reads
// the meta just written back through the output stream (which sees its own
// pending writes, so it reads what a flushed file would hold), and each
// element is rewritten through the same stream.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "map/map.h"
#include "map/map_index_header.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"
#include "rawdata/bitmap_class_rw.h"
#include "rawdata/mod2_class.h"
#include "rawdata/snd_class_rw.h"
#include "write/rebuild_state.h"

namespace H1::rebuild {

namespace {

void put32(ScratchBuffer& buffer, int64_t at, uint32_t value) {
    uint8_t* p = buffer.data() + at;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

// A record of `length` bytes at `offset` lies wholly inside a meta of `size` bytes.
bool inside(int64_t offset, int64_t length, int64_t size) { return offset >= 0 && offset + length <= size; }

// The tag a reference names, or null when the map lacks it.
const Meta* resolve(const Map& map, const tag_reference& reference) {
    std::string key;
    key.reserve(4 + 1 + reference.tag_name.size());
    key.append(reference.tag_class, 0, 4).append(1, ':').append(reference.tag_name);
    const auto found = map.tagClassNameTable.find(key);
    if (found == map.tagClassNameTable.end()) return nullptr;
    const int32_t index = found->second;
    if (index < 0 || static_cast<std::size_t>(index) >= map.tags.size() || !map.tags[index]) return nullptr;
    return map.tags[static_cast<std::size_t>(index)].get();
}

// The fields of a piece's key between its colons, as views of the key: the
// first kMax of them, and how many there are.
struct KeyFields {
    static constexpr std::size_t kMax = 6;
    std::array<std::string_view, kMax> field{};
    std::size_t count = 0;

    explicit KeyFields(std::string_view key) {
        for (std::size_t from = 0;;) {
            const std::size_t at = key.find(':', from);
            if (count < kMax) field[count] = key.substr(from, at == std::string_view::npos ? at : at - from);
            ++count;
            if (at == std::string_view::npos) return;
            from = at + 1;
        }
    }
};

// Parses a decimal index field; false for anything but a plain non-negative number.
bool parseIndex(std::string_view field, int32_t& value) {
    if (field.empty() || field.size() > 9) return false;
    int64_t result = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + (c - '0');
    }
    value = static_cast<int32_t>(result);
    return true;
}

// Checks shared by every relocation: the piece was placed by this rebuild and
// the element it rewrites lies inside the meta just written.
bool relocatable(const Meta_Raw& piece, const PlacedPieces* placed, int64_t elementPos, int64_t elementSize,
                 int64_t start, int64_t size) {
    if (placed && placed->find(&piece) == placed->end()) return false;
    return elementPos >= start && elementPos + elementSize <= start + size;
}

// Re-points every raw-data reference of a model, sound or bitmap meta that
// was just written at `start`. False when any relocation cannot be made.
bool relocate(Map& map, platform::BinaryStream& stream, const Meta& meta, int64_t start, int64_t size,
              int32_t address_magic, const PlacedPieces* placed) {
    if (meta.raw_data.empty()) return true;
    // A write that failed before is not read past.
    if (stream.writeError()) return false;
    const int32_t offset = static_cast<int32_t>(start);
    const auto& header = *map.Index_Header;

    if (meta.class1 == "2dom") {
        mod2_class reader(map.fs, offset, address_magic);
        reader.read(stream);
        for (const auto& piece : meta.raw_data) {
            platform::yield();
            const KeyFields key(piece->str_info);
            if (key.count != 6) continue;
            int32_t geometry = 0;
            int32_t part = 0;
            if (!parseIndex(key.field[2], geometry) || !parseIndex(key.field[4], part)) return false;
            int32_t kind;
            int32_t value;
            if (key.field[5] == "vert") {
                kind = 1;
                value = static_cast<int32_t>(static_cast<uint32_t>(piece->offset) -
                                             static_cast<uint32_t>(header.vert_offset));
            } else if (key.field[5] == "ind") {
                kind = 2;
                value = static_cast<int32_t>(static_cast<uint32_t>(piece->offset) -
                                             static_cast<uint32_t>(header.vert_offset) -
                                             static_cast<uint32_t>(header.ind_offset));
            } else {
                return false;
            }
            if (static_cast<std::size_t>(geometry) >= reader.geometries.size()) return false;
            const auto& parts = reader.geometries[static_cast<std::size_t>(geometry)]->parts;
            if (static_cast<std::size_t>(part) >= parts.size()) return false;
            if (!relocatable(*piece, placed, parts[static_cast<std::size_t>(part)]->pos, mod2_part::element_size, start, size))
                return false;
            const int64_t back = stream.position();
            if (!reader.update_offset(stream, geometry, part, value, kind)) return false;
            stream.setPosition(back);
        }
    } else if (meta.class1 == "!dns") {
        snd_class_RW reader(map.fs, map.fs, offset, address_magic);
        reader.read(stream);
        for (const auto& piece : meta.raw_data) {
            platform::yield();
            const KeyFields key(piece->str_info);
            if (key.count != 5) continue;
            int32_t range = 0;
            int32_t permutation = 0;
            if (!parseIndex(key.field[2], range) || !parseIndex(key.field[4], permutation)) return false;
            if (static_cast<std::size_t>(range) >= reader.pitch.size()) return false;
            const auto& perms = reader.pitch[static_cast<std::size_t>(range)]->permutations;
            if (static_cast<std::size_t>(permutation) >= perms.size()) return false;
            if (!relocatable(*piece, placed, perms[static_cast<std::size_t>(permutation)]->pos,
                             snd_perm::element_size, start, size))
                return false;
            const int64_t back = stream.position();
            if (!reader.update_offset(stream, range, permutation, piece->offset, true)) return false;
            stream.setPosition(back);
        }
    } else {  // "mtib"
        bitmap_class_RW reader(map.fs, map.fs, offset, address_magic);
        reader.read(stream);
        for (const auto& piece : meta.raw_data) {
            platform::yield();
            const KeyFields key(piece->str_info);
            if (key.count != 3) continue;
            int32_t image = 0;
            if (!parseIndex(key.field[2], image)) return false;
            if (static_cast<std::size_t>(image) >= reader.image_info.size()) return false;
            if (!relocatable(*piece, placed, reader.image_info[static_cast<std::size_t>(image)]->position,
                             bitm_image_info::element_size, start, size))
                return false;
            const int64_t back = stream.position();
            if (!reader.update_offset(stream, image, piece->offset, true)) return false;
            stream.setPosition(back);
        }
    }
    return !stream.writeError();
}

}  // namespace

bool writeMeta(Map& map, platform::BinaryStreamPtr& stream, const Meta& meta, int32_t pointer_base,
               int32_t address_magic, bool is_bsp, const PlacedPieces* placed, ScratchBuffer& scratch) {
    if (meta.CE_flag == 1) return true;
    if (!stream || !meta.data) return false;
    const Meta_Expanded_Data& data = *meta.data;
    if (data.size < 0) return false;

    stream->setLittleEndian(true);
    const int64_t start = stream->position();
    const int64_t size = data.size;
    if (start < 0 || start + size > std::numeric_limits<int32_t>::max()) return false;

    // The expansion's bytes; what bin lacks of data.size is written as zeros.
    scratch.reset(static_cast<std::size_t>(size));
    const int64_t have = data.bin ? std::clamp<int64_t>(data.bin->size(), 0, size) : 0;
    if (have > 0) std::memcpy(scratch.data(), data.bin->data(), static_cast<std::size_t>(have));
    if (size > have) std::memset(scratch.data() + have, 0, static_cast<std::size_t>(size - have));

    for (const auto& record : data.reflexives) {
        if (!record || !inside(record->offset, 8, size)) return false;
        put32(scratch, record->offset, static_cast<uint32_t>(record->count));
        uint32_t pointer;
        if (is_bsp) {
            pointer = static_cast<uint32_t>(pointer_base) + static_cast<uint32_t>(record->translation);
        } else {
            pointer = static_cast<uint32_t>(start) + static_cast<uint32_t>(record->translation) +
                      static_cast<uint32_t>(pointer_base);
        }
        put32(scratch, record->offset + 4, pointer);
        platform::yield();
    }

    for (const auto& record : data.loneIDs) {
        if (!record || !inside(record->offset, 4, size)) return false;
        const Meta* target = resolve(map, *record);
        put32(scratch, record->offset, target ? target->tagID : 0xFFFFFFFFu);
        platform::yield();
    }

    for (const auto& record : data.dependencies) {
        if (!record || !inside(record->offset, 16, size)) return false;
        const Meta* target = resolve(map, *record);
        if (target) {
            std::string code = target->class1.substr(0, 4);
            code.resize(4, '\0');
            std::memcpy(scratch.data() + record->offset, code.data(), 4);
            put32(scratch, record->offset + 4,
                  static_cast<uint32_t>(address_magic) + static_cast<uint32_t>(target->nameoffset));
            put32(scratch, record->offset + 8, 0);
            put32(scratch, record->offset + 12, target->tagID);
        } else {
            // An empty reference: no name address (the old one would lead to an
            // arbitrary place of this file) and no ID; the class word and the
            // zero word keep their bytes.
            put32(scratch, record->offset + 4, 0);
            put32(scratch, record->offset + 12, 0xFFFFFFFFu);
        }
        platform::yield();
    }

    writeBulk(*stream, scratch.data(), size);
    if (stream->writeError()) return false;
    const int64_t end = start + size;

    if (meta.class1 == "2dom" || meta.class1 == "!dns" || meta.class1 == "mtib") {
        if (!relocate(map, *stream, meta, start, size, address_magic, placed)) return false;
    }
    stream->setPosition(end);
    return !stream->writeError();
}

}  // namespace H1::rebuild

namespace H1 {

bool Map::writeTag(std::shared_ptr<platform::BinaryStream>& stream, const std::shared_ptr<Meta>& meta,
                   int32_t pointer_base, int32_t address_magic, bool is_bsp) {
    if (!meta) return false;
    rebuild::ScratchBuffer scratch;
    return rebuild::writeMeta(*this, stream, *meta, pointer_base, address_magic, is_bsp, nullptr, scratch);
}

}  // namespace H1
