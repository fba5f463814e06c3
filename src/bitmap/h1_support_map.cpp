#include "bitmap/h1_support_map.h"

#include "platform/binary_stream.h"
#include "platform/cooperative_thread.h"

namespace H1SupportMap {

void SupportMap::takeType(int32_t word) {
    switch (word) {
        case 1: MapType = "bitmaps"; break;
        case 2: MapType = "sounds"; break;
        case 3: MapType = "loc"; break;
        default: break;
    }
}

bool SupportMap::read(const platform::FolderItemPtr& file) {
    if (!file) return false;
    auto stream = platform::BinaryStream::open(*file, false);
    if (!stream) return false;
    stream->setLittleEndian(true);
    const int64_t length = stream->length();
    if (length < header_size) return false;

    stream->setPosition(0);
    const int32_t type = stream->readInt32();
    const int32_t path_offset = stream->readInt32();
    const int32_t index_offset = stream->readInt32();
    const int32_t count = stream->readInt32();
    if (count > 0 && (index_offset < 0 || index_offset + int64_t{index_entry_size} * count > length)) return false;

    // Every entry is checked against the file before anything is allocated;
    // the paths and the data of all entries together may not take more bytes
    // than the file holds (the entries of a real file never share bytes).
    std::vector<SupportDataPtr> entries;
    entries.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    auto table = std::make_shared<PathDictionary>();
    int64_t path_budget = length;
    int64_t data_budget = length;
    for (int32_t i = 0; i < count; ++i) {
        auto entry = std::make_shared<SupportData>();
        stream->setPosition(index_offset + int64_t{index_entry_size} * i);
        const int32_t name_offset = stream->readInt32();
        const int32_t size = stream->readInt32();
        const int32_t data_offset = stream->readInt32();

        const int64_t path_at = int64_t{path_offset} + name_offset;
        if (path_at < 0 || path_at >= length || path_at > INT32_MAX) return false;
        entry->PathOffset = static_cast<int32_t>(path_at);
        entry->Size = size;
        entry->Offset = data_offset;

        // The first byte is always taken; then every byte up to the next NUL,
        // which must lie within the file.
        stream->setPosition(path_at);
        for (;;) {
            if (--path_budget < 0) return false;
            entry->Path.push_back(static_cast<char>(stream->readUInt8()));
            platform::yield();
            if (stream->position() >= length) return false;
            const int64_t here = stream->position();
            if (stream->readUInt8() == 0) break;
            stream->setPosition(here);
        }

        if (size < 0 || data_offset < 0 || int64_t{data_offset} + size > length) return false;
        data_budget -= size;
        if (data_budget < 0) return false;
        entry->Data = platform::MemoryBlock::create(size);
        stream->setPosition(data_offset);
        stream->readInto(entry->Data->data(), size);
        if (stream->shortRead()) return false;

        (*table)[entry->Path] = i;
        entries.push_back(std::move(entry));
        platform::yield();
    }
    stream->close();

    f = file;
    takeType(type);
    PathOffset = path_offset;
    IndexOffset = index_offset;
    IndexCount = count;
    TagCache.insert(TagCache.end(), entries.begin(), entries.end());
    TagDic = std::move(table);
    return true;
}

void SupportMap::UpdateTagDic() {
    auto table = std::make_shared<PathDictionary>();
    for (size_t i = 0; i < TagCache.size(); ++i) {
        if (TagCache[i]) (*table)[TagCache[i]->Path] = static_cast<int32_t>(i);
        platform::yield();
    }
    TagDic = std::move(table);
}

void SupportMap::UpdateNewTagDic() {
    auto table = std::make_shared<PathDictionary>();
    for (size_t i = 0; i < NewTags.size(); ++i) {
        if (NewTags[i]) (*table)[NewTags[i]->Path] = static_cast<int32_t>(i);
        platform::yield();
    }
    NewTagDic = std::move(table);
}

}  // namespace H1SupportMap
