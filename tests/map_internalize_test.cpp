// Raw-data internalization: external bitmap images and sound permutations of a
// tag copied from a resource file into raw-data pieces, references marked internal.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map/map.h"
#include "map/meta.h"
#include "platform/memory_block.h"
#include "rawdata/snd_class_ex.h"
#include "support/map_fixture.h"
#include "support/rebuilt_map_checker.h"

namespace {

using fixture::ImageSpec;
using fixture::PermutationSpec;
using fixture::PitchSpec;

// Describes an image whose bytes lie in the resource file at the given offset. The parameters are
// unsigned, so a negative size is passed as its 32-bit pattern: 0xFFFFFFF0 for -16.
ImageSpec external(uint32_t offset, uint32_t size) {
    ImageSpec image;
    image.internal = false;
    image.external_offset = offset;
    image.size = size;
    return image;
}

PermutationSpec externalPermutation(uint32_t offset, uint32_t size) {
    PermutationSpec p;
    p.internal = false;
    p.external_offset = offset;
    p.size = size;
    return p;
}

// Length of the resource file in bytes. SetUp derives a bad record from it that starts at 0x3F0
// and would end at 0x410, 16 bytes past the end.
const uint32_t kResourceSize = 0x400;

// A map with one tag of every interesting kind, and a resource file of
// patterned bytes for the external data.
struct Internalization : ::testing::Test {
    fixture::TempDir dir;
    fixture::BuiltMap built;
    platform::FolderItemPtr input;
    platform::FolderItemPtr resource;
    std::shared_ptr<H1::Map> map;
    // Kept in memory as the expected content, so resourceAt can check copied pieces without
    // reading the file again.
    fixture::Bytes resourceBytes = fixture::patternBytes(kResourceSize, 0x31);
    // Tag indices as the builder returns them. They are used for both built.layout and map->tags,
    // so the tests depend on the tag order being the same in the two.
    int three = 0, inside = 0, sound = 0, model = 0, scenario = 0, empty = 0, hostile = 0;

    void SetUp() override {
        fixture::MapBuilder b;
        scenario = b.addScenario("levels\\a\\a", {});
        three = b.addBitmap("bitmaps\\three", {external(0x100, 64), ImageSpec{}, external(0x200, 32)});
        inside = b.addBitmap("bitmaps\\inside", {ImageSpec{}});
        // Elements are numbered across the pitch ranges: 0 is permutation 0:0, 1 is 0:1 and 2 is
        // 1:0, the one whose flag byte is patched below.
        sound = b.addSound("sound\\two", {PitchSpec{{PermutationSpec{}, externalPermutation(0x40, 24)}, 1},
                                          PitchSpec{{externalPermutation(0x80, 16)}, 1}});
        model = b.addModel("models\\m", {fixture::GeometrySpec{{fixture::PartSpec{}}}});
        empty = b.addBitmap("bitmaps\\empty", {external(0x10, 0)});
        // Outside the file, a negative size, past the file's end, then a good one.
        hostile = b.addBitmap("bitmaps\\hostile", {external(0xFFFFFF00u, 16), external(0x20, 0xFFFFFFF0u),
                                                   external(kResourceSize - 0x10, 0x20), external(0x30, 8)});
        built = b.build();
        // A flag byte of 0x80 marks the samples external too.
        built = built.withBytes(built.layout.tag(sound).element_offsets[2] + 68, std::string(1, '\x80'));
        input = dir.write("in.map", built);
        resource = dir.write("bitmaps.map", resourceBytes);
        // Expansion already cuts internal raw data into pieces, which is why a tag with an
        // internal image or permutation starts the tests with one piece.
        map = fixture::readAndExpand(input);
        ASSERT_TRUE(map);
    }

    const H1::MetaPtr& tag(int i) { return map->tags[static_cast<size_t>(i)]; }
    std::string block(int i) { return tag(i)->data->bin->toString(); }
    // Position of element k of tag i in its meta block.
    size_t element(int i, size_t k) {
        const auto& t = built.layout.tag(i);
        // Layout offsets count from the start of the map file, while the bytes of a meta block
        // count from zero.
        return t.element_offsets[k] - t.meta_offset;
    }
    uint16_t u16(int i, size_t at) {
        const auto& bin = *tag(i)->data->bin;
        // The low byte comes first, so the order of the two reads matters: bytes 01 00 give
        // 0x0001, not 0x0100.
        return static_cast<uint16_t>(bin.byte(static_cast<int64_t>(at)) | bin.byte(static_cast<int64_t>(at) + 1) << 8);
    }
    std::string resourceAt(uint32_t offset, uint32_t size) { return resourceBytes.string(offset, size); }
};

TEST_F(Internalization, CopiesOnlyTheExternalImagesAndClearsTheirBit) {
    const std::string before = block(three);
    ASSERT_EQ(tag(three)->raw_data.size(), 1u);  // image 1, cut by the expansion

    EXPECT_TRUE(H1::internalizeTag(tag(three), resource));

    const auto& pieces = tag(three)->raw_data;
    ASSERT_EQ(pieces.size(), 3u);
    // The piece from the expansion stays in front and the copied ones are appended in image order,
    // so the images appear as 1, 0, 2.
    EXPECT_EQ(pieces[0]->str_info, "bitm:image_info:1");
    EXPECT_EQ(pieces[1]->str_info, "bitm:image_info:0");
    EXPECT_EQ(pieces[2]->str_info, "bitm:image_info:2");
    EXPECT_EQ(pieces[1]->bin->toString(), resourceAt(0x100, 64));
    EXPECT_EQ(pieces[2]->bin->toString(), resourceAt(0x200, 32));
    EXPECT_EQ(pieces[1]->size, 64);
    EXPECT_EQ(pieces[2]->size, 32);
    // Copied pieces carry -1 and not their offset in the resource file, which would be 0x100 or
    // 0x200 here.
    EXPECT_EQ(pieces[1]->offset, -1);
    EXPECT_EQ(pieces[2]->offset, -1);

    // Flags 0x0101 become 0x0001; nothing else of the block changes.
    std::string expected = before;
    for (size_t k : {size_t{0}, size_t{2}}) {
        EXPECT_EQ(u16(three, element(three, k) + 14), 0x0001);
        // The flag word at 14 is stored low byte first, so byte 15 is its high half. Zeroing it
        // drops 0x0100 and keeps the 0x0001 below it.
        expected[element(three, k) + 15] = '\x00';
    }
    EXPECT_EQ(block(three), expected);

    // A second call finds nothing left to copy.
    EXPECT_TRUE(H1::internalizeTag(tag(three), resource));
    EXPECT_EQ(tag(three)->raw_data.size(), 3u);
    EXPECT_EQ(block(three), expected);
}

TEST_F(Internalization, CopiesExternalPermutationsIncludingFlag0x80) {
    const std::string before = block(sound);
    EXPECT_TRUE(H1::internalizeTag(tag(sound), resource));

    const auto& pieces = tag(sound)->raw_data;
    ASSERT_EQ(pieces.size(), 3u);  // permutation 0:0 was cut by the expansion
    EXPECT_EQ(pieces[1]->str_info, "snd!:pitch:0:permutation:1");
    EXPECT_EQ(pieces[2]->str_info, "snd!:pitch:1:permutation:0");
    EXPECT_EQ(pieces[1]->bin->toString(), resourceAt(0x40, 24));
    EXPECT_EQ(pieces[2]->bin->toString(), resourceAt(0x80, 16));

    std::string expected = before;
    // Byte 68 of a permutation must end up zero whichever external value it held, the patched 0x80
    // of element 2 included.
    for (size_t k : {size_t{1}, size_t{2}}) expected[element(sound, k) + 68] = '\x00';
    EXPECT_EQ(block(sound), expected);

    // Parsing the changed block again shows that the sound reader takes the cleared flag as
    // internal, which the byte comparison alone does not prove.
    snd_class_EX reader(tag(sound)->data->bin, tag(sound)->offset, tag(sound)->magic);
    reader.read();
    ASSERT_EQ(reader.pitch.size(), 2u);
    EXPECT_TRUE(reader.pitch[0]->permutations[1]->internal);
    EXPECT_TRUE(reader.pitch[1]->permutations[0]->internal);
}

TEST_F(Internalization, TagsWithNothingExternalAreLeftAloneWithoutAFile) {
    for (int i : {model, scenario, inside}) {
        SCOPED_TRACE(tag(i)->name);
        const std::string before = block(i);
        const size_t pieces = tag(i)->raw_data.size();
        // A null file is accepted here because no record needs it. The same null makes the call
        // fail for a tag that has external images.
        EXPECT_TRUE(H1::internalizeTag(tag(i), nullptr));
        EXPECT_EQ(block(i), before);
        EXPECT_EQ(tag(i)->raw_data.size(), pieces);
    }
}

TEST_F(Internalization, RefusesCeFlagAndUnexpandedTags) {
    const std::string before = block(three);
    // The flag alone causes the refusal, since the same tag and file succeed without it. The block
    // and the piece count must stay as the expansion left them.
    tag(three)->CE_flag = 1;
    EXPECT_FALSE(H1::internalizeTag(tag(three), resource));
    EXPECT_EQ(block(three), before);
    EXPECT_EQ(tag(three)->raw_data.size(), 1u);

    // Read without expansion, so the tag has no pieces at all, not even one for its internal image
    // 1, and the refused call must not add any.
    H1::Map unexpanded;
    ASSERT_TRUE(unexpanded.read(input));
    EXPECT_FALSE(unexpanded.internalizeTag(three, resource));
    EXPECT_TRUE(unexpanded.tags[static_cast<size_t>(three)]->raw_data.empty());
}

TEST_F(Internalization, ARecordOfSizeZeroGetsAnEmptyPiece) {
    EXPECT_TRUE(H1::internalizeTag(tag(empty), resource));
    // A record of zero bytes still counts as copied: it gets a piece of its own and loses its
    // external bit like a full one.
    ASSERT_EQ(tag(empty)->raw_data.size(), 1u);
    EXPECT_EQ(tag(empty)->raw_data[0]->bin->size(), 0);
    EXPECT_EQ(tag(empty)->raw_data[0]->size, 0);
    EXPECT_EQ(u16(empty, element(empty, 0) + 14), 0x0001);
}

TEST_F(Internalization, NoFileOrAFileThatDoesNotOpenCopiesNothing) {
    const std::string before = block(three);
    // Covers a null handle and a path with no file behind it. One tag serves both rounds because a
    // failed open leaves its pieces and its block unchanged.
    for (const auto& file : {platform::FolderItemPtr(), dir.item("missing.map")}) {
        EXPECT_FALSE(H1::internalizeTag(tag(three), file));
        EXPECT_EQ(tag(three)->raw_data.size(), 1u);
        EXPECT_EQ(block(three), before);
    }
}

TEST_F(Internalization, HostileRecordsStayExternalAndTheNextIsStillCopied) {
    const std::string before = block(hostile);
    // One record that cannot be copied is enough for a false result, yet the valid fourth one is
    // still copied. A caller therefore must not take false to mean that the tag is unchanged.
    EXPECT_FALSE(H1::internalizeTag(tag(hostile), resource));

    ASSERT_EQ(tag(hostile)->raw_data.size(), 1u);
    EXPECT_EQ(tag(hostile)->raw_data[0]->str_info, "bitm:image_info:3");
    EXPECT_EQ(tag(hostile)->raw_data[0]->bin->toString(), resourceAt(0x30, 8));
    // The refused records keep their full flag word, so they still point to the resource file and
    // do not claim data that was not copied.
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(u16(hostile, element(hostile, k) + 14), 0x0101) << k;
    std::string expected = before;
    expected[element(hostile, 3) + 15] = '\x00';
    EXPECT_EQ(block(hostile), expected);
}

TEST_F(Internalization, TheMapFormMatchesTheModuleForm) {
    // A second read of the same file gives separate tags. Running both forms on one tag would
    // leave the second call nothing to copy, and the comparison would prove nothing.
    auto other = fixture::readAndExpand(input);
    ASSERT_TRUE(other);
    for (int i : {three, sound}) {
        EXPECT_TRUE(map->internalizeTag(i, resource));
        EXPECT_TRUE(H1::internalizeTag(other->tags[static_cast<size_t>(i)], resource));
        const auto& mine = tag(i)->raw_data;
        const auto& theirs = other->tags[static_cast<size_t>(i)]->raw_data;
        ASSERT_EQ(mine.size(), theirs.size());
        for (size_t k = 0; k < mine.size(); ++k) {
            EXPECT_EQ(mine[k]->str_info, theirs[k]->str_info);
            EXPECT_EQ(mine[k]->bin->toString(), theirs[k]->bin->toString());
        }
        EXPECT_EQ(block(i), other->tags[static_cast<size_t>(i)]->data->bin->toString());
    }
    // Checks both ends of the index range: -1 and the tag count itself, one past the last tag, are
    // refused with false.
    EXPECT_FALSE(map->internalizeTag(-1, resource));
    EXPECT_FALSE(map->internalizeTag(static_cast<int32_t>(map->tags.size()), resource));
}

TEST_F(Internalization, TheMapFormTranslatesATagFromAnotherMapWithItsOwnMagic) {
    fixture::MapBuilder b(fixture::MapKind::Xbox);  // another magic than the map's
    b.addTag(fixture::TagSpec{.class1 = "vnes", .name = "pad", .meta = fixture::Bytes(0x40)});
    const int bitmap = b.addBitmap("bitmaps\\foreign", {external(0x140, 48)});
    auto foreign = fixture::readAndExpand(dir.write("foreign.map", b.build()));
    ASSERT_TRUE(foreign);
    // With equal magics the test would pass even if the tag were translated with the magic of the
    // map that now holds it.
    ASSERT_NE(foreign->magic, map->magic);
    // Appending directly leaves the map's ID and name tables without an entry for this tag.
    // Internalizing by index works all the same.
    map->tags.push_back(foreign->tags[static_cast<size_t>(bitmap)]->copy());

    EXPECT_TRUE(map->internalizeTag(static_cast<int32_t>(map->tags.size() - 1), resource));
    ASSERT_EQ(map->tags.back()->raw_data.size(), 1u);
    EXPECT_EQ(map->tags.back()->raw_data[0]->bin->toString(), resourceAt(0x140, 48));
}

}  // namespace
