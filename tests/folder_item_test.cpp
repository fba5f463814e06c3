/*
 * Checks FolderItem against a real file and against paths that need not exist. The first test
 * creates a file, reads its properties, then removes it and sees the same object report the
 * change, so its steps depend on their order. The second is a table of path spellings with the
 * normal form, name and parent expected for each.
 */
#include "platform/folder_item.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using platform::FolderItem;

TEST(FolderItem, DescribesAFileOnDisk) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("velquor-item-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "a map.map";
    // The stream is a temporary, closed at the end of this statement, so all five bytes are on
    // disk before length() is asked.
    std::ofstream(path, std::ios::binary) << "12345";

    FolderItem item(path);
    EXPECT_TRUE(item.exists());
    EXPECT_FALSE(item.isDirectory());
    EXPECT_EQ(item.name(), "a map.map");
    EXPECT_EQ(item.fullPath(), path.string());
    EXPECT_EQ(item.length(), 5);
    ASSERT_TRUE(item.parent());
    EXPECT_TRUE(item.parent()->isDirectory());
    EXPECT_EQ(item.parent()->name(), dir.filename().string());
    EXPECT_EQ(item.parent()->child("a map.map")->fullPath(), path.string());
    EXPECT_TRUE(item.samePath(FolderItem(dir / "." / "a map.map")));
    EXPECT_FALSE(item.samePath(FolderItem(dir / "other.map")));
    // A folder has no length and gives -1, the same answer as a missing file below, while 0
    // remains free for an empty file.
    EXPECT_EQ(FolderItem(dir).length(), -1);

    EXPECT_TRUE(item.remove());
    EXPECT_FALSE(item.exists());
    EXPECT_EQ(item.length(), -1);
    fs::remove_all(dir);
}

TEST(FolderItem, NamesAndParentsOfPathsInAnyForm) {
    // Full paths in normal form and in other forms name the same files.
    struct Case {
        const char* path;
        const char* fullPath;
        const char* name;
        const char* parent;  // null: no parent
    };
    // Normalising is done on the text: "/a/./b/../c.map" loses "." and the pair "b/..", leaving
    // "/a/c.map". The root has an empty name and is the one case without a parent.
    const Case cases[] = {
        {"/a/b/c.map", "/a/b/c.map", "c.map", "/a/b"},
        {"/a/./b/../c.map", "/a/c.map", "c.map", "/a"},
        {"/a//b/c.map", "/a/b/c.map", "c.map", "/a/b"},
        {"/a/b/", "/a/b", "b", "/a"},
        {"/a/b/.", "/a/b", "b", "/a"},
        {"/a/b/..", "/a", "a", "/"},
        {"/x", "/x", "x", "/"},
        {"/", "/", "", nullptr},
    };
    for (const Case& c : cases) {
        const FolderItem item{fs::path(c.path)};
        EXPECT_EQ(item.fullPath(), c.fullPath) << c.path;
        EXPECT_EQ(item.name(), c.name) << c.path;
        const auto parent = item.parent();
        if (c.parent == nullptr) {
            EXPECT_FALSE(parent) << c.path;
        } else {
            ASSERT_TRUE(parent) << c.path;
            EXPECT_EQ(parent->fullPath(), c.parent) << c.path;
        }
    }
}

}  // namespace
