#pragma once
// The tag ID sequence v(k) = 0xE1740000 + k * 0x10001 (modulo 2^32) and the
// search for its first free usable value.
#include <cstdint>
#include <unordered_map>

namespace H1::tag_ids {

constexpr uint32_t kFirst = 0xE1740000u;  // v(0), also the lowest usable ID
constexpr uint32_t kStep = 0x10001u;
constexpr uint32_t kNone = 0xFFFFFFFFu;   // no ID could be had
constexpr uint64_t kLength = uint64_t{1} << 32;  // the step is odd: every value once

// v(k) in 32-bit wrap-around arithmetic.
constexpr uint32_t value(uint64_t k) { return kFirst + static_cast<uint32_t>(k) * kStep; }

// The first usable value v(k') with k' >= k that is no key of `table`, leaving
// k at k'; kNone (with k at kLength) when the rest of the sequence has none.
// Values below kFirst are stepped over arithmetically.
uint32_t nextFree(const std::unordered_map<uint32_t, int32_t>& table, uint64_t& k);

}  // namespace H1::tag_ids
