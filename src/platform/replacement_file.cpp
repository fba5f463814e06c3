#include "platform/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

namespace platform {

namespace {

constexpr std::string_view kSuffix = ".tmp";
constexpr size_t kHexDigits = 8;
// The longest process id written (a 32-bit signed value), so the names and
// their prefix have the same room whatever the writer's id.
constexpr size_t kMaxPidDigits = 10;

std::string hex8(uint32_t value) {
    char digits[kHexDigits + 1];
    std::snprintf(digits, sizeof digits, "%08x", value);
    return std::string(digits, kHexDigits);
}

uint32_t nameHash(const std::string& bytes) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

// The longest file name the folder takes.
size_t nameLimitOf(const std::filesystem::path& folder) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0 || limit > NAME_MAX) return NAME_MAX;
    return static_cast<size_t>(limit);
}

uint32_t randomWord() {
    thread_local std::mt19937 numbers = [] {
        std::random_device entropy;
        std::seed_seq seed{entropy(), entropy(), static_cast<unsigned>(::getpid())};
        return std::mt19937(seed);
    }();
    return static_cast<uint32_t>(numbers());
}

// The writer's id in the rest of a name after the prefix, "<id>-<8 hex>.tmp";
// 0 when the rest is not of that form.
pid_t writerOf(std::string_view rest) {
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0 || digits > kMaxPidDigits || rest[0] == '0') return 0;
    if (rest.size() != digits + 1 + kHexDigits + kSuffix.size() || rest[digits] != '-') return 0;
    for (size_t i = digits + 1; i < digits + 1 + kHexDigits; ++i) {
        const char c = rest[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
    }
    if (rest.substr(digits + 1 + kHexDigits) != kSuffix) return 0;
    int64_t id = 0;
    for (size_t i = 0; i < digits; ++i) id = id * 10 + (rest[i] - '0');
    if (id > INT32_MAX) return 0;
    return static_cast<pid_t>(id);
}

// Whether the process is known not to run (an id in use, also by a later
// process that got the same id, or one we may not signal, counts as running).
bool processGone(pid_t id) { return ::kill(id, 0) != 0 && errno == ESRCH; }

// Removes the leftover at `path` when nobody holds its lock: a writer's lock
// goes with its process, however it ended, also where its id says nothing
// (another machine sharing the folder, another process id namespace).
void removeIfUnlocked(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
}

// Calls `visit` with the name of every entry of `folder`.
template <typename Visit>
void forEachName(const std::filesystem::path& folder, Visit visit) {
#ifdef __linux__
    // Straight into a buffer on the stack: a directory stream takes 32 KiB
    // from the heap, more than the rest of a small rebuild's set-up.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    alignas(8) char buffer[4096];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            visit(std::string_view(entry->d_name));
            at += entry->d_reclen;
        }
    }
    ::close(fd);
#else
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) visit(entry.path().filename().native());
#endif
}

void removeLeftovers(const std::filesystem::path& folder, const std::string& prefix) {
    forEachName(folder, [&](std::string_view name) {
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return;
        const pid_t writer = writerOf(name.substr(prefix.size()));
        if (writer <= 0 || writer == ::getpid() || !processGone(writer)) return;
        removeIfUnlocked(folder / name);
    });
}

}  // namespace

std::string ReplacementFile::namePrefix(const std::string& targetName, const std::string& purpose, size_t nameLimit) {
    const size_t fixed = 1 + 1 + purpose.size() + 1 + kMaxPidDigits + 1 + kHexDigits + kSuffix.size();
    const size_t room = nameLimit > fixed ? nameLimit - fixed : 0;
    std::string part = targetName;
    if (part.size() > room) {
        // The start of the name, cut between characters, and a hash of all of it.
        const std::string hash = "~" + hex8(nameHash(targetName));
        size_t keep = room > hash.size() ? room - hash.size() : 0;
        while (keep > 0 && (static_cast<uint8_t>(targetName[keep]) & 0xC0) == 0x80) --keep;
        part = targetName.substr(0, keep) + hash;
    }
    return "." + part + "." + purpose + "-";
}

ReplacementFile::~ReplacementFile() {
    if (!committed_) {
        if (stream_) stream_->close();
        stream_.reset();
        if (item_) item_->remove();
    }
    releaseLock();
}

void ReplacementFile::releaseLock() {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
}

bool ReplacementFile::create(const FolderItem& target, const std::string& purpose, const std::string& fileType) {
    const auto folder = target.parent();
    if (!folder) return false;
    const std::string prefix = namePrefix(target.name(), purpose, nameLimitOf(folder->path()));
    removeLeftovers(folder->path(), prefix);
    const std::string pid = std::to_string(::getpid());
    for (int attempt = 0; attempt < 16; ++attempt) {
        // A name with this process's id is no other process's; within the
        // process, nothing runs between the test and the creation.
        auto candidate = folder->child(prefix + pid + "-" + hex8(randomWord()) + std::string(kSuffix));
        if (!candidate || candidate->exists()) continue;
        item_ = candidate;
        // A new file: emptying an existing one instead would make some file
        // systems push all of it to disk when it is closed.
        stream_ = BinaryStream::create(*candidate, fileType);
        if (!stream_) return false;  // the destructor removes whatever was made
        lock_ = ::open(candidate->path().c_str(), O_RDWR | O_CLOEXEC);
        if (lock_ >= 0) ::flock(lock_, LOCK_EX | LOCK_NB);
        stream_->setLittleEndian(true);
        return true;
    }
    return false;
}

bool ReplacementFile::commit(const FolderItem& target) {
    if (!stream_ || !item_) return false;
    const bool flushed = stream_->flush() && !stream_->writeError();
    stream_->close();
    stream_.reset();
    if (!flushed) return false;
    std::error_code error;
    std::filesystem::rename(item_->path(), target.path(), error);
    if (error) return false;
    committed_ = true;
    releaseLock();
    return true;
}

}  // namespace platform
