#pragma once
// One dependency or lone tag ID found in a meta block.
#include <cstdint>
#include <memory>
#include <string>

namespace H1 {

class tag_reference : public std::enable_shared_from_this<tag_reference> {
public:
    int32_t offset = -1;    // dependency: its class word; lone ID: the ID word
    std::string tag_name;   // "nulled out" for a reference to no tag
    std::string tag_class;  // stored form, 4 bytes

    std::shared_ptr<tag_reference> copy() { return shared_from_this(); }

    static constexpr const char* kNulledOut = "nulled out";
};

using tag_referencePtr = std::shared_ptr<tag_reference>;

}  // namespace H1
