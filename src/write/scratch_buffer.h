#pragma once
// The meta writer's scratch buffer: reused from tag to tag, grown as needed.
// Large sizes (a structure BSP's meta runs to tens of megabytes) come from
// huge-page memory, where filling fresh memory costs a handful of page faults.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/byte_arena.h"

namespace H1::rebuild {

class ScratchBuffer {
public:
    ScratchBuffer() = default;
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    // Makes the buffer `size` bytes long; what it held before is gone.
    void reset(std::size_t size) {
        if (size > capacity_) {
            region_.reset();
            if (size >= kFromArena) region_ = arena_.allocate(size);
            if (region_) {
                small_ = std::vector<uint8_t>();
                data_ = region_->data();
            } else {
                small_.resize(size);
                data_ = small_.data();
            }
            capacity_ = size;
        }
        size_ = size;
    }

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    static constexpr std::size_t kFromArena = std::size_t{1} << 20;

    platform::ByteArena arena_;
    platform::ArenaRegionPtr region_;
    std::vector<uint8_t> small_;
    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace H1::rebuild
