// The bitmap records of a map file, decoded, exported and imported back:
//  - read_bitmaps decodes the records (2D, 3D, cube maps, every pixel format)
//    into whole pictures; one chosen record is decoded alone and must give
//    exactly the levels, slices, faces and picture sizes its record describes,
//    and must decode exactly when its whole chain lies within its file;
//  - the export (extract_DDS) of each of the first 16 records holds exactly
//    its stored bytes; imported back into the record, it leaves both files
//    byte for byte as they were, and it is taken (0) whenever the record is
//    one a DDS can describe (see importable);
//  - a fuzzed DDS imported into the chosen record, directly or through the
//    shared bitmaps file: a refusal changes no byte of either file; a success
//    changes only the record's words and the pixels, the resource map then
//    reads with every old entry, and the record exports what was imported.
//
// Input: a 17-byte head (a flag byte, the bitmap tag's meta offset, the magic,
// the map file's length, the DDS's length), then the map file, the DDS, and
// the shared bitmaps file (the rest). Flags: bits 0-1 the shared file (0 its
// own file, 1 none, 2 the map file itself); bit 2 import through the resource
// map; bits 3-7 the chosen record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bitmap/bitm_image.h"
#include "bitmap/cube_map.h"
#include "bitmap/h1_support_map.h"
#include "fuzz_support.h"
#include "platform/memory_block.h"
#include "platform/scripted_ui.h"
#include "rawdata/bitmap_class_rw.h"

namespace {

// Records exported and imported back per input (the rest are decoded only).
constexpr size_t kRoundTrips = 16;

std::string slurp(const platform::FolderItemPtr& file) {
    if (!file) return {};
    std::ifstream in(file->path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k)
        v |= static_cast<uint32_t>(at + k < bytes.size() ? static_cast<uint8_t>(bytes[at + k]) : 0) << (8 * k);
    return v;
}

void putLe(std::string& bytes, int64_t at, uint32_t value, int width) {
    for (int k = 0; k < width; ++k) {
        const int64_t p = at + k;
        if (p >= 0 && p < static_cast<int64_t>(bytes.size())) bytes[static_cast<size_t>(p)] = static_cast<char>(value >> (8 * k));
    }
}

// The stored layout of each pixel format, written out here as the published
// formats define it: bytes per pixel, or per 4 x 4 block.
struct Layout {
    bool known = false;
    bool block = false;
    int64_t unit = 0;
    bool pair = false;  // decodes into an image and a mask
};

Layout layoutOf(int16_t format) {
    switch (format) {
        case 0: case 1: case 17: return {true, false, 1, false};
        case 2: return {true, false, 1, true};
        case 3: return {true, false, 2, true};
        case 6: return {true, false, 2, false};
        case 8: case 9: return {true, false, 2, true};
        case 10: return {true, false, 4, false};
        case 11: return {true, false, 4, true};
        case 14: return {true, true, 8, false};
        case 15: case 16: return {true, true, 16, true};
        default: return {};
    }
}

// floor(size / 2^level) for a size of 0 or more.
int32_t halved(int32_t size, int32_t level) { return level >= 31 ? 0 : size >> level; }
int32_t atLeastOne(int32_t size) { return size < 1 ? 1 : size; }
int32_t slices(int32_t depth, int32_t level) { return depth < 1 ? 1 : atLeastOne(halved(depth, level)); }

int64_t levelBytes(const Layout& layout, int32_t w, int32_t h) {
    int64_t x = atLeastOne(w), y = atLeastOne(h);
    if (layout.block) x = (x + 3) / 4, y = (y + 3) / 4;
    return x * y * layout.unit;
}

// Bytes of the record's whole chain (every level, with its slices or faces);
// stops once past `limit`.
int64_t chainBytes(const bitm_image_info& r, const Layout& layout, int64_t limit) {
    int64_t total = 0;
    for (int32_t i = 0; i <= std::max<int32_t>(r.num_mipmaps, 0) && total <= limit; ++i) {
        const int64_t pieces = r.type == 1 ? slices(r.depth, i) : r.type == 2 ? 6 : 1;
        total += pieces * levelBytes(layout, halved(r.width, i), halved(r.height, i));
    }
    return total;
}

void requirePicture(const platform::PicturePtr& p, int32_t w, int32_t h, const char* what) {
    fuzz::require(p && p->width() == w && p->height() == h, what);
}

// One decoded level: its picture sizes, its mask, its further slices.
void requireLevel(const bitm_image& level, const Layout& layout, int32_t w, int32_t h, size_t layers) {
    requirePicture(level.image, w, h, "a decoded level has another size than its record gives");
    fuzz::require(level.composite == level.image, "a decoded level's composite is not its image");
    if (layout.pair) {
        requirePicture(level.mask, w, h, "a decoded level's mask has another size than its image");
        fuzz::require(level.mask_flag && level.image->mask() == level.mask, "a decoded level's mask is not attached");
    } else {
        fuzz::require(!level.mask && !level.mask_flag, "a format without alpha decoded a mask");
    }
    fuzz::require(level.layers.size() == layers, "a decoded level has another number of slices than its record");
    for (const auto& layer : level.layers) {
        fuzz::require(layer != nullptr, "a decoded slice is missing");
        requireLevel(*layer, layout, w, h, 0);
    }
}

// The record decoded alone: nothing when its chain does not lie within its
// file, else every level its record describes.
void decodeAlone(bitmap_class_RW& rw, int32_t index, const platform::FolderItemPtr& source, int64_t sourceLength) {
    const bitm_image_info r = *rw.image_info[static_cast<size_t>(index)];
    rw.read_bitmap(index);
    const Layout layout = layoutOf(r.format);
    const bool decodable = source && layout.known && r.type >= 0 && r.type <= 2 && r.width >= 0 && r.height >= 0;
    const bool fits = r.offset >= 0 && r.offset <= sourceLength &&
                      chainBytes(r, layout, sourceLength - r.offset) <= sourceLength - r.offset;
    const size_t decoded = rw.images.size() + rw.cube_images.size();
    if (r.type < 0 || r.type > 2) {
        fuzz::require(decoded == 0, "a record of an unknown type decoded");
        return;
    }
    fuzz::require(decoded == (decodable && fits ? 1u : 0u),
                  decoded ? "a record decoded whose data do not lie within its file"
                          : "a record whose data lie within its file did not decode");
    if (!decoded) return;
    const size_t mips = static_cast<size_t>(std::max<int32_t>(r.num_mipmaps, 0));
    if (r.type == 2) {
        fuzz::require(rw.images.empty() && rw.cube_images[0] && rw.cube_images[0]->face &&
                          rw.cube_images[0]->face->size() == 6,
                      "a cube map did not decode into six faces");
        for (const auto& face : *rw.cube_images[0]->face) {
            fuzz::require(face && face->mip_maps.size() == mips, "a cube face has another number of levels");
            requireLevel(*face, layout, atLeastOne(r.width), atLeastOne(r.height), 0);
            for (size_t i = 1; i <= mips; ++i)
                requireLevel(*face->mip_maps[i - 1], layout, atLeastOne(halved(r.width, static_cast<int32_t>(i))),
                             atLeastOne(halved(r.height, static_cast<int32_t>(i))), 0);
        }
        return;
    }
    fuzz::require(rw.cube_images.empty() && rw.images[0], "a 2D or 3D record did not decode into one image");
    const bitm_image& top = *rw.images[0];
    fuzz::require(top.mip_maps.size() == mips, "a decoded image has another number of levels than its record");
    for (size_t i = 0; i <= mips; ++i) {
        const auto level = static_cast<int32_t>(i);
        const bitm_image& at = i == 0 ? top : *top.mip_maps[i - 1];
        if (i > 0) fuzz::require(at.mip_maps.empty(), "a mip level has mip levels of its own");
        const size_t layers = r.type == 1 ? static_cast<size_t>(slices(r.depth, level)) - 1 : 0;
        requireLevel(at, layout, atLeastOne(halved(r.width, level)), atLeastOne(halved(r.height, level)), layers);
    }
}

// Every picture read_bitmaps made is whole.
void requireWhole(const bitm_image& image) {
    fuzz::require(image.image && image.image->width() >= 1 && image.image->height() >= 1, "a decoded picture is empty");
    if (image.mask)
        requirePicture(image.mask, image.image->width(), image.image->height(), "a mask differs in size from its image");
    for (const auto& mip : image.mip_maps) fuzz::require(mip != nullptr, "a mip level is missing"), requireWhole(*mip);
    for (const auto& layer : image.layers) fuzz::require(layer != nullptr, "a slice is missing"), requireWhole(*layer);
}

struct Files {
    platform::FolderItemPtr map, shared;  // shared may be none, or the map file itself
    bool sharedIsMap = false;
    std::string mapBytes, sharedBytes;

    const platform::FolderItemPtr& source(const bitm_image_info& r) const {
        return (r.flags & bitm_image_info::external_flag) != 0 ? shared : map;
    }
    const std::string& sourceBytes(const bitm_image_info& r) const {
        return (r.flags & bitm_image_info::external_flag) != 0 && !sharedIsMap ? sharedBytes : mapBytes;
    }
    bool unchanged() const {
        return slurp(map) == mapBytes && (!shared || sharedIsMap || slurp(shared) == sharedBytes);
    }
};

bool meet(int64_t start, int64_t count, int64_t from, int64_t size) {
    return count > 0 && size > 0 && start < from + size && from < start + count;
}

// A record the export describes in a form the import takes back: a size of at
// least one pixel, a size word of 0 or more whose bytes lie within the file,
// and not over the tag's own header or records; and (a cube map of several
// levels, which the header gives no level count) the bytes of every level.
bool importable(const bitmap_class_RW& rw, const bitm_image_info& r, const Files& files) {
    const auto sourceLength = static_cast<int64_t>(files.sourceBytes(r).size());
    if (r.width < 1 || r.height < 1 || r.size < 0) return false;
    if (r.offset < 0 || int64_t{r.offset} + r.size > sourceLength) return false;
    if (files.source(r) == files.map &&
        (meet(r.offset, r.size, rw.offset, 108) ||
         meet(r.offset, r.size, rw.header->image_offset, 48 * static_cast<int64_t>(rw.image_info.size()))))
        return false;
    const Layout layout = layoutOf(r.format);
    if (r.type == 2 && r.num_mipmaps >= 1 && layout.known && chainBytes(r, layout, r.size) > r.size) return false;
    return true;
}

// Export and import back: the DDS holds the header and exactly the stored bytes.
void roundTrip(bitmap_class_RW& rw, int32_t index, const Files& files, const char* importFailed) {
    const bitm_image_info r = *rw.image_info[static_cast<size_t>(index)];
    const platform::FolderItemPtr& source = files.source(r);
    const std::string& bytes = files.sourceBytes(r);
    const auto length = static_cast<int64_t>(bytes.size());
    const int64_t size = std::max<int32_t>(r.size, 0);
    const auto dds = rw.extract_DDS(index);
    const bool within = size == 0 || (r.offset >= 0 && r.offset + size <= length);
    if (!dds) {
        fuzz::require(!source || !within, "extract_DDS refused a record whose data lie within its file");
        return;
    }
    fuzz::require(source && within, "extract_DDS exported data from outside the file");
    fuzz::require(dds->size() == 128 + size, "an exported DDS is not its header and the record's size");
    fuzz::require(dds->stringValue(0, 4) == "DDS ", "an exported DDS has no magic");
    if (size > 0)
        fuzz::require(dds->stringValue(128, size) == bytes.substr(static_cast<size_t>(r.offset), static_cast<size_t>(size)),
                      "an exported DDS does not hold the record's stored bytes");
    const int32_t back = rw.inject_DDS(index, dds, false, "fuzz\\export");
    fuzz::require(files.unchanged(), "importing an export back changed a file");
    if (importable(rw, r, files)) fuzz::require(back == bitmap_class_RW::dds_done, importFailed);
}

bool sameRecord(const bitm_image_info& a, const bitm_image_info& b) {
    return a.width == b.width && a.height == b.height && a.depth == b.depth && a.type == b.type &&
           a.format == b.format && a.flags == b.flags && a.num_mipmaps == b.num_mipmaps && a.offset == b.offset &&
           a.size == b.size && a.position == b.position;
}

// The fuzzed DDS imported into record `index`.
void importFuzzed(bitmap_class_RW& rw, int32_t index, const platform::MemoryBlockPtr& dds, bool viaSupportMap,
                  Files& files) {
    const bool inRange = index < static_cast<int64_t>(rw.image_info.size());
    const bitm_image_info before = inRange ? *rw.image_info[static_cast<size_t>(index)] : bitm_image_info();
    H1SupportMap::SupportMap oldShared;
    const bool sharedRead = viaSupportMap && files.shared && oldShared.read(files.shared);

    const int32_t result = rw.inject_DDS(index, dds, viaSupportMap, "fuzz\\image");
    if (result != bitmap_class_RW::dds_done) {
        fuzz::require(files.unchanged(), "a refused DDS import changed a file");
        if (inRange) fuzz::require(sameRecord(*rw.image_info[static_cast<size_t>(index)], before),
                                   "a refused DDS import changed the record");
        return;
    }
    fuzz::require(inRange, "a DDS import into a record that does not exist succeeded");
    const std::string ddsBytes = dds->toString();
    const auto L = static_cast<int64_t>(ddsBytes.size()) - 128;
    const std::string payload = ddsBytes.substr(128);
    const auto width = static_cast<int16_t>(le32(ddsBytes, 16)), height = static_cast<int16_t>(le32(ddsBytes, 12));
    fuzz::require(L >= 0 && L <= before.size, "a DDS import took more bytes than the record holds");
    fuzz::require(width == before.width && height == before.height, "a DDS import of another size succeeded");

    // What the files must hold now: the pixels where the record says, then
    // the record's words.
    std::string map = files.mapBytes;
    std::string shared = files.sharedBytes;
    int32_t newOffset = before.offset;
    if (viaSupportMap) {
        fuzz::require(sharedRead, "a DDS import appended to a bitmaps file that does not read");
        fuzz::require(files.shared && !files.sharedIsMap, "a DDS import appended to the map file itself");
        H1SupportMap::SupportMap now;
        fuzz::require(now.read(files.shared), "a DDS import left a bitmaps file that does not read");
        fuzz::require(now.TagCache.size() == oldShared.TagCache.size() + 1, "a DDS import did not add one entry");
        for (size_t k = 0; k < oldShared.TagCache.size(); ++k) {
            const auto& was = *oldShared.TagCache[k];
            const auto& is = *now.TagCache[k];
            fuzz::require(is.Path == was.Path && is.Size == was.Size && is.Offset == was.Offset &&
                              is.Data->toString() == was.Data->toString(),
                          "a DDS import changed an old entry of the bitmaps file");
        }
        const auto& added = *now.TagCache.back();
        fuzz::require(added.Data->toString() == payload, "the new entry of the bitmaps file is not the imported pixels");
        newOffset = added.Offset;
        putLe(map, int64_t{before.position} + 14, static_cast<uint16_t>(before.flags), 2);
        putLe(map, int64_t{before.position} + 24, static_cast<uint32_t>(newOffset), 4);
        shared = slurp(files.shared);
    } else {
        std::string& data = (before.flags & bitm_image_info::external_flag) != 0 && !files.sharedIsMap ? shared : map;
        data.replace(static_cast<size_t>(before.offset), static_cast<size_t>(L), payload);
    }
    putLe(map, int64_t{before.position} + 4, static_cast<uint16_t>(width), 2);
    putLe(map, int64_t{before.position} + 6, static_cast<uint16_t>(height), 2);
    putLe(map, int64_t{before.position} + 28, static_cast<uint32_t>(L), 4);
    fuzz::require(slurp(files.map) == map, "a DDS import changed the map file beyond the record and its pixels");
    if (files.shared && !files.sharedIsMap)
        fuzz::require(slurp(files.shared) == shared, "a DDS import changed the bitmaps file beyond the pixels");
    files.mapBytes = map;
    files.sharedBytes = shared;

    // Read again, the record is the one imported and exports the imported pixels.
    bitmap_class_RW again(rw.bitmaps_f, rw.f, rw.offset, rw.magic);
    again.read();
    fuzz::require(again.image_info.size() == rw.image_info.size(), "a DDS import changed the number of records");
    const bitm_image_info& r = *again.image_info[static_cast<size_t>(index)];
    fuzz::require(r.width == width && r.height == height && r.size == L && r.offset == newOffset &&
                      r.format == before.format && r.type == before.type && r.num_mipmaps == before.num_mipmaps,
                  "the record read back is not the one imported");
    const auto exported = again.extract_DDS(index);
    fuzz::require(exported != nullptr, "a record just imported does not export");
    fuzz::require(exported->stringValue(128, L) == payload, "a record just imported exports other pixels");
    roundTrip(again, index, files, "a record just imported does not import its export back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Params head(data, size);
    const uint8_t flags = head.u8();
    const int32_t offset = head.i32();
    const int32_t magic = head.i32();
    const uint32_t mapWord = head.u32();
    const uint32_t ddsWord = head.u32();
    const size_t mapLength = std::min<size_t>(mapWord, size);
    const size_t ddsLength = std::min<size_t>(ddsWord, size - mapLength);
    platform::ScopedScriptedUi ui;
    ui->recordWindowChanges = false;  // the progress ticks are not looked at

    Files files;
    files.map = fuzz::writeInput("in.map", data, mapLength);
    files.mapBytes.assign(reinterpret_cast<const char*>(data), mapLength);
    const auto dds = platform::MemoryBlock::fromString(
        std::string(reinterpret_cast<const char*>(data + mapLength), ddsLength));
    const size_t sharedLength = size - mapLength - ddsLength;
    switch (flags & 3) {
        case 0:
            files.shared = fuzz::writeInput("bitmaps.map", data + mapLength + ddsLength, sharedLength);
            files.sharedBytes.assign(reinterpret_cast<const char*>(data + mapLength + ddsLength), sharedLength);
            break;
        case 2:
            files.shared = files.map;
            files.sharedIsMap = true;
            break;
        default: break;
    }

    bitmap_class_RW rw(files.shared, files.map, offset, magic);
    rw.read();
    rw.read_bitmaps();
    fuzz::require(rw.images.size() + rw.cube_images.size() <= rw.image_info.size(), "more images than records");
    for (const auto& image : rw.images) fuzz::require(image != nullptr, "a decoded image is missing"), requireWhole(*image);
    for (const auto& cube : rw.cube_images) {
        fuzz::require(cube && cube->face && cube->face->size() == 6, "a cube map without six faces");
        for (const auto& face : *cube->face) fuzz::require(face != nullptr, "a cube face is missing"), requireWhole(*face);
    }

    const auto chosen = static_cast<int32_t>(flags >> 3);
    if (chosen < static_cast<int64_t>(rw.image_info.size())) {
        const bitm_image_info& r = *rw.image_info[static_cast<size_t>(chosen)];
        decodeAlone(rw, chosen, files.source(r), static_cast<int64_t>(files.sourceBytes(r).size()));
    }
    for (size_t i = 0; i < rw.image_info.size() && i < kRoundTrips; ++i)
        roundTrip(rw, static_cast<int32_t>(i), files, "an exported DDS does not import back");

    importFuzzed(rw, chosen, dds, (flags & 4) != 0, files);
    fuzz::require(ui->openWindowCount() == 0, "a bitmap operation left a window open");
    return 0;
}
