#include "platform/ticks.h"

#include <chrono>

namespace platform {

int64_t ticks() {
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    constexpr int64_t kPerSecond = 1'000'000'000;
    // Split so that the multiplication by 60 cannot overflow.
    return (ns / kPerSecond) * 60 + (ns % kPerSecond) * 60 / kPerSecond;
}

}  // namespace platform
