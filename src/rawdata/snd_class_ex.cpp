/*
 * Lists a sound's pitch ranges and permutations from a meta block held in memory and rewrites
 * single permutations in it. The block starts with the header, so stored pointers lose both the
 * magic and the tag's meta offset to become block positions. Parsing is left to helpers in
 * rawdata_detail, and the types here supply the translation. read has to come before
 * update_offset, which looks up its target in the lists.
 */
#include "rawdata/snd_class_ex.h"

#include "rawdata/snd_read_detail.h"

using rawdata_detail::array_fits;
using rawdata_detail::translate;

void snd_header_EX::read(platform::BinaryStream& stream, int32_t magic, int32_t offset) {
    // The helper returns the pointer as stored. Pointer 0x1264 with magic 0x1000 and offset 0x200
    // gives block position 0x64.
    pitch_translation = translate(rawdata_detail::read_snd_header(stream, *this), magic, offset);
}

bool snd_pitch_EX::read(platform::BinaryStream& stream, int32_t magic, int32_t offset) {
    // The helper also serves snd_pitch_RW, whose address field has another name and whose
    // translation takes no offset, so both are passed in.
    return rawdata_detail::read_snd_pitch(stream, *this, &snd_pitch_EX::perm_translation, magic,
                                          [magic, offset](uint32_t pointer) { return translate(pointer, magic, offset); });
}

snd_class_EX::snd_class_EX(platform::MemoryBlockPtr data_ref_, int32_t offset_, int32_t magic_)
    : data_ref(std::move(data_ref_)), magic(magic_), header(std::make_shared<snd_header_EX>()), offset(offset_) {}

void snd_class_EX::read() {
    ok_ = true;
    header = std::make_shared<snd_header_EX>();
    pitch.clear();
    if (!data_ref) {
        ok_ = false;
        return;
    }
    auto stream = platform::BinaryStream::overMemory(data_ref);
    stream->setLittleEndian(true);
    stream->setPosition(0);
    // A block shorter than the 164-byte header ends the read here, with header at its defaults and
    // pitch empty.
    if (!array_fits(0, 1, snd_header_EX::element_size, stream->length())) {
        ok_ = false;
        return;
    }
    header->read(*stream, magic, offset);
    stream->setPosition(header->pitch_translation);
    const int32_t m = magic;
    const int32_t o = offset;
    ok_ = rawdata_detail::read_snd_pitches(*stream, pitch, header->pitch_translation, header->pitch_count,
                                           [&stream, m, o](snd_pitch_EX& range) { return range.read(*stream, m, o); });
    // Has to follow the assignment above, which would otherwise overwrite the false set for a
    // short read.
    if (stream->shortRead()) ok_ = false;
}

snd_perm* snd_class_EX::find(int32_t pitch_index, int32_t perm_index) const {
    if (pitch_index < 0 || pitch_index >= static_cast<int64_t>(pitch.size())) return nullptr;
    const auto& perms = pitch[static_cast<size_t>(pitch_index)]->permutations;
    if (perm_index < 0 || perm_index >= static_cast<int64_t>(perms.size())) return nullptr;
    return perms[static_cast<size_t>(perm_index)].get();
}

bool snd_class_EX::update_offset(int32_t pitch_index, int32_t perm_index, int32_t new_offset, bool internal) {
    snd_perm* perm = find(pitch_index, perm_index);
    if (!perm || !data_ref) return false;
    // The element must lie inside the meta block: a write past its end would grow it.
    if (!array_fits(perm->pos, 1, snd_perm::element_size, data_ref->size())) return false;
    // Changed only after the tests have passed, so a refusal leaves the permutation as it was.
    perm->offset = new_offset;
    perm->internal = internal;
    auto stream = platform::BinaryStream::overMemory(data_ref);
    stream->setLittleEndian(true);
    perm->write(*stream);
    return true;
}

bool snd_class_EX::update_offset(platform::BinaryStream& stream, int32_t pitch_index, int32_t perm_index,
                                 int32_t new_offset, bool internal) {
    snd_perm* perm = find(pitch_index, perm_index);
    if (!perm) return false;
    // The bound is the caller's stream, not data_ref. Positions count from the block's start, so
    // the stream must have that same layout.
    if (!array_fits(perm->pos, 1, snd_perm::element_size, stream.length())) return false;
    perm->offset = new_offset;
    perm->internal = internal;
    stream.setLittleEndian(true);
    perm->write(stream);
    return true;
}
