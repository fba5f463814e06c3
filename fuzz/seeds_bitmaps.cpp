/*
 * Builds two families of seed files in memory and writes them to disk. For resource maps, one
 * small valid layout is patched word by word into variants, and each is written behind a flag byte
 * and a named entry. For bitmaps, lists of image descriptions become a map plus a shared file, the
 * DDS exports are made from those same bytes, and everything is packed behind a 17-byte head.
 * Offsets are computed here rather than read back, so the sizes and the packing order must agree
 * with what the fixture builder lays out. A write failure travels up as -1.
 */
#include "seeds_bitmaps.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/memory_block.h"
#include "platform/scripted_ui.h"
#include "rawdata/bitmap_class_rw.h"
#include "support/map_fixture.h"
#include "support/resource_map_fixture.h"

namespace fuzz_seeds {

namespace {

using fixture::Bytes;
using fixture::ImageSpec;

bool writeSeed(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Appends the low byte first, whatever the host's byte order: 9 becomes 09 00 00 00.
void putWord(std::string& bytes, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
}

// ---------------------------------------------------------------- resource maps

using Entry = fixture::ResourceEntry;
using fixture::resourceMap;

// Takes the bytes by value, so the caller's layout stays unpatched and one base can serve many
// variants.
Bytes with(Bytes b, size_t at, uint32_t value) {
    b.putU32(at, value);
    return b;
}

// The name becomes the first part of the seed's file name, so two layouts with one name would
// overwrite each other.
struct NamedBytes {
    std::string name;
    Bytes bytes;
};

// Layouts a read accepts (some of which inject must refuse) and a few it refuses.
std::vector<NamedBytes> resourceLayouts() {
    const std::vector<Entry> three = {{"ui\\a", "AAAAAAAA"}, {"ui\\b", ""}, {"ui\\c", "CCCC"}};
    const Bytes good = resourceMap(1, three);
    // The header words used here are the path table's offset at 4, the index's offset at 8 and the
    // entry count at 12. Index records are 12 bytes: path offset, size, data offset. Data begins
    // at 16, so the three entries lie at 16, 24 and 24 with sizes 8, 0 and 4, and their paths
    // start at 0, 5 and 10 within the table.
    const uint32_t P = good.u32(4);
    const uint32_t X = good.u32(8);

    std::vector<Entry> four = three;
    four.push_back({"ui\\gap", "GGGG"});
    // Count 3 together with the cut of the last 12 bytes removes the fourth index record, while
    // its data and path stay behind as bytes that no record refers to.
    Bytes gaps = with(resourceMap(1, four), 12, 3);
    gaps.resize(gaps.size() - 12);
    Bytes earlyTable = with(good, 4, P - 4);
    // The table now starts 4 bytes early, over the last data bytes, so each path offset grows by 4
    // (0, 5, 10 become 4, 9, 14) and still reaches the same text.
    for (uint32_t k = 0; k < 3; ++k) earlyTable.putU32(X + 12 * k, good.u32(X + 12 * k) + 4);
    Bytes intoIndex = good;
    // Overwrites the terminator of the last path, which then has no end before the index begins.
    intoIndex.putU8(X - 1, 'x');
    Bytes trailing = good;
    trailing.append(std::string("junk"));

    std::vector<Entry> many;
    // Sizes cycle through 0 to 6, so entries 0, 7, 14 and so on are empty.
    for (int k = 0; k < 48; ++k) many.push_back({"sound\\many\\" + std::to_string(k), std::string(static_cast<size_t>(k % 7), 'm')});

    // The patched positions follow from the 12-byte records: X + 12 is the second entry's path
    // offset, X + 20 its data offset, X + 28 the third entry's size and X + 32 its data offset.
    // Path offset 2 lands inside "ui\a" and 4 on its terminator. Size 8 at offset 24 ends at 32,
    // four bytes past the data's end at 28. These numbers depend on the contents of the three base
    // entries, so changing those means working them out again.
    return {
        {"three", good},
        {"sounds", resourceMap(2, three)},
        {"loc", resourceMap(3, {{"loc\\strings", "hello"}})},
        {"unknown_type", resourceMap(7, three)},
        {"empty", resourceMap(1, {})},
        {"paths_sharing_bytes", with(good, X + 12, 2)},
        {"empty_path", with(good, X + 12, 4)},
        {"entries_sharing_data", with(good, X + 32, 16)},
        {"empty_entry_in_index", with(good, X + 20, X)},
        {"gaps", gaps},
        {"leading_nul_path", resourceMap(1, {{"ui\\a", "AAAA"}, {"", "E"}, {"abc", "DATA"}})},
        {"early_path_table", earlyTable},
        {"path_into_index", intoIndex},
        {"data_into_paths", with(good, X + 28, 8)},
        {"data_in_header", with(good, X + 8, 4)},
        {"trailing_bytes", trailing},
        {"count_short", with(good, 12, 2)},
        {"count_negative", with(good, 12, 0xFFFFFFFFu)},
        {"many", resourceMap(2, many)},
        {"large_entry", resourceMap(1, {{"ui\\large", fixture::patternBytes(6000, 0x21).toString()}, {"ui\\small", "s"}})},
    };
}

// Each seed is the flag byte, the name's length in one byte, the name, the data's size as a word,
// the data, then the resource map to the end of the file. The 20 layouts with 6 flag sets give 120
// seeds. The name must stay under 256 characters for its length to fit.
int resourceMapSeeds(const std::filesystem::path& folder) {
    const uint8_t flagSets[] = {0x00, 0x01, 0x03, 0x04, 0x0C, 0x17};
    const std::string name = "ui\\new";
    const std::string data = "NEWPIXELS";
    int count = 0;
    for (const NamedBytes& layout : resourceLayouts()) {
        for (const uint8_t flags : flagSets) {
            std::string seed(1, static_cast<char>(flags));
            seed.push_back(static_cast<char>(name.size()));
            seed += name;
            putWord(seed, static_cast<uint32_t>(data.size()));
            seed += data;
            seed += layout.bytes.toString();
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, "_%02x", flags);
            if (!writeSeed(folder / (layout.name + suffix), seed)) return -1;
            ++count;
        }
    }
    return count;
}

// ---------------------------------------------------------------- bitmaps

// Bytes per pixel, or per 4 x 4 block.
int64_t unitBytes(int16_t format) {
    switch (format) {
        case 3: case 6: case 8: case 9: return 2;
        case 10: case 11: return 4;
        case 14: return 8;
        case 15: case 16: return 16;
        default: return 1;
    }
}

// The bytes of a whole chain: every level max(1, size >> i), with its slices
// (3D) or six faces (cube maps).
uint32_t chainBytes(int16_t format, int16_t type, int32_t w, int32_t h, int32_t depth, int32_t mips) {
    const bool block = format == 14 || format == 15 || format == 16;
    int64_t total = 0;
    // The mip count excludes the full-size level, so 0 still gives one pass.
    for (int32_t i = 0; i <= mips; ++i) {
        int64_t x = std::max(1, w >> i), y = std::max(1, h >> i);
        // Partial blocks count as whole ones. Format 14 at 5 x 5 with 2 mips takes 2 x 2 blocks,
        // then one and one: 6 blocks of 8 bytes, 48 in all.
        if (block) x = (x + 3) / 4, y = (y + 3) / 4;
        // Depth halves with the level but the face count doesn't: an 8 x 4 x 6 volume of one-byte
        // pixels with 2 mips takes 192 + 24 + 2 = 218 bytes.
        const int64_t pieces = type == 1 ? std::max(1, depth >> i) : type == 2 ? 6 : 1;
        total += pieces * x * y * unitBytes(format);
    }
    return static_cast<uint32_t>(total);
}

ImageSpec image(int16_t format, int16_t type, int16_t w, int16_t h, int16_t depth, int16_t mips) {
    ImageSpec s;
    s.format = format;
    s.type = type;
    s.width = w;
    s.height = h;
    s.depth = depth;
    s.num_mipmaps = mips;
    s.size = chainBytes(format, type, w, h, depth, mips);
    return s;
}

struct BitmapSet {
    std::string name;
    std::vector<ImageSpec> images;
    bool shared = false;  // the external images' data in a resource map, one entry each
};

std::vector<BitmapSet> bitmapSets() {
    std::vector<BitmapSet> sets;
    {
        BitmapSet s{"formats_2d", {}, false};
        for (const int16_t format : {0, 1, 2, 3, 6, 8, 9, 10, 11, 17}) s.images.push_back(image(format, 0, 8, 4, 1, 2));
        // The last level is 2 x 2, smaller than a block, yet still takes a whole one.
        for (const int16_t format : {14, 15, 16}) s.images.push_back(image(format, 0, 8, 8, 1, 2));
        sets.push_back(s);
    }
    sets.push_back({"odd_sizes",
                    {image(0, 0, 13, 7, 1, 2), image(3, 0, 13, 7, 1, 0), image(6, 0, 13, 7, 1, 0),
                     image(14, 0, 5, 5, 1, 2), image(16, 0, 6, 6, 1, 0), image(17, 0, 9, 1, 1, 0),
                     image(11, 0, 5, 3, 1, 2), image(10, 0, 5, 3, 1, 0), image(15, 0, 5, 3, 1, 1)},
                    false});
    sets.push_back({"mip_chains",
                    {image(14, 0, 72, 72, 1, 6), image(11, 0, 48, 20, 1, 5), image(0, 0, 96, 96, 1, 6),
                     image(8, 0, 5, 3, 1, 2)},
                    false});
    sets.push_back({"volumes",
                    {image(0, 1, 8, 4, 6, 2), image(16, 1, 8, 8, 4, 2), image(11, 1, 4, 4, 4, 0),
                     image(14, 1, 4, 4, 2, 1), image(3, 1, 3, 5, 5, 2)},
                    false});
    sets.push_back({"cube_maps",
                    {image(11, 2, 4, 4, 1, 2), image(14, 2, 8, 8, 1, 3), image(15, 2, 4, 4, 1, 0),
                     image(0, 2, 2, 2, 1, 1), image(9, 2, 3, 3, 1, 1)},
                    false});
    {
        BitmapSet s{"shared",
                    {image(16, 0, 16, 16, 1, 0), image(11, 0, 48, 20, 1, 5), image(2, 0, 7, 7, 1, 0),
                     image(14, 2, 8, 8, 1, 3), image(0, 1, 8, 4, 6, 2), image(11, 0, 8, 8, 1, 0)},
                    true};
        // Leaves the last image internal, so this one tag mixes both kinds of storage.
        for (size_t k = 0; k + 1 < s.images.size(); ++k) s.images[k].internal = false;
        sets.push_back(s);
    }
    return sets;
}

// What one seed needs besides its flags and DDS. The vector runs parallel to the images and must
// hold as many elements as the count says, since it is indexed by image number.
struct BuiltSet {
    std::string name;
    Bytes map;
    Bytes shared;
    int32_t offset = 0;
    int32_t magic = 0;
    size_t images = 0;
    std::vector<bool> external;
};

BuiltSet build(const BitmapSet& set) {
    BuiltSet built;
    built.name = set.name;
    std::vector<ImageSpec> images = set.images;
    std::vector<Entry> entries;
    uint32_t at = 16;  // the resource map's data area
    for (size_t k = 0; k < images.size(); ++k) {
        if (images[k].internal) continue;
        // Entries are appended in image order and taken to be packed without padding, so the
        // running offset is where the data lands. In the shared set the first image takes 256
        // bytes at 16 and the second starts at 272.
        images[k].external_offset = at;
        entries.push_back({"ui\\shared\\" + std::to_string(k),
                           fixture::patternBytes(images[k].size, static_cast<uint8_t>(0x50 + k)).toString()});
        at += images[k].size;
    }
    fixture::MapBuilder b;
    const int tag = b.addBitmap("ui\\fuzz\\" + set.name, images);
    const fixture::BuiltMap map = b.build();
    built.map = map.bytes;
    built.shared = resourceMap(1, entries);
    built.offset = static_cast<int32_t>(map.layout.tag(tag).meta_offset);
    built.magic = static_cast<int32_t>(map.layout.magic);
    built.images = images.size();
    for (const ImageSpec& s : images) built.external.push_back(!s.internal);
    return built;
}

BuiltSet realistic() {
    const fixture::BuiltMap map = fixture::realisticMap({.kind = fixture::MapKind::Pc});
    BuiltSet built;
    built.name = "realistic";
    built.map = map.bytes;
    built.shared = resourceMap(1, {});
    // The tag is looked up by name, so its position in the fixture map may change.
    const int tag = map.layout.indexOf(fixture::names::bitmap);
    built.offset = static_cast<int32_t>(map.layout.tag(tag).meta_offset);
    built.magic = static_cast<int32_t>(map.layout.magic);
    built.images = map.layout.tag(tag).element_offsets.size();
    built.external.assign(built.images, false);
    return built;
}

// The export of each image, made on the seed's own files.
std::vector<std::string> exports(const BuiltSet& set) {
    fixture::TempDir dir;
    bitmap_class_RW rw(dir.write("bitmaps.map", set.shared), dir.write("a.map", set.map), set.offset, set.magic);
    rw.read();
    std::vector<std::string> out;
    for (size_t k = 0; k < set.images; ++k) {
        const auto dds = rw.extract_DDS(static_cast<int32_t>(k));
        // A failed export leaves an empty string in its place, which keeps the result's positions
        // equal to the image numbers.
        out.push_back(dds ? dds->toString() : std::string());
    }
    return out;
}

// The head is the flag byte and four words: meta offset, magic, map size and DDS size. The shared
// file comes last and has no size of its own; it is whatever follows the DDS.
std::string bitmapSeed(const BuiltSet& set, uint8_t flags, const std::string& dds) {
    std::string seed(1, static_cast<char>(flags));
    putWord(seed, static_cast<uint32_t>(set.offset));
    putWord(seed, static_cast<uint32_t>(set.magic));
    putWord(seed, static_cast<uint32_t>(set.map.size()));
    putWord(seed, static_cast<uint32_t>(dds.size()));
    seed += set.map.toString();
    seed += dds;
    seed += set.shared.toString();
    return seed;
}

int bitmapSeeds(const std::filesystem::path& folder) {
    platform::ScopedScriptedUi ui;
    std::vector<BuiltSet> sets;
    for (const BitmapSet& set : bitmapSets()) sets.push_back(build(set));
    sets.push_back(realistic());
    int count = 0;
    for (const BuiltSet& set : sets) {
        const std::vector<std::string> dds = exports(set);
        // The image number sits in the top five bits of the flag byte, so 32 is the limit: image
        // 31 gives 0xF8, and 32 would wrap to 0.
        for (size_t k = 0; k < set.images && k < 32; ++k) {
            const auto chosen = static_cast<uint8_t>(k << 3);
            // Flags: the record chosen, its own export; through the resource
            // map for a shared image; with the map file as the shared file.
            std::vector<uint8_t> flagSets = {chosen};
            // Image 1 of the shared set gives 0x08 and 0x0C; image 0 gives 0x00, 0x04 and 0x02.
            if (set.external[k]) flagSets.push_back(static_cast<uint8_t>(chosen | 4));
            if (k == 0) flagSets.push_back(static_cast<uint8_t>(chosen | 2));
            for (const uint8_t flags : flagSets) {
                char suffix[16];
                std::snprintf(suffix, sizeof suffix, "_%zu_%02x", k, flags);
                if (!writeSeed(folder / (set.name + suffix), bitmapSeed(set, flags, dds[k]))) return -1;
                ++count;
            }
        }
        // No shared file, and a DDS of another mip count: a refusal.
        std::string other = dds[0];
        // Byte 28 of a DDS file is the low byte of its mip count. The size test keeps a failed,
        // empty export from being indexed; that seed then goes out with no DDS. The set itself
        // must have at least one image for element 0 to exist.
        if (other.size() >= 32) other[28] = static_cast<char>(other[28] + 1);
        if (!writeSeed(folder / (set.name + "_refused"), bitmapSeed(set, 1, other))) return -1;
        ++count;
    }
    return count;
}

}  // namespace

int writeBitmapSeeds(const std::filesystem::path& root) {
    std::error_code ec;
    std::filesystem::create_directories(root / "fuzz_bitmaps", ec);
    std::filesystem::create_directories(root / "fuzz_resource_maps", ec);
    // Errors from creating the folders are not examined; a missing folder shows up as the first
    // seed that can't be opened. Both families run before either result is checked.
    const int bitmaps = bitmapSeeds(root / "fuzz_bitmaps");
    const int resources = resourceMapSeeds(root / "fuzz_resource_maps");
    if (bitmaps < 0 || resources < 0) {
        std::fprintf(stderr, "make_seeds: cannot write the bitmap or resource-map seeds in %s\n", root.c_str());
        return -1;
    }
    return bitmaps + resources;
}

}  // namespace fuzz_seeds
