#include "platform/stream_backend.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::atomic<int64_t> g_systemReads{0};
std::atomic<int64_t> g_systemWrites{0};
std::atomic<int64_t> g_writeBudget{-1};

// How many of n bytes the write budget lets through (all of them when there is no budget).
int64_t takeWriteBudget(int64_t n) {
    int64_t budget = g_writeBudget.load();
    while (budget >= 0) {
        const int64_t allowed = std::min(n, budget);
        if (g_writeBudget.compare_exchange_weak(budget, budget - allowed)) return allowed;
    }
    return n;
}

// pread until n bytes or the end of the file; returns the bytes read, -1 on error.
int64_t preadFully(int fd, uint8_t* dst, int64_t n, int64_t pos) {
    int64_t done = 0;
    while (done < n) {
        ++g_systemReads;
        const ssize_t got = ::pread(fd, dst + done, static_cast<size_t>(n - done), static_cast<off_t>(pos + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

bool pwriteFully(int fd, const uint8_t* src, int64_t n, int64_t pos) {
    int64_t done = 0;
    while (done < n) {
        ++g_systemWrites;
        const ssize_t put = ::pwrite(fd, src + done, static_cast<size_t>(n - done), static_cast<off_t>(pos + done));
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) return false;
        done += put;
    }
    return true;
}

// pwritev until every byte of the runs is written.
bool pwritevFully(int fd, const ByteRun* runs, size_t count, int64_t pos) {
    std::vector<iovec> vectors;
    vectors.reserve(std::min<size_t>(count, IOV_MAX));
    size_t next = 0;
    int64_t skip = 0;  // bytes of runs[next] already written
    while (next < count) {
        vectors.clear();
        for (size_t i = next; i < count && vectors.size() < IOV_MAX; ++i) {
            const int64_t from = i == next ? skip : 0;
            if (runs[i].count - from <= 0) continue;
            vectors.push_back(iovec{const_cast<uint8_t*>(runs[i].bytes + from), static_cast<size_t>(runs[i].count - from)});
        }
        if (vectors.empty()) return true;
        ++g_systemWrites;
        ssize_t put = ::pwritev(fd, vectors.data(), static_cast<int>(vectors.size()), static_cast<off_t>(pos));
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) return false;
        pos += put;
        // Step past what was written (empty runs are passed over by the next gather).
        while (put > 0 && next < count) {
            const int64_t left = runs[next].count - skip;
            if (put >= left) {
                put -= left;
                ++next;
                skip = 0;
            } else {
                skip += put;
                put = 0;
            }
        }
    }
    return true;
}

// A file seen through a small cache of equal-size pages. Reads and writes of
// a few bytes are served from the cache; pages are filled with one pread and
// written back (only their dirty range) when evicted, flushed or closed, the
// dirty ranges that meet in one gathered write. Memory stays bounded at
// kMaxPages pages whatever the file size.
//
// The page size follows the file: a quarter of its length, rounded up to a
// power of two, between kMinPageSize and kMaxPageSize. A small file so costs a
// few small pages instead of megabytes of fresh memory, and a file that is
// written grows its pages with it (the cache is written back and emptied at
// each step, at most a handful of times).
class FileBackend final : public StreamBackend {
public:
    static constexpr int64_t kMinPageSize = 4 * 1024;
    static constexpr int64_t kMaxPageSize = 256 * 1024;
    static constexpr std::size_t kMaxPages = 16;
    // Writes at least this long bypass the cache. Shorter ones are gathered
    // into pages: on a journalled file system every write call has a fixed
    // cost well above that of copying a few kilobytes.
    static constexpr int64_t kDirectTransfer = 2 * kMaxPageSize;
    // Reads at least this long that the page used last does not hold go
    // straight into the caller's buffer: one system call and one copy, where
    // the cache would copy the bytes twice and evict pages for a region that is
    // typically read once (a raw-data piece, a meta).
    static constexpr int64_t kDirectRead = 16 * 1024;

    FileBackend(int fd, bool writable, int64_t length)
        : fd_(fd), writable_(writable), length_(length) {
        setPageSize(pageSizeFor(length));
        pages_.reserve(kMaxPages);  // pages never move, so hot_ stays valid
    }
    ~FileBackend() override { close(); }

    // The page size for a file of `length` bytes.
    static int64_t pageSizeFor(int64_t length) {
        int64_t size = kMinPageSize;
        while (size < kMaxPageSize && size * 4 < length) size *= 2;
        return size;
    }

    int64_t length() const override { return length_; }

    int64_t readAt(int64_t pos, void* dst, int64_t n) override {
        if (fd_ < 0 || pos < 0 || n <= 0 || pos >= length_) return 0;
        n = std::min(n, length_ - pos);
        uint8_t* out = static_cast<uint8_t*>(dst);
        if (hot_ && pos >= hot_->start && pos + n <= hot_->start + pageSize_) {
            std::memcpy(out, hot_->data.data() + (pos - hot_->start), static_cast<size_t>(n));
            return n;
        }
        if (n >= kDirectRead) {
            int64_t got = preadFully(fd_, out, n, pos);
            if (got < 0) got = 0;
            // Bytes not yet on disk are a zero gap or sit in a dirty page.
            std::memset(out + got, 0, static_cast<size_t>(n - got));
            for (const Page& page : pages_) copyOverlap(page, out, pos, n);
            return n;
        }
        int64_t done = 0;
        while (done < n) {
            const int64_t at = pos + done;
            Page& page = pageAt(at >> pageShift_, false);
            const int64_t offset = at - page.start;
            const int64_t chunk = std::min(n - done, pageSize_ - offset);
            std::memcpy(out + done, page.data.data() + offset, static_cast<size_t>(chunk));
            done += chunk;
        }
        return n;
    }

    bool writeAt(int64_t pos, const void* src, int64_t n) override {
        if (fd_ < 0 || !writable_ || pos < 0 || n < 0) return false;
        if (n == 0) return !failed_;
        if (pos > std::numeric_limits<int64_t>::max() - n) return false;
        const int64_t allowed = takeWriteBudget(n);
        const uint8_t* in = static_cast<const uint8_t*>(src);
        fitPagesTo(pos + allowed);
        if (allowed >= kDirectTransfer) {
            if (!pwriteFully(fd_, in, allowed, pos)) {
                failed_ = true;
                return false;
            }
            refreshPages(pos, in, allowed);
        } else {
            int64_t done = 0;
            while (done < allowed) {
                const int64_t at = pos + done;
                const int64_t offset = at & (pageSize_ - 1);
                const int64_t chunk = std::min(allowed - done, pageSize_ - offset);
                Page& page = (hot_ && hot_->start == at - offset)
                                 ? *hot_
                                 : pageAt(at >> pageShift_, offset == 0 && chunk == pageSize_);
                std::memcpy(page.data.data() + offset, in + done, static_cast<size_t>(chunk));
                if (page.dirtyLo >= page.dirtyHi) {
                    page.dirtyLo = offset;
                    page.dirtyHi = offset + chunk;
                } else {
                    page.dirtyLo = std::min(page.dirtyLo, offset);
                    page.dirtyHi = std::max(page.dirtyHi, offset + chunk);
                }
                done += chunk;
            }
        }
        if (allowed > 0) length_ = std::max(length_, pos + allowed);
        return allowed == n && !failed_;
    }

    // Runs that add up to a large write go to the file in one gathered call
    // per thousand runs instead of being copied into pages first.
    bool writeRunsAt(int64_t pos, const ByteRun* runs, size_t count) override {
        if (fd_ < 0 || !writable_ || pos < 0) return false;
        int64_t total = 0;
        for (size_t i = 0; i < count; ++i) {
            if (runs[i].count < 0 || runs[i].count > std::numeric_limits<int64_t>::max() - total) return false;
            total += runs[i].count;
        }
        if (pos > std::numeric_limits<int64_t>::max() - total) return false;
        // Short writes and the write budget are handled by the plain path.
        if (total < kDirectTransfer || g_writeBudget.load() >= 0) return StreamBackend::writeRunsAt(pos, runs, count);
        fitPagesTo(pos + total);
        if (!pwritevFully(fd_, runs, count, pos)) {
            failed_ = true;
            return false;
        }
        int64_t at = pos;
        for (size_t i = 0; i < count; ++i) {
            refreshPages(at, runs[i].bytes, runs[i].count);
            at += runs[i].count;
        }
        length_ = std::max(length_, pos + total);
        return !failed_;
    }

    bool flush() override {
        if (fd_ < 0) return !failed_;
        writeBackAll();
        return !failed_;
    }

    void close() override {
        if (fd_ < 0) return;
        flush();
        ::close(fd_);
        fd_ = -1;
        hot_ = nullptr;
        pages_.clear();
        pages_.shrink_to_fit();
        length_ = 0;
    }

    bool isClosed() const override { return fd_ < 0; }

private:
    struct Page {
        int64_t start = 0;
        std::vector<uint8_t> data;
        int64_t dirtyLo = 0;  // dirty byte range within the page; empty when lo >= hi
        int64_t dirtyHi = 0;
        uint64_t lastUse = 0;
    };

    // Before the file grows to `end` bytes: when that length calls for larger
    // pages, the cache is written back and emptied and the pages grow.
    void fitPagesTo(int64_t end) {
        if (pageSize_ == kMaxPageSize || end <= pageSize_ * 4) return;
        writeBackAll();
        hot_ = nullptr;
        pages_.clear();
        setPageSize(pageSizeFor(end));
    }

    void setPageSize(int64_t size) {
        pageSize_ = size;
        pageShift_ = 0;
        while ((int64_t{1} << pageShift_) < size) ++pageShift_;
    }

    // After a write that bypassed the cache: cached pages keep their dirty
    // ranges, and take the new bytes where they hold them.
    void refreshPages(int64_t pos, const uint8_t* in, int64_t n) {
        for (Page& page : pages_) {
            const int64_t lo = std::max(pos, page.start);
            const int64_t hi = std::min(pos + n, page.start + pageSize_);
            if (lo < hi) std::memcpy(page.data.data() + (lo - page.start), in + (lo - pos), static_cast<size_t>(hi - lo));
        }
    }

    void copyOverlap(const Page& page, uint8_t* out, int64_t pos, int64_t n) const {
        const int64_t lo = std::max(pos, page.start);
        const int64_t hi = std::min(pos + n, page.start + pageSize_);
        if (lo < hi) std::memcpy(out + (lo - pos), page.data.data() + (lo - page.start), static_cast<size_t>(hi - lo));
    }

    void writeBack(Page& page) {
        if (page.dirtyLo >= page.dirtyHi) return;
        if (!pwriteFully(fd_, page.data.data() + page.dirtyLo, page.dirtyHi - page.dirtyLo, page.start + page.dirtyLo))
            failed_ = true;
        page.dirtyLo = page.dirtyHi = 0;
    }

    // Writes back every dirty page; dirty ranges that meet (a file written
    // front to back fills page after page) go out in one gathered write.
    void writeBackAll() {
        Page* dirty[kMaxPages];
        std::size_t count = 0;
        for (Page& page : pages_)
            if (page.dirtyLo < page.dirtyHi) dirty[count++] = &page;
        std::sort(dirty, dirty + count, [](const Page* a, const Page* b) { return a->start < b->start; });
        ByteRun runs[kMaxPages];
        std::size_t first = 0;
        while (first < count) {
            std::size_t last = first;
            while (last + 1 < count && dirty[last]->dirtyHi == pageSize_ && dirty[last + 1]->dirtyLo == 0 &&
                   dirty[last + 1]->start == dirty[last]->start + pageSize_)
                ++last;
            for (std::size_t i = first; i <= last; ++i)
                runs[i - first] = ByteRun{dirty[i]->data.data() + dirty[i]->dirtyLo, dirty[i]->dirtyHi - dirty[i]->dirtyLo};
            if (!pwritevFully(fd_, runs, last - first + 1, dirty[first]->start + dirty[first]->dirtyLo)) failed_ = true;
            for (std::size_t i = first; i <= last; ++i) dirty[i]->dirtyLo = dirty[i]->dirtyHi = 0;
            first = last + 1;
        }
    }

    // The cached page with the given index, filled from the file when it is
    // not cached (unless the caller is about to overwrite all of it).
    Page& pageAt(int64_t index, bool wholeOverwrite) {
        const int64_t start = index << pageShift_;
        if (hot_ && hot_->start == start) return *hot_;
        // Pages are stamped when they become the hot one; while a page is hot no
        // other page is touched, so the stamps order the pages by last use.
        ++clock_;
        for (Page& page : pages_) {
            if (page.start == start) {
                page.lastUse = clock_;
                hot_ = &page;
                return page;
            }
        }
        std::size_t slot;
        if (pages_.size() < kMaxPages) {
            pages_.emplace_back();
            slot = pages_.size() - 1;
            pages_[slot].data.resize(static_cast<size_t>(pageSize_));
        } else {
            slot = 0;
            for (std::size_t i = 1; i < pages_.size(); ++i)
                if (pages_[i].lastUse < pages_[slot].lastUse) slot = i;
            writeBack(pages_[slot]);
        }
        Page& page = pages_[slot];
        page.start = start;
        page.dirtyLo = page.dirtyHi = 0;
        page.lastUse = clock_;
        int64_t got = 0;
        // Only bytes inside the stream's length are taken from the file; the rest
        // of the page is the zero gap a later write past the end leaves behind.
        const int64_t wanted = std::clamp<int64_t>(length_ - start, 0, pageSize_);
        if (!wholeOverwrite && wanted > 0) {
            got = preadFully(fd_, page.data.data(), wanted, start);
            if (got < 0) got = 0;
        }
        std::memset(page.data.data() + got, 0, static_cast<size_t>(pageSize_ - got));
        hot_ = &page;
        return page;
    }

    int fd_;
    bool writable_;
    int64_t length_;
    int64_t pageSize_ = kMinPageSize;  // a power of two
    int pageShift_ = 0;                // log2 of pageSize_
    bool failed_ = false;
    std::vector<Page> pages_;
    Page* hot_ = nullptr;  // the page used last
    uint64_t clock_ = 0;
};

class MemoryBackend final : public StreamBackend {
public:
    explicit MemoryBackend(MemoryBlockPtr block) : block_(std::move(block)) {}

    int64_t length() const override { return block_ ? block_->size() : 0; }

    int64_t readAt(int64_t pos, void* dst, int64_t n) override {
        const int64_t size = length();
        if (pos < 0 || n <= 0 || pos >= size) return 0;
        n = std::min(n, size - pos);
        std::memcpy(dst, block_->data() + pos, static_cast<size_t>(n));
        return n;
    }

    bool writeAt(int64_t pos, const void* src, int64_t n) override {
        if (!block_ || pos < 0 || n < 0) return false;
        if (n == 0) return true;
        if (pos > std::numeric_limits<int64_t>::max() - n) return false;
        const int64_t end = pos + n;
        if (end > block_->size()) {
            try {
                block_->bytes().resize(static_cast<size_t>(end));  // zero-fills the gap
            } catch (const std::bad_alloc&) {
                return false;
            } catch (const std::length_error&) {
                return false;
            }
        }
        std::memcpy(block_->data() + pos, src, static_cast<size_t>(n));
        return true;
    }

    bool flush() override { return true; }
    void close() override { block_.reset(); }
    bool isClosed() const override { return !block_; }

private:
    MemoryBlockPtr block_;
};

}  // namespace

bool StreamBackend::writeRunsAt(int64_t pos, const ByteRun* runs, size_t count) {
    bool ok = true;
    for (size_t i = 0; i < count; ++i) {
        if (runs[i].count < 0 || pos > std::numeric_limits<int64_t>::max() - runs[i].count) return false;
        ok = writeAt(pos, runs[i].bytes, runs[i].count) && ok;
        pos += runs[i].count;
    }
    return ok;
}

std::unique_ptr<StreamBackend> openFileBackend(const std::filesystem::path& path, FileOpenMode mode) {
    int flags = O_CLOEXEC;
    switch (mode) {
        case FileOpenMode::ReadOnly: flags |= O_RDONLY; break;
        case FileOpenMode::ReadWrite: flags |= O_RDWR; break;
        case FileOpenMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileBackend>(fd, mode != FileOpenMode::ReadOnly, static_cast<int64_t>(info.st_size));
}

std::unique_ptr<StreamBackend> memoryBackend(MemoryBlockPtr buffer) {
    if (!buffer) buffer = MemoryBlock::create();
    return std::make_unique<MemoryBackend>(std::move(buffer));
}

int64_t fileBackendSystemReads() { return g_systemReads.load(); }
int64_t fileBackendSystemWrites() { return g_systemWrites.load(); }
void setFileBackendWriteBudget(int64_t bytes) { g_writeBudget.store(bytes < 0 ? -1 : bytes); }

}  // namespace platform
