// Raw-data internalization: the bitmap images or sound permutations of a tag
// that lie in a shared resource map are copied into raw-data pieces of the
// tag, and their references in the meta block are marked internal.
#include <algorithm>
#include <string>

#include "map/map.h"
#include "map/meta.h"
#include "platform/binary_stream.h"
#include "platform/cooperative_thread.h"
#include "rawdata/bitmap_class_ex.h"
#include "rawdata/snd_class_ex.h"

namespace H1 {

namespace {

// Bytes read from the resource file between two yields.
constexpr int64_t kCopyChunk = 64 * 1024;

// A new piece keyed `key` holding the `count` bytes at `position` of `file`;
// null when there is no file, it does not open, or the bytes do not lie wholly
// inside it. The file is opened for this piece alone.
Meta_RawPtr copyPiece(const platform::FolderItemPtr& file, int64_t position, int64_t count, const std::string& key) {
    if (!file || position < 0 || count < 0) return nullptr;
    auto stream = platform::BinaryStream::open(*file, false);
    if (!stream) return nullptr;
    stream->setLittleEndian(true);
    const int64_t length = stream->length();
    if (position > length || count > length - position) return nullptr;

    auto piece = std::make_shared<Meta_Raw>();
    piece->bin->setSize(count);
    piece->size = static_cast<int32_t>(count);
    stream->setPosition(position);
    for (int64_t at = 0; at < count; at += kCopyChunk) {
        const int64_t n = std::min(kCopyChunk, count - at);
        stream->readInto(piece->bin->data() + at, n);
        platform::yield();
    }
    const bool complete = !stream->shortRead();
    stream->close();
    if (!complete) return nullptr;
    piece->str_info = key;
    return piece;
}

bool internalizeBitmap(Meta& tag, const platform::FolderItemPtr& file) {
    bool result = true;
    bitmap_class_EX reader(tag.data->bin, tag.offset, tag.magic);
    reader.read();
    // Records past a broken header or record array cannot be reached.
    if (!reader.ok()) result = false;
    for (std::size_t i = 0; i < reader.image_info.size(); ++i) {
        const bitm_image_info& record = *reader.image_info[i];
        if ((static_cast<uint16_t>(record.flags) & 0x100u) == 0x100u) {
            const int32_t image = static_cast<int32_t>(i);
            const int32_t position = record.offset;
            auto piece = copyPiece(file, position, record.size, Meta_Raw::bitmapKey(image));
            if (piece && reader.update_offset(image, position, true)) {
                tag.raw_data.push_back(std::move(piece));
            } else {
                result = false;
            }
        }
        platform::yield();
    }
    return result;
}

bool internalizeSound(Meta& tag, const platform::FolderItemPtr& file) {
    bool result = true;
    snd_class_EX reader(tag.data->bin, tag.offset, tag.magic);
    reader.read();
    if (!reader.ok()) result = false;
    for (std::size_t i = 0; i < reader.pitch.size(); ++i) {
        const auto& permutations = reader.pitch[i]->permutations;
        for (std::size_t j = 0; j < permutations.size(); ++j) {
            const snd_perm& permutation = *permutations[j];
            if (!permutation.internal) {
                const int32_t range = static_cast<int32_t>(i);
                const int32_t index = static_cast<int32_t>(j);
                const int32_t position = permutation.offset;
                // The size word is unsigned in the file: one of 2^31 or more
                // reads as negative here and cannot lie in any file.
                auto piece = copyPiece(file, position, permutation.size, Meta_Raw::soundKey(range, index));
                if (piece && reader.update_offset(range, index, position, true)) {
                    tag.raw_data.push_back(std::move(piece));
                } else {
                    result = false;
                }
            }
            platform::yield();
        }
        platform::yield();
    }
    return result;
}

}  // namespace

bool internalizeTag(const MetaPtr& meta, const platform::FolderItemPtr& file) {
    if (!meta || meta->CE_flag == 1 || !meta->expanded) return false;
    if (meta->class1 != "!dns" && meta->class1 != "mtib") return true;
    if (!meta->data) return false;
    if (meta->class1 == "!dns") return internalizeSound(*meta, file);
    return internalizeBitmap(*meta, file);
}

bool Map::internalizeTag(int32_t index, const platform::FolderItemPtr& file) {
    if (index < 0 || static_cast<std::size_t>(index) >= tags.size()) return false;
    // The tag's own magic translates its pointers: for a tag that this map read
    // and expanded it is the map's, for an imported tag that of its source map.
    const MetaPtr tag = tags[static_cast<std::size_t>(index)];
    return H1::internalizeTag(tag, file);
}

}  // namespace H1
