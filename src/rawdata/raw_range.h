#pragma once
// Range checks shared by the raw-data reference readers. Everything the
// readers take from a meta (counts, translated addresses) is outside input, so
// an element array is used only when it lies wholly inside its source.
#include <cstdint>

namespace rawdata_detail {

// True when `count` elements of `size` bytes starting at `start` lie within a
// source of `length` bytes (and every element position fits a signed 32-bit
// value). Computed in 64 bits; count must be positive.
inline bool array_fits(int64_t start, int64_t count, int64_t size, int64_t length) {
    if (start < 0 || count <= 0 || size <= 0) return false;
    const int64_t end = start + count * size;  // |count|, start < 2^32, size < 2^8: no overflow
    return end <= length && end <= INT32_MAX;
}

// 32-bit wrap-around translation of a stored pointer.
inline int32_t translate(uint32_t pointer, int32_t magic) {
    return static_cast<int32_t>(pointer - static_cast<uint32_t>(magic));
}
inline int32_t translate(uint32_t pointer, int32_t magic, int32_t offset) {
    return static_cast<int32_t>(pointer - static_cast<uint32_t>(magic) - static_cast<uint32_t>(offset));
}

}  // namespace rawdata_detail
