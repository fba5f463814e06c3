/*
 * Implements a byte buffer whose contents sit either in its own vector or in a slice of a shared
 * arena region, with region_ deciding which. Reads and in-place writes work on both alike, while a
 * size change or a request for the vector first copies the slice out and lets the region go.
 */
#include "platform/memory_block.h"

#include <algorithm>
#include <cstring>

namespace platform {

MemoryBlock::MemoryBlock(int64_t size) : own_(static_cast<size_t>(std::max<int64_t>(size, 0)), 0) {}

// Reads region_, not the moved-from parameter; this relies on region_ being declared before
// regionBytes_.
MemoryBlock::MemoryBlock(ArenaRegionPtr region, size_t offset, size_t size)
    : region_(std::move(region)), regionBytes_(region_->data() + offset), regionSize_(size) {}

MemoryBlock::MemoryBlock(const MemoryBlock& other) : own_(other.data(), other.data() + other.size()) {}

MemoryBlock& MemoryBlock::operator=(const MemoryBlock& other) {
    if (this == &other) return *this;
    // Copied before anything changes, so a failed allocation leaves this block as it was.
    std::vector<uint8_t> copy(other.data(), other.data() + other.size());
    own_.swap(copy);
    region_.reset();
    regionBytes_ = nullptr;
    regionSize_ = 0;
    return *this;
}

MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept
    : own_(std::move(other.own_)),
      region_(std::move(other.region_)),
      regionBytes_(other.regionBytes_),
      regionSize_(other.regionSize_) {
    other.own_.clear();
    other.regionBytes_ = nullptr;
    other.regionSize_ = 0;
}

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept {
    if (this == &other) return *this;
    own_ = std::move(other.own_);
    region_ = std::move(other.region_);
    regionBytes_ = other.regionBytes_;
    regionSize_ = other.regionSize_;
    other.own_.clear();
    other.region_.reset();
    other.regionBytes_ = nullptr;
    other.regionSize_ = 0;
    return *this;
}

std::shared_ptr<MemoryBlock> MemoryBlock::create(int64_t size) { return std::make_shared<MemoryBlock>(size); }

std::shared_ptr<MemoryBlock> MemoryBlock::fromString(const std::string& bytes) {
    auto block = std::make_shared<MemoryBlock>();
    block->own_.assign(bytes.begin(), bytes.end());
    return block;
}

void MemoryBlock::moveOutOfRegion(size_t keep) {
    if (!region_) return;
    // The copy must come before the reset, which may release the memory being read.
    own_.assign(regionBytes_, regionBytes_ + std::min(keep, regionSize_));
    region_.reset();
    regionBytes_ = nullptr;
    regionSize_ = 0;
}

std::vector<uint8_t>& MemoryBlock::bytes() {
    // Pointers taken from data() while the block was in a region are stale after this.
    moveOutOfRegion(regionSize_);
    return own_;
}

void MemoryBlock::setSize(int64_t size) {
    const auto wanted = static_cast<size_t>(std::max<int64_t>(size, 0));
    if (region_ && wanted == regionSize_) return;
    // Copies only what survives: from a 10-byte region, size 4 copies 4 bytes, and size 16 copies
    // 10 and zero-fills 6.
    moveOutOfRegion(wanted);
    own_.resize(wanted, 0);
}

uint8_t MemoryBlock::byte(int64_t index) const {
    if (index < 0 || index >= size()) return 0;
    return data()[index];
}

void MemoryBlock::setByte(int64_t index, uint8_t value) {
    if (index < 0 || index >= size()) return;
    data()[index] = value;
}

std::string MemoryBlock::stringValue(int64_t offset, int64_t length) const {
    if (length <= 0) return {};
    // With 10 bytes, offset 8 and length 5 give bytes 8 and 9; offset -2 and length 5 give bytes 0
    // to 2.
    const int64_t lo = std::clamp<int64_t>(offset, 0, size());
    // offset + length without overflow: past the end means the end.
    const int64_t hi = offset > size() - length ? size() : std::clamp<int64_t>(offset + length, 0, size());
    if (hi <= lo) return {};
    return std::string(reinterpret_cast<const char*>(data()) + lo, static_cast<size_t>(hi - lo));
}

void MemoryBlock::setStringValue(int64_t offset, const std::string& bytes) {
    if (offset < 0 || bytes.empty()) return;
    if (offset > INT64_MAX - static_cast<int64_t>(bytes.size())) return;
    const int64_t end = offset + static_cast<int64_t>(bytes.size());
    // Writing 2 bytes at offset 6 of a 4-byte block grows it to 8, leaving bytes 4 and 5 zero.
    // Growth can move the storage, so data() is fetched afterwards.
    if (end > size()) setSize(end);
    std::memcpy(data() + offset, bytes.data(), bytes.size());
}

std::string MemoryBlock::toString() const { return std::string(reinterpret_cast<const char*>(data()), static_cast<size_t>(size())); }

}  // namespace platform
