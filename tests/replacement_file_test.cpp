#include "platform/replacement_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

namespace {

namespace fs = std::filesystem;

// A process id that no process has any more: a child that has ended and been reaped.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A child that waits until it is told to end (by closing `release`).
struct WaitingChild {
    pid_t pid = -1;
    int release = -1;

    WaitingChild() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[1]);
            char byte;
            while (::read(fds[0], &byte, 1) != 0) {
            }
            ::_exit(0);
        }
        ::close(fds[0]);
        release = fds[1];
    }
    ~WaitingChild() {
        if (release >= 0) ::close(release);
        if (pid > 0) ::waitpid(pid, nullptr, 0);
    }
};

std::string pidText(pid_t pid) { return std::to_string(pid); }

bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<uint8_t>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

// Leftovers of writers that are gone are removed by the next replacement of
// their target for the same purpose; anything else that looks like one stays.
TEST(ReplacementFile, RemovesLeftoversOfEndedWritersOnly) {
    fixture::TempDir dir;
    const auto target = dir.write("out.map", std::vector<uint8_t>{1});
    const std::string ended = pidText(endedProcess());
    WaitingChild waiting;
    ASSERT_GT(waiting.pid, 0);
    const std::string own = pidText(::getpid());

    enum class Kind { File, Folder, Locked };
    struct Case {
        std::string name;
        Kind kind;
        bool removed;
    };
    const std::string mine = ".out.map.rebuild-";
    const Case cases[] = {
        {mine + ended + "-0badf00d.tmp", Kind::File, true},
        {mine + own + "-0badf00d.tmp", Kind::File, false},                // this process runs
        {mine + pidText(waiting.pid) + "-0badf00d.tmp", Kind::File, false},  // so does the child
        // Locked by a live process although its id names an ended one (as a
        // writer in another process id namespace or on another machine holds it).
        {mine + ended + "-0badf00e.tmp", Kind::Locked, false},
        {mine + ended + "-0badf00f.tmp", Kind::Folder, false},
        {".other.map.rebuild-" + ended + "-0badf00d.tmp", Kind::File, false},  // another target
        {".out.map.export-" + ended + "-0badf00d.tmp", Kind::File, false},     // another purpose
        {mine + ended + "-badf00d.tmp", Kind::File, false},                    // not eight digits
        {mine + ended + "-0BADF00D.tmp", Kind::File, false},
        {mine + ended + "-0badf00d.tmp~", Kind::File, false},
        {mine + "0" + ended + "-0badf00d.tmp", Kind::File, false},
        {mine + "-0badf00d.tmp", Kind::File, false},
        {"out.map.rebuild-" + ended + "-0badf00d.tmp", Kind::File, false},
    };
    std::vector<int> locks;
    for (const Case& c : cases) {
        const fs::path path = dir.path() / c.name;
        if (c.kind == Kind::Folder) {
            fs::create_directory(path);
            continue;
        }
        ASSERT_TRUE(fixture::writeFile(path, {2}));
        if (c.kind == Kind::Locked) {
            locks.push_back(::open(path.c_str(), O_RDWR));
            ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
        }
    }

    platform::BinaryStreamPtr stream;
    platform::ReplacementFile file(stream);
    ASSERT_TRUE(file.create(*target, "rebuild", ""));
    for (const Case& c : cases) EXPECT_EQ(!fs::exists(dir.path() / c.name), c.removed) << c.name;
    // The new temporary carries this process's id.
    EXPECT_TRUE(file.item()->name().starts_with(mine + own + "-")) << file.item()->name();
    ASSERT_TRUE(file.commit(*target));
    for (const int fd : locks) ::close(fd);
}

// A writer killed before its commit leaves its temporary; once the process is
// gone, the next replacement of the target removes it. A live writer's stays.
TEST(ReplacementFile, LeftoverOfAKilledWriterGoesWithTheNextReplacement) {
    fixture::TempDir dir;
    const auto target = dir.write("out.map", std::vector<uint8_t>{1});
    // Starts a writer in a child; returns its temporary's name and the child's id.
    auto startWriter = [&](bool killed, int& release) {
        int names[2], hold[2];
        EXPECT_EQ(::pipe(names), 0);
        EXPECT_EQ(::pipe(hold), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(hold[1]);
            platform::BinaryStreamPtr stream;
            platform::ReplacementFile file(stream);
            if (!file.create(*target, "rebuild", "")) ::_exit(1);
            stream->writeUInt32(0xDEADBEEFu);
            stream->flush();
            const std::string name = file.item()->name();
            [[maybe_unused]] const auto put = ::write(names[1], name.data(), name.size());
            ::close(names[1]);
            if (killed) ::raise(SIGKILL);
            char byte;
            while (::read(hold[0], &byte, 1) != 0) {
            }
            ::raise(SIGKILL);
        }
        ::close(names[1]);
        ::close(hold[0]);
        release = hold[1];
        std::string name(512, '\0');
        const auto got = ::read(names[0], name.data(), name.size());
        ::close(names[0]);
        name.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return std::make_pair(name, child);
    };
    int releaseKilled = -1, releaseLive = -1;
    const auto [liveName, livePid] = startWriter(false, releaseLive);
    const auto [killedName, killedPid] = startWriter(true, releaseKilled);
    ::waitpid(killedPid, nullptr, 0);
    ASSERT_FALSE(killedName.empty());
    ASSERT_FALSE(liveName.empty());
    EXPECT_TRUE(killedName.find("-" + pidText(killedPid) + "-") != std::string::npos) << killedName;
    ASSERT_TRUE(fs::exists(dir.path() / killedName));

    auto replace = [&] {
        platform::BinaryStreamPtr stream;
        platform::ReplacementFile file(stream);
        ASSERT_TRUE(file.create(*target, "rebuild", ""));
        stream->writeUInt8(5);
        ASSERT_TRUE(file.commit(*target));
    };
    replace();
    EXPECT_FALSE(fs::exists(dir.path() / killedName));
    EXPECT_TRUE(fs::exists(dir.path() / liveName));

    // The live writer is killed too: its leftover goes with the next replacement.
    ::close(releaseKilled);
    ::close(releaseLive);
    ::waitpid(livePid, nullptr, 0);
    EXPECT_TRUE(fs::exists(dir.path() / liveName));
    replace();
    EXPECT_FALSE(fs::exists(dir.path() / liveName));
    EXPECT_EQ(filesIn(dir.path()), 1);
    EXPECT_EQ(bytesOf(target->path()), std::vector<uint8_t>{5});
}

// The temporary's name stays within what the folder takes, whatever the
// target's name: the part taken from it is cut (between characters) and a
// hash of the whole name keeps long names that share their start apart.
TEST(ReplacementFile, TargetNamesUpToTheFolderLimitCanBeReplaced) {
    fixture::TempDir dir;
    const std::string accent = "\xC3\xA9";  // a two-byte character
    std::vector<std::string> names;
    for (const size_t length : {1u, 200u, 222u, 223u, 233u, 234u, 240u, 254u, 255u}) names.push_back(std::string(length, 'n'));
    names.push_back(std::string(254, 'm') + "x");
    for (size_t odd = 0; odd < 4; ++odd) {
        std::string name(odd, 'a');
        while (name.size() + accent.size() <= 255) name += accent;
        names.push_back(name);
    }
    std::vector<std::string> prefixes;
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const auto target = dir.item(name);
        ASSERT_TRUE(fixture::writeFile(target->path(), {1}));
        platform::BinaryStreamPtr stream;
        platform::ReplacementFile file(stream);
        ASSERT_TRUE(file.create(*target, "rebuild", ""));
        const std::string temporary = file.item()->name();
        EXPECT_LE(temporary.size(), 255u);
        EXPECT_TRUE(validUtf8(temporary)) << temporary;
        prefixes.push_back(platform::ReplacementFile::namePrefix(name, "rebuild", 255));
        EXPECT_TRUE(temporary.starts_with(prefixes.back()));
        stream->writeUInt8(7);
        ASSERT_TRUE(file.commit(*target));
        EXPECT_EQ(bytesOf(target->path()), std::vector<uint8_t>{7});
        fs::remove(target->path());
    }
    EXPECT_EQ(filesIn(dir.path()), 0);
    // A name that fits is taken whole; every prefix is its target's own.
    EXPECT_EQ(prefixes[2], "." + names[2] + ".rebuild-");
    std::sort(prefixes.begin(), prefixes.end());
    EXPECT_EQ(std::unique(prefixes.begin(), prefixes.end()), prefixes.end());
}
