// Tag import: expanded tags of another map join a map with new IDs and free
// names, after the question about bitmap and sound data of another version.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map/h1_filetypes.h"
#include "map/map.h"
#include "map/meta.h"
#include "map/meta_raw.h"
#include "map/v_folder.h"
#include "platform/memory_block.h"
#include "platform/scripted_ui.h"
#include "platform/text.h"
#include "support/dropped_tag_checks.h"
#include "support/map_fixture.h"
#include "support/meta_lookup.h"
#include "support/rebuilt_map_checker.h"

namespace {

namespace names = fixture::names;
using platform::DialogButton;
using platform::UiEvent;

uint32_t v(uint64_t k) { return static_cast<uint32_t>(0xE1740000u + k * 0x10001u); }
std::string plus(const std::string& name, int count = 1) { return name + std::string(static_cast<size_t>(count), '+'); }

fixture::ImageSpec externalImage(uint32_t offset, uint32_t size) {
    fixture::ImageSpec image;
    image.internal = false;
    image.external_offset = offset;
    image.size = size;
    return image;
}

fixture::PermutationSpec externalPermutation(uint32_t offset, uint32_t size) {
    fixture::PermutationSpec p;
    p.internal = false;
    p.external_offset = offset;
    p.size = size;
    return p;
}

H1::MetaPtr find(const H1::Map& map, const std::string& name) {
    for (const auto& t : map.tags)
        if (t->name == name) return t;
    return nullptr;
}

// The target is the realistic map (version 7). The source is a version-5 map
// whose bitmap, sound and shader share the target's names; its bitmap and
// sound keep all their data in the resource files, its shader and a tag of an
// unknown class reference them.
struct Import : ::testing::Test {
    fixture::TempDir dir;
    platform::ScopedScriptedUi ui;
    fixture::Bytes bitmapsBytes = fixture::patternBytes(0x400, 0x11);
    fixture::Bytes soundsBytes = fixture::patternBytes(0x200, 0x22);
    platform::FolderItemPtr bitmapsFile, soundsFile;
    fixture::BuiltMap sourceBuilt;
    std::shared_ptr<H1::Map> source, map;
    std::vector<H1::MetaPtr> metas;  // bsp, bitmap, sound, shader, unknown
    size_t before = 0;

    void SetUp() override {
        H1_Filetypes::_Initialize();
        fixture::MapBuilder b(fixture::MapKind::Xbox);
        b.addScenario(names::scenario, {fixture::BspRecordSpec{1, {}, {}}});
        const int bsp = b.addBsp(names::bsp(0), fixture::Bytes(256), 0x82A00000u);
        const int bitmap = b.addBitmap(names::bitmap, {externalImage(0x100, 64), externalImage(0x300, 32)});
        const int sound = b.addSound(names::sound, {fixture::PitchSpec{{externalPermutation(0x40, 24)}, 1},
                                                    fixture::PitchSpec{{externalPermutation(0x80, 16),
                                                                        externalPermutation(0xA0, 8)}, 1}});
        fixture::TagSpec shader{.class1 = "vnes", .name = names::shader, .meta = fixture::Bytes(0x40)};
        shader.fills.push_back([=](fixture::MetaContext& m) {
            m.dependency(0x00, bitmap);
            m.dependency(0x10, sound);
            m.loneId(0x20, bitmap);
        });
        const int shaderIndex = b.addTag(shader);
        fixture::TagSpec unknown{.class1 = "zyxw", .name = names::unknown, .meta = fixture::Bytes(0x20)};
        unknown.fills.push_back([=](fixture::MetaContext& m) { m.dependency(0x00, bitmap); });
        const int unknownIndex = b.addTag(unknown);
        sourceBuilt = b.build();

        source = fixture::readAndExpand(dir.write("from.map", sourceBuilt));
        map = fixture::readAndExpand(dir.write("to.map", fixture::realisticMap()));
        ASSERT_TRUE(source && map);
        for (int i : {bsp, bitmap, sound, shaderIndex, unknownIndex}) metas.push_back(source->tags[static_cast<size_t>(i)]);
        bitmapsFile = dir.write("bitmaps.map", bitmapsBytes);
        soundsFile = dir.write("sounds.map", soundsBytes);
        before = map->tags.size();
    }
    void TearDown() override { H1_Filetypes::_Release(); }

    const H1::MetaPtr& added(size_t k) { return map->tags.at(before + k); }
    std::vector<std::string> ticks() { return ui->textsSet("Tag Import", "StaticText2"); }
    // Names of the records of a list, in order.
    static std::vector<std::string> names(const std::vector<H1::tag_referencePtr>& records) {
        std::vector<std::string> result;
        for (const auto& r : records) result.push_back(r->tag_name);
        return result;
    }
    uint16_t flagsOf(const H1::Meta& tag, size_t image) {
        const auto& place = sourceBuilt.layout.tag(2);
        const int64_t at = place.element_offsets[image] - place.meta_offset + 14;
        return static_cast<uint16_t>(tag.data->bin->byte(at) | tag.data->bin->byte(at + 1) << 8);
    }
    // The map as a user would list it: every tag's class, name and ID.
    static std::vector<std::string> listing(const H1::Map& m) {
        std::vector<std::string> rows;
        for (const auto& t : m.tags) rows.push_back(t->class1 + ":" + t->name + ":" + platform::text::hex(t->tagID));
        return rows;
    }
};

TEST_F(Import, InternalizesRenamesAndWritesAWorkingMap) {
    ui->dialogAnswers = {DialogButton::Alternate};
    ui->openAnswers = {bitmapsFile, soundsFile};
    ASSERT_TRUE(map->addTags(metas, false));

    // The question, then one file dialog per kind of data.
    const auto dialogs = ui->ofKind(UiEvent::Kind::MessageDialog);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].dialog.icon, platform::DialogIcon::Caution);
    EXPECT_EQ(dialogs[0].text, "Warning: References not in target version");
    EXPECT_EQ(dialogs[0].explanation,
              "Certain tags contain references to bitmap and/or sound data from another version of Halo. Would you "
              "like to continue with the import, internalize the data or cancel?");
    EXPECT_EQ(dialogs[0].buttons, (std::vector<std::string>{"Continue", "Internalize", "Cancel"}));
    const auto opens = ui->ofKind(UiEvent::Kind::OpenDialog);
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].openDialog.title, "Bitmaps.map");
    EXPECT_EQ(opens[0].openDialog.prompt, "Please select the bitmaps.map to internalize from");
    EXPECT_EQ(opens[1].openDialog.title, "Sounds.map");
    EXPECT_EQ(opens[1].openDialog.prompt, "Please select the sounds.map to internalize from");
    for (const auto& open : opens) {
        EXPECT_EQ(open.openDialog.actionCaption, "Select");
        EXPECT_EQ(open.openDialog.filter, "Halo Map File");
    }

    // The structure BSP is set aside and reported once the window has closed.
    EXPECT_EQ(dialogs[1].explanation, "Error: the following tags could not be imported:" +
                                          platform::text::endOfLine() + "sbsp: " + names::bsp(0));
    EXPECT_EQ(ui->windowsClosed(), std::vector<std::string>{"Tag Import"});
    EXPECT_EQ(ticks(), (std::vector<std::string>{"No tags imported yet: 0%", "Importing Tags: 20%",
                                                 "Importing Tags: 30%", "Importing Tags: 40%", "Importing Tags: 50%",
                                                 "Importing Tags: 70%", "Importing Tags: 80%", "Importing Tags: 90%",
                                                 "Importing Tags: 100%"}));

    // Colliding names get a "+", the references follow, the IDs are the next free ones.
    ASSERT_EQ(map->tags.size(), before + 4);
    const std::vector<std::string> expectedNames = {plus(names::bitmap), plus(names::sound), plus(names::shader),
                                                    names::unknown};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(added(k)->name, expectedNames[k]);
        EXPECT_EQ(added(k)->tagID, v(k + 1));
        EXPECT_EQ(map->tagIDTable.at(v(k + 1)), static_cast<int32_t>(before + k));
        EXPECT_EQ(map->tagClassNameTable.at(added(k)->class1 + ":" + expectedNames[k]),
                  static_cast<int32_t>(before + k));
    }
    EXPECT_EQ(names(added(2)->data->dependencies), (std::vector<std::string>{plus(names::bitmap), plus(names::sound)}));
    EXPECT_EQ(names(added(2)->data->loneIDs), std::vector<std::string>{plus(names::bitmap)});
    EXPECT_EQ(names(added(3)->data->dependencies), std::vector<std::string>{plus(names::bitmap)});
    EXPECT_EQ(metas[1]->name, names::bitmap);  // the given tags keep their names
    EXPECT_EQ(names(find(*map, names::shader)->data->dependencies)[0], names::bitmap);

    // The external data is now in pieces, and the records are marked internal.
    const auto& bitmapPieces = added(0)->raw_data;
    ASSERT_EQ(bitmapPieces.size(), 2u);
    EXPECT_EQ(bitmapPieces[0]->str_info, "bitm:image_info:0");
    EXPECT_EQ(bitmapPieces[0]->bin->toString(), bitmapsBytes.string(0x100, 64));
    EXPECT_EQ(bitmapPieces[1]->bin->toString(), bitmapsBytes.string(0x300, 32));
    EXPECT_EQ(flagsOf(*added(0), 0), 0x0001);
    EXPECT_EQ(flagsOf(*added(0), 1), 0x0001);
    const auto& soundPieces = added(1)->raw_data;
    ASSERT_EQ(soundPieces.size(), 3u);
    EXPECT_EQ(soundPieces[2]->str_info, "snd!:pitch:1:permutation:1");
    EXPECT_EQ(soundPieces[2]->bin->toString(), soundsBytes.string(0xA0, 8));

    // The unknown class and the rebuilt folder trees.
    EXPECT_EQ(map->cTagTypes.at("wxyz"), "Unknown");
    const auto& folders = map->meta_class_folders->child;
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.back()->name, "wxyz: Unknown");
    EXPECT_EQ(folders.back()->item, std::vector<int32_t>{static_cast<int32_t>(before + 3)});
    const H1::vFolder* uiFolder = nullptr;
    for (const auto& f : map->meta_name_folders->child)
        if (f->name == "ui") uiFolder = f.get();
    ASSERT_TRUE(uiFolder && !uiFolder->child.empty());
    EXPECT_EQ(uiFolder->child[0]->item, (std::vector<int32_t>{map->tagClassNameTable.at(std::string("mtib:") + names::bitmap),
                                                        static_cast<int32_t>(before)}));

    // The map writes, checks out, and its re-expansion finds the copied bytes.
    const auto output = dir.item("out.map");
    ASSERT_TRUE(map->write(output, nullptr));
    EXPECT_TRUE(fixture::checkRebuiltMap(output, *map));
    const auto reread = fixture::readAndExpand(output);
    ASSERT_TRUE(reread);
    const auto icon = find(*reread, plus(names::bitmap));
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->raw_data.size(), 2u);
    EXPECT_EQ(icon->raw_data[1]->bin->toString(), bitmapsBytes.string(0x300, 32));
    const auto beep = find(*reread, plus(names::sound));
    ASSERT_TRUE(beep);
    ASSERT_EQ(beep->raw_data.size(), 3u);
    EXPECT_EQ(beep->raw_data[0]->bin->toString(), soundsBytes.string(0x40, 24));
    EXPECT_EQ(names(find(*reread, plus(names::shader))->data->dependencies),
              (std::vector<std::string>{plus(names::bitmap), plus(names::sound)}));
}

TEST_F(Import, CancelChangesNothing) {
    const auto rows = listing(*map);
    ui->dialogAnswers = {DialogButton::Cancel};
    EXPECT_FALSE(map->addTags(metas, false));
    EXPECT_EQ(listing(*map), rows);
    EXPECT_EQ(map->tagIDTable.size(), before);
    EXPECT_TRUE(ui->windowsOpened().empty());
    EXPECT_TRUE(ui->ofKind(UiEvent::Kind::OpenDialog).empty());
    EXPECT_TRUE(metas[1]->raw_data.empty());
}

TEST_F(Import, ContinueImportsWithoutInternalizing) {
    ui->dialogAnswers = {DialogButton::Action};
    ASSERT_TRUE(map->addTags(metas, false));
    EXPECT_TRUE(ui->ofKind(UiEvent::Kind::OpenDialog).empty());
    ASSERT_EQ(map->tags.size(), before + 4);
    EXPECT_TRUE(added(0)->raw_data.empty());
    EXPECT_EQ(flagsOf(*added(0), 0), 0x0101);
}

TEST_F(Import, SkipExistingLeavesCollidingTagsOutAndTheirReferencesAlone) {
    ui->dialogAnswers = {DialogButton::Action};
    ASSERT_TRUE(map->addTags(metas, true));
    // Skipped tags tick in the naming pass, not in the adding pass.
    EXPECT_EQ(ticks(), (std::vector<std::string>{"No tags imported yet: 0%", "Importing Tags: 20%",
                                                 "Importing Tags: 30%", "Importing Tags: 40%", "Importing Tags: 50%",
                                                 "Importing Tags: 100%"}));
    ASSERT_EQ(map->tags.size(), before + 1);
    EXPECT_EQ(added(0)->name, names::unknown);
    EXPECT_EQ(added(0)->tagID, v(1));
    EXPECT_EQ(names(added(0)->data->dependencies), std::vector<std::string>{names::bitmap});
}

TEST_F(Import, AnUnexpandedTagRefusesTheImportAfterTheInternalization) {
    metas[3] = metas[3]->copy();
    metas[3]->expanded = false;
    const auto rows = listing(*map);
    ui->dialogAnswers = {DialogButton::Alternate};
    ui->openAnswers = {bitmapsFile, soundsFile};
    EXPECT_FALSE(map->addTags(metas, false));
    EXPECT_EQ(listing(*map), rows);
    EXPECT_EQ(ui->ofKind(UiEvent::Kind::MessageDialog).size(), 1u);  // the question only
    EXPECT_EQ(metas[1]->raw_data.size(), 2u);                         // internalized all the same
}

TEST_F(Import, TheTargetFormTicksEveryTagAndRenamesTheTargetsReferences) {
    const int32_t target = map->tagClassNameTable.at(std::string("vnes:") + names::shader);
    ui->dialogAnswers = {DialogButton::Action};
    ASSERT_TRUE(map->addTags(metas, target, false));

    EXPECT_EQ(ticks(), (std::vector<std::string>{"No tags imported yet: 0%", "Importing Tags: 10%",
                                                 "Importing Tags: 20%", "Importing Tags: 30%", "Importing Tags: 40%",
                                                 "Importing Tags: 50%", "Importing Tags: 60%", "Importing Tags: 70%",
                                                 "Importing Tags: 80%", "Importing Tags: 90%",
                                                 "Importing Tags: 100%"}));
    EXPECT_EQ(ui->ofKind(UiEvent::Kind::MessageDialog).size(), 1u);  // no message for the BSP
    EXPECT_EQ(map->tags.size(), before + 4);
    const auto& targetData = *map->tags[static_cast<size_t>(target)]->data;
    int followed = 0;
    for (const auto& list : {targetData.dependencies, targetData.loneIDs}) {
        for (const auto& record : list) {
            if (record->tag_class != "mtib" || record->tag_name == "nulled out") continue;
            EXPECT_EQ(record->tag_name, plus(names::bitmap));
            ++followed;
        }
    }
    EXPECT_EQ(followed, 2);
}

TEST_F(Import, PercentsRoundHalvesAwayFromZero) {
    const int32_t target = map->tagClassNameTable.at(std::string("vnes:") + names::shader);
    ui->dialogAnswers = {DialogButton::Action};
    const std::vector<H1::MetaPtr> four(metas.begin(), metas.begin() + 4);
    ASSERT_TRUE(map->addTags(four, target, false));
    // Four tags: 12.5, 37.5, 62.5 and 87.5 percent show as 13, 38, 63 and 88.
    EXPECT_EQ(ticks(), (std::vector<std::string>{"No tags imported yet: 0%", "Importing Tags: 13%",
                                                 "Importing Tags: 25%", "Importing Tags: 38%", "Importing Tags: 50%",
                                                 "Importing Tags: 63%", "Importing Tags: 75%", "Importing Tags: 88%",
                                                 "Importing Tags: 100%"}));
}

TEST_F(Import, TheTargetFormRefusesATargetThatIsNoExpandedTag) {
    const auto rows = listing(*map);
    map->tags[0]->expanded = false;
    for (int32_t target : {-1, 0, static_cast<int32_t>(before)}) {
        EXPECT_FALSE(map->addTags(metas, target, false)) << target;
        EXPECT_EQ(listing(*map), rows);
    }
    EXPECT_TRUE(ui->events.empty());
}

TEST_F(Import, SameVersionTagsAskNothingAndTwinsAreBothAdded) {
    // Two given tags with the same class and name: both join and stay
    // reachable, the second under the name with "+" appended.
    const H1::MetaPtr own = find(*map, names::bitmap);
    ASSERT_TRUE(map->addTags({own, metas[4], metas[4]}, false));
    EXPECT_TRUE(ui->ofKind(UiEvent::Kind::MessageDialog).empty());
    ASSERT_EQ(map->tags.size(), before + 3);
    EXPECT_EQ(added(0)->name, plus(names::bitmap));
    EXPECT_EQ(added(1)->name, names::unknown);
    EXPECT_EQ(added(2)->name, plus(names::unknown));
    EXPECT_EQ(map->tagClassNameTable.at(std::string("zyxw:") + names::unknown), static_cast<int32_t>(before + 1));
    EXPECT_EQ(map->tagClassNameTable.at(std::string("zyxw:") + plus(names::unknown)), static_cast<int32_t>(before + 2));

    // Nothing given: the window opens and closes, the trees are rebuilt.
    ui->events.clear();
    const auto tree = map->meta_class_folders;
    ASSERT_TRUE(map->addTags({}, false));
    EXPECT_EQ(ticks(), std::vector<std::string>{"No tags imported yet: 0%"});
    EXPECT_EQ(ui->windowsClosed(), std::vector<std::string>{"Tag Import"});
    EXPECT_NE(map->meta_class_folders, tree);
}

TEST_F(Import, ACancelledFileDialogSkipsItsKindOnlyAndOnlyTheNeededDialogsShow) {
    const H1::MetaPtr freshSound = metas[2]->copy();
    // Both kinds listed, the bitmaps dialog cancelled: the sounds are still internalized.
    ui->dialogAnswers = {DialogButton::Alternate};
    ui->openAnswers = {nullptr, soundsFile};
    ASSERT_TRUE(map->addTags({metas[1], metas[2]}, false));
    ASSERT_EQ(ui->ofKind(UiEvent::Kind::OpenDialog).size(), 2u);
    EXPECT_TRUE(metas[1]->raw_data.empty());
    EXPECT_EQ(metas[2]->raw_data.size(), 3u);

    // Only sound tags listed: only the sounds dialog.
    ui->events.clear();
    ui->dialogAnswers = {DialogButton::Alternate};
    ui->openAnswers = {soundsFile};
    ASSERT_TRUE(map->addTags({freshSound, metas[3]}, false));
    const auto opens = ui->ofKind(UiEvent::Kind::OpenDialog);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].openDialog.title, "Sounds.map");
    EXPECT_EQ(freshSound->raw_data.size(), 3u);
}

TEST_F(Import, PiecesAskNothingClassesKeepKeysApartAndEveryBspIsReported) {
    // Tags of another version that carry pieces ask nothing; a sound named
    // like the map's bitmap does not collide with it.
    const H1::MetaPtr bitmap = metas[1]->copy();
    const H1::MetaPtr sound = metas[2]->copy();
    sound->name = names::bitmap;
    for (const auto& tag : {bitmap, sound}) tag->raw_data.push_back(std::make_shared<H1::Meta_Raw>());
    ASSERT_TRUE(map->addTags({bitmap, sound}, false));
    EXPECT_TRUE(ui->ofKind(UiEvent::Kind::MessageDialog).empty());
    ASSERT_EQ(map->tags.size(), before + 2);
    EXPECT_EQ(added(0)->name, plus(names::bitmap));
    EXPECT_EQ(added(1)->name, names::bitmap);

    // Only structure BSP tags: nothing is added, every one is listed, the result is True.
    ui->events.clear();
    const H1::MetaPtr other = metas[0]->copy();
    other->name = names::bsp(1);
    ASSERT_TRUE(map->addTags({metas[0], other}, false));
    EXPECT_EQ(map->tags.size(), before + 2);
    const std::string eol = platform::text::endOfLine();
    EXPECT_EQ(ui->dialogExplanations(),
              std::vector<std::string>{"Error: the following tags could not be imported:" + eol + "sbsp: " +
                                       names::bsp(0) + eol + "sbsp: " + names::bsp(1)});
}

// ---------------------------------------------------------------------------
// The naming pass settles each name once. Every given effect comes from a map
// of its own, together with a user tag whose dependency and lone ID name it:
// those references are meant for that effect. The target map holds effects of
// its own and a user of them. After the import and a rebuild, the re-read map
// must lead every reference to the tag it was meant for (told apart by a
// marker word in each effect's meta).

constexpr const char* kImpact = "effects\\impact";
constexpr uint32_t kMarkerAt = 0x10;
uint32_t givenMarker(size_t i) { return 0x5100u + static_cast<uint32_t>(i); }
uint32_t mapMarker(size_t k) { return 0x5200u + static_cast<uint32_t>(k); }
std::string userName(size_t i) { return "users\\u" + std::to_string(i); }
constexpr const char* kMapUser = "users\\map";

fixture::TagSpec effect(const std::string& name, uint32_t marker) {
    fixture::TagSpec spec{.class1 = "tcfe", .name = name, .meta = fixture::Bytes(0x20)};
    spec.meta.putU32(kMarkerAt, marker);
    return spec;
}

struct NamingCase {
    const char* what;
    std::vector<std::string> mapNames;  // effects the target map holds
    std::vector<std::string> given;     // effects imported, in this order
    bool skip_existing;
    std::vector<std::string> finalNames;  // per given effect; "" when left out
    // Per given effect: the effect its user's references are meant for, a
    // given one (k >= 0) or the map's effect -1 - k.
    std::vector<int> meantFor;
};

std::string impact(int pluses) { return plus(kImpact, pluses); }

const std::vector<NamingCase>& namingCases() {
    static const std::vector<NamingCase> cases = {
        {"taken in the map, then its + name given", {impact(0)}, {impact(0), impact(1)}, false,
         {impact(1), impact(2)}, {0, 1}},
        {"the + name given first", {impact(0)}, {impact(1), impact(0)}, false, {impact(1), impact(2)}, {0, 1}},
        {"a chain taken in the map", {impact(0), impact(1)}, {impact(0), impact(1), impact(2)}, false,
         {impact(2), impact(3), impact(4)}, {0, 1, 2}},
        {"a chain given backwards", {impact(0)}, {impact(2), impact(1), impact(0)}, false,
         {impact(2), impact(1), impact(3)}, {0, 1, 2}},
        {"twins the map lacks", {}, {impact(0), impact(0)}, false, {impact(0), impact(1)}, {0, 0}},
        {"twins the map holds, then the + name", {impact(0)}, {impact(0), impact(0), impact(1)}, false,
         {impact(1), impact(2), impact(3)}, {0, 0, 2}},
        {"the + name taken in the map and given", {impact(1)}, {impact(0), impact(1)}, false,
         {impact(0), impact(2)}, {0, 1}},
        {"the same, given backwards", {impact(1)}, {impact(1), impact(0)}, false, {impact(2), impact(0)}, {0, 1}},
        {"skip: the + name given first", {impact(0)}, {impact(1), impact(0)}, true, {impact(1), ""}, {0, -1}},
        {"skip: twins the map lacks", {}, {impact(0), impact(0)}, true, {impact(0), ""}, {0, 0}},
    };
    return cases;
}

struct ImportNaming : ::testing::TestWithParam<size_t> {
    fixture::TempDir dir;
    platform::ScopedScriptedUi ui;
    std::vector<std::shared_ptr<H1::Map>> sources;
    std::shared_ptr<H1::Map> map;

    // The marker in the meta of the tag a reference word (a tag ID) leads to; 0 for none.
    static uint32_t markerOf(const H1::Map& m, uint32_t id) {
        const auto found = m.tagIDTable.find(id);
        if (found == m.tagIDTable.end()) return 0;
        return fixture::metaWord(*m.tags.at(static_cast<size_t>(found->second)), kMarkerAt);
    }
};

TEST_P(ImportNaming, EveryReferenceLeadsToTheTagItWasMeantFor) {
    const NamingCase& c = namingCases()[GetParam()];
    SCOPED_TRACE(c.what);

    fixture::MapBuilder target;
    target.addScenario("levels\\t\\t", {});
    std::vector<int> mapEffects;
    for (size_t k = 0; k < c.mapNames.size(); ++k) mapEffects.push_back(target.addTag(effect(c.mapNames[k], mapMarker(k))));
    fixture::TagSpec mapUser{.class1 = "vnes", .name = kMapUser, .meta = fixture::Bytes(0x40)};
    mapUser.fills.push_back([=](fixture::MetaContext& m) {
        for (size_t k = 0; k < mapEffects.size(); ++k) m.dependency(static_cast<uint32_t>(0x10 * k), mapEffects[k]);
    });
    target.addTag(mapUser);
    map = fixture::readAndExpand(dir.write("to.map", target.build()));
    ASSERT_TRUE(map);

    // The effects first, in the case's order, then their users.
    std::vector<H1::MetaPtr> effects, users;
    for (size_t i = 0; i < c.given.size(); ++i) {
        fixture::MapBuilder b;
        b.addScenario("levels\\s\\s", {});
        const int e = b.addTag(effect(c.given[i], givenMarker(i)));
        fixture::TagSpec user{.class1 = "vnes", .name = userName(i), .meta = fixture::Bytes(0x20)};
        user.fills.push_back([=](fixture::MetaContext& m) {
            m.dependency(0x00, e);
            m.loneId(0x10, e);
        });
        const int u = b.addTag(user);
        sources.push_back(fixture::readAndExpand(dir.write("from" + std::to_string(i) + ".map", b.build())));
        ASSERT_TRUE(sources.back());
        effects.push_back(sources.back()->tags.at(static_cast<size_t>(e)));
        users.push_back(sources.back()->tags.at(static_cast<size_t>(u)));
    }
    std::vector<H1::MetaPtr> given = effects;
    given.insert(given.end(), users.begin(), users.end());
    ASSERT_TRUE(map->addTags(given, c.skip_existing));
    EXPECT_TRUE(ui->dialogExplanations().empty());

    const auto output = dir.item("out.map");
    ASSERT_TRUE(map->write(output, nullptr));
    EXPECT_TRUE(fixture::checkRebuiltMap(output, *map));
    const auto reread = fixture::readAndExpand(output);
    ASSERT_TRUE(reread);

    // Every effect that joined is reachable under its final name; one left out is not in the map.
    for (size_t i = 0; i < c.given.size(); ++i) {
        if (c.finalNames[i].empty()) {
            for (const auto& tag : reread->tags)
                EXPECT_FALSE(tag->class1 == "tcfe" && fixture::metaWord(*tag, kMarkerAt) == givenMarker(i)) << "effect " << i;
            continue;
        }
        const auto tag = fixture::tagByClassAndName(*reread, "tcfe", c.finalNames[i]);
        ASSERT_TRUE(tag) << c.finalNames[i];
        EXPECT_EQ(fixture::metaWord(*tag, kMarkerAt), givenMarker(i)) << c.finalNames[i];
    }
    // Each user's dependency and lone ID lead to the effect they were meant for.
    for (size_t i = 0; i < c.given.size(); ++i) {
        const auto user = fixture::tagByClassAndName(*reread, "vnes", userName(i));
        ASSERT_TRUE(user) << userName(i);
        const int meant = c.meantFor[i];
        const uint32_t expected = meant >= 0 ? givenMarker(static_cast<size_t>(meant))
                                             : mapMarker(static_cast<size_t>(-1 - meant));
        EXPECT_EQ(markerOf(*reread, fixture::metaWord(*user, 12)), expected) << userName(i) << " dependency";
        EXPECT_EQ(markerOf(*reread, fixture::metaWord(*user, 0x10)), expected) << userName(i) << " lone ID";
    }
    // The map's own user still leads to the map's effects.
    const auto own = fixture::tagByClassAndName(*reread, "vnes", kMapUser);
    ASSERT_TRUE(own);
    for (size_t k = 0; k < c.mapNames.size(); ++k)
        EXPECT_EQ(markerOf(*reread, fixture::metaWord(*own, static_cast<int64_t>(0x10 * k + 12))), mapMarker(k)) << c.mapNames[k];
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportNaming, ::testing::Range<size_t>(0, namingCases().size()),
                         [](const auto& info) { return "Case" + std::to_string(info.param); });

// ---------------------------------------------------------------------------
// A shader imported without the tag it names: its dependency and lone ID are
// written empty in every layout of its own map, and the rebuilt map re-reads
// as it was written.
struct ImportWithoutItsTag : ::testing::TestWithParam<size_t> {
    fixture::TempDir dir;
    platform::ScopedScriptedUi ui;
};

TEST_P(ImportWithoutItsTag, ReferencesToTheMissingTagAreWrittenEmpty) {
    const auto& row = fixture::droppedTagLayouts()[GetParam()];
    const fixture::LayoutMap from = fixture::buildLayout(row, {.shiftedMagic = true});
    const auto source = fixture::readAndExpand(dir.write("from.map", from.built));
    const auto map = fixture::readAndExpand(
        dir.write("to.map", fixture::buildLayout(row, {.dropped = false, .user = false}).built));
    ASSERT_TRUE(source && map);
    ASSERT_TRUE(map->addTags({source->tags.at(static_cast<size_t>(from.user))}, false));
    EXPECT_TRUE(ui->dialogExplanations().empty());

    EXPECT_TRUE(fixture::rebuildsWithTheDroppedTagEmpty(*map, dir.item("out.map"), false, true));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImportWithoutItsTag, ::testing::Range<size_t>(0, fixture::droppedTagLayouts().size()),
                         [](const auto& info) { return fixture::layoutName(fixture::droppedTagLayouts()[info.param]); });

}  // namespace
