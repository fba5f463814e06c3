#pragma once
// Map fixture builder for the engine tests.
//
// Writes map files byte by byte from the file formats, without the engine's own
// record readers and writers, so tests built on it catch their faults.
//
// Typical use:
//
//   fixture::MapBuilder b(fixture::MapKind::Pc);
//   int bmp = b.addBitmap("ui\\icon", {fixture::ImageSpec{}});
//   int scn = b.addScenario("levels\\a\\a", {});
//   b.onMeta(scn, [bmp](fixture::MetaContext& m) { m.dependency(0x10, bmp); });
//   fixture::BuiltMap map = b.build();          // bytes + where everything went
//   fixture::TempDir dir;
//   platform::FolderItemPtr f = dir.write("a.map", map.bytes);
//
//   // or one realistic map in one call:
//   fixture::BuiltMap real = fixture::realisticMap({.kind = fixture::MapKind::Xbox});
//   real.layout.tag(real.layout.scenario).meta_offset ...
//
// Layout of a built map (file order):
//   header (2048 bytes) | BSP data areas | sound samples and bitmap pixels |
//   model data area (vertex data, then index data) |
//   tag index header | tag entries | names (NUL-terminated) | metas (4-aligned).
// Addresses stored in the map are file offset + magic (32-bit wrap-around);
// addresses inside BSP data are offset within that data + the BSP's own magic.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder_item.h"

namespace fixture {

// ---------------------------------------------------------------------------
// Little-endian byte buffer. Every put grows the buffer (zero-filled) as needed.
class Bytes {
public:
    Bytes() = default;
    explicit Bytes(size_t size, uint8_t fill = 0) : data_(size, fill) {}
    explicit Bytes(std::vector<uint8_t> data) : data_(std::move(data)) {}

    size_t size() const { return data_.size(); }
    void resize(size_t size, uint8_t fill = 0) { data_.resize(size, fill); }

    void putU8(size_t at, uint8_t v);
    void putU16(size_t at, uint16_t v);
    void putI16(size_t at, int16_t v) { putU16(at, static_cast<uint16_t>(v)); }
    void putU32(size_t at, uint32_t v);
    void putI32(size_t at, int32_t v) { putU32(at, static_cast<uint32_t>(v)); }
    void putString(size_t at, const std::string& bytes);  // raw bytes, no terminator
    void putBytes(size_t at, const Bytes& bytes);
    // Appends and returns the offset the bytes went to.
    size_t append(const std::string& bytes);
    size_t append(const Bytes& bytes);
    size_t appendZeros(size_t count);
    // Pads with zeros up to a multiple of `alignment`.
    void align(size_t alignment);

    // Reads; out-of-range bytes read as 0.
    uint8_t u8(size_t at) const;
    uint16_t u16(size_t at) const;
    uint32_t u32(size_t at) const;
    int32_t i32(size_t at) const { return static_cast<int32_t>(u32(at)); }
    std::string string(size_t at, size_t length) const;  // clipped to the buffer
    std::string toString() const { return string(0, data_.size()); }

    std::vector<uint8_t>& vec() { return data_; }
    const std::vector<uint8_t>& vec() const { return data_; }
    bool operator==(const Bytes& other) const { return data_ == other.data_; }

private:
    std::vector<uint8_t> data_{};
};

// `count` bytes of a recognisable pattern (byte i = seed + i*7, wrapping).
Bytes patternBytes(size_t count, uint8_t seed);

// ---------------------------------------------------------------------------
// Map kinds: header layout, version and index header form.
enum class MapKind {
    Pc,             // normal layout, version 7, 40-byte index header
    PcVersion6,     // normal layout whose version word is 6
    Demo,           // demo layout (version 6 at 0x588), other bytes from a pattern
    Xbox,           // normal layout, version 5, 36-byte index header
    CustomEdition,  // normal layout, version 609
};

int32_t versionOf(MapKind kind);
bool isDemoLayout(MapKind kind);
// 36 for version 5, 40 otherwise.
uint32_t indexHeaderSize(int32_t version);

struct HeaderSpec {
    std::optional<int32_t> version{};       // default: versionOf(kind)
    std::optional<bool> demo_layout{};      // default: isDemoLayout(kind)
    std::string head_string = "daeh";
    std::string foot_string = "toof";
    std::string name = "fixture";         // NUL-padded / cut to 32 bytes
    std::string BuildDate = "01.00.00.0609";  // NUL-padded / cut to 32 bytes
    int16_t MapType = 1;
    int32_t unknown1 = 0x11111111;
    int16_t unknown3 = 0x3333;
    int32_t unknown4 = 0x44444444;
    // reserved1/reserved2 (normal layout) and every non-field byte of the demo
    // layout come from patternBytes(2048, pattern_seed) at the same offsets.
    uint8_t pattern_seed = 0x5B;
    // Defaults: the file's length and length - TagIndexOffset.
    std::optional<int32_t> decomp_len{};
    std::optional<int32_t> TagIndexMetaLength{};
};

struct IndexSpec {
    // The map's magic; index_magic is derived (magic + first entry position).
    std::optional<uint32_t> magic{};        // default by kind (see defaultMagic)
    std::optional<uint32_t> index_magic{};  // forces the stored word instead
    std::optional<uint32_t> BaseTag{};      // default: ID of the first "rncs" tag
    int32_t unknown2 = 0x22222222;
    uint32_t footer = 0x73676174;         // "tags"
    std::optional<int32_t> tagcount{};      // default: number of tags
    std::optional<int32_t> vert_count{};    // default: number of model parts
    std::optional<int32_t> ind_count{};     // default: number of model parts
    std::optional<int32_t> ModelRawDataSize{};  // default: model area size
};

uint32_t defaultMagic(MapKind kind);

// ---------------------------------------------------------------------------
// Final placement, computed before any meta is filled.

// A raw-data piece as tag expansion should cut it: key, source offset, size, bytes.
struct Piece {
    std::string key{};  // "mod2:geometry:0:part:1:vert", "snd!:pitch:0:permutation:1", "bitm:image_info:0"
    uint32_t offset = 0;
    uint32_t size = 0;
    std::string bytes{};
};

// Meta words the builder wrote (by the MetaContext helpers and the typed tags),
// as the meta scan should find them. Offsets are within the meta (or BSP data).
struct ReflexivePlace {
    uint32_t offset = 0;       // the count word
    uint32_t count = 0;
    uint32_t translation = 0;  // the target's offset within the meta / BSP data
};
struct ReferencePlace {
    uint32_t offset = 0;        // the class word of a dependency, the ID word of a lone ID
    std::string tag_class{};    // stored form
    std::string tag_name{};     // "nulled out" for an empty dependency
};

struct TagPlace {
    std::string class1{}, class2{}, class3{}, name{};
    uint32_t tagID = 0;
    int32_t CE_flag = 0;
    int32_t zero = 0;
    uint32_t entry_offset = 0;         // file offset of the 32-byte entry
    uint32_t name_offset = 0;          // file offset of the name
    uint32_t stored_name_address = 0;  // word at entry + 16
    uint32_t stored_meta_address = 0;  // word at entry + 20
    // Where the builder put the meta bytes; 0/0 when it placed none (a "psbs"
    // tag's data is its BSP area, a CE-flag tag's lies outside the map).
    uint32_t meta_offset = 0;
    uint32_t meta_size = 0;
    // What the map reader should give the tag: `offset` by the entry rule
    // (unsigned compare: stored > entry + 24 and CE_flag != 1 -> stored - magic;
    // CE_flag 1 and "!dns" -> stored - magic; else stored), replaced by the last
    // BSP record naming it; `metasize` for the simple layouts the builder makes
    // (meta_size; 0 for CE_flag 1; the record's size for a BSP). It does not
    // replay the size pass for edge-case layouts (empty metas, overrides).
    int32_t expected_offset = 0;
    int32_t expected_metasize = 0;
    // Pieces tag expansion should cut, in its order; and the file offsets of the
    // inner elements (model parts, sound permutations, bitmap image records).
    std::vector<Piece> pieces{};
    std::vector<uint32_t> element_offsets{};
    // Reflexives, dependencies and lone IDs written into the meta (for a "psbs"
    // tag: into its BSP area), each list in offset order.
    std::vector<ReflexivePlace> reflexives{};
    std::vector<ReferencePlace> dependencies{};
    std::vector<ReferencePlace> lone_ids{};
};

struct BspRecordPlace {
    uint32_t record_offset = 0;  // file offset of the 32-byte record
    int32_t offset = 0, size = 0, magic = 0, zero = 0;
    std::string dep_class{};
    uint32_t name_address = 0;
    int32_t dep_zero = 0;
    uint32_t tagID = 0;
};

struct BlobPlace {
    uint32_t offset = 0;  // file offset
    uint32_t size = 0;
};

struct Layout {
    int32_t version = 0;
    bool demo_layout = false;
    uint32_t magic = 0;
    uint32_t index_magic = 0;
    uint32_t TagIndexOffset = 0;
    uint32_t index_header_size = 40;
    uint32_t first_entry = 0;       // TagIndexOffset + 36/40
    uint32_t BaseTag = 0;
    uint32_t model_area_offset = 0; // the index header's vert_offset
    uint32_t model_index_offset = 0;  // the index header's ind_offset (relative)
    uint32_t model_area_size = 0;
    int32_t vert_count = 0, ind_count = 0;
    uint32_t file_size = 0;
    int scenario = -1;              // index of the tag whose ID is BaseTag, or -1
    std::vector<TagPlace> tags{};     // index order
    std::vector<BspRecordPlace> bsp_records{};  // the scenario's block, in order
    uint32_t bsp_block_offset = 0;  // file offset of the first record
    std::map<std::string, BlobPlace> blobs{};   // every data area by key

    uint32_t address(uint32_t file_offset) const { return file_offset + magic; }
    const TagPlace& tag(int index) const { return tags.at(static_cast<size_t>(index)); }
    int indexOf(const std::string& name) const;  // first tag with that name, -1 if none
    const BlobPlace& blob(const std::string& key) const { return blobs.at(key); }
};

// ---------------------------------------------------------------------------
// Writing words into a meta (or a BSP area) once the layout is known.
class MetaContext {
public:
    // `record`, when given, receives the reflexives, dependencies and lone IDs
    // the helpers write.
    MetaContext(Bytes& bytes, const Layout& layout, uint32_t base_address, TagPlace* record = nullptr)
        : bytes_(bytes), layout_(layout), base_address_(base_address), record_(record) {}

    Bytes& bytes() { return bytes_; }
    const Layout& layout() const { return layout_; }
    // Address of a place inside this meta: meta offset + magic, or, in a BSP
    // area, offset within the data + the BSP's own magic.
    uint32_t address(uint32_t at_in_meta) const { return base_address_ + at_in_meta; }

    void u32(uint32_t at, uint32_t v) { bytes_.putU32(at, v); }
    // count, address of `target` inside this meta, 0 (12 bytes).
    void reflexive(uint32_t at, uint32_t count, uint32_t target);
    // class1 of tag `tag`, its name address, 0, its ID (16 bytes).
    void dependency(uint32_t at, int tag);
    // An empty reference: class, 0, 0, 0xFFFFFFFF.
    void nullDependency(uint32_t at, const std::string& stored_class);
    // The ID of tag `tag` alone (4 bytes).
    void loneId(uint32_t at, int tag);

private:
    Bytes& bytes_;
    const Layout& layout_;
    uint32_t base_address_;
    TagPlace* record_;
};

using MetaFill = std::function<void(MetaContext&)>;

// ---------------------------------------------------------------------------
// Descriptions.

// One tag index entry and its meta.
struct TagSpec {
    std::string class1 = "gat!";
    std::string class2 = std::string(4, '\xFF');
    std::string class3 = std::string(4, '\xFF');
    std::string name{};
    std::optional<uint32_t> tagID{};   // default: id_base + index
    int32_t CE_flag = 0;
    int32_t zero = 0;
    // The meta; its size is fixed before the fills run (padded to 4 bytes).
    Bytes meta{};
    std::vector<MetaFill> fills{};
    // Overrides of the entry words (else computed from the layout).
    std::optional<uint32_t> stored_meta_address{};
    std::optional<uint32_t> stored_name_address{};
    // A "psbs" tag's data area key (set by addBsp).
    std::string bsp_area{};
    // Whether the builder places the meta in the meta area. Default: yes,
    // except for "psbs" tags and CE_flag 1 tags other than "!dns".
    std::optional<bool> place_meta{};
};

struct BspRecordSpec {
    int tag = -1;                  // the tag the record names (its class, name, ID)
    std::string area{};              // BSP data area key; default: that tag's own area
    std::optional<uint32_t> tagID{}; // override (e.g. an ID no tag has)
};

// One image record of a bitmap. Pixel bytes (patterned, `size` long) are placed in
// the map when internal, else the record points at `external_offset` with 0x100 set.
struct ImageSpec {
    int16_t width = 4, height = 4, depth = 1, type = 0, format = 11;  // A8R8G8B8
    int16_t flags = 0x0001;        // bit 0x100 is set/cleared from `internal`
    int16_t reg_point_x = 2, reg_point_y = 2, num_mipmaps = 0, pixel_offset = 0;
    uint32_t size = 64;
    bool internal = true;
    uint32_t external_offset = 0x1000;
    std::optional<std::string> pixels{};  // default: patterned bytes of `size`
};

struct PermutationSpec {
    uint32_t size = 32;
    bool internal = true;
    uint16_t compression = 0;
    int16_t next_perm = -1;
    uint32_t external_offset = 0x2000;
    std::optional<std::string> samples{};  // default: patterned bytes of `size`
};
struct PitchSpec {
    std::vector<PermutationSpec> permutations{};
    uint16_t track_count = 1;
};

struct PartSpec {
    uint32_t vert_count = 3;  // vertex data: vert_count * 68 bytes
    uint32_t ind_count = 10;  // index data: ind_count * 2 + 4 bytes
};
struct GeometrySpec {
    std::vector<PartSpec> parts{};
};

// ---------------------------------------------------------------------------
struct BuiltMap {
    Bytes bytes{};
    Layout layout{};

    // Hostile copies.
    BuiltMap truncated(size_t length) const;
    BuiltMap withU32(size_t at, uint32_t value) const;
    BuiltMap withBytes(size_t at, const std::string& bytes) const;
};

class MapBuilder {
public:
    explicit MapBuilder(MapKind kind = MapKind::Pc);

    MapKind kind() const { return kind_; }
    HeaderSpec& header() { return header_; }
    IndexSpec& index() { return index_; }
    uint32_t& idBase() { return id_base_; }  // default 0xE1740000 (top bit set)

    // Adds a tag and returns its index.
    int addTag(TagSpec tag);
    TagSpec& tag(int index) { return tags_.at(static_cast<size_t>(index)); }
    int tagCount() const { return static_cast<int>(tags_.size()); }
    void onMeta(int tag, MetaFill fill) { this->tag(tag).fills.push_back(std::move(fill)); }

    // Data areas. A raw area holds samples/pixels; a BSP area holds a BSP's data
    // addressed with its own magic (its fills get a MetaContext with that base).
    void addRawArea(const std::string& key, Bytes bytes);
    void addBspArea(const std::string& key, Bytes bytes, uint32_t bsp_magic,
                    std::vector<MetaFill> fills = {});

    // Typed tags. Each returns the new tag's index; the metas are 4-aligned and
    // their reference fields point at data areas the builder adds itself.
    // A scenario ("rncs") meta of at least 0x5B0 bytes (+ extra_size), with the
    // BSP block at +0x5A4 pointing at its records at +0x5B0.
    int addScenario(const std::string& name, std::vector<BspRecordSpec> records,
                    uint32_t extra_size = 0);
    // A structure BSP ("psbs") tag with its data area ("bsp:" + name).
    int addBsp(const std::string& name, Bytes data, uint32_t bsp_magic,
               std::vector<MetaFill> fills = {});
    // A bitmap ("mtib"): 108-byte header, image records at +108.
    int addBitmap(const std::string& name, std::vector<ImageSpec> images, uint32_t extra_size = 0);
    // A sound ("!dns"): 164-byte header, pitch ranges, then permutations.
    int addSound(const std::string& name, std::vector<PitchSpec> pitches, uint32_t extra_size = 0);
    // A model ("2dom"): head (>= 224 bytes), geometries, parts; vertex and
    // index data (patterned) in the model data area.
    int addModel(const std::string& name, std::vector<GeometrySpec> geometries, uint32_t extra_size = 0);

    BuiltMap build() const;
    std::vector<uint8_t> buildBytes() const { return build().bytes.vec(); }

private:
    struct Area {
        std::string key{};
        Bytes bytes{};
        bool bsp = false;
        uint32_t bsp_magic = 0;
        std::vector<MetaFill> fills{};
    };
    struct ModelPartData {
        int tag;
        size_t geometry, part;
        uint32_t vert_size, ind_size;
    };

    MapKind kind_;
    HeaderSpec header_;
    IndexSpec index_;
    uint32_t id_base_ = 0xE1740000u;
    std::vector<TagSpec> tags_{};
    std::vector<Area> areas_{};
    std::vector<ModelPartData> model_parts_{};
    std::map<int, std::vector<BspRecordSpec>> scenario_records_{};
    std::map<int, std::vector<ImageSpec>> bitmaps_{};
    std::map<int, std::vector<PitchSpec>> sounds_{};
    std::map<int, std::vector<GeometrySpec>> models_{};
};

// ---------------------------------------------------------------------------
// A realistic small map in one call.
struct RealisticOptions {
    MapKind kind = MapKind::Pc;
    std::optional<uint32_t> magic{};  // default: defaultMagic(kind)
    int bsp_count = 1;              // 1 to 3 structure BSPs in the scenario's block
    bool unknown_class = false;     // adds a tag of a class no table knows ("zyxw")
    bool ce_flag_tags = false;      // adds CE_flag 1 tags (default on for CustomEdition)
    enum class Tags { Full, None, One } tags = Tags::Full;
};

// Full: scenario "levels\test\fixture\fixture" (dependencies, a null one, a lone
// ID, a reflexive, BSP block), BSPs "levels\test\fixture\fixture_bsp<k>",
// bitmap "ui\fixture\icon" (two internal images), sound "sound\fixture\beep"
// (pitch 0: two internal permutations; pitch 1: one), model
// "models\fixture\crate" (geometry 0: one part; geometry 1: two parts), shader
// "shaders\fixture\crate" ("vnes": reflexive, dependency, null dependency,
// lone ID) and effect "effects\fixture\spark" ("tcfe"). CE adds
// "sound\shared\ce_sound" ("!dns", CE_flag 1, meta in the map) and
// "ui\shared\ce_bitmap" ("mtib", CE_flag 1, data outside). None: no tags
// (BaseTag names no tag). One: the scenario alone, BSP block count 0.
// Tag IDs are 0xE1740000 + index.
MapBuilder realisticMapBuilder(const RealisticOptions& options = {});
BuiltMap realisticMap(const RealisticOptions& options = {});

// Tag names of the realistic map.
namespace names {
inline constexpr const char* scenario = "levels\\test\\fixture\\fixture";
inline constexpr const char* bitmap = "ui\\fixture\\icon";
inline constexpr const char* sound = "sound\\fixture\\beep";
inline constexpr const char* model = "models\\fixture\\crate";
inline constexpr const char* shader = "shaders\\fixture\\crate";
inline constexpr const char* effect = "effects\\fixture\\spark";
inline constexpr const char* unknown = "misc\\fixture\\mystery";
inline constexpr const char* ce_sound = "sound\\shared\\ce_sound";
inline constexpr const char* ce_bitmap = "ui\\shared\\ce_bitmap";
std::string bsp(int k);  // "levels\test\fixture\fixture_bsp<k>"
}  // namespace names

// ---------------------------------------------------------------------------
// A unique directory under the system temp directory, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A file item for `name` in the directory (the file need not exist).
    platform::FolderItemPtr item(const std::string& name) const;
    // Writes the bytes as `name` and returns its file item.
    platform::FolderItemPtr write(const std::string& name, const Bytes& bytes) const;
    platform::FolderItemPtr write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    platform::FolderItemPtr write(const std::string& name, const BuiltMap& map) const {
        return write(name, map.bytes);
    }
    // Reads a whole file back.
    static Bytes read(const std::filesystem::path& path);

private:
    std::filesystem::path path_;
};

// Writes bytes to a path (truncating). False on failure.
bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace fixture
