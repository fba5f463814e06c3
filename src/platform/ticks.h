#pragma once
#include <cstdint>

namespace platform {

// A counter at 60 ticks per second since an arbitrary start.
int64_t ticks();

}  // namespace platform
