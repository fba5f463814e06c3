// Structure-BSP replacement: a copy of another map's BSP takes the place and ID
// of the map's BSP, its record takes the copy's size and base, the user is
// asked about implied references, and the pack form imports the BSP's tags.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "edit/meta_pack.h"
#include "map/bsp_scenario_data.h"
#include "map/h1_filetypes.h"
#include "map/map.h"
#include "map/map_header.h"
#include "map/meta.h"
#include "platform/memory_block.h"
#include "platform/scripted_ui.h"
#include "support/bsp_pack_map.h"
#include "support/map_fixture.h"
#include "support/meta_lookup.h"
#include "support/rebuilt_map_checker.h"

namespace {

namespace names = fixture::names;
using fixture::MapKind;
using platform::DialogButton;
using platform::UiEvent;

using namespace fixture::bsp_pack;

constexpr const char* kIncompatible = "Error: this BSP is incompatible with the target map";

// The count words of the DOBC entry reflexives of bspBytes.
std::vector<int32_t> dobcCountWords(uint32_t dobc) {
    std::vector<int32_t> at;
    for (uint32_t e = 0; e < dobc; ++e)
        for (uint32_t n = 0; n < 4; ++n) at.push_back(static_cast<int32_t>(kDobc + 100 * e + 12 * n));
    return at;
}

uint32_t word(const platform::MemoryBlock& bin, int64_t at) {
    return uint32_t{bin.byte(at)} | uint32_t{bin.byte(at + 1)} << 8 | uint32_t{bin.byte(at + 2)} << 16 |
           uint32_t{bin.byte(at + 3)} << 24;
}

// A BSP tag made by hand (never read from a map unless map_version says so).
H1::MetaPtr handBsp(const fixture::Bytes& bytes, int32_t map_version, int32_t size) {
    auto meta = std::make_shared<H1::Meta>();
    meta->class1 = "psbs";
    meta->name = "levels\\hand\\hand_bsp";
    meta->tagID = 0xABCD0001u;
    meta->expanded = true;
    meta->map_version = map_version;
    meta->magic = 1234;
    meta->data->bin->bytes() = bytes.vec();
    meta->data->size = size;
    return meta;
}

std::vector<std::string> namesOf(const std::vector<H1::tag_referencePtr>& records) {
    std::vector<std::string> result;
    for (const auto& r : records) result.push_back(r->tag_name);
    return result;
}

struct Replace : ::testing::Test {
    fixture::TempDir dir;
    platform::ScopedScriptedUi ui;
    std::shared_ptr<H1::Map> map, source;
    H1::MetaPtr old;  // the map's BSP, tag 1
    uint32_t oldID = 0;
    int32_t oldMagic = 0, oldSize = 0, oldOffset = 0;

    void SetUp() override { H1_Filetypes::_Initialize(); }
    void TearDown() override { H1_Filetypes::_Release(); }

    void load(MapKind kind, uint32_t dobc = 0, uint32_t decals = 0, MapKind sourceKind = MapKind::Pc) {
        map = fixture::readAndExpand(dir.write("to.map", fixture::realisticMap({.kind = kind})));
        source = fixture::readAndExpand(dir.write("from.map", sourceMap(sourceKind, dobc, decals)));
        ASSERT_TRUE(map && source);
        old = map->tags.at(1);
        oldID = old->tagID;
        oldMagic = map->bsp_data.at(0)->magic;
        oldSize = map->bsp_data.at(0)->size;
        oldOffset = map->bsp_data.at(0)->offset;
    }
    const H1::MetaPtr& newBsp() const { return source->tags.at(1); }
    H1::bsp_scenario_data& record() { return *map->bsp_data.at(0); }
    std::vector<UiEvent> dialogs() { return ui->ofKind(UiEvent::Kind::MessageDialog); }

    void expectUnchanged(const std::string& what) {
        EXPECT_EQ(map->tags.at(1), old) << what;
        EXPECT_EQ(old->tagID, oldID) << what;
        EXPECT_EQ(record().magic, oldMagic) << what;
        EXPECT_EQ(record().size, oldSize) << what;
        EXPECT_EQ(map->tags.size(), 7u) << what;
        EXPECT_EQ(map->tagClassNameTable.size(), 7u) << what;
    }
    // Writes the map beside the inputs and checks the rebuilt file.
    void writeAndCheck() {
        const auto output = dir.item("out.map");
        ASSERT_TRUE(map->write(output, nullptr));
        EXPECT_TRUE(fixture::checkRebuiltMap(output, *map));
    }
};

TEST_F(Replace, PreconditionsFailSilently) {
    load(MapKind::Pc);
    const H1::MetaPtr bitmap = source->tags.at(2);
    H1::MetaPtr unexpanded = newBsp()->copy();
    unexpanded->expanded = false;
    struct Case {
        const char* what;
        int32_t index;
        H1::MetaPtr meta;
    };
    const Case cases[] = {
        {"index -1", -1, newBsp()},
        {"index = tag count", 7, newBsp()},
        {"tag at index is the scenario", 0, newBsp()},
        {"meta is a bitmap", 1, bitmap},
        {"meta not expanded", 1, unexpanded},
        {"no meta", 1, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(map->replaceSBSP(c.index, c.meta)) << c.what;
        expectUnchanged(c.what);
    }
    map->expanded = false;
    EXPECT_FALSE(map->replaceSBSP(1, newBsp()));
    expectUnchanged("map not expanded");
    map->expanded = true;
    record().tagID = 0x12345678u;
    EXPECT_FALSE(map->replaceSBSP(1, newBsp()));
    expectUnchanged("no BSP record for the tag");
    EXPECT_TRUE(ui->events.empty());
}

// Size 131072 from maps of each version: the base of the BSP's version less
// its size; exactly one side of version 6 is refused.
TEST_F(Replace, VersionsAndBases) {
    struct Case {
        MapKind map;
        int32_t bspVersion;
        bool compatible;
        int32_t magic;
    };
    const Case cases[] = {
        {MapKind::Xbox, 5, true, 0x41B20000},       {MapKind::PcVersion6, 6, true, 0x4D5F0000},
        {MapKind::Pc, 0, true, 0x41B20000},         {MapKind::Pc, 7, true, 0x41B20000},
        {MapKind::Xbox, 6, false, 0},               {MapKind::PcVersion6, 5, false, 0},
        {MapKind::PcVersion6, 0, false, 0},
    };
    for (const Case& c : cases) {
        const std::string what = "map " + std::to_string(fixture::versionOf(c.map)) + ", BSP " +
                                 std::to_string(c.bspVersion);
        load(c.map);
        ui->events.clear();
        const auto meta = handBsp(fixture::Bytes(131072), c.bspVersion, 131072);
        EXPECT_EQ(map->replaceSBSP(1, meta), c.compatible) << what;
        if (c.compatible) {
            EXPECT_TRUE(ui->events.empty()) << what;  // zero bytes: no implied references
            EXPECT_EQ(record().magic, c.magic) << what;
            EXPECT_EQ(record().size, 131072) << what;
            EXPECT_EQ(map->tags.at(1)->magic, 1234) << what;  // the copy keeps meta's magic
        } else {
            EXPECT_EQ(ui->dialogExplanations(), std::vector<std::string>{kIncompatible}) << what;
            expectUnchanged(what);
        }
    }
}

TEST_F(Replace, CopyTakesThePlaceIdAndRecordAndTheMapWrites) {
    load(MapKind::Pc);
    const auto folders = map->meta_class_folders;
    const uint32_t sourceID = newBsp()->tagID;
    ASSERT_TRUE(map->replaceSBSP(1, newBsp()));
    EXPECT_TRUE(ui->events.empty());

    const H1::MetaPtr& c = map->tags.at(1);
    EXPECT_NE(c, newBsp());
    EXPECT_EQ(c->name, kNewBsp);
    EXPECT_EQ(c->tagID, oldID);
    EXPECT_EQ(newBsp()->tagID, sourceID);
    EXPECT_EQ(c->data->bin->bytes(), newBsp()->data->bin->bytes());
    EXPECT_NE(c->data->bin, newBsp()->data->bin);
    EXPECT_EQ(record().magic, magicOf(7, kBspSize));
    EXPECT_EQ(record().size, static_cast<int32_t>(kBspSize));
    EXPECT_EQ(record().offset, oldOffset);
    // Both names lead to the tag; nothing else of the map moves.
    EXPECT_EQ(map->tagClassNameTable.at(H1::Map::classNameKey("psbs", kNewBsp)), 1);
    EXPECT_EQ(map->tagClassNameTable.at(H1::Map::classNameKey("psbs", names::bsp(0))), 1);
    EXPECT_EQ(map->tagIDTable.at(oldID), 1);
    EXPECT_EQ(map->meta_class_folders, folders);
    EXPECT_EQ(map->tags.size(), 7u);

    writeAndCheck();
}

TEST_F(Replace, ImpliedReferenceDialogAnswers) {
    struct Case {
        DialogButton answer;
        bool result;
        bool removed;
    };
    const Case cases[] = {
        {DialogButton::Action, true, false},
        {DialogButton::Cancel, false, false},
        {DialogButton::Alternate, true, true},
    };
    for (const Case& c : cases) {
        const std::string what = "answer " + std::to_string(static_cast<int>(c.answer));
        load(MapKind::Pc, 2, 3);
        const std::vector<uint8_t> sourceBytes = newBsp()->data->bin->bytes();
        const size_t sourceReflexives = newBsp()->data->reflexives.size();
        ui->dialogAnswers = {c.answer};
        EXPECT_EQ(map->replaceSBSP(1, newBsp()), c.result) << what;

        const auto shown = dialogs();
        ASSERT_EQ(shown.size(), 1u) << what;
        EXPECT_EQ(shown[0].dialog.icon, platform::DialogIcon::Caution);
        EXPECT_EQ(shown[0].text, "Warning: This SBSP tag has implied references");
        EXPECT_EQ(shown[0].explanation,
                  "DOBC and deca references that have dependencies in the SCNR can lead to unplayable map files. "
                  "Would you like to remove these references?");
        EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Continue", "Remove References", "Cancel"}));

        // The replacement stands whatever the answer.
        const H1::MetaPtr& c0 = map->tags.at(1);
        EXPECT_EQ(c0->name, kNewBsp) << what;
        EXPECT_EQ(c0->tagID, oldID) << what;
        EXPECT_EQ(record().size, static_cast<int32_t>(kBspSize)) << what;

        const auto& bin = *c0->data->bin;
        EXPECT_EQ(bin.size(), static_cast<int64_t>(kBspSize)) << what;
        EXPECT_EQ(word(bin, kDobcCountAt), 2u) << what;  // the header's own DOBC count stays
        for (int32_t at : dobcCountWords(2)) EXPECT_EQ(word(bin, at) == 0, c.removed) << what << " @" << at;
        EXPECT_EQ(word(bin, kDecalCountAt) == 0, c.removed) << what;
        EXPECT_EQ(word(bin, kDecalCountAt + 4) == 0, c.removed) << what;
        // Meta's bytes stay; its reflexive records are shared with the copy.
        EXPECT_EQ(newBsp()->data->bin->bytes(), sourceBytes) << what;
        EXPECT_EQ(newBsp()->data->reflexives.size(), sourceReflexives) << what;
        EXPECT_EQ(c0->data->reflexives.size(), sourceReflexives - (c.removed ? 1 : 0)) << what;
        int decalRecords = 0, dobcRecords = 0;
        for (const auto& r : c0->data->reflexives) {
            if (r->offset == kDecalCountAt) ++decalRecords;
            bool dobcEntry = false;
            for (int32_t at : dobcCountWords(2)) dobcEntry = dobcEntry || r->offset == at;
            if (dobcEntry) {
                ++dobcRecords;
                EXPECT_EQ(r->count == 0, c.removed) << what << " @" << r->offset;
            }
        }
        EXPECT_EQ(decalRecords, c.removed ? 0 : 1) << what;
        EXPECT_EQ(dobcRecords, 8) << what;
        // Whatever the answer, the map as it stands writes and checks out.
        writeAndCheck();
        ui->events.clear();
    }
}

TEST_F(Replace, KeptReferencesWriteAWorkingMap) {
    load(MapKind::Pc, 2, 3);
    ui->dialogAnswers = {DialogButton::Action};
    ASSERT_TRUE(map->replaceSBSP(1, newBsp()));
    writeAndCheck();
}

TEST_F(Replace, RemovedReferencesAreZeroInTheWrittenMap) {
    load(MapKind::Pc, 2, 3);
    ui->dialogAnswers = {DialogButton::Alternate};
    ASSERT_TRUE(map->replaceSBSP(1, newBsp()));
    const auto output = dir.item("out.map");
    ASSERT_TRUE(map->write(output, nullptr));
    // The zeroed counts read as plain words; the checker accepts them as such.
    EXPECT_TRUE(fixture::checkRebuiltMap(output, *map));
    const fixture::Bytes file = fixture::TempDir::read(output->path());
    const auto reread = fixture::readAndExpand(output);
    ASSERT_TRUE(reread);
    const int32_t at = reread->bsp_data.at(0)->offset;
    EXPECT_EQ(reread->bsp_data.at(0)->size, static_cast<int32_t>(kBspSize));
    EXPECT_EQ(file.u32(static_cast<size_t>(at + kDobcCountAt)), 2u);
    for (int32_t w : dobcCountWords(2)) EXPECT_EQ(file.u32(static_cast<size_t>(at + w)), 0u);
    EXPECT_EQ(file.u32(static_cast<size_t>(at + kDecalCountAt)), 0u);
    EXPECT_EQ(file.u32(static_cast<size_t>(at + kDecalCountAt + 4)), 0u);
    // The BSP's references to the map's tags still resolve.
    EXPECT_EQ(namesOf(reread->tags.at(1)->data->dependencies), std::vector<std::string>{names::bitmap});
}

// No DOBC entry and a decal count of 0 or with its top bit set: no question.
TEST_F(Replace, NoImpliedReferencesNoDialog) {
    for (uint32_t decals : {0u, 0x80000001u}) {
        load(MapKind::Pc);
        const int32_t m = magicOf(0, kBspSize);
        EXPECT_TRUE(map->replaceSBSP(1, handBsp(bspBytes(static_cast<uint32_t>(m), 0, decals), 0, kBspSize)));
        EXPECT_TRUE(ui->events.empty()) << decals;
    }
}

// Removal with DOBC entries and a decal count of 0: the decal words are still
// zeroed and the record at the decal offset still removed; of two records at
// one offset only the first is touched.
TEST_F(Replace, RemovalTouchesTheFirstRecordAtEachOffset) {
    load(MapKind::Pc);
    const uint32_t m = static_cast<uint32_t>(magicOf(0, kBspSize));
    const auto meta = handBsp(bspBytes(m, 1, 0), 0, kBspSize);
    auto record = [](int32_t offset) {
        auto r = std::make_shared<H1::reflexive>();
        r->offset = offset;
        r->count = 9;
        return r;
    };
    const auto dobcFirst = record(kDobc), dobcSecond = record(kDobc);
    const auto decalFirst = record(kDecalCountAt), decalSecond = record(kDecalCountAt);
    meta->data->reflexives = {record(0x40), dobcFirst, decalFirst, dobcSecond, decalSecond};
    ui->dialogAnswers = {DialogButton::Alternate};
    ASSERT_TRUE(map->replaceSBSP(1, meta));

    const auto& list = map->tags.at(1)->data->reflexives;
    EXPECT_EQ(list, (std::vector<H1::reflexivePtr>{meta->data->reflexives[0], dobcFirst, dobcSecond, decalSecond}));
    EXPECT_EQ(dobcFirst->count, 0);
    EXPECT_EQ(dobcSecond->count, 9);
    EXPECT_EQ(decalFirst->count, 9);
    EXPECT_EQ(meta->data->reflexives.size(), 5u);  // meta's own list keeps the decal record
    EXPECT_EQ(word(*map->tags.at(1)->data->bin, kDecalCountAt + 4), 0u);
    EXPECT_EQ(word(*meta->data->bin, kDecalCountAt + 4), m + 0xF00);
}

// Hostile BSP bytes: the reader and the removal stay inside the buffer, which
// keeps its length, and data.size keeps its value.
TEST_F(Replace, HostileBytesStayInsideTheBuffer) {
    const uint32_t m = static_cast<uint32_t>(magicOf(0, 0x700));
    fixture::Bytes entryAtEnd = bspBytes(m, 0, 0);
    entryAtEnd.resize(0x700);
    entryAtEnd.putU32(kDobcCountAt, 0x7FFFFFFFu);  // a huge count, entries running off the end
    entryAtEnd.putU32(kDobcCountAt + 4, m + 0x6F0);
    entryAtEnd.putU32(0x6F0, 5);
    fixture::Bytes decalAtEnd(0x700);
    decalAtEnd.putU32(0, m + 0x700 - 602);  // the decal count word straddles the end
    decalAtEnd.putU16(0x6FE, 7);
    fixture::Bytes headerOutside(0x700);
    headerOutside.putU32(0, m + 0x10000);
    struct Case {
        const char* what;
        fixture::Bytes bytes;
        int32_t size;
        bool dialog;
    };
    const Case cases[] = {
        {"entries run off the end", entryAtEnd, 0x700, true},
        {"decal words straddle the end", decalAtEnd, 0x700, true},
        {"header outside, size beyond the bytes", headerOutside, 0x10000, false},
        {"no bytes at all", fixture::Bytes(), 0, false},
    };
    for (const Case& c : cases) {
        load(MapKind::Pc);
        ui->events.clear();
        ui->dialogAnswers = {DialogButton::Alternate};
        EXPECT_TRUE(map->replaceSBSP(1, handBsp(c.bytes, 0, c.size))) << c.what;
        EXPECT_EQ(dialogs().size(), c.dialog ? 1u : 0u) << c.what;
        const H1::Meta& tag = *map->tags.at(1);
        EXPECT_EQ(tag.data->bin->size(), static_cast<int64_t>(c.bytes.size())) << c.what;
        EXPECT_EQ(tag.data->size, c.size) << c.what;
        EXPECT_EQ(record().size, c.size) << c.what;
        EXPECT_EQ(record().magic, static_cast<int32_t>(0x41B40000u - static_cast<uint32_t>(c.size))) << c.what;
    }
    // The entry inside the block had its count words cleared, the rest stayed.
    load(MapKind::Pc);
    ui->dialogAnswers = {DialogButton::Alternate};
    ASSERT_TRUE(map->replaceSBSP(1, handBsp(entryAtEnd, 0, 0x700)));
    const auto& bin = *map->tags.at(1)->data->bin;
    EXPECT_EQ(word(bin, 0x6F0), 0u);
    EXPECT_EQ(word(bin, 0x6FC), 0u);
    EXPECT_EQ(word(bin, 0x6F4), 0u);  // was 0 already
    EXPECT_EQ(bin.size(), 0x700);
}

// ---------------------------------------------------------------------------
// The pack form.

struct ReplacePack : Replace {
    std::shared_ptr<H1::Meta_Pack> pack(std::vector<H1::MetaPtr> metas, std::string main_class = "psbs") {
        auto p = std::make_shared<H1::Meta_Pack>();
        p->metas = std::move(metas);
        p->main_class = std::move(main_class);
        return p;
    }
    std::shared_ptr<H1::Meta_Pack> sourcePack() { return pack({newBsp(), source->tags.at(2), source->tags.at(3)}); }
};

TEST_F(ReplacePack, RefusedPacksChangeNothing) {
    load(MapKind::Pc);
    const H1::MetaPtr bsp = newBsp(), bitmap = source->tags.at(2), wall = source->tags.at(3);
    const H1::MetaPtr otherBsp = map->tags.at(1)->copy();
    struct Case {
        const char* what;
        int32_t index;
        std::shared_ptr<H1::Meta_Pack> pack;
    };
    const Case cases[] = {
        {"index = tag count", 7, pack({bsp})},
        {"tag at index is no BSP", 2, pack({bsp})},
        {"main_class is no BSP", 1, pack({bsp}, "mtib")},
        {"element 0 is no BSP", 1, pack({bitmap, wall})},
        {"a BSP as element 2", 1, pack({bsp, bitmap, otherBsp})},
        {"a missing element", 1, pack({bsp, nullptr})},
        {"no element 0", 1, pack({})},
        {"no pack", 1, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(map->replaceSBSP(c.index, c.pack, false)) << c.what;
        expectUnchanged(c.what);
    }
    EXPECT_TRUE(ui->events.empty());

    // A BSP of the demo version into a version-7 map.
    const auto demo = handBsp(fixture::Bytes(16), 6, 16);
    EXPECT_FALSE(map->replaceSBSP(1, pack({demo}), false));
    EXPECT_EQ(ui->dialogExplanations(), std::vector<std::string>{kIncompatible});
    expectUnchanged("incompatible");
}

TEST_F(ReplacePack, PackOfTheBspAloneImportsNothingAndRegeneratesFolders) {
    load(MapKind::Pc);
    const auto folders = map->meta_class_folders;
    const H1::MetaPtr bsp = newBsp()->copy();
    bsp->magic = 1234;  // the copy takes the new base instead
    const uint32_t sourceID = bsp->tagID;
    ASSERT_TRUE(map->replaceSBSP(1, pack({bsp}), false));
    EXPECT_EQ(ui->windowsOpened(), std::vector<std::string>{"Tag Import"});
    EXPECT_EQ(ui->openWindowCount(), 0);
    EXPECT_NE(map->meta_class_folders, folders);
    EXPECT_EQ(map->tags.size(), 7u);
    EXPECT_EQ(map->tags.at(1)->magic, magicOf(7, kBspSize));
    EXPECT_EQ(map->tags.at(1)->tagID, oldID);
    EXPECT_EQ(bsp->magic, 1234);
    EXPECT_EQ(bsp->tagID, sourceID);
    writeAndCheck();
}

// The pack's bitmap collides with the map's: renamed (with one "+" more per
// name taken) and followed by the new BSP's references, or left out in favour
// of the map's bitmap.
TEST_F(ReplacePack, CollidingTagsRenamedOrSkipped) {
    struct Case {
        bool skip_existing;
        bool taken;  // the map holds the bitmap under name + "+" already
        std::string bitmapName;
        size_t added;
    };
    const Case cases[] = {
        {false, false, std::string(names::bitmap) + "+", 2},
        {false, true, std::string(names::bitmap) + "++", 2},
        {true, false, names::bitmap, 1},
    };
    for (const Case& c : cases) {
        const std::string what = c.bitmapName + (c.skip_existing ? " skip" : "");
        load(MapKind::Pc);
        if (c.taken) {
            ASSERT_TRUE(map->addTags({source->tags.at(2)}, false));
        }
        const size_t before = map->tags.size();
        const auto p = sourcePack();
        ASSERT_TRUE(map->replaceSBSP(1, p, c.skip_existing)) << what;
        EXPECT_EQ(p->metas.size(), 3u);
        ASSERT_EQ(map->tags.size(), before + c.added) << what;

        const H1::MetaPtr wall = fixture::tagByClassAndName(*map, "vnes", kWall);
        ASSERT_TRUE(wall) << what;
        EXPECT_NE(wall, source->tags.at(3));
        EXPECT_TRUE(fixture::tagByClassAndName(*map, "mtib", c.bitmapName)) << what;
        const H1::Meta& bsp = *map->tags.at(1);
        EXPECT_EQ(namesOf(bsp.data->dependencies), std::vector<std::string>{c.bitmapName}) << what;
        EXPECT_EQ(namesOf(bsp.data->loneIDs), std::vector<std::string>{kWall}) << what;
        EXPECT_EQ(namesOf(wall->data->dependencies), std::vector<std::string>{c.bitmapName}) << what;
        writeAndCheck();
        ui->events.clear();
    }
}

TEST_F(ReplacePack, CancelKeepsTheReplacementAndImportsNothing) {
    load(MapKind::Pc, 1, 1);
    ui->dialogAnswers = {DialogButton::Cancel};
    EXPECT_FALSE(map->replaceSBSP(1, sourcePack(), false));
    EXPECT_EQ(map->tags.at(1)->name, kNewBsp);
    EXPECT_EQ(map->tags.at(1)->magic, magicOf(7, kBspSize));
    EXPECT_EQ(record().magic, magicOf(7, kBspSize));
    EXPECT_EQ(map->tags.size(), 7u);
    EXPECT_FALSE(fixture::tagByClassAndName(*map, "vnes", kWall));
    EXPECT_TRUE(ui->windowsOpened().empty());
    // The new BSP names the pack's shader, which the map lacks: written empty.
    writeAndCheck();
}

TEST_F(ReplacePack, RemovedReferencesThenImport) {
    load(MapKind::Pc, 2, 3);
    ui->dialogAnswers = {DialogButton::Alternate};
    ASSERT_TRUE(map->replaceSBSP(1, sourcePack(), false));
    EXPECT_EQ(word(*map->tags.at(1)->data->bin, kDecalCountAt), 0u);
    EXPECT_TRUE(fixture::tagByClassAndName(*map, "vnes", kWall));
    EXPECT_EQ(map->tags.size(), 9u);
    writeAndCheck();
}

TEST_F(ReplacePack, UnexpandedTagsAfterTheBsp) {
    load(MapKind::Pc);
    H1::MetaPtr unexpanded = source->tags.at(3)->copy();
    unexpanded->expanded = false;
    EXPECT_FALSE(map->replaceSBSP(1, pack({newBsp(), source->tags.at(2), unexpanded}), false));
    EXPECT_EQ(map->tags.at(1)->name, kNewBsp);  // the BSP stays replaced
    EXPECT_EQ(map->tags.size(), 7u);
    writeAndCheck();
}

// An element 0 that is not expanded is refused like an unexpanded meta of the
// single form: the map keeps its BSP, its record and its keys, shows nothing,
// and still writes. A tag that was never expanded and one whose flag alone is
// off are both refused, alone or with tags after it.
TEST_F(ReplacePack, UnexpandedBspIsRefusedAndTheMapStillWrites) {
    load(MapKind::Pc);
    auto bare = std::make_shared<H1::Meta>();
    bare->class1 = "psbs";
    bare->name = "levels\\bare\\bare_bsp";
    H1::MetaPtr flagOff = newBsp()->copy();
    flagOff->expanded = false;
    const auto keys = map->tagClassNameTable;
    for (const auto& p : {pack({bare}), pack({flagOff}), pack({flagOff, source->tags.at(2), source->tags.at(3)})}) {
        EXPECT_FALSE(map->replaceSBSP(1, p, false)) << p->metas[0]->name;
        expectUnchanged(p->metas[0]->name);
        EXPECT_EQ(map->tagClassNameTable, keys);
        EXPECT_EQ(record().offset, oldOffset);
    }
    EXPECT_EQ(bare->magic, -1);
    EXPECT_TRUE(ui->events.empty());
    writeAndCheck();
}

// The import of a pack settles each name once: of two pack tags named N+ and
// N (in this order) brought into a map that holds N, the first keeps N+ and
// the second becomes N++, and each of the new BSP's references still leads to
// the tag it named in its own map, while the map's own user of N keeps its N.
TEST_F(ReplacePack, EachReferenceOfTheNewBspFollowsItsOwnTag) {
    constexpr const char* kImpact = "effects\\impact";
    const std::string impactPlus = std::string(kImpact) + "+";
    const auto effect = [](const std::string& name, uint32_t marker) {
        fixture::TagSpec spec{.class1 = "tcfe", .name = name, .meta = fixture::Bytes(0x20)};
        spec.meta.putU32(0x10, marker);
        return spec;
    };
    fixture::MapBuilder to = fixture::realisticMapBuilder();
    const int own = to.addTag(effect(kImpact, 0x5200));
    fixture::TagSpec user{.class1 = "vnes", .name = "users\\map", .meta = fixture::Bytes(0x20)};
    user.fills.push_back([=](fixture::MetaContext& m) { m.dependency(0x00, own); });
    const int ownUser = to.addTag(user);
    map = fixture::readAndExpand(dir.write("to.map", to.build()));

    fixture::MapBuilder from;
    from.addScenario("levels\\pack\\pack", {fixture::BspRecordSpec{1, {}, {}}});
    const uint32_t magic = static_cast<uint32_t>(magicOf(7, kBspSize));
    from.addBsp(kNewBsp, bspBytes(magic, 0, 0), magic, {[](fixture::MetaContext& m) {
                    m.dependency(0xA00, 2);
                    m.dependency(0xA10, 3);
                    m.loneId(0xA20, 2);
                    m.loneId(0xA24, 3);
                }});
    from.addTag(effect(kImpact, 0x5100));    // 2: meant for by 0xA00 and 0xA20
    from.addTag(effect(impactPlus, 0x5101));  // 3: meant for by 0xA10 and 0xA24
    source = fixture::readAndExpand(dir.write("from.map", from.build()));
    ASSERT_TRUE(map && source);

    ASSERT_TRUE(map->replaceSBSP(1, pack({source->tags.at(1), source->tags.at(3), source->tags.at(2)}), false));
    EXPECT_TRUE(fixture::tagByClassAndName(*map, "tcfe", impactPlus));
    EXPECT_TRUE(fixture::tagByClassAndName(*map, "tcfe", impactPlus + "+"));

    const auto output = dir.item("out.map");
    ASSERT_TRUE(map->write(output, nullptr));
    EXPECT_TRUE(fixture::checkRebuiltMap(output, *map));
    const auto reread = fixture::readAndExpand(output);
    ASSERT_TRUE(reread);
    const auto markerAt = [&](const H1::Meta& tag, int64_t at) -> uint32_t {
        const auto found = reread->tagIDTable.find(word(*tag.data->bin, at));
        if (found == reread->tagIDTable.end()) return 0;
        return word(*reread->tags.at(static_cast<size_t>(found->second))->data->bin, 0x10);
    };
    const H1::Meta& bsp = *reread->tags.at(1);
    EXPECT_EQ(markerAt(bsp, 0xA00 + 12), 0x5100u);
    EXPECT_EQ(markerAt(bsp, 0xA20), 0x5100u);
    EXPECT_EQ(markerAt(bsp, 0xA10 + 12), 0x5101u);
    EXPECT_EQ(markerAt(bsp, 0xA24), 0x5101u);
    EXPECT_EQ(markerAt(*reread->tags.at(static_cast<size_t>(ownUser)), 12), 0x5200u);
}

}  // namespace
