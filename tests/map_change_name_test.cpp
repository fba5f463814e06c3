// Tag renaming: the key moves, the folder trees follow, and every record of an
// expanded tag that named the tag takes the new name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map/map.h"
#include "map/meta.h"
#include "map/v_folder.h"
#include "platform/scripted_ui.h"
#include "support/edited_map_test.h"
#include "support/map_fixture.h"
#include "support/rebuilt_map_checker.h"

namespace {

namespace names = fixture::names;
constexpr const char* kWindow = "Updating References";
const std::string kNew = "art\\icon2";

// Realistic map: 0 scenario, 1 BSP, 2 bitmap, 3 sound, 4 model, 5 shader, 6 effect.
constexpr int32_t kBitmap = 2, kShader = 5, kEffect = 6;

struct ChangeName : fixture::EditedMapTest {
    const H1::vFolder* nameFolder(const std::string& name) const {
        for (const auto& f : map->meta_name_folders->child)
            if (f->name == name) return f.get();
        return nullptr;
    }
};

TEST_F(ChangeName, KeyFoldersAndRecordsFollowTheNewName) {
    const std::string oldRef = std::string("mtib:") + names::bitmap;
    const int references = count(records(), oldRef);
    ASSERT_EQ(references, 5);  // scenario, BSP, shader (twice), effect
    const auto copy = map->tags[kEffect]->copy();  // shares its records with the effect

    map->change_name(kBitmap, kNew);

    EXPECT_EQ(map->tags[kBitmap]->name, kNew);
    EXPECT_EQ(map->tagClassNameTable.count(oldRef), 0u);
    EXPECT_EQ(map->tagClassNameTable.at("mtib:" + kNew), kBitmap);
    EXPECT_EQ(count(records(), oldRef), 0);
    EXPECT_EQ(count(records(), "mtib:" + kNew), references);
    EXPECT_EQ(count(records(), "mtib:nulled out"), 2);  // empty references keep their text
    EXPECT_EQ(copy->data->loneIDs.back()->tag_name, kNew);
    ASSERT_TRUE(nameFolder("art"));
    EXPECT_EQ(nameFolder("art")->item, std::vector<int32_t>{kBitmap});

    // The rebuilt map still leads every reference to the bitmap, under its new name.
    const auto output = dir.item("out.map");
    ASSERT_TRUE(map->write(output, nullptr));
    EXPECT_TRUE(fixture::checkRebuiltMap(output, *map));
    const auto reread = fixture::readAndExpand(output);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->tags[kShader]->data->dependencies.front()->tag_name, kNew);
}

TEST_F(ChangeName, TicksOncePerTagWithTheStoredClassCode) {
    map->change_name(kBitmap, kNew);
    EXPECT_EQ(ui->valuesSet(kWindow, "ProgressBar1"), (std::vector<int>{0, 14, 29, 43, 57, 71, 86, 100}));
    const auto texts = ui->textsSet(kWindow, "StaticText2");
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[0], "Beginning update: 0%");
    EXPECT_EQ(texts[1], "Updating mtib: " + kNew + ": 14%");
    EXPECT_EQ(texts[7], "Updating mtib: " + kNew + ": 100%");
    EXPECT_EQ(ui->windowsClosed(), std::vector<std::string>{kWindow});
}

TEST_F(ChangeName, OtherClassesAndUnexpandedTagsKeepTheirRecords) {
    fixture::MapBuilder b = fixture::realisticMapBuilder();
    // A tag of another class with the bitmap's name, naming itself and the bitmap.
    const int twin = b.addTag(fixture::TagSpec{.class1 = "tcfe", .name = names::bitmap, .meta = fixture::Bytes(0x20)});
    b.onMeta(twin, [=](fixture::MetaContext& m) {
        m.dependency(0x00, twin);
        m.dependency(0x10, kBitmap);
    });
    load(b);
    map->tags[kShader]->expanded = false;

    map->change_name(kBitmap, kNew);

    EXPECT_EQ(map->tagClassNameTable.at(std::string("tcfe:") + names::bitmap), twin);
    const auto& twinDeps = map->tags[static_cast<size_t>(twin)]->data->dependencies;
    EXPECT_EQ(twinDeps[0]->tag_name, names::bitmap);
    EXPECT_EQ(twinDeps[1]->tag_name, kNew);
    for (const auto& r : map->tags[kShader]->data->dependencies)
        if (r->tag_class == "mtib" && r->tag_name != "nulled out") {
            EXPECT_EQ(r->tag_name, names::bitmap);
        }
    // Written as it stands, the shader's old name leads to no tag: empty references.
    map->tags[kShader]->expanded = true;
    EXPECT_TRUE(writesAWorkingMap());
}

TEST_F(ChangeName, RenamingTwiceAndToTheSameName) {
    const auto before = records();
    map->change_name(kBitmap, names::bitmap);
    EXPECT_EQ(map->tagClassNameTable.at(std::string("mtib:") + names::bitmap), kBitmap);
    EXPECT_EQ(records(), before);
    EXPECT_EQ(ui->valuesSet(kWindow, "ProgressBar1").size(), 8u);

    map->change_name(kBitmap, kNew);
    map->change_name(kBitmap, "third");
    EXPECT_EQ(count(records(), "mtib:third"), 5);
    EXPECT_EQ(map->tagClassNameTable.count("mtib:" + kNew), 0u);
    EXPECT_EQ(map->tagClassNameTable.at("mtib:third"), kBitmap);
    EXPECT_TRUE(writesAWorkingMap());
}

TEST_F(ChangeName, RefusesAnIndexOutsideTagsAndATakenName) {
    const auto before = records();
    const auto table = map->tagClassNameTable;
    for (const int32_t index : {-1, static_cast<int32_t>(map->tags.size())}) map->change_name(index, kNew);
    EXPECT_TRUE(ui->events.empty());
    EXPECT_EQ(records(), before);
    EXPECT_EQ(map->tagClassNameTable, table);

    // Another bitmap bears the name: the two would become one key.
    fixture::MapBuilder b = fixture::realisticMapBuilder();
    const int other = b.addBitmap("ui\\other", {fixture::ImageSpec{}});
    load(b);
    const auto tableWithOther = map->tagClassNameTable;
    map->change_name(other, names::bitmap);
    EXPECT_EQ(map->tags[static_cast<size_t>(other)]->name, "ui\\other");
    EXPECT_EQ(map->tagClassNameTable, tableWithOther);
    EXPECT_EQ(ui->dialogExplanations(),
              std::vector<std::string>{"Error: Another tag of this class already has this name"});
    EXPECT_TRUE(ui->windowsOpened().empty());
    EXPECT_TRUE(writesAWorkingMap());

    // The name empty references carry: the tag would catch every one of its class.
    map->change_name(other, "nulled out");
    EXPECT_EQ(map->tags[static_cast<size_t>(other)]->name, "ui\\other");
    EXPECT_EQ(map->tagClassNameTable, tableWithOther);
    EXPECT_EQ(ui->dialogExplanations().back(), "Error: \"nulled out\" names no tag: empty references carry it");
    EXPECT_TRUE(ui->windowsOpened().empty());
}

TEST_F(ChangeName, DuplicateNamesKeepTheirKeyWithTheTagItLeadsTo) {
    fixture::MapBuilder b = fixture::realisticMapBuilder();
    const int32_t later = b.addBitmap(names::bitmap, {fixture::ImageSpec{}});
    load(b);
    const std::string key = std::string("mtib:") + names::bitmap;
    ASSERT_EQ(map->tagClassNameTable.at(key), later);

    // The earlier bitmap is not the one the records lead to: they stay.
    map->change_name(kBitmap, kNew);
    EXPECT_EQ(map->tagClassNameTable.at(key), later);
    EXPECT_EQ(map->tagClassNameTable.at("mtib:" + kNew), kBitmap);
    EXPECT_EQ(count(records(), key), 5);
    EXPECT_TRUE(writesAWorkingMap());

    // The later one is: the records follow it, and the earlier keeps a key.
    load(b);
    map->change_name(later, kNew);
    EXPECT_EQ(count(records(), "mtib:" + kNew), 5);
    EXPECT_EQ(map->tagClassNameTable.at("mtib:" + kNew), later);
    EXPECT_EQ(map->tagClassNameTable.at(key), kBitmap);
    EXPECT_TRUE(writesAWorkingMap());
}

}  // namespace
