/*
 * Lists the image records of a bitmap header stored at offset in a file, and rewrites single
 * records there. The read() without a stream opens the file and passes it to the overload that
 * does the work; image_info then supplies the records that update_offset() edits. The forms
 * without a stream parameter open the file for that one call, while the others use a stream the
 * caller owns.
 */
#include "rawdata/bitmap_class_rw.h"

#include "rawdata/bitm_read_detail.h"

using rawdata_detail::array_fits;
using rawdata_detail::translate;

void bitm_header_RW::read(platform::BinaryStream& stream, int32_t magic) {
    uint32_t first = 0;
    uint32_t images = 0;
    rawdata_detail::read_bitm_header(stream, *this, first, images);
    offset_to_first = translate(first, magic);
    image_offset = translate(images, magic);
}

bitmap_class_RW::bitmap_class_RW(platform::FolderItemPtr bitmaps_f_, platform::FolderItemPtr f_, int32_t offset_,
                                 int32_t magic_)
    : bitmaps_f(std::move(bitmaps_f_)),
      header(std::make_shared<bitm_header_RW>()),
      magic(magic_),
      f(std::move(f_)),
      offset(offset_) {}

void bitmap_class_RW::read() {
    auto stream = f ? platform::BinaryStream::open(*f, false) : nullptr;
    if (!stream) {
        images.clear();
        image_info.clear();
        *header = bitm_header_RW();
        ok_ = false;
        return;
    }
    read(*stream);
}

void bitmap_class_RW::read(platform::BinaryStream& stream) {
    ok_ = true;
    images.clear();
    image_info.clear();
    if (!array_fits(offset, 1, bitm_header_RW::element_size, stream.length())) {
        *header = bitm_header_RW();
        ok_ = false;
        return;
    }
    // The flag may already be set from earlier use of the stream. Clearing it lets ok_ reflect
    // this read alone, and the old value is merged back at the end so the caller does not lose it.
    const bool shortBefore = stream.shortRead();
    stream.setShortRead(false);
    stream.setLittleEndian(true);
    stream.setPosition(offset);
    header->read(stream, magic);
    ok_ = rawdata_detail::read_bitm_images(stream, image_info, header->image_offset, header->image_count);
    if (stream.shortRead()) ok_ = false;
    stream.setShortRead(shortBefore || stream.shortRead());
}

bool bitmap_class_RW::update_offset(int32_t image, int32_t new_offset, bool internal) {
    if (image < 0 || image >= static_cast<int64_t>(image_info.size())) return false;
    bitm_image_info& record = *image_info[static_cast<size_t>(image)];
    auto stream = f ? platform::BinaryStream::open(*f, true) : nullptr;
    if (!stream) return false;
    // Kept so that a failed flush or write leaves the record in memory with its former offset and
    // flags.
    const bitm_image_info before = record;
    rawdata_detail::set_image_place(record, new_offset, internal);
    record.write(*stream);
    if (!stream->flush() || stream->writeError()) {
        record = before;
        return false;
    }
    return true;
}

bool bitmap_class_RW::update_offset(platform::BinaryStream& stream, int32_t image, int32_t new_offset, bool internal) {
    if (image < 0 || image >= static_cast<int64_t>(image_info.size())) return false;
    bitm_image_info& record = *image_info[static_cast<size_t>(image)];
    // Flushing and checking for write errors are left to the caller here; the record in memory
    // keeps its new values.
    rawdata_detail::set_image_place(record, new_offset, internal);
    record.write(stream);
    return true;
}
