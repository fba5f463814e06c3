#include <gtest/gtest.h>

#include <functional>

#include "bitmap/dds_header.h"
#include "bitmap/h1_support_map.h"
#include "platform/binary_stream.h"
#include "platform/memory_block.h"
#include "rawdata/bitmap_class_rw.h"
#include "support/map_fixture.h"

namespace {

using fixture::Bytes;
using fixture::ImageSpec;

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
// map (64), 3 DXT2_3 3D (64), 4 X8R8G8B8 (64), 5 R5G6B5 (32), 6 A8R8G8B8 of 10 bytes.
struct Injected {
    fixture::TempDir dir;
    fixture::BuiltMap map;
    Bytes shared;
    platform::FolderItemPtr map_file, bitmaps_file;
    std::unique_ptr<bitmap_class_RW> rw;

    Injected() {
        fixture::MapBuilder b;
        ImageSpec external = spec(16, 0, 16, 256);
        external.internal = false;
        external.external_offset = kSharedAt;
        const int tag = b.addBitmap("ui\\pictures", {spec(11, 0, 8, 256), external, spec(14, 2, 8, 64),
                                                     spec(15, 1, 8, 64), spec(10, 0, 4, 64), spec(6, 0, 4, 32),
                                                     spec(11, 0, 4, 10)});
        map = b.build();
        shared = resourceMap({{"old\\one", fixture::patternBytes(256, 0x91).toString()}, {"old\\two", "22"}});
        map_file = dir.write("a.map", map);
        bitmaps_file = dir.write("bitmaps.map", shared);
        rw = std::make_unique<bitmap_class_RW>(bitmaps_file, map_file,
                                               static_cast<int32_t>(map.layout.tag(tag).meta_offset),
                                               static_cast<int32_t>(map.layout.magic));
        rw->read();
    }

    static Bytes resourceMap(const std::vector<std::pair<std::string, std::string>>& entries) {
        Bytes b(16);
        b.putI32(0, 1);
        std::vector<uint32_t> at, names;
        for (const auto& e : entries) at.push_back(static_cast<uint32_t>(b.append(e.second)));
        const auto P = static_cast<uint32_t>(b.size());
        for (const auto& e : entries) names.push_back(static_cast<uint32_t>(b.append(e.first + '\0') - P));
        const auto X = static_cast<uint32_t>(b.size());
        for (size_t k = 0; k < entries.size(); ++k) {
            const size_t w = b.appendZeros(12);
            b.putU32(w, names[k]);
            b.putU32(w + 4, static_cast<uint32_t>(entries[k].second.size()));
            b.putU32(w + 8, at[k]);
        }
        b.putU32(4, P);
        b.putU32(8, X);
        b.putU32(12, static_cast<uint32_t>(entries.size()));
        return b;
    }

    const bitm_image_info& record(int i) const { return *rw->image_info.at(static_cast<size_t>(i)); }
    Bytes mapNow() const { return fixture::TempDir::read(map_file->path()); }
    Bytes sharedNow() const { return fixture::TempDir::read(bitmaps_file->path()); }
    bool unchanged() const { return mapNow() == map.bytes && sharedNow() == shared; }

    // A DDS as the export writes it for image i, `payload` bytes of pixels,
    // with the header changed by `edit`.
    platform::MemoryBlockPtr dds(int i, size_t payload, const std::function<void(DDS_Header&)>& edit = {}) const {
        DDS_Header h = DDS_Header::for_image(record(i));
        if (edit) edit(h);
        auto buffer = platform::MemoryBlock::create();
        auto out = platform::BinaryStream::overMemory(buffer);
        h.write(*out);
        out->write(fixture::patternBytes(payload, 0xC3).toString());
        return buffer;
    }
};

using Edit = std::function<void(DDS_Header&)>;

TEST(DDSImport, ChecksInOrder) {
    const struct { const char* what; int image; int payload; Edit edit; int32_t code; } cases[] = {
        {"exact size passes", 0, 256, {}, 0},
        {"one byte more, even without magic", 0, 257, [](DDS_Header& h) { h.magic = "XXXX"; }, -2},
        {"magic", 0, 16, [](DDS_Header& h) { h.magic = "dds "; }, -3},
        {"wider", 0, 16, [](DDS_Header& h) { h.width = 9; }, -4},
        {"taller", 0, 16, [](DDS_Header& h) { h.height = 9; }, -4},
        {"width 0", 0, 16, [](DDS_Header& h) { h.width = 0; }, -4},
        {"negative height", 0, 16, [](DDS_Header& h) { h.height = -1; }, -4},
        {"A8R8G8B8 without alpha flag", 0, 16, [](DDS_Header& h) { h.pf_flags = 0x40; }, -5},
        {"A8R8G8B8 wrong red mask", 0, 16, [](DDS_Header& h) { h.red_mask = 0xFF; }, -5},
        {"A8R8G8B8 bit count 16", 0, 16, [](DDS_Header& h) { h.bit_count = 16; }, -5},
        {"DXT5 into A8R8G8B8", 0, 16, [](DDS_Header& h) { h.pf_flags = 4; h.four_cc = "DXT5"; }, -5},
        {"other code into A8R8G8B8", 0, 16, [](DDS_Header& h) { h.pf_flags = 4; h.four_cc = "ABCD"; }, 0},
        {"DXT5 into DXT4_5", 1, 64, [](DDS_Header& h) { h.four_cc = "DXT5"; }, 0},
        {"DXT3 into DXT4_5", 1, 64, [](DDS_Header& h) { h.four_cc = "DXT3"; }, -5},
        {"lowercase dxt5", 1, 64, [](DDS_Header& h) { h.four_cc = "dxt5"; }, 0},
        {"no code flag into DXT", 1, 64, [](DDS_Header& h) { h.pf_flags = 0; h.red_mask = 7; }, 0},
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Injected t;
        EXPECT_EQ(t.rw->inject_DDS(c.image, t.dds(c.image, static_cast<size_t>(c.payload), c.edit), false, "n"), c.code);
        if (c.code != 0) {
            EXPECT_TRUE(t.unchanged());
        }
    }
}

TEST(DDSImport, BuffersWithoutAWholeHeaderAreRefused) {
    Injected t;
    EXPECT_EQ(t.rw->inject_DDS(0, platform::MemoryBlock::fromString("DDS "), false, "n"), -3);
    EXPECT_EQ(t.rw->inject_DDS(0, platform::MemoryBlock::create(), true, "n"), -3);
    EXPECT_EQ(t.rw->inject_DDS(0, nullptr, false, "n"), -1);
    EXPECT_EQ(t.rw->inject_DDS(7, t.dds(0, 16), false, "n"), -1);
    EXPECT_EQ(t.rw->inject_DDS(-1, t.dds(0, 16), false, "n"), -1);
    EXPECT_TRUE(t.unchanged());
}

TEST(DDSImport, DirectPathOverwritesTheDataAndTheRecord) {
    Injected t;
    const bitm_image_info before = t.record(0);
    const auto dds = t.dds(0, 64, [](DDS_Header& h) { h.width = h.height = 4; });
    ASSERT_EQ(t.rw->inject_DDS(0, dds, false, "n"), 0);
    const Bytes now = t.mapNow();
    Bytes expected = t.map.bytes;
    expected.putString(static_cast<size_t>(before.offset), dds->stringValue(128, 64));
    expected.putU16(static_cast<size_t>(before.position) + 4, 4);
    expected.putU16(static_cast<size_t>(before.position) + 6, 4);
    expected.putU32(static_cast<size_t>(before.position) + 28, 64);
    EXPECT_EQ(now, expected);  // nothing else changed, the old data's tail included
    EXPECT_EQ(t.sharedNow(), t.shared);
    // The in-memory record keeps its old values.
    EXPECT_EQ(t.record(0).width, before.width);
    EXPECT_EQ(t.record(0).size, before.size);
}

TEST(DDSImport, PartialLastWordWritesNoByteBeyondThePayload) {
    Injected t;
    const auto dds = t.dds(0, 6);
    ASSERT_EQ(t.rw->inject_DDS(0, dds, false, "n"), 0);
    const Bytes now = t.mapNow();
    const auto at = static_cast<size_t>(t.record(0).offset);
    EXPECT_EQ(now.string(at, 6), dds->stringValue(128, 6));
    EXPECT_EQ(now.string(at + 6, 250), t.map.bytes.string(at + 6, 250));
    EXPECT_EQ(now.u32(static_cast<size_t>(t.record(0).position) + 28), 6u);
}

TEST(DDSImport, ExportedBufferImportsBackUnchanged) {
    Injected t;
    for (int i : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE(i);
        const auto dds = t.rw->extract_DDS(i);
        ASSERT_TRUE(dds);
        EXPECT_EQ(t.rw->inject_DDS(i, dds, false, "n"), 0);
    }
    EXPECT_TRUE(t.unchanged());
    // A size that is not a multiple of 4 exports rounded up to whole words.
    EXPECT_EQ(t.rw->inject_DDS(6, t.rw->extract_DDS(6), false, "n"), -2);
}

TEST(DDSImport, DirectPathOnASharedImageWritesInsideTheBitmapsFile) {
    Injected t;
    const auto dds = t.dds(1, 100);
    ASSERT_EQ(t.rw->inject_DDS(1, dds, false, "n"), 0);
    Bytes shared = t.shared;
    shared.putString(kSharedAt, dds->stringValue(128, 100));
    EXPECT_EQ(t.sharedNow(), shared);
    Bytes map = t.map.bytes;
    map.putU32(static_cast<size_t>(t.record(1).position) + 28, 100);
    EXPECT_EQ(t.mapNow(), map);
}

TEST(DDSImport, ResourceMapPathAppendsAnEntryAndPointsTheRecordAtIt) {
    Injected t;
    const int32_t old_paths = static_cast<int32_t>(t.shared.u32(4));
    const auto dds = t.dds(1, 90, [](DDS_Header& h) { h.width = 8; });
    ASSERT_EQ(t.rw->inject_DDS(1, dds, true, "ui\\pictures"), 0);
    EXPECT_EQ(t.record(1).offset, old_paths);

    H1SupportMap::SupportMap m;
    ASSERT_TRUE(m.read(t.bitmaps_file));
    ASSERT_EQ(m.TagCache.size(), 3u);
    EXPECT_EQ(m.TagCache[0]->Data->toString(), t.shared.string(kSharedAt, 256));  // old data stays
    EXPECT_EQ(m.TagCache[2]->Path, "Zorvanth\\ui\\pictures_0:3");
    EXPECT_EQ(m.TagCache[2]->Offset, old_paths);
    EXPECT_EQ(m.TagCache[2]->Data->toString(), dds->stringValue(128, 90));

    const Bytes now = t.mapNow();
    const auto at = static_cast<size_t>(t.record(1).position);
    EXPECT_EQ(now.u16(at + 4), 8u);
    EXPECT_EQ(now.u16(at + 6), 16u);
    EXPECT_EQ(now.u16(at + 14), static_cast<uint16_t>(t.record(1).flags));
    EXPECT_EQ(now.i32(at + 24), old_paths);
    EXPECT_EQ(now.u32(at + 28), 90u);

    // The image now reads from the new entry.
    bitmap_class_RW again(t.bitmaps_file, t.map_file, t.rw->offset, t.rw->magic);
    again.read();
    const auto back = again.extract_DDS(1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->stringValue(128, 90), dds->stringValue(128, 90));
}

TEST(DDSImport, RefusalsAfterTheChecksChangeNothing) {
    {
        Injected t;  // resource-map path for an image kept in the map file
        EXPECT_EQ(t.rw->inject_DDS(0, t.dds(0, 16), true, "n"), -8);
        EXPECT_TRUE(t.unchanged());
    }
    {
        Injected t;  // no shared bitmaps file
        t.rw->bitmaps_f.reset();
        EXPECT_EQ(t.rw->inject_DDS(1, t.dds(1, 16), true, "n"), -1);
        EXPECT_EQ(t.rw->inject_DDS(1, t.dds(1, 16), false, "n"), -1);
        EXPECT_TRUE(t.unchanged());
        EXPECT_EQ(t.record(1).offset, static_cast<int32_t>(kSharedAt));
    }
    for (uint32_t count : {0x7FFFFFFFu, 1u}) {
        Injected t;  // a bitmaps file whose header does not fit it, or not in the layout inject needs
        t.shared.putU32(12, count);
        t.dir.write("bitmaps.map", t.shared);
        EXPECT_EQ(t.rw->inject_DDS(1, t.dds(1, 16), true, "n"), -1);
        EXPECT_TRUE(t.unchanged());
        EXPECT_EQ(t.record(1).offset, static_cast<int32_t>(kSharedAt));
    }
    {
        Injected t;  // a record whose data or whose own place lie outside their files
        t.rw->image_info[0]->offset = static_cast<int32_t>(t.map.bytes.size()) - 8;
        EXPECT_EQ(t.rw->inject_DDS(0, t.dds(0, 16), false, "n"), -1);
        t.rw->image_info[0]->offset = -4;
        EXPECT_EQ(t.rw->inject_DDS(0, t.dds(0, 16), false, "n"), -1);
        t.rw->image_info[1]->position = 0x7FFFFFF0;
        EXPECT_EQ(t.rw->inject_DDS(1, t.dds(1, 16), false, "n"), -1);
        EXPECT_EQ(t.rw->inject_DDS(1, t.dds(1, 16), true, "n"), -1);
        EXPECT_TRUE(t.unchanged());
    }
    {
        Injected t;  // a map file that cannot be opened
        t.rw->f = t.dir.item("missing.map");
        EXPECT_EQ(t.rw->inject_DDS(1, t.dds(1, 16), false, "n"), -1);
        EXPECT_EQ(t.rw->inject_DDS(1, t.dds(1, 16), true, "n"), -1);
        EXPECT_TRUE(t.unchanged());
    }
}

}  // namespace
