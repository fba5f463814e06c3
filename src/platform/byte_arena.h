#pragma once
// Storage for the many byte buffers an expansion fills at once (tag metas and
// raw-data pieces, tens of thousands of them, a hundred megabytes together).
//
// Taken one by one from the heap, every 4 KiB page of those buffers costs a page
// fault when it is first written, and the faults outweigh the copying. The
// arena hands regions out front to back from large anonymous mappings that are
// marked for transparent huge pages, so filling them costs a few dozen faults.
//
// A region keeps its slab alive; a slab is unmapped when its last region is
// gone and the arena has moved on. Freeing the region handed out last gives
// its space back, so a caller that allocates, fails and drops the region leaves
// nothing behind. Space in the middle of a slab is not reused until the whole
// slab is free.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

class ArenaSlab;

// One region of an arena: `size` bytes at `data`, zero when handed out.
class ArenaRegion {
public:
    ArenaRegion(std::shared_ptr<ArenaSlab> slab, uint8_t* data, size_t size);
    ~ArenaRegion();
    ArenaRegion(const ArenaRegion&) = delete;
    ArenaRegion& operator=(const ArenaRegion&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    std::shared_ptr<ArenaSlab> slab_;
    uint8_t* data_;
    size_t size_;
};

using ArenaRegionPtr = std::shared_ptr<ArenaRegion>;

class ByteArena {
public:
    // Slabs are this long; a region of more than half of it gets a mapping of its own.
    static constexpr size_t kSlabSize = size_t{32} << 20;

    ByteArena() = default;
    ByteArena(const ByteArena&) = delete;
    ByteArena& operator=(const ByteArena&) = delete;

    // A region of `size` zero bytes, or null when the arena has none to give
    // (a size of 0, no memory to map, or a build that checks memory accesses,
    // where buffers must come from the heap to be checked). The caller then
    // uses storage of its own.
    ArenaRegionPtr allocate(size_t size);

    // Whether this build hands out regions at all.
    static bool enabled();

private:
    std::mutex mutex_;
    std::shared_ptr<ArenaSlab> current_;
};

}  // namespace platform
