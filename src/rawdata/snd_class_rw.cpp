/*
 * Lists a sound's pitch ranges and permutations straight from the map file and rewrites single
 * permutations there. The plain forms of read and update_offset open a stream for each call, while
 * the stream forms let one open stream serve many tags. update_offset finds its target in the
 * lists that read has built and writes at the position kept in the permutation, so it needs a
 * prior read.
 */
#include "rawdata/snd_class_rw.h"

#include "rawdata/snd_read_detail.h"

using rawdata_detail::array_fits;
using rawdata_detail::translate;

void snd_header_RW::read(platform::BinaryStream& stream, int32_t magic) {
    // Only the magic comes off, since positions count from the start of the file: pointer 0x1264
    // with magic 0x1000 gives 0x264.
    pitch_offset = translate(rawdata_detail::read_snd_header(stream, *this), magic);
}

bool snd_pitch_RW::read(platform::BinaryStream& stream, int32_t magic) {
    return rawdata_detail::read_snd_pitch(stream, *this, &snd_pitch_RW::perm_offset, magic,
                                          [magic](uint32_t pointer) { return translate(pointer, magic); });
}

snd_class_RW::snd_class_RW(platform::FolderItemPtr sound_f_, platform::FolderItemPtr f_, int32_t offset_,
                           int32_t magic_)
    : sound_f(std::move(sound_f_)),
      f(std::move(f_)),
      offset(offset_),
      magic(magic_),
      header(std::make_shared<snd_header_RW>()) {}

void snd_class_RW::read() {
    auto stream = f ? platform::BinaryStream::open(*f, false) : nullptr;
    // A failed open also empties the lists, so that permutations of an earlier read cannot be
    // updated by index.
    if (!stream) {
        header = std::make_shared<snd_header_RW>();
        pitch.clear();
        ok_ = false;
        return;
    }
    read(*stream);
}

void snd_class_RW::read(platform::BinaryStream& stream) {
    ok_ = true;
    header = std::make_shared<snd_header_RW>();
    pitch.clear();
    // Clearing the flag lets the test below tell this tag's short reads from those of tags read
    // before it; the old state is joined in again at the end.
    const bool shortBefore = stream.shortRead();
    stream.setShortRead(false);
    readFrom(stream);
    if (stream.shortRead()) ok_ = false;
    stream.setShortRead(shortBefore || stream.shortRead());
}

void snd_class_RW::readFrom(platform::BinaryStream& stream) {
    stream.setLittleEndian(true);
    // With offset 1000 the file must hold at least 1000 + 164 = 1164 bytes, or nothing is read.
    if (!array_fits(offset, 1, snd_header_RW::element_size, stream.length())) {
        ok_ = false;
        return;
    }
    stream.setPosition(offset);
    header->read(stream, magic);
    stream.setPosition(header->pitch_offset);
    const int32_t m = magic;
    // This assignment replaces ok_ outright, so read makes its short-read test only after this
    // method returns.
    ok_ = rawdata_detail::read_snd_pitches(stream, pitch, header->pitch_offset, header->pitch_count,
                                           [&stream, m](snd_pitch_RW& range) { return range.read(stream, m); });
}

snd_perm* snd_class_RW::find(int32_t pitch_index, int32_t perm_index) const {
    if (pitch_index < 0 || pitch_index >= static_cast<int64_t>(pitch.size())) return nullptr;
    const auto& perms = pitch[static_cast<size_t>(pitch_index)]->permutations;
    if (perm_index < 0 || perm_index >= static_cast<int64_t>(perms.size())) return nullptr;
    return perms[static_cast<size_t>(perm_index)].get();
}

bool snd_class_RW::update_offset(int32_t pitch_index, int32_t perm_index, int32_t new_offset, bool internal) {
    snd_perm* perm = find(pitch_index, perm_index);
    if (!perm) return false;
    auto stream = f ? platform::BinaryStream::open(*f, true) : nullptr;
    if (!stream) return false;
    // The fields change before the write is known to have succeeded; this copy restores them when
    // the flush or the error test fails.
    const snd_perm before = *perm;
    perm->offset = new_offset;
    perm->internal = internal;
    stream->setLittleEndian(true);
    perm->write(*stream);
    if (!stream->flush() || stream->writeError()) {
        *perm = before;
        return false;
    }
    return true;
}

// Nothing is flushed or rolled back in this form: the caller checks the stream for write errors,
// and the permutation keeps its new offset and internal values.
bool snd_class_RW::update_offset(platform::BinaryStream& stream, int32_t pitch_index, int32_t perm_index,
                                 int32_t new_offset, bool internal) {
    snd_perm* perm = find(pitch_index, perm_index);
    if (!perm) return false;
    perm->offset = new_offset;
    perm->internal = internal;
    stream.setLittleEndian(true);
    perm->write(stream);
    return true;
}
