/*
 * Keeps one folder per process and lets targets write inputs into it, list it and empty it. The
 * first call that needs the folder's path creates it, after folders left by ended processes have
 * been swept from the same base directory. A write or listing that fails ends the process through
 * the same check that targets use for their properties, so callers get no error value. The
 * parameter reader advances the caller's own pointer and length, so what remains after it is the
 * rest of the input.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/cooperative_thread.h"

namespace fuzz {

namespace {

constexpr const char* kPrefix = "velquor-fuzz-";

// Work folders of fuzz processes that have ended (libFuzzer leaves some
// processes without running the exit handlers).
void removeStaleWorkDirs(const std::filesystem::path& base) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kPrefix, 0) != 0) continue;
        const std::string digits = name.substr(std::strlen(kPrefix));
        // Only the prefix followed by nothing but digits counts: a name ending in "12" is taken,
        // one ending in "12a" is left alone.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const long pid = std::strtol(digits.c_str(), nullptr, 10);
        // Signal 0 delivers nothing and only tests the pid. ESRCH means no such process; a refusal
        // such as EPERM means it exists, so its folder stays.
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all(entry.path(), ec);
    }
}

std::filesystem::path makeWorkDir() {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0)
        base = std::filesystem::temp_directory_path();
    removeStaleWorkDirs(base);
    std::filesystem::path dir = base / (kPrefix + std::to_string(::getpid()));
    // A folder left under this same pid survives the sweep, because the pid is now alive. It must
    // go first, since create_directories returns false for an existing folder and that aborts.
    std::filesystem::remove_all(dir, ec);
    if (!std::filesystem::create_directories(dir, ec)) {
        std::fprintf(stderr, "fuzz: cannot create %s\n", dir.c_str());
        std::abort();
    }
    return dir;
}

void removeWorkDir() {
    std::error_code ec;
    std::filesystem::remove_all(workDir(), ec);
}

}  // namespace

const std::filesystem::path& workDir() {
    static const std::filesystem::path dir = [] {
        auto made = makeWorkDir();
        std::atexit(removeWorkDir);
        return made;
    }();
    return dir;
}

platform::FolderItemPtr writeInput(const std::string& name, const uint8_t* data, size_t size) {
    const auto path = workDir() / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    require(fd >= 0, "the input could not be written to the work folder");
    size_t done = 0;
    // One write may take fewer bytes than asked, so the rest is offered again. Empty input skips
    // the loop and leaves an empty file.
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        require(put > 0, "the input could not be written to the work folder");
        done += static_cast<size_t>(put);
    }
    ::close(fd);
    return platform::FolderItem::fromPath(path);
}

platform::FolderItemPtr writeInput(const std::string& name, const std::vector<uint8_t>& bytes) {
    return writeInput(name, bytes.data(), bytes.size());
}

platform::FolderItemPtr item(const std::string& name) { return platform::FolderItem::fromPath(workDir() / name); }

std::vector<std::string> filesInWorkDir() {
    // The entries read straight into a buffer on the stack: a directory stream
    // takes 32 KiB from the heap for every listing, and targets list after every input.
    std::vector<std::string> names;
    const int fd = ::open(workDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    require(fd >= 0, "the work folder cannot be listed");
    alignas(8) char buffer[4096];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        require(got >= 0, "the work folder cannot be listed");
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..") names.emplace_back(name);
            // Records vary in length, so the step is the record's own length, not the struct's
            // size.
            at += entry->d_reclen;
        }
    }
    ::close(fd);
    // The kernel promises no order, and callers compare the result with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

void clearWorkDir(const std::vector<std::string>& keep) {
    std::error_code ec;
    for (const auto& name : filesInWorkDir()) {
        if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
        const auto path = workDir() / name;
        // Files go with one call; a folder a target made, with all it holds.
        if (::unlink(path.c_str()) != 0) std::filesystem::remove_all(path, ec);
    }
}

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz: property failed: %s\n", what);
    // Abort skips exit handlers, so this folder stays until a later process sweeps it.
    std::abort();
}

void runUntilIdle() { platform::Scheduler::instance().runUntilIdle(); }

uint8_t Params::u8() {
    if (size_ == 0) return 0;
    const uint8_t v = *data_;
    ++data_;
    --size_;
    return v;
}

uint32_t Params::u32() {
    uint32_t v = 0;
    // Lowest byte first: with only 01 02 left, the result is 0x0201.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(u8()) << (8 * i);
    return v;
}

}  // namespace fuzz
