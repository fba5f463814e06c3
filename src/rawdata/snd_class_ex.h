#pragma once
// The sound raw-data reference reader over a tag's expanded meta block: lists
// every permutation and rewrites one permutation in the block in place.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/binary_stream.h"
#include "platform/memory_block.h"
#include "rawdata/snd_perm.h"

// The 164-byte sound header at position 0 of the block.
class snd_header_EX {
public:
    static constexpr int32_t element_size = 164;

    bool split_into_permutations = false;
    bool adpcm_blocksize = false;
    int32_t sample_rate = 0;
    bool stereo = false;
    int32_t compression = 0;
    int32_t pitch_count = 0;
    int32_t pitch_translation = 0;  // block offset of the first pitch range

    void read(platform::BinaryStream& stream, int32_t magic, int32_t offset);
};

// One 72-byte pitch range and its permutations.
class snd_pitch_EX {
public:
    static constexpr int32_t element_size = 72;

    int32_t perm_count = 0;
    int32_t perm_translation = 0;  // block offset of the first permutation
    std::vector<snd_permPtr> permutations;
    int32_t track_count = 0;
    std::vector<snd_trackPtr> tracks;  // never filled

    // As snd_pitch_RW::read, with addresses translated into the block.
    bool read(platform::BinaryStream& stream, int32_t magic, int32_t offset);
};

using snd_header_EXPtr = std::shared_ptr<snd_header_EX>;
using snd_pitch_EXPtr = std::shared_ptr<snd_pitch_EX>;

class snd_class_EX {
public:
    // data_ref: the tag's expanded meta bytes (the caller's buffer, not a copy);
    // offset: the tag's meta offset in its map; magic: the magic it was expanded with.
    snd_class_EX(platform::MemoryBlockPtr data_ref, int32_t offset, int32_t magic);

    platform::MemoryBlockPtr data_ref;
    int32_t magic = 0;
    snd_header_EXPtr header;  // a new one per read (an empty one before)
    std::vector<snd_pitch_EXPtr> pitch;
    int32_t offset = 0;

    // Fills header and pitch from the block. Stops listing (and ok() turns false)
    // when there is no block or an element array lies outside it.
    void read();

    // As snd_class_RW::update_offset. Both forms also return false, writing
    // nothing, when the permutation does not lie wholly within the bytes written
    // (plain form: data_ref; stream form: the caller's stream).
    bool update_offset(int32_t pitch_index, int32_t perm_index, int32_t new_offset, bool internal);
    bool update_offset(platform::BinaryStream& stream, int32_t pitch_index, int32_t perm_index, int32_t new_offset,
                       bool internal);

    bool ok() const { return ok_; }

private:
    snd_perm* find(int32_t pitch_index, int32_t perm_index) const;
    bool ok_ = true;
};

using snd_class_EXPtr = std::shared_ptr<snd_class_EX>;
