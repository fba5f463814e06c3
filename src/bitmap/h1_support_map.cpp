/*
 * Loads a resource map file in two passes: scanIndex checks the header, index, paths and data
 * ranges, then read fetches the data blocks, while readIndex stops after the scan. Both build
 * their results aside and change the object only when nothing can fail any more. The two Update
 * methods rebuild a path table from its entry list and must run after that list changes for
 * lookups to match. Where a path occurs twice, the table keeps the later index.
 */
#include "bitmap/h1_support_map.h"

#include "platform/binary_stream.h"
#include "platform/cooperative_thread.h"

namespace H1SupportMap {

namespace {

// The path at the stream's position: every byte up to the next NUL, none when
// the first byte is NUL. False when no NUL follows within the file's `length`
// bytes, or when the path takes more than `budget` bytes (which it lessens).
bool readPath(platform::BinaryStream& stream, int64_t length, int64_t& budget, std::string& path) {
    for (;;) {
        // Testing the position before each read ends the loop when the file stops without a NUL.
        if (stream.position() >= length) return false;
        const uint8_t byte = stream.readUInt8();
        if (byte == 0) return true;
        // The budget is shared by all entries: in a 1000-byte file, two entries pointing at the
        // same 600-byte path fail on the second. The NUL is not charged.
        if (--budget < 0) return false;
        path.push_back(static_cast<char>(byte));
        platform::yield();
    }
}

}  // namespace

void SupportMap::takeType(int32_t word) {
    switch (word) {
        case 1: MapType = "bitmaps"; break;
        case 2: MapType = "sounds"; break;
        case 3: MapType = "loc"; break;
        default: break;
    }
}

// The entries come back with Data unset, and the stream stays wherever the last read ended, so
// callers must seek before reading on.
std::optional<SupportMap::ScannedIndex> SupportMap::scanIndex(platform::BinaryStream& stream) {
    stream.setLittleEndian(true);
    ScannedIndex index;
    index.length = stream.length();
    const int64_t length = index.length;
    if (length < header_size) return std::nullopt;

    stream.setPosition(0);
    index.type = stream.readInt32();
    index.path_offset = stream.readInt32();
    index.index_offset = stream.readInt32();
    index.count = stream.readInt32();
    const int32_t count = index.count;
    if (count < 0) return std::nullopt;
    // The sum is taken in 64 bits so that a large count cannot wrap. In a 100-byte file with the
    // index at 76, 2 entries end at 100 and pass, while 3 end at 112 and fail. This also bounds
    // the reserve below. With a count of 0 the index offset is not checked.
    if (count > 0 && (index.index_offset < 0 || index.index_offset + int64_t{index_entry_size} * count > length))
        return std::nullopt;

    // Every entry is checked against the file before anything is allocated;
    // the paths and the data of all entries together may not take more bytes
    // than the file holds (the entries of a real file never share bytes).
    index.entries.reserve(static_cast<size_t>(count));
    int64_t path_budget = length;
    int64_t data_budget = length;
    for (int32_t i = 0; i < count; ++i) {
        auto entry = std::make_shared<SupportData>();
        // Each round seeks again because reading the previous path moved the stream.
        stream.setPosition(index.index_offset + int64_t{index_entry_size} * i);
        const int32_t name_offset = stream.readInt32();
        const int32_t size = stream.readInt32();
        const int32_t data_offset = stream.readInt32();

        const int64_t path_at = int64_t{index.path_offset} + name_offset;
        // The name offset may be negative as long as the sum lands inside the file; the last test
        // keeps it within the 32-bit PathOffset.
        if (path_at < 0 || path_at >= length || path_at > INT32_MAX) return std::nullopt;
        entry->PathOffset = static_cast<int32_t>(path_at);
        entry->Size = size;
        entry->Offset = data_offset;
        stream.setPosition(path_at);
        if (!readPath(stream, length, path_budget, entry->Path)) return std::nullopt;

        // An empty block may start exactly at the end of the file.
        if (size < 0 || data_offset < 0 || int64_t{data_offset} + size > length) return std::nullopt;
        // This also limits what read allocates for data to the file's length in total.
        data_budget -= size;
        if (data_budget < 0) return std::nullopt;
        index.entries.push_back(std::move(entry));
        platform::yield();
    }
    if (stream.shortRead()) return std::nullopt;
    return index;
}

// Callers run this only after their last check, since it overwrites the fields of the earlier
// file.
void SupportMap::takeHeader(const platform::FolderItemPtr& file, const ScannedIndex& index) {
    f = file;
    takeType(index.type);
    PathOffset = index.path_offset;
    IndexOffset = index.index_offset;
    IndexCount = index.count;
}

bool SupportMap::read(const platform::FolderItemPtr& file) {
    if (!file) return false;
    auto stream = platform::BinaryStream::open(*file, false);
    if (!stream) return false;
    std::optional<ScannedIndex> index = scanIndex(*stream);
    if (!index) return false;

    auto table = std::make_shared<PathDictionary>();
    for (size_t i = 0; i < index->entries.size(); ++i) {
        SupportData& entry = *index->entries[i];
        entry.Data = platform::MemoryBlock::create(entry.Size);
        stream->setPosition(entry.Offset);
        stream->readInto(entry.Data->data(), entry.Size);
        // Leaving here drops the blocks loaded so far; the object has not been touched yet.
        if (stream->shortRead()) return false;
        (*table)[entry.Path] = static_cast<int32_t>(i);
        platform::yield();
    }
    stream->close();

    takeHeader(file, *index);
    // The entries keep their scan order, so the indices stored in table match TagCache.
    TagCache = std::move(index->entries);
    TagDic = std::move(table);
    return true;
}

bool SupportMap::readIndex(const platform::FolderItemPtr& file) {
    if (!file) return false;
    auto stream = platform::BinaryStream::open(*file, false);
    if (!stream) return false;
    const std::optional<ScannedIndex> index = scanIndex(*stream);
    if (!index) return false;
    stream->close();

    takeHeader(file, *index);
    TagCache.clear();
    // A new table, not a cleared one, so anyone still holding the old pointer keeps its contents.
    TagDic = std::make_shared<PathDictionary>();
    return true;
}

void SupportMap::UpdateTagDic() {
    auto table = std::make_shared<PathDictionary>();
    for (size_t i = 0; i < TagCache.size(); ++i) {
        // Null entries are skipped but still count as positions: a, null, b gives a index 0 and b
        // index 2.
        if (TagCache[i]) (*table)[TagCache[i]->Path] = static_cast<int32_t>(i);
        platform::yield();
    }
    TagDic = std::move(table);
}

void SupportMap::UpdateNewTagDic() {
    auto table = std::make_shared<PathDictionary>();
    for (size_t i = 0; i < NewTags.size(); ++i) {
        // The indices count from 0 within NewTags, not on from the end of TagCache.
        if (NewTags[i]) (*table)[NewTags[i]->Path] = static_cast<int32_t>(i);
        platform::yield();
    }
    NewTagDic = std::move(table);
}

}  // namespace H1SupportMap
