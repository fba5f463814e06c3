// Hostile and truncated copies of a realistic map: each is refused, or read
// cleanly, without reading outside the file or allocating beyond it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "map/map.h"
#include "map/map_header.h"
#include "map/map_index_header.h"
#include "map/meta.h"
#include "map/v_folder.h"
#include "support/map_fixture.h"

using fixture::BuiltMap;
using fixture::Layout;

namespace {

// One damaged copy and the result Map::read must give for it. The mutation takes the built map as
// const and hands back another, so the shared fixture stays as it was for the next case. Where
// readable is true the damage is tolerated, and the test goes on to check size bounds instead of
// emptiness.
struct HostileCase {
    const char* what;
    std::function<BuiltMap(const BuiltMap&)> mutate;
    bool readable;
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) { return out << c.what; }

// Built at the first call and reused after that. The lambdas in the case table run inside the test
// body, not while the cases are registered, so registration does not build the map.
const BuiltMap& fixtureMap() {
    static const BuiltMap built = fixture::realisticMap({.kind = fixture::MapKind::Pc, .bsp_count = 2});
    return built;
}

const Layout& L() { return fixtureMap().layout; }

// File offset of the scenario's meta. The BSP cases add 0x5A4 to reach the record count and 0x5A8
// to reach the address of the records.
uint32_t scenarioMeta() { return L().tag(L().scenario).meta_offset; }

}  // namespace

class MapReadHostile : public ::testing::TestWithParam<HostileCase> {};

// Writes the mutated copy to a fresh directory and reads it into a new map. That map held nothing
// before, so its containers must still be empty after a refusal; a refusal on a map already filled
// is tested separately below.
TEST_P(MapReadHostile, IsRefusedOrReadCleanly) {
    const HostileCase& c = GetParam();
    const BuiltMap copy = c.mutate(fixtureMap());
    fixture::TempDir dir;
    H1::Map map;
    const bool ok = map.read(dir.write("hostile.map", copy));
    EXPECT_EQ(ok, c.readable) << c.what;
    if (!ok) {
        EXPECT_TRUE(map.tags.empty());
        EXPECT_TRUE(map.bsp_data.empty());
        return;
    }
    // Nothing taken from outside the file, nothing larger than it.
    const int64_t length = static_cast<int64_t>(copy.bytes.size());
    // An entry takes 32 bytes of the file and so does a BSP record, hence a count that fits
    // satisfies count times 32 <= length. The product is formed in 64 bits so that a huge count
    // cannot wrap to a small one and pass.
    EXPECT_LE(static_cast<int64_t>(map.tags.size()) * 32, length);
    EXPECT_LE(static_cast<int64_t>(map.bsp_data.size()) * 32, length);
    for (const auto& tag : map.tags) EXPECT_LE(static_cast<int64_t>(tag->name.size()), length);
    ASSERT_TRUE(map.meta_class_folders);
    ASSERT_TRUE(map.meta_name_folders);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, MapReadHostile,
    ::testing::Values(
        HostileCase{"empty file", [](const BuiltMap& m) { return m.truncated(0); }, false},
        HostileCase{"inside the header", [](const BuiltMap& m) { return m.truncated(100); }, false},
        HostileCase{"one byte short of the header", [](const BuiltMap& m) { return m.truncated(2047); }, false},
        HostileCase{"header only", [](const BuiltMap& m) { return m.truncated(2048); }, false},
        HostileCase{"inside the index header",
                    [](const BuiltMap& m) { return m.truncated(L().TagIndexOffset + 20); }, false},
        HostileCase{"inside the entries",
                    [](const BuiltMap& m) { return m.truncated(L().first_entry + 32 * 2 + 5); }, false},
        HostileCase{"inside the names", [](const BuiltMap& m) { return m.truncated(L().tag(3).name_offset + 4); },
                    true},
        HostileCase{"inside the scenario's BSP records",
                    [](const BuiltMap& m) { return m.truncated(L().bsp_block_offset + 40); }, false},
        HostileCase{"inside the last meta", [](const BuiltMap& m) { return m.truncated(L().file_size - 6); }, true},
        HostileCase{"tag count 0x7FFFFFFF",
                    [](const BuiltMap& m) { return m.withU32(L().TagIndexOffset + 12, 0x7FFFFFFFu); }, false},
        HostileCase{"tag count one too many",
                    [](const BuiltMap& m) {
                        // The division gives the number of whole entries that fit between the
                        // first entry and the end of the file; one more is the smallest count that
                        // must fail. With 1000 bytes there, 31 entries fit (992 bytes) and 32
                        // would need 1024.
                        return m.withU32(L().TagIndexOffset + 12,
                                         (L().file_size - L().first_entry) / 32 + 1);
                    },
                    false},
        HostileCase{"tag count negative",
                    [](const BuiltMap& m) { return m.withU32(L().TagIndexOffset + 12, 0xFFFFFFFFu); }, true},
        HostileCase{"tag index offset 0x7FFFFFFF", [](const BuiltMap& m) { return m.withU32(0x10, 0x7FFFFFFFu); },
                    false},
        HostileCase{"tag index offset negative", [](const BuiltMap& m) { return m.withU32(0x10, 0xFFFFFFF0u); },
                    false},
        HostileCase{"tag index offset at the end",
                    [](const BuiltMap& m) { return m.withU32(0x10, L().file_size - 20); }, false},
        HostileCase{"BSP count 0x7FFFFFFF",
                    [](const BuiltMap& m) { return m.withU32(scenarioMeta() + 0x5A4, 0x7FFFFFFFu); }, false},
        HostileCase{"BSP count negative",
                    [](const BuiltMap& m) { return m.withU32(scenarioMeta() + 0x5A4, 0x80000000u); }, true},
        HostileCase{"BSP address below the file",
                    [](const BuiltMap& m) { return m.withU32(scenarioMeta() + 0x5A8, 0); }, false},
        HostileCase{"BSP records wrapping in 32 bits",
                    [](const BuiltMap& m) {
                        // Less the magic, the address becomes offset -16. The count times 32 is
                        // 0x100000000, which is 0 in 32 bits, so an end computed in 32 bits would
                        // also be -16 and seem to lie before the end of the file. Only a wider
                        // sum, or a check of the start, catches it.
                        return m.withU32(scenarioMeta() + 0x5A8, L().magic + 0xFFFFFFF0u)
                            .withU32(scenarioMeta() + 0x5A4, 0x08000000u);
                    },
                    false},
        HostileCase{"scenario meta address outside the file",
                    [](const BuiltMap& m) {
                        // Entry offset 20 holds the meta address. Here it points far past the end,
                        // and the map is still expected to read, unlike the case above where the
                        // scenario is present but its record address is bad.
                        return m.withU32(L().tag(L().scenario).entry_offset + 20, L().magic + 0x7FFFFF00u);
                    },
                    true},
        HostileCase{"name addresses outside the file",
                    [](const BuiltMap& m) {
                        // Entry offset 16 holds the name address. The second value translates to
                        // exactly the file size, the first offset that is no longer inside.
                        return m.withU32(L().tag(0).entry_offset + 16, 0xFFFFFFFFu)
                            .withU32(L().tag(1).entry_offset + 16, L().magic + L().file_size);
                    },
                    true},
        HostileCase{"meta addresses that wrap",
                    [](const BuiltMap& m) {
                        // The second address translates to offset -8, just before the start of the
                        // file. Neither tag is the scenario, and the read must succeed with such
                        // metas.
                        return m.withU32(L().tag(2).entry_offset + 20, 0xFFFFFFFFu)
                            .withU32(L().tag(4).entry_offset + 20, L().magic - 8);
                    },
                    true},
        HostileCase{"index magic of garbage",
                    [](const BuiltMap& m) { return m.withU32(L().TagIndexOffset, 0x9ABCDEF0u); }, true},
        HostileCase{"neither header layout", [](const BuiltMap& m) { return m.withBytes(0, "abcd"); }, false}));

// The count is taken as signed: 0xFFFFFFFF is -1 and 0x80000000 the lowest 32-bit value. Both must
// act like 0, giving a successful read with no scenario and with folder roots that exist but are
// empty.
TEST(MapReadHostile, TagCountZeroOrNegativeGivesNoTagsAndEmptyTrees) {
    for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        const BuiltMap copy = fixtureMap().withU32(L().TagIndexOffset + 12, count);
        fixture::TempDir dir;
        H1::Map map;
        ASSERT_TRUE(map.read(dir.write("m.map", copy))) << count;
        EXPECT_TRUE(map.tags.empty());
        EXPECT_TRUE(map.tagIDTable.empty());
        EXPECT_TRUE(map.bsp_data.empty());
        EXPECT_EQ(map.base_scnr, -1);
        EXPECT_TRUE(map.meta_class_folders->child.empty());
        EXPECT_TRUE(map.meta_name_folders->child.empty());
        EXPECT_TRUE(map.meta_name_folders->item.empty());
    }
}

TEST(MapReadHostile, NamesEndAtTheFileOrAreEmptyOutsideIt) {
    // The last name runs into a file that ends before its zero byte.
    const auto& last = L().tag(static_cast<int>(L().tags.size()) - 1);
    const BuiltMap cut = fixtureMap().truncated(last.name_offset + 3);
    fixture::TempDir dir;
    H1::Map map;
    // The entries fit, so the map reads; the name is what the file holds.
    ASSERT_TRUE(map.read(dir.write("cut.map", cut)));
    EXPECT_EQ(map.tags.back()->name, last.name.substr(0, 3));

    // The address translates to 100 bytes past the end, so the name comes back empty. Tag 2 is
    // checked as well, because one bad name must not disturb the names after it.
    const BuiltMap outside = fixtureMap().withU32(L().tag(1).entry_offset + 16, L().magic + L().file_size + 100);
    H1::Map other;
    ASSERT_TRUE(other.read(dir.write("outside.map", outside)));
    EXPECT_EQ(other.tags[1]->name, "");
    EXPECT_EQ(other.tags[2]->name, L().tag(2).name);
}

TEST(MapReadHostile, RefusalAfterTheHeaderKeepsThePreviousMap) {
    fixture::TempDir dir;
    H1::Map map;
    ASSERT_TRUE(map.read(dir.write("good.map", fixtureMap())));
    // The copy holds the tag pointers, so the comparison after the refusal shows that the very
    // same tag objects remain, not equal ones read again.
    const auto tags = map.tags;
    const int32_t magic = map.magic;
    const int32_t tagcount = map.Index_Header->tagcount;
    EXPECT_FALSE(map.read(dir.write("bad.map", fixtureMap().withU32(L().TagIndexOffset + 12, 0x7FFFFFFFu))));
    EXPECT_EQ(map.tags, tags);
    EXPECT_EQ(map.magic, magic);
    EXPECT_EQ(map.Index_Header->tagcount, tagcount);
    EXPECT_EQ(map.bsp_data.size(), 2u);
}

// 2^31 bytes is one more than a signed 32-bit offset can express, so that length must be refused
// and 2^31 - 1 accepted. The map at the front is valid both times, which leaves the length as the
// only difference.
TEST(MapReadHostile, FileOfTwoGibibytesIsRefused) {
    fixture::TempDir dir;
    const auto path = dir.path() / "huge.map";
    ASSERT_TRUE(fixture::writeFile(path, fixtureMap().bytes.vec()));
    std::error_code ec;
    std::filesystem::resize_file(path, std::uintmax_t{1} << 31, ec);  // sparse
    if (ec) GTEST_SKIP() << "cannot make a sparse file here";
    H1::Map map;
    EXPECT_FALSE(map.read(dir.item("huge.map")));
    std::filesystem::resize_file(path, (std::uintmax_t{1} << 31) - 1, ec);
    EXPECT_TRUE(map.read(dir.item("huge.map")));
}
