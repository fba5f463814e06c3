/*
 * Checks the import of DDS buffers into bitmap images. inject_DDS first validates the buffer
 * against the image's record and returns 0 or a negative code. It then takes one of two paths,
 * chosen by its third argument: overwriting the existing pixels in place, or appending a new entry
 * to the shared bitmaps file and pointing the record at it. The tests compare both files on disk
 * with the bytes they were built from, so a refused import must leave no trace and an accepted one
 * must change the expected bytes and no others.
 */
#include <gtest/gtest.h>

#include <functional>

#include "bitmap/dds_header.h"
#include "bitmap/h1_support_map.h"
#include "platform/binary_stream.h"
#include "platform/memory_block.h"
#include "rawdata/bitmap_class_rw.h"
#include "support/map_fixture.h"
#include "support/resource_map_fixture.h"

namespace {

using fixture::Bytes;
using fixture::ImageSpec;

// Makes a square image kept in the map file. The byte count is given separately and need not match
// the dimensions, which some images in the fixture rely on.
ImageSpec spec(int16_t format, int16_t type, int16_t size_px, uint32_t bytes) {
    ImageSpec s;
    s.format = format;
    s.type = type;
    s.width = s.height = size_px;
    s.size = bytes;
    return s;
}

constexpr uint32_t kSharedAt = 16;  // the shared image's data: the first entry of the bitmaps file

// Images: 0 A8R8G8B8 8x8 (256 bytes), 1 shared DXT4_5 16x16 (256), 2 DXT1 cube
// map (64), 3 DXT2_3 3D (64), 4 X8R8G8B8 (64), 5 R5G6B5 (32), 6 A8R8G8B8 of 10
// bytes, 7 A8 13x7 with 2 mip levels (91 + 18 + 3 bytes), 8 DXT4_5 cube map 8x8
// with 1 mip level (6 x 64 + 6 x 16 bytes).
struct Injected {
    fixture::TempDir dir;
    fixture::BuiltMap map;
    Bytes shared;
    platform::FolderItemPtr map_file, bitmaps_file;
    std::unique_ptr<bitmap_class_RW> rw;

    Injected() {
        fixture::MapBuilder b;
        ImageSpec external = spec(16, 0, 16, 256);
        // Marks the image as kept in the bitmaps file, so its offset counts from the start of that
        // file and not of the map.
        external.internal = false;
        external.external_offset = kSharedAt;
        ImageSpec a8 = spec(0, 0, 13, 112);
        a8.height = 7;
        // The levels are 13 x 7, 6 x 3 and 3 x 1: each side is halved and rounded down, giving 91
        // + 18 + 3 = 112 bytes.
        a8.num_mipmaps = 2;
        ImageSpec cube = spec(16, 2, 8, 480);
        // At 8 x 8 a face takes four 16-byte blocks, at 4 x 4 one block, so six faces need 384 +
        // 96 = 480 bytes.
        cube.num_mipmaps = 1;
        const int tag = b.addBitmap("ui\\pictures", {spec(11, 0, 8, 256), external, spec(14, 2, 8, 64),
                                                     spec(15, 1, 8, 64), spec(10, 0, 4, 64), spec(6, 0, 4, 32),
                                                     spec(11, 0, 4, 10), a8, cube});
        map = b.build();
        // The first entry is 256 bytes long, the size of image 1, and the second follows it, so a
        // write running past the image would hit other data.
        shared = resourceMap({{"old\\one", fixture::patternBytes(256, 0x91).toString()}, {"old\\two", "22"}});
        map_file = dir.write("a.map", map);
        bitmaps_file = dir.write("bitmaps.map", shared);
        // Both files must exist before the reader is used, and read() must run before record() can
        // find any image.
        rw = std::make_unique<bitmap_class_RW>(bitmaps_file, map_file,
                                               static_cast<int32_t>(map.layout.tag(tag).meta_offset),
                                               static_cast<int32_t>(map.layout.magic));
        rw->read();
    }

    static Bytes resourceMap(const std::vector<fixture::ResourceEntry>& entries) {
        // The qualifier is needed: inside the struct the plain name means this member, which takes
        // one argument.
        return fixture::resourceMap(1, entries);
    }

    // Refers to the reader's own record in memory, not to a copy, so its values may change after
    // an import. An index outside 0 to 8 throws.
    const bitm_image_info& record(int i) const { return *rw->image_info.at(static_cast<size_t>(i)); }
    // Reads the file again on each call, so it shows what is on disk now.
    Bytes mapNow() const { return fixture::TempDir::read(map_file->path()); }
    Bytes sharedNow() const { return fixture::TempDir::read(bitmaps_file->path()); }
    // Compares the disk with the bytes kept in map and shared. A test that alters one of them on
    // purpose must write the same bytes to the file, or this reports a change.
    bool unchanged() const { return mapNow() == map.bytes && sharedNow() == shared; }

    // A DDS as the export writes it for image i, `payload` bytes of pixels,
    // with the header changed by `edit`.
    platform::MemoryBlockPtr dds(int i, size_t payload, const std::function<void(DDS_Header&)>& edit = {}) const {
        // The header comes from the record, so without an edit it agrees with the image; the
        // payload may still be shorter than the image's size.
        DDS_Header h = DDS_Header::for_image(record(i));
        if (edit) edit(h);
        auto buffer = platform::MemoryBlock::create();
        auto out = platform::BinaryStream::overMemory(buffer);
        h.write(*out);
        // The pattern starts from another value than that of the shared entry, which makes
        // injected pixels distinguishable from the old ones.
        out->write(fixture::patternBytes(payload, 0xC3).toString());
        return buffer;
    }
};

using Edit = std::function<void(DDS_Header&)>;

// Each case breaks one property of a header that otherwise fits, and the code tells which check
// refused it. The order shows where two things are wrong: 257 bytes for a 256-byte image with a
// bad magic gives -2, so size is tested before magic. A payload shorter than the image is
// accepted, as the many 16-byte ones show.
TEST(DDSImport, ChecksInOrder) {
    // The codes in the table: -2 too many bytes, -3 magic, -4 a side too large or not positive, -9
    // a side too small, -5 another pixel format, -11 no DXT code for a DXT image, -10 another mip
    // count or depth, -12 another pixel width, -6 not a cube map, -7 not a volume.
    const struct { const char* what; int image; int payload; Edit edit; int32_t code; } cases[] = {
        {"exact size passes", 0, 256, {}, 0},
        {"one byte more, even without magic", 0, 257, [](DDS_Header& h) { h.magic = "XXXX"; }, -2},
        {"magic", 0, 16, [](DDS_Header& h) { h.magic = "dds "; }, -3},
        {"wider", 0, 16, [](DDS_Header& h) { h.width = 9; }, -4},
        {"taller", 0, 16, [](DDS_Header& h) { h.height = 9; }, -4},
        {"narrower", 0, 16, [](DDS_Header& h) { h.width = 7; }, -9},
        {"shorter", 0, 16, [](DDS_Header& h) { h.height = 4; }, -9},
        {"width 0", 0, 16, [](DDS_Header& h) { h.width = 0; }, -4},
        {"negative height", 0, 16, [](DDS_Header& h) { h.height = -1; }, -4},
        {"A8R8G8B8 without alpha flag", 0, 16, [](DDS_Header& h) { h.pf_flags = 0x40; }, -5},
        {"A8R8G8B8 wrong red mask", 0, 16, [](DDS_Header& h) { h.red_mask = 0xFF; }, -5},
        {"A8R8G8B8 bit count 16", 0, 16, [](DDS_Header& h) { h.bit_count = 16; }, -5},
        {"DXT5 into A8R8G8B8", 0, 16, [](DDS_Header& h) { h.pf_flags = 4; h.four_cc = "DXT5"; }, -5},
        {"other code into A8R8G8B8", 0, 16, [](DDS_Header& h) { h.pf_flags = 4; h.four_cc = "ABCD"; }, 0},
        {"DXT5 into DXT4_5", 1, 64, [](DDS_Header& h) { h.four_cc = "DXT5"; }, 0},
        {"DXT3 into DXT4_5", 1, 64, [](DDS_Header& h) { h.four_cc = "DXT3"; }, -5},
        {"lowercase dxt5: not a DXT code", 1, 64, [](DDS_Header& h) { h.four_cc = "dxt5"; }, -11},
        {"DXT4 into DXT4_5", 1, 64, [](DDS_Header& h) { h.four_cc = "DXT4"; }, 0},
        {"no code flag into DXT", 1, 64, [](DDS_Header& h) { h.pf_flags = 0; h.red_mask = 7; }, -11},
        {"DX10 into DXT4_5", 1, 64, [](DDS_Header& h) { h.four_cc = "DX10"; }, -11},
        {"ATI2 into DXT1", 2, 32, [](DDS_Header& h) { h.four_cc = "ATI2"; }, -11},
        {"no code into DXT2_3", 3, 32, [](DDS_Header& h) { h.four_cc = std::string(4, '\0'); }, -11},
        {"one level into 3", 7, 91, [](DDS_Header& h) { h.mip_map_count = 0; }, -10},
        {"mip count 2 into 3 levels", 7, 91, [](DDS_Header& h) { h.mip_map_count = 2; }, -10},
        {"mip count 3 into 3 levels", 7, 112, {}, 0},
        {"mips into a record without", 0, 16, [](DDS_Header& h) { h.mip_map_count = 2; }, -10},
        {"cube without count, every level", 8, 480, {}, 0},
        {"cube without count, level 0 only", 8, 384, {}, -10},
        {"cube with its count", 8, 384, [](DDS_Header& h) { h.mip_map_count = 2; }, 0},
        {"cube with another count", 8, 480, [](DDS_Header& h) { h.mip_map_count = 1; }, -10},
        {"volume of another depth", 3, 32, [](DDS_Header& h) { h.depth = 4; }, -10},
        {"volume depth 0 as 1", 3, 32, [](DDS_Header& h) { h.depth = 0; }, 0},
        {"A8R8G8B8 DDS into A8", 7, 112, [](DDS_Header& h) {
             // This header describes 32 bits per pixel where the image stores 8, hence -12. For
             // the same image, 8-bit luminance passes, and so does a bit count of 0 under flag
             // 0x40, while 16 bits are refused.
             h.pf_flags = 0x41; h.bit_count = 32; h.red_mask = 0xFF0000; h.green_mask = 0xFF00; h.blue_mask = 0xFF;
             h.alpha_mask = 0xFF000000u; }, -12},
        {"luminance DDS into A8", 7, 112, [](DDS_Header& h) { h.pf_flags = 0x20000; h.red_mask = 0xFF; h.alpha_mask = 0; }, 0},
        {"older A8 form", 7, 112, [](DDS_Header& h) { h.pf_flags = 0x40; h.bit_count = 0; h.alpha_mask = 0; }, 0},
        {"16 bits into A8", 7, 112, [](DDS_Header& h) { h.bit_count = 16; }, -12},
        {"cube 0x200 without faces", 2, 32, [](DDS_Header& h) { h.caps2 = 0x200; }, 0},
        {"cube faces without 0x200", 2, 32, [](DDS_Header& h) { h.caps2 = 0xFC00; }, -6},
        {"DXT1 into cube of DXT1", 2, 32, {}, 0},
        {"DXT2 into DXT2_3 volume", 3, 32, [](DDS_Header& h) { h.four_cc = "DXT2"; }, 0},
        {"volume without caps2 bit", 3, 32, [](DDS_Header& h) { h.caps2 = 0; }, -7},
        {"volume without depth flag", 3, 32, [](DDS_Header& h) { h.flags &= ~DDS_Header::flag_depth; }, -7},
        {"X8R8G8B8 without alpha", 4, 64, [](DDS_Header& h) { h.pf_flags = 0x40; h.alpha_mask = 0; }, 0},
        {"X8R8G8B8 wrong blue", 4, 64, [](DDS_Header& h) { h.blue_mask = 0; }, -5},
        {"R5G6B5 with alpha mask", 5, 32, [](DDS_Header& h) { h.alpha_mask = 0x8000; }, -5},
        {"other code into R5G6B5", 5, 32, [](DDS_Header& h) { h.pf_flags = 4; h.four_cc = "ATI2"; }, 0},
        {"other code, no bit count, into R5G6B5", 5, 32,
         [](DDS_Header& h) { h.pf_flags = 4; h.four_cc = "ATI2"; h.bit_count = 0; }, -12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh set of files for each case, because an accepted import changes the map or the
        // bitmaps file.
        Injected t;
        // False selects the in-place path, so no case here depends on the layout of the bitmaps
        // file. For a cube map without a mip count, the payload has to settle the number of
        // levels: 480 bytes cover both and pass, 384 cover the first and give -10.
        EXPECT_EQ(t.rw->inject_DDS(c.image, t.dds(c.image, static_cast<size_t>(c.payload), c.edit), false, "n"), c.code);
        // Validation has to finish before the first write, since nothing is rolled back in the
        // files compared here.
        if (c.code != 0) {
            EXPECT_TRUE(t.unchanged());
        }
    }
}

TEST(DDSImport, BuffersWithoutAWholeHeaderAreRefused) {
    Injected t;
    // The magic is right but the rest of the header is missing, which is reported with the same
    // code as a wrong magic.
    EXPECT_EQ(t.rw->inject_DDS(0, platform::MemoryBlock::fromString("DDS "), false, "n"), -3);
    // Image 0 lies in the map, which would give -8 on the resource-map path; -3 shows that the
    // header is looked at first.
    EXPECT_EQ(t.rw->inject_DDS(0, platform::MemoryBlock::create(), true, "n"), -3);
    EXPECT_EQ(t.rw->inject_DDS(0, nullptr, false, "n"), -1);
    // The images are numbered 0 to 8, so 9 is the first index past the end.
    EXPECT_EQ(t.rw->inject_DDS(9, t.dds(0, 16), false, "n"), -1);
    EXPECT_EQ(t.rw->inject_DDS(-1, t.dds(0, 16), false, "n"), -1);
    EXPECT_TRUE(t.unchanged());
}

TEST(DDSImport, DirectPathOverwritesTheDataAndTheRecord) {
    Injected t;
    // A copy, so that the values from before the import stay available for comparison.
    const bitm_image_info before = t.record(0);
    const auto dds = t.dds(0, 64);
    ASSERT_EQ(t.rw->inject_DDS(0, dds, false, "n"), 0);
    const Bytes now = t.mapNow();
    Bytes expected = t.map.bytes;
    // The pixels start at byte 128 of the buffer, right after the header. 64 of the image's 256
    // bytes are replaced and the other 192 keep their old values.
    expected.putString(static_cast<size_t>(before.offset), dds->stringValue(128, 64));
    // Within the record, the width is at byte 4, the height at 6 and the size at 28. Width and
    // height are written as 8 again, while the size drops from 256 to 64.
    expected.putU16(static_cast<size_t>(before.position) + 4, 8);
    expected.putU16(static_cast<size_t>(before.position) + 6, 8);
    expected.putU32(static_cast<size_t>(before.position) + 28, 64);
    EXPECT_EQ(now, expected);  // nothing else changed, the old data's tail included
    EXPECT_EQ(t.sharedNow(), t.shared);
    // The in-memory record keeps its old values.
    EXPECT_EQ(t.record(0).width, before.width);
    EXPECT_EQ(t.record(0).size, before.size);
}

TEST(DDSImport, PartialLastWordWritesNoByteBeyondThePayload) {
    Injected t;
    // Six bytes are one 4-byte word and half of another, so copying in whole words would spill two
    // bytes into the old data.
    const auto dds = t.dds(0, 6);
    ASSERT_EQ(t.rw->inject_DDS(0, dds, false, "n"), 0);
    const Bytes now = t.mapNow();
    const auto at = static_cast<size_t>(t.record(0).offset);
    EXPECT_EQ(now.string(at, 6), dds->stringValue(128, 6));
    // 256 - 6 = 250 bytes of the old pixels must survive.
    EXPECT_EQ(now.string(at + 6, 250), t.map.bytes.string(at + 6, 250));
    EXPECT_EQ(now.u32(static_cast<size_t>(t.record(0).position) + 28), 6u);
}

TEST(DDSImport, ExportedBufferImportsBackUnchanged) {
    Injected t;
    // The imports run one after another on the same files, so an image that damaged a neighbour
    // would be noticed in the final comparison.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(i);
        const auto dds = t.rw->extract_DDS(i);
        ASSERT_TRUE(dds);
        EXPECT_EQ(dds->size(), 128 + t.record(i).size);
        EXPECT_EQ(t.rw->inject_DDS(i, dds, false, "n"), 0);
    }
    EXPECT_TRUE(t.unchanged());
}

// Every format, odd sizes and whole mip chains: the export holds exactly the
// image's bytes, and importing it back into the same image changes no byte of
// either file.
TEST(DDSImport, ExportImportRoundTripsEveryFormat) {
    // One image described by its record fields, with the byte count of its whole chain and the
    // file that holds it.
    struct Case {
        const char* name;
        int16_t format, type, width, height, depth, mips;
        uint32_t bytes;  // of the whole chain, worked out by hand
        bool shared;
    };
    // Sides halve and round down, with a minimum of 1: 48 x 20 becomes 24 x 10, 12 x 5, 6 x 2, 3 x
    // 1 and 1 x 1. DXT levels round up to whole blocks: 72 pixels give 18 blocks a side, then 9,
    // 5, 3, 1, 1 and 1, so 324 + 81 + 25 + 9 + 1 + 1 + 1 = 442 blocks. Volumes halve their depth
    // too, and cube maps count every level six times.
    const Case cases[] = {
        {"A8 13x7", 0, 0, 13, 7, 1, 0, 91, false},
        {"Y8 5x3, 2 mips", 1, 0, 5, 3, 1, 2, 15 + 2 + 1, false},
        {"AY8 7x7", 2, 0, 7, 7, 1, 0, 49, true},
        {"A8Y8 13x7", 3, 0, 13, 7, 1, 0, 182, false},
        {"R5G6B5 13x7", 6, 0, 13, 7, 1, 0, 182, false},
        {"A1R5G5B5 5x3, 2 mips", 8, 0, 5, 3, 1, 2, (15 + 2 + 1) * 2, false},
        {"A4R4G4B4 3x3", 9, 0, 3, 3, 1, 0, 18, false},
        {"X8R8G8B8 5x3", 10, 0, 5, 3, 1, 0, 60, false},
        {"A8R8G8B8 48x20, 5 mips", 11, 0, 48, 20, 1, 5, (960 + 240 + 60 + 12 + 3 + 1) * 4, true},
        {"DXT1 72x72, 6 mips", 14, 0, 72, 72, 1, 6, (324 + 81 + 25 + 9 + 1 + 1 + 1) * 8, false},
        {"DXT2_3 5x5, 2 mips", 15, 0, 5, 5, 1, 2, (4 + 1 + 1) * 16, false},
        {"DXT4_5 6x6", 16, 0, 6, 6, 1, 0, 4 * 16, true},
        {"P8 9x1", 17, 0, 9, 1, 1, 0, 9, false},
        {"A8 3D 8x4x6, 2 mips: 218 bytes", 0, 1, 8, 4, 6, 2, 8 * 4 * 6 + 4 * 2 * 3 + 2 * 1 * 1, false},
        {"DXT4_5 3D 8x8x4, 2 mips", 16, 1, 8, 8, 4, 2, 4 * 64 + 2 * 16 + 16, false},
        {"A8R8G8B8 cube 4x4, 2 mips", 11, 2, 4, 4, 1, 2, 6 * (16 + 4 + 1) * 4, false},
        {"DXT1 cube 8x8, 3 mips", 14, 2, 8, 8, 1, 3, 6 * (4 + 1 + 1 + 1) * 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSpec image;
        image.format = c.format;
        image.type = c.type;
        image.width = c.width;
        image.height = c.height;
        image.depth = c.depth;
        image.num_mipmaps = c.mips;
        image.size = c.bytes;
        // 32 bytes in front of the chain, so that a shared image does not start at offset 0 and a
        // lost offset would be noticed.
        Bytes shared = fixture::patternBytes(32, 0x44);
        if (c.shared) {
            image.internal = false;
            image.external_offset = 32;
            shared.append(fixture::patternBytes(c.bytes, 0x19));  // the chain ends at the end of the file
        }
        fixture::MapBuilder b;
        const int tag = b.addBitmap("ui\\round\\trip", {image});
        const fixture::BuiltMap map = b.build();
        fixture::TempDir dir;
        const auto map_file = dir.write("a.map", map);
        const auto bitmaps_file = dir.write("bitmaps.map", shared);
        bitmap_class_RW rw(bitmaps_file, map_file, static_cast<int32_t>(map.layout.tag(tag).meta_offset),
                           static_cast<int32_t>(map.layout.magic));
        rw.read();
        const auto dds = rw.extract_DDS(0);
        ASSERT_TRUE(dds);
        ASSERT_EQ(dds->size(), 128 + int64_t{c.bytes});
        EXPECT_EQ(rw.inject_DDS(0, dds, false, "n"), 0);
        // The import writes the same pixels, dimensions and size over themselves, so equality
        // proves that each value went to its right place.
        EXPECT_EQ(fixture::TempDir::read(map_file->path()), map.bytes);
        EXPECT_EQ(fixture::TempDir::read(bitmaps_file->path()), shared);
        const auto again = rw.extract_DDS(0);
        ASSERT_TRUE(again);
        // The second export goes through the same reader, so it also shows that the import left
        // the reader usable.
        EXPECT_EQ(again->bytes(), dds->bytes());
    }
}

TEST(DDSImport, DirectPathOnASharedImageWritesInsideTheBitmapsFile) {
    Injected t;
    const auto dds = t.dds(1, 100);
    ASSERT_EQ(t.rw->inject_DDS(1, dds, false, "n"), 0);
    Bytes shared = t.shared;
    // 100 of the image's 256 bytes are replaced at offset 16; the entry itself is neither moved
    // nor resized.
    shared.putString(kSharedAt, dds->stringValue(128, 100));
    EXPECT_EQ(t.sharedNow(), shared);
    Bytes map = t.map.bytes;
    // The pixels go to the bitmaps file, but the record is in the map, so the new size must be
    // written there. Its width and height are already 16 and show no difference.
    map.putU32(static_cast<size_t>(t.record(1).position) + 28, 100);
    EXPECT_EQ(t.mapNow(), map);
}

TEST(DDSImport, ResourceMapPathAppendsAnEntryAndPointsTheRecordAtIt) {
    Injected t;
    // The word at byte 4 is where the list of paths starts. It is read before the import because
    // the new pixels are placed at that position and the list moves behind them.
    const int32_t old_paths = static_cast<int32_t>(t.shared.u32(4));
    const auto dds = t.dds(1, 90);
    ASSERT_EQ(t.rw->inject_DDS(1, dds, true, "ui\\pictures"), 0);
    // On this path the record in memory follows the change, unlike the width and size after an
    // in-place import.
    EXPECT_EQ(t.record(1).offset, old_paths);

    H1SupportMap::SupportMap m;
    ASSERT_TRUE(m.read(t.bitmaps_file));
    // Two entries from the fixture and the appended one; parsing the file again shows that its
    // tables still agree with its data.
    ASSERT_EQ(m.TagCache.size(), 3u);
    EXPECT_EQ(m.TagCache[0]->Data->toString(), t.shared.string(kSharedAt, 256));  // old data stays
    // The path of the new entry contains the name passed to inject_DDS.
    EXPECT_EQ(m.TagCache[2]->Path, "Zorvanth\\ui\\pictures_0:3");
    EXPECT_EQ(m.TagCache[2]->Offset, old_paths);
    EXPECT_EQ(m.TagCache[2]->Data->toString(), dds->stringValue(128, 90));

    const Bytes now = t.mapNow();
    const auto at = static_cast<size_t>(t.record(1).position);
    EXPECT_EQ(now.u16(at + 4), 16u);
    EXPECT_EQ(now.u16(at + 6), 16u);
    EXPECT_EQ(now.u16(at + 14), static_cast<uint16_t>(t.record(1).flags));
    // The record on disk now points to the appended data, and its size is 90, not the old 256.
    EXPECT_EQ(now.i32(at + 24), old_paths);
    EXPECT_EQ(now.u32(at + 28), 90u);

    // The image now reads from the new entry.
    bitmap_class_RW again(t.bitmaps_file, t.map_file, t.rw->offset, t.rw->magic);
    // A new reader takes the record from the map on disk, so this succeeds only if the stored
    // offset and size are right.
    again.read();
    const auto back = again.extract_DDS(1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->stringValue(128, 90), dds->stringValue(128, 90));
}

// Each block starts from fresh files, makes one condition impossible to meet and expects a refusal
// with both files untouched; one block holds the accepted counterpart at the exact limit.
TEST(DDSImport, RefusalsAfterTheChecksChangeNothing) {
    {
        Injected t;  // resource-map path for an image kept in the map file
        // The buffer itself is valid, so -8 comes from asking for an appended entry for an image
        // that does not live in the bitmaps file.
        EXPECT_EQ(t.rw->inject_DDS(0, t.dds(0, 16), true, "n"), -8);
        EXPECT_TRUE(t.unchanged());
    }
    {
        Injected t;  // no shared bitmaps file
        t.rw->bitmaps_f.reset();
        EXPECT_EQ(t.rw->inject_DDS(1, t.dds(1, 16), true, "n"), -1);
        EXPECT_EQ(t.rw->inject_DDS(1, t.dds(1, 16), false, "n"), -1);
        EXPECT_TRUE(t.unchanged());
        // The record in memory must not move either, or a later export would read from the wrong
        // place.
        EXPECT_EQ(t.record(1).offset, static_cast<int32_t>(kSharedAt));
    }
    for (uint32_t count : {0x7FFFFFFFu, 1u}) {
        Injected t;  // a bitmaps file whose header does not fit it, or not in the layout inject needs
        // The file holds two entries: the first count is far beyond what it can contain and the
        // second is one too few. The changed bytes are kept in shared as well, so that unchanged()
        // compares with the altered file.
        t.shared.putU32(12, count);
        t.dir.write("bitmaps.map", t.shared);
        // The reader was built before the file was rewritten, so the refusal shows that the file's
        // header is examined at import time.
        EXPECT_EQ(t.rw->inject_DDS(1, t.dds(1, 16), true, "n"), -1);
        EXPECT_TRUE(t.unchanged());
        EXPECT_EQ(t.record(1).offset, static_cast<int32_t>(kSharedAt));
    }
    {
        Injected t;  // a record whose data or whose own place lie outside their files, or whose data lie over the tag
        // 16 bytes starting 8 before the end would run 8 bytes past the map.
        t.rw->image_info[0]->offset = static_cast<int32_t>(t.map.bytes.size()) - 8;
        EXPECT_EQ(t.rw->inject_DDS(0, t.dds(0, 16), false, "n"), -1);
        t.rw->image_info[0]->offset = -4;
        EXPECT_EQ(t.rw->inject_DDS(0, t.dds(0, 16), false, "n"), -1);
        // Pixels that would overwrite the record itself, another record or the
        // tag's header.
        t.rw->image_info[0]->offset = t.rw->image_info[0]->position - 4;
        // The 16 bytes start 4 before the record and would cover its first 12.
        EXPECT_EQ(t.rw->inject_DDS(0, t.dds(0, 16), false, "n"), -1);
        t.rw->image_info[0]->offset = t.rw->image_info[7]->position + 40;
        EXPECT_EQ(t.rw->inject_DDS(0, t.dds(0, 16), false, "n"), -1);
        t.rw->image_info[0]->offset = t.rw->offset + 100;
        EXPECT_EQ(t.rw->inject_DDS(0, t.dds(0, 16), false, "n"), -1);
        // From 15 bytes before the header, the last of 16 bytes would land on the header's first
        // byte.
        t.rw->image_info[0]->offset = t.rw->offset - 15;
        EXPECT_EQ(t.rw->inject_DDS(0, t.dds(0, 16), false, "n"), -1);
        // Here the pixels of image 1 have a valid place and only the record does not: adding 28 to
        // reach its size field exceeds a signed 32-bit number. The appending path must notice this
        // before it touches the bitmaps file.
        t.rw->image_info[1]->position = 0x7FFFFFF0;
        EXPECT_EQ(t.rw->inject_DDS(1, t.dds(1, 16), false, "n"), -1);
        EXPECT_EQ(t.rw->inject_DDS(1, t.dds(1, 16), true, "n"), -1);
        EXPECT_TRUE(t.unchanged());
    }
    {
        Injected t;  // pixels that end right before the tag's header are written
        // Bytes -16 to -1 before the header are free to use, one step away from the refused -15.
        t.rw->image_info[0]->offset = t.rw->offset - 16;
        EXPECT_EQ(t.rw->inject_DDS(0, t.dds(0, 16), false, "n"), 0);
    }
    {
        Injected t;  // a map file that cannot be opened
        // The bitmaps file can still be opened, so both paths must open the map before writing any
        // pixels, or the record and the data would disagree.
        t.rw->f = t.dir.item("missing.map");
        EXPECT_EQ(t.rw->inject_DDS(1, t.dds(1, 16), false, "n"), -1);
        EXPECT_EQ(t.rw->inject_DDS(1, t.dds(1, 16), true, "n"), -1);
        EXPECT_TRUE(t.unchanged());
    }
}

}  // namespace
