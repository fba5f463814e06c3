#include "platform/memory_block.h"

#include <algorithm>
#include <cstring>

namespace platform {

MemoryBlock::MemoryBlock(int64_t size) : bytes_(static_cast<size_t>(std::max<int64_t>(size, 0)), 0) {}

std::shared_ptr<MemoryBlock> MemoryBlock::create(int64_t size) { return std::make_shared<MemoryBlock>(size); }

std::shared_ptr<MemoryBlock> MemoryBlock::fromString(const std::string& bytes) {
    auto block = std::make_shared<MemoryBlock>();
    block->bytes_.assign(bytes.begin(), bytes.end());
    return block;
}

void MemoryBlock::setSize(int64_t size) { bytes_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)), 0); }

uint8_t MemoryBlock::byte(int64_t index) const {
    if (index < 0 || index >= size()) return 0;
    return bytes_[static_cast<size_t>(index)];
}

void MemoryBlock::setByte(int64_t index, uint8_t value) {
    if (index < 0 || index >= size()) return;
    bytes_[static_cast<size_t>(index)] = value;
}

std::string MemoryBlock::stringValue(int64_t offset, int64_t length) const {
    if (length <= 0) return {};
    const int64_t lo = std::clamp<int64_t>(offset, 0, size());
    // offset + length without overflow: past the end means the end.
    const int64_t hi = offset > size() - length ? size() : std::clamp<int64_t>(offset + length, 0, size());
    if (hi <= lo) return {};
    return std::string(reinterpret_cast<const char*>(bytes_.data()) + lo, static_cast<size_t>(hi - lo));
}

void MemoryBlock::setStringValue(int64_t offset, const std::string& bytes) {
    if (offset < 0 || bytes.empty()) return;
    if (offset > INT64_MAX - static_cast<int64_t>(bytes.size())) return;
    const int64_t end = offset + static_cast<int64_t>(bytes.size());
    if (end > size()) bytes_.resize(static_cast<size_t>(end), 0);
    std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
}

std::string MemoryBlock::toString() const {
    return std::string(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
}

}  // namespace platform
