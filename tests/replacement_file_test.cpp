#include "platform/replacement_file.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "support/map_fixture.h"

namespace {

int filesIn(const std::filesystem::path& folder) {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

std::vector<uint8_t> bytesOf(const std::filesystem::path& path) { return fixture::TempDir::read(path).vec(); }

}  // namespace

TEST(ReplacementFile, CommitReplacesTheTargetWithTheWholeNewFile) {
    fixture::TempDir dir;
    const auto target = dir.write("out.map", std::vector<uint8_t>{1, 2, 3});
    platform::BinaryStreamPtr stream;
    platform::ReplacementFile file(stream);
    ASSERT_TRUE(file.create(*target, "rebuild", ""));
    EXPECT_EQ(file.item()->path().parent_path(), target->path().parent_path());
    stream->writeUInt32(0x04030201u);
    // Until the commit the target keeps what it held.
    EXPECT_EQ(bytesOf(target->path()), (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_TRUE(file.commit(*target));
    EXPECT_EQ(bytesOf(target->path()), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(filesIn(dir.path()), 1);
}

TEST(ReplacementFile, WithoutCommitOrAfterAFailedWriteTheTargetStaysAndNothingIsLeft) {
    fixture::TempDir dir;
    const auto target = dir.write("out.map", std::vector<uint8_t>{9});
    {
        platform::BinaryStreamPtr stream;
        platform::ReplacementFile file(stream);
        ASSERT_TRUE(file.create(*target, "rebuild", ""));
        stream->writeUInt32(7);
    }
    EXPECT_EQ(bytesOf(target->path()), (std::vector<uint8_t>{9}));
    EXPECT_EQ(filesIn(dir.path()), 1);
    {
        platform::BinaryStreamPtr stream;
        platform::ReplacementFile file(stream);
        ASSERT_TRUE(file.create(*target, "rebuild", ""));
        platform::BinaryStream::setFileWriteBudgetForTesting(2);
        stream->writeUInt32(7);
        const bool committed = file.commit(*target);
        platform::BinaryStream::setFileWriteBudgetForTesting(-1);
        EXPECT_FALSE(committed);
    }
    EXPECT_EQ(bytesOf(target->path()), (std::vector<uint8_t>{9}));
    EXPECT_EQ(filesIn(dir.path()), 1);
}

TEST(ReplacementFile, CreateFailsInAFolderThatDoesNotExist) {
    fixture::TempDir dir;
    const auto target = dir.item("missing/out.map");
    platform::BinaryStreamPtr stream;
    platform::ReplacementFile file(stream);
    EXPECT_FALSE(file.create(*target, "rebuild", ""));
}
