#pragma once
// Copying a shared byte buffer in bulk.
#include "platform/memory_block.h"

namespace H1 {

// A new buffer holding the same bytes (empty for a null source), copied in
// chunks with a yield to the scheduler after each chunk.
platform::MemoryBlockPtr copyBuffer(const platform::MemoryBlockPtr& source);

}  // namespace H1
