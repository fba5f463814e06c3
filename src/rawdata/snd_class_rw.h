#pragma once
// The sound raw-data reference reader over a map file: lists every permutation
// of a sound tag's pitch ranges and rewrites one permutation in place.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/binary_stream.h"
#include "platform/folder_item.h"
#include "rawdata/snd_perm.h"

// The 164-byte sound header at the tag's meta offset.
class snd_header_RW {
public:
    static constexpr int32_t element_size = 164;
    static constexpr int32_t count_at = 152;  // the pitch range reflexive's count word

    bool split_into_permutations = false;  // flags bit 1
    bool adpcm_blocksize = false;          // flags bit 0
    int32_t sample_rate = 0;               // 22, 44 or 0
    bool stereo = false;
    int32_t compression = 0;
    int32_t pitch_count = 0;
    int32_t pitch_offset = 0;  // file offset of the first pitch range

    // Reads at the current position; leaves the stream at +164.
    void read(platform::BinaryStream& stream, int32_t magic);
};

// One 72-byte pitch range and its permutations.
class snd_pitch_RW {
public:
    static constexpr int32_t element_size = 72;
    static constexpr int32_t count_at = 60;  // the permutation reflexive's count word

    int32_t perm_count = 0;
    int32_t perm_offset = 0;  // file offset of the first permutation
    std::vector<snd_permPtr> permutations;
    int32_t track_count = 0;
    std::vector<snd_trackPtr> tracks;  // never filled

    // Reads at the current position, then its permutations; leaves the stream at
    // the element's start + 72. Returns false (and lists no permutations) when
    // perm_count > 0 and the permutation array does not lie within the stream.
    bool read(platform::BinaryStream& stream, int32_t magic);
};

using snd_header_RWPtr = std::shared_ptr<snd_header_RW>;
using snd_pitch_RWPtr = std::shared_ptr<snd_pitch_RW>;

class snd_class_RW {
public:
    // sound_f: the shared sounds file (kept, unused here); f: the map file;
    // offset: the tag's meta offset in f; magic: the map's magic. Reads nothing.
    snd_class_RW(platform::FolderItemPtr sound_f, platform::FolderItemPtr f, int32_t offset, int32_t magic);

    platform::FolderItemPtr sound_f;
    platform::FolderItemPtr f;
    int32_t offset = 0;
    int32_t magic = 0;
    snd_header_RWPtr header;  // a new one per read (an empty one before)
    std::vector<snd_pitch_RWPtr> pitch;

    // Fills header and pitch from the file. Stops listing (and ok() turns false)
    // when the file cannot be opened or an element array lies outside it.
    void read();
    // The same through the caller's stream on the map file (one stream for
    // many tags): left little-endian, at no particular position; its short-read
    // flag is only ever set, never cleared, by this.
    void read(platform::BinaryStream& stream);

    // Sets the permutation's offset and internal, then rewrites its 13 bytes.
    // False when an index is out of range (pitch tested first), nothing written.
    // Plain form: through a writable stream of its own on f; also false (nothing
    // changed) when f cannot be opened for writing or the write fails.
    bool update_offset(int32_t pitch_index, int32_t perm_index, int32_t new_offset, bool internal);
    // Stream form: through the caller's stream, left at the permutation's pos + 124.
    bool update_offset(platform::BinaryStream& stream, int32_t pitch_index, int32_t perm_index, int32_t new_offset,
                       bool internal);

    bool ok() const { return ok_; }

private:
    void readFrom(platform::BinaryStream& stream);
    snd_perm* find(int32_t pitch_index, int32_t perm_index) const;
    bool ok_ = true;
};

using snd_class_RWPtr = std::shared_ptr<snd_class_RW>;
