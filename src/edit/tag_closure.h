#pragma once
// The walk behind a tag's dependency closure: from one tag, every tag that it
// references, directly or through other tags, in discovery order.
//
// An expanded tag is followed through its dependency and lone-ID records
// (records of class "psbs" are passed over); a tag that is not expanded is
// followed by scanning its meta words in the map file for known tag IDs,
// unless its CE_flag is 1 (its meta lies outside the map: no references).
//
// The walk keeps the set of positions already found, so a tag is listed once
// and cycles end. It runs with an explicit stack (a chain of thousands of tags
// cannot exhaust a worker's stack) in the order of the recursive definition:
// a tag lists all of its new direct references before the first of them is
// explored. One read-only stream on the map file serves the whole walk.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "platform/binary_stream.h"

namespace H1 {

class Map;

class tag_closure {
public:
    explicit tag_closure(const Map& map);
    ~tag_closure();
    tag_closure(const tag_closure&) = delete;
    tag_closure& operator=(const tag_closure&) = delete;

    // Appends to `list` every position that the tag at `index` reaches and
    // `known` lacks, in discovery order, entering each into `known` as well.
    // The tag at `index` is not appended by itself (only when a visited tag
    // references it). An index outside tags, or a position that leads to no
    // tag, has no references.
    void extend(int32_t index, std::vector<int32_t>& list, std::unordered_set<int32_t>& known);

    // The direct references of the tag at `index`, in reference order,
    // repetitions kept; appended to `out`.
    void directReferences(int32_t index, std::vector<int32_t>& out);

private:
    void scanMeta(int64_t offset, int64_t size, std::vector<int32_t>& out);
    bool validPosition(int32_t index) const;

    const Map& map_;
    platform::BinaryStreamPtr stream_;
    bool opened_ = false;
    int64_t length_ = 0;
    std::vector<uint8_t> window_;
};

}  // namespace H1
