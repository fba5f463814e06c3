#include "platform/folder_item.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using platform::FolderItem;

TEST(FolderItem, DescribesAFileOnDisk) {
    const fs::path dir = fs::temp_directory_path() / ("velquor-item-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "a map.map";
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
    EXPECT_EQ(FolderItem(dir).length(), -1);

    EXPECT_TRUE(item.remove());
    EXPECT_FALSE(item.exists());
    EXPECT_EQ(item.length(), -1);
    fs::remove_all(dir);
}

}  // namespace
