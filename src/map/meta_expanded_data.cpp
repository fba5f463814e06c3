/*
 * Builds, duplicates and tears down a tag's expanded data. Normal construction starts with an
 * empty byte block, while copy() starts from the bare form and fills in each field itself.
 */
#include "map/meta_expanded_data.h"

#include "map/buffer_copy.h"
#include "platform/cooperative_thread.h"

namespace H1 {

Meta_Expanded_Data::Meta_Expanded_Data() { Constructor(); }

Meta_Expanded_Data::~Meta_Expanded_Data() {
    // bin is null in a bare object until copy() assigns it, hence the check.
    if (bin) bin->setSize(0);
}

void Meta_Expanded_Data::Constructor() { bin = platform::MemoryBlock::create(0); }

std::shared_ptr<Meta_Expanded_Data> Meta_Expanded_Data::copy() const {
    auto result = std::make_shared<Meta_Expanded_Data>(Bare{});
    result->bin = copyBuffer(bin);
    result->size = size;
    result->reflexives.reserve(reflexives.size());
    for (const auto& record : reflexives) {
        // The pointer itself is pushed, so a null entry is carried over without being
        // dereferenced.
        result->reflexives.push_back(record);
        platform::yield();
    }
    result->dependencies.reserve(dependencies.size());
    for (const auto& record : dependencies) {
        result->dependencies.push_back(record);
        platform::yield();
    }
    result->loneIDs.reserve(loneIDs.size());
    for (const auto& record : loneIDs) {
        result->loneIDs.push_back(record);
        platform::yield();
    }
    return result;
}

}  // namespace H1
