/*
 * Checks the export of bitmap images to DDS buffers made of a 128-byte header followed by the
 * image's stored bytes. Each test builds a map with one bitmap tag, writes it and a separate
 * bitmaps file to a temporary folder, and reads the tag through bitmap_class_RW. extract_DDS then
 * takes the pixels from the map or from the bitmaps file, depending on the image, and returns null
 * when the range cannot be read.
 */
#include <gtest/gtest.h>

#include "platform/memory_block.h"
#include "rawdata/bitmap_class_rw.h"
#include "support/map_fixture.h"

namespace {

using fixture::Bytes;
using fixture::ImageSpec;

// Describes an image whose pixels lie in the map; the fields not set here keep the defaults of
// ImageSpec.
ImageSpec internalImage(uint32_t size, int16_t format = 11) {
    ImageSpec s;
    s.size = size;
    s.format = format;
    return s;
}

// Describes an image whose pixels lie in the bitmaps file. The range is not checked here, so tests
// can ask for impossible ones.
ImageSpec externalImage(uint32_t offset, uint32_t size) {
    ImageSpec s;
    s.internal = false;
    s.external_offset = offset;
    s.size = size;
    return s;
}

// A map with one bitmap tag, a shared bitmaps file, and the reader over them.
struct Exported {
    fixture::TempDir dir;
    fixture::BuiltMap map;
    // 256 bytes, so valid offsets end at 0xFF; the refusal cases below are built around this size.
    Bytes shared = fixture::patternBytes(0x100, 0xA0);
    platform::FolderItemPtr map_file, bitmaps_file;
    int tag = -1;
    std::unique_ptr<bitmap_class_RW> rw;

    explicit Exported(std::vector<ImageSpec> images) {
        fixture::MapBuilder b;
        tag = b.addBitmap("ui\\pictures", std::move(images));
        map = b.build();
        map_file = dir.write("a.map", map);
        bitmaps_file = dir.write("bitmaps.map", shared);
        // The reader needs the tag's place in the file and the map's magic, both taken from the
        // layout the builder reports. Both files must be on disk before read() runs.
        rw = std::make_unique<bitmap_class_RW>(bitmaps_file, map_file,
                                               static_cast<int32_t>(map.layout.tag(tag).meta_offset),
                                               static_cast<int32_t>(map.layout.magic));
        rw->read();
    }
    const fixture::BlobPlace& blob(int image) const {
        return map.layout.blob("tag" + std::to_string(tag) + ":image" + std::to_string(image));
    }
};

Bytes bytesOf(const platform::MemoryBlockPtr& block) { return Bytes(std::vector<uint8_t>(block->bytes())); }

TEST(DDSExport, HeaderThenExactlyThePixelBytes) {
    Exported e({internalImage(4096), internalImage(10), internalImage(0), internalImage(91, 0)});
    ASSERT_EQ(e.rw->image_info.size(), 4u);
    // Each length is 128 plus the stored size, for example 128 + 4096 = 4224. The size in the
    // record decides, not the dimensions: 4 x 4 pixels of 32 bits would be 64 bytes.
    const struct { int image; int64_t length; } cases[] = {{0, 4224}, {1, 138}, {2, 128}, {3, 219}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const auto dds = e.rw->extract_DDS(c.image);
        ASSERT_TRUE(dds);
        ASSERT_EQ(dds->size(), c.length);
        const Bytes out = bytesOf(dds);
        EXPECT_EQ(out.string(0, 4), "DDS ");
        EXPECT_EQ(out.u32(12), 4u);  // height
        EXPECT_EQ(out.u32(16), 4u);  // width
        // The pixel part is the image's data block and nothing that follows it.
        const uint32_t at = c.image == 2 ? 0 : e.blob(c.image).offset;
        // The image of size 0 skips the layout lookup and compares two empty strings.
        EXPECT_EQ(out.string(128, static_cast<size_t>(c.length - 128)),
                  e.map.bytes.string(at, static_cast<size_t>(c.length - 128)));
    }
}

TEST(DDSExport, SharedFlagTakesThePixelsFromTheBitmapsFile) {
    Exported e({externalImage(0x20, 16), internalImage(16)});
    const Bytes shared = bytesOf(e.rw->extract_DDS(0));
    ASSERT_EQ(shared.size(), 144u);
    EXPECT_EQ(shared.string(128, 16), e.shared.string(0x20, 16));
    const Bytes local = bytesOf(e.rw->extract_DDS(1));
    EXPECT_EQ(local.string(128, 16), e.map.bytes.string(e.blob(1).offset, 16));
}

TEST(DDSExport, DataEndingAtTheEndOfTheFile) {
    // 0xFE + 2 = 0x100, exactly the file's length, so this range must still be accepted.
    Exported e({externalImage(0xFE, 2)});
    const Bytes out = bytesOf(e.rw->extract_DDS(0));
    ASSERT_EQ(out.size(), 130u);
    EXPECT_EQ(out.string(128, 2), e.shared.string(0xFE, 2));
}

TEST(DDSExport, RefusesWhatItCannotCopy) {
    // 0xF0 + 0x20 = 0x110 passes the 0x100-byte file. The next two sums, 0x7FFFFFF0 + 16 and 0x10
    // + 0x7FFFFFFF, exceed a signed 32-bit number, and 0xFFFFFFF0 read as signed is -16, whose
    // range would end at 0.
    Exported e({externalImage(0xF0, 0x20), externalImage(0x7FFFFFF0, 16), externalImage(0x10, 0x7FFFFFFF),
                externalImage(0xFFFFFFF0u, 16), internalImage(16)});
    EXPECT_FALSE(e.rw->extract_DDS(0)) << "runs past the end of the bitmaps file";
    EXPECT_FALSE(e.rw->extract_DDS(1)) << "offset outside the file";
    EXPECT_FALSE(e.rw->extract_DDS(2)) << "huge size";
    EXPECT_FALSE(e.rw->extract_DDS(3)) << "negative offset";
    EXPECT_FALSE(e.rw->extract_DDS(-1));
    EXPECT_FALSE(e.rw->extract_DDS(5));

    // From here on the reader's own file handles are replaced, so the order matters: image 4 must
    // export before the map handle is swapped for a file that does not exist.
    e.rw->bitmaps_f.reset();
    EXPECT_FALSE(e.rw->extract_DDS(0)) << "no bitmaps file";
    EXPECT_TRUE(e.rw->extract_DDS(4)) << "the map file's images still export";
    e.rw->f = e.dir.item("missing.map");
    EXPECT_FALSE(e.rw->extract_DDS(4)) << "map file cannot be opened";
}

TEST(DDSExport, ChangesNoFile) {
    Exported e({internalImage(64), externalImage(0x10, 32)});
    e.rw->extract_DDS(0);
    e.rw->extract_DDS(1);
    // The files are read again from disk, so a stray write during the export would show up.
    EXPECT_EQ(fixture::TempDir::read(e.map_file->path()), e.map.bytes);
    EXPECT_EQ(fixture::TempDir::read(e.bitmaps_file->path()), e.shared);
}

}  // namespace
