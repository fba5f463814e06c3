/*
 * Runs SupportMap on temporary files: reading a resource map, appending one entry in place, and
 * writing a new map from cached and spliced entries. The layout is a 16-byte header of four 32-bit
 * words (type, path table offset, index offset, count), then data, NUL-terminated paths, and an
 * index of 12-byte entries (path position counted from the path table, size, data offset). A read
 * records the file and its header, which inject and the writers build on. Results are usually
 * checked by reading the file back with a fresh object, and refused operations must leave the
 * files unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "bitmap/h1_support_map.h"
#include "platform/binary_stream.h"
#include "platform/scripted_ui.h"
#include "support/map_fixture.h"
#include "support/resource_map_fixture.h"

namespace {

using fixture::Bytes;
using H1SupportMap::SupportMap;

using Entry = fixture::ResourceEntry;
using fixture::resourceMap;

// The 12 data bytes start at 16, so the path table starts at 28; three paths of 5 bytes with their
// NULs put the index at 43, and its 36 bytes end the file at 79. The empty middle entry takes no
// room, so the third entry's data begins at 24. Many offsets patched below rely on these sizes.
const std::vector<Entry> kThree = {{"ui\\a", "AAAAAAAA"}, {"ui\\b", ""}, {"ui\\c", "CCCC"}};

std::string dataOf(const H1SupportMap::SupportData& e) { return e.Data ? e.Data->toString() : std::string("<none>"); }

void expectEntries(const SupportMap& m, size_t from, const std::vector<Entry>& entries) {
    // Entries beyond the expected ones are tolerated here, so tests that need an exact count check
    // the cache size themselves.
    ASSERT_GE(m.TagCache.size(), from + entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
        SCOPED_TRACE(entries[k].path);
        const auto& e = *m.TagCache[from + k];
        EXPECT_EQ(e.Path, entries[k].path);
        EXPECT_EQ(e.Size, static_cast<int32_t>(entries[k].data.size()));
        EXPECT_EQ(dataOf(e), entries[k].data);
    }
}

// ---------------------------------------------------------------- reading

TEST(SupportMapRead, LoadsHeaderEntriesPathsAndData) {
    fixture::TempDir dir;
    const Bytes bytes = resourceMap(1, kThree);
    auto file = dir.write("bitmaps.map", bytes);
    SupportMap m;
    ASSERT_TRUE(m.read(file));
    EXPECT_EQ(m.f, file);
    EXPECT_EQ(m.MapType, "bitmaps");
    EXPECT_EQ(m.PathOffset, static_cast<int32_t>(bytes.u32(4)));
    EXPECT_EQ(m.IndexOffset, static_cast<int32_t>(bytes.u32(8)));
    EXPECT_EQ(m.IndexCount, 3);
    expectEntries(m, 0, kThree);
    EXPECT_EQ(m.TagCache[0]->Offset, 16);
    EXPECT_EQ(m.TagCache[2]->Offset, 24);
    // The cached PathOffset is a position in the file, not in the table: the second path starts 5
    // bytes in, behind "ui\\a" and its NUL.
    EXPECT_EQ(m.TagCache[1]->PathOffset, m.PathOffset + 5);
    ASSERT_TRUE(m.TagCache[1]->Data);  // size 0: an empty buffer
    EXPECT_EQ(m.TagCache[1]->Data->size(), 0);
    ASSERT_TRUE(m.TagDic);
    // The dictionary maps a path to its index in TagCache.
    EXPECT_EQ(m.TagDic->at("ui\\c"), 2);
    EXPECT_EQ(fixture::TempDir::read(file->path()), bytes);
}

TEST(SupportMapRead, TypeWords) {
    // Words 1 to 3 each set a type name. Any other word, here 7, does not fail the read but leaves
    // the earlier MapType in place.
    const struct { int32_t word; std::string type; } cases[] = {{1, "bitmaps"}, {2, "sounds"}, {3, "loc"}, {7, "kept"}};
    for (const auto& c : cases) {
        fixture::TempDir dir;
        SupportMap m;
        m.MapType = "kept";
        ASSERT_TRUE(m.read(dir.write("r.map", resourceMap(c.word, {}))));
        EXPECT_EQ(m.MapType, c.type);
    }
}

TEST(SupportMapRead, EmptyFileDuplicatesAndLeadingNul) {
    fixture::TempDir dir;
    SupportMap m;
    ASSERT_TRUE(m.read(dir.write("a.map", resourceMap(2, {}))));
    EXPECT_TRUE(m.TagCache.empty());
    ASSERT_TRUE(m.TagDic);
    EXPECT_TRUE(m.TagDic->empty());
    EXPECT_EQ(m.MapType, "sounds");
    // With no data and no paths, both tables start right behind the 16-byte header.
    EXPECT_EQ(m.PathOffset, 16);
    EXPECT_EQ(m.IndexOffset, 16);

    // Two entries with one path: the later index wins. A path whose first byte
    // is NUL is the empty path; it does not run on into the next one.
    Bytes b = resourceMap(1, {{"same", "1"}, {"same", "2"}, {"xy", "3"}});
    // The data ends at 19, so the path table starts there. The second entry's path position,
    // stored 12 bytes into the index, is 5, which makes second_path 24.
    const uint32_t second_path = b.u32(4) + b.u32(b.u32(8) + 12);
    // The third entry's path position becomes 24 - 1 - 19 = 4, the NUL that closes the first
    // "same".
    b.putU32(b.u32(8) + 24, second_path - 1 - b.u32(4));  // the NUL ending "same" #1
    ASSERT_TRUE(m.read(dir.write("b.map", b)));
    ASSERT_EQ(m.TagCache.size(), 3u);
    EXPECT_EQ(m.TagDic->at("same"), 1);
    EXPECT_EQ(m.TagCache[2]->Path, "");
    EXPECT_EQ(m.TagCache[2]->PathOffset, static_cast<int32_t>(second_path) - 1);
    EXPECT_EQ(m.TagDic->at(""), 2);
}

TEST(SupportMapRead, SecondReadReplacesAndNoneKeepsEverything) {
    fixture::TempDir dir;
    auto first = dir.write("a.map", resourceMap(1, kThree));
    // "ui\\a" is in both files at different indexes, 0 in the first and 1 in the second, so a
    // leftover dictionary entry from the first read would show.
    auto second = dir.write("b.map", resourceMap(2, {{"ui\\d", "DD"}, {"ui\\a", "second"}}));
    SupportMap m;
    ASSERT_TRUE(m.read(first));
    ASSERT_TRUE(m.read(second));
    // Only the file just read is cached, and every path of the dictionary
    // leads to its own entry.
    EXPECT_EQ(m.f, second);
    EXPECT_EQ(m.MapType, "sounds");
    EXPECT_EQ(m.IndexCount, 2);
    expectEntries(m, 0, {{"ui\\d", "DD"}, {"ui\\a", "second"}});
    EXPECT_EQ(m.TagCache.size(), 2u);
    EXPECT_EQ(m.TagDic->size(), 2u);
    for (const auto& [path, index] : *m.TagDic) EXPECT_EQ(m.TagCache.at(static_cast<size_t>(index))->Path, path);
    EXPECT_EQ(dataOf(*m.TagCache[static_cast<size_t>(m.TagDic->at("ui\\a"))]), "second");
    // Rebuilding the dictionary from the cache must give the same indexes that the read set up.
    m.UpdateTagDic();
    EXPECT_EQ(m.TagDic->at("ui\\d"), 0);
    EXPECT_EQ(m.TagDic->at("ui\\a"), 1);

    EXPECT_FALSE(m.read(nullptr));
    EXPECT_EQ(m.f, second);
    EXPECT_EQ(m.TagCache.size(), 2u);
}

TEST(SupportMapRead, ReadIndexTakesTheHeaderAndNoData) {
    fixture::TempDir dir;
    const Bytes bytes = resourceMap(3, kThree);
    auto file = dir.write("loc.map", bytes);
    SupportMap m;
    // A full read comes first so that there are cached entries for readIndex to clear; on a fresh
    // object the emptiness checks below would prove nothing.
    ASSERT_TRUE(m.read(dir.write("a.map", resourceMap(1, {{"ui\\d", "DD"}}))));
    ASSERT_TRUE(m.readIndex(file));
    EXPECT_EQ(m.f, file);
    EXPECT_EQ(m.MapType, "loc");
    EXPECT_EQ(m.PathOffset, static_cast<int32_t>(bytes.u32(4)));
    EXPECT_EQ(m.IndexOffset, static_cast<int32_t>(bytes.u32(8)));
    EXPECT_EQ(m.IndexCount, 3);
    // What the earlier read cached no longer describes f.
    EXPECT_TRUE(m.TagCache.empty());
    ASSERT_TRUE(m.TagDic);
    EXPECT_TRUE(m.TagDic->empty());
    EXPECT_FALSE(m.readIndex(nullptr));
    EXPECT_EQ(m.f, file);
}

// Takes the bytes by value and returns the patched copy, so the shared good map stays intact and
// calls can be nested to change several words.
Bytes with(Bytes b, size_t at, uint32_t value) {
    b.putU32(at, value);
    return b;
}
Bytes cut(Bytes b, size_t length) {
    b.resize(length);
    return b;
}

TEST(SupportMapRead, HostileFilesAreRefusedAndChangeNothing) {
    const Bytes good = resourceMap(1, kThree);
    // Index entry k starts at X + 12 * k, with its path position at +0, its size at +4 and its
    // data offset at +8. The patches below use these offsets.
    const uint32_t X = good.u32(8);
    // Every entry names the whole file as its data: each fits, together they
    // claim far more than the file holds.
    Bytes shared = good;
    for (uint32_t k = 0; k < 3; ++k) {
        // Each entry claims 79 - 16 = 63 bytes from offset 16, which fits, but three of them add
        // up to 189 bytes out of a 79-byte file.
        shared.putU32(X + 12 * k + 4, static_cast<uint32_t>(good.size()) - 16);
        shared.putU32(X + 12 * k + 8, 16);
    }
    // Several values sit at the edge of 32-bit arithmetic: an index offset of 0x7FFFFFF0 plus 36
    // index bytes, or a size of 0x7FFFFFFF plus the data offset 16, passes the largest signed
    // value. Range checks on them must not wrap round.
    const struct { const char* what; Bytes bytes; } cases[] = {
        {"shorter than the header", cut(good, 12)},
        {"truncated index", cut(good, good.size() - 4)},
        {"count 0x7FFFFFFF", with(good, 12, 0x7FFFFFFF)},
        {"count -1", with(good, 12, 0xFFFFFFFFu)},
        {"count -2^31", with(good, 12, 0x80000000u)},
        {"index offset outside", with(good, 8, 0x7FFFFFF0)},
        {"negative index offset", with(good, 8, 0xFFFFFFF0u)},
        {"name offset outside", with(good, X, 0x10000)},
        {"negative path position", with(good, X, 0x80000000u)},
        {"path without NUL", with(with(good, X + 24, 0), 4, static_cast<uint32_t>(good.size()) - 1)},
        {"data outside", with(good, X + 8, static_cast<uint32_t>(good.size()) - 2)},
        {"size 0x7FFFFFFF", with(good, X + 4, 0x7FFFFFFF)},
        {"negative size", with(good, X + 4, 0xFFFFFFFFu)},
        {"negative data offset", with(good, X + 8, 0xFFFFFFF0u)},
        {"entries sharing the data", shared},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir dir;
        // A good read of another type goes first, so that a refused read which had already changed
        // part of the object would be noticed.
        auto before = dir.write("before.map", resourceMap(3, {{"kept", "K"}}));
        SupportMap m;
        ASSERT_TRUE(m.read(before));
        auto hostile = dir.write("hostile.map", c.bytes);
        EXPECT_FALSE(m.read(hostile));
        // readIndex keeps no entries, yet it must refuse the same files, including those where
        // only an entry's path, size or data offset is bad.
        EXPECT_FALSE(m.readIndex(hostile));
        EXPECT_EQ(m.f, before);
        EXPECT_EQ(m.MapType, "loc");
        EXPECT_EQ(m.IndexCount, 1);
        ASSERT_EQ(m.TagCache.size(), 1u);
        EXPECT_EQ(m.TagDic->size(), 1u);
    }
    fixture::TempDir dir;
    SupportMap m;
    EXPECT_FALSE(m.read(dir.item("missing.map")));
    EXPECT_FALSE(m.f);
}

TEST(SupportMapRead, NewTagDictionary) {
    SupportMap m;
    // The dictionary is null until the first update, which creates it even when there are no new
    // tags.
    EXPECT_FALSE(m.NewTagDic);
    m.UpdateNewTagDic();
    ASSERT_TRUE(m.NewTagDic);
    EXPECT_TRUE(m.NewTagDic->empty());
    // With "x" at 0 and again at 2 the later index wins, so two keys remain for three tags.
    for (const char* p : {"x", "y", "x"}) {
        auto e = std::make_shared<H1SupportMap::SupportData>();
        e->Path = p;
        m.NewTags.push_back(e);
    }
    m.UpdateNewTagDic();
    EXPECT_EQ(m.NewTagDic->size(), 2u);
    EXPECT_EQ(m.NewTagDic->at("x"), 2);
    EXPECT_EQ(m.NewTagDic->at("y"), 1);
}

// ---------------------------------------------------------------- injection

platform::MemoryBlockPtr block(const std::string& bytes) { return platform::MemoryBlock::fromString(bytes); }

TEST(SupportMapInject, AppendsOneEntryInPlace) {
    const struct { const char* what; std::vector<Entry> entries; std::string data; } cases[] = {
        {"three entries", kThree, "NEWPIXELS"},
        {"empty data", kThree, ""},
        {"no entries", {}, "XYZW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir dir;
        const Bytes before = resourceMap(1, c.entries);
        auto file = dir.write("bitmaps.map", before);
        SupportMap m;
        ASSERT_TRUE(m.read(file));
        const int32_t P = m.PathOffset;
        const int32_t X = m.IndexOffset;
        const int32_t N = m.IndexCount;
        // inject returns the file offset of the new data. That is the old path table offset P,
        // because the data goes in at the end of the data area and pushes the paths and index
        // back.
        EXPECT_EQ(m.inject(block(c.data), "ui\\new"), P);

        const Bytes after = fixture::TempDir::read(file->path());
        const std::string path = "Zorvanth\\ui\\new_0:" + std::to_string(N + 1);
        const size_t S = c.data.size();
        // For "NEWPIXELS" the file grows by 9 data bytes, the 19-character path with its NUL, and
        // one 12-byte index entry: 79 + 9 + 20 + 12 = 120.
        EXPECT_EQ(after.size(), before.size() + S + path.size() + 1 + 12);
        EXPECT_EQ(after.u32(0), 1u);
        // The existing data bytes must not move, since the old index entries keep their data
        // offsets.
        EXPECT_EQ(after.string(16, static_cast<size_t>(P) - 16), before.string(16, static_cast<size_t>(P) - 16));
        EXPECT_EQ(after.i32(4), P + static_cast<int32_t>(S));
        EXPECT_EQ(after.i32(12), N + 1);

        SupportMap again;
        ASSERT_TRUE(again.read(file));
        std::vector<Entry> expected = c.entries;
        expected.push_back({path, c.data});
        expectEntries(again, 0, expected);
        EXPECT_EQ(again.TagCache.back()->Offset, P);
        // The old path table was X - P bytes long and the new path follows it directly, so its
        // position within the table is X - P, or 15 for three entries.
        EXPECT_EQ(again.TagCache.back()->PathOffset, again.PathOffset + (X - P));
        EXPECT_EQ(again.IndexOffset, static_cast<int32_t>(after.size()) - 12 * (N + 1));
    }
}

TEST(SupportMapInject, NamesTheEntryByTheCountOfTheLastRead) {
    fixture::TempDir dir;
    auto file = dir.write("bitmaps.map", resourceMap(1, kThree));
    SupportMap m;
    ASSERT_TRUE(m.read(file));
    // The object's count is set apart from the file's on purpose. The number in the name comes
    // from the object, 41 + 1 = 42, while the count written to the file must come from the header
    // on disk.
    m.IndexCount = 41;
    m.MapType.clear();
    ASSERT_GE(m.inject(block("ab"), "img"), 0);
    EXPECT_EQ(m.MapType, "bitmaps");
    EXPECT_EQ(m.IndexCount, 41);
    EXPECT_EQ(m.TagCache.size(), 3u);
    // A second inject without a read still finds the file's current header.
    ASSERT_GE(m.inject(block("cd"), "img"), 0);
    SupportMap again;
    ASSERT_TRUE(again.read(file));
    ASSERT_EQ(again.TagCache.size(), 5u);
    // Neither inject changed IndexCount, so both entries carry the same name; the data tells them
    // apart.
    EXPECT_EQ(again.TagCache[3]->Path, "Zorvanth\\img_0:42");
    EXPECT_EQ(again.TagCache[4]->Path, "Zorvanth\\img_0:42");
    EXPECT_EQ(dataOf(*again.TagCache[4]), "cd");
}

TEST(SupportMapInject, RefusesAndLeavesTheFileAsItWas) {
    const Bytes good = resourceMap(1, kThree);
    const uint32_t X = good.u32(8);
    Bytes trailing = good;
    trailing.append(std::string("junk"));
    // Appending needs the index to end exactly at the end of the file. Trailing bytes break that,
    // and so does a count of 2, whose 24 index bytes would stop 12 short of the end.
    const struct { const char* what; Bytes bytes; std::string name; } cases[] = {
        {"bytes after the index", trailing, "n"},
        {"count does not match the index", with(good, 12, 2), "n"},
        {"count 0x7FFFFFFF", with(good, 12, 0x7FFFFFFF), "n"},
        {"path table behind the index", with(good, 4, X + 4), "n"},
        {"path table inside the header", with(good, 4, 8), "n"},
        {"negative offsets", with(with(good, 4, 0xFFFFFF00u), 8, 0xFFFFFF00u), "n"},
        {"shorter than the header", cut(good, 10), "n"},
        {"name holding a NUL", good, std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir dir;
        auto file = dir.write("bitmaps.map", c.bytes);
        SupportMap m;
        // The file is assigned directly because read would refuse some of these maps; inject
        // therefore has to check the header itself.
        m.f = file;
        m.MapType = "kept";
        EXPECT_EQ(m.inject(block("DATA"), c.name), -1);
        EXPECT_EQ(fixture::TempDir::read(file->path()), c.bytes);
        EXPECT_EQ(m.MapType, "kept");
    }
    SupportMap none;
    EXPECT_EQ(none.inject(block("DATA"), "n"), -1);
    fixture::TempDir dir;
    none.f = dir.item("missing.map");
    EXPECT_EQ(none.inject(block("DATA"), "n"), -1);
    // A failed inject must not create the file it was pointed at.
    EXPECT_FALSE(dir.item("missing.map")->exists());
}

// The entries of `before` come first in `after`, each with its path, size,
// data and place (the path counted from the path table, which may move).
void expectSameEntries(const SupportMap& before, const SupportMap& after) {
    ASSERT_GE(after.TagCache.size(), before.TagCache.size());
    for (size_t k = 0; k < before.TagCache.size(); ++k) {
        SCOPED_TRACE(k);
        const auto& was = *before.TagCache[k];
        const auto& now = *after.TagCache[k];
        EXPECT_EQ(now.Path, was.Path);
        EXPECT_EQ(now.Size, was.Size);
        EXPECT_EQ(now.Offset, was.Offset);
        EXPECT_EQ(now.PathOffset - after.PathOffset, was.PathOffset - before.PathOffset);
        EXPECT_EQ(dataOf(now), dataOf(was));
    }
}

// The layout this system writes, and variants of it that a read accepts and
// in which the append moves nothing that an entry still needs: each reads back
// after one inject and after a second.
TEST(SupportMapInject, KeptLayoutsReadBackWithEveryEntryAsBefore) {
    const Bytes good = resourceMap(1, kThree);
    const uint32_t X = good.u32(8);
    // A fourth entry dropped from the index: its data is a gap in the data
    // area, its path unused bytes in the path table.
    std::vector<Entry> four = kThree;
    four.push_back({"ui\\gap", "GGGG"});
    Bytes gaps = resourceMap(1, four);
    // Lowering the count to 3 and cutting the last 12 bytes removes the fourth index entry but
    // keeps the index flush with the end of the file.
    gaps = cut(with(gaps, 12, 3), gaps.size() - 12);
    const struct { const char* what; Bytes bytes; } cases[] = {
        {"as this system writes them", good},
        {"no entries", resourceMap(1, {})},
        {"paths sharing bytes", with(good, X + 12, 2)},    // "\\a", the end of "ui\\a"
        {"an empty path", with(good, X + 12, 4)},          // the NUL ending "ui\\a"
        {"entries sharing data", with(good, X + 32, 16)},  // "ui\\c" reads "AAAA"
        {"an empty entry placed in the index", with(good, X + 20, X)},
        {"gaps in the data area and the path table", gaps},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir dir;
        auto file = dir.write("bitmaps.map", c.bytes);
        SupportMap before;
        ASSERT_TRUE(before.read(file));
        const int32_t P = before.PathOffset;
        const int32_t N = before.IndexCount;

        SupportMap m;
        // inject needs no cached entries, so reading the index alone is enough to prepare for it.
        ASSERT_TRUE(m.readIndex(file));
        ASSERT_EQ(m.inject(block("NEW"), "one"), P);
        SupportMap once;
        ASSERT_TRUE(once.read(file));
        EXPECT_EQ(once.IndexCount, N + 1);
        expectSameEntries(before, once);
        ASSERT_EQ(once.TagCache.size(), static_cast<size_t>(N) + 1);
        EXPECT_EQ(once.TagCache.back()->Path, "Zorvanth\\one_0:" + std::to_string(N + 1));
        EXPECT_EQ(once.TagCache.back()->Offset, P);
        EXPECT_EQ(dataOf(*once.TagCache.back()), "NEW");

        // The first inject added 3 data bytes and moved the path table to P + 3, which is where
        // the second one puts its data.
        ASSERT_EQ(once.inject(block("SECOND"), "two"), P + 3);
        SupportMap twice;
        ASSERT_TRUE(twice.read(file));
        expectSameEntries(once, twice);
        ASSERT_EQ(twice.TagCache.size(), static_cast<size_t>(N) + 2);
        EXPECT_EQ(dataOf(*twice.TagCache.back()), "SECOND");
    }
}

// Layouts that a read accepts but that the append would break: an entry's
// data among the bytes it rewrites, or a path that does not lie, NUL and all,
// inside the path table it moves. Each is refused before anything is written.
TEST(SupportMapInject, RefusesLayoutsItWouldBreak) {
    const Bytes good = resourceMap(1, kThree);
    const uint32_t P = good.u32(4);
    const uint32_t X = good.u32(8);
    // The path table offset inside the data area, the paths unchanged: the
    // table now begins with the data of "ui\\c".
    Bytes early_table = with(good, 4, P - 4);
    // Moving the table start back by 4 needs 4 added to each path position, so that every path
    // still resolves to the same bytes.
    for (uint32_t k = 0; k < 3; ++k) early_table.putU32(X + 12 * k, good.u32(X + 12 * k) + 4);
    // The last path without its NUL runs on to the first zero byte of the index.
    Bytes into_index = good;
    into_index.putU8(X - 1, 'x');
    const struct { const char* what; Bytes bytes; } cases[] = {
        {"data running into the path table", with(good, X + 28, 8)},
        {"path table offset inside the data area", early_table},
        {"data inside the header", with(good, X + 8, 4)},
        {"data inside the index", with(good, X + 32, X)},
        {"path beginning in the data area", with(good, X + 12, 0xFFFFFFFCu)},  // "CCCC" then "ui\\a"
        {"path running on into the index", into_index},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir dir;
        auto file = dir.write("bitmaps.map", c.bytes);
        SupportMap m;
        // The read has to succeed first: it shows that the refusal below comes from the append's
        // own stricter rules on where data and paths may lie.
        ASSERT_TRUE(m.read(file));
        EXPECT_EQ(m.inject(block("DATA"), "n"), -1);
        EXPECT_EQ(fixture::TempDir::read(file->path()), c.bytes);
        EXPECT_TRUE(m.read(file));
    }
}

TEST(SupportMapInject, FullDiskLeavesTheFileAsItWas) {
    fixture::TempDir dir;
    const Bytes before = resourceMap(1, kThree);
    auto file = dir.write("bitmaps.map", before);
    SupportMap m;
    ASSERT_TRUE(m.read(file));
    // Ten bytes is far less than the 4000 to be added, so the write fails partway. The budget is a
    // static setting and has to be lifted again before the checks, or it would affect later writes
    // too.
    platform::BinaryStream::setFileWriteBudgetForTesting(10);
    const int32_t result = m.inject(block(std::string(4000, 'z')), "big");
    platform::BinaryStream::setFileWriteBudgetForTesting(-1);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(fixture::TempDir::read(file->path()), before);
}

// ---------------------------------------------------------------- rebuilding

struct Rebuild : ::testing::Test {
    platform::ScopedScriptedUi ui;
    fixture::TempDir dir;
    platform::FolderItemPtr target() { return dir.item("out.map"); }
    Bytes written() { return fixture::TempDir::read(target()->path()); }
    platform::FolderItemPtr dds(const std::string& relative, const std::string& payload) {
        std::filesystem::create_directories((dir.path() / relative).parent_path());
        // The 128 filler bytes stand where a DDS header would be. Splicing drops them, so only the
        // payload should reach the new entry.
        Bytes b = fixture::patternBytes(128, 0x11);
        b.append(payload);
        return dir.write(relative, b);
    }
    size_t filesInDir() const {
        size_t n = 0;
        // Looks at the top folder only, so files that dds() puts into subfolders are not counted.
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) n += e.is_regular_file() ? 1 : 0;
        return n;
    }
};

TEST_F(Rebuild, CreateNewMapWithNothingNewWritesTheHeaderAlone) {
    SupportMap m;
    m.MapType = "bitmaps";
    ui->saveAnswers.push_back(target());
    EXPECT_TRUE(m.CreateNewMap());
    const Bytes out = written();
    // CreateNewMap writes only new tags and there are none, so both offsets point to the end of
    // the 16-byte header.
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(out.i32(0), 1);
    EXPECT_EQ(out.u32(4), 16u);
    EXPECT_EQ(out.u32(8), 16u);
    EXPECT_EQ(out.u32(12), 0u);
    const auto saves = ui->ofKind(platform::UiEvent::Kind::SaveDialog);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].saveDialog.proposedName, "bitmaps_new");
    const auto boxes = ui->messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("It took ", 0), 0u);
    EXPECT_NE(boxes[0].find(" seconds to build the new file"), std::string::npos);
}

TEST_F(Rebuild, TypeWordsAndSuggestedNames) {
    // The proposed file name is the type with "_new" added. An empty type still writes a file,
    // with -1 as its type word.
    const struct { std::string type; int32_t word; std::string name; } cases[] = {
        {"bitmaps", 1, "bitmaps_new"}, {"sounds", 2, "sounds_new"}, {"loc", 3, "loc_new"}, {"", -1, "_new"}};
    for (const auto& c : cases) {
        SupportMap m;
        m.MapType = c.type;
        ui->saveAnswers.push_back(target());
        ASSERT_TRUE(m.CreateNewMap());
        EXPECT_EQ(written().i32(0), c.word);
        EXPECT_EQ(ui->ofKind(platform::UiEvent::Kind::SaveDialog).back().saveDialog.proposedName, c.name);
    }
}

TEST_F(Rebuild, BuildOnMapOfAReadFileGivesTheSameFile) {
    const Bytes source = resourceMap(1, kThree);
    SupportMap m;
    ASSERT_TRUE(m.read(dir.write("bitmaps.map", source)));
    ui->saveAnswers.push_back(target());
    ASSERT_TRUE(m.BuildOnMap());
    // Byte equality holds because the writer lays out data, paths and index in the order of the
    // cached entries, as the source file has them.
    EXPECT_EQ(written(), source);
    // The writer changes nothing and can run again.
    ui->saveAnswers.push_back(dir.item("again.map"));
    ASSERT_TRUE(m.BuildOnMap());
    EXPECT_EQ(fixture::TempDir::read(dir.path() / "again.map"), source);
}

// After two reads only the second file is cached; the count written is that
// of the index written, also when IndexCount says otherwise.
TEST_F(Rebuild, CountWrittenIsThatOfTheIndexWritten) {
    SupportMap m;
    ASSERT_TRUE(m.read(dir.write("bitmaps.map", resourceMap(1, kThree))));
    const Bytes second = resourceMap(1, {{"ui\\d", "DD"}});
    ASSERT_TRUE(m.read(dir.write("more.map", second)));
    ui->saveAnswers.push_back(target());
    ASSERT_TRUE(m.BuildOnMap());
    EXPECT_EQ(written(), second);

    // A count of 4 over a single 12-byte index entry would promise 48 index bytes that the file
    // does not hold.
    m.IndexCount = 4;
    ui->saveAnswers.push_back(target());
    ASSERT_TRUE(m.BuildOnMap());
    EXPECT_EQ(written().u32(12), 1u);
    SupportMap back;
    ASSERT_TRUE(back.read(target()));
    expectEntries(back, 0, {{"ui\\d", "DD"}});
}

// A path whose first byte is NUL (here the one that "abc" follows) reads as
// the empty path and is written back as that one NUL: the rebuilt file is the
// file read.
TEST_F(Rebuild, AnEmptyPathIsWrittenBackAtItsLength) {
    const Bytes source = resourceMap(1, {{"ui\\a", "AAAA"}, {"", "E"}, {"abc", "DATA"}});
    SupportMap m;
    ASSERT_TRUE(m.read(dir.write("bitmaps.map", source)));
    ASSERT_EQ(m.TagCache[1]->Path, "");
    ui->saveAnswers.push_back(target());
    ASSERT_TRUE(m.BuildOnMap());
    EXPECT_EQ(written(), source);
}

TEST_F(Rebuild, NewEntriesFollowTheCachedOnes) {
    SupportMap m;
    ASSERT_TRUE(m.read(dir.write("bitmaps.map", resourceMap(1, kThree))));
    m.MainDirectory = platform::FolderItem::fromPath(dir.path() / "tags");
    m.UpdateNewTagDic();
    const std::string base = m.MainDirectory->fullPath();
    // The base folder is removed but the slash after it stays, and the ".dds" ending goes. In the
    // next line both endings of "y.dds.dds" disappear.
    EXPECT_EQ(m.SpliceNewData(dds("tags/ui/x.dds", "XXXXXX")), std::string("/ui/x"));
    EXPECT_EQ(m.SpliceNewData(dds("tags/ui/y.dds.dds", "Y")), std::string("/ui/y"));
    // SpliceNoString takes the base folder as an argument instead of using MainDirectory, and its
    // file here has a header but no payload.
    m.SpliceNoString(dds("other/z.dds", ""), (dir.path() / "other").string());
    EXPECT_EQ(m.NewTagCount, 3);
    EXPECT_EQ(m.NewTags[2]->Path, "/z");
    EXPECT_EQ(m.NewTagDic->at("/ui/y"), 1);

    ui->saveAnswers.push_back(target());
    ASSERT_TRUE(m.BuildOnMap());
    SupportMap back;
    ASSERT_TRUE(back.read(target()));
    EXPECT_EQ(back.IndexCount, 6);
    expectEntries(back, 0, {kThree[0], kThree[1], kThree[2], {"/ui/x", "XXXXXX"}, {"/ui/y", "Y"}, {"/z", ""}});
    // The cached entries hold 8 + 0 + 4 = 12 data bytes behind the header, so the first new
    // entry's data starts at 28.
    EXPECT_EQ(back.TagCache[3]->Offset, 16 + 12);  // behind every cached entry's data

    ui->saveAnswers.push_back(dir.item("new_only.map"));
    // The same object now writes its new tags without the cached ones, so their data starts right
    // behind the header at 16.
    ASSERT_TRUE(m.CreateNewMap());
    SupportMap only;
    ASSERT_TRUE(only.read(dir.item("new_only.map")));
    expectEntries(only, 0, {{"/ui/x", "XXXXXX"}, {"/ui/y", "Y"}, {"/z", ""}});
    EXPECT_EQ(only.TagCache[0]->Offset, 16);
}

TEST_F(Rebuild, SplicePaths) {
    SupportMap m;
    m.MapType = "bitmaps";
    m.MainDirectory = platform::FolderItem::fromPath(dir.path() / "tags");
    const std::string root = dir.path().string();
    // A path without the base keeps all of it; a path without ".dds" is not cut.
    EXPECT_EQ(m.SpliceNewData(dds("else/a.dds", "a")), root + "/else/a");
    EXPECT_EQ(m.SpliceNewData(dds("tags/b.bin", "b")), "/b.bin");
    // The base "/q" lies in the middle of the path, so "/p/q/r" becomes "/p/r".
    m.SpliceNoString(dds("p/q/r.dds", "r"), "/q");
    EXPECT_EQ(m.NewTags[2]->Path, root + "/p/r");  // the base removed where it occurs
    // Two splices of one path: both stay, the dictionary keeps the later.
    m.SpliceNewData(dds("tags/b.bin", "b2"));
    EXPECT_EQ(m.NewTags.size(), 4u);
    EXPECT_EQ(m.NewTagDic->at("/b.bin"), 3);
    // Shorter than a DDS header: no data.
    auto tiny = dir.write("tags/tiny.dds", Bytes(std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(m.SpliceNewData(tiny), "/tiny");
    EXPECT_EQ(m.NewTags.back()->Size, 0);
    // A file that cannot be opened adds nothing.
    EXPECT_EQ(m.SpliceNewData(dir.item("nothing.dds")), "");
    // Five splices added an entry, including the repeated path and the file too short for a
    // header; the missing file did not count.
    EXPECT_EQ(m.NewTagCount, 5);
}

TEST_F(Rebuild, SpliceNewDataOnAnotherMapTypeAddsAnEmptyEntry) {
    SupportMap m;
    m.MapType = "sounds";
    // For a type other than "bitmaps" the file's path and data are ignored, but the entry and the
    // count are still added.
    EXPECT_EQ(m.SpliceNewData(dds("tags/s.dds", "sss")), "");
    ASSERT_EQ(m.NewTags.size(), 1u);
    EXPECT_EQ(m.NewTags[0]->Path, "");
    EXPECT_EQ(m.NewTags[0]->Size, 0);
    EXPECT_FALSE(m.NewTags[0]->Data);
    EXPECT_EQ(m.NewTagCount, 1);
    ui->saveAnswers.push_back(target());
    ASSERT_TRUE(m.CreateNewMap());
    SupportMap back;
    // The entry's null data is written as zero bytes and comes back as an empty buffer.
    ASSERT_TRUE(back.read(target()));
    // An empty path is stored as a single NUL and reads back empty.
    expectEntries(back, 0, {{"", ""}});
    EXPECT_EQ(written().size(), 16u + 1 + 12);
}

TEST_F(Rebuild, CancelWritesNothing) {
    SupportMap m;
    ASSERT_TRUE(m.read(dir.write("bitmaps.map", resourceMap(1, kThree))));
    EXPECT_FALSE(m.BuildOnMap());
    EXPECT_FALSE(m.CreateNewMap());
    EXPECT_TRUE(ui->messageBoxes().empty());
    // The one file is the map that was read.
    EXPECT_EQ(filesInDir(), 1u);
}

TEST_F(Rebuild, AFailedWriteLeavesTheChosenFileUntouched) {
    SupportMap m;
    ASSERT_TRUE(m.read(dir.write("bitmaps.map", resourceMap(1, {{"big", std::string(100000, 'b')}}))));
    const Bytes old = fixture::patternBytes(64, 0x42);
    dir.write("out.map", old);
    ui->saveAnswers.push_back(target());
    // The 100000 data bytes exceed the budget of 1000, so the write fails after the save dialog
    // has been answered.
    platform::BinaryStream::setFileWriteBudgetForTesting(1000);
    const bool ok = m.BuildOnMap();
    platform::BinaryStream::setFileWriteBudgetForTesting(-1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(written(), old);
    // These are the source map and the old out.map.
    EXPECT_EQ(filesInDir(), 2u);  // no temporary file left behind
    EXPECT_TRUE(ui->messageBoxes().empty());
    EXPECT_EQ(ui->dialogExplanations(), std::vector<std::string>{"Error: Unable to write the new resource map file"});
}

TEST_F(Rebuild, FailuresAreReportedAndWriteNothing) {
    const struct { const char* what; std::string folder; std::string path; std::string message; } cases[] = {
        {"a folder that does not exist", "missing", "ui\\a", "Error: Unable to create the new resource map file"},
        {"a path holding a NUL", "", std::string("ui\0a", 4), "Error: A resource path holds a NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh UI for each case, shadowing the fixture's, keeps the dialogs of one case out of
        // the next one's list.
        platform::ScopedScriptedUi local;
        SupportMap m;
        m.MapType = "bitmaps";
        auto entry = std::make_shared<H1SupportMap::SupportData>();
        entry->Path = c.path;
        entry->Data = block("DD");
        entry->Size = 2;
        m.NewTags.push_back(entry);
        m.NewTagCount = 1;
        const auto out = c.folder.empty() ? target() : platform::FolderItem::fromPath(dir.path() / c.folder / "out.map");
        local->saveAnswers.push_back(out);
        EXPECT_FALSE(m.CreateNewMap());
        local->saveAnswers.push_back(out);
        EXPECT_FALSE(m.BuildOnMap());
        // One message each from CreateNewMap and BuildOnMap, which must fail in the same way.
        EXPECT_EQ(local->dialogExplanations(), std::vector<std::string>(2, c.message));
        EXPECT_TRUE(local->messageBoxes().empty());
        EXPECT_FALSE(out->exists());
        EXPECT_EQ(filesInDir(), 0u);
    }
}

}  // namespace
