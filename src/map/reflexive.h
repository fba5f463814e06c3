#pragma once
// One reflexive found in a meta block (or a structure BSP's data).
#include <cstdint>
#include <memory>

namespace H1 {

class reflexive : public std::enable_shared_from_this<reflexive> {
public:
    int32_t offset = -1;       // byte offset of the count word
    int32_t count = -1;        // element count
    int32_t translation = -1;  // byte offset, in the same block, the pointer designates

    // Records are shared: copy gives back this very record.
    std::shared_ptr<reflexive> copy() { return shared_from_this(); }
};

using reflexivePtr = std::shared_ptr<reflexive>;

}  // namespace H1
