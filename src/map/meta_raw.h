#pragma once
// One piece of raw data of a tag (model vertices or indices, sound samples, bitmap pixels).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/memory_block.h"

namespace H1 {

class Meta_Raw {
    // For copy(), which sets every field itself: no buffer made to be dropped.
    struct Bare {
        explicit Bare() = default;
    };

public:
    Meta_Raw();   // runs Constructor
    explicit Meta_Raw(Bare) {}
    ~Meta_Raw();  // empties bin
    Meta_Raw(const Meta_Raw&) = delete;
    Meta_Raw& operator=(const Meta_Raw&) = delete;

    platform::MemoryBlockPtr bin;
    std::string str_info;  // the piece's key, see the key builders below
    int32_t size = 0;
    int32_t offset = -1;

    void Constructor();
    // A fully independent copy.
    std::shared_ptr<Meta_Raw> copy() const;

    static std::string bitmapKey(int32_t image);
    static std::string soundKey(int32_t pitch, int32_t permutation);
    static std::string modelVertKey(int32_t geometry, int32_t part);
    static std::string modelIndKey(int32_t geometry, int32_t part);
};

using Meta_RawPtr = std::shared_ptr<Meta_Raw>;

}  // namespace H1
