// File streams go to the system once per buffer, never once per integer.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/binary_stream.h"
#include "platform/stream_backend.h"

namespace {

namespace fs = std::filesystem;
using platform::BinaryStream;
using platform::FolderItem;

TEST(BinaryStreamSyscalls, ManyIntegersCostAHandfulOfSystemCalls) {
    const fs::path path = fs::temp_directory_path() / ("velquor-syscalls-" + std::to_string(::getpid()) + ".bin");
    constexpr uint32_t kCount = 100000;  // 400 000 bytes

    // Only the difference from this reading counts, so calls made earlier in the process do not
    // matter.
    const int64_t writesBefore = platform::fileBackendSystemWrites();
    {
        auto out = BinaryStream::create(FolderItem(path), "");
        ASSERT_TRUE(out);
        // The multiplier is odd, so the product wraps modulo 2^32 without giving two values of i
        // the same word; a misplaced word shows up on reading.
        for (uint32_t i = 0; i < kCount; ++i) out->writeUInt32(i * 2654435761u);
        ASSERT_TRUE(out->flush());
    }
    // The stream is gone by now, so writes made while closing are counted too. Eight calls for 400
    // 000 bytes means 50 000 bytes a call on average.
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
            // The read moved the position on by 4; stepping back puts the new word over the old
            // one.
            patch->setPosition(patch->position() - 4);
            patch->writeUInt32(value + 1);
        }
    }
    EXPECT_LE(platform::fileBackendSystemReads() + platform::fileBackendSystemWrites() - before, 16);
    auto check = BinaryStream::open(FolderItem(path), false);
    // The last word, at byte 399 996, shows that the patching reached the end of the file.
    check->setPosition(4 * (kCount - 1));
    EXPECT_EQ(check->readUInt32(), (kCount - 1) * 2654435761u + 1);
    check.reset();
    fs::remove(path);
}

TEST(BinaryStreamSyscalls, ThousandsOfRunsGoOutInAFewGatheredWrites) {
    const fs::path path = fs::temp_directory_path() / ("velquor-runs-" + std::to_string(::getpid()) + ".bin");
    std::vector<std::vector<uint8_t>> pieces;
    std::vector<platform::ByteRun> runs;
    // Lengths run from 1000 to 1006 and neighbours hold different bytes, so a boundary off by one
    // is noticed; together the pieces take about 3 MB.
    for (int i = 0; i < 3000; ++i) pieces.emplace_back(1000 + i % 7, static_cast<uint8_t>(i));
    for (const auto& piece : pieces) runs.push_back({piece.data(), static_cast<int64_t>(piece.size())});

    const int64_t writesBefore = platform::fileBackendSystemWrites();
    {
        auto out = BinaryStream::create(FolderItem(path), "");
        ASSERT_TRUE(out);
        out->writeRuns(runs.data(), runs.size());
        ASSERT_TRUE(out->flush());
    }
    EXPECT_LE(platform::fileBackendSystemWrites() - writesBefore, 4);
    auto in = BinaryStream::open(FolderItem(path), false);
    for (const auto& piece : pieces) ASSERT_EQ(in->read(static_cast<int64_t>(piece.size())), std::string(piece.begin(), piece.end()));
    // Nothing may follow the last piece.
    EXPECT_EQ(in->length(), in->position());
    in.reset();
    fs::remove(path);
}

// A gathered write that the system refuses part of the way (here: the file
// size limit, as a full disk would) marks the stream failed.
TEST(BinaryStreamSyscalls, AGatheredWriteCutShortBySystemFails) {
    const fs::path path = fs::temp_directory_path() / ("velquor-limit-" + std::to_string(::getpid()) + ".bin");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write return an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit drops, to 1 MiB; the hard limit stays, so the old value can be set again
    // without privileges.
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    const std::vector<uint8_t> piece(64 * 1024, 5);
    // 48 runs of 64 KiB make 3 MiB, three times the limit.
    const std::vector<platform::ByteRun> runs(48, platform::ByteRun{piece.data(), static_cast<int64_t>(piece.size())});
    auto out = BinaryStream::create(FolderItem(path), "");
    ASSERT_TRUE(out);
    out->writeRuns(runs.data(), runs.size());
    // Kept for later: the result is checked once the limit and the signal handler are back.
    const bool failed = out->writeError();
    out->close();

    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(failed);
    // The bytes up to the limit did arrive, so the file is exactly 1 MiB long.
    EXPECT_EQ(fs::file_size(path), 1u << 20);
    fs::remove(path);
}

}  // namespace
