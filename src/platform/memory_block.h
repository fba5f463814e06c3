#pragma once
// A resizable byte buffer, shared between its holders.
//
// Its bytes are either its own or a part of an arena region (see byte_arena.h),
// which buffers filled in bulk use to save page faults. A block in a region
// stays there while its size stays the same; resizing it, or asking for its
// bytes as a vector, moves them into storage of its own first.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_arena.h"

namespace platform {

class MemoryBlock {
public:
    explicit MemoryBlock(int64_t size = 0);
    // The bytes [offset, offset + size) of `region`, which must hold them.
    MemoryBlock(ArenaRegionPtr region, size_t offset, size_t size);

    // A copy has bytes of its own; a move takes the bytes where they are.
    MemoryBlock(const MemoryBlock& other);
    MemoryBlock& operator=(const MemoryBlock& other);
    MemoryBlock(MemoryBlock&& other) noexcept;
    MemoryBlock& operator=(MemoryBlock&& other) noexcept;

    static std::shared_ptr<MemoryBlock> create(int64_t size = 0);
    static std::shared_ptr<MemoryBlock> fromString(const std::string& bytes);

    int64_t size() const { return static_cast<int64_t>(region_ ? regionSize_ : own_.size()); }
    // Growth zero-fills; a negative size is taken as 0.
    void setSize(int64_t size);

    // Out-of-range reads give 0; out-of-range writes are ignored.
    uint8_t byte(int64_t index) const;
    void setByte(int64_t index, uint8_t value);

    // The bytes [offset, offset + length) clipped to the buffer.
    std::string stringValue(int64_t offset, int64_t length) const;
    // Writes the bytes at offset, growing the buffer when they run past its end.
    void setStringValue(int64_t offset, const std::string& bytes);
    std::string toString() const;

    uint8_t* data() { return region_ ? regionBytes_ : own_.data(); }
    const uint8_t* data() const { return region_ ? regionBytes_ : own_.data(); }
    // The bytes as the block's own vector (moved out of a region first).
    std::vector<uint8_t>& bytes();
    // Whether the bytes lie in an arena region.
    bool inArena() const { return region_ != nullptr; }

private:
    // Leaves the region, keeping its first `keep` bytes.
    void moveOutOfRegion(size_t keep);

    std::vector<uint8_t> own_;
    ArenaRegionPtr region_;  // null when the bytes are own_
    uint8_t* regionBytes_ = nullptr;
    size_t regionSize_ = 0;
};

using MemoryBlockPtr = std::shared_ptr<MemoryBlock>;

}  // namespace platform
