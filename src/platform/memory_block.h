#pragma once
// A resizable byte buffer, shared between its holders.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class MemoryBlock {
public:
    explicit MemoryBlock(int64_t size = 0);

    static std::shared_ptr<MemoryBlock> create(int64_t size = 0);
    static std::shared_ptr<MemoryBlock> fromString(const std::string& bytes);

    int64_t size() const { return static_cast<int64_t>(bytes_.size()); }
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

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    std::vector<uint8_t>& bytes() { return bytes_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

using MemoryBlockPtr = std::shared_ptr<MemoryBlock>;

}  // namespace platform
