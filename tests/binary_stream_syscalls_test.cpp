// File streams go to the system once per buffer, never once per integer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/binary_stream.h"
#include "platform/stream_backend.h"

namespace {

namespace fs = std::filesystem;
using platform::BinaryStream;
using platform::FolderItem;

TEST(BinaryStreamSyscalls, ManyIntegersCostAHandfulOfSystemCalls) {
    const fs::path path = fs::temp_directory_path() / ("velquor-syscalls-" + std::to_string(::getpid()) + ".bin");
    constexpr uint32_t kCount = 100000;  // 400 000 bytes

    const int64_t writesBefore = platform::fileBackendSystemWrites();
    {
        auto out = BinaryStream::create(FolderItem(path), "");
        ASSERT_TRUE(out);
        for (uint32_t i = 0; i < kCount; ++i) out->writeUInt32(i * 2654435761u);
        ASSERT_TRUE(out->flush());
    }
    EXPECT_LE(platform::fileBackendSystemWrites() - writesBefore, 8);

    const int64_t readsBefore = platform::fileBackendSystemReads();
    auto in = BinaryStream::open(FolderItem(path), false);
    ASSERT_TRUE(in);
    bool allMatch = true;
    for (uint32_t i = 0; i < kCount; ++i) allMatch &= in->readUInt32() == i * 2654435761u;
    EXPECT_TRUE(allMatch);
    EXPECT_FALSE(in->shortRead());
    EXPECT_LE(platform::fileBackendSystemReads() - readsBefore, 8);

    // Patching in place (read a word, write it back changed) stays buffered too.
    in.reset();
    const int64_t before = platform::fileBackendSystemReads() + platform::fileBackendSystemWrites();
    {
        auto patch = BinaryStream::open(FolderItem(path), true);
        for (uint32_t i = 0; i < kCount; ++i) {
            const uint32_t value = patch->readUInt32();
            patch->setPosition(patch->position() - 4);
            patch->writeUInt32(value + 1);
        }
    }
    EXPECT_LE(platform::fileBackendSystemReads() + platform::fileBackendSystemWrites() - before, 16);
    auto check = BinaryStream::open(FolderItem(path), false);
    check->setPosition(4 * (kCount - 1));
    EXPECT_EQ(check->readUInt32(), (kCount - 1) * 2654435761u + 1);
    check.reset();
    fs::remove(path);
}

}  // namespace
