#include "map/buffer_copy.h"

#include <algorithm>
#include <cstring>

#include "platform/cooperative_thread.h"

namespace H1 {

namespace {
constexpr int64_t kCopyChunk = 64 * 1024;  // bytes copied between two yields
}  // namespace

platform::MemoryBlockPtr copyBuffer(const platform::MemoryBlockPtr& source) {
    const int64_t length = source ? source->size() : 0;
    if (length <= kCopyChunk) {
        // One chunk: the bytes go straight into the new buffer, with no zeros written first.
        auto copy = source ? std::make_shared<platform::MemoryBlock>(*source) : platform::MemoryBlock::create(0);
        if (length > 0) platform::yield();
        return copy;
    }
    auto copy = platform::MemoryBlock::create(length);
    for (int64_t at = 0; at < length; at += kCopyChunk) {
        const int64_t n = std::min(kCopyChunk, length - at);
        std::memcpy(copy->data() + at, source->data() + at, static_cast<std::size_t>(n));
        platform::yield();
    }
    return copy;
}

}  // namespace H1
