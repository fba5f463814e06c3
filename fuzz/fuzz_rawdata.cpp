// The raw-data reference readers over an expanded meta block: the sound and
// bitmap readers list what lies inside the block and rewrite only inside it.
//
// Input: a 13-byte head (the tag's meta offset, the magic, a new raw-data
// offset, a flag byte), then the block itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/binary_stream.h"
#include "platform/memory_block.h"
#include "rawdata/bitmap_class_ex.h"
#include "rawdata/snd_class_ex.h"

namespace {

// Pitch ranges, permutations and image records tried, beyond the listed ones.
constexpr int32_t kBeyond = 2;

void soundBlock(const std::string& bytes, int32_t offset, int32_t magic, int32_t newOffset, bool internal) {
    auto block = platform::MemoryBlock::fromString(bytes);
    snd_class_EX sound(block, offset, magic);
    sound.read();
    const int64_t pitches = static_cast<int64_t>(sound.pitch.size());
    for (int32_t p = -1; p < pitches + kBeyond; ++p) {
        const int64_t perms = p >= 0 && p < pitches ? static_cast<int64_t>(sound.pitch[static_cast<size_t>(p)]->permutations.size()) : 1;
        for (int32_t k = -1; k < perms + kBeyond; ++k) {
            sound.update_offset(p, k, newOffset, internal);
            fuzz::require(block->size() == static_cast<int64_t>(bytes.size()), "a sound update grew the block");
            auto stream = platform::BinaryStream::overMemory(block);
            sound.update_offset(*stream, p, k, newOffset, !internal);
            fuzz::require(block->size() == static_cast<int64_t>(bytes.size()), "a sound update grew the stream");
        }
    }
    // The rewritten block reads again (hostile blocks may overlap their arrays,
    // so what it lists may differ).
    snd_class_EX again(block, offset, magic);
    again.read();
}

void bitmapBlock(const std::string& bytes, int32_t offset, int32_t magic, int32_t newOffset, bool internal) {
    auto block = platform::MemoryBlock::fromString(bytes);
    bitmap_class_EX bitmap(block, offset, magic);
    bitmap.read();
    const int64_t images = static_cast<int64_t>(bitmap.image_info.size());
    for (int32_t i = -1; i < images + kBeyond; ++i) {
        bitmap.update_offset(i, newOffset, internal);
        fuzz::require(block->size() == static_cast<int64_t>(bytes.size()), "a bitmap update grew the block");
        auto stream = platform::BinaryStream::overMemory(block);
        bitmap.update_offset(*stream, i, newOffset, !internal);
        fuzz::require(block->size() == static_cast<int64_t>(bytes.size()), "a bitmap update grew the stream");
    }
    bitmap.read();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Params head(data, size);
    const int32_t offset = head.i32();
    const int32_t magic = head.i32();
    const int32_t newOffset = head.i32();
    const uint8_t flags = head.u8();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool internal = (flags & 1) != 0;
    soundBlock(bytes, offset, magic, newOffset, internal);
    bitmapBlock(bytes, offset, magic, newOffset, internal);
    return 0;
}
