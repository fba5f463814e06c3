#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/bitm_image.h"
#include "bitmap/bitmap_level_frame.h"
#include "bitmap/cube_map.h"
#include "bitmap/pixel_formats.h"
#include "rawdata/bitmap_class_rw.h"
#include "support/map_fixture.h"

namespace {

using fixture::ImageSpec;
using platform::Color;

// Bytes 0, 1, 2, ... (wrapping at 256).
std::string ramp(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i & 0xFF);
    return s;
}

ImageSpec image(int16_t type, int16_t format, int16_t w, int16_t h, int16_t depth, int16_t mips, std::string px) {
    ImageSpec s;
    s.type = type;
    s.format = format;
    s.width = w;
    s.height = h;
    s.depth = depth;
    s.num_mipmaps = mips;
    s.size = static_cast<uint32_t>(px.size());
    s.pixels = std::move(px);
    return s;
}

ImageSpec external(ImageSpec s, uint32_t offset) {
    s.internal = false;
    s.external_offset = offset;
    return s;
}

// A map with one bitmap tag of the given images, an optional shared bitmaps
// file, and a reader over them with its records read.
struct Decoded {
    fixture::TempDir dir;
    fixture::BuiltMap map;
    platform::FolderItemPtr mapFile, shared;
    std::unique_ptr<bitmap_class_RW> rw;

    explicit Decoded(std::vector<ImageSpec> images, const std::string* sharedBytes = nullptr) {
        fixture::MapBuilder b;
        const int tag = b.addBitmap("ui\\test\\bitmap", std::move(images));
        map = b.build();
        mapFile = dir.write("a.map", map);
        if (sharedBytes) shared = dir.write("bitmaps.map", fixture::Bytes(std::vector<uint8_t>(sharedBytes->begin(), sharedBytes->end())));
        rw = std::make_unique<bitmap_class_RW>(shared, mapFile, static_cast<int32_t>(map.layout.tag(tag).meta_offset),
                                               static_cast<int32_t>(map.layout.magic));
        rw->read();
    }
    bitmap_class_RW& operator*() { return *rw; }
    bitmap_class_RW* operator->() { return rw.get(); }
};

void expectSize(const bitm_image& b, int32_t w, int32_t h) {
    ASSERT_TRUE(b.image);
    EXPECT_EQ(b.image->width(), w);
    EXPECT_EQ(b.image->height(), h);
}

Color grey(size_t at) { return Color::grey(static_cast<uint8_t>(at & 0xFF)); }

TEST(BitmapImageReaders, MipSizesAndSliceCounts) {
    const struct {
        int32_t size, level, want;
    } mips[] = {{256, 1, 128}, {64, 6, 1}, {64, 7, 0}, {96, 6, 1}, {72, 4, 4}, {5, 1, 2}, {3, 1, 1},
                {20, 3, 2},    {1, 1, 0},  {4, 40000, 0}, {0, 3, 0}};
    for (const auto& m : mips) EXPECT_EQ(bitmap_frame::mip_size(m.size, m.level), m.want) << m.size << "/2^" << m.level;
    const struct {
        int32_t depth;
        int32_t want[4];
    } slices[] = {{16, {16, 8, 4, 2}}, {6, {6, 3, 1, 1}}, {5, {5, 2, 1, 1}}, {1, {1, 1, 1, 1}},
                  {0, {1, 1, 1, 1}},   {-3, {1, 1, 1, 1}}};
    for (const auto& s : slices)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(bitmap_frame::slice_count(s.depth, i), s.want[i]) << s.depth << " " << i;
}

TEST(BitmapImageReaders, TwoDImageWithMipLevels) {
    // 8x4, then 4x2, 2x1 and 1x1 (0.5 and 0.25 high): 32 + 8 + 2 + 1 bytes.
    Decoded d({image(0, 0, 8, 4, 1, 3, ramp(43))});
    d->read_bitmaps();
    ASSERT_EQ(d->images.size(), 1u);
    EXPECT_TRUE(d->cube_images.empty());
    const bitm_image& b = *d->images[0];
    expectSize(b, 8, 4);
    EXPECT_FALSE(b.mask_flag);
    EXPECT_EQ(b.image->pixel(7, 3), grey(31));
    ASSERT_EQ(b.mip_maps.size(), 3u);
    const int32_t sizes[3][2] = {{4, 2}, {2, 1}, {1, 1}};
    const size_t starts[3] = {32, 40, 42};
    for (size_t m = 0; m < 3; ++m) {
        expectSize(*b.mip_maps[m], sizes[m][0], sizes[m][1]);
        EXPECT_EQ(b.mip_maps[m]->image->pixel(0, 0), grey(starts[m])) << m;
        EXPECT_TRUE(b.mip_maps[m]->mip_maps.empty());
        EXPECT_TRUE(b.mip_maps[m]->layers.empty());
    }
    EXPECT_TRUE(b.layers.empty());
}

// Mip chains whose sizes are not powers of two: level i is max(1, floor(w / 2^i))
// x max(1, floor(h / 2^i)) and starts right behind level i - 1. Each level is
// filled with a marker of its own, and the chain ends exactly at the end of the
// shared file; the same record one byte further on runs past it and decodes nothing.
TEST(BitmapImageReaders, MipChainsAtTheirTrueOffsets) {
    struct Chain {
        const char* name;
        int16_t format, width, height;
        std::vector<std::array<int32_t, 2>> levels;  // worked out by hand
        size_t bytes;                                // of the whole chain
    };
    const Chain chains[] = {
        {"72x72 DXT1", 14, 72, 72, {{72, 72}, {36, 36}, {18, 18}, {9, 9}, {4, 4}, {2, 2}, {1, 1}},
         (324 + 81 + 25 + 9 + 1 + 1 + 1) * 8},
        {"5x3 A8R8G8B8", 11, 5, 3, {{5, 3}, {2, 1}, {1, 1}}, (15 + 2 + 1) * 4},
        {"48x20 A8R8G8B8", 11, 48, 20, {{48, 20}, {24, 10}, {12, 5}, {6, 2}, {3, 1}, {1, 1}},
         (960 + 240 + 60 + 12 + 3 + 1) * 4},
        {"96x96 A8", 0, 96, 96, {{96, 96}, {48, 48}, {24, 24}, {12, 12}, {6, 6}, {3, 3}, {1, 1}},
         9216 + 2304 + 576 + 144 + 36 + 9 + 1},
    };
    const auto marker = [](size_t level) { return static_cast<uint8_t>(0x21 + 0x1B * level); };
    const auto dxt1Colour = [](uint8_t m) { return static_cast<uint16_t>(0x8000 | (m << 5) | (m & 31)); };
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.name);
        std::string data;
        for (size_t i = 0; i < c.levels.size(); ++i) {
            const uint8_t m = marker(i);
            const int32_t w = c.levels[i][0], h = c.levels[i][1];
            if (c.format == 14) {
                fixture::Bytes block(8);
                block.putU16(0, dxt1Colour(m));  // c1 = 0, every index 0: four-colour mode, colour c0
                for (int32_t k = 0; k < ((w + 3) / 4) * ((h + 3) / 4); ++k) data += block.toString();
            } else if (c.format == 11) {
                for (int32_t k = 0; k < w * h; ++k) data += std::string{char(m), char(m ^ 0xFF), char(m), char(m)};
            } else {
                data += std::string(static_cast<size_t>(w * h), static_cast<char>(m));
            }
        }
        ASSERT_EQ(data.size(), c.bytes);
        const std::string shared = std::string(24, '\x5A') + data;
        const auto mips = static_cast<int16_t>(c.levels.size() - 1);
        Decoded d({external(image(0, c.format, c.width, c.height, 1, mips, ""), 24),
                   external(image(0, c.format, c.width, c.height, 1, mips, ""), 25)},
                  &shared);
        d->read_bitmaps();
        ASSERT_EQ(d->images.size(), 1u) << "the chain ends exactly at the end of the file";
        const bitm_image& b = *d->images[0];
        ASSERT_EQ(b.mip_maps.size(), c.levels.size() - 1);
        for (size_t i = 0; i < c.levels.size(); ++i) {
            SCOPED_TRACE(i);
            const bitm_image& level = i == 0 ? b : *b.mip_maps[i - 1];
            expectSize(level, c.levels[i][0], c.levels[i][1]);
            const uint8_t m = marker(i);
            const Color want = c.format == 14   ? pixel_formats::uint16_to_color(dxt1Colour(m))
                               : c.format == 11 ? Color(m, static_cast<uint8_t>(m ^ 0xFF), m)
                                                : grey(m);
            for (int32_t y = 0; y < c.levels[i][1]; ++y) {
                for (int32_t x = 0; x < c.levels[i][0]; ++x) {
                    ASSERT_EQ(level.image->pixel(x, y), want) << x << "," << y;
                    if (level.mask) {
                        ASSERT_EQ(level.mask->pixel(x, y), grey(m)) << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(BitmapImageReaders, TwoPictureFormatsKeepImageAndMask) {
    // A8R8G8B8 2x2 with one mip level: bytes B, G, R, A per pixel.
    Decoded d({image(0, 11, 2, 2, 1, 1, ramp(20))});
    d->read_bitmaps();
    ASSERT_EQ(d->images.size(), 1u);
    const bitm_image& b = *d->images[0];
    EXPECT_TRUE(b.mask_flag);
    EXPECT_EQ(b.image->pixel(1, 0), Color(6, 5, 4));
    EXPECT_EQ(b.mask->pixel(1, 0), grey(7));
    EXPECT_EQ(b.composite, b.image);
    EXPECT_EQ(b.image->mask(), b.mask);
    ASSERT_EQ(b.mip_maps.size(), 1u);
    EXPECT_TRUE(b.mip_maps[0]->mask_flag);
    EXPECT_EQ(b.mip_maps[0]->image->pixel(0, 0), Color(18, 17, 16));
    EXPECT_EQ(b.mip_maps[0]->mask->pixel(0, 0), grey(19));
}

TEST(BitmapImageReaders, SmallLevelsStillTakeAOnePixelLevel) {
    // 4x4 with 4 mips: 2x2, 1x1, 1x1, 1x1; DXT1 takes a whole block for each.
    Decoded d({image(0, 14, 4, 4, 1, 4, std::string(40, '\0')), image(0, 0, 0, 0, 1, 2, ramp(3))});
    d->read_bitmaps();
    ASSERT_EQ(d->images.size(), 2u);
    const int32_t sizes[4] = {2, 1, 1, 1};
    ASSERT_EQ(d->images[0]->mip_maps.size(), 4u);
    for (size_t m = 0; m < 4; ++m) expectSize(*d->images[0]->mip_maps[m], sizes[m], sizes[m]);
    EXPECT_EQ(d->images[0]->mask, nullptr);
    // width 0: every level 1 wide.
    expectSize(*d->images[1], 1, 1);
    EXPECT_EQ(d->images[1]->mip_maps[1]->image->pixel(0, 0), grey(2));
}

TEST(BitmapImageReaders, ThreeDImage) {
    // A8 8x4, depth 6, 2 mips: 6 slices of 32, 3 of 8, 1 of 2 = 218 bytes.
    Decoded d({image(1, 0, 8, 4, 6, 2, ramp(218))});
    d->read_bitmaps();
    ASSERT_EQ(d->images.size(), 1u);
    const bitm_image& b = *d->images[0];
    expectSize(b, 8, 4);
    ASSERT_EQ(b.layers.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        expectSize(*b.layers[k], 8, 4);
        EXPECT_EQ(b.layers[k]->image->pixel(0, 0), grey(32 * (k + 1)));
    }
    ASSERT_EQ(b.mip_maps.size(), 2u);
    expectSize(*b.mip_maps[0], 4, 2);
    EXPECT_EQ(b.mip_maps[0]->image->pixel(0, 0), grey(192));
    ASSERT_EQ(b.mip_maps[0]->layers.size(), 2u);
    EXPECT_EQ(b.mip_maps[0]->layers[1]->image->pixel(0, 0), grey(208));
    expectSize(*b.mip_maps[1], 2, 1);
    EXPECT_TRUE(b.mip_maps[1]->layers.empty());
    EXPECT_EQ(b.mip_maps[1]->image->pixel(1, 0), grey(217));
}

TEST(BitmapImageReaders, ThreeDSliceCountsAndPairs) {
    // DXT4/5 8x8, depth 4, 2 mips: 4 x 64 + 2 x 16 + 16 = 304 bytes (4 / 2 and
    // 4 / 4 sit exactly on the bound). The data end 304 bytes before the end
    // of the shared file, so one byte fewer would not decode.
    const std::string shared = std::string(304, '\0');
    Decoded d({external(image(1, 16, 8, 8, 4, 2, ""), 0), external(image(1, 16, 8, 8, 4, 2, ""), 1)}, &shared);
    d->read_bitmaps();
    ASSERT_EQ(d->images.size(), 1u);
    const bitm_image& b = *d->images[0];
    EXPECT_TRUE(b.mask_flag);
    EXPECT_EQ(b.layers.size(), 3u);
    for (const auto& l : b.layers) EXPECT_TRUE(l->mask_flag);
    ASSERT_EQ(b.mip_maps.size(), 2u);
    EXPECT_EQ(b.mip_maps[0]->layers.size(), 1u);
    EXPECT_TRUE(b.mip_maps[1]->layers.empty());

    // depth 0 or negative: one slice per level, layers empty.
    Decoded flat({image(1, 11, 2, 2, 0, 1, ramp(20)), image(1, 11, 2, 2, -5, 0, ramp(16))});
    flat->read_bitmaps();
    ASSERT_EQ(flat->images.size(), 2u);
    EXPECT_TRUE(flat->images[0]->layers.empty());
    EXPECT_TRUE(flat->images[0]->mip_maps[0]->layers.empty());
    EXPECT_TRUE(flat->images[1]->layers.empty());
    EXPECT_TRUE(flat->images[1]->mip_maps.empty());
}

TEST(BitmapImageReaders, CubeMap) {
    // A8 16x4 with 2 mips: six faces of 64, six of 8x2, six of 4x1 = 504 bytes.
    Decoded d({image(2, 0, 16, 4, 1, 2, ramp(504))});
    d->read_bitmaps();
    EXPECT_TRUE(d->images.empty());
    ASSERT_EQ(d->cube_images.size(), 1u);
    const bitm_image_array& faces = *d->cube_images[0]->face;
    ASSERT_EQ(faces.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        expectSize(*faces[k], 16, 4);
        EXPECT_EQ(faces[k]->image->pixel(0, 0), grey(64 * k)) << k;
        ASSERT_EQ(faces[k]->mip_maps.size(), 2u);
        expectSize(*faces[k]->mip_maps[0], 8, 2);
        expectSize(*faces[k]->mip_maps[1], 4, 1);
        EXPECT_EQ(faces[k]->mip_maps[0]->image->pixel(0, 0), grey(384 + 16 * k)) << k;
        EXPECT_EQ(faces[k]->mip_maps[1]->image->pixel(0, 0), grey(480 + 4 * k)) << k;
        EXPECT_TRUE(faces[k]->layers.empty());
    }
}

TEST(BitmapImageReaders, CubeMapPairsAndNoMips) {
    Decoded d({image(2, 3, 1, 1, 1, -1, ramp(12)), image(2, 3, 1, 1, 1, 0, ramp(12))});
    d->read_bitmaps();
    ASSERT_EQ(d->cube_images.size(), 2u);
    EXPECT_NE(d->cube_images[0]->face, d->cube_images[1]->face);
    for (const auto& c : d->cube_images) {
        ASSERT_EQ(c->face->size(), 6u);
        for (size_t k = 0; k < 6; ++k) {
            const bitm_image& f = *(*c->face)[k];
            EXPECT_TRUE(f.mip_maps.empty());
            EXPECT_TRUE(f.mask_flag);
            EXPECT_EQ(f.image->pixel(0, 0), grey(2 * k));     // the first (low) byte: luminance
            EXPECT_EQ(f.mask->pixel(0, 0), grey(2 * k + 1));  // the second (high) byte: alpha
        }
    }
}

TEST(BitmapImageReaders, DispatchByType) {
    const std::string px = ramp(64);
    Decoded d({image(0, 0, 8, 8, 1, 0, px), image(2, 0, 2, 2, 1, 0, ramp(24)), image(1, 0, 4, 4, 2, 0, ramp(32)),
               image(5, 0, 8, 8, 1, 0, px), image(0, 4, 8, 8, 1, 0, px), image(0, 17, 2, 2, 1, 0, ramp(4))});
    for (int pass = 0; pass < 2; ++pass) {  // nothing accumulates
        d->read_bitmaps();
        ASSERT_EQ(d->images.size(), 3u);
        expectSize(*d->images[0], 8, 8);
        expectSize(*d->images[1], 4, 4);
        EXPECT_EQ(d->images[1]->layers.size(), 1u);
        expectSize(*d->images[2], 2, 2);
        ASSERT_EQ(d->cube_images.size(), 1u);
    }
    d->read_bitmap(1);
    EXPECT_TRUE(d->images.empty());
    EXPECT_EQ(d->cube_images.size(), 1u);
    for (int32_t index : {3, 4, -1, 6, 1000}) {
        d->read_bitmap(index);
        EXPECT_TRUE(d->images.empty()) << index;
        EXPECT_TRUE(d->cube_images.empty()) << index;
    }
    // Calling a reader twice appends twice.
    d->read_2D(*d->image_info[0]);
    d->read_2D(*d->image_info[0]);
    ASSERT_EQ(d->images.size(), 2u);
    EXPECT_NE(d->images[0], d->images[1]);
    EXPECT_EQ(d->images[0]->image->pixels(), d->images[1]->image->pixels());
}

TEST(BitmapImageReaders, EmptyTagDecodesNothing) {
    Decoded d({});
    d->images.push_back(std::make_shared<bitm_image>());
    d->cube_images.push_back(std::make_shared<cube_map>());
    d->read_bitmaps();
    EXPECT_TRUE(d->images.empty());
    EXPECT_TRUE(d->cube_images.empty());
}

TEST(BitmapImageReaders, SharedBitmapsFileByFlag) {
    std::string shared = std::string(0x20, '\x77') + ramp(16);
    ImageSpec a = external(image(0, 0, 4, 4, 1, 0, ""), 0x20);
    ImageSpec b = external(image(0, 0, 4, 4, 1, 0, ""), 0x20);
    b.flags = static_cast<int16_t>(0xFF00);  // negative, with 0x100
    ImageSpec c = image(0, 0, 4, 4, 1, 0, std::string(16, '\x09'));
    c.flags = static_cast<int16_t>(0xFEFF);  // every bit but 0x100: the map file
    Decoded d({a, b, c}, &shared);
    d->read_bitmaps();
    ASSERT_EQ(d->images.size(), 3u);
    EXPECT_EQ(d->images[0]->image->pixel(1, 0), grey(1));
    EXPECT_EQ(d->images[1]->image->pixel(3, 3), grey(15));
    EXPECT_EQ(d->images[2]->image->pixel(3, 3), grey(9));

    // No shared file, or one that does not exist: those records add nothing.
    Decoded none({a, c});
    none->read_bitmaps();
    ASSERT_EQ(none->images.size(), 1u);
    EXPECT_EQ(none->images[0]->image->pixel(0, 0), grey(9));
    none->bitmaps_f = none.dir.item("missing.map");
    none->read_bitmaps();
    EXPECT_EQ(none->images.size(), 1u);
}

// Records whose data do not lie within their file, or whose sizes are absurd,
// add nothing, read nothing out of range and allocate nothing large; the
// records around them still decode.
TEST(BitmapImageReaders, HostileRecordsAddNothing) {
    const std::string shared = ramp(4096);
    const struct {
        const char* name;
        ImageSpec spec;
    } cases[] = {
        {"offset beyond the file", external(image(0, 0, 4, 4, 1, 0, ""), 5000)},
        {"negative offset", external(image(0, 0, 4, 4, 1, 0, ""), 0xFFFFFFF0u)},
        {"data run past the end", external(image(0, 0, 4, 4, 1, 0, ""), 4096 - 15)},
        {"mip levels run past the end", external(image(0, 0, 32, 32, 1, 8, ""), 4096 - 1024 - 10)},
        {"huge 2D", external(image(0, 11, 32767, 32767, 1, 0, ""), 0)},
        {"huge DXT", external(image(0, 16, 32767, 32767, 1, 15, ""), 0)},
        {"huge mip count", external(image(0, 16, 1, 1, 1, 32767, ""), 0)},
        {"huge 3D", external(image(1, 11, 256, 256, 32767, 8, ""), 0)},
        {"huge cube", external(image(2, 16, 4096, 4096, 1, 12, ""), 0)},
        {"negative width", external(image(0, 0, -4, 4, 1, 0, ""), 0)},
        {"negative height", external(image(2, 0, 4, -1, 1, 0, ""), 0)},
        {"unknown format", external(image(0, 12, 4, 4, 1, 0, ""), 0)},
        {"negative format", external(image(1, -3, 4, 4, 1, 0, ""), 0)},
    };
    for (const auto& c : cases) {
        const ImageSpec good = external(image(0, 0, 2, 2, 1, 0, ""), 4);
        const ImageSpec goodCube = external(image(2, 0, 1, 1, 1, 0, ""), 8);
        Decoded d({good, c.spec, goodCube, good}, &shared);
        d->read_bitmaps();
        ASSERT_EQ(d->images.size(), 2u) << c.name;
        EXPECT_EQ(d->cube_images.size(), 1u) << c.name;
        EXPECT_EQ(d->images[1]->image->pixel(1, 1), grey(7)) << c.name;
        d->read_bitmap(1);
        EXPECT_TRUE(d->images.empty()) << c.name;
        EXPECT_TRUE(d->cube_images.empty()) << c.name;
    }
}

// All the records of a tag together decode no more bytes of a file than it
// holds: a tag of a few KiB that points hundreds of records of 32768 one-pixel
// levels at the same bytes decodes them once, not hundreds of times (gigabytes
// of pictures). A record with bytes of its own, in either file, still decodes,
// and so does each shared record alone.
TEST(BitmapImageReaders, RecordsSharingTheirDataDecodeTheFileOnce) {
    const std::string shared = ramp(32768 + 1024);
    std::vector<ImageSpec> records(300, external(image(0, 0, 1, 1, 1, 32767, ""), 0));
    records.push_back(external(image(0, 0, 32, 32, 1, 0, ""), 32768));
    records.push_back(image(0, 0, 4, 4, 1, 0, std::string(16, '\x05')));
    Decoded d(records, &shared);
    d->read_bitmaps();
    ASSERT_EQ(d->images.size(), 3u);
    EXPECT_EQ(d->images[0]->mip_maps.size(), 32767u);
    EXPECT_EQ(d->images[0]->mip_maps.back()->image->pixel(0, 0), grey(32767));
    EXPECT_EQ(d->images[1]->image->pixel(31, 31), grey(32768 + 1023));
    EXPECT_EQ(d->images[2]->image->pixel(3, 3), grey(5));
    d->read_bitmap(299);
    ASSERT_EQ(d->images.size(), 1u);
    EXPECT_EQ(d->images[0]->mip_maps.size(), 32767u);
}

TEST(BitmapImageReaders, DataEndingExactlyAtTheEndOfTheFile) {
    const std::string shared = ramp(100);
    Decoded d({external(image(0, 0, 4, 4, 1, 2, ""), 100 - 21), external(image(0, 0, 4, 4, 1, 2, ""), 100 - 20)}, &shared);
    d->read_bitmaps();
    ASSERT_EQ(d->images.size(), 1u);
    EXPECT_EQ(d->images[0]->mip_maps[1]->image->pixel(0, 0), grey(99));
}

}  // namespace
