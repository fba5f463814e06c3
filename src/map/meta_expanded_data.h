#pragma once
// A tag's expanded meta: its bytes and the reflexives, dependencies and lone IDs found in them.
#include <cstdint>
#include <memory>
#include <vector>

#include "map/reflexive.h"
#include "map/tag_reference.h"
#include "platform/memory_block.h"

namespace H1 {

class Meta_Expanded_Data {
    // For copy(), which sets every field itself: no buffer made to be dropped.
    struct Bare {
        explicit Bare() = default;
    };

public:
    Meta_Expanded_Data();   // runs Constructor
    explicit Meta_Expanded_Data(Bare) {}
    ~Meta_Expanded_Data();  // empties bin (other holders then see size 0)
    Meta_Expanded_Data(const Meta_Expanded_Data&) = delete;
    Meta_Expanded_Data& operator=(const Meta_Expanded_Data&) = delete;

    platform::MemoryBlockPtr bin;
    int32_t size = 0;
    std::vector<reflexivePtr> reflexives;
    std::vector<tag_referencePtr> dependencies;
    std::vector<tag_referencePtr> loneIDs;

    void Constructor();
    // Own byte buffer, same size, new lists holding the same records (shared,
    // so a record changed in place shows in both; see Meta::copy).
    std::shared_ptr<Meta_Expanded_Data> copy() const;
};

using Meta_Expanded_DataPtr = std::shared_ptr<Meta_Expanded_Data>;

}  // namespace H1
