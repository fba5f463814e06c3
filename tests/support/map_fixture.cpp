/*
 * Builds synthetic map files in memory for the tests, along with a Layout that says where their
 * contents were put. A MapBuilder collects tags, raw data and fill callbacks. Its build() first
 * fixes the offsets, then writes metas whose pointers depend on those offsets, and finally
 * assembles the file. Fills write through a MetaContext, which puts a reference into the bytes and
 * notes it in the owner's record at the same time, so the two agree. Tags refer to one another by
 * index in the order they were added, so that order matters. realisticMapBuilder() sets up a
 * ready-made map on top of this, and TempDir puts the bytes on disk for code that reads files.
 */
#include "map_fixture.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace fixture {

// ---------------------------------------------------------------------------
// Bytes

void Bytes::putU8(size_t at, uint8_t v) {
    // A write past the end grows the buffer and fills the gap with zeros, as in the other put
    // methods. Build() relies on this: a buffer that has changed size reveals a fill that wrote
    // too far.
    if (at + 1 > data_.size()) data_.resize(at + 1, 0);
    data_[at] = v;
}

void Bytes::putU16(size_t at, uint16_t v) {
    if (at + 2 > data_.size()) data_.resize(at + 2, 0);
    // The low byte goes first, whatever the byte order of the host: 0x1234 is stored as 34 12.
    data_[at] = static_cast<uint8_t>(v);
    data_[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Bytes::putU32(size_t at, uint32_t v) {
    if (at + 4 > data_.size()) data_.resize(at + 4, 0);
    for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Writes the characters alone, with neither a length nor a terminating NUL. A caller that needs a
// terminator or a fixed width has to provide it, as build() does for names and header fields.
void Bytes::putString(size_t at, const std::string& bytes) {
    if (at + bytes.size() > data_.size()) data_.resize(at + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), data_.begin() + static_cast<std::ptrdiff_t>(at));
}

void Bytes::putBytes(size_t at, const Bytes& bytes) {
    if (at + bytes.size() > data_.size()) data_.resize(at + bytes.size(), 0);
    std::copy(bytes.data_.begin(), bytes.data_.end(), data_.begin() + static_cast<std::ptrdiff_t>(at));
}

// The returned offset is where the appended bytes begin, that is, the size before the call.
size_t Bytes::append(const std::string& bytes) {
    size_t at = data_.size();
    putString(at, bytes);
    return at;
}

size_t Bytes::append(const Bytes& bytes) {
    size_t at = data_.size();
    putBytes(at, bytes);
    return at;
}

size_t Bytes::appendZeros(size_t count) {
    size_t at = data_.size();
    data_.resize(at + count, 0);
    return at;
}

// Pads with zeros up to the next multiple: 10 bytes aligned to 4 become 10 + 4 - 2 = 12. An
// alignment of 0 or 1 does nothing, and testing it first also keeps the modulo from dividing by
// zero.
void Bytes::align(size_t alignment) {
    if (alignment > 1 && data_.size() % alignment != 0)
        data_.resize(data_.size() + alignment - data_.size() % alignment, 0);
}

// Reading past the end gives 0 instead of failing. u16() and u32() are built on this, so a word
// that straddles the end has zeros in its missing high bytes.
uint8_t Bytes::u8(size_t at) const { return at < data_.size() ? data_[at] : 0; }

uint16_t Bytes::u16(size_t at) const {
    return static_cast<uint16_t>(u8(at) | (u8(at + 1) << 8));
}

uint32_t Bytes::u32(size_t at) const {
    return static_cast<uint32_t>(u8(at)) | (static_cast<uint32_t>(u8(at + 1)) << 8) |
           (static_cast<uint32_t>(u8(at + 2)) << 16) | (static_cast<uint32_t>(u8(at + 3)) << 24);
}

// The length is cut to what the buffer holds, so the result can be shorter than asked for, and is
// empty when at lies at or past the end.
std::string Bytes::string(size_t at, size_t length) const {
    if (at >= data_.size()) return {};
    length = std::min(length, data_.size() - at);
    return std::string(reinterpret_cast<const char*>(data_.data() + at), length);
}

// Byte i is seed + 7 * i modulo 256: seed 0x30 gives 30 37 3E and so on. As 7 is odd, 256 bytes in
// a row are all different, so data shifted by less than 256 bytes does not match its pattern.
Bytes patternBytes(size_t count, uint8_t seed) {
    Bytes b(count);
    for (size_t i = 0; i < count; ++i) b.vec()[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// ---------------------------------------------------------------------------
// Kinds

int32_t versionOf(MapKind kind) {
    // PcVersion6 and Demo share version 6, so the version alone does not tell the header layout.
    // That is why build() keeps demo_layout as a separate value.
    switch (kind) {
    case MapKind::Pc: return 7;
    case MapKind::PcVersion6: return 6;
    case MapKind::Demo: return 6;
    case MapKind::Xbox: return 5;
    case MapKind::CustomEdition: return 609;
    }
    return 7;
}

bool isDemoLayout(MapKind kind) { return kind == MapKind::Demo; }

// The version 5 header is one 32-bit word shorter: build() leaves out ModelRawDataSize and moves
// the footer up into its place.
uint32_t indexHeaderSize(int32_t version) { return version == 5 ? 36u : 40u; }

uint32_t defaultMagic(MapKind kind) {
    // Xbox maps, like real ones, have a magic above 2^31.
    return kind == MapKind::Xbox ? 0x803A0000u : 0x40400000u;
}

// ---------------------------------------------------------------------------
// Layout, MetaContext

int Layout::indexOf(const std::string& name) const {
    // The first tag of that name wins, whatever its class. Two tags that share a name can be told
    // apart by index but not through this lookup.
    for (size_t i = 0; i < tags.size(); ++i)
        if (tags[i].name == name) return static_cast<int>(i);
    return -1;
}

// Writes 12 bytes: the count, the translated address of target, and a zero. The record keeps
// target as an offset local to the meta, while the bytes hold an address. Without a record_ the
// bytes are still written and nothing is noted.
void MetaContext::reflexive(uint32_t at, uint32_t count, uint32_t target) {
    if (record_) record_->reflexives.push_back(ReflexivePlace{at, count, target});
    bytes_.putU32(at, count);
    bytes_.putU32(at + 4, address(target));
    bytes_.putU32(at + 8, 0);
}

// Writes 16 bytes: class, name address, zero, ID. They come from the tag's place in the layout, so
// build() must have settled names and IDs before a fill runs. An overridden name address or ID is
// therefore copied into references to that tag too.
void MetaContext::dependency(uint32_t at, int tag) {
    const TagPlace& t = layout_.tag(tag);
    if (record_) record_->dependencies.push_back(ReferencePlace{at, t.class1, t.name});
    bytes_.putString(at, t.class1);
    bytes_.putU32(at + 4, t.stored_name_address);
    bytes_.putU32(at + 8, 0);
    bytes_.putU32(at + 12, t.tagID);
}

// A reference to nothing has a class but a zero name address and an ID with all bits set. It is
// recorded under the name "nulled out", since there is no tag to take a name from.
void MetaContext::nullDependency(uint32_t at, const std::string& stored_class) {
    if (record_) record_->dependencies.push_back(ReferencePlace{at, stored_class.substr(0, 4), "nulled out"});
    bytes_.putString(at, stored_class.substr(0, 4));
    bytes_.putU32(at + 4, 0);
    bytes_.putU32(at + 8, 0);
    bytes_.putU32(at + 12, 0xFFFFFFFFu);
}

// Just the four bytes of the ID. The record still gives the class and name of the tag, which the
// bytes alone do not show.
void MetaContext::loneId(uint32_t at, int tag) {
    const TagPlace& t = layout_.tag(tag);
    if (record_) record_->lone_ids.push_back(ReferencePlace{at, t.class1, t.name});
    bytes_.putU32(at, t.tagID);
}

// ---------------------------------------------------------------------------
// BuiltMap

BuiltMap BuiltMap::truncated(size_t length) const {
    // Works on a copy, so one built map can serve several damaged variants. The layout is copied
    // unchanged and goes on describing the whole file. A length beyond the end changes nothing.
    BuiltMap m = *this;
    if (length < m.bytes.size()) m.bytes.resize(length);
    return m;
}

// Changes the bytes of a copy and leaves its layout as it was, so the layout still gives the
// values from before the patch.
BuiltMap BuiltMap::withU32(size_t at, uint32_t value) const {
    BuiltMap m = *this;
    m.bytes.putU32(at, value);
    return m;
}

BuiltMap BuiltMap::withBytes(size_t at, const std::string& bytes) const {
    BuiltMap m = *this;
    m.bytes.putString(at, bytes);
    return m;
}

// ---------------------------------------------------------------------------
// MapBuilder

namespace {

// Offsets and sizes shared by the add methods, which size the metas, and build(), which writes
// into them; a change has to suit both. The scenario's record array starts right behind the
// 12-byte reflexive that points to it: 0x5A4 + 12 = 0x5B0.
constexpr uint32_t kScenarioBspBlock = 0x5A4;
constexpr uint32_t kScenarioRecords = 0x5B0;
constexpr uint32_t kModelHead = 232;
constexpr uint32_t kGeometrySize = 48;
constexpr uint32_t kPartSize = 132;
constexpr uint32_t kSoundHead = 164;
constexpr uint32_t kPitchSize = 72;
constexpr uint32_t kPermSize = 124;
constexpr uint32_t kBitmapHead = 108;
constexpr uint32_t kImageSize = 48;

// Cuts or pads with NULs to exactly width bytes, so a short class or header string also overwrites
// the rest of its field.
std::string fixed(const std::string& s, size_t width) {
    std::string r = s.substr(0, width);
    r.resize(width, '\0');
    return r;
}

// The key that joins an area added by an add method to the code in build() that looks it up, for
// example "tag4:image0". Both sides must form it the same way, or the lookup with at() throws.
std::string rawKey(int tag, const std::string& what) { return "tag" + std::to_string(tag) + ":" + what; }

uint32_t align4(uint32_t v) { return (v + 3u) & ~3u; }

}  // namespace

MapBuilder::MapBuilder(MapKind kind) : kind_(kind) {
    if (isDemoLayout(kind)) {
        header_.head_string = "Ehed";
        header_.foot_string = "Gfot";
    }
}

// The returned index is the tag's position in the tag index, and also the number added to id_base_
// for its default ID. Adding a tag in the middle of a sequence therefore shifts the indices and
// default IDs of those after it.
int MapBuilder::addTag(TagSpec tag) {
    tags_.push_back(std::move(tag));
    return static_cast<int>(tags_.size()) - 1;
}

void MapBuilder::addRawArea(const std::string& key, Bytes bytes) {
    areas_.push_back(Area{key, std::move(bytes), false, 0, {}});
}

void MapBuilder::addBspArea(const std::string& key, Bytes bytes, uint32_t bsp_magic,
                            std::vector<MetaFill> fills) {
    areas_.push_back(Area{key, std::move(bytes), true, bsp_magic, std::move(fills)});
}

// Only reserves room for the records; build() writes them once the BSP areas have offsets. A
// record may thus name a tag that is added later. With one record and no extra the meta is 0x5B0 +
// 32 = 0x5D0 bytes, and extra_size adds free space behind the records for fills.
int MapBuilder::addScenario(const std::string& name, std::vector<BspRecordSpec> records, uint32_t extra_size) {
    TagSpec t;
    t.class1 = "rncs";
    t.name = name;
    t.meta = Bytes(kScenarioRecords + 32 * records.size() + extra_size);
    int index = addTag(std::move(t));
    scenario_records_[index] = std::move(records);
    return index;
}

// The BSP's data lives in an area of its own ahead of the tag index, so the tag itself has an
// empty meta and is tied to the data by bsp_area. The key is made from the name, so BSP names in
// one map have to differ.
int MapBuilder::addBsp(const std::string& name, Bytes data, uint32_t bsp_magic, std::vector<MetaFill> fills) {
    TagSpec t;
    t.class1 = "psbs";
    t.name = name;
    t.bsp_area = "bsp:" + name;
    addBspArea(t.bsp_area, std::move(data), bsp_magic, std::move(fills));
    return addTag(std::move(t));
}

int MapBuilder::addBitmap(const std::string& name, std::vector<ImageSpec> images, uint32_t extra_size) {
    TagSpec t;
    t.class1 = "mtib";
    t.name = name;
    t.meta = Bytes(kBitmapHead + kImageSize * images.size() + extra_size);
    int index = addTag(std::move(t));
    for (size_t i = 0; i < images.size(); ++i) {
        // An external image gets no area in this file. For such an image build() writes
        // external_offset into the record as given.
        if (!images[i].internal) continue;
        const ImageSpec& im = images[i];
        // Without explicit pixels the data is a pattern whose seed depends on tag and image: image
        // 1 of tag 2 starts with 0x30 + 2 + 1 = 0x33, so neighbouring images differ. The record's
        // size field comes from im.size in both cases, while the area is as long as the bytes
        // given.
        Bytes px = im.pixels ? Bytes(std::vector<uint8_t>(im.pixels->begin(), im.pixels->end()))
                             : patternBytes(im.size, static_cast<uint8_t>(0x30 + index + i));
        addRawArea(rawKey(index, "image" + std::to_string(i)), std::move(px));
    }
    bitmaps_[index] = std::move(images);
    return index;
}

int MapBuilder::addSound(const std::string& name, std::vector<PitchSpec> pitches, uint32_t extra_size) {
    // Permutations of the whole sound are counted first, because their records sit together behind
    // the pitch table instead of each group following its own pitch.
    size_t perms = 0;
    for (const PitchSpec& p : pitches) perms += p.permutations.size();
    TagSpec t;
    t.class1 = "!dns";
    t.name = name;
    t.meta = Bytes(kSoundHead + kPitchSize * pitches.size() + kPermSize * perms + extra_size);
    int index = addTag(std::move(t));
    for (size_t i = 0; i < pitches.size(); ++i) {
        for (size_t j = 0; j < pitches[i].permutations.size(); ++j) {
            const PermutationSpec& p = pitches[i].permutations[j];
            if (!p.internal) continue;
            Bytes s = p.samples ? Bytes(std::vector<uint8_t>(p.samples->begin(), p.samples->end()))
                                : patternBytes(p.size, static_cast<uint8_t>(0x60 + index + 3 * i + j));
            // The key carries both indices, as in "tag3:perm0.1", since permutations are numbered
            // anew within each pitch.
            addRawArea(rawKey(index, "perm" + std::to_string(i) + "." + std::to_string(j)), std::move(s));
        }
    }
    sounds_[index] = std::move(pitches);
    return index;
}

int MapBuilder::addModel(const std::string& name, std::vector<GeometrySpec> geometries, uint32_t extra_size) {
    size_t parts = 0;
    for (const GeometrySpec& g : geometries) parts += g.parts.size();
    TagSpec t;
    t.class1 = "2dom";
    t.name = name;
    t.meta = Bytes(kModelHead + kGeometrySize * geometries.size() + kPartSize * parts + extra_size);
    int index = addTag(std::move(t));
    // Model data is not an area: it is queued here and laid out by build() in one shared block. A
    // part takes 68 bytes per vertex, and 2 bytes per ind_count plus 4 more, so 4 vertices need
    // 272 bytes and an ind_count of 6 needs 16. Parts are queued in geometry order, which build()
    // repeats when it counts through them.
    for (size_t g = 0; g < geometries.size(); ++g)
        for (size_t p = 0; p < geometries[g].parts.size(); ++p)
            model_parts_.push_back(ModelPartData{index, g, p, geometries[g].parts[p].vert_count * 68u,
                                                 geometries[g].parts[p].ind_count * 2u + 4u});
    models_[index] = std::move(geometries);
    return index;
}

// Runs in phases that cannot be swapped: place data, names and metas; fill the metas, whose
// pointers need those places; write the file; copy out the expected bytes. It changes nothing in
// the builder, so it can be called again after a further edit. Most overrides replace a stored
// value without moving anything, so a map can be made to contradict itself on purpose.
BuiltMap MapBuilder::build() const {
    BuiltMap out;
    Layout& L = out.layout;
    // An overridden version also decides the size of the index header, but the default magic still
    // follows the kind.
    L.version = header_.version.value_or(versionOf(kind_));
    L.demo_layout = header_.demo_layout.value_or(isDemoLayout(kind_));
    L.magic = index_.magic.value_or(defaultMagic(kind_));
    L.index_header_size = indexHeaderSize(L.version);

    // Data areas: BSPs, then raw data, then the model area.
    uint32_t pos = 2048;
    // Areas start at multiples of 4 while their recorded size stays exact. A 30-byte area at 2048
    // ends at 2078, and the next one starts at 2080.
    for (const Area& a : areas_)
        if (a.bsp) {
            L.blobs[a.key] = BlobPlace{pos, static_cast<uint32_t>(a.bytes.size())};
            pos = align4(pos + static_cast<uint32_t>(a.bytes.size()));
        }
    for (const Area& a : areas_)
        if (!a.bsp) {
            L.blobs[a.key] = BlobPlace{pos, static_cast<uint32_t>(a.bytes.size())};
            pos = align4(pos + static_cast<uint32_t>(a.bytes.size()));
        }
    L.model_area_offset = pos;
    // The model block holds the vertices of all parts, then the indices of all parts. vert_rel
    // counts from the start of the block, ind_rel from the start of the index half. For vertex
    // sizes 272 and 136, the second part's vertices are at 272 and the index half begins at 408.
    std::vector<uint32_t> vert_rel(model_parts_.size()), ind_rel(model_parts_.size());
    uint32_t rel = 0;
    for (size_t k = 0; k < model_parts_.size(); ++k) {
        vert_rel[k] = rel;
        rel += model_parts_[k].vert_size;
    }
    L.model_index_offset = rel;
    for (size_t k = 0; k < model_parts_.size(); ++k) {
        ind_rel[k] = rel - L.model_index_offset;
        rel += model_parts_[k].ind_size;
    }
    L.model_area_size = rel;
    // By default these are numbers of parts, not sums of vertices or indices.
    L.vert_count = index_.vert_count.value_or(static_cast<int32_t>(model_parts_.size()));
    L.ind_count = index_.ind_count.value_or(static_cast<int32_t>(model_parts_.size()));
    pos = align4(pos + rel);

    // Tag index: header, entries, names, metas.
    L.TagIndexOffset = pos;
    L.first_entry = pos + L.index_header_size;
    // By default this is the address of the first tag entry. A Pc map without tags or data has its
    // index at 0x800 and its first entry at 0x828, which gives 0x40400828.
    L.index_magic = index_.index_magic.value_or(L.magic + L.first_entry);
    const size_t n = tags_.size();
    L.tags.resize(n);
    uint32_t name_pos = L.first_entry + 32u * static_cast<uint32_t>(n);
    for (size_t i = 0; i < n; ++i) {
        const TagSpec& s = tags_[i];
        TagPlace& t = L.tags[i];
        t.class1 = fixed(s.class1, 4);
        t.class2 = fixed(s.class2, 4);
        t.class3 = fixed(s.class3, 4);
        t.name = s.name;
        // An override may repeat another tag's ID; the by_id table below settles which tag such an
        // ID then stands for.
        t.tagID = s.tagID.value_or(id_base_ + static_cast<uint32_t>(i));
        t.CE_flag = s.CE_flag;
        t.zero = s.zero;
        t.entry_offset = L.first_entry + 32u * static_cast<uint32_t>(i);
        t.name_offset = name_pos;
        // An override changes the address stored in the entry, not the place of the name:
        // name_offset still tells where the text is written.
        t.stored_name_address = s.stored_name_address.value_or(L.address(name_pos));
        name_pos += static_cast<uint32_t>(s.name.size()) + 1;
    }
    uint32_t meta_pos = align4(name_pos);
    for (size_t i = 0; i < n; ++i) {
        const TagSpec& s = tags_[i];
        TagPlace& t = L.tags[i];
        // Decides whether the meta gets room behind the names. BSP tags do not, as their data is
        // in an area, and neither do tags with CE_flag 1 unless they are sounds. place_meta
        // overrules this.
        bool place = s.place_meta.value_or(t.class1 != "psbs" && (s.CE_flag != 1 || t.class1 == "!dns"));
        if (place) {
            t.meta_offset = meta_pos;
            t.meta_size = align4(static_cast<uint32_t>(s.meta.size()));
            meta_pos += t.meta_size;
        }
        // Without a placed meta there is no address to store: a BSP tag gets 0 and another tag its
        // own index.
        uint32_t fallback = place ? L.address(t.meta_offset) : (t.class1 == "psbs" ? 0u : static_cast<uint32_t>(i));
        t.stored_meta_address = s.stored_meta_address.value_or(fallback);
        // The entry's translation rule, the stored address compared unsigned.
        uint32_t stored = t.stored_meta_address;
        // A value above the entry's own offset plus 24 counts as an address and loses the magic; a
        // smaller one is kept as it is. A BSP tag's 0 thus stays 0, and a CE_flag 1 bitmap that
        // stores 5 is expected at 5. A CE_flag 1 sound is translated whatever its value.
        if (stored > t.entry_offset + 24 && t.CE_flag != 1)
            t.expected_offset = static_cast<int32_t>(stored - L.magic);
        else if (t.CE_flag == 1 && t.class1 == "!dns")
            t.expected_offset = static_cast<int32_t>(stored - L.magic);
        else
            t.expected_offset = static_cast<int32_t>(stored);
        // A tag with CE_flag 1 is expected to report size 0, even a sound whose meta is present in
        // the file.
        t.expected_metasize = t.CE_flag == 1 ? 0 : static_cast<int32_t>(t.meta_size);
    }
    L.file_size = meta_pos;

    // BaseTag and the scenario (the reader's ID table keeps the highest index).
    if (index_.BaseTag) {
        L.BaseTag = *index_.BaseTag;
    } else {
        // The default base tag is the first scenario, or an ID with all bits set when the map has
        // none.
        L.BaseTag = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i)
            if (L.tags[i].class1 == "rncs") {
                L.BaseTag = L.tags[i].tagID;
                break;
            }
    }
    // Later tags overwrite earlier ones here. If tag 3 is given the same ID as a scenario at index
    // 0 that serves as the base tag, L.scenario becomes 3, not 0.
    std::map<uint32_t, int> by_id;
    for (size_t i = 0; i < n; ++i) by_id[L.tags[i].tagID] = static_cast<int>(i);
    if (auto it = by_id.find(L.BaseTag); it != by_id.end()) L.scenario = it->second;

    // Metas: typed contents first, then the fills.
    std::vector<Bytes> metas(n);
    for (size_t i = 0; i < n; ++i) {
        metas[i] = tags_[i].meta;
        // Placed metas grow to their padded size before the fills run, so the last few padding
        // bytes are theirs to use as well. A meta without a place keeps its own size.
        metas[i].resize(L.tags[i].meta_size ? L.tags[i].meta_size : metas[i].size());
    }
    auto metaAddr = [&](size_t tag, uint32_t at) { return L.address(L.tags[tag].meta_offset + at); };

    for (const auto& [tag, records] : scenario_records_) {
        Bytes& m = metas[static_cast<size_t>(tag)];
        m.putU32(kScenarioBspBlock, static_cast<uint32_t>(records.size()));
        m.putU32(kScenarioBspBlock + 4, records.empty() ? 0u : metaAddr(static_cast<size_t>(tag), kScenarioRecords));
        m.putU32(kScenarioBspBlock + 8, 0);
        if (!records.empty())
            L.tags[static_cast<size_t>(tag)].reflexives.push_back(
                ReflexivePlace{kScenarioBspBlock, static_cast<uint32_t>(records.size()), kScenarioRecords});
        for (size_t r = 0; r < records.size(); ++r) {
            const BspRecordSpec& rs = records[r];
            BspRecordPlace p;
            p.record_offset = L.tags[static_cast<size_t>(tag)].meta_offset + kScenarioRecords + 32u * static_cast<uint32_t>(r);
            // An area named in the record goes before the one of the tag it refers to, so a record
            // can pair one BSP's data with another's tag. A key that no area has makes at() throw.
            std::string area = rs.area;
            if (area.empty() && rs.tag >= 0) area = tags_.at(static_cast<size_t>(rs.tag)).bsp_area;
            if (!area.empty()) {
                const BlobPlace& b = L.blobs.at(area);
                p.offset = static_cast<int32_t>(b.offset);
                p.size = static_cast<int32_t>(b.size);
                for (const Area& a : areas_)
                    if (a.key == area) p.magic = static_cast<int32_t>(a.bsp_magic);
            }
            // A negative tag gives a record that has the BSP class but names no tag, with all bits
            // of its ID set.
            if (rs.tag >= 0) {
                const TagPlace& named = L.tag(rs.tag);
                p.dep_class = named.class1;
                p.name_address = named.stored_name_address;
                p.tagID = named.tagID;
            } else {
                p.dep_class = "psbs";
                p.tagID = 0xFFFFFFFFu;
            }
            // Applied last, so a record can carry the class and name of one tag and the ID of
            // another.
            if (rs.tagID) p.tagID = *rs.tagID;
            size_t at = kScenarioRecords + 32 * r;
            m.putI32(at, p.offset);
            m.putI32(at + 4, p.size);
            m.putI32(at + 8, p.magic);
            m.putI32(at + 12, p.zero);
            m.putString(at + 16, p.dep_class);
            m.putU32(at + 20, p.name_address);
            m.putI32(at + 24, p.dep_zero);
            m.putU32(at + 28, p.tagID);
            // Records of a scenario other than the base one are written to its meta but left out
            // of this list, so they place no BSP.
            if (tag == L.scenario) L.bsp_records.push_back(p);
            // The record's last 16 bytes have a dependency's shape.
            if (auto named = by_id.find(p.tagID); named != by_id.end())
                L.tags[static_cast<size_t>(tag)].dependencies.push_back(ReferencePlace{
                    static_cast<uint32_t>(at + 16), L.tags[static_cast<size_t>(named->second)].class1,
                    L.tags[static_cast<size_t>(named->second)].name});
        }
        if (tag == L.scenario && !records.empty())
            L.bsp_block_offset = L.tags[static_cast<size_t>(tag)].meta_offset + kScenarioRecords;
    }
    // The reader gives every tag a record names the record's offset (the last
    // record wins); a "psbs" tag also takes its size.
    for (const BspRecordPlace& p : L.bsp_records) {
        auto it = by_id.find(p.tagID);
        if (it == by_id.end()) continue;
        TagPlace& t = L.tags[static_cast<size_t>(it->second)];
        t.expected_offset = p.offset;
        if (t.class1 == "psbs") t.expected_metasize = p.size;
    }

    for (const auto& [tag, images] : bitmaps_) {
        size_t ti = static_cast<size_t>(tag);
        Bytes& m = metas[ti];
        TagPlace& t = L.tags[ti];
        m.putU32(96, static_cast<uint32_t>(images.size()));
        m.putU32(100, images.empty() ? 0u : metaAddr(ti, kBitmapHead));
        if (!images.empty()) t.reflexives.push_back(ReflexivePlace{96, static_cast<uint32_t>(images.size()), kBitmapHead});
        for (size_t i = 0; i < images.size(); ++i) {
            const ImageSpec& im = images[i];
            size_t at = kBitmapHead + kImageSize * i;
            // The record holds an absolute file offset. For an internal image it is the place of
            // its area, and the piece noted here gets its expected bytes once the file is
            // complete.
            uint32_t offset = im.external_offset;
            if (im.internal) {
                const BlobPlace& b = L.blobs.at(rawKey(tag, "image" + std::to_string(i)));
                offset = b.offset;
                t.pieces.push_back(Piece{"bitm:image_info:" + std::to_string(i), b.offset, b.size,
                                         std::string()});
            }
            uint16_t flags = static_cast<uint16_t>(im.flags);
            // Bit 0x100 marks pixels held outside the map. It is forced to agree with internal,
            // whatever the given flags say; the other bits pass through.
            flags = im.internal ? static_cast<uint16_t>(flags & ~0x100u) : static_cast<uint16_t>(flags | 0x100u);
            m.putString(at, "mtib");
            m.putI16(at + 4, im.width);
            m.putI16(at + 6, im.height);
            m.putI16(at + 8, im.depth);
            m.putI16(at + 10, im.type);
            m.putI16(at + 12, im.format);
            m.putU16(at + 14, flags);
            m.putI16(at + 16, im.reg_point_x);
            m.putI16(at + 18, im.reg_point_y);
            m.putI16(at + 20, im.num_mipmaps);
            m.putI16(at + 22, im.pixel_offset);
            m.putU32(at + 24, offset);
            m.putU32(at + 28, im.size);
            t.element_offsets.push_back(t.meta_offset + static_cast<uint32_t>(at));
        }
    }

    for (const auto& [tag, pitches] : sounds_) {
        size_t ti = static_cast<size_t>(tag);
        Bytes& m = metas[ti];
        TagPlace& t = L.tags[ti];
        m.putU32(152, static_cast<uint32_t>(pitches.size()));
        m.putU32(156, pitches.empty() ? 0u : metaAddr(ti, kSoundHead));
        if (!pitches.empty()) t.reflexives.push_back(ReflexivePlace{152, static_cast<uint32_t>(pitches.size()), kSoundHead});
        // perm_at runs on across the pitches and is not reset. With two pitches of 2 and 1
        // permutations it takes the values 164 + 2 * 72 = 308, then 432, and 556 for the second
        // pitch.
        uint32_t perm_at = kSoundHead + kPitchSize * static_cast<uint32_t>(pitches.size());
        for (size_t i = 0; i < pitches.size(); ++i) {
            uint32_t pitch_at = kSoundHead + kPitchSize * static_cast<uint32_t>(i);
            const auto& perms = pitches[i].permutations;
            m.putU16(pitch_at + 44, pitches[i].track_count);
            m.putU32(pitch_at + 60, static_cast<uint32_t>(perms.size()));
            m.putU32(pitch_at + 64, perms.empty() ? 0u : metaAddr(ti, perm_at));
            if (!perms.empty())
                t.reflexives.push_back(ReflexivePlace{pitch_at + 60, static_cast<uint32_t>(perms.size()), perm_at});
            for (size_t j = 0; j < perms.size(); ++j, perm_at += kPermSize) {
                const PermutationSpec& p = perms[j];
                uint32_t offset = p.external_offset;
                if (p.internal) {
                    const BlobPlace& b =
                        L.blobs.at(rawKey(tag, "perm" + std::to_string(i) + "." + std::to_string(j)));
                    offset = b.offset;
                    t.pieces.push_back(Piece{"snd!:pitch:" + std::to_string(i) + ":permutation:" + std::to_string(j),
                                             b.offset, b.size, std::string()});
                }
                m.putU16(perm_at + 40, p.compression);
                m.putI16(perm_at + 42, p.next_perm);
                m.putU32(perm_at + 64, p.size);
                // A 1 here marks samples that are not in this file; the offset word below then
                // holds external_offset.
                m.putU8(perm_at + 68, p.internal ? 0 : 1);
                m.putU32(perm_at + 72, offset);
                t.element_offsets.push_back(t.meta_offset + perm_at);
            }
        }
    }

    {
        // k counts the parts of all models together, because model_parts_, vert_rel and ind_rel
        // are single lists for the whole map. It must go up once per part, in step with the order
        // in which addModel() queued them.
        size_t k = 0;
        for (const auto& [tag, geometries] : models_) {
            size_t ti = static_cast<size_t>(tag);
            Bytes& m = metas[ti];
            TagPlace& t = L.tags[ti];
            m.putU32(208, static_cast<uint32_t>(geometries.size()));
            m.putU32(212, geometries.empty() ? 0u : metaAddr(ti, kModelHead));
            if (!geometries.empty())
                t.reflexives.push_back(ReflexivePlace{208, static_cast<uint32_t>(geometries.size()), kModelHead});
            // As with sounds, the part records of all geometries follow the geometry table in one
            // run, so part_at keeps rising from one geometry to the next.
            uint32_t part_at = kModelHead + kGeometrySize * static_cast<uint32_t>(geometries.size());
            for (size_t g = 0; g < geometries.size(); ++g) {
                uint32_t geo_at = kModelHead + kGeometrySize * static_cast<uint32_t>(g);
                const auto& parts = geometries[g].parts;
                m.putU32(geo_at + 36, static_cast<uint32_t>(parts.size()));
                m.putU32(geo_at + 40, parts.empty() ? 0u : metaAddr(ti, part_at));
                if (!parts.empty())
                    t.reflexives.push_back(ReflexivePlace{geo_at + 36, static_cast<uint32_t>(parts.size()), part_at});
                for (size_t p = 0; p < parts.size(); ++p, ++k, part_at += kPartSize) {
                    // model_parts_ holds the parts in this same order (tag index order).
                    m.putU32(part_at + 72, parts[p].ind_count);
                    // The stored offsets are relative to the halves of the model block, whereas
                    // the pieces below need file offsets and so add the start of the block and,
                    // for indices, that of the index half.
                    m.putU32(part_at + 76, ind_rel[k]);
                    m.putU32(part_at + 80, ind_rel[k]);
                    m.putU32(part_at + 88, parts[p].vert_count);
                    m.putU32(part_at + 100, vert_rel[k]);
                    std::string prefix = "mod2:geometry:" + std::to_string(g) + ":part:" + std::to_string(p);
                    t.pieces.push_back(Piece{prefix + ":ind", L.model_area_offset + L.model_index_offset + ind_rel[k],
                                             model_parts_[k].ind_size, std::string()});
                    t.pieces.push_back(Piece{prefix + ":vert", L.model_area_offset + vert_rel[k],
                                             model_parts_[k].vert_size, std::string()});
                    t.element_offsets.push_back(t.meta_offset + part_at);
                    // Built by appending: "literal" + std::to_string(...) trips a
                    // false -Wrestrict of the optimiser.
                    std::string part = "g";
                    part.append(std::to_string(g)).append("p").append(std::to_string(p));
                    // Model parts are not areas, so the placing loops above did not enter them.
                    // They are entered here under keys such as "tag4:g1p0:vert".
                    L.blobs[rawKey(tag, part + ":vert")] =
                        BlobPlace{L.model_area_offset + vert_rel[k], model_parts_[k].vert_size};
                    L.blobs[rawKey(tag, part + ":ind")] =
                        BlobPlace{L.model_area_offset + L.model_index_offset + ind_rel[k], model_parts_[k].ind_size};
                }
            }
        }
    }

    for (size_t i = 0; i < n; ++i) {
        if (tags_[i].fills.empty()) continue;
        // Address of byte 0 of the meta, so that fills can work with offsets local to it.
        uint32_t base = L.address(L.tags[i].meta_offset);
        size_t size = metas[i].size();
        MetaContext ctx(metas[i], L, base, &L.tags[i]);
        for (const MetaFill& f : tags_[i].fills) f(ctx);
        // The offsets of everything behind this meta are already fixed, so a meta that has grown
        // would overwrite its neighbour. Throwing points to the faulty fixture instead of leaving
        // a puzzling test failure.
        if (metas[i].size() != size)
            throw std::logic_error("fixture: a fill wrote past the meta of " + tags_[i].name);
    }

    // The file.
    Bytes& F = out.bytes;
    F.resize(L.file_size);
    for (const Area& a : areas_) {
        // The fills write to a copy, which keeps build() repeatable and the stored area as it was
        // added.
        Bytes data = a.bytes;
        if (a.bsp && !a.fills.empty()) {
            // References written in a BSP area belong to the tag that owns the area. If no tag
            // does, the context has no record and the fills just write bytes. Addresses of the
            // area's own data use bsp_magic, while tag names and IDs are still those of the whole
            // map.
            TagPlace* owner = nullptr;
            for (size_t i = 0; i < n; ++i)
                if (tags_[i].bsp_area == a.key) owner = &L.tags[i];
            MetaContext ctx(data, L, a.bsp_magic, owner);
            for (const MetaFill& f : a.fills) f(ctx);
            if (data.size() != a.bytes.size()) throw std::logic_error("fixture: a fill wrote past BSP area " + a.key);
        }
        F.putBytes(L.blobs.at(a.key).offset, data);
    }
    for (size_t k = 0; k < model_parts_.size(); ++k) {
        const ModelPartData& d = model_parts_[k];
        // Two seeds per part keep vertices and indices of different parts apart: part 0 uses 0x90
        // and 0x91, part 1 uses 0x92 and 0x93.
        uint8_t seed = static_cast<uint8_t>(0x90 + 2 * k);
        F.putBytes(L.model_area_offset + vert_rel[k], patternBytes(d.vert_size, seed));
        F.putBytes(L.model_area_offset + L.model_index_offset + ind_rel[k], patternBytes(d.ind_size, seed + 1));
    }

    // Index header.
    uint32_t ih = L.TagIndexOffset;
    F.putU32(ih, L.index_magic);
    F.putU32(ih + 4, L.BaseTag);
    F.putI32(ih + 8, index_.unknown2);
    // An overridden count alters this word alone; the entries written below are still those of the
    // n tags.
    F.putI32(ih + 12, index_.tagcount.value_or(static_cast<int32_t>(n)));
    F.putI32(ih + 16, L.vert_count);
    F.putU32(ih + 20, L.model_area_offset);
    F.putI32(ih + 24, L.ind_count);
    F.putU32(ih + 28, L.model_index_offset);
    // The footer is the last word in both forms, at 36 behind ModelRawDataSize or at 32 without
    // it.
    if (L.index_header_size == 40) {
        F.putI32(ih + 32, index_.ModelRawDataSize.value_or(static_cast<int32_t>(L.model_area_size)));
        F.putU32(ih + 36, index_.footer);
    } else {
        F.putU32(ih + 32, index_.footer);
    }

    for (size_t i = 0; i < n; ++i) {
        const TagPlace& t = L.tags[i];
        F.putString(t.entry_offset, t.class1);
        F.putString(t.entry_offset + 4, t.class2);
        F.putString(t.entry_offset + 8, t.class3);
        F.putU32(t.entry_offset + 12, t.tagID);
        F.putU32(t.entry_offset + 16, t.stored_name_address);
        F.putU32(t.entry_offset + 20, t.stored_meta_address);
        F.putI32(t.entry_offset + 24, t.CE_flag);
        F.putI32(t.entry_offset + 28, t.zero);
        F.putString(t.name_offset, t.name);
        F.putU8(t.name_offset + static_cast<uint32_t>(t.name.size()), 0);
        // A tag without a placed meta has no valid meta_offset, so there is nothing to copy for
        // it.
        if (t.meta_size) F.putBytes(t.meta_offset, metas[i]);
    }

    // Header.
    const HeaderSpec& h = header_;
    int32_t decomp_len = h.decomp_len.value_or(static_cast<int32_t>(L.file_size));
    // The default spans the index header, entries, names and metas, that is, the distance from the
    // tag index to the end of the file.
    int32_t meta_len = h.TagIndexMetaLength.value_or(static_cast<int32_t>(L.file_size - L.TagIndexOffset));
    Bytes pattern = patternBytes(2048, h.pattern_seed);
    if (L.demo_layout) {
        // In the demo layout the fields are scattered, so the pattern covers the whole 2048 bytes
        // first and the fields are written over it. The pattern would wipe them out if it came
        // later.
        F.putBytes(0, pattern);
        F.putI16(0x002, h.MapType);
        F.putI32(0x064, h.unknown4);
        F.putString(0x2C0, fixed(h.head_string, 4));
        F.putI32(0x2C4, meta_len);
        F.putString(0x2C8, fixed(h.BuildDate, 32));
        F.putI32(0x588, L.version);
        F.putString(0x58C, fixed(h.name, 32));
        F.putI32(0x5E8, decomp_len);
        F.putU32(0x5EC, L.TagIndexOffset);
        F.putString(0x5F0, fixed(h.foot_string, 4));
    } else {
        F.putString(0x000, fixed(h.head_string, 4));
        F.putI32(0x004, L.version);
        F.putI32(0x008, decomp_len);
        F.putI32(0x00C, h.unknown1);
        F.putU32(0x010, L.TagIndexOffset);
        F.putI32(0x014, meta_len);
        // In this layout the pattern goes just into the two ranges that no field covers, 0x018 to
        // 0x01F and 0x068 to 0x7FB.
        F.putString(0x018, pattern.string(0x018, 8));
        F.putString(0x020, fixed(h.name, 32));
        F.putString(0x040, fixed(h.BuildDate, 32));
        F.putI16(0x060, h.MapType);
        F.putI16(0x062, h.unknown3);
        F.putI32(0x064, h.unknown4);
        F.putString(0x068, pattern.string(0x068, 0x7FC - 0x068));
        F.putString(0x7FC, fixed(h.foot_string, 4));
    }

    // The expected bytes of every piece; the word records in offset order.
    auto byOffset = [](const auto& a, const auto& b) { return a.offset < b.offset; };
    for (TagPlace& t : L.tags) {
        // Read back from the finished file, so the expected bytes are those really written at that
        // place. This has to come after the areas and the model data.
        for (Piece& p : t.pieces) p.bytes = F.string(p.offset, p.size);
        std::stable_sort(t.reflexives.begin(), t.reflexives.end(), byOffset);
        std::stable_sort(t.dependencies.begin(), t.dependencies.end(), byOffset);
        std::stable_sort(t.lone_ids.begin(), t.lone_ids.end(), byOffset);
    }
    return out;
}

// ---------------------------------------------------------------------------
// The realistic map

std::string names::bsp(int k) { return std::string(names::scenario) + "_bsp" + std::to_string(k); }

// Returns the builder and not the map, so a test can add tags or overrides before it calls
// build().
MapBuilder realisticMapBuilder(const RealisticOptions& o) {
    MapBuilder b(o.kind);
    if (o.magic) b.index().magic = *o.magic;
    b.header().name = "fixture";
    // An empty map has no scenario either, so its base tag is the ID with all bits set. The
    // one-tag map has a scenario without BSP records.
    if (o.tags == RealisticOptions::Tags::None) return b;
    if (o.tags == RealisticOptions::Tags::One) {
        b.addScenario(names::scenario, {});
        return b;
    }

    const int bsps = std::clamp(o.bsp_count, 1, 3);
    // Tag order: scenario, BSPs, bitmap, sound, model, shader, effect, extras.
    const int scenario = 0;
    // The indices are worked out before the tags exist, because the fills and records refer to
    // tags added further down. The add calls must keep this order. With 3 BSPs the bitmap is 4,
    // the sound 5, the model 6, the shader 7 and the effect 8.
    const int bitmap = 1 + bsps, sound = bitmap + 1, model = sound + 1, shader = model + 1, effect = shader + 1;

    std::vector<BspRecordSpec> records;
    for (int k = 0; k < bsps; ++k) records.push_back(BspRecordSpec{1 + k, {}, {}});
    // First byte behind the BSP records, 0x5D0 with one BSP and 0x610 with three. The 32 extra
    // bytes asked for in the next call hold exactly the two 16-byte elements put there.
    const uint32_t block_end = 0x5B0 + 32u * static_cast<uint32_t>(bsps);
    b.addScenario(names::scenario, records, 32);
    // The callback runs inside build(), after this function has returned, so it captures the
    // indices by value; references to these locals would dangle by then.
    b.onMeta(scenario, [=](MetaContext& m) {
        m.reflexive(0x000, 2, block_end);  // two 16-byte elements after the BSP records
        m.dependency(0x010, shader);
        m.dependency(0x020, sound);
        m.nullDependency(0x030, "mtib");
        m.loneId(0x044, model);
        m.dependency(block_end, bitmap);  // element 0 of the reflexive
        m.loneId(block_end + 16, effect); // element 1
    });

    // The BSP bases are 0x10000 apart, far more than the 256 bytes of an area, so an address in
    // one BSP does not fall into another.
    for (int k = 0; k < bsps; ++k) {
        // 256 bytes in the BSP's own coordinates: a reflexive and a dependency.
        b.addBsp(names::bsp(k), Bytes(256), 0x82A00000u + 0x10000u * static_cast<uint32_t>(k),
                 {[=](MetaContext& m) {
                     m.reflexive(0x00, 1, 0x80);
                     m.dependency(0x10, bitmap);
                     m.loneId(0x80, shader);
                 }});
    }

    ImageSpec argb;  // 4x4 A8R8G8B8, 64 bytes
    ImageSpec dxt1;
    // DXT1 stores a 4x4 block in 8 bytes, so the four blocks of an 8x8 image make 32 bytes.
    dxt1.width = 8;
    dxt1.height = 8;
    dxt1.format = 14;
    dxt1.size = 32;
    b.addBitmap(names::bitmap, {argb, dxt1});

    PermutationSpec p0, p1, p2;
    p0.size = 40;
    p0.next_perm = 1;
    p1.size = 24;
    p2.size = 16;
    p2.compression = 1;
    // The pitches have two and one permutations, so the third permutation record lies behind those
    // of another pitch.
    b.addSound(names::sound, {PitchSpec{{p0, p1}, 1}, PitchSpec{{p2}, 1}});

    // One geometry has a single part and the other has two, so part numbers within a geometry
    // differ from the running number over the model.
    b.addModel(names::model, {GeometrySpec{{PartSpec{3, 10}}}, GeometrySpec{{PartSpec{4, 6}, PartSpec{2, 0}}}});

    TagSpec sh;
    sh.class1 = "vnes";
    sh.class2 = "rdhs";
    sh.name = names::shader;
    // Two 16-byte elements at 0x40 end exactly at 0x60. One more element would need a larger meta,
    // or build() would throw.
    sh.meta = Bytes(0x60);
    sh.fills.push_back([=](MetaContext& m) {
        m.reflexive(0x00, 2, 0x40);
        m.dependency(0x0C, bitmap);
        m.nullDependency(0x1C, "mtib");
        m.loneId(0x2C, model);
        m.dependency(0x40, bitmap);  // element 0
        m.dependency(0x50, sound);   // element 1
    });
    b.addTag(sh);

    TagSpec ef;
    ef.class1 = "tcfe";
    ef.name = names::effect;
    ef.meta = Bytes(0x40);
    ef.fills.push_back([=](MetaContext& m) {
        m.dependency(0x00, sound);
        m.loneId(0x10, shader);
        m.dependency(0x14, model);
        m.reflexive(0x24, 1, 0x30);
        m.loneId(0x30, bitmap);
    });
    b.addTag(ef);

    if (o.unknown_class) {
        TagSpec u;
        // A class outside the ones used above, whose meta still holds a real dependency on the
        // bitmap.
        u.class1 = "zyxw";
        u.name = names::unknown;
        u.meta = Bytes(0x20);
        u.fills.push_back([=](MetaContext& m) { m.dependency(0x00, bitmap); });
        b.addTag(u);
    }
    // Added last, so the indices worked out above stay valid. The sound keeps a meta in the file
    // although its samples are external; the bitmap has no meta here and stores a small number in
    // place of an address.
    if (o.ce_flag_tags || o.kind == MapKind::CustomEdition) {
        PermutationSpec ext;
        ext.internal = false;
        ext.size = 48;
        int ce_sound = b.addSound(names::ce_sound, {PitchSpec{{ext}, 1}});
        b.tag(ce_sound).CE_flag = 1;
        TagSpec cb;
        cb.class1 = "mtib";
        cb.name = names::ce_bitmap;
        cb.CE_flag = 1;
        cb.stored_meta_address = 5;  // an index into the shared bitmaps file
        b.addTag(cb);
    }
    return b;
}

BuiltMap realisticMap(const RealisticOptions& options) { return realisticMapBuilder(options).build(); }

// ---------------------------------------------------------------------------
// Files

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    // Binary mode keeps newline bytes from being translated on platforms that do so, and trunc
    // drops the content of an existing file.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    // create_directory() returns false when the directory already exists, so a name that is taken
    // leads to another try with a new counter and random value. The process ID keeps test programs
    // that run side by side apart. After 100 failed tries it throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto p = base / ("velquor-fixture-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                         std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("fixture: cannot create a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The overload with an error code keeps a failed removal from throwing out of the destructor,
    // which would end the program.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

platform::FolderItemPtr TempDir::item(const std::string& name) const { return platform::FolderItem::fromPath(path_ / name); }

platform::FolderItemPtr TempDir::write(const std::string& name, const Bytes& bytes) const {
    return write(name, bytes.vec());
}

platform::FolderItemPtr TempDir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    // A failed write throws at once, so a test does not go on with a file that is missing or
    // incomplete.
    if (!writeFile(path_ / name, bytes)) throw std::runtime_error("fixture: cannot write " + name);
    return item(name);
}

Bytes TempDir::read(const std::filesystem::path& path) {
    // Opening at the end makes tellg() give the size. A failed tellg() returns -1, which max()
    // turns into 0, and gcount() trims the buffer to what was really read. A file that cannot be
    // opened gives empty Bytes, just like an empty file.
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return Bytes();
    std::vector<uint8_t> data(static_cast<size_t>(std::max<std::streamoff>(f.tellg(), 0)));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<size_t>(std::max<std::streamsize>(f.gcount(), 0)));
    return Bytes(std::move(data));
}

}  // namespace fixture
