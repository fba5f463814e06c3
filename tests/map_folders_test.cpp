#include <gtest/gtest.h>

#include "map/map.h"
#include "map/meta.h"
#include "map/v_folder.h"

namespace {

H1::Map mapWith(const std::vector<std::pair<std::string, std::string>>& tags) {
    H1::Map map;
    map.initCTagTypes();
    for (const auto& [class1, name] : tags) {
        auto meta = std::make_shared<H1::Meta>();
        meta->class1 = class1;
        meta->name = name;
        map.tags.push_back(meta);
    }
    map.generate_class_folders();
    map.generate_name_folders();
    return map;
}

const H1::vFolder& child(const H1::vFolder& folder, std::size_t k) { return *folder.child.at(k); }

}  // namespace

TEST(MapFolders, NoTags) {
    H1::Map map = mapWith({});
    ASSERT_TRUE(map.meta_class_folders && map.meta_name_folders);
    EXPECT_TRUE(map.meta_class_folders->child.empty());
    EXPECT_TRUE(map.meta_class_folders->item.empty());
    EXPECT_TRUE(map.meta_name_folders->child.empty());
    EXPECT_TRUE(map.meta_name_folders->item.empty());
}

TEST(MapFolders, ClassTreeInOrderOfFirstOccurrence) {
    H1::Map map = mapWith({{"mtib", "a"}, {"rncs", "b"}, {"mtib", "c"}, {"zyxw", "d"}});
    const H1::vFolder& root = *map.meta_class_folders;
    ASSERT_EQ(root.child.size(), 3u);
    EXPECT_EQ(child(root, 0).name, "bitm: Bitmap");
    EXPECT_EQ(child(root, 0).item, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(child(root, 1).name, "scnr: Scenario");
    EXPECT_EQ(child(root, 1).item, (std::vector<int32_t>{1}));
    EXPECT_EQ(child(root, 2).name, "wxyz: Unknown");
    EXPECT_TRUE(child(root, 0).child.empty());
    EXPECT_TRUE(root.item.empty());
}

TEST(MapFolders, NameTreeFromPaths) {
    H1::Map map = mapWith({{"gat!", "a\\b"},
                           {"gat!", "a\\b\\c"},
                           {"gat!", "globals"},
                           {"gat!", "weapons\\pistol\\pistol"},
                           {"gat!", ""},
                           {"gat!", "weapons\\pistol\\bullet"},
                           {"gat!", "A\\x"},
                           {"gat!", "\\lead"},
                           {"gat!", "trail\\"}});
    const H1::vFolder& root = *map.meta_name_folders;
    EXPECT_EQ(root.item, (std::vector<int32_t>{2, 4}));
    ASSERT_EQ(root.child.size(), 5u);
    const H1::vFolder& a = child(root, 0);
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.item, (std::vector<int32_t>{0}));
    ASSERT_EQ(a.child.size(), 1u);
    EXPECT_EQ(child(a, 0).name, "b");
    EXPECT_EQ(child(a, 0).item, (std::vector<int32_t>{1}));
    const H1::vFolder& weapons = child(root, 1);
    EXPECT_EQ(weapons.name, "weapons");
    ASSERT_EQ(weapons.child.size(), 1u);
    EXPECT_EQ(child(weapons, 0).name, "pistol");
    EXPECT_EQ(child(weapons, 0).item, (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(child(root, 2).name, "A");  // names compare byte for byte
    EXPECT_EQ(child(root, 3).name, "");   // empty fields are kept
    EXPECT_EQ(child(root, 3).item, (std::vector<int32_t>{7}));
    EXPECT_EQ(child(root, 4).name, "trail");
    EXPECT_EQ(child(root, 4).item, (std::vector<int32_t>{8}));
}

TEST(MapFolders, RebuildReplacesTheTrees) {
    H1::Map map = mapWith({{"mtib", "x\\y"}});
    const auto oldClass = map.meta_class_folders;
    const auto oldName = map.meta_name_folders;
    map.tags.clear();
    map.generate_class_folders();
    map.generate_name_folders();
    EXPECT_NE(map.meta_class_folders, oldClass);
    EXPECT_NE(map.meta_name_folders, oldName);
    EXPECT_TRUE(map.meta_name_folders->child.empty());
    EXPECT_EQ(oldName->child.size(), 1u);
}

TEST(MapFolders, SameNamesUnderManyFolders) {
    // Each folder of its own, also where another folder has a sub-folder of that
    // name; hundreds of folders and classes as well as a few.
    std::vector<std::pair<std::string, std::string>> tags;
    for (int k = 0; k < 300; ++k) {
        const std::string code = {'a', static_cast<char>('a' + k % 26), static_cast<char>('a' + k / 26), 'z'};
        tags.push_back({code, "dir" + std::to_string(k) + "\\sub\\t"});
        tags.push_back({code, "dir" + std::to_string(k) + "\\sub\\u"});
    }
    H1::Map map = mapWith(tags);
    const H1::vFolder& root = *map.meta_name_folders;
    ASSERT_EQ(root.child.size(), 300u);
    for (int k = 0; k < 300; ++k) {
        const H1::vFolder& dir = child(root, static_cast<std::size_t>(k));
        EXPECT_EQ(dir.name, "dir" + std::to_string(k));
        ASSERT_EQ(dir.child.size(), 1u);
        EXPECT_EQ(child(dir, 0).name, "sub");
        EXPECT_EQ(child(dir, 0).item, (std::vector<int32_t>{2 * k, 2 * k + 1}));
    }
    const H1::vFolder& classes = *map.meta_class_folders;
    ASSERT_EQ(classes.child.size(), 300u);
    EXPECT_EQ(child(classes, 1).name, "zaba: Unknown");  // stored "abaz"
    EXPECT_EQ(child(classes, 1).item, (std::vector<int32_t>{2, 3}));
}
