// DDS export of one bitmap image: the header for the image's format and type,
// then its stored pixel bytes, unchanged.
#include <algorithm>

#include "bitmap/dds_header.h"
#include "platform/binary_stream.h"
#include "platform/cooperative_thread.h"
#include "rawdata/bitmap_class_rw.h"

namespace {

constexpr int64_t kCopyChunk = 64 * 1024;

}  // namespace

platform::MemoryBlockPtr bitmap_class_RW::extract_DDS(int32_t i) {
    if (i < 0 || i >= static_cast<int64_t>(image_info.size()) || !image_info[static_cast<size_t>(i)]) return nullptr;
    const bitm_image_info& image = *image_info[static_cast<size_t>(i)];

    const platform::FolderItemPtr& source_file = (image.flags & bitm_image_info::external_flag) ? bitmaps_f : f;
    if (!source_file) return nullptr;
    auto source = platform::BinaryStream::open(*source_file, false);
    if (!source) return nullptr;
    source->setLittleEndian(true);

    // Exactly the image's `size` bytes, which must lie within its file.
    const int64_t size = std::max<int64_t>(image.size, 0);
    if (size > 0 && (image.offset < 0 || static_cast<int64_t>(image.offset) + size > source->length())) return nullptr;

    auto buffer = platform::MemoryBlock::create();
    auto out = platform::BinaryStream::overMemory(buffer);
    out->setLittleEndian(true);
    DDS_Header::for_image(image).write(*out);
    out->close();

    buffer->setSize(DDS_Header::element_size + size);
    source->setPosition(image.offset);
    for (int64_t done = 0; done < size;) {
        const int64_t n = std::min(kCopyChunk, size - done);
        source->readInto(buffer->data() + DDS_Header::element_size + done, n);
        done += n;
        platform::yield();
    }
    source->close();
    return buffer;
}
