/*
 * Reads the bitmap header and image records out of a block held in memory, and changes where a
 * record says its pixels lie. read() must come before update_offset(), because it fills
 * image_info, whose records remember their own position. One form of update_offset() edits the
 * block in place, while the other writes at the same position in a stream the caller supplies.
 */
#include "rawdata/bitmap_class_ex.h"

#include "rawdata/bitm_read_detail.h"

using rawdata_detail::array_fits;
using rawdata_detail::translate;

void bitm_header_EX::read(platform::BinaryStream& stream, int32_t magic, int32_t offset) {
    uint32_t first = 0;
    uint32_t images = 0;
    rawdata_detail::read_bitm_header(stream, *this, first, images);
    translation_to_first = translate(first, magic, offset);
    image_translation = translate(images, magic, offset);
}

bitmap_class_EX::bitmap_class_EX(platform::MemoryBlockPtr data, int32_t offset_, int32_t magic_)
    : header(std::make_shared<bitm_header_EX>()), magic(magic_), data_ref(std::move(data)), offset(offset_) {}

void bitmap_class_EX::read() {
    ok_ = true;
    image_info.clear();
    // Without room for the 108-byte header, the header object is reset by assignment, so others
    // holding its pointer see the defaults too.
    if (!data_ref || !array_fits(0, 1, bitm_header_EX::element_size, data_ref->size())) {
        *header = bitm_header_EX();
        ok_ = false;
        return;
    }
    auto stream = platform::BinaryStream::overMemory(data_ref);
    stream->setLittleEndian(true);
    stream->setPosition(0);
    header->read(*stream, magic, offset);
    ok_ = rawdata_detail::read_bitm_images(*stream, image_info, header->image_translation, header->image_count);
    // A short read also counts as failure, though records already listed stay in image_info.
    if (stream->shortRead()) ok_ = false;
}

bool bitmap_class_EX::update_offset(int32_t image, int32_t new_offset, bool internal) {
    if (image < 0 || image >= static_cast<int64_t>(image_info.size()) || !data_ref) return false;
    bitm_image_info& record = *image_info[static_cast<size_t>(image)];
    // The record must lie inside the meta block: a write past its end would grow it.
    if (!array_fits(record.position, 1, bitm_image_info::element_size, data_ref->size())) return false;
    // Flips the external bit when it disagrees with internal: flags 0x101 with internal true
    // become 0x001.
    rawdata_detail::set_image_place(record, new_offset, internal);
    auto stream = platform::BinaryStream::overMemory(data_ref);
    record.write(*stream);
    return true;
}

bool bitmap_class_EX::update_offset(platform::BinaryStream& stream, int32_t image, int32_t new_offset, bool internal) {
    if (image < 0 || image >= static_cast<int64_t>(image_info.size())) return false;
    bitm_image_info& record = *image_info[static_cast<size_t>(image)];
    if (!array_fits(record.position, 1, bitm_image_info::element_size, stream.length())) return false;
    rawdata_detail::set_image_place(record, new_offset, internal);
    record.write(stream);
    return true;
}
