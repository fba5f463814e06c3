// Decoded bitmaps against independent decoders reading the same bytes. Per
// case of the table below: a bitmap tag with one image whose whole mip chain
// ends exactly at the end of the shared bitmaps file; the engine decodes it;
// every level, depth slice and cube face is then decoded from its own bytes, at
// the offset the published layout gives it, by ImageMagick (/usr/bin/convert;
// the uncompressed formats, exactly) or libsquish (the DXT formats, within 1
// per channel); and the DDS file the export writes is opened by ImageMagick and
// by Pillow (/usr/bin/python3), wherever their DDS readers know the format,
// with the same pixels.
//
// The tools come with tools/install-deps; a missing one fails the test.
#include <gtest/gtest.h>

#include <squish.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/bitm_image.h"
#include "bitmap/cube_map.h"
#include "bitmap/dds_header.h"
#include "platform/binary_stream.h"
#include "platform/memory_block.h"
#include "rawdata/bitm_image_info.h"
#include "rawdata/bitmap_class_rw.h"
#include "support/map_fixture.h"

namespace {

constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kPython = "/usr/bin/python3";

// ---------------------------------------------------------------------------
// What the published formats say, written out here on their own.

bool isDxt(int16_t format) { return format == 14 || format == 15 || format == 16; }

// Bytes per pixel, or per 4 x 4 block of the DXT formats.
size_t unitBytes(int16_t format) {
    switch (format) {
        case 0: case 1: case 2: case 17: return 1;
        case 3: case 6: case 8: case 9: return 2;
        case 10: case 11: return 4;
        case 14: return 8;
        default: return 16;
    }
}

struct Case {
    const char* name;
    int16_t format, type, width, height, depth, mips;
};

// Names the case in test reports instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// One decoded picture of the chain: level `level`, slice or face `index`, at
// `offset` bytes into the chain.
struct Piece {
    int level, index;
    int32_t w, h;
    size_t offset, bytes;
};

// Level i is max(1, w >> i) x max(1, h >> i); a 3D level has max(1, depth >> i)
// slices, a cube map level six faces, all of one level together.
std::vector<Piece> chainOf(const Case& c) {
    std::vector<Piece> pieces;
    size_t at = 0;
    for (int i = 0; i <= c.mips; ++i) {
        const int32_t w = std::max(1, c.width >> i), h = std::max(1, c.height >> i);
        const int count = c.type == 1 ? std::max(1, c.depth >> i) : c.type == 2 ? 6 : 1;
        const size_t units = isDxt(c.format) ? size_t((w + 3) / 4) * size_t((h + 3) / 4) : size_t(w) * size_t(h);
        for (int k = 0; k < count; ++k) {
            pieces.push_back({i, k, w, h, at, units * unitBytes(c.format)});
            at += pieces.back().bytes;
        }
    }
    return pieces;
}

// Pseudo-random stored bytes. DXT blocks are then set to each mode in turn:
// colour endpoints c0 > c1, c0 < c1 and c0 = c1 (three-colour blocks for DXT1),
// and for DXT5 alpha endpoints a0 > a1 (eight values) and a0 <= a1 (six values).
std::string pixelBytes(const Case& c, size_t size) {
    std::string s(size, '\0');
    uint32_t x = 0x2545F491u ^ static_cast<uint32_t>(c.format * 7919 + c.width * 31 + c.height);
    for (char& b : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char>(x >> 11);
    }
    if (!isDxt(c.format)) return s;
    const size_t block = unitBytes(c.format);
    const size_t colour = c.format == 14 ? 0 : 8;
    const auto u16 = [&](size_t at) { return uint16_t(uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8)); };
    const auto put16 = [&](size_t at, uint16_t v) {
        s[at] = static_cast<char>(v & 0xFF);
        s[at + 1] = static_cast<char>(v >> 8);
    };
    for (size_t k = 0; k * block < size; ++k) {
        const size_t at = k * block;
        uint16_t c0 = u16(at + colour), c1 = u16(at + colour + 2);
        if (c0 == c1) c1 = static_cast<uint16_t>(c0 ^ 0x0821);
        if ((k % 3 == 0) != (c0 > c1)) std::swap(c0, c1);  // k % 3: 0 c0 > c1, 1 c0 < c1, 2 c0 = c1
        if (k % 3 == 2) c1 = c0;
        put16(at + colour, c0);
        put16(at + colour + 2, c1);
        if (c.format == 16) {
            uint8_t a0 = uint8_t(s[at]), a1 = uint8_t(s[at + 1]);
            if (a0 == a1) a1 = static_cast<uint8_t>(a0 ^ 0x5A);
            if ((k % 2 == 0) != (a0 > a1)) std::swap(a0, a1);  // even blocks eight values, odd blocks six
            if (k % 4 == 3) a1 = a0;
            s[at] = static_cast<char>(a0);
            s[at + 1] = static_cast<char>(a1);
        }
    }
    return s;
}

// ---------------------------------------------------------------------------
// Pixels and their comparison.

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};
using Pixels = std::vector<Rgba>;

// What a comparison looks at: the colour always; the engine's mask against the
// other decoder's alpha, or against its grey level where that decoder shows the
// same byte as a grey picture without alpha (AY8 read as luminance).
enum class Alpha { None, FromAlpha, FromGrey };

Alpha alphaOf(int16_t format) {
    switch (format) {
        case 2: return Alpha::FromGrey;
        case 3: case 8: case 9: case 11: case 15: case 16: return Alpha::FromAlpha;
        default: return Alpha::None;  // no mask; DXT1 keeps none either
    }
}

Pixels enginePixels(const bitm_image& level) {
    Pixels out;
    for (int32_t y = 0; y < level.image->height(); ++y) {
        for (int32_t x = 0; x < level.image->width(); ++x) {
            const platform::Color c = level.image->pixel(x, y);
            out.push_back({c.red, c.green, c.blue, level.mask ? level.mask->pixel(x, y).red : uint8_t{255}});
        }
    }
    return out;
}

Pixels fromRgbaBytes(const std::string& bytes, size_t at, size_t count) {
    Pixels out(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t p = at + 4 * i;
        out[i] = {uint8_t(bytes[p]), uint8_t(bytes[p + 1]), uint8_t(bytes[p + 2]), uint8_t(bytes[p + 3])};
    }
    return out;
}

// Empty when every channel is within `tolerance`, else the first differences.
std::string differences(const Pixels& engine, const Pixels& other, int32_t w, Alpha alpha, int tolerance) {
    if (engine.size() != other.size())
        return std::to_string(engine.size()) + " pixels against " + std::to_string(other.size());
    std::ostringstream out;
    int differing = 0;
    for (size_t i = 0; i < engine.size(); ++i) {
        const Rgba& e = engine[i];
        const Rgba& o = other[i];
        const auto off = [&](uint8_t a, uint8_t b) { return std::abs(int{a} - int{b}) > tolerance; };
        bool bad = off(e.r, o.r) || off(e.g, o.g) || off(e.b, o.b);
        if (alpha == Alpha::FromAlpha) bad = bad || off(e.a, o.a);
        if (alpha == Alpha::FromGrey) bad = bad || off(e.a, o.r);
        if (bad && differing++ < 4) {
            out << " (" << i % static_cast<size_t>(w) << "," << i / static_cast<size_t>(w) << "): engine " << int{e.r}
                << " " << int{e.g} << " " << int{e.b} << " " << int{e.a} << ", other " << int{o.r} << " " << int{o.g}
                << " " << int{o.b} << " " << int{o.a} << ";";
        }
    }
    if (differing > 0) out << " " << differing << " pixels differ";
    return out.str();
}

// ---------------------------------------------------------------------------
// The other decoders.

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Runs a command; its standard output, or nothing when it fails (its error
// output then goes to `error`).
std::optional<std::string> run(const std::string& command, const fixture::TempDir& dir, std::string& error) {
    const auto errors = dir.path() / "errors.txt";
    FILE* pipe = ::popen((command + " 2>" + quoted(errors)).c_str(), "r");
    if (!pipe) {
        error = "cannot start: " + command;
        return std::nullopt;
    }
    std::string out;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    const int status = ::pclose(pipe);
    if (status != 0) {
        error = command + ": " + readFile(errors);
        return std::nullopt;
    }
    return out;
}

// The tools this test needs, each once per run.
std::string missingTools() {
    static const std::string missing = [] {
        std::string m;
        if (!std::filesystem::exists(kConvert)) m += std::string(" ImageMagick (") + kConvert + ")";
        if (!std::filesystem::exists(kPython) ||
            std::system((std::string(kPython) + " -c 'import PIL.DdsImagePlugin' 2>/dev/null").c_str()) != 0)
            m += std::string(" Pillow for ") + kPython;
        return m;
    }();
    return missing;
}

// A DDS file of one picture: the header the export writes for it, then its bytes.
std::string onePictureDds(int16_t format, int32_t w, int32_t h, const std::string& bytes) {
    bitm_image_info record;
    record.format = format;
    record.width = static_cast<int16_t>(w);
    record.height = static_cast<int16_t>(h);
    record.depth = 1;
    auto buffer = platform::MemoryBlock::create();
    auto out = platform::BinaryStream::overMemory(buffer);
    DDS_Header::for_image(record).write(*out);
    out->close();
    return buffer->toString() + bytes;
}

// ImageMagick's reading of every uncompressed piece, in chain order: A8 through
// its raw grey reader, A8Y8 through its raw grey-and-alpha reader (its DDS
// reader opens neither form), the others from a DDS file of the one picture.
std::optional<std::vector<Pixels>> imageMagickPieces(const Case& c, const std::vector<Piece>& pieces,
                                                     const std::string& chain, const fixture::TempDir& dir,
                                                     std::string& error) {
    std::string command = std::string(kConvert);
    for (size_t k = 0; k < pieces.size(); ++k) {
        const Piece& p = pieces[k];
        const std::string bytes = chain.substr(p.offset, p.bytes);
        const auto file = dir.path() / ("piece" + std::to_string(k));
        const std::string size = " -size " + std::to_string(p.w) + "x" + std::to_string(p.h) + " -depth 8 ";
        if (c.format == 0) {
            writeFile(file, bytes);
            command += size + "gray:" + quoted(file);
        } else if (c.format == 3) {
            writeFile(file, bytes);
            command += size + "graya:" + quoted(file);
        } else {
            writeFile(file, onePictureDds(c.format, p.w, p.h, bytes));
            command += " dds:" + quoted(file);
        }
    }
    const std::optional<std::string> out = run(command + " -depth 8 rgba:-", dir, error);
    if (!out) return std::nullopt;
    std::vector<Pixels> result;
    size_t at = 0;
    for (const Piece& p : pieces) {
        const size_t count = size_t(p.w) * size_t(p.h);
        if (at + 4 * count > out->size()) {
            error = "ImageMagick gave " + std::to_string(out->size()) + " bytes";
            return std::nullopt;
        }
        result.push_back(fromRgbaBytes(*out, at, count));
        at += 4 * count;
    }
    return result;
}

// libsquish's reading of one DXT piece.
Pixels squishPiece(int16_t format, const Piece& p, const std::string& chain) {
    std::vector<uint8_t> rgba(size_t(p.w) * size_t(p.h) * 4);
    const int flags = format == 14 ? squish::kDxt1 : format == 15 ? squish::kDxt3 : squish::kDxt5;
    squish::DecompressImage(rgba.data(), p.w, p.h, chain.data() + p.offset, flags);
    return fromRgbaBytes(std::string(rgba.begin(), rgba.end()), 0, size_t(p.w) * size_t(p.h));
}

// ImageMagick's frames of a whole DDS file, each w x h.
std::optional<std::vector<Pixels>> imageMagickFrames(const std::filesystem::path& dds, int32_t w, int32_t h,
                                                     size_t frames, const fixture::TempDir& dir, std::string& error) {
    const std::optional<std::string> out = run(std::string(kConvert) + " dds:" + quoted(dds) + " -depth 8 rgba:-", dir, error);
    if (!out) return std::nullopt;
    const size_t count = size_t(w) * size_t(h);
    if (out->size() != frames * count * 4) {
        error = "ImageMagick gave " + std::to_string(out->size()) + " bytes for " + std::to_string(frames) + " frames";
        return std::nullopt;
    }
    std::vector<Pixels> result;
    for (size_t f = 0; f < frames; ++f) result.push_back(fromRgbaBytes(*out, f * count * 4, count));
    return result;
}

// Pillow's first picture of a whole DDS file, with its size.
struct PillowPicture {
    int32_t w = 0, h = 0;
    Pixels pixels;
};

std::optional<PillowPicture> pillowPicture(const std::filesystem::path& dds, const fixture::TempDir& dir,
                                           std::string& error) {
    const auto script = dir.path() / "open.py";
    const auto raw = dir.path() / "pillow.rgba";
    writeFile(script,
              "import sys\n"
              "from PIL import Image\n"
              "im = Image.open(sys.argv[1])\n"
              "im.load()\n"
              "open(sys.argv[2], 'wb').write(im.convert('RGBA').tobytes())\n"
              "print(im.size[0], im.size[1])\n");
    const std::optional<std::string> out =
        run(std::string(kPython) + " " + quoted(script) + " " + quoted(dds) + " " + quoted(raw), dir, error);
    if (!out) return std::nullopt;
    PillowPicture picture;
    std::istringstream(*out) >> picture.w >> picture.h;
    const std::string bytes = readFile(raw);
    if (bytes.size() != size_t(picture.w) * size_t(picture.h) * 4) {
        error = "Pillow gave " + std::to_string(bytes.size()) + " bytes";
        return std::nullopt;
    }
    picture.pixels = fromRgbaBytes(bytes, 0, size_t(picture.w) * size_t(picture.h));
    return picture;
}

// Which readers open the exported DDS of a format. ImageMagick's DDS reader
// opens neither an alpha-only (A8) nor a luminance-and-alpha (A8Y8) surface;
// Pillow's opens no 16-bit RGB surface and no alpha-only one, and reads a
// 32-bit RGB surface without alpha (X8R8G8B8) as 3 bytes per pixel, so there
// only its opening and the size are checked.
// ImageMagick's reader also takes a volume's mip levels to follow each slice
// (as a cube map's follow each face), where a DDS volume stores every slice of
// a level together, so a volume is checked there without mip levels only.
bool imageMagickOpens(int16_t format) { return format != 0 && format != 3; }
bool pillowOpens(int16_t format) { return format != 0 && format != 6 && format != 8 && format != 9; }
bool pillowPixelsComparable(int16_t format) { return format != 10; }

// ---------------------------------------------------------------------------

const Case kCases[] = {
    {"A8_13x7_3mips", 0, 0, 13, 7, 1, 3},
    {"A8_96x96_6mips", 0, 0, 96, 96, 1, 6},
    {"Y8_13x7_3mips", 1, 0, 13, 7, 1, 3},
    {"AY8_13x7_3mips", 2, 0, 13, 7, 1, 3},
    {"A8Y8_13x7_3mips", 3, 0, 13, 7, 1, 3},
    {"R5G6B5_13x7_3mips", 6, 0, 13, 7, 1, 3},
    {"A1R5G5B5_13x7_3mips", 8, 0, 13, 7, 1, 3},
    {"A4R4G4B4_13x7_3mips", 9, 0, 13, 7, 1, 3},
    {"X8R8G8B8_13x7_3mips", 10, 0, 13, 7, 1, 3},
    {"A8R8G8B8_5x3_2mips", 11, 0, 5, 3, 1, 2},
    {"A8R8G8B8_48x20_5mips", 11, 0, 48, 20, 1, 5},
    {"P8_13x7_3mips", 17, 0, 13, 7, 1, 3},
    {"DXT1_72x72_6mips", 14, 0, 72, 72, 1, 6},
    {"DXT3_20x12_4mips", 15, 0, 20, 12, 1, 4},
    {"DXT5_20x12_4mips", 16, 0, 20, 12, 1, 4},
    {"DXT5_5x3_2mips", 16, 0, 5, 3, 1, 2},
    {"A8R8G8B8_cube_8x8_2mips", 11, 2, 8, 8, 1, 2},
    {"R5G6B5_cube_6x6_2mips", 6, 2, 6, 6, 1, 2},
    {"DXT1_cube_8x8_3mips", 14, 2, 8, 8, 1, 3},
    {"A8R8G8B8_3D_8x4x6_2mips", 11, 1, 8, 4, 6, 2},
    {"DXT3_3D_8x8x5_3mips", 15, 1, 8, 8, 5, 3},
    {"A8R8G8B8_3D_5x3x3", 11, 1, 5, 3, 3, 0},
    {"DXT5_3D_8x8x4", 16, 1, 8, 8, 4, 0},
    {"Y8_3D_7x5x2", 1, 1, 7, 5, 2, 0},
};

class IndependentDecoders : public ::testing::TestWithParam<Case> {};

// The engine's picture of one piece.
const bitm_image* engineLevel(const bitmap_class_RW& rw, const Case& c, const Piece& p) {
    if (c.type == 2) {
        if (rw.cube_images.size() != 1 || rw.cube_images[0]->face->size() != 6) return nullptr;
        const bitm_image& face = *(*rw.cube_images[0]->face)[static_cast<size_t>(p.index)];
        if (p.level == 0) return &face;
        return face.mip_maps.size() >= size_t(p.level) ? face.mip_maps[size_t(p.level - 1)].get() : nullptr;
    }
    if (rw.images.size() != 1) return nullptr;
    const bitm_image& top = *rw.images[0];
    if (p.level > 0 && top.mip_maps.size() < size_t(p.level)) return nullptr;
    const bitm_image& level = p.level == 0 ? top : *top.mip_maps[size_t(p.level - 1)];
    if (p.index == 0) return &level;
    return level.layers.size() >= size_t(p.index) ? level.layers[size_t(p.index - 1)].get() : nullptr;
}

TEST_P(IndependentDecoders, SamePixelsAsTheOtherDecoders) {
    ASSERT_EQ(missingTools(), "") << "missing:" << missingTools() << "; tools/install-deps installs them";
    const Case& c = GetParam();
    const std::vector<Piece> pieces = chainOf(c);
    const size_t total = pieces.back().offset + pieces.back().bytes;
    const std::string chain = pixelBytes(c, total);

    // The chain ends exactly at the end of the shared bitmaps file.
    fixture::ImageSpec image;
    image.format = c.format;
    image.type = c.type;
    image.width = c.width;
    image.height = c.height;
    image.depth = c.depth;
    image.num_mipmaps = c.mips;
    image.size = static_cast<uint32_t>(total);
    image.internal = false;
    image.external_offset = 16;
    fixture::MapBuilder b;
    const int tag = b.addBitmap("ui\\decoders\\case", {image});
    const fixture::BuiltMap map = b.build();
    fixture::TempDir dir;
    const auto mapFile = dir.write("a.map", map);
    fixture::Bytes sharedBytes(std::vector<uint8_t>(16, 0x5A));
    sharedBytes.append(chain);
    const auto shared = dir.write("bitmaps.map", sharedBytes);
    bitmap_class_RW rw(shared, mapFile, static_cast<int32_t>(map.layout.tag(tag).meta_offset),
                       static_cast<int32_t>(map.layout.magic));
    rw.read();
    rw.read_bitmaps();

    // Every piece the engine decoded, against the other decoder's reading of
    // the piece's own bytes.
    std::vector<Pixels> engine;
    for (const Piece& p : pieces) {
        const bitm_image* level = engineLevel(rw, c, p);
        ASSERT_NE(level, nullptr) << "the engine decoded no picture for level " << p.level << ", piece " << p.index;
        ASSERT_EQ(level->image->width(), p.w) << "level " << p.level;
        ASSERT_EQ(level->image->height(), p.h) << "level " << p.level;
        engine.push_back(enginePixels(*level));
    }
    std::vector<Pixels> other;
    std::string error;
    if (isDxt(c.format)) {
        for (const Piece& p : pieces) other.push_back(squishPiece(c.format, p, chain));
    } else {
        auto pixels = imageMagickPieces(c, pieces, chain, dir, error);
        ASSERT_TRUE(pixels) << error;
        other = std::move(*pixels);
    }
    const int tolerance = isDxt(c.format) ? 1 : 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
        EXPECT_EQ(differences(engine[k], other[k], pieces[k].w, alphaOf(c.format), tolerance), "")
            << (isDxt(c.format) ? "libsquish" : "ImageMagick") << ", level " << pieces[k].level << ", piece "
            << pieces[k].index;
    }

    // The exported DDS: exactly the header and the chain, opened by the readers
    // that know its format, showing level 0 (every face or slice of it).
    const platform::MemoryBlockPtr dds = rw.extract_DDS(0);
    ASSERT_TRUE(dds);
    ASSERT_EQ(dds->size(), DDS_Header::element_size + static_cast<int64_t>(total));
    const auto ddsFile = dir.path() / "export.dds";
    writeFile(ddsFile, dds->toString());
    const size_t frames = c.type == 2 ? 6 : c.type == 1 ? size_t(std::max<int>(1, c.depth)) : 1;
    if (imageMagickOpens(c.format) && !(c.type == 1 && c.mips > 0)) {
        auto read = imageMagickFrames(ddsFile, c.width, c.height, frames, dir, error);
        ASSERT_TRUE(read) << error;
        for (size_t f = 0; f < frames; ++f)
            EXPECT_EQ(differences(engine[f], (*read)[f], c.width, alphaOf(c.format), tolerance), "")
                << "ImageMagick, exported DDS, frame " << f;
    }
    if (pillowOpens(c.format)) {
        auto read = pillowPicture(ddsFile, dir, error);
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(read->w, c.width);
        EXPECT_EQ(read->h, c.height);
        if (pillowPixelsComparable(c.format)) {
            EXPECT_EQ(differences(engine[0], read->pixels, c.width, alphaOf(c.format), tolerance), "")
                << "Pillow, exported DDS";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, IndependentDecoders, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
