#pragma once
// The reading steps both sound readers share; they differ only in how a
// stored pointer is translated and in the name of the field that keeps it.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/binary_stream.h"
#include "platform/cooperative_thread.h"
#include "rawdata/raw_range.h"
#include "rawdata/snd_perm.h"

namespace rawdata_detail {

// The sound header at the current position; returns the stored pitch pointer.
template <class Header>
uint32_t read_snd_header(platform::BinaryStream& stream, Header& header) {
    stream.setLittleEndian(true);
    const int64_t p = stream.position();
    const uint32_t flags = stream.readUInt32();
    header.adpcm_blocksize = (flags & 1u) == 1u;
    header.split_into_permutations = (flags & 2u) == 2u;
    stream.setPosition(p + 6);
    const uint16_t rate = stream.readUInt16();
    header.sample_rate = rate == 0 ? 22 : (rate == 1 ? 44 : 0);
    stream.setPosition(p + 108);
    header.stereo = stream.readUInt16() == 1;
    stream.setPosition(p + 110);
    header.compression = stream.readUInt16();
    stream.setPosition(p + 152);
    header.pitch_count = static_cast<int32_t>(stream.readUInt32());
    const uint32_t pointer = stream.readUInt32();
    stream.setPosition(p + Header::element_size);
    return pointer;
}

// One pitch range at the current position. `translateFn` turns the stored
// permutation pointer into a stream position, kept in pitch.*address.
template <class Pitch, class Translate>
bool read_snd_pitch(platform::BinaryStream& stream, Pitch& pitch, int32_t Pitch::*address, int32_t magic,
                    Translate translateFn) {
    stream.setLittleEndian(true);
    const int64_t p = stream.position();
    stream.setPosition(p + 60);
    pitch.perm_count = static_cast<int32_t>(stream.readUInt32());
    pitch.*address = translateFn(stream.readUInt32());
    stream.setPosition(p + 44);
    pitch.track_count = stream.readUInt16();
    stream.setPosition(pitch.*address);
    pitch.permutations.clear();
    bool fits = true;
    if (pitch.perm_count > 0) {
        fits = array_fits(pitch.*address, pitch.perm_count, snd_perm::element_size, stream.length());
        if (fits) {
            pitch.permutations.reserve(static_cast<size_t>(pitch.perm_count));
            for (int32_t j = 0; j < pitch.perm_count; ++j) {
                auto perm = std::make_shared<snd_perm>();
                perm->read(stream, magic);
                pitch.permutations.push_back(perm);
                platform::yield();
            }
        }
    }
    stream.setPosition(p + Pitch::element_size);
    return fits;
}

// Reads `count` pitch ranges from the current position into `list` (emptied
// by the caller). False when the array or a permutation array lies outside
// the stream; the pitch range whose permutations do not fit is kept, empty,
// and nothing after it is listed.
template <class Pitch, class ReadOne>
bool read_snd_pitches(platform::BinaryStream& stream, std::vector<std::shared_ptr<Pitch>>& list, int32_t start,
                      int32_t count, ReadOne readOne) {
    if (count <= 0) return true;
    if (!array_fits(start, count, Pitch::element_size, stream.length())) return false;
    list.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        auto pitch = std::make_shared<Pitch>();
        const bool fits = readOne(*pitch);
        list.push_back(pitch);
        platform::yield();
        if (!fits) return false;
    }
    return true;
}

}  // namespace rawdata_detail
