#include "platform/byte_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kAlignment = 64;

size_t roundUp(size_t value, size_t step) { return (value + step - 1) / step * step; }

}  // namespace

// One anonymous mapping, 2 MiB aligned, handed out front to back.
class ArenaSlab {
public:
    // A slab of `size` bytes (a multiple of 2 MiB), or null when it cannot be mapped.
    static std::shared_ptr<ArenaSlab> map(size_t size) {
        const size_t mapped = size + kHugePage;
        void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) return nullptr;
        auto* start = static_cast<uint8_t*>(raw);
        auto* base = reinterpret_cast<uint8_t*>(roundUp(reinterpret_cast<uintptr_t>(start), kHugePage));
        // Keep only the aligned part, so every 2 MiB of it can be one huge page.
        if (base > start) ::munmap(start, static_cast<size_t>(base - start));
        const size_t tail = mapped - static_cast<size_t>(base - start) - size;
        if (tail > 0) ::munmap(base + size, tail);
        ::madvise(base, size, MADV_HUGEPAGE);  // a hint: without huge pages the slab still works
        return std::shared_ptr<ArenaSlab>(new ArenaSlab(base, size));
    }

    ~ArenaSlab() { ::munmap(base_, size_); }
    ArenaSlab(const ArenaSlab&) = delete;
    ArenaSlab& operator=(const ArenaSlab&) = delete;

    // `size` zero bytes, or null when they do not fit in what is left.
    uint8_t* take(size_t size) {
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t at = roundUp(used_, kAlignment);
        if (at > size_ || size > size_ - at) return nullptr;
        uint8_t* p = base_ + at;
        // Space given back may hold old bytes; never-used space is still zero.
        if (at < dirty_) std::memset(p, 0, std::min(size, dirty_ - at));
        used_ = at + size;
        dirty_ = std::max(dirty_, used_);
        return p;
    }

    // Gives the space of a region back when it is the last one handed out.
    void release(uint8_t* data, size_t size) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (data + size == base_ + used_) used_ = static_cast<size_t>(data - base_);
    }

private:
    ArenaSlab(uint8_t* base, size_t size) : base_(base), size_(size) {}

    std::mutex mutex_;
    uint8_t* base_;
    size_t size_;
    size_t used_ = 0;   // the end of the last region handed out
    size_t dirty_ = 0;  // the bytes below this may have been written
};

ArenaRegion::ArenaRegion(std::shared_ptr<ArenaSlab> slab, uint8_t* data, size_t size)
    : slab_(std::move(slab)), data_(data), size_(size) {}

ArenaRegion::~ArenaRegion() { slab_->release(data_, size_); }

// The sanitized builds (VELQUOR_ASAN) check every access to heap buffers.
bool ByteArena::enabled() {
#ifdef VELQUOR_ASAN
    return false;
#else
    return true;
#endif
}

ArenaRegionPtr ByteArena::allocate(size_t size) {
    if (size == 0 || !enabled()) return nullptr;
    if (size > kSlabSize / 2) {
        if (size > SIZE_MAX - 2 * kHugePage) return nullptr;
        auto own = ArenaSlab::map(roundUp(size, kHugePage));
        uint8_t* p = own ? own->take(size) : nullptr;
        return p ? std::make_shared<ArenaRegion>(std::move(own), p, size) : nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    uint8_t* p = current_ ? current_->take(size) : nullptr;
    if (!p) {
        auto fresh = ArenaSlab::map(kSlabSize);
        if (!fresh) return nullptr;
        current_ = std::move(fresh);
        p = current_->take(size);
        if (!p) return nullptr;
    }
    return std::make_shared<ArenaRegion>(current_, p, size);
}

}  // namespace platform
